/*
 * Shows an organisation as an outline that loads one department level at a time, and keeps its
 * check states in step with the window that owns the choice. Service answers enter the model
 * through setRootItem and replaceChildren. Clicks and outside updates change the items'
 * selectType, which refreshCellsInView then copies to the cells. placeCells lays pooled widgets
 * over the rows in view after a layout, scroll, expansion or collapse. Those cells are keyed by
 * raw item pointers, so recycleAll has to run before items are destroyed.
 */
#include "UI/Contacts/TqGroupCreateOrgViewController.h"

#include <QtCore/QSize>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QVBoxLayout>

#include <utility>

#include "Controls/TqKit.h"
#include "UI/Contacts/TqContactsServices.h"
#include "UI/Contacts/TqContactsStyle.h"
#include "UI/Contacts/TqGroupCreateContactCellView.h"
#include "UI/Contacts/TqGroupCreateOrgStructCellView.h"
#include "UI/Contacts/TqPickerCard.h"
#include "UI/Contacts/TqPickerRowState.h"
#include "UI/Platform/TqQtMainThread.h"

namespace {

const QColor kOrgOutlineSeparator{243, 244, 248};
const QColor kOrgOutlineSelectAll{6, 124, 235};
constexpr int kOrgOutlineHeaderLeft = 16;

// The header: the root department's name, the select-all button and the
// separator 39 points below the top, from the name's left edge to the
// right edge.
class TqGroupCreateOrgHeader final : public QWidget {
public:
    explicit TqGroupCreateOrgHeader(QWidget* parent) : QWidget(parent) {
        // One more than kHeaderHeight, so the separator painted at y 39 is the last pixel row of a
        // header 40 high.
        setFixedHeight(TqGroupCreateOrgViewController::kHeaderHeight + 1);
    }
    // Kept at the right edge.
    void setTrailing(QWidget* trailing) { trailing_ = trailing; }

protected:
    void resizeEvent(QResizeEvent*) override {
        if (trailing_ != nullptr) {
            // Only x follows the width; y stays as the creator set it. A button 48 wide in a
            // header 300 wide lands at 300 - 48 - 16 = 236.
            trailing_->move(width() - trailing_->width() - kOrgOutlineHeaderLeft, trailing_->y());
        }
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(kOrgOutlineHeaderLeft, TqGroupCreateOrgViewController::kHeaderHeight,
                               width() - kOrgOutlineHeaderLeft, 1),
                         kOrgOutlineSeparator);
    }

private:
    QWidget* trailing_ = nullptr;
};

// The rows' contents are the cells laid over them: the tree paints no
// text, selection or focus of its own there, only the sizes it is given.
class TqGroupCreateOrgBlankRows final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const override {}
};

}  // namespace

// --- The model ---

TqGroupCreateOrgModel::~TqGroupCreateOrgModel() = default;

// The old tree is held in a local until the reset has ended, since the views' indexes carry
// pointers to its items. It is destroyed when the method returns.
void TqGroupCreateOrgModel::setRootItem(TqModelOrgStruct root) {
    beginResetModel();
    std::unique_ptr<TqGroupCreateOrgTree> old = std::move(tree_);
    tree_ = std::make_unique<TqGroupCreateOrgTree>(std::move(root));
    endResetModel();
}

void TqGroupCreateOrgModel::replaceChildren(TqGroupCreateOrgItem& item,
                                            std::vector<TqModelOrgStruct> members,
                                            std::vector<TqModelOrgStruct> departments,
                                            const TqGroupCreateOrgItem::StateOf& stateOf) {
    // The root has no row of its own and thus no valid index, so its children are swapped under a
    // full reset. Here too the old children live until endResetModel has run.
    if (&item == rootItem()) {
        beginResetModel();
        auto old = item.takeChildren();
        item.setChildren(std::move(members), std::move(departments), stateOf);
        endResetModel();
        return;
    }
    const QModelIndex at = indexOf(&item);
    // The old items go only once the views have let them go.
    std::unique_ptr<TqGroupCreateOrgChildren> old;
    // Removal needs at least one row: with no children the range would run from 0 to -1.
    if (item.childCount() > 0) {
        beginRemoveRows(at, 0, static_cast<int>(item.childCount()) - 1);
        old = item.takeChildren();
        endRemoveRows();
    }
    // Members and departments share one run of rows: 2 members and 3 departments are announced as
    // rows 0 to 4. The count is taken before the lists are moved away below.
    const int count = static_cast<int>(members.size() + departments.size());
    if (count == 0) {
        item.setChildren({}, {}, stateOf);
        return;
    }
    beginInsertRows(at, 0, count - 1);
    item.setChildren(std::move(members), std::move(departments), stateOf);
    endInsertRows();
}

