#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "TqProtocol/Group/TqModelGroupMember.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/NSUIControl/TqWindowController.h"

class QAbstractButton;
class QPushButton;
class TqBackgroundColorView;
class TqChatHistoryBlankViewController;
class TqChatPaneServices;
class TqMemberCellView;
class TqResImageSource;
class TqResizableWindow;

// The window of who has and who has not read a group message the user
// sent: two tabs ("未读 (n)", "已读 (n)") over one list of member rows; a
// click on a member's avatar shows the member's card beside it. One window
// in the process (instance()); each viewUnReadList starts again on the
// unread tab.
class TqMsgUnreadWindowController : public TqWindowController,
                                    private TqTableViewDataSource,
                                    private TqTableViewDelegate {
    Q_OBJECT

public:
    using Members = std::vector<TqModelGroupMember>;
    using CellFactory = std::function<TqMemberCellView*()>;

    // The content's size, and the layout values in its coordinates with y
    // growing upwards.
    static constexpr int kWidth = 360;
    static constexpr int kHeight = 480;
    static constexpr int kLineY = 405;
    static constexpr int kUnreadTabX = 25;
    static constexpr int kReadTabX = 205;
    static constexpr int kTabWidth = 130;
    static constexpr int kRowHeight = 54;

    // The card popup through `services`; avatars from `images` (null: the
    // resource bus); rows from `makeCell` (none: the picker's person row).
    explicit TqMsgUnreadWindowController(std::shared_ptr<TqChatPaneServices> services,
                                         TqResImageSource* images = nullptr,
                                         CellFactory makeCell = {});
    ~TqMsgUnreadWindowController() override;

    static TqMsgUnreadWindowController& instance();

    // Shows the window for one message's members, on the unread tab, in
    // front and active. The caller sets svrOrg first.
    void viewUnReadList(Members unreadList, Members readedList);

    void onButtonUnreadClicked();
    void onButtonReadedClicked();
    // The avatar button of a member row.
    void onClickImageHeader(QAbstractButton* sender);
    void showNoResultView(bool show);

    QPushButton* btnUnread() const { return btnUnread_; }
    QPushButton* btnReaded() const { return btnReaded_; }
    TqTableView* tableView() const { return tableView_; }
    TqBackgroundColorView* tabHorzLine() const { return tabHorzLine_; }
    TqBackgroundColorView* tabHilightView() const { return tabHilightView_; }
    // Null until an empty tab first showed it.
    TqChatHistoryBlankViewController* viewNoResult() const { return viewNoResult_.get(); }
    // The list the table shows: one of the two lists.
    const Members& dataArray() const { return *dataArray_; }
    const Members& unreadList() const { return unreadList_; }
    const Members& readedList() const { return readedList_; }

private:
    void windowDidLoad();
    void selectTab(bool readed);

    int numberOfRows(TqTableView& table) override;
    int heightOfRow(TqTableView& table, int row) override;
    TqTableCellView* viewForRow(TqTableView& table, int row) override;
    TqTableRowView* rowViewForRow(TqTableView& table, int row) override;

    std::shared_ptr<TqChatPaneServices> services_;
    TqResImageSource* images_ = nullptr;
    CellFactory makeCell_;
    TqResizableWindow* window_ = nullptr;
    QPushButton* btnUnread_ = nullptr;
    QPushButton* btnReaded_ = nullptr;
    TqTableView* tableView_ = nullptr;
    TqBackgroundColorView* tabHorzLine_ = nullptr;
    TqBackgroundColorView* tabHilightView_ = nullptr;
    std::unique_ptr<TqChatHistoryBlankViewController> viewNoResult_;
    Members unreadList_;
    Members readedList_;
    const Members* dataArray_ = &unreadList_;
};
