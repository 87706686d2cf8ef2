#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Platform/TqExport.h"
#include "TqProtocol/UserMessage/TqModelAttachmentFile.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"

class LocalOrganization;
class QWidget;

// The picker has sent a forward started from multi-select: the message
// tables of the organisation (posted with its domain) leave the mode.
struct TqHideMultiSelectToolsEvent {
    static constexpr const char* kName = "NFCHideMultiSelectTools";
};

// The forward-target picker every forward of the chat tables goes through:
// the menus' forward of one message, the multi-select forward one by one
// and the combined record; and the picture viewer's forward of the picture
// it shows. The application installs the member picker here at start-up
// (the chat library cannot reach the contacts area); in a process without
// it, the libraries' own tests, a request is dropped with a warning. Main
// thread only.
namespace tq::forwardPicker {

using Org = std::shared_ptr<LocalOrganization>;
// `oneByOne`: each message is sent on its own; otherwise `messages` holds
// exactly one (maybe a combined record).
using Window = std::function<void(std::vector<TqModelUserMessage> messages, bool oneByOne,
                                  const Org& org, QWidget* parentWindow)>;

// The picture to send as an attachment.
using PictureWindow =
    std::function<void(TqModelAttachmentFile picture, const Org& org, QWidget* parentWindow)>;

// Empty: none again.
void install(Window window);
void installPictureForward(PictureWindow window);

TQ_PROGRAM_EXPORT void showWindowForwardMessage(TqModelUserMessage message, const Org& org,
                                                QWidget* parentWindow);
void showWindowMultiForward(std::vector<TqModelUserMessage> messages, const Org& org,
                            QWidget* parentWindow);
void showWindowPictureForward(TqModelAttachmentFile picture, const Org& org, QWidget* parentWindow);

}  // namespace tq::forwardPicker
