#pragma once

#include <any>
#include <cstdint>
#include <string>

#include "Platform/TqExport.h"

// Where the application reports statistics events; its own classes derive
// from it and fix their types. Events are kept only while the statistics
// module is switched on, and only for a known user.
class TQ_EXPORT TqStatAgentEvent {
public:
    // The present time in milliseconds since 1970.
    static std::int64_t defaultValue();

    // Records the event; an event without user id is dropped. Any thread.
    static void onEvent(const std::string& key, std::int64_t type, std::int64_t value,
                        const std::string& userUniId);
    static void onEvent(const std::string& key, std::int64_t type, std::int64_t value,
                        const std::string& userUniId, std::any extra);

protected:
    TqStatAgentEvent() = default;
};