// The internal pointer is the item itself, as createIndex stored it in index and indexOf. An index
// of another model must not be passed in, because its pointer would be read as an item.
TqGroupCreateOrgItem* TqGroupCreateOrgModel::itemOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TqGroupCreateOrgItem*>(index.internalPointer()) : nullptr;
}

// Qt uses an invalid index for the top of a model, so here it means the root item, while itemOf
// answers null for it. The result is still null before the first setRootItem.
TqGroupCreateOrgItem* TqGroupCreateOrgModel::itemOrRoot(const QModelIndex& index) const {
    return index.isValid() ? itemOf(index) : rootItem();
}

// The root and a parentless item give the invalid index. For others item->row is trusted to be the
// item's place among its siblings, so it must match the child order that index uses.
QModelIndex TqGroupCreateOrgModel::indexOf(const TqGroupCreateOrgItem* item) const {
    if (item == nullptr || item == rootItem() || item->parent == nullptr) {
        return {};
    }
    return createIndex(item->row, 0, const_cast<TqGroupCreateOrgItem*>(item));
}

QModelIndex TqGroupCreateOrgModel::index(int row, int column, const QModelIndex& parent) const {
    const TqGroupCreateOrgItem* owner = itemOrRoot(parent);
    if (owner == nullptr || column != 0 || row < 0 ||
        row >= static_cast<int>(owner->childCount())) {
        return {};
    }
    return createIndex(row, 0, &owner->child(static_cast<std::size_t>(row)));
}

// For a top-level row the parent item is the root, which indexOf turns into the invalid index Qt
// expects there.
QModelIndex TqGroupCreateOrgModel::parent(const QModelIndex& child) const {
    const TqGroupCreateOrgItem* item = itemOf(child);
    return item == nullptr ? QModelIndex() : indexOf(item->parent);
}

int TqGroupCreateOrgModel::rowCount(const QModelIndex& parent) const {
    const TqGroupCreateOrgItem* owner = itemOrRoot(parent);
    return owner != nullptr ? static_cast<int>(owner->childCount()) : 0;
}

int TqGroupCreateOrgModel::columnCount(const QModelIndex& /*parent*/) const { return 1; }

bool TqGroupCreateOrgModel::hasChildren(const QModelIndex& parent) const {
    const TqGroupCreateOrgItem* owner = itemOrRoot(parent);
    if (owner == nullptr) {
        return false;
    }
    // A department not loaded yet can be expanded, which loads it.
    return owner->isLoaded() ? owner->childCount() > 0 : owner->isDepartment();
}

QVariant TqGroupCreateOrgModel::data(const QModelIndex& index, int role) const {
    const TqGroupCreateOrgItem* item = itemOf(index);
    if (item == nullptr) {
        return {};
    }
    switch (role) {
        case Qt::SizeHintRole:
            // Only the height matters: the width of -1 asks for nothing. Rows of 38 and 54 side by
            // side are the reason the outline runs without uniform row heights.
            return QSize(-1, item->isDepartment() ? kDepartmentHeight : kMemberHeight);
        case kSelectTypeRole:
            return item->selectType;
        default:
            return {};
    }
}

// --- The outline ---

void TqGroupCreateOrgOutlineView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
    QTreeView::drawRow(painter, option, index);
    if (selectionModel() == nullptr ||
        !selectionModel()->isRowSelected(index.row(), index.parent())) {
        return;
    }
    const int state = index.data(TqGroupCreateOrgModel::kSelectTypeRole).toInt();
    if (!tq::pickerRow::usesPlainRowView(state)) {
        // Filled after the base has drawn the row, and from x 0 across the viewport, so the
        // background takes in the indentation as well. The cell is a child widget and shows above
        // it.
        painter->fillRect(QRect(0, option.rect.y(), viewport()->width(), option.rect.height()),
                          tq::pickerRow::selectedBackgroundColor());
    }
}

void TqGroupCreateOrgOutlineView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex at = indexAt(event->position().toPoint());
    // visualRect begins after the indentation, so the whole strip to its left counts as the
    // arrow's. The call goes straight to QTreeView and passes over TqOutlineView's own press
    // handling.
    if (at.isValid() && event->position().x() < visualRect(at).left()) {
        // The expansion arrow: it expands or collapses, the row is not
        // clicked.
        QTreeView::mousePressEvent(event);
        return;
    }
    TqOutlineView::mousePressEvent(event);
}

