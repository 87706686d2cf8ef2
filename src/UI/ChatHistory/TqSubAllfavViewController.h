#pragma once

#include <QtCore/QPointer>

#include <memory>

#include "UI/Chat/Table/TqChatMessageServices.h"
#include "UI/Chat/Table/TqChatMessageView.h"
#include "UI/NSUIControl/TqViewController.h"

class TqChatHistoryBlankViewController;
class TqChatHistoryMessageTable;
class TqChatMultiSelectServices;
class TqMessageListView;

// The favourites tab's page of all favourites: the user's favourites of
// the organisation as message bubbles, newest first, in a message table of
// the favourites source (no conversation). The table's model pages them;
// the page asks for the first page when its view loads and again at every
// appearance, for newer ones at the table's top and older ones at its
// bottom, and shows "还没有收藏，可在消息上右键收藏" over the list area
// while there is none. Main thread only.
class TqSubAllfavViewController final : public TqViewController, public TqChatMessageDelegate {
    Q_OBJECT

public:
    // `services` null: the business manager's; `multiSelect` null: the
    // standard actions on ticked rows.
    explicit TqSubAllfavViewController(std::shared_ptr<TqChatMessageServices> services = {},
                                       std::shared_ptr<TqChatMultiSelectServices> multiSelect = {});
    ~TqSubAllfavViewController() override;

    // The list from its first page again (each appearance of the page).
    void viewWillAppear();
    void scrollToTop();
    void scrollToBottom();

    // --- TqChatMessageDelegate ---
    std::shared_ptr<LocalOrganization> serverOrg() override { return svrOrg(); }
    TqConversationItem conversationModel() override { return nullptr; }
    void loadMessageFinished(std::size_t rows, bool hasMore) override;
    QWidget* parentWindow() const override;

    TqMessageListView* tableViewAllfav() const { return tableViewAllfav_; }
    TqChatMessageView* viewAllfav() const;
    // The empty state; none until a load first found no favourite.
    TqChatHistoryBlankViewController* viewNoResult() const { return viewNoResult_.get(); }
    bool isNoResultShown() const;

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewDidLayout() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<TqChatMessageServices> services_;
    std::shared_ptr<TqChatMultiSelectServices> multiSelectServices_;
    QPointer<TqMessageListView> tableViewAllfav_;
    std::unique_ptr<TqChatHistoryMessageTable> table_;
    std::unique_ptr<TqChatHistoryBlankViewController> viewNoResult_;
};
