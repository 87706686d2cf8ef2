/*
 * Shows the members of one group as table rows and turns clicks on them into cards, private chats,
 * mentions and removals. viewGroupMember empties the list, asks the services for the members and
 * reloads the table when the answer arrives; the table then calls back for row counts, cells and
 * menus. Table and handlers share groupMemberList_, in which an optional add entry takes row 0 and
 * shifts the members down by one, so a row number is the index into that list. Single clicks are
 * held back for a short delay so that a double click can replace them.
 */
#include "UI/Contacts/TqGroupMemberViewController.h"

#include <QtCore/QHash>
#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QMenu>

#include <algorithm>

#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqKit.h"
#include "Controls/TqKitLabelView.h"
#include "Platform/TqExecutor.h"
#include "UI/Contacts/TqGroupMemberServices.h"
#include "UI/Contacts/TqGroupRoles.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqTableRowView.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "UI/Platform/TqQtMainThread.h"

namespace {

constexpr int kMemberCellLeft = 10;
constexpr int kMemberMarkSize = 16;
// The mark covers x 122 to 138 in the row, whatever the row's width, so a name beside it has to
// end before 122.
constexpr QPoint kMemberMarkOrigin(122, 12);
constexpr int kMemberPersonDialogType = 2;
constexpr const char* kMemberRowIdentifier = "TqTableRowView";
// Names measured, for a few groups' worth of members.
constexpr qsizetype kMemberNameWidthsKept = 8192;

// The natural width of a member's name in the rows' font, measured once
// (main thread only; emptied when full or when the font changes). Kept for
// the whole run: no font outlives the application object at exit.
qreal memberNameWidth(const QFont& font, const QString& name) {
    // The widths hold for this one font, which is why both are replaced together.
    struct Measured {
        QFont font;
        QHash<QString, qreal> widths;
    };
    static auto* const measured = new Measured;
    // The check comes before the lookup, so a full table is emptied even when the name asked for
    // is in it; that name is then measured again and becomes the first of the new table.
    if (font != measured->font || measured->widths.size() >= kMemberNameWidthsKept) {
        measured->font = font;
        measured->widths.clear();
    }
    if (const auto found = measured->widths.constFind(name); found != measured->widths.cend()) {
        return *found;
    }
    const qreal width = QFontMetricsF(font).horizontalAdvance(name);
    measured->widths.insert(name, width);
    return width;
}

}  // namespace

// --- Row ----------------------------------------------------------------------

TqGroupMemberCellView::TqGroupMemberCellView(TqResImageSource* source) : source_(source) {}

// Builds the parts that loadMember fills, so it has to run first: loadMember uses the avatar and
// the labels without checking them. The parts let mouse events through, so that a press on the
// avatar or the name reaches the table underneath and counts as a click on the row.
void TqGroupMemberCellView::setUp() {
    btnHeader_ = new TqButtonResImage(this);
    if (source_ != nullptr) {
        btnHeader_->setImageSource(source_);
    }
    btnHeader_->enableCornerRadius(2);
    btnHeader_->setIsAspectFill(true);
    btnHeader_->setMouseEventForward(true);
    btnHeader_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A child of the avatar, so it is placed inside the avatar's area and moves with it.
    lblRegistered_ = new TqKitLabelView(btnHeader_);
    lblRegistered_->setText(tq::uiText("未注册"));
    lblRegistered_->setDefaultRegisteredProperty(kAvatarSize);
    lblRegistered_->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblRegistered_->hide();
    lblName_ = new QLabel(this);
    lblName_->setTextFormat(Qt::PlainText);
    lblName_->setFont(tq::kitFont(13));
    lblName_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette palette = lblName_->palette();
    palette.setColor(QPalette::WindowText, QColor(17, 17, 17));
    lblName_->setPalette(palette);
}

