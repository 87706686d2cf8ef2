/*
 * Shows the user's groups under three filters, with btnGroupClicked as the one path that rebuilds
 * the page. It calls updateInfo to read the conversations again, cuts the chosen filter's rows out
 * of the result, restyles the buttons and reloads the table. The page's Show event takes the same
 * path with the filter chosen last. Member counts come later, in an answer of their own: they are
 * merged into a map kept across rebuilds, and the rows in view are then drawn again from it.
 */
#include "UI/Contacts/TqSubMyGroupsViewController.h"

#include <QtCore/QEvent>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <utility>

#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqKit.h"
#include "TqProtocol/Util/QrLog.h"
#include "UI/Contacts/TqContactsServices.h"
#include "UI/Contacts/TqOrgGroupTableCellView.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqChatHistoryBlankViewController.h"
#include "UI/NSUIControl/TqImageViewAnimation.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "UI/Platform/TqAppShell.h"
#include "UI/Platform/TqQtMainThread.h"

namespace {

using tq::contacts::GroupFilter;

constexpr std::array<GroupFilter, 3> kMyGroupsFilters{GroupFilter::kAll, GroupFilter::kCreated,
                                                      GroupFilter::kJoined};
const QColor kMyGroupsChosen{30, 136, 236};
const QColor kMyGroupsOther{17, 17, 17};
const QColor kMyGroupsTable{246, 246, 249};
constexpr std::int32_t kMyGroupsDialogType = 0;

// The enumerator's value serves as the index into buttons_ and underlines_, which hold three
// entries, so the three filters must have the values 0 to 2. A further filter needs longer arrays
// as well as an entry in kMyGroupsFilters.
std::size_t filterIndex(GroupFilter filter) { return static_cast<std::size_t>(filter); }

// The colour goes in as its hex name: 30, 136, 236 becomes #1e88ec.
QString filterButtonStyle(const QColor& colour) {
    return QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }")
        .arg(colour.name());
}

}  // namespace

TqSubMyGroupsViewController::TqSubMyGroupsViewController(
    std::shared_ptr<TqContactsServices> services, QObject* parent)
    : TqViewController(parent),
      services_(services ? std::move(services) : TqContactsServices::standard()) {}

TqSubMyGroupsViewController::~TqSubMyGroupsViewController() {
    // The table is owned by the page, not by this object, and keeps plain pointers to it; they are
    // cleared while the table is still there.
    if (tableViewGroups_ != nullptr) {
        tableViewGroups_->setDataSource(nullptr);
        tableViewGroups_->setDelegate(nullptr);
    }
}

void TqSubMyGroupsViewController::viewDidLoad() {
    QWidget* page = view();
    page->setObjectName(QStringLiteral("myGroupsPage"));
    TqUIUtils::fillBackground(page, Qt::white);

    for (const GroupFilter filter : kMyGroupsFilters) {
        auto* button = new QPushButton(page);
        button->setFont(tq::kitFont(13));
        button->setFlat(true);
        button->setAutoDefault(false);
        // A click on a filter leaves the keyboard focus where it was, for instance in the table.
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, [this, filter] { btnGroupClicked(filter); });
        buttons_[filterIndex(filter)] = button;
        auto* line = new TqBackgroundColorView(page);
        line->setBackgroundColor(kMyGroupsChosen);
        // Matches the initial value of filter_; from then on btnGroupClicked moves the underline.
        line->setVisible(filter == GroupFilter::kAll);
        underlines_[filterIndex(filter)] = line;
    }
    // These names rely on the filter values running in the order all, created, joined.
    buttons_[0]->setObjectName(QStringLiteral("btnGroupAll"));
    buttons_[1]->setObjectName(QStringLiteral("btnGroupCreate"));
    buttons_[2]->setObjectName(QStringLiteral("btnGroupIn"));

    tableViewGroups_ = new TqTableView(page);
    tableViewGroups_->setObjectName(QStringLiteral("myGroupsTable"));
    tableViewGroups_->setFrameShape(QFrame::NoFrame);
    tableViewGroups_->viewport()->setAutoFillBackground(true);
    QPalette table = tableViewGroups_->viewport()->palette();
    // Both roles get the grey, so the viewport's background is the same whichever of them it is
    // painted with.
    table.setColor(QPalette::Window, kMyGroupsTable);
    table.setColor(QPalette::Base, kMyGroupsTable);
    tableViewGroups_->viewport()->setPalette(table);
    tableViewGroups_->setDataSource(this);
    tableViewGroups_->setDelegate(this);
    // Places the new widgets. No groups are read here: the button titles and the rows are filled
    // when the page is shown.
    viewDidLayout();
}

