#pragma once

#include <QtWidgets/QWidget>

#include <memory>

#include "UI/ChatHistory/TqChatDocServices.h"
#include "UI/ChatHistory/TqChatDocTableViewModel.h"

class LocalOrganization;
class TqConversationItemUIModel;
class TqTableView;

// One conversation's documents in a window of their own, until the chat's
// history window hosts the list: the table over a TqChatDocTableViewModel,
// the first page at start, older pages at a scroll past the top and newer
// ones past the bottom.
class TqChatDocListWindow : public QWidget, public TqChatDocTableViewModelDelegate {
    Q_OBJECT

public:
    TqChatDocListWindow(std::shared_ptr<TqConversationItemUIModel> conversation,
                        std::shared_ptr<LocalOrganization> org,
                        TqChatDocServices& services = TqChatDocServices::shared(),
                        QWidget* parent = nullptr);
    ~TqChatDocListWindow() override;

    // Asks the first page.
    void start();
    // The conversation's window, raised when one is open, else a new one
    // shown and started.
    static TqChatDocListWindow* showForConversation(
        const std::shared_ptr<TqConversationItemUIModel>& conversation,
        const std::shared_ptr<LocalOrganization>& org);

    std::shared_ptr<LocalOrganization> serverOrg() override { return org_; }
    void loadMessageFinished(int count, bool hasMore) override;

    TqTableView* table() const { return table_; }
    TqChatDocTableViewModel* model() const { return model_.get(); }
    bool hasMore() const { return hasMore_; }

private:
    std::shared_ptr<LocalOrganization> org_;
    TqTableView* table_;
    std::unique_ptr<TqChatDocTableViewModel> model_;
    bool hasMore_ = true;
};
