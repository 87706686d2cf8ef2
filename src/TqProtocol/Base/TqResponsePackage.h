#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "TqProtocol/Base/TqProtocolBase.h"

class ProtocolGlobal;

// Every frame the client receives (responses and server notifications) is
// decoded into one, and so is the answer a pending request gets when it
// times out or loses its connection (a frame made on the spot). Hold it in
// a std::shared_ptr: typed objects made from it keep it alive.
class TqResponsePackage : public TqProtocolBase,
                          public std::enable_shared_from_this<TqResponsePackage> {
public:
    TqResponsePackage();
    ~TqResponsePackage() override;

    // A frame made on the spot whose body is {"stateCode": code,
    // "stateDesc": desc}; "stateDesc" is left out when there is none.
    static std::shared_ptr<TqResponsePackage> makeState(std::int32_t code,
                                                        std::optional<std::string> desc);

    // The frame being decoded (size field included) and its length.
    tq::Bytes parseData;
    std::int32_t parseDatalength = 0;

    // Keeps the frame and decodes its header; true exactly when the tag is
    // "KWRP".
    bool parsePackageHeader(tq::Bytes frame);
    // Decodes body and attachment, with the organisation's packet key when
    // the header says they are encrypted; answers the body's JSON text, or
    // nothing when the frame has no readable body.
    std::optional<std::string> parsePackageBody(const ProtocolGlobal& packetKey);
    // The same with a given key (16 bytes).
    std::optional<std::string> parsePackageBodyWithKey(const tq::Bytes& key);

    // The body's "stateCode" (0 when missing); -14 when the body could not
    // be read; the header's status code when the frame has no body.
    std::int32_t stateCode() const;
    // The body's "stateDesc"; nothing without a body.
    std::optional<std::string> stateDesc() const;

    // The frame's lengths contradict each other or the bytes it has (a
    // header cut short, a size field that does not match, a body or
    // attachment longer than what follows it). The reader fails the
    // connection on such a frame.
    bool isMalformed() const { return malformed_; }
    // A body or attachment was present but could not be decrypted,
    // unzipped or parsed as a JSON object.
    bool bodyFailed() const { return bodyFailed_; }

    // A new object of class T made from this frame: it keeps the frame
    // (when T can) and reads the body (when T can).
    template <class T>
    std::shared_ptr<T> convertToClassObj() const {
        auto object = std::make_shared<T>();
        if constexpr (requires { object->setPackage(weak_from_this().lock()); }) {
            object->setPackage(weak_from_this().lock());
        }
        if constexpr (requires { object->parseBody(body()); }) {
            object->parseBody(body());
        }
        return object;
    }

private:
    bool malformed_ = false;
    bool bodyFailed_ = false;
};
