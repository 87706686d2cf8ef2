#pragma once

#include <QtCore/QString>
#include <QtWidgets/QAbstractScrollArea>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "UI/NSUIControl/TqRowHeights.h"
#include "UI/NSUIControl/TqTableCellView.h"
#include "UI/NSUIControl/TqTableRowView.h"

class QMenu;
class TqTableView;

// What a table shows: it asks for the number of rows, each row's height
// and, for the rows that come into view only, a cell (and optionally a row
// view). Rows are addressed by index, 0 at the top.
class TqTableViewDataSource {
public:
    virtual ~TqTableViewDataSource();

    virtual int numberOfRows(TqTableView& table) = 0;
    // In pixels; asked once per row at every reload, and again only for
    // rows inserted or named to noteHeightOfRowsChanged() (after
    // noteHeightOfAllRowsChanged(), for each row as it comes near the view).
    virtual int heightOfRow(TqTableView& table, int row) = 0;
    // The cell that shows `row`, filled for it: take one from
    // table.makeView<Cell>(identifier) and fill it.
    virtual TqTableCellView* viewForRow(TqTableView& table, int row) = 0;
    // A row view of the data source's own class (from table.makeRowView);
    // null, the default, lets the table use its plain TqTableRowView.
    virtual TqTableRowView* rowViewForRow(TqTableView& table, int row);
};

// What a table reports. Every operation is optional.
class TqTableViewDelegate {
public:
    virtual ~TqTableViewDelegate();

    // A click on a row (after the table selected it), or Return or Enter
    // with a row selected.
    virtual void clickRow(TqTableView& table, int row);
    // A click below the last row; `row` is -1. The selection stays.
    virtual void clickBlank(TqTableView& table, int row);
    // The context menu of a row; null shows none. The table owns the
    // menu it is given and deletes it once it closed.
    virtual QMenu* menuForRow(TqTableView& table, int row);
    // The selected row changed (by a click, a key, selectRowIndex, or a
    // removal of the selected row).
    virtual void selectionDidChange(TqTableView& table);
};

// The table view of every list of the application: one column of rows
// whose cells are real widgets, made only for the rows in view and
// recycled as rows scroll in and out, so ten thousand rows cost no more
// than the thirty on screen, and a cell may hold buttons, links, progress
// and selectable text.
//
// The pattern, worked through for a list of members:
//
//     class MemberCell : public TqTableCellView {   // see TqTableCellView.h
//     public:
//         static constexpr const char* kIdentifier = "MemberCell";
//         void show(const Member& member);
//     protected:
//         void setUp() override;                      // subviews, once
//     };
//
//     class MemberList : public TqTableViewDataSource, public TqTableViewDelegate {
//     public:
//         int numberOfRows(TqTableView&) override { return int(members_.size()); }
//         int heightOfRow(TqTableView&, int row) override {
//             return members_[row].hasTitle ? 64 : 48;  // cache what costs to measure
//         }
//         TqTableCellView* viewForRow(TqTableView& table, int row) override {
//             auto* cell = table.makeView<MemberCell>(MemberCell::kIdentifier);
//             cell->show(members_[row]);                // a recycled cell: fill all of it
//             return cell;
//         }
//         void clickRow(TqTableView&, int row) override { openCard(members_[row]); }
//
//         void add(std::vector<Member> fresh) {          // change the rows, then tell
//             members_.insert(members_.begin(), fresh.begin(), fresh.end());
//             table_->insertRows(0, int(fresh.size()));
//         }
//     };
//
//     table->setDataSource(&list);
//     table->setDelegate(&list);
//     table->reloadData();                           // the source is asked from here on
//
// Rules of the pattern:
// - The data source's rows change first, then the table is told: reloadData
//   for everything, insertRows/removeRows for blocks, noteHeightOfRowsChanged
//   for rows whose content changed height. The table never asks for rows it
//   was not told about.
// - viewForRow fills every subview of the cell it returns: the cell may have
//   shown another row a moment ago. Keep nothing in a cell that belongs to a
//   row beyond what it shows; to reach a row's cell later, ask viewAt(row).
// - Heights are asked for every row at a reload (ten thousand calls for
//   ten thousand rows): answer from a cache, not by laying out text. After
//   noteHeightOfAllRowsChanged (a new width) only the rows that come near
//   the view are asked.
// - Data source and delegate are not owned; one that goes away before the
//   table clears itself first (TqTableViewModel does).
// - Selection is one row or none (selectedRow() -1). The table draws no
//   highlight: it tells the row views (which fill their selection colour)
//   and the cells (background style dark for the selected row, light
//   otherwise) when the selected row changes.
// - Inserting rows above the first visible row, or a change of height of a
//   row above it, keeps that row where it is on screen (also at the very
//   top: a page of older rows loaded above does not move what the user
//   reads); removing rows above it takes the view up with them.
// - Cells exist for the rows in view and for the rows within kMargin pixels
//   above and below, so a wheel step shows cells that are already laid out.
// - Keys: Return and Enter report the selected row as clicked, Up and Down
//   select the previous and next row; every other key scrolls as in any
//   scroll area.
// - Signals tell what the owner reacts to besides the delegate: the width
//   (emitted before the rows are placed at it: the owner drops what it
//   measured and calls noteHeightOfAllRowsChanged), every change of the vertical offset, a
//   wheel step that ends at the top or the bottom (also when already there:
//   load older or newer rows), clicks, right clicks and drag starts.
class TqTableView : public QAbstractScrollArea {
    Q_OBJECT

public:
    // Cells are kept for rows this far (pixels) beyond the top and bottom
    // of the view.
    static constexpr int kMargin = 100;

