/*
 * Takes the domain from a user id: "a@b@c" gives "c", "a@" gives "".
 */
#include "TqLogger/TqModelStatDataEvent.h"

std::string TqModelStatDataEvent::domainFromUserUniId(std::string_view userUniId) {
    const auto at = userUniId.rfind('@');
    return at == std::string_view::npos ? std::string() : std::string(userUniId.substr(at + 1));
}
