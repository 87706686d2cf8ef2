#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "TqProtocol/Util/QrLog.h"

// What the protocol layer asks of the business layer, and reports to it:
// the client version, the login mobile, the download folders, the log
// switches, and the state of every organisation's session connection. The
// business manager implements it; tests use TqFakeServiceManagerDelegate.
// The service manager holds it (setDelegate, which also makes it the log
// front's switches) and hands it to the connections and services it
// serves.
class TqServiceManagerDelegate : public TqLogSwitches {
public:
    virtual ~TqServiceManagerDelegate() = default;

    // 1 connecting, 2 connected again after having been connected or
    // failed, 3 failed or reset (reason: the socket's, none on a reset).
    virtual void onSocketStateChange(std::int32_t state, const std::optional<std::string>& reason,
                                     const std::string& domain) = 0;
    virtual std::string onGetLoginMobile() = 0;
    virtual std::string onGetVersionMajor() = 0;
    // The build number as decimal text.
    virtual std::string onGetVersionMin() = 0;
    virtual std::int32_t onGetUpdateEdition() = 0;
    // Folders, each ending in "/".
    virtual std::string onGetDownloadTempPathWithDomain(const std::string& domain) = 0;
    virtual std::string onGetDownloadPathWithDomain(const std::string& domain) = 0;
    virtual std::string onGetImagePathWithDomain(const std::string& domain) = 0;
    virtual std::string onGetVoicePathWithDomain(const std::string& domain) = 0;
    virtual std::string onGetEncryptPathWithDomain(const std::string& domain) = 0;
    virtual std::string onGetDecryptPathWithDomain(const std::string& domain) = 0;
    virtual void onOutputPtclLog(const std::string& line) = 0;
    // Protocol bodies are logged; lines go to the system log.
    bool isLogPtclBody() override = 0;
    bool isLogLocalFile() override = 0;
};
