#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "TqProtocol/Base/TqReceiveData.h"
#include "TqProtocol/Base/TqStateCodes.h"

// The base of every typed response. Every answer carries a state code: 0
// success, positive from the server, -12 time-out or lost connection, -13
// no route, -14 not parsed (the initial value, kept when no state was read).
class TqRespDataBase : public TqReceiveData {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespDataBase, TqReceiveData);

    std::int32_t stateCode = tq::kStateNotParsed;
    std::optional<std::string> stateDesc;

    // Without a body the state is the frame's; with one, the whole body is
    // mapped onto the fields, "stateCode" and "stateDesc" included (a body
    // without "stateCode" leaves -14). A class that reads its body by hand
    // overrides this and calls parseState() first.
    void parseBody(const nlohmann::ordered_json* body) override;

    void setStateCode(std::int32_t code, std::optional<std::string> desc);

    // A response of class T with the given state and no frame: the answer
    // a service gives at once when a request cannot be sent.
    template <class T>
    static std::shared_ptr<T> createResp(std::int32_t code, std::optional<std::string> desc) {
        auto response = std::make_shared<T>();
        response->setStateCode(code, std::move(desc));
        return response;
    }

protected:
    // For bodies read by hand: the state of the frame without a body; the
    // body's "stateCode" (0 when missing) and "stateDesc" with one.
    void parseState(const nlohmann::ordered_json* body);
};
