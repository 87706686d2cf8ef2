#pragma once

#include <memory>

#include "UI/Chat/Table/TqChatJumpButton.h"
#include "UI/Chat/Table/TqChatMessageListBinding.h"
#include "UI/Chat/Table/TqChatMessageView.h"
#include "UI/Chat/Table/TqChatMultiSelect.h"
#include "UI/Conversation/TqChatDetailViewController.h"

// The message table of a chat pane body: a message list filling the pane's
// message area, the table model of the pane's conversation (source 1) and
// the binding between them. The first page is asked when it is made; the
// wheel at the top asks the older page, every wheel step reports reads.
// What the pane body asks of its table reaches the model through it.
class TqChatPaneMessageTable final : public TqChatMessageTable, public TqChatMessageDelegate {
public:
    TqChatPaneMessageTable(TqChatDetailViewController& pane, QWidget* area,
                           std::shared_ptr<TqChatMessageServices> services);
    ~TqChatPaneMessageTable() override;

    TqChatMessageView& model() { return *model_; }
    TqMessageListView* listView() const { return list_; }
    TqChatMessageListBinding& binding() { return *binding_; }

    // --- TqChatMessageTable ---
    void sendViewModelUserMessage(TqModelUserMessage message) override;
    void setMsgStatusTooltip(const QString& text) override;
    void msgButtonClicked(std::uint32_t code) override;
    void becomeCurrentMsgView() override;
    void resignCurrentMsgView() override;

    // --- TqChatMessageDelegate ---
    std::shared_ptr<LocalOrganization> serverOrg() override;
    TqConversationItem conversationModel() override;
    void setInputMessage(const std::string& text) override;
    void appendInputMessageContent(const std::string& text) override;
    bool hasInput() const override { return true; }
    QWidget* parentWindow() const override { return list_ ? list_->window() : nullptr; }
    void showMsgSelectToolView(bool show) override;
    bool isCurrentMsgView() const override { return pane_.isCurrentDetailView(); }

private:
    TqChatDetailViewController& pane_;
    QPointer<TqMessageListView> list_;
    std::unique_ptr<TqChatMessageListBinding> binding_;
    // It goes before the jump button and the multi-select (declared after
    // it) and tells the binding as it ends.
    std::unique_ptr<TqChatMessageView> model_;
    std::shared_ptr<TqChatJumpState> jumpState_;
    std::unique_ptr<TqChatJumpButtonWidget> jumpWidget_;
    std::unique_ptr<TqChatJumpButton> jump_;
    std::unique_ptr<TqChatMultiSelect> multiSelect_;
};
