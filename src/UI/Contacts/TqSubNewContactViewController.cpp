/*
 * Lists contact invitations and lets the user accept or delete them, or open the window that adds
 * a contact. The list comes from one store request and from notifications, and both pass a filled
 * list to replaceList, which raises a generation counter. The store request and each delete
 * remember the generation they started from and drop their answer if it has changed. Accepting
 * works by invitation id instead: a set of running ids blocks a second request, and the matching
 * rows are drawn again when it starts and when it ends.
 */
#include "UI/Contacts/TqSubNewContactViewController.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <string>
#include <utility>

#include "Business/Organization/LocalOrganization.h"
#include "Business/TqBuzEvents.h"
#include "Controls/TqKit.h"
#include "Controls/TqKitButton.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/Contacts/TqAddNewContactWindowController.h"
#include "UI/Contacts/TqContactsServices.h"
#include "UI/Contacts/TqContactsStyle.h"
#include "UI/Contacts/TqNewContactRules.h"
#include "UI/Contacts/TqOrgNewContactTableCellView.h"
#include "UI/NSUIControl/TqChatHistoryBlankViewController.h"
#include "UI/NSUIControl/TqImageViewAnimation.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "UI/Platform/TqQtMainThread.h"

namespace {

// The title stands from 15 to 35, like the contacts page's title; the add button starts a little
// higher, at 11.
constexpr int kNewContactTitleTop = 15;
constexpr int kNewContactTitleLeft = 20;
constexpr int kNewContactTitleHeight = 20;
constexpr int kNewContactAddTop = 11;
constexpr int kNewContactAddRight = 20;
constexpr const char* kNewContactRowIdentifier = "TqTableRowView";

}  // namespace

TqSubNewContactViewController::TqSubNewContactViewController(
    std::shared_ptr<TqContactsServices> services, QObject* parent)
    : TqViewController(parent),
      services_(services ? std::move(services) : TqContactsServices::standard()) {}

TqSubNewContactViewController::~TqSubNewContactViewController() {
    // Notifications are stopped before the table is detached. The table may already be gone with
    // its page, hence the null check; if it is still there, it must not keep pointers to this
    // object.
    invitationUpdates_.reset();
    if (tableViewNewContact_ != nullptr) {
        tableViewNewContact_->setDataSource(nullptr);
        tableViewNewContact_->setDelegate(nullptr);
    }
}

void TqSubNewContactViewController::viewDidLoad() {
    QWidget* page = view();
    page->setObjectName(QStringLiteral("newContactPage"));
    TqUIUtils::fillBackground(page, Qt::white);

    lblTitle_ = tq::contacts::plainLabel(page, 14, tq::contacts::kDarkGrey);
    lblTitle_->setObjectName(QStringLiteral("lblNewContactTitle"));
    lblTitle_->setText(tq::uiText("新联系人"));

    btnAddContact_ = new TqKitButton(page);
    btnAddContact_->setObjectName(QStringLiteral("btnAddContact"));
    btnAddContact_->setBackgroundColor(Qt::transparent);
    btnAddContact_->setBackgroundImage(tq::images::imgOrgAddContactNormal(), kTqKitStateNormal);
    btnAddContact_->setBackgroundImage(tq::images::imgOrgAddContactHover(), kTqKitStateHover);
    // The pressed state uses the hover picture, so the button does not change its look between
    // hovering and pressing.
    btnAddContact_->setBackgroundImage(tq::images::imgOrgAddContactHover(), kTqKitStateHighlighted);
    btnAddContact_->addTarget(
        this, [this](TqKitControl*) { btnAddContactClicked(); }, kTqKitEventLeftClick);

    tableViewNewContact_ = new TqTableView(page);
    tableViewNewContact_->setObjectName(QStringLiteral("newContactTable"));
    tableViewNewContact_->setFrameShape(QFrame::NoFrame);
    tableViewNewContact_->setDataSource(this);
    tableViewNewContact_->setDelegate(this);
    viewDidLayout();

    const std::string domain = svrOrg() ? svrOrg()->domain() : std::string();
    // Compared when the store answers: a notification list that came first has raised the
    // generation by then.
    const std::uint64_t asked = listGeneration_;
    services_->allContactInvitationsWithOrg(
        svrOrg(),
        tq::guarded(this, [this, asked](std::vector<TqModelContactInvitation> invitations) {
            // A list the notification brought meanwhile is newer than the store's.
            if (asked != listGeneration_) {
                return;
            }
            // Nothing has to be cleared: a replaced list would have raised the generation and
            // failed the check above, so invitationList_ is still empty. The empty state is all
            // that is missing.
            if (invitations.empty()) {
                showNoResultView(true);
                return;
            }
            replaceList(std::move(invitations));
        }));
    invitationUpdates_ = TqNotification::observe<TqContactInvitationListEvent>(
        [this](const TqContactInvitationListEvent& event) {
            // The notification's list is put into the store's order first, so that rows do not
            // change their order depending on where the list came from. The store's own answer is
            // used as it comes.
            replaceList(tq::contacts::invitationsInStoreOrder(event.contactInvitationList));
        },
        domain);
}