    explicit TqTableView(QWidget* parent = nullptr);
    ~TqTableView() override;

    TqTableViewDataSource* dataSource() const { return dataSource_; }
    // Empties the table and asks the new source nothing until reloadData().
    void setDataSource(TqTableViewDataSource* dataSource);
    TqTableViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TqTableViewDelegate* delegate) { delegate_ = delegate; }

    // Asks the data source for everything again; the selection stays when
    // its row still exists.
    void reloadData();
    int numberOfRows() const { return heights_.count(); }

    // `count` rows came in at `row` (rows at and after it move down), or
    // went from `row` on. Indexes outside the table are ignored with a log
    // line.
    void insertRows(int row, int count);
    void removeRows(int row, int count);
    // The same for separate rows: insertion indexes are those the rows have
    // once inserted, removal indexes those they had before; any order.
    void insertRows(std::vector<int> rows);
    void removeRows(std::vector<int> rows);
    // Asks these rows' heights again and moves the rows below, at once.
    void noteHeightOfRowsChanged(const std::vector<int>& rows);
    // Every row's height may have changed (they are laid out for a new
    // width): the rows with views are asked again at once, keeping the
    // first row in view where it is on screen (or the bottom, see
    // setKeepsBottom); the other rows keep their height as an estimate,
    // marked stale, and are asked when they come near the view or are
    // scrolled to. The views stay.
    void noteHeightOfAllRowsChanged();
    // Whether a view that shows the end of the rows keeps showing it when
    // the view's size or the rows' heights change (a chat's newest
    // message); off by default, where the first row in view stays.
    bool keepsBottom() const { return keepsBottom_; }
    void setKeepsBottom(bool keeps) { keepsBottom_ = keeps; }
    // Rows whose height is an estimate until they are asked again.
    int staleRowCount() const { return staleCount_; }
    // The row at `from` moved to `to` (its index once moved); its height
    // and its placed views move with it.
    void moveRow(int from, int to);

    // Cells go back to the pool as their rows leave the view (the default);
    // without reuse a cell belongs to the one row it was made for and is
    // deleted when the row leaves the view or the rows are reloaded, for
    // cells that must never show another row (message bubbles).
    bool reusesCells() const { return reusesCells_; }
    void setReusesCells(bool reuses) { reusesCells_ = reuses; }

    // A recycled cell of that identifier, or null.
    TqTableCellView* makeView(const QString& identifier);
    // A recycled cell of that identifier, or a new set-up Cell with it.
    template <class Cell, class... Args>
    Cell* makeView(const QString& identifier, Args&&... args) {
        if (auto* recycled = dynamic_cast<Cell*>(makeView(identifier))) {
            return recycled;
        }
        auto* cell = TqTableCellView::create<Cell>(std::forward<Args>(args)...);
        cell->setIdentifier(identifier);
        return cell;
    }
    // The same for row views of the data source's own.
    TqTableRowView* makeRowView(const QString& identifier);
    template <class Row, class... Args>
    Row* makeRowView(const QString& identifier, Args&&... args) {
        if (auto* recycled = dynamic_cast<Row*>(makeRowView(identifier))) {
            return recycled;
        }
        auto* rowView = new Row(std::forward<Args>(args)...);
        rowView->setIdentifier(identifier);
        return rowView;
    }

    // The cell (row view) showing `row`; null when the row is not in view,
    // unless `makeIfNecessary`, which makes it (kept until the next layout
    // finds it out of view). Null for a row outside the table.
    TqTableCellView* viewAt(int row, bool makeIfNecessary = false);
    TqTableRowView* rowViewAt(int row, bool makeIfNecessary = false);

    // The row under a point of the viewport, or -1.
    int rowAt(const QPoint& viewportPoint) const;
    // The row's rectangle in viewport coordinates (empty for a row outside
    // the table).
    QRect rectOfRow(int row) const;
    // The first and last row in view ({0, -1} for an empty table).
    std::pair<int, int> rowsInView() const;
    // Scrolls the least that shows the whole row (its top when it is taller
    // than the view).
    void scrollRowToVisible(int row);
    // Scrolls the row's top to the view's top, or its bottom to the view's
    // bottom, as far as the rows reach.
    void scrollRowToTop(int row);
    void scrollRowToBottom(int row);

    int selectedRow() const { return selectedRow_; }
    // Selects exactly that row (-1: none), redraws the old and new rows and
    // scrolls the row into view. A row outside the table is ignored.
    void selectRowIndex(int row);
    // The row after (before) the selected one; row 0 when nothing is
    // selected; nothing at the end (start).
    void selectNextRow();
    void selectPreviousRow();

    // Total height of the rows.
    int contentHeight() const { return heights_.total(); }

