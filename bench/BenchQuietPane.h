#pragma once

// A chat pane's services that answer nothing and open nothing, for
// benchmarks that make chat panes; given message services, the panes show
// their message tables over them.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UI/Conversation/TqChatPaneServices.h"
#include "UI/Conversation/TqScreenCapture.h"

namespace tqbench {

class QuietPaneServices final : public TqChatPaneServices {
public:
    explicit QuietPaneServices(std::shared_ptr<TqChatMessageServices> messages = {})
        : messages_(std::move(messages)) {}

    void queryOnlineStatus(const std::shared_ptr<LocalOrganization>&, const std::string&,
                           std::function<void(TqOnlineState)>) override {}
    void showGroupCreateNew(const std::vector<std::string>&,
                            const std::shared_ptr<LocalOrganization>&, QWidget*) override {}
    void showCardDetail(const std::shared_ptr<LocalOrganization>&, QWidget*, const std::string&,
                        const std::string&, const std::string&, QRect) override {}
    std::string getWelcomeTip() override { return {}; }
    bool isEnterSend() override { return true; }
    std::string screenCaptureShortcut() override { return {}; }
    void sendMessage(TqModelUserMessage, const TqModelConversation&,
                     const std::shared_ptr<LocalOrganization>&) override {}
    void resetDraftMessage(std::optional<TqModelUserMessage>, const std::string&,
                           const std::shared_ptr<LocalOrganization>&) override {}
    void showHistoryWindow(const TqConversationItem&,
                           const std::shared_ptr<LocalOrganization>&) override {}
    void showWindowCardForward(const TqModelConversation&,
                               const std::shared_ptr<LocalOrganization>&, QWidget*) override {}
    TqScreenCapture& screenCapture() override { return capture_; }
    std::shared_ptr<TqChatMessageServices> messageServices() override { return messages_; }

private:
    class QuietCapture final : public TqScreenCapture {
    public:
        void startCaptureWithDelegate(Done) override {}
    };
    QuietCapture capture_;
    std::shared_ptr<TqChatMessageServices> messages_;
};

}  // namespace tqbench