void TqSubNewContactViewController::viewDidLayout() {
    if (tableViewNewContact_ == nullptr) {
        return;
    }
    const QWidget* page = view();
    btnAddContact_->setGeometry(page->width() - kNewContactAddRight - kAddButtonSize,
                                kNewContactAddTop, kAddButtonSize, kAddButtonSize);
    // The title ends 20 before the add button, the same distance the button keeps from the page's
    // right edge. On a very narrow page the width stops at 0.
    lblTitle_->setGeometry(
        kNewContactTitleLeft, kNewContactTitleTop,
        std::max(0, btnAddContact_->x() - kNewContactTitleLeft - kNewContactAddRight),
        kNewContactTitleHeight);
    tableViewNewContact_->setGeometry(0, kTableTop, page->width(),
                                      std::max(0, page->height() - kTableTop));
    if (viewNoResult_) {
        viewNoResult_->view()->setGeometry(tableViewNewContact_->geometry());
    }
}

// The way in for every new list. Raising the generation makes the answers to earlier requests
// stale: a delete asked at 3 finds 4 after a notification and leaves the new list alone. The list
// is set before the reload, because the table reads its rows from it, and the empty state is
// switched on or off to match.
void TqSubNewContactViewController::replaceList(std::vector<TqModelContactInvitation> invitations) {
    ++listGeneration_;
    invitationList_ = std::move(invitations);
    if (tableViewNewContact_ != nullptr) {
        tableViewNewContact_->reloadData();
    }
    showNoResultView(invitationList_.empty());
}

void TqSubNewContactViewController::showNoResultView(bool shown) {
    TqChatHistoryBlankViewController::showOverList(
        viewNoResult_,
        {
            .page = view(),
            .list = tableViewNewContact_,
            .objectName = QStringLiteral("newContactNoResult"),
            .image = tq::images::imgOrgNewcontactNone(),
            .tip = tq::uiText("暂无新联系人"),
        },
        shown);
}

bool TqSubNewContactViewController::isNoResultShown() const {
    return TqChatHistoryBlankViewController::isShownOverList(viewNoResult_);
}

void TqSubNewContactViewController::btnAddContactClicked() {
    // A window set in addWindow_ is used in place of the shared one.
    TqAddNewContactWindowController& window =
        addWindow_ != nullptr ? *addWindow_ : TqAddNewContactWindowController::instance();
    // The organisation is set before the window opens, because the shared window may last have
    // served another one.
    window.setSvrOrg(svrOrg());
    window.viewAddNewContact();
}

void TqSubNewContactViewController::acceptInvitation(std::uint64_t invitationId) {
    // One accept at a time for an invitation: the button is disabled until
    // the answer.
    if (!acceptsRunning_.insert(invitationId).second) {
        return;
    }
    // Drawn after the id went into the set, so that the row shows the accept as running.
    redrawInvitation(invitationId);
    // Sent for the organisation the page shows, whichever is current.
    services_->acceptContactInvitation(
        svrOrg(), invitationId,
        tq::guarded(this, [this, invitationId](std::int32_t stateCode, std::string stateDesc) {
            // Taken out for success and failure alike, and before the redraw below, so that the
            // row is no longer drawn as running and a failed accept can be tried again.
            acceptsRunning_.erase(invitationId);
            if (stateCode == 0) {
                // There is no generation check as in the delete: the id is looked up in whatever
                // list is shown now. If the invitation has gone from it, nothing is changed.
                for (auto& invitation : invitationList_) {
                    if (invitation.invitationId == invitationId) {
                        invitation.status = TqModelContactInvitation::kStatusAccepted;
                    }
                }
            } else {
                // The table's null check stands for the whole page: view() is not asked for its
                // window once the table is gone, and the alert then gets no parent window.
                QWidget* window = tableViewNewContact_ != nullptr ? view()->window() : nullptr;
                services_->alertSheet(window, tq::uiText("新联系人"),
                                      tq::contacts::acceptFailureText(stateCode, stateDesc));
            }
            redrawInvitation(invitationId);
        }));
}