void TqSubMyGroupsViewController::viewDidLayout() {
    if (tableViewGroups_ == nullptr) {
        return;
    }
    const QWidget* page = view();
    // The division drops up to 2 units, and the last button takes them up. At a width of 400 a
    // third is 133, the buttons start at 0, 133 and 266, and the last is 134 wide. The first
    // underline then starts at (133 - 80) / 2 = 26, and all three lie at 42, on the foot of the 44
    // high bar.
    const int third = page->width() / 3;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const int left = static_cast<int>(i) * third;
        const int width = i + 1 == buttons_.size() ? page->width() - left : third;
        buttons_[i]->setGeometry(left, 0, width, kBarHeight);
        underlines_[i]->setGeometry(left + (width - kUnderlineWidth) / 2,
                                    kBarHeight - kUnderlineHeight, kUnderlineWidth,
                                    kUnderlineHeight);
    }
    tableViewGroups_->setGeometry(0, kTableTop, page->width(),
                                  std::max(0, page->height() - kTableTop));
    if (viewNoResult_) {
        viewNoResult_->view()->setGeometry(tableViewGroups_->geometry());
    }
}

bool TqSubMyGroupsViewController::eventFilter(QObject* watched, QEvent* event) {
    // The event is watched, not consumed: it still goes on to the base class.
    if (watched == view() && event->type() == QEvent::Show) {
        viewWillAppear();
    }
    return TqViewController::eventFilter(watched, event);
}

void TqSubMyGroupsViewController::viewWillAppear() { btnGroupClicked(filter_); }

// Replaces mine_ but leaves currentGroupList_ as it was, so a caller that wants the rows to follow
// has to filter again, as btnGroupClicked does.
void TqSubMyGroupsViewController::updateInfo() {
    const std::string userUniId =
        svrOrg() ? svrOrg()->userUniId().value_or(std::string()) : std::string();
    mine_ = tq::contacts::myGroupsOf(services_->currentConversations(svrOrg()), userUniId);
    // Conversations that came back without a group are noted in the log and not treated further.
    for (const auto& [dialogId, name] : mine_.withoutGroup) {
        TQLOG_INFO("TqSubMyGroupsViewController Conversation group null dialogId:%s, name:%s",
                   dialogId.c_str(), name.c_str());
    }
    if (!mine_.groups.empty()) {
        services_->countGroupMembersByGroups(
            mine_.groups, svrOrg(),
            tq::guarded(this, [this](std::map<std::string, std::int32_t> counts) {
                // Merged, not replaced: with A at 5 and B at 3, an answer holding just A at 6
                // leaves A at 6 and B at 3. A rebuild therefore goes on showing the known counts
                // until the new ones come.
                for (auto& [dialogId, count] : counts) {
                    memberCounts_[dialogId] = count;
                }
                // Rows out of view need nothing now, as viewForRow looks the count up when it
                // makes their cells.
                redrawRowsInView();
            }));
    }
    for (const GroupFilter filter : kMyGroupsFilters) {
        // The buttons are null before viewDidLoad, while this method can be called from outside at
        // any time.
        if (QPushButton* button = buttons_[filterIndex(filter)]) {
            button->setText(tq::contacts::groupFilterTitle(filter, mine_));
        }
    }
}

// The order matters: updateInfo renews mine_.groups, the filter is applied to that, and the table
// reloads after currentGroupList_ is in place, since it asks this object for the rows.
void TqSubMyGroupsViewController::btnGroupClicked(GroupFilter filter) {
    updateInfo();
    const std::string userUniId =
        svrOrg() ? svrOrg()->userUniId().value_or(std::string()) : std::string();
    currentGroupList_ = tq::contacts::groupsOfFilter(mine_.groups, filter, userUniId);
    filter_ = filter;
    for (const GroupFilter each : kMyGroupsFilters) {
        const std::size_t i = filterIndex(each);
        if (underlines_[i] != nullptr) {
            underlines_[i]->setVisible(each == filter);
        }
        if (buttons_[i] != nullptr) {
            buttons_[i]->setStyleSheet(
                filterButtonStyle(each == filter ? kMyGroupsChosen : kMyGroupsOther));
        }
    }
    if (tableViewGroups_ != nullptr) {
        tableViewGroups_->reloadData();
    }
    showNoResultView(currentGroupList_.empty());
}

