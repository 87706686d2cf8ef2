#pragma once

// Puts the business-card popup (TqBizcardWindowController) at the kit's card
// install point (TqCardPopup), so that every card request of the chat, the
// bubbles and the directory pages reaches it; the popup itself is made at
// the first request. The launch installs it and uninstalls it before the
// application's objects end. GUI thread.
namespace tq {

void installBizcardPopup();
void uninstallBizcardPopup();

}  // namespace tq