void TqSubNewContactViewController::onMenuItemDeleteInvitation(std::uint64_t invitationId) {
    const std::uint64_t asked = listGeneration_;
    services_->deleteContactInvitation(
        svrOrg(), invitationId,
        tq::guarded(this, [this, asked, invitationId](std::int32_t stateCode, std::string) {
            // A failure is silent; a list replaced meanwhile no longer holds
            // the row that was deleted.
            if (stateCode != 0 || asked != listGeneration_) {
                return;
            }
            // The row is looked up when the answer comes, not when the delete was asked, because
            // another delete may have moved it. With rows 2 and 4 being deleted, the answer for 2
            // moves the other up to row 3. A delete does not raise the generation, so the second
            // answer still counts.
            const auto found =
                std::find_if(invitationList_.begin(), invitationList_.end(),
                             [invitationId](const TqModelContactInvitation& invitation) {
                                 return invitation.invitationId == invitationId;
                             });
            if (found == invitationList_.end()) {
                return;
            }
            // Taken before the erase, which makes the iterator invalid.
            const int row = static_cast<int>(found - invitationList_.begin());
            invitationList_.erase(found);
            if (tableViewNewContact_ != nullptr) {
                // The list is already shorter here, so numberOfRows gives the new count if the
                // table asks during the removal.
                tableViewNewContact_->removeRows(row, 1);
            }
            // This path bypasses replaceList, so the empty state has to be switched on here when
            // the last row goes.
            if (invitationList_.empty()) {
                showNoResultView(true);
            }
        }));
}

// Finds the rows by id and fills the cells they have now. A row without a cell is passed over;
// viewForRow gives it the current state when its cell is made. The loop runs on after a match, so
// an id listed twice is redrawn in both places.
void TqSubNewContactViewController::redrawInvitation(std::uint64_t invitationId) {
    if (tableViewNewContact_ == nullptr) {
        return;
    }
    for (std::size_t row = 0; row < invitationList_.size(); ++row) {
        if (invitationList_[row].invitationId != invitationId) {
            continue;
        }
        if (auto* cell = dynamic_cast<TqOrgNewContactTableCellView*>(
                tableViewNewContact_->viewAt(static_cast<int>(row)))) {
            cell->loadView(&invitationList_[row], svrOrg(), isAcceptRunning(invitationId));
        }
    }
}

int TqSubNewContactViewController::numberOfRows(TqTableView&) {
    return static_cast<int>(invitationList_.size());
}

int TqSubNewContactViewController::heightOfRow(TqTableView&, int) { return kRowHeight; }

TqTableCellView* TqSubNewContactViewController::viewForRow(TqTableView& table, int row) {
    auto* cell = table.makeView<TqOrgNewContactTableCellView>(
        QString::fromLatin1(TqOrgNewContactTableCellView::kIdentifier), services_->imageSource());
    const TqModelContactInvitation& invitation = invitationList_[static_cast<std::size_t>(row)];
    // The handler takes the id from the cell and captures no row, so it stays right when rows
    // above are removed.
    cell->setAcceptHandler(
        tq::guarded(this, [this](std::uint64_t invitationId) { acceptInvitation(invitationId); }));
    // The running state is passed on each fill, so a cell made anew during an accept, after a
    // reload for example, still shows it.
    cell->loadView(&invitation, svrOrg(), isAcceptRunning(invitation.invitationId));
    return cell;
}

TqTableRowView* TqSubNewContactViewController::rowViewForRow(TqTableView& table, int) {
    auto* rowView =
        table.makeRowView<TqTableRowView>(QString::fromLatin1(kNewContactRowIdentifier));
    rowView->setSelectedBackgroundColor(tq::contacts::kRowSelection);
    return rowView;
}

// A row outside the list gets no menu. The menu is made without a parent and handed to the caller;
// nothing here deletes it.
QMenu* TqSubNewContactViewController::menuForRow(TqTableView&, int row) {
    if (row < 0 || row >= static_cast<int>(invitationList_.size())) {
        return nullptr;
    }
    // The id is kept, not the row: the list can change while the menu is open, and the row could
    // then mean another invitation.
    const std::uint64_t invitationId = invitationList_[static_cast<std::size_t>(row)].invitationId;
    auto* menu = new QMenu;
    QAction* remove = menu->addAction(tq::uiText("删除"));
    // With this object as the context, the connection ends with the controller even if the menu
    // lasts longer.
    connect(remove, &QAction::triggered, this,
            [this, invitationId] { onMenuItemDeleteInvitation(invitationId); });
    return menu;
}

#include "moc_TqSubNewContactViewController.cpp"
