#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QPushButton>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TqProtocol/Group/TqModelGroup.h"
#include "UI/Contacts/TqMyGroupsRules.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/NSUIControl/TqViewController.h"

class TqChatHistoryBlankViewController;
class TqContactsServices;

// The my-groups page of the contacts tab: the groups of the group
// conversations the chat tab's list holds, in that list's order, under
// three filters (all, created by the user, joined), each button titled
// with its count. The lists are rebuilt every time the page shows and at
// every filter click; the last filter stays chosen. The groups' member
// counts are asked anew at each rebuild, all in one request; the counts
// are kept by the page for their groups and redraw the rows in view when
// they come. A click or Return on a row opens the group's chat.
//
// Layout (points): the three buttons side by side across the top, 44 high,
// font 13, the chosen one's title blue with a 2-point underline 80 wide
// under its centre; the table from 46 below the top to the foot on a light
// grey; the empty state over the table.
class TqSubMyGroupsViewController final : public TqViewController,
                                          private TqTableViewDataSource,
                                          private TqTableViewDelegate {
    Q_OBJECT

public:
    static constexpr int kBarHeight = 44;
    static constexpr int kTableTop = 46;
    static constexpr int kRowHeight = 60;
    static constexpr int kUnderlineWidth = 80;
    static constexpr int kUnderlineHeight = 2;

    // `services`: none takes the standard ones.
    explicit TqSubMyGroupsViewController(std::shared_ptr<TqContactsServices> services = nullptr,
                                         QObject* parent = nullptr);
    ~TqSubMyGroupsViewController() override;

    // Chooses the filter of that button, rebuilds the lists and reloads.
    void btnGroupClicked(tq::contacts::GroupFilter filter);
    // Rebuilds the groups and the buttons' titles.
    void updateInfo();
    void showNoResultView(bool shown);

    tq::contacts::GroupFilter chosenFilter() const { return filter_; }
    const std::vector<TqModelGroup>& groupList() const { return mine_.groups; }
    const std::vector<TqModelGroup>& currentGroupList() const { return currentGroupList_; }
    // The count a row of that group shows.
    std::int32_t memberCountOf(const TqModelGroup& group) const;
    QPushButton* filterButton(tq::contacts::GroupFilter filter) const;
    TqBackgroundColorView* underline(tq::contacts::GroupFilter filter) const;
    TqTableView* tableViewGroups() const { return tableViewGroups_; }
    TqChatHistoryBlankViewController* viewNoResult() const { return viewNoResult_.get(); }
    bool isNoResultShown() const;

protected:
    void viewDidLoad() override;
    void viewDidLayout() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // TqTableViewDataSource.
    int numberOfRows(TqTableView& table) override;
    int heightOfRow(TqTableView& table, int row) override;
    TqTableCellView* viewForRow(TqTableView& table, int row) override;
    // TqTableViewDelegate.
    void clickRow(TqTableView& table, int row) override;

    void viewWillAppear();
    // Fills the rows in view again (their counts came).
    void redrawRowsInView();

    std::shared_ptr<TqContactsServices> services_;
    tq::contacts::MyGroups mine_;
    std::vector<TqModelGroup> currentGroupList_;
    // The counts that came, by the group's dialog id.
    std::map<std::string, std::int32_t> memberCounts_;
    tq::contacts::GroupFilter filter_ = tq::contacts::GroupFilter::kAll;
    std::array<QPointer<QPushButton>, 3> buttons_;
    std::array<QPointer<TqBackgroundColorView>, 3> underlines_;
    QPointer<TqTableView> tableViewGroups_;
    std::unique_ptr<TqChatHistoryBlankViewController> viewNoResult_;
};