void TqGroupCreateOrgOutlineView::updateGeometries() {
    TqOutlineView::updateGeometries();
    emit rowsPlaced();
}

void TqGroupCreateOrgOutlineView::scrollContentsBy(int dx, int dy) {
    TqOutlineView::scrollContentsBy(dx, dy);
    // Sent after the base has scrolled, so that placeCells reads the rows' new places from
    // visualRect.
    emit rowsPlaced();
}

// --- The controller ---

TqGroupCreateOrgViewController::TqGroupCreateOrgViewController(
    std::shared_ptr<TqContactsServices> services)
    : services_(services ? std::move(services) : TqContactsServices::standard()) {}

// The outline belongs to the view and may outlive this object, while its model is a member here
// and its click delegate is this object. Signals are disconnected before the model is taken away,
// because the layout that follows could otherwise call placeCells during destruction. If the
// outline went first, the QPointer is null and nothing is left to detach.
TqGroupCreateOrgViewController::~TqGroupCreateOrgViewController() {
    if (orgOutlineView_) {
        orgOutlineView_->setClickDelegate(nullptr);
        orgOutlineView_->disconnect(this);
        orgOutlineView_->setModel(nullptr);
    }
}

void TqGroupCreateOrgViewController::viewDidLoad() {
    QWidget* root = view();
    root->setObjectName(QStringLiteral("TqGroupCreateOrgView"));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new TqGroupCreateOrgHeader(root);
    lblCompany_ = tq::contacts::plainLabel(header, 14, tq::contacts::kDarkGrey);
    lblCompany_->setObjectName(QStringLiteral("lblCompany"));
    lblCompany_->setGeometry(kOrgOutlineHeaderLeft, 10, 220, 20);
    btnCompanySelectAll_ = new QPushButton(tq::uiText("全选"), header);
    btnCompanySelectAll_->setObjectName(QStringLiteral("btnCompanySelectAll"));
    btnCompanySelectAll_->setFlat(true);
    btnCompanySelectAll_->setFont(tq::kitFont(13));
    btnCompanySelectAll_->setCursor(Qt::PointingHandCursor);
    btnCompanySelectAll_->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; background: transparent; }")
            .arg(kOrgOutlineSelectAll.name()));
    // The x of 0 is provisional: the header's resizeEvent moves the button to the right edge and
    // keeps y 8.
    btnCompanySelectAll_->setGeometry(0, 8, 48, 24);
    header->setTrailing(btnCompanySelectAll_);
    // Its action has no effect.
    layout->addWidget(header);

    orgOutlineView_ = new TqGroupCreateOrgOutlineView(root);
    orgOutlineView_->setObjectName(QStringLiteral("orgOutlineView"));
    // A click on a department row already toggles it in outlineViewClickItem; expansion on double
    // click would toggle it once more.
    orgOutlineView_->setExpandsOnDoubleClick(false);
    orgOutlineView_->setUniformRowHeights(false);
    orgOutlineView_->setIndentation(16);
    // setItemDelegate takes no ownership, so the outline is made the parent and deletes it.
    orgOutlineView_->setItemDelegate(new TqGroupCreateOrgBlankRows(orgOutlineView_));
    orgOutlineView_->setModel(&model_);
    orgOutlineView_->setClickDelegate(this);
    layout->addWidget(orgOutlineView_);

    // Every cell is the viewport's, placed or pooled: they go with it.
    connect(orgOutlineView_, &QObject::destroyed, this, [this] {
        placed_.clear();
        structPool_.clear();
        memberPool_.clear();
    });
    connect(orgOutlineView_, &QTreeView::expanded, this,
            &TqGroupCreateOrgViewController::onExpanded);
    connect(orgOutlineView_, &TqGroupCreateOrgOutlineView::rowsPlaced, this,
            &TqGroupCreateOrgViewController::placeCells);
    // Cells must leave items before the items go.
    connect(&model_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            &TqGroupCreateOrgViewController::recycleAll);
    connect(&model_, &QAbstractItemModel::modelAboutToBeReset, this,
            &TqGroupCreateOrgViewController::recycleAll);
    // Queued, so that the cells are placed after the tree has finished the collapse that sent the
    // signal.
    connect(orgOutlineView_, &QTreeView::collapsed, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { placeCells(); }, Qt::QueuedConnection);
    });

    // Asked last: even an immediate answer finds the label, the outline and the model's
    // connections in place.
    loadRootStructItem();
}

