/*
 * Accepts or rejects a dialog id by its length, its bytes and the domain it names.
 */
#include "TqProtocol/Util/TqDialogIds.h"

#include <cstddef>

namespace tq {

namespace {
constexpr std::size_t kDialogIdMaxBytes = 256;
}  // namespace

bool isAcceptableDialogId(std::string_view dialogId, std::string_view domain) {
    if (dialogId.empty() || dialogId.size() > kDialogIdMaxBytes) {
        return false;
    }
    for (const char c : dialogId) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return false;
        }
    }
    // An id without "@" passes for whatever domain; "a@b@c" is compared by "c".
    const auto at = dialogId.rfind('@');
    return at == std::string_view::npos || dialogId.substr(at + 1) == domain;
}

}  // namespace tq
