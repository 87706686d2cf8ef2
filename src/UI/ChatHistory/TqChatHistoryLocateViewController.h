#pragma once

#include <QtCore/QPointer>

#include <memory>

#include "UI/Chat/Table/TqChatMessageServices.h"
#include "UI/Chat/Table/TqChatMessageView.h"
#include "UI/Chat/Table/TqMessageListView.h"
#include "UI/Conversation/TqConversationItemUIModel.h"
#include "UI/NSUIControl/TqStateButton.h"
#include "UI/NSUIControl/TqViewController.h"

class TqChatHistoryMessageTable;
class TqChatMultiSelect;
class TqChatMultiSelectServices;

// The host of a locate view: the history window (both optional).
class TqChatHistoryLocateDelegate {
public:
    virtual ~TqChatHistoryLocateDelegate() = default;
    // The back button: the search results again.
    virtual void backToSearch() {}
    // The table's multi-selection on or off.
    virtual void showLocateMsgSelectToolView(bool /*show*/) {}
};

// A search hit shown in its context: the message marked as the only row,
// its newer neighbours loaded at once (its older ones when it is the
// newest), further pages past the top and the bottom of the table, through
// the chat's message model (source: history); a back button to the search.
class TqChatHistoryLocateViewController : public TqViewController, public TqChatMessageDelegate {
    Q_OBJECT

public:
    static constexpr int kBackBarHeight = 32;
    static constexpr int kBackLeft = 12;
    static constexpr int kBackSize = 24;

    // `services` null: the business manager's.
    static TqChatHistoryLocateViewController* initViewControllerWithOrg(
        std::shared_ptr<LocalOrganization> org, TqConversationItem conversation,
        std::shared_ptr<TqChatMessageServices> services = {});
    ~TqChatHistoryLocateViewController() override;

    // Not owned.
    void setDelegate(TqChatHistoryLocateDelegate* delegate) { delegate_ = delegate; }
    // The tool bar's actions on the ticked rows (the standard ones unless
    // set before the view loads).
    void setMultiSelectServices(std::shared_ptr<TqChatMultiSelectServices> services);

    // Shows the clicked hit in its context.
    void locateToMsg(const TqUserMsgUIModel& hit);
    TqChatMessageView* getMessageView() const;
    // The multi-select actions on the table (null before the view loads).
    TqChatMultiSelect* multiSelect() const;
    void onBtnBackClicked();
    void scrollToTop();
    void scrollToBottom();

    TqMessageListView* chatTableview() const { return chatTableview_; }
    TqStateButton* btnBack() const { return btnBack_; }

    // TqChatMessageDelegate
    std::shared_ptr<LocalOrganization> serverOrg() override { return svrOrg(); }
    TqConversationItem conversationModel() override { return cvsUIModel_; }
    void showMsgSelectToolView(bool show) override;
    QWidget* parentWindow() const override;

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewDidLayout() override;

private:
    TqChatHistoryLocateViewController(std::shared_ptr<LocalOrganization> org,
                                      TqConversationItem conversation,
                                      std::shared_ptr<TqChatMessageServices> services);

    TqConversationItem cvsUIModel_;
    std::shared_ptr<TqChatMessageServices> services_;
    TqChatHistoryLocateDelegate* delegate_ = nullptr;
    QPointer<TqMessageListView> chatTableview_;
    QPointer<TqStateButton> btnBack_;
    std::shared_ptr<TqChatMultiSelectServices> multiSelectServices_;
    std::unique_ptr<TqChatHistoryMessageTable> table_;
};
