#pragma once

#include <QtCore/QAbstractItemModel>
#include <QtCore/QPointer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Controls/TqOutlineView.h"
#include "UI/Contacts/TqGroupCreateOrgItem.h"
#include "UI/NSUIControl/TqViewController.h"

class TqContactsServices;
class TqGroupCreateContactCellView;
class TqGroupCreateOrgStructCellView;
class TqTableCellView;

// What the organisation outline tells the member picker window, which owns
// the chosen set, counts department members against its limit and may
// refuse (all required).
class TqGroupCreateOrgDelegate {
public:
    virtual ~TqGroupCreateOrgDelegate() = default;

    // A member row turned to chosen; the window may refuse and turn it back
    // with updateOrgMember(…, 0).
    virtual void orgMemberSelected(const TqModelOrgStruct& member) = 0;
    // The user asks to choose a department, before anything changes: true
    // accepts.
    virtual bool orgStructSelected(const TqModelOrgStruct& department) = 0;
    // A member or department turned to 0; `selectParent` is the highest item
    // that turned to 0 with it (the member's own item when no department
    // changed; for a department, null when no department above it changed).
    virtual void orgMemberOrStructUnselected(const TqModelOrgStruct& node,
                                             const TqGroupCreateOrgItem* selectParent) = 0;
    // Whether the person is fixed (state 3) when its row is made.
    virtual bool isMemberAllwaysSelected(const std::string& userUniId) = 0;
    // Whether departments cannot be chosen in the window's mode (no check
    // image then).
    virtual bool isStructAllwaysNoneSelected(const TqModelOrgStruct& department) = 0;
    // The window's state of a person, as the search list asks it: 3 fixed,
    // 1 chosen, 0 otherwise. Rows made from a later answer take it.
    virtual std::int32_t codeMemberSelectedType(const std::string& userUniId) = 0;
    // Whether the window holds the department as chosen.
    virtual bool isStructSelected(const TqModelOrgStruct& department) = 0;
};

// The items of the outline as a Qt item model: one column, an item per
// loaded node below the root item (which is no row). A department reports
// children before they are loaded, so that it can be expanded; the
// controller loads them on its first expansion and hands them in with
// replaceChildren. Row heights as size hints: 38 a department, 54 a member.
class TqGroupCreateOrgModel final : public QAbstractItemModel {
    Q_OBJECT

public:
    // The item's state (int), read by the outline's rows.
    static constexpr int kSelectTypeRole = Qt::UserRole + 1;
    static constexpr int kDepartmentHeight = 38;
    static constexpr int kMemberHeight = 54;

    using QAbstractItemModel::QAbstractItemModel;
    ~TqGroupCreateOrgModel() override;

    TqGroupCreateOrgItem* rootItem() const { return tree_ ? &tree_->root() : nullptr; }
    // A new root: the outline shows its children (none yet).
    void setRootItem(TqModelOrgStruct root);
    // The item's children replaced (TqGroupCreateOrgItem::setChildren): the
    // whole model reset for the root, rows removed and inserted under the
    // item otherwise.
    void replaceChildren(TqGroupCreateOrgItem& item, std::vector<TqModelOrgStruct> members,
                         std::vector<TqModelOrgStruct> departments,
                         const TqGroupCreateOrgItem::StateOf& stateOf);

    TqGroupCreateOrgItem* itemOf(const QModelIndex& index) const;
    QModelIndex indexOf(const TqGroupCreateOrgItem* item) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    TqGroupCreateOrgItem* itemOrRoot(const QModelIndex& index) const;

    std::unique_ptr<TqGroupCreateOrgTree> tree_;
};

// The kit's outline as the picker shows it: the selected background of the
// picker's rows (none on a fixed row), a press on an expansion arrow that
// only expands, and a signal after every layout or scroll, when the cells
// laid over the rows must follow.
class TqGroupCreateOrgOutlineView final : public TqOutlineView {
    Q_OBJECT

public:
    using TqOutlineView::TqOutlineView;

signals:
    void rowsPlaced();

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
};