// A cell can be handed from one member to another, so each call sets or resets the picture, the
// badge, the name and the mark; anything left out would still show the previous member. The name
// is laid out last because its room depends on whether there is a mark.
void TqGroupMemberCellView::loadMember(const TqModelGroupMember& member, bool isAddEntry,
                                       const std::shared_ptr<LocalOrganization>& org) {
    const std::string userUniId = member.userUniId.value_or(std::string());
    // A member without an id has no photo to look up and gets the same picture as the add entry.
    if (isAddEntry || userUniId.empty()) {
        btnHeader_->setResourceId({}, {}, tq::images::imgGroupMemberAdd(), org);
    } else {
        btnHeader_->setResourceId(member.photoResId.value_or(std::string()), "_96",
                                  TqUIUtils::defaultImageByDialogType(kMemberPersonDialogType),
                                  org);
    }
    lblRegistered_->setVisible(!isAddEntry && !userUniId.empty() && member.registered == 0);
    const std::string name = member.name.value_or(std::string());
    fullName_ = name.empty() ? QStringLiteral("...") : QString::fromStdString(name);

    const QImage* mark = nullptr;
    // The creator is tested first, so a member who is both creator and assistant gets the
    // creator's mark.
    if (!isAddEntry && member.isCreator()) {
        mark = &tq::images::imgGroupMemberCreator();
    } else if (!isAddEntry && member.isAssistant()) {
        mark = &tq::images::imgGroupMemberAdmin();
    }
    if (mark != nullptr) {
        if (imgAdmin_ == nullptr) {
            imgAdmin_ = new QLabel(this);
            imgAdmin_->setScaledContents(true);
            imgAdmin_->setAttribute(Qt::WA_TransparentForMouseEvents);
            imgAdmin_->setGeometry(
                QRect(kMemberMarkOrigin, QSize(kMemberMarkSize, kMemberMarkSize)));
        }
        imgAdmin_->setPixmap(QPixmap::fromImage(*mark));
        imgAdmin_->show();
    } else if (imgAdmin_ != nullptr) {
        // The label is deleted and not just hidden, because layoutName takes its existence as the
        // sign that the name must stop short of the mark.
        imgAdmin_->hide();
        delete imgAdmin_.data();
    }
    layoutName();
}

void TqGroupMemberCellView::resizeEvent(QResizeEvent* event) {
    TqTableCellView::resizeEvent(event);
    layoutName();
}

// Places the avatar and fits the name into what is left of the row. A resize can come before setUp
// has made the parts; the name label is made after the avatar, so testing the label covers both.
void TqGroupMemberCellView::layoutName() {
    if (lblName_ == nullptr) {
        return;
    }
    btnHeader_->setGeometry(kMemberCellLeft, (height() - kAvatarSize) / 2, kAvatarSize,
                            kAvatarSize);
    const int left = kMemberCellLeft + kAvatarSize + 8;
    // The name stops before the role mark.
    const int right = imgAdmin_ != nullptr ? kMemberMarkOrigin.x() - 4 : width() - 6;
    // In a row 200 wide the name may run to x 194, but with a mark only to 118. A row too narrow
    // for any name gives 0 instead of a negative width.
    const int room = std::max(0, right - left);
    // A row given the name it shows already at the same room (a reload of
    // the same members) keeps its text: shaping is most of a row's cost.
    if (room != elidedRoom_ || fullName_ != elidedName_) {
        // Most names fit: their width, once measured, says so without
        // shaping them again (eliding gives back a name that fits as it is).
        // (A name holding the variants' separator is measured only up to
        // it: always elided.)
        const bool fits = !fullName_.contains(QChar(0x9c)) &&
                          memberNameWidth(lblName_->font(), fullName_) <= room;
        lblName_->setText(
            fits ? fullName_ : lblName_->fontMetrics().elidedText(fullName_, Qt::ElideRight, room));
        // The full name is remembered, not the shortened text, so that a shortened name also
        // compares equal on the next call.
        elidedName_ = fullName_;
        elidedRoom_ = room;
    }
    // Set even when the text was kept, since the row's height may have changed while the room did
    // not.
    lblName_->setGeometry(left, (height() - 20) / 2, room, 20);
}

// --- List ---------------------------------------------------------------------

