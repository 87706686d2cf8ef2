#pragma once

#include <any>
#include <cstdint>
#include <string>
#include <string_view>

#include "Platform/TqExport.h"

// One statistics event: what a user did (a key naming it, a kind and a
// value chosen by the caller) and whose it is.
struct TQ_EXPORT TqModelStatDataEvent {
    std::string key;
    std::int64_t type = 0;
    std::int64_t value = 0;  // as a rule the time of the event in milliseconds
    std::string userUniId;
    std::any extra;  // carried with the event, never written

    // The text after the last "@" of the user id, "" when it has none.
    std::string domain() const { return domainFromUserUniId(userUniId); }
    static std::string domainFromUserUniId(std::string_view userUniId);
};
