/*
 * Sends the start and end of a login session through the inherited onEvent, both under the key
 * "login", so the second argument, 4 or 5, is what tells them apart.
 */
#pragma once

#include <string>

#include "TqLogger/TqStatAgentEvent.h"

// Statistics events of a login session starting or ending, stamped now.
class TqStatAgentSessionEvent : public TqStatAgentEvent {
public:
    static constexpr std::int64_t kSessionEnter = 4;
    static constexpr std::int64_t kSessionExit = 5;

    static std::string key() { return "login"; }

    static void onSessionEnter(const std::string& userUniId) {
        onEvent(key(), kSessionEnter, defaultValue(), userUniId);
    }
    static void onSessionExit(const std::string& userUniId) {
        onEvent(key(), kSessionExit, defaultValue(), userUniId);
    }
};
