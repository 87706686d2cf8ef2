#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/TqSubscription.h"
#include "TqProtocol/Contact/TqModelContact.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/NSUIControl/TqViewController.h"

class QLabel;
class TqChatHistoryBlankViewController;
class TqContactsServices;

namespace tq::contacts {

// The contacts in the order a file browser lists names: case does not
// decide, runs of digits compare by their value; equal names keep their
// order.
std::vector<TqModelContact> contactsInNameOrder(std::vector<TqModelContact> contacts);
// The title over the list: "联系人（count）", or "联系人" without any.
QString contactListTitle(std::size_t count);

}  // namespace tq::contacts

// The personal contacts page of the contacts tab: the organisation's
// contacts in name order under a title with their number, or the empty
// state. The list is read from the store once and replaced by every
// "NFCContactList" of the organisation; a click on a row shows that
// person's card beside the row's picture.
//
// Layout (points): the title in font 14, 15 below the top, 20 in from the
// left; the table from 50 below the top to the foot; the empty state over
// the table.
class TqSubContactViewController final : public TqViewController,
                                         private TqTableViewDataSource,
                                         private TqTableViewDelegate {
    Q_OBJECT

public:
    static constexpr int kTableTop = 50;
    static constexpr int kRowHeight = 60;

    // `services`: none takes the standard ones.
    explicit TqSubContactViewController(std::shared_ptr<TqContactsServices> services = nullptr,
                                        QObject* parent = nullptr);
    ~TqSubContactViewController() override;

    // Replaces the list; none or an empty one shows the empty state.
    void updateContactTable(std::optional<std::vector<TqModelContact>> contacts);
    void showNoResultView(bool shown);

    // Empty when there are no contacts.
    const std::vector<TqModelContact>& contactList() const { return contactList_; }
    QLabel* lblContactTitle() const { return lblContactTitle_; }
    TqTableView* tableViewContact() const { return tableViewContact_; }
    // Null until the empty state was first needed.
    TqChatHistoryBlankViewController* viewNoResult() const { return viewNoResult_.get(); }
    bool isNoResultShown() const;

protected:
    void viewDidLoad() override;
    void viewDidLayout() override;

private:
    // TqTableViewDataSource.
    int numberOfRows(TqTableView& table) override;
    int heightOfRow(TqTableView& table, int row) override;
    TqTableCellView* viewForRow(TqTableView& table, int row) override;
    TqTableRowView* rowViewForRow(TqTableView& table, int row) override;
    // TqTableViewDelegate.
    void clickRow(TqTableView& table, int row) override;

    std::shared_ptr<TqContactsServices> services_;
    std::vector<TqModelContact> contactList_;
    QLabel* lblContactTitle_ = nullptr;
    // Guarded: the view may go before its controller; the other widgets
    // are used only while it is there.
    QPointer<TqTableView> tableViewContact_;
    std::unique_ptr<TqChatHistoryBlankViewController> viewNoResult_;
    TqSubscription contactListUpdates_;
    // Counts the lists the notification brought: a store answer asked for
    // before the latest of them is older than it.
    std::uint64_t listGeneration_ = 0;
};
