#pragma once

#include <string_view>

namespace tq {

// Whether a dialog id that arrived from outside (a notification, a page, a
// window) may be opened in the organisation `domain`: non-empty, at most
// 256 bytes, without control characters, and of that domain when it names
// one (the text after its last "@").
bool isAcceptableDialogId(std::string_view dialogId, std::string_view domain);

}  // namespace tq
