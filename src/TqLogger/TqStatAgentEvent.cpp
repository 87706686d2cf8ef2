/*
 * Passes statistics events on to the shared TqLoggerMgr: the overload without an extra fills in an
 * empty one and calls the other, which drops events lacking a user id and hands over the rest.
 */
#include "TqLogger/TqStatAgentEvent.h"

#include "Platform/TqClock.h"
#include "TqLogger/TqLoggerMgr.h"
#include "TqLogger/TqModelStatDataEvent.h"

std::int64_t TqStatAgentEvent::defaultValue() { return TqClock::shared().wallMillis(); }

void TqStatAgentEvent::onEvent(const std::string& key, std::int64_t type, std::int64_t value,
                               const std::string& userUniId) {
    onEvent(key, type, value, userUniId, {});
}

void TqStatAgentEvent::onEvent(const std::string& key, std::int64_t type, std::int64_t value,
                               const std::string& userUniId, std::any extra) {
    if (userUniId.empty()) {
        return;
    }
    TqLoggerMgr::sharedInstance().collectEvent(
        TqModelStatDataEvent{key, type, value, userUniId, std::move(extra)});
}