signals:
    // The width rows are laid out in changed.
    void widthChanged(int width);
    // The vertical offset changed, by the user or by the rows.
    void verticalScrollChanged(int offset);
    // A wheel step up (down) left the view at its top (bottom).
    void wheelScrolledToTop();
    void wheelScrolledToBottom();
    // Every vertical wheel step, wherever it leaves the view.
    void wheelScrolledVertically(bool upwards);
    // A left press on a row, or below the rows (-1), after the delegate.
    void rowClicked(int row);
    // A right press, on a row or -1; the context menu follows separately.
    void rowRightClicked(int row, const QPoint& globalPos);
    // The pointer moved the platform's drag distance with the left button
    // held since a press on `row`; once per press.
    void dragStarted(int row, const QPoint& viewportPos);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Placed {
        TqTableRowView* rowView = nullptr;
        TqTableCellView* cell = nullptr;
    };

    // The first row in view and how far above the view's top it starts.
    struct Anchor {
        int row = -1;
        int above = 0;
    };
    Anchor anchor() const;
    // Scrolls so that `row` starts `above` pixels above the view's top.
    void keepAnchor(int row, int above);
    // The view shows the end of the rows.
    bool atBottom() const;
    // After heights changed: the anchor where it was, or the bottom.
    void restorePlace(const Anchor& anchor, bool bottom);
    // The rows that get views: those in view and within kMargin of it.
    std::pair<int, int> rowsToPlace() const;
    // Asks the stale rows of [first, last]; answers whether one changed.
    bool measureStale(int first, int last);
    // Asks the stale rows that would get views until none is left there,
    // keeping the place.
    void measureStaleRowsToPlace();
    void clearStale();
    void updateScrollRange();
    // Places the rows in view and recycles the others.
    void tile();
    Placed& place(int row);
    // The row's placed views; made when asked and the row is out of view.
    const Placed* placedAt(int row, bool makeIfNecessary);
    void positionRow(int row, const Placed& placed) const;
    // Back to the pools; a cell left shown is the caller's to hide.
    void recycle(const Placed& placed, bool hideCell = true);
    void recycleAll(bool hideCells = true);
    // Hides those of `cells` that no placed row took.
    void hideUnplaced(std::vector<TqTableCellView*> cells);
    // Moves every placed row at or after `row` by `delta` indexes.
    void shiftPlaced(int row, int delta);
    void setSelection(int row);
    void updateRowViewWithOldSelect(int oldRow);
    int clampedHeight(int row);
    int offset() const;
    // Sets the offset without moving the placed rows (the caller tiles).
    void setOffsetQuietly(int offset);

    TqTableViewDataSource* dataSource_ = nullptr;
    TqTableViewDelegate* delegate_ = nullptr;
    TqRowHeights heights_;
    std::map<int, Placed> placed_;
    std::map<QString, std::vector<TqTableCellView*>> cellPool_;
    std::map<QString, std::vector<TqTableRowView*>> rowViewPool_;
    int selectedRow_ = -1;
    // Re-entrance guard: a data source that reloads from viewForRow must
    // not tile inside a tile.
    bool tiling_ = false;
    // Set while the offset changes with the rows: the rows are placed anew
    // rather than scrolled.
    bool quietScroll_ = false;
    bool reusesCells_ = true;
    bool keepsBottom_ = false;
    // One flag per row while some heights are estimates (empty otherwise).
    std::vector<std::uint8_t> stale_;
    int staleCount_ = 0;
    int width_ = -1;
    // The row of the left press in progress (-2: none) and where it was.
    int pressRow_ = -2;
    QPoint pressPoint_;
};
