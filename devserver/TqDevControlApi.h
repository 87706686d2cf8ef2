#pragma once

#include <functional>
#include <nlohmann/json.hpp>

#include "TqDevFaults.h"
#include "TqDevFrameLog.h"
#include "TqDevHttp.h"
#include "TqDevProtocol.h"

// The control API's routes: what tests and developers read and script.
// Runs on the server's state queue. The endpoints are listed in
// devserver/README.md.
class TqDevControlApi {
public:
    TqDevControlApi(TqDevState& state, TqDevProtocol& protocol, TqDevFrameLog& log,
                    TqDevFaultBook& faultBook, std::function<nlohmann::ordered_json()> status);

    // Every wrong input is answered 400 with "error" and "field".
    TqDevHttpResponse handle(const TqDevHttpRequest& request);

private:
    TqDevHttpResponse route(const TqDevHttpRequest& request);
    using json = nlohmann::ordered_json;

    TqDevHttpResponse connections();
    TqDevHttpResponse connectionAction(const TqDevHttpRequest& request, std::uint64_t id,
                                       const std::string& action, const json& body);
    TqDevHttpResponse nextFaults(const json& body);
    TqDevHttpResponse push(const json& body);
    TqDevHttpResponse pushes();
    TqDevHttpResponse qrCodeAction(const std::string& code, const std::string& action,
                                   const json& body);
    TqDevHttpResponse organisations();
    TqDevHttpResponse orgProfile(const json& body);
    TqDevHttpResponse orgAuthority(const json& body);
    // Replaces the script of the next SMS code answers.
    TqDevHttpResponse smsReplies(const json& body);
    // Replaces the message and/or group batch scripts.
    TqDevHttpResponse syncBatches(const nlohmann::ordered_json& body);
    TqDevHttpResponse updatePackage(const nlohmann::ordered_json& body);
    TqDevHttpResponse users();

    std::shared_ptr<TqDevConnection> connection(std::uint64_t id) const;

    TqDevState& state_;
    TqDevProtocol& protocol_;
    TqDevFrameLog& log_;
    TqDevFaultBook& faultBook_;
    std::function<json()> status_;
};