TqGroupMemberViewController::TqGroupMemberViewController(
    std::shared_ptr<TqGroupMemberServices> services, TqGroupMemberViewControllerDelegate* delegate)
    : services_(std::move(services)), delegate_(delegate) {}

// The table belongs to the view and could outlast this part of the object, so it is told to stop
// calling back here. It is null when the view was never loaded.
TqGroupMemberViewController::~TqGroupMemberViewController() {
    if (tableMember_ != nullptr) {
        tableMember_->setDataSource(nullptr);
        tableMember_->setDelegate(nullptr);
    }
}

QWidget* TqGroupMemberViewController::loadView() {
    auto* root = new TqBackgroundColorView();
    root->setBackgroundColor(QColor(246, 246, 249));
    return root;
}

void TqGroupMemberViewController::viewDidLoad() {
    tableMember_ = new TqTableView(view());
    tableMember_->setFrameShape(QFrame::NoFrame);
    tableMember_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableMember_->viewport()->setAutoFillBackground(false);
    // The table and its scroll bars only: a rule for every widget below it
    // would have each row's parts painted through the style sheet.
    tableMember_->setStyleSheet(
        QStringLiteral("TqTableView, QScrollBar { background: transparent; }"));
    tableMember_->setDataSource(this);
    tableMember_->setDelegate(this);
    // Mouse events of a scroll area arrive at its viewport, so the filter for double clicks has to
    // sit there and not on the table itself.
    tableMember_->viewport()->installEventFilter(this);
}

void TqGroupMemberViewController::viewDidLayout() { tableMember_->setGeometry(view()->rect()); }

std::string TqGroupMemberViewController::userId() const {
    return svrOrg() ? svrOrg()->userUniId().value_or(std::string()) : std::string();
}

std::string TqGroupMemberViewController::dialogId() const {
    return conversation_ ? conversation_->conversationModel.dialogId.value_or(std::string())
                         : std::string();
}

// Shows the members of another conversation, or loads the same one again. Asking for the view
// first makes sure that the table exists. The old rows go at once, and a waiting click with them,
// because its row number refers to the list just emptied.
void TqGroupMemberViewController::viewGroupMember(const TqConversationItem& entry) {
    view();
    conversation_ = entry;
    groupMemberList_.clear();
    hasAddEntry_ = false;
    pendingClick_.cancel();
    tableMember_->reloadData();
    const std::string asked = dialogId();
    // Numbers the requests so that a late answer can be told from the current one: if a second
    // call raises the counter from 1 to 2, the answer to request 1 finds 2 and is dropped, even
    // when both asked for the same group.
    const std::uint64_t loading = ++loading_;
    services_->groupMembers(
        asked, svrOrg(),
        tq::guarded(this, [this, asked, loading](std::vector<TqModelGroupMember> members) {
            if (loading != loading_ || asked != dialogId()) {
                return;
            }
            const auto& group = conversation_->conversationModel.group;
            // Has to be decided before the next line moves the members away. Without a group in
            // the conversation there is no add entry.
            hasAddEntry_ = group && TqGroupRoles::showsAddEntry(*group, members, userId());
            groupMemberList_ = std::move(members);
            if (hasAddEntry_) {
                TqModelGroupMember entry;
                entry.name = "添加成员";
                // The entry has no user id, which is how code that looks only at ids can tell it
                // from a real member.
                groupMemberList_.insert(groupMemberList_.begin(), std::move(entry));
            }
            tableMember_->reloadData();
        }));
}

// Without a loaded group nobody can be removed; otherwise the role rules decide from the member,
// the group and the user's own id.
bool TqGroupMemberViewController::canMemberDelete(const TqModelGroupMember& member) const {
    if (!conversation_ || !conversation_->conversationModel.group) {
        return false;
    }
    return TqGroupRoles::canMemberDelete(member, *conversation_->conversationModel.group, userId(),
                                         hasAddEntry_);
}

int TqGroupMemberViewController::numberOfRows(TqTableView&) {
    return static_cast<int>(groupMemberList_.size());
}

int TqGroupMemberViewController::heightOfRow(TqTableView&, int) { return kRowHeight; }