void TqGroupCreateOrgViewController::loadRootStructItem() {
    services_->getRootOrgStructWithOrg(
        svrOrg(), tq::guarded(this, [this](std::optional<TqModelOrgStruct> node) {
            // Without a department the root is an empty one (id 0), whose
            // children are asked all the same.
            TqModelOrgStruct department = node.value_or(TqModelOrgStruct());
            // Copied out before the department is moved into the model. An empty name leaves the
            // label as it is.
            const std::string name = department.name.value_or("");
            model_.setRootItem(std::move(department));
            if (!name.empty() && lblCompany_) {
                lblCompany_->setText(QString::fromStdString(name));
            }
            // setRootItem has just built the tree, so rootItem is not null. The first level is
            // asked for right away, as the root has no row the user could expand.
            genSubOrgStructWithParent(*model_.rootItem());
        }));
}

// A new row starts from its department's state, and what the window holds may override it. A
// department held as chosen becomes 1. A person fixed in the window becomes 3 even below a chosen
// department. A person the window reports as 0 takes the parent's state, so below a chosen
// department (1) the new row is chosen too. Without a delegate the parent's state is all there is.
std::int32_t TqGroupCreateOrgViewController::newRowState(const TqModelOrgStruct& node,
                                                         std::int32_t parentState) {
    if (delegate_ == nullptr) {
        return parentState;
    }
    if (node.type == TqModelOrgStruct::kDepartment) {
        return delegate_->isStructSelected(node) ? tq::pickerRow::kChosen : parentState;
    }
    static const std::string kNoUser;
    const std::string& userUniId =
        node.orgMember && node.orgMember->userUniId ? *node.orgMember->userUniId : kNoUser;
    if (delegate_->isMemberAllwaysSelected(userUniId)) {
        return tq::pickerRow::kFixed;
    }
    // What the window holds now, beside the department's state.
    const std::int32_t held = delegate_->codeMemberSelectedType(userUniId);
    return held == tq::pickerRow::kChosen || held == tq::pickerRow::kFixed ? held : parentState;
}

void TqGroupCreateOrgViewController::genSubOrgStructWithParent(TqGroupCreateOrgItem& item) {
    if (!item.isDepartment()) {
        return;
    }
    // The answer may come after the item has been replaced. The raw pointer is therefore used only
    // once the token shows that the item still lives.
    std::weak_ptr<const bool> alive = item.aliveToken();
    TqGroupCreateOrgItem* asked = &item;
    services_->childrenOrgStructWithParent(
        item.orgStruct(), svrOrg(),
        tq::guarded(this, [this, alive, asked](std::vector<TqModelOrgStruct> members,
                                               std::vector<TqModelOrgStruct> departments,
                                               std::int32_t /*stateCode*/,
                                               std::optional<std::string> /*stateDesc*/) {
            // An item replaced by a later answer shows nowhere.
            if (alive.expired() || (members.empty() && departments.empty())) {
                return;
            }
            // Read when the answer arrives, not when it was asked for, so a department chosen in
            // the meantime passes its new state to the rows.
            const std::int32_t parentState = asked->selectType;
            model_.replaceChildren(*asked, std::move(members), std::move(departments),
                                   [this, parentState](const TqModelOrgStruct& node) {
                                       return newRowState(node, parentState);
                                   });
        }));
}

void TqGroupCreateOrgViewController::onExpanded(const QModelIndex& index) {
    TqGroupCreateOrgItem* item = model_.itemOf(index);
    // A department that already has children is not asked again, so collapsing and expanding it
    // keeps its rows and their states.
    if (item != nullptr && item->childCount() == 0) {
        genSubOrgStructWithParent(*item);
    }
    QMetaObject::invokeMethod(
        this, [this] { placeCells(); }, Qt::QueuedConnection);
}

TqGroupCreateOrgItem* TqGroupCreateOrgViewController::findOrgStruct(const TqModelOrgStruct& node,
                                                                    TqGroupCreateOrgItem* from) {
    return from == nullptr ? nullptr : tq::orgOutline::find(*from, node.structId);
}

// Reports no change back to the delegate, so the window can call it from within orgMemberSelected
// to refuse a choice without starting a loop.
void TqGroupCreateOrgViewController::updateOrgMember(const TqModelOrgStruct& node,
                                                     std::int32_t selectType) {
    TqGroupCreateOrgItem* item = findOrgStruct(node, model_.rootItem());
    if (item == nullptr || !tq::pickerRow::takesUpdate(item->selectType, selectType)) {
        return;
    }
    tq::orgOutline::pushDown(*item, selectType);
    refreshCellsInView();
}

