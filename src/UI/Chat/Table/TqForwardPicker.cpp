/*
 * Keeps two process-wide callbacks, one for messages and one for a picture, and hands each forward
 * request to the matching one. The single-message and multi-select entry points both go through
 * show() and differ only in the oneByOne flag they pass. Installing has to come before the first
 * request, because a request that finds an empty callback is logged and dropped, not queued for
 * later.
 */
#include "UI/Chat/Table/TqForwardPicker.h"

#include "TqProtocol/Util/QrLog.h"

namespace tq::forwardPicker {
namespace {

Window& installed() {
    static Window window;
    return window;
}

PictureWindow& installedPictureForward() {
    static PictureWindow window;
    return window;
}

void show(std::vector<TqModelUserMessage> messages, bool oneByOne, const Org& org,
          QWidget* parentWindow) {
    if (!installed()) {
        TQLOG_WARN("no forward picker installed: %zu messages not forwarded", messages.size());
        return;
    }
    installed()(std::move(messages), oneByOne, org, parentWindow);
}

}  // namespace

void install(Window window) { installed() = std::move(window); }

void installPictureForward(PictureWindow window) { installedPictureForward() = std::move(window); }

void showWindowForwardMessage(TqModelUserMessage message, const Org& org, QWidget* parentWindow) {
    std::vector<TqModelUserMessage> messages;
    // push_back moves the message in; a braced initializer list would copy it.
    messages.push_back(std::move(message));
    show(std::move(messages), false, org, parentWindow);
}

void showWindowMultiForward(std::vector<TqModelUserMessage> messages, const Org& org,
                            QWidget* parentWindow) {
    show(std::move(messages), true, org, parentWindow);
}

void showWindowPictureForward(TqModelAttachmentFile picture, const Org& org,
                              QWidget* parentWindow) {
    if (!installedPictureForward()) {
        TQLOG_WARN("no forward picker installed: the picture not forwarded");
        return;
    }
    installedPictureForward()(std::move(picture), org, parentWindow);
}

}  // namespace tq::forwardPicker
