#pragma once

#include <QtCore/QPointer>

#include <functional>
#include <memory>
#include <vector>

#include "UI/Chat/Table/TqChatMessageListBinding.h"
#include "UI/Chat/Table/TqChatMessageView.h"
#include "UI/Chat/Table/TqChatMultiSelect.h"
#include "UI/Chat/Table/TqMessageListView.h"
#include "UI/ChatHistory/TqChatHistorySearchDelegate.h"

// One message table of the history window: a message list (not owned: it
// lives in its parent widget), the table model of one source over it, the
// binding between them and the multi-select actions on its ticked rows.
class TqChatHistoryMessageTable {
public:
    TqChatHistoryMessageTable(TqMessageListView* list, TqConversationItem conversation, int source,
                              TqChatMessageDelegate* owner,
                              std::shared_ptr<TqChatMessageServices> services,
                              std::shared_ptr<TqChatMultiSelectServices> multiSelectServices);
    ~TqChatHistoryMessageTable();
    TqChatHistoryMessageTable(const TqChatHistoryMessageTable&) = delete;
    TqChatHistoryMessageTable& operator=(const TqChatHistoryMessageTable&) = delete;

    TqChatMessageView& model() { return *model_; }
    const TqChatMessageView& model() const { return *model_; }
    TqMessageListView* listView() const { return list_; }
    TqChatMessageListBinding& binding() { return *binding_; }
    TqChatMultiSelect& multiSelect() { return *multiSelect_; }

private:
    QPointer<TqMessageListView> list_;
    std::unique_ptr<TqChatMessageListBinding> binding_;
    // It ends before the binding (declared after it) and tells it.
    std::unique_ptr<TqChatMessageView> model_;
    std::unique_ptr<TqChatMultiSelect> multiSelect_;
};

// The history search's result list over message bubbles (source 6): the
// hits of each step put above those shown, a click on one told to the
// search view, its multi-selection told to `showSelectTools`.
class TqChatHistoryMessageResults final : public TqChatHistorySearchResults,
                                          public TqChatMessageDelegate {
public:
    TqChatHistoryMessageResults(TqMessageListView* list, TqConversationItem conversation,
                                std::shared_ptr<LocalOrganization> org,
                                std::shared_ptr<TqChatMessageServices> services,
                                std::shared_ptr<TqChatMultiSelectServices> multiSelectServices,
                                std::function<void(bool)> showSelectTools);
    ~TqChatHistoryMessageResults() override;

    TqChatHistoryMessageTable& table() { return table_; }
    TqChatMessageView& model() { return table_.model(); }

    // --- TqChatHistorySearchResults ---
    void insertSearchHits(std::vector<TqModelUserMessage> messages) override;
    void clearSearchHits() override;
    int searchHitCount() const override { return table_.model().numberOfData(); }
    void showSearchStatus(const QString& text) override;
    void setSearchOwner(TqTableViewModelRowDelegate<TqModelUserMessage>* owner) override {
        owner_ = owner;
    }

    // --- TqChatMessageDelegate ---
    std::shared_ptr<LocalOrganization> serverOrg() override { return org_; }
    TqConversationItem conversationModel() override { return conversation_; }
    void showMsgSelectToolView(bool show) override;
    void clickRow(int row, const std::shared_ptr<TqUserMsgUIModel>& data) override;
    QWidget* parentWindow() const override;

private:
    TqConversationItem conversation_;
    std::shared_ptr<LocalOrganization> org_;
    std::function<void(bool)> showSelectTools_;
    TqTableViewModelRowDelegate<TqModelUserMessage>* owner_ = nullptr;
    TqChatHistoryMessageTable table_;
};