// A count that was fetched wins over the one the group carries: with 12 in the map and 10 in the
// group the row shows 12, and without an entry it shows 10.
std::int32_t TqSubMyGroupsViewController::memberCountOf(const TqModelGroup& group) const {
    const auto found = memberCounts_.find(group.dialogId.value_or(std::string()));
    return found != memberCounts_.end() ? found->second : group.memberCount;
}

void TqSubMyGroupsViewController::redrawRowsInView() {
    if (tableViewGroups_ == nullptr) {
        return;
    }
    const auto [first, last] = tableViewGroups_->rowsInView();
    // The range is cut to the current list at both ends, as the filter may have changed while the
    // counts were under way. Rows 3 to 9 in view with 6 groups redraw rows 3, 4 and 5.
    for (int row = std::max(0, first);
         row <= last && row < static_cast<int>(currentGroupList_.size()); ++row) {
        if (auto* cell = dynamic_cast<TqOrgGroupTableCellView*>(tableViewGroups_->viewAt(row))) {
            const TqModelGroup& group = currentGroupList_[static_cast<std::size_t>(row)];
            cell->loadView(group, memberCountOf(group), svrOrg());
        }
    }
}

// The background is given here so that the empty state has the same grey as the table it covers.
void TqSubMyGroupsViewController::showNoResultView(bool shown) {
    TqChatHistoryBlankViewController::showOverList(
        viewNoResult_,
        {
            .page = view(),
            .list = tableViewGroups_,
            .objectName = QStringLiteral("myGroupsNoResult"),
            .image = tq::images::imgOrgMygroupsNone(),
            .tip = tq::uiText("暂无群组"),
            .background = kMyGroupsTable,
        },
        shown);
}

bool TqSubMyGroupsViewController::isNoResultShown() const {
    return TqChatHistoryBlankViewController::isShownOverList(viewNoResult_);
}

// Null before viewDidLoad has made the buttons.
QPushButton* TqSubMyGroupsViewController::filterButton(GroupFilter filter) const {
    return buttons_[filterIndex(filter)];
}

TqBackgroundColorView* TqSubMyGroupsViewController::underline(GroupFilter filter) const {
    return underlines_[filterIndex(filter)];
}

int TqSubMyGroupsViewController::numberOfRows(TqTableView&) {
    return static_cast<int>(currentGroupList_.size());
}

int TqSubMyGroupsViewController::heightOfRow(TqTableView&, int) { return kRowHeight; }

TqTableCellView* TqSubMyGroupsViewController::viewForRow(TqTableView& table, int row) {
    auto* cell = table.makeView<TqOrgGroupTableCellView>(
        QString::fromLatin1(TqOrgGroupTableCellView::kIdentifier), services_->imageSource());
    const TqModelGroup& group = currentGroupList_[static_cast<std::size_t>(row)];
    cell->loadView(group, memberCountOf(group), svrOrg());
    return cell;
}

void TqSubMyGroupsViewController::clickRow(TqTableView&, int row) {
    // A row outside the list opens nothing, and the index below stays in range.
    if (row < 0 || row >= static_cast<int>(currentGroupList_.size())) {
        return;
    }
    const TqModelGroup& group = currentGroupList_[static_cast<std::size_t>(row)];
    // The chat is described from the group alone; a missing id, name or picture becomes an empty
    // string.
    TqOpenConversationEvent info;
    info.dialogId = group.dialogId.value_or(std::string());
    info.name = group.name.value_or(std::string());
    info.photoResId = group.photoResId.value_or(std::string());
    info.dialogType = kMyGroupsDialogType;
    info.isNeedScrollToVisible = true;
    services_->openChatWithInfo(info, svrOrg());
}

#include "moc_TqSubMyGroupsViewController.cpp"