void TqGroupCreateOrgViewController::outlineViewClickItem(TqOutlineView& view,
                                                          const QModelIndex& index, int /*row*/) {
    TqGroupCreateOrgItem* item = model_.itemOf(index);
    // Fixed rows ignore clicks. This comes before the department test, so a fixed department is
    // expanded by its arrow, not by a click on its row.
    if (item == nullptr || item->selectType == tq::pickerRow::kFixed) {
        return;
    }
    if (item->isDepartment()) {
        view.setExpanded(index, !view.isExpanded(index));
        return;
    }
    const std::int32_t state = tq::pickerRow::stateAfterClick(item->selectType);
    // The items and cells change before the window is told. A refusal comes back as
    // updateOrgMember with 0, which skips an item already in that state, so the row must be at 1
    // by then to be turned back.
    TqGroupCreateOrgItem* topmost = tq::orgOutline::pushUp(*item, state);
    refreshCellsInView();
    if (delegate_ == nullptr) {
        return;
    }
    // The window's answer may change the rows: what it is told is a copy.
    const TqModelOrgStruct member = item->orgStruct();
    if (state == tq::pickerRow::kChosen) {
        delegate_->orgMemberSelected(member);
    } else {
        // topmost points into the tree and is good only while that item stays there, unlike the
        // member, which is passed as a copy.
        delegate_->orgMemberOrStructUnselected(member, topmost);
    }
}

// Cells are pooled and lie over different items in turn, so the button's connection knows its cell
// but not its item. The item is looked up at the moment of the press.
void TqGroupCreateOrgViewController::onCheckPressed(TqGroupCreateOrgStructCellView* cell) {
    // The row under the press: the one the cell lies over.
    for (const auto& [item, placed] : placed_) {
        if (placed.cell == cell) {
            orgStructImageBtnClicked(*const_cast<TqGroupCreateOrgItem*>(item));
            // Leaving at once matters: the call reaches the window, whose answer may change
            // placed_ while this loop would still be walking it.
            return;
        }
    }
}

// Turns a department on or off with its loaded descendants. Choosing asks the window first, and a
// refusal leaves the items untouched; a member click instead changes first and is turned back.
// Going from 0 to 1 pushes the state down only, and levels loaded later pick it up through
// newRowState. Any other state takes the unchoose path, after which the window is informed but not
// asked.
void TqGroupCreateOrgViewController::orgStructImageBtnClicked(TqGroupCreateOrgItem& item) {
    if (!item.isDepartment() ||
        (delegate_ != nullptr && delegate_->isStructAllwaysNoneSelected(item.orgStruct()))) {
        return;
    }
    if (item.selectType == tq::pickerRow::kUnchosen) {
        if (delegate_ != nullptr && !delegate_->orgStructSelected(item.orgStruct())) {
            return;
        }
        tq::orgOutline::pushDown(item, tq::pickerRow::kChosen);
        refreshCellsInView();
        return;
    }
    TqGroupCreateOrgItem* topmost = tq::orgOutline::unchooseDepartment(item);
    refreshCellsInView();
    if (delegate_ != nullptr) {
        const TqModelOrgStruct department = item.orgStruct();
        delegate_->orgMemberOrStructUnselected(department, topmost);
    }
}

TqTableCellView* TqGroupCreateOrgViewController::cellOf(const TqGroupCreateOrgItem* item) const {
    const auto found = placed_.find(item);
    return found == placed_.end() ? nullptr : found->second.cell;
}

// Departments that cannot be chosen only look different: they show no check, while the item keeps
// its own selectType, which rows loaded below it inherit.
std::int32_t TqGroupCreateOrgViewController::shownState(const TqGroupCreateOrgItem& item) {
    if (item.isDepartment() && delegate_ != nullptr &&
        delegate_->isStructAllwaysNoneSelected(item.orgStruct())) {
        return tq::pickerRow::kNoCheckBox;
    }
    return item.selectType;
}

