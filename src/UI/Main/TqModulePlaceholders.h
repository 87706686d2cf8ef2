#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <memory>
#include <string>

#include "UI/NSUIControl/TqViewController.h"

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

// A module of a later version: its view says so in the window.
class TqModulePlaceholderViewController : public TqViewController {
    Q_OBJECT

public:
    // `moduleName` is the module's title ("消息", "通讯录", "云文件").
    explicit TqModulePlaceholderViewController(QString moduleName);

    const QString& moduleName() const { return moduleName_; }
    // The text the view shows.
    QString noteText() const;

protected:
    void viewDidLoad() override;

private:
    QString moduleName_;
};

// The chat module until the conversation list exists: the two requests of
// the main window only leave a log line.
class TqChatPlaceholderViewController final : public TqModulePlaceholderViewController,
                                              public TqChatModule {
    Q_OBJECT

public:
    TqChatPlaceholderViewController();

    void openWebUrlDialogId() override;
    void scrollToUnReadChat() override;
};

namespace tq {

// The module of a tab identifier ("chattab", "contacttab", "favoritetab");
// none for "doctab" and any other identifier.
std::unique_ptr<TqViewController> makeModuleViewController(const std::string& identifier);

}  // namespace tq
