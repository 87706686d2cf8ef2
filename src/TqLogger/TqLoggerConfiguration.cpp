/*
 * Keeps the logger's settings in two places. The device id and version code sit in members behind
 * one mutex, and the console and hold switches are independent atomics. Levels, module switches
 * and report addresses are written through the manager's store, so they have no member here; the
 * level and module switches are read straight from the user defaults, the addresses through the
 * manager.
 */
#include "TqLogger/TqLoggerConfiguration.h"

#include <nlohmann/json.hpp>

#include "Platform/TqUserDefaults.h"
#include "TqLogger/TqLoggerMgr.h"

namespace {

// These keys share the store with the module switches, which use the bare module name as key, so
// no module may bear one of these names.
constexpr const char* kOutputLogLevelKey = "outputLogLevel";
constexpr const char* kLogReportURLKey = "logReportURL";
constexpr const char* kStatReportURLKey = "statReportURL";

// A stored value of another type counts as absent, which spares callers the exception that get
// would throw on it.
std::optional<std::string> storedString(const std::string& key) {
    const nlohmann::json value = TqLoggerMgr::valueForKey(key);
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return std::nullopt;
}

}  // namespace

TqLoggerConfiguration& TqLoggerConfiguration::sharedInstance() {
    return TqLoggerMgr::sharedInstance().config();
}

TqLoggerConfiguration::TqLoggerConfiguration() = default;

std::optional<std::string> TqLoggerConfiguration::nativeId() const {
    std::lock_guard lock(mutex_);
    // The copy is made while the lock is held, so the caller's string is unaffected by a later
    // set.
    return nativeId_;
}

void TqLoggerConfiguration::setNativeId(std::optional<std::string> nativeId) {
    std::lock_guard lock(mutex_);
    nativeId_ = std::move(nativeId);
}

std::optional<std::string> TqLoggerConfiguration::appVersionCode() const {
    std::lock_guard lock(mutex_);
    return appVersionCode_;
}

void TqLoggerConfiguration::setAppVersionCode(std::optional<std::string> appVersionCode) {
    std::lock_guard lock(mutex_);
    appVersionCode_ = std::move(appVersionCode);
}

bool TqLoggerConfiguration::outputToConsole() const {
    // Relaxed order is enough because the flag guards no other data; a line logged during a change
    // may still see the old value.
    return outputToConsole_.load(std::memory_order_relaxed);
}

void TqLoggerConfiguration::setOutputToConsole(bool outputToConsole) {
    outputToConsole_.store(outputToConsole, std::memory_order_relaxed);
}

void TqLoggerConfiguration::enableModule(const std::string& module, bool logState) {
    TqLoggerMgr::setValue(logState, module);
}

bool TqLoggerConfiguration::moduleLogStateWithName(const std::string& module) const {
    // One look into the store: this runs for every log line.
    const nlohmann::json value = TqUserDefaults::standard().objectForKey(module);
    if (value.is_null()) {
        return true;
    }
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    // Reached when the stored value is neither null nor a boolean, such as a number or text; the
    // conversion is left to the user defaults and costs a second look-up.
    return TqUserDefaults::standard().boolForKey(module);
}

void TqLoggerConfiguration::setOutputLogLevel(std::int64_t level) {
    TqLoggerMgr::setValue(level, kOutputLogLevelKey);
}

// With nothing stored the answer is 1, a stored 3 comes back directly as 3, and a value that is
// not an integer, such as text, goes through the defaults' own conversion.
std::int32_t TqLoggerConfiguration::outputLogLevel() const {
    const nlohmann::json value = TqUserDefaults::standard().objectForKey(kOutputLogLevelKey);
    if (value.is_null()) {
        return 1;
    }
    if (value.is_number_integer()) {
        return static_cast<std::int32_t>(value.get<std::int64_t>());
    }
    return static_cast<std::int32_t>(TqUserDefaults::standard().integerForKey(kOutputLogLevelKey));
}

void TqLoggerConfiguration::setLogReportURL(const std::optional<std::string>& url) {
    // Only an absent value is skipped; an empty string is passed on to the store like any other.
    if (url) {
        TqLoggerMgr::setValue(*url, kLogReportURLKey);
    }
}

std::optional<std::string> TqLoggerConfiguration::logReportURL() const {
    return storedString(kLogReportURLKey);
}

void TqLoggerConfiguration::setStatReportURL(const std::optional<std::string>& url) {
    if (url) {
        TqLoggerMgr::setValue(*url, kStatReportURLKey);
    }
}

std::optional<std::string> TqLoggerConfiguration::statReportURL() const {
    return storedString(kStatReportURLKey);
}

// The two flags are stored one after the other, so a reader on another thread may briefly see one
// new and one old. The address getters answer the same whether or not uploads are held; the flags
// take effect only where they are asked for.
void TqLoggerConfiguration::setUploadsHeld(bool logsHeld, bool statisticsHeld) {
    logUploadsHeld_.store(logsHeld, std::memory_order_relaxed);
    statUploadsHeld_.store(statisticsHeld, std::memory_order_relaxed);
}

bool TqLoggerConfiguration::logUploadsHeld() const {
    return logUploadsHeld_.load(std::memory_order_relaxed);
}

bool TqLoggerConfiguration::statUploadsHeld() const {
    return statUploadsHeld_.load(std::memory_order_relaxed);
}