void TqGroupCreateOrgViewController::loadCell(const TqGroupCreateOrgItem& item,
                                              const Placed& placed) {
    // The flag decides the cast, so it must match the class of the cell. placeCells sets it
    // together with the choice of pool.
    if (placed.department) {
        static_cast<TqGroupCreateOrgStructCellView*>(placed.cell)
            ->loadOrgStruct(item.orgStruct(), shownState(item));
        return;
    }
    // A member row without member data is filled from an empty member, so a recycled cell is still
    // loaded anew.
    const TqModelOrgMember member = item.orgStruct().orgMember.value_or(TqModelOrgMember());
    static_cast<TqGroupCreateContactCellView*>(placed.cell)
        ->loadContact(TqPickerCard::of(member), item.selectType, svrOrg());
}

// Sets the check states only; names and other contents stay as loadCell left them. Call it after a
// change to selectType, because placeCells does not reload cells that stay in view.
void TqGroupCreateOrgViewController::refreshCellsInView() {
    for (const auto& [item, placed] : placed_) {
        if (placed.department) {
            static_cast<TqGroupCreateOrgStructCellView*>(placed.cell)
                ->updateSelectType(shownState(*item));
        } else {
            static_cast<TqGroupCreateContactCellView*>(placed.cell)
                ->updateSelectType(item->selectType);
        }
    }
    if (orgOutlineView_) {
        orgOutlineView_->viewport()->update();  // the selected row's background
    }
}

// Hides the cells and keeps them for reuse, without touching the items behind the keys. Clearing
// placed_ before items go also matters for new ones: an item allocated at an old address would
// match the stale key in placeCells and show the former row's contents.
void TqGroupCreateOrgViewController::recycleAll() {
    for (const auto& [item, placed] : placed_) {
        placed.cell->hide();
        (placed.department ? structPool_ : memberPool_).push_back(placed.cell);
    }
    placed_.clear();
}

void TqGroupCreateOrgViewController::placeCells() {
    // Asking the tree for places may lay it out, which tells again.
    if (!orgOutlineView_ || placing_) {
        return;
    }
    placing_ = true;
    QWidget* viewport = orgOutlineView_->viewport();
    // Collects the cells of this pass. Whatever remains in placed_ after the loop belongs to rows
    // that have left the view.
    std::unordered_map<const TqGroupCreateOrgItem*, Placed> kept;
    const int bottom = viewport->height();
    // Walks down from the row at the top edge to the first row that starts below the viewport.
    // With a height of 100 and rows of 38, 54 and 38 the tops are 0, 38 and 92, so the third is
    // placed although it is cut off; the next, at 130, ends the loop. With no rows the loop does
    // not run and all cells are recycled.
    for (QModelIndex at = orgOutlineView_->indexAt(QPoint(0, 0)); at.isValid();
         at = orgOutlineView_->indexBelow(at)) {
        const QRect rect = orgOutlineView_->visualRect(at);
        if (rect.top() >= bottom) {
            break;
        }
        const TqGroupCreateOrgItem* item = model_.itemOf(at);
        Placed placed;
        if (const auto found = placed_.find(item); found != placed_.end()) {
            // A row that was in view keeps its cell, which is moved but not loaded again.
            placed = found->second;
            placed_.erase(found);
        } else {
            placed.department = item->isDepartment();
            std::vector<TqTableCellView*>& pool = placed.department ? structPool_ : memberPool_;
            if (!pool.empty()) {
                placed.cell = pool.back();
                pool.pop_back();
            } else if (placed.department) {
                auto* cell = TqTableCellView::create<TqGroupCreateOrgStructCellView>();
                // Connected once, when the cell is made; a cell from the pool brings its
                // connection along.
                connect(cell->imgCheck(), &QAbstractButton::clicked, this,
                        [this, cell] { onCheckPressed(cell); });
                placed.cell = cell;
            } else {
                placed.cell =
                    TqTableCellView::create<TqGroupCreateContactCellView>(services_->imageSource());
            }
            loadCell(*item, placed);
        }
        // A new cell gets the viewport as parent here. setParent hides a widget, and pooled cells
        // are hidden too, hence the show() below.
        if (placed.cell->parent() != viewport) {
            placed.cell->setParent(viewport);
        }
        // The cell starts at the row's content and runs to the right edge, which leaves the arrow
        // uncovered so that presses there reach the outline.
        placed.cell->setGeometry(rect.left(), rect.top(), viewport->width() - rect.left(),
                                 rect.height());
        placed.cell->show();
        kept.emplace(item, placed);
    }
    // What left the view goes back to the pools.
    recycleAll();
    // Must follow recycleAll, which empties placed_: the other way round it would hide the cells
    // just placed.
    placed_ = std::move(kept);
    placing_ = false;
}

#include "moc_TqGroupCreateOrgViewController.cpp"