// The organisation tab of the member picker window: the organisation's
// departments and members, one level loaded at a time, where the user
// chooses members by clicking their rows and whole departments by their
// check. Rows keep their states consistent within the loaded tree
// (tq::orgOutline) and every change is reported to the window. Cells are
// widgets laid over the rows in view only (a department's
// TqGroupCreateOrgStructCellView, a member's TqGroupCreateContactCellView),
// recycled as rows scroll; a state change redraws only those.
// The creator sets svrOrg and the delegate before the view is made.
class TqGroupCreateOrgViewController final : public TqViewController,
                                             private TqOutlineViewDelegate {
    Q_OBJECT

public:
    static constexpr int kHeaderHeight = 39;

    // `services` null: the standard ones.
    explicit TqGroupCreateOrgViewController(std::shared_ptr<TqContactsServices> services = nullptr);
    ~TqGroupCreateOrgViewController() override;

    // Not owned.
    TqGroupCreateOrgDelegate* delegate() const { return delegate_; }
    void setDelegate(TqGroupCreateOrgDelegate* delegate) { delegate_ = delegate; }

    // Null until the view is made (the root item until the root answered).
    TqGroupCreateOrgOutlineView* orgOutlineView() const { return orgOutlineView_; }
    QLabel* lblCompany() const { return lblCompany_; }
    QPushButton* btnCompanySelectAll() const { return btnCompanySelectAll_; }
    TqGroupCreateOrgItem* rootItem() const { return model_.rootItem(); }
    const TqGroupCreateOrgModel& model() const { return model_; }

    // A choice made elsewhere: the loaded item of that node, unless fixed or
    // in the state already, takes it with its loaded descendants. Never
    // climbs; nodes not loaded are ignored.
    void updateOrgMember(const TqModelOrgStruct& node, std::int32_t selectType);
    TqGroupCreateOrgItem* findOrgStruct(const TqModelOrgStruct& node, TqGroupCreateOrgItem* from);

    // The cell laid over the item's row while it is in view, else null.
    TqTableCellView* cellOf(const TqGroupCreateOrgItem* item) const;
    // The department's check, as a press on its button does.
    void orgStructImageBtnClicked(TqGroupCreateOrgItem& item);

protected:
    void viewDidLoad() override;

private:
    struct Placed {
        TqTableCellView* cell = nullptr;
        bool department = false;
    };

    void loadRootStructItem();
    void genSubOrgStructWithParent(TqGroupCreateOrgItem& item);
    // The state of a row made from an answer below a department in
    // `parentState`.
    std::int32_t newRowState(const TqModelOrgStruct& node, std::int32_t parentState);
    void onExpanded(const QModelIndex& index);
    void outlineViewClickItem(TqOutlineView& view, const QModelIndex& item, int row) override;
    void onCheckPressed(TqGroupCreateOrgStructCellView* cell);

    // The cells over the rows in view: placed, filled, moved, recycled.
    void placeCells();
    void loadCell(const TqGroupCreateOrgItem& item, const Placed& placed);
    void recycleAll();
    // Every cell in view shows its item's state again.
    void refreshCellsInView();
    std::int32_t shownState(const TqGroupCreateOrgItem& item);

    std::shared_ptr<TqContactsServices> services_;
    TqGroupCreateOrgDelegate* delegate_ = nullptr;
    TqGroupCreateOrgModel model_;
    QPointer<TqGroupCreateOrgOutlineView> orgOutlineView_;
    QPointer<QLabel> lblCompany_;
    QPointer<QPushButton> btnCompanySelectAll_;
    std::unordered_map<const TqGroupCreateOrgItem*, Placed> placed_;
    std::vector<TqTableCellView*> structPool_;
    std::vector<TqTableCellView*> memberPool_;
    bool placing_ = false;
};
