#pragma once

#include <QtCore/QByteArray>
#include <QtGui/QImage>

// What the main window asks of an organisation's chat module.
class TqChatModule {
public:
    // Opens the dialog id the URL handler kept under "webUrlDialogId".
    virtual void openWebUrlDialogId() = 0;
    // Scrolls the conversation list to the next conversation with unread
    // messages.
    virtual void scrollToUnReadChat() = 0;
    // A capture of the screen-capture hot key, for the chat pane on screen.
    virtual void onEndCapture(const QImage& /*image*/, const QByteArray& /*png*/) {}

protected:
    ~TqChatModule() = default;
};
