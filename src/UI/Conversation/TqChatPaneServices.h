#pragma once

#include <QtCore/QRect>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UI/Conversation/TqConversationItemUIModel.h"

class LocalOrganization;
class QWidget;
class TqModelUserMessage;
class TqChatMessageServices;
class TqScreenCapture;

// A person's online state as the account service answered it.
struct TqOnlineState {
    std::int32_t stateCode = 0;
    // 1 a phone client, 3 a computer client; other values mean nothing.
    std::vector<std::int64_t> onlineClientTypes;
    std::string lastLoginTime;
};

// What the chat panes use of the business layer and of the windows of
// other areas (the member picker, the card popup), in one seam so that
// tests drive the panes with fakes. Answers run on the main thread.
class TqChatPaneServices {
public:
    virtual ~TqChatPaneServices() = default;

    virtual void queryOnlineStatus(const std::shared_ptr<LocalOrganization>& org,
                                   const std::string& userUniId,
                                   std::function<void(TqOnlineState)> cb) = 0;
    // The member picker in its create-group mode with these people chosen.
    virtual void showGroupCreateNew(const std::vector<std::string>& userUniIds,
                                    const std::shared_ptr<LocalOrganization>& org,
                                    QWidget* parentWindow) = 0;
    // The person's card beside `rect` (in the parent window's coordinates).
    virtual void showCardDetail(const std::shared_ptr<LocalOrganization>& org,
                                QWidget* parentWindow, const std::string& userUniId,
                                const std::string& name, const std::string& photoResId,
                                QRect rect) = 0;
    // The next welcome tip in turn.
    virtual std::string getWelcomeTip() = 0;

    // --- The input area ---
    // Return sends (else it breaks the line).
    virtual bool isEnterSend() = 0;
    // The screen-capture hot key as shown ("⌘+⌥+A").
    virtual std::string screenCaptureShortcut() = 0;
    // Sends the message and announces it (the message table's hand-over).
    virtual void sendMessage(TqModelUserMessage message, const TqModelConversation& conversation,
                             const std::shared_ptr<LocalOrganization>& org) = 0;
    // Stores the dialog's draft; none clears it.
    virtual void resetDraftMessage(std::optional<TqModelUserMessage> draft,
                                   const std::string& dialogId,
                                   const std::shared_ptr<LocalOrganization>& org) = 0;
    // The chat-history window on the conversation.
    virtual void showHistoryWindow(const TqConversationItem& entry,
                                   const std::shared_ptr<LocalOrganization>& org) = 0;
    // The member picker in its card mode: the chosen person's card is sent
    // into the conversation.
    virtual void showWindowCardForward(const TqModelConversation& conversation,
                                       const std::shared_ptr<LocalOrganization>& org,
                                       QWidget* parentWindow) = 0;
    virtual TqScreenCapture& screenCapture() = 0;
    // What the pane's message table uses; none: the pane shows no table.
    virtual std::shared_ptr<TqChatMessageServices> messageServices() { return nullptr; }

    // The business manager's objects.
    static std::shared_ptr<TqChatPaneServices> standard();
};
