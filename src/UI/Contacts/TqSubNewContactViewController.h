#pragma once

#include <QtCore/QPointer>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "Platform/TqSubscription.h"
#include "TqProtocol/Contact/TqModelContactInvitation.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/NSUIControl/TqViewController.h"

class QLabel;
class TqAddNewContactWindowController;
class TqChatHistoryBlankViewController;
class TqContactsServices;
class TqKitButton;

// The new-contacts page of the contacts tab: the invitations the user sent
// and received in one organisation, newest change first, or the empty
// state. The list is read from the store once and replaced by every
// "NFCContactInvitationList" of the organisation (as the store would give
// it: hidden ones left out, newest first); a store answer asked before such
// a list came is dropped. A received invitation that waits is accepted from
// its row; any is deleted from its row's menu; the add button opens the
// add-contact window for the page's organisation. No row shows an unread
// mark: that is the contacts tab's.
//
// Layout (points): the title in font 14, 15 below the top, 20 in from the
// left, the add button 28 x 28 20 from the right, 11 below the top; the
// table from 50 below the top to the foot; the empty state over the table.
class TqSubNewContactViewController final : public TqViewController,
                                            private TqTableViewDataSource,
                                            private TqTableViewDelegate {
    Q_OBJECT

public:
    static constexpr int kTableTop = 50;
    static constexpr int kRowHeight = 60;
    static constexpr int kAddButtonSize = 28;

    // `services`: none takes the standard ones.
    explicit TqSubNewContactViewController(std::shared_ptr<TqContactsServices> services = nullptr,
                                           QObject* parent = nullptr);
    ~TqSubNewContactViewController() override;

    // The window the add button opens; none (the default): the single one.
    void setAddContactWindow(TqAddNewContactWindowController* window) { addWindow_ = window; }

    void showNoResultView(bool shown);
    void btnAddContactClicked();
    // What the row's accept button and menu item do.
    void acceptInvitation(std::uint64_t invitationId);
    void onMenuItemDeleteInvitation(std::uint64_t invitationId);

    const std::vector<TqModelContactInvitation>& invitationList() const { return invitationList_; }
    TqTableView* tableViewNewContact() const { return tableViewNewContact_; }
    TqKitButton* btnAddContact() const { return btnAddContact_; }
    QLabel* lblTitle() const { return lblTitle_; }
    // Null until the empty state was first needed.
    TqChatHistoryBlankViewController* viewNoResult() const { return viewNoResult_.get(); }
    bool isNoResultShown() const;
    bool isAcceptRunning(std::uint64_t invitationId) const {
        return acceptsRunning_.count(invitationId) != 0;
    }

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
    QMenu* menuForRow(TqTableView& table, int row) override;

    void replaceList(std::vector<TqModelContactInvitation> invitations);
    // Fills again the rows in view that show that invitation.
    void redrawInvitation(std::uint64_t invitationId);

    std::shared_ptr<TqContactsServices> services_;
    std::vector<TqModelContactInvitation> invitationList_;
    QLabel* lblTitle_ = nullptr;
    TqKitButton* btnAddContact_ = nullptr;
    QPointer<TqTableView> tableViewNewContact_;
    std::unique_ptr<TqChatHistoryBlankViewController> viewNoResult_;
    TqSubscription invitationUpdates_;
    TqAddNewContactWindowController* addWindow_ = nullptr;
    // Counts the lists shown: a store answer or a delete answer from before
    // the latest list belongs to a list that is gone.
    std::uint64_t listGeneration_ = 0;
    // The invitations whose accept waits for its answer.
    std::set<std::uint64_t> acceptsRunning_;
};