TqTableCellView* TqGroupMemberViewController::viewForRow(TqTableView& table, int row) {
    auto* cell = table.makeView<TqGroupMemberCellView>(
        QString::fromLatin1(TqGroupMemberCellView::kIdentifier), services_->imageSource());
    cell->loadMember(groupMemberList_[static_cast<std::size_t>(row)], isAddEntryRow(row), svrOrg());
    return cell;
}

TqTableRowView* TqGroupMemberViewController::rowViewForRow(TqTableView& table, int) {
    auto* rowView = table.makeRowView<TqTableRowView>(QString::fromLatin1(kMemberRowIdentifier));
    rowView->setSelectedBackgroundColor(QColor(46, 46, 48, 26));
    return rowView;
}

// Puts the click off by kCardDelay and notes its row, so that a double click on the same row can
// still cancel it.
void TqGroupMemberViewController::clickRow(TqTableView&, int row) {
    pendingRow_ = row;
    pendingClick_ = TqClock::shared().scheduleAfter(kCardDelay, TqMainThread::executor(),
                                                    tq::guarded(this, [this, row] {
                                                        // Cleared before the click is handled, so that a
                                                        // later double click does not take this one for
                                                        // still waiting.
                                                        pendingRow_ = -1;
                                                        tableClicked(row);
                                                    }));
}

bool TqGroupMemberViewController::eventFilter(QObject* watched, QEvent* event) {
    if (tableMember_ != nullptr && watched == tableMember_->viewport() &&
        event->type() == QEvent::MouseButtonDblClick) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            tableDoubleClicked(tableMember_->rowAt(mouse->position().toPoint()));
            // Reports the event as handled, so the table does not act on the double click as well.
            return true;
        }
    }
    return TqViewController::eventFilter(watched, event);
}

// Opens the private chat in place of the card. The waiting click is cancelled before the row is
// checked, so a double click on the add entry cancels it too and then does nothing more.
void TqGroupMemberViewController::tableDoubleClicked(int row) {
    if (pendingRow_ == row) {
        pendingClick_.cancel();
        pendingRow_ = -1;
    }
    if (row < 0 || row >= static_cast<int>(groupMemberList_.size()) || isAddEntryRow(row)) {
        return;
    }
    const TqModelGroupMember member = groupMemberList_[static_cast<std::size_t>(row)];
    if (!member.userUniId.value_or(std::string()).empty()) {
        openChat(member);
    }
}

void TqGroupMemberViewController::tableClicked(int row) {
    // Checked again because the list may have become shorter while the click was waiting.
    if (row < 0 || row >= static_cast<int>(groupMemberList_.size())) {
        return;
    }
    if (isAddEntryRow(row)) {
        std::vector<std::string> existing;
        // Starts at 1 to leave out the add entry, which is at 0 whenever this branch runs.
        for (std::size_t i = 1; i < groupMemberList_.size(); ++i) {
            existing.push_back(groupMemberList_[i].userUniId.value_or(std::string()));
        }
        services_->showGroupAdd(dialogId(), existing, svrOrg(), view()->window(),
                                tq::guarded(this, [this](int result) {
                                    // The picker added people: the popover
                                    // closes (and this list with it).
                                    if (result == -1002 && delegate_ != nullptr) {
                                        delegate_->hideGroupMemberView();
                                    }
                                }));
        return;
    }
    // A reference and not a copy, because showCard finds the row by the element's address.
    const TqModelGroupMember& member = groupMemberList_[static_cast<std::size_t>(row)];
    if (!member.userUniId.value_or(std::string()).empty()) {
        showCard(member);
    }
}

void TqGroupMemberViewController::openChat(const TqModelGroupMember& member) {
    services_->openPrivateChat(member, svrOrg());
}

