/*
 * Pushes the client's own values into the logging framework's configuration, at launch and again
 * for each organisation profile. Each public call has an overload that takes the configuration as
 * an argument; the short form passes the shared instance. Launch settings and profile settings
 * touch different parts of the configuration, apart from the module switches they both use.
 */
#include "App/TqLoggerCenter.h"

#include <clocale>
#include <nlohmann/json.hpp>

#include "Platform/TqUserDefaults.h"
#include "TqLogger/TqLoggerConfiguration.h"
#include "TqLogger/TqLoggerMgr.h"
#include "TqProtocol/Base/TqOrgServerInfo.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

// The settings value as a log line shows it: its JSON text, "null" when
// absent.
std::string settingText(const char* key) {
    return TqUserDefaults::standard().objectForKey(key).dump();
}

// An empty text counts as absent, so callers need just one check.
std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
    return text && !text->empty() ? text : std::nullopt;
}

}  // namespace

void TqLoggerCenter::initLoggerCenter() {
    initLoggerCenter(TqLoggerConfiguration::sharedInstance(), kExternalCrashReporter);
}

void TqLoggerCenter::initLoggerCenter(TqLoggerConfiguration& config, bool externalCrashReporter) {
    config.setNativeId(CoreUtils::getClientNativeId());
    config.setAppVersionCode(std::string(kVersionCode));
    config.enableModule(kTqCrashLogModule, !externalCrashReporter);
    // A null locale only asks for the current setting and changes nothing.
    const char* locale = std::setlocale(LC_MESSAGES, nullptr);
    TQLOG_INFO("AppleLanguages: %s", locale ? locale : "null");
    TQLOG_INFO("appLanguage: %s", settingText("appLanguage").c_str());
    config.setOutputLogLevel(kOutputLogLevel);
}

void TqLoggerCenter::setSerInfo(const std::shared_ptr<TqOrganization>& profile) {
    setSerInfo(TqLoggerConfiguration::sharedInstance(), profile);
}

void TqLoggerCenter::setSerInfo(TqLoggerConfiguration& config,
                                const std::shared_ptr<TqOrganization>& profile) {
    const auto info = profile ? profile->info() : nullptr;
    const auto logUrl = info ? nonEmpty(info->serverAttr.logReportServer) : std::nullopt;
    const auto statUrl = info ? nonEmpty(info->serverAttr.statUrl) : std::nullopt;
    if (logUrl) {
        config.setLogReportURL(logUrl);
    }
    if (statUrl) {
        config.setStatReportURL(statUrl);
    }
    // Runs for every profile, so a hold is also lifted again: with a log address but no statistics
    // address the call is setUploadsHeld(false, true).
    config.setUploadsHeld(!logUrl, !statUrl);
    config.enableModule(kTqStateLogModule, info && info->serverAttr.isCollectBehaviorData);
}
