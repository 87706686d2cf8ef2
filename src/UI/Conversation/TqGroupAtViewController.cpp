/*
 * Fills the mention list from a member search and reports the row chosen by click or Return. The
 * search callback replaces groupMemberList_, sizes the view and reloads the table, which then
 * reads its rows back through the data source methods here. Clicks and Return meet in choose,
 * which hands the member to the delegate.
 */
#include "UI/Conversation/TqGroupAtViewController.h"

#include <QtCore/QPointer>

#include "UI/Conversation/TqAtMention.h"
#include "UI/Conversation/TqGroupChatServices.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"

TqGroupAtViewController::TqGroupAtViewController(std::shared_ptr<TqGroupChatServices> services)
    : services_(std::move(services)) {}

// The table holds plain pointers to this controller, so both are cleared before it goes.
// tableMember_ is null when the view was never built.
TqGroupAtViewController::~TqGroupAtViewController() {
    if (tableMember_ != nullptr) {
        tableMember_->setDataSource(nullptr);
        tableMember_->setDelegate(nullptr);
    }
}

QWidget* TqGroupAtViewController::loadView() {
    auto* root = new TqBackgroundColorView();
    root->setBackgroundColor(QColor(Qt::white));
    return root;
}

void TqGroupAtViewController::viewDidLoad() {
    QWidget* root = view();
    tableMember_ = new TqTableView(root);
    tableMember_->setFrameShape(QFrame::NoFrame);
    tableMember_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The input keeps the keyboard while the list shows.
    tableMember_->setFocusPolicy(Qt::NoFocus);
    tableMember_->setDataSource(this);
    tableMember_->setDelegate(this);
    // No height yet: the first search that finds members sets it.
    root->resize(tq::atMention::kListWidth, 0);
}

void TqGroupAtViewController::viewDidLayout() { tableMember_->setGeometry(view()->rect()); }

// A null entry searches with an empty dialog id. The answer may come after this controller is
// gone, hence the QPointer; cb is called even then.
void TqGroupAtViewController::showAtGroupMember(
    const TqConversationItem& entry, const std::string& keyword,
    std::function<void(const std::vector<TqModelGroupMember>&)> cb) {
    const std::string dialogId =
        entry ? entry->conversationModel.dialogId.value_or(std::string()) : std::string();
    services_->searchGroupMembers(
        dialogId, keyword, svrOrg(),
        [self = QPointer<TqGroupAtViewController>(this), keyword,
         cb = std::move(cb)](std::vector<TqModelGroupMember> members) {
            if (self && !members.empty()) {
                // The rows can outnumber the members found, as an empty keyword adds the
                // all-members row. Height is therefore counted from the rows, while cb receives
                // the members without that addition.
                self->groupMemberList_ = tq::atMention::rowsFor(members, keyword);
                const int rows = static_cast<int>(self->groupMemberList_.size());
                // Asked for before tableMember_ is touched, because viewDidLoad is what creates
                // the table.
                QWidget* root = self->view();
                root->resize(tq::atMention::kListWidth, tq::atMention::listHeight(rows));
                // Laid out by hand, as Qt holds back the resize event of a widget that is not yet
                // shown.
                self->viewDidLayout();
                self->tableMember_->reloadData();
                // Must follow the reload, so that the selection lands on the new rows and Return
                // can choose the first match at once.
                self->tableMember_->selectRowIndex(0);
            }
            if (cb) {
                cb(members);
            }
        });
}

// No check here: choose ignores a selection outside the list.
void TqGroupAtViewController::keyEnterPressed() { choose(tableMember_->selectedRow()); }

void TqGroupAtViewController::keyMoveUpPressed() {
    if (tableMember_->selectedRow() > 0) {
        tableMember_->selectPreviousRow();
    }
}

void TqGroupAtViewController::keyMoveDownPressed() { tableMember_->selectNextRow(); }

int TqGroupAtViewController::numberOfRows(TqTableView&) {
    return static_cast<int>(groupMemberList_.size());
}

int TqGroupAtViewController::heightOfRow(TqTableView&, int) { return tq::atMention::kRowHeight; }

// The cast yields null both when there is no cell to reuse and when it is of another type; a new
// cell then gets the identifier under which makeView looks cells up. A reused cell still shows its
// former member, so loadMember runs in either case.
TqTableCellView* TqGroupAtViewController::viewForRow(TqTableView& table, int row) {
    auto* cell = dynamic_cast<TqGroupAtCell*>(table.makeView(QString::fromLatin1(kCellIdentifier)));
    if (cell == nullptr) {
        cell = services_->makeAtCell();
        cell->setIdentifier(QString::fromLatin1(kCellIdentifier));
    }
    cell->loadMember(groupMemberList_[static_cast<std::size_t>(row)], svrOrg());
    return cell;
}

TqTableRowView* TqGroupAtViewController::rowViewForRow(TqTableView& table, int) {
    auto* rowView = table.makeRowView<TqTableRowView>(QString::fromLatin1(kRowIdentifier));
    // The blue behind the selected row, against which TqGroupAtCellView turns its texts white.
    rowView->setSelectedBackgroundColor(QColor::fromRgbF(86 / 255.0, 128 / 255.0, 206 / 255.0));
    rowView->update();
    return rowView;
}

QMenu* TqGroupAtViewController::menuForRow(TqTableView&, int) { return nullptr; }

void TqGroupAtViewController::clickRow(TqTableView&, int row) { choose(row); }

// The row is checked before the cast to size_t, where a negative number would wrap to a huge
// index. Without a delegate the choice is dropped.
void TqGroupAtViewController::choose(int row) {
    if (row < 0 || row >= static_cast<int>(groupMemberList_.size()) || delegate_ == nullptr) {
        return;
    }
    // A copy: the delegate closes the list, which may end this controller.
    const TqModelGroupMember member = groupMemberList_[static_cast<std::size_t>(row)];
    delegate_->selectAtGroupMember(member);
}

#include "moc_TqGroupAtViewController.cpp"