// Opens the card beside the member's row. The argument must be an element of groupMemberList_
// itself: elements are compared by address, so an equal copy would not be found.
void TqGroupMemberViewController::showCard(const TqModelGroupMember& member) {
    const auto found =
        std::find_if(groupMemberList_.begin(), groupMemberList_.end(),
                     [&](const TqModelGroupMember& listed) { return &listed == &member; });
    const int row = static_cast<int>(found - groupMemberList_.begin());
    TqTableCellView* cell = tableMember_->viewAt(row);
    // A row out of view has no place to show the card beside.
    if (cell == nullptr) {
        return;
    }
    QWidget* parentWindow = view()->window();
    // The cell's position is converted to the window's coordinates, which showCardDetail expects.
    const QRect rect(cell->mapTo(parentWindow, QPoint(0, 0)), cell->size());
    services_->showCardDetail(svrOrg(), parentWindow, member, rect);
}

// Builds the menu for one row; null means that the row has none. The entry for removal is added
// only if the rules allow it at the moment the menu is built.
QMenu* TqGroupMemberViewController::menuForRow(TqTableView&, int row) {
    if (row < 0 || row >= static_cast<int>(groupMemberList_.size()) ||
        !TqGroupRoles::hasContextMenu(groupMemberList_[static_cast<std::size_t>(row)],
                                      isAddEntryRow(row), userId())) {
        return nullptr;
    }
    // The actions run later, when the list may have changed, so each one captures this copy
    // instead of a reference into the list.
    const TqModelGroupMember member = groupMemberList_[static_cast<std::size_t>(row)];
    auto* menu = new QMenu(view());
    menu->setObjectName(QStringLiteral("GroupMemberMenu"));
    connect(menu->addAction(tq::uiText("@此人")), &QAction::triggered, this, [this, member] {
        if (delegate_ != nullptr) {
            delegate_->atGroupMemberFromMemberView(member);
        }
    });
    connect(menu->addAction(tq::uiText("发私信")), &QAction::triggered, this,
            [this, member] { openChat(member); });
    if (canMemberDelete(member)) {
        connect(menu->addAction(tq::uiText("从群移除")), &QAction::triggered, this,
                [this, member] { removeMember(member); });
    }
    connect(menu->addAction(tq::uiText("用户资料")), &QAction::triggered, this, [this, member] {
        // The row as it is now: rows above it may have gone meanwhile.
        for (const auto& listed : groupMemberList_) {
            // The captured copy cannot be passed to showCard, so the listed element with the same
            // id is used. If the member has gone, nothing happens.
            if (listed.userUniId == member.userUniId) {
                showCard(listed);
                return;
            }
        }
    });
    return menu;
}

// Asks the server first and changes the list only after a state code of 0, so a refusal leaves the
// rows as they were. The group's id is kept from the time of the request, since another
// conversation may be showing when the answer comes.
void TqGroupMemberViewController::removeMember(const TqModelGroupMember& member) {
    const std::string id = member.userUniId.value_or(std::string());
    if (id.empty()) {
        return;
    }
    const std::string group = dialogId();
    services_->removeGroupMembers(
        {id}, member.dialogId.value_or(group), svrOrg(),
        tq::guarded(this, [this, id, group](std::int32_t stateCode) {
            if (stateCode != 0) {
                return;
            }
            // Found again by the member's id: rows may have moved meanwhile.
            const auto first = groupMemberList_.begin() + (hasAddEntry_ ? 1 : 0);
            const auto found =
                std::find_if(first, groupMemberList_.end(), [&](const TqModelGroupMember& listed) {
                    return listed.userUniId.value_or("") == id;
                });
            // The list may have been emptied or reloaded without this member in the meantime; then
            // there is no row to take out and nothing is posted from here.
            if (found == groupMemberList_.end()) {
                return;
            }
            // Worked out before the erase, which invalidates the iterator. The add entry is
            // counted: in a list of add entry, A and B, removing B gives row 2.
            const int row = static_cast<int>(found - groupMemberList_.begin());
            // The list shrinks before the table is told, so that numberOfRows already gives the
            // new count if the table asks during removeRows.
            groupMemberList_.erase(found);
            tableMember_->removeRows(row, 1);
            services_->postMembersRemoved(svrOrg(), group);
        }));
}

#include "moc_TqGroupMemberViewController.cpp"
