#pragma once

#include <string>

#include "TqLogger/TqStatAgentEvent.h"

// Statistics events of a page the user entered or left, stamped now.
class TqStatAgentPageEvent : public TqStatAgentEvent {
public:
    static constexpr std::int64_t kPageEnter = 2;
    static constexpr std::int64_t kPageExit = 3;

    static void onPageEnter(const std::string& key, const std::string& userUniId) {
        onEvent(key, kPageEnter, defaultValue(), userUniId);
    }
    static void onPageExit(const std::string& key, const std::string& userUniId) {
        onEvent(key, kPageExit, defaultValue(), userUniId);
    }
};
