#include "UI/NSUIControl/TqTableView.h"

#include <QtGui/QContextMenuEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "TqProtocol/Util/QrLog.h"

TqTableViewDataSource::~TqTableViewDataSource() = default;

TqTableRowView* TqTableViewDataSource::rowViewForRow(TqTableView& /*table*/, int /*row*/) {
    return nullptr;
}

TqTableViewDelegate::~TqTableViewDelegate() = default;
void TqTableViewDelegate::clickRow(TqTableView& /*table*/, int /*row*/) {}
void TqTableViewDelegate::clickBlank(TqTableView& /*table*/, int /*row*/) {}
QMenu* TqTableViewDelegate::menuForRow(TqTableView& /*table*/, int /*row*/) { return nullptr; }
void TqTableViewDelegate::selectionDidChange(TqTableView& /*table*/) {}

namespace {

// One wheel notch scrolls three of these.
constexpr int kScrollStep = 20;

// Runs of consecutive indexes in a sorted list: {first, count}.
std::vector<std::pair<int, int>> runsOf(std::vector<int> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<std::pair<int, int>> runs;
    for (int row : rows) {
        if (!runs.empty() && runs.back().first + runs.back().second == row) {
            ++runs.back().second;
        } else {
            runs.emplace_back(row, 1);
        }
    }
    return runs;
}

}  // namespace

TqTableView::TqTableView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Clear: whatever is behind the list shows between and under the rows.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(kScrollStep);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            &TqTableView::verticalScrollChanged);
}

TqTableView::~TqTableView() = default;

void TqTableView::setDataSource(TqTableViewDataSource* dataSource) {
    if (tiling_) {
        TQLOG_WARN("TqTableView setDataSource while a row is being made: ignored");
        return;
    }
    // Nothing is asked yet (a model sets itself while it is still being
    // made); the rows of the previous source go.
    recycleAll();
    dataSource_ = dataSource;
    heights_.clear();
    clearStale();
    selectedRow_ = -1;
    setOffsetQuietly(0);
}

int TqTableView::offset() const { return verticalScrollBar()->value(); }

void TqTableView::setOffsetQuietly(int offset) {
    quietScroll_ = true;
    updateScrollRange();
    verticalScrollBar()->setValue(offset);
    quietScroll_ = false;
}

int TqTableView::clampedHeight(int row) {
    return std::max(0, dataSource_->heightOfRow(*this, row));
}

void TqTableView::reloadData() {
    if (tiling_) {
        TQLOG_WARN("TqTableView reloadData while a row is being made: ignored");
        return;
    }
    // Cells stay shown while the rows are placed again: most are taken
    // again at once (each by the row it showed, see recycleAll) and only
    // move or keep their place, which costs Qt far less than hiding one
    // widget and showing another.
    std::vector<TqTableCellView*> left;
    if (reusesCells_) {
        for (const auto& [row, placed] : placed_) {
            if (placed.cell != nullptr) {
                left.push_back(placed.cell);
            }
        }
    }
    recycleAll(/*hideCells=*/!reusesCells_);
    const int count = dataSource_ != nullptr ? std::max(0, dataSource_->numberOfRows(*this)) : 0;
    std::vector<int> heights(static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row) {
        heights[static_cast<std::size_t>(row)] = clampedHeight(row);
    }
    heights_.assign(std::move(heights));
    clearStale();
    if (selectedRow_ >= count) {
        setSelection(-1);
    }
    setOffsetQuietly(offset());
    tile();
    hideUnplaced(std::move(left));
}

TqTableView::Anchor TqTableView::anchor() const {
    const int row = heights_.rowAt(offset());
    return row < 0 ? Anchor{} : Anchor{row, offset() - heights_.top(row)};
}

void TqTableView::keepAnchor(int row, int above) { setOffsetQuietly(heights_.top(row) + above); }

bool TqTableView::atBottom() const {
    return numberOfRows() > 0 && offset() + viewport()->height() >= contentHeight();
}

void TqTableView::restorePlace(const Anchor& anchor, bool bottom) {
    if (bottom) {
        setOffsetQuietly(std::max(0, contentHeight() - viewport()->height()));
    } else if (anchor.row >= 0 && anchor.row < numberOfRows()) {
        keepAnchor(anchor.row, anchor.above);
    } else {
        setOffsetQuietly(offset());
    }
}

void TqTableView::clearStale() {
    stale_.clear();
    staleCount_ = 0;
}

bool TqTableView::measureStale(int first, int last) {
    if (staleCount_ == 0 || dataSource_ == nullptr) {
        return false;
    }
    first = std::max(first, 0);
    last = std::min(last, numberOfRows() - 1);
    const bool wasTiling = tiling_;
    tiling_ = true;  // the data source must not change the rows meanwhile
    bool changed = false;
    for (int row = first; row <= last && staleCount_ > 0; ++row) {
        auto& stale = stale_[static_cast<std::size_t>(row)];
        if (stale == 0) {
            continue;
        }
        stale = 0;
        --staleCount_;
        const int height = clampedHeight(row);
        if (height != heights_.height(row)) {
            heights_.set(row, height);
            changed = true;
        }
    }
    tiling_ = wasTiling;
    if (staleCount_ == 0) {
        clearStale();
    }
    return changed;
}

void TqTableView::measureStaleRowsToPlace() {
    // Each round may bring further rows near the view (measured rows that
    // shrank); a few rounds settle it.
    for (int round = 0; round < 8 && staleCount_ > 0; ++round) {
        const bool bottom = keepsBottom_ && atBottom();
        const Anchor before = anchor();
        const auto [first, last] = rowsToPlace();
        if (first > last || !measureStale(first, last)) {
            return;
        }
        restorePlace(before, bottom);
    }
}

void TqTableView::noteHeightOfAllRowsChanged() {
    if (dataSource_ == nullptr || tiling_ || numberOfRows() == 0) {
        return;
    }
    const bool bottom = keepsBottom_ && atBottom();
    const Anchor before = anchor();
    stale_.assign(static_cast<std::size_t>(numberOfRows()), 1);
    staleCount_ = numberOfRows();
    // The rows with views first, so that every view keeps its row and
    // gets its new height at once.
    for (const auto& [row, placed] : placed_) {
        measureStale(row, row);
    }
    restorePlace(before, bottom);
    tile();
}

void TqTableView::updateScrollRange() {
    auto* bar = verticalScrollBar();
    const int visible = viewport()->height();
    bar->setPageStep(std::max(1, visible));
    bar->setRange(0, std::max(0, contentHeight() - visible));
}

void TqTableView::insertRows(int row, int count) {
    if (dataSource_ == nullptr || count <= 0) {
        return;
    }
    if (tiling_ || row < 0 || row > numberOfRows()) {
        TQLOG_WARN("TqTableView insertRows at %d of %d rows: ignored", row, numberOfRows());
        return;
    }
    const Anchor before = anchor();
    std::vector<int> fresh(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        fresh[static_cast<std::size_t>(i)] = clampedHeight(row + i);
    }
    heights_.insert(row, fresh);
    if (!stale_.empty()) {
        stale_.insert(stale_.begin() + row, static_cast<std::size_t>(count), 0);
    }
    shiftPlaced(row, count);
    if (selectedRow_ >= row) {
        selectedRow_ += count;
    }
    // Rows that come in above the first row in view push the view down with
    // them, so what the user reads stays where it is.
    if (before.row >= row) {
        keepAnchor(before.row + count, before.above);
    } else {
        setOffsetQuietly(offset());
    }
    tile();
}

void TqTableView::removeRows(int row, int count) {
    if (dataSource_ == nullptr || count <= 0) {
        return;
    }
    if (tiling_ || row < 0 || row + count > numberOfRows()) {
        TQLOG_WARN("TqTableView removeRows %d+%d of %d rows: ignored", row, count, numberOfRows());
        return;
    }
    const int oldOffset = offset();
    const int oldTop = heights_.top(row);
    const int removedHeight = heights_.top(row + count) - oldTop;
    for (auto it = placed_.lower_bound(row); it != placed_.end() && it->first < row + count;) {
        recycle(it->second);
        it = placed_.erase(it);
    }
    shiftPlaced(row + count, -count);
    heights_.erase(row, count);
    if (!stale_.empty()) {
        const auto begin = stale_.begin() + row;
        staleCount_ -= static_cast<int>(std::count(begin, begin + count, std::uint8_t{1}));
        stale_.erase(begin, begin + count);
        if (staleCount_ == 0) {
            clearStale();
        }
    }
    // What was removed above the top of the view takes the view up with it.
    const int removedAbove = std::clamp(oldOffset - oldTop, 0, removedHeight);
    setOffsetQuietly(oldOffset - removedAbove);
    if (selectedRow_ >= row + count) {
        selectedRow_ -= count;
    } else if (selectedRow_ >= row) {
        setSelection(-1);
    }
    tile();
}

void TqTableView::insertRows(std::vector<int> rows) {
    // Ascending, each at the index it has once all are in.
    for (const auto& [first, count] : runsOf(std::move(rows))) {
        insertRows(first, count);
    }
}

void TqTableView::removeRows(std::vector<int> rows) {
    // Descending, so the indexes still to remove stay valid.
    auto runs = runsOf(std::move(rows));
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        removeRows(it->first, it->second);
    }
}

void TqTableView::noteHeightOfRowsChanged(const std::vector<int>& rows) {
    if (dataSource_ == nullptr || tiling_) {
        return;
    }
    const bool bottom = keepsBottom_ && atBottom();
    const Anchor before = anchor();
    bool changed = false;
    for (int row : rows) {
        if (row < 0 || row >= numberOfRows()) {
            continue;
        }
        if (!stale_.empty() && stale_[static_cast<std::size_t>(row)] != 0) {
            stale_[static_cast<std::size_t>(row)] = 0;
            --staleCount_;
        }
        heights_.set(row, clampedHeight(row));
        changed = true;
    }
    if (staleCount_ == 0) {
        clearStale();
    }
    if (!changed) {
        return;
    }
    // Rows above the first row in view grow or shrink out of sight: that
    // row stays where it is on screen (or the bottom stays in view).
    restorePlace(before, bottom);
    tile();
}

void TqTableView::moveRow(int from, int to) {
    if (dataSource_ == nullptr || from == to) {
        return;
    }
    if (tiling_ || from < 0 || from >= numberOfRows() || to < 0 || to >= numberOfRows()) {
        TQLOG_WARN("TqTableView moveRow %d to %d of %d rows: ignored", from, to, numberOfRows());
        return;
    }
    auto movedIndex = [from, to](int index) {
        if (index == from) {
            return to;
        }
        if (from < to && index > from && index <= to) {
            return index - 1;
        }
        if (to < from && index >= to && index < from) {
            return index + 1;
        }
        return index;
    };
    const Anchor before = anchor();
    const int height = heights_.height(from);
    heights_.erase(from, 1);
    heights_.insert(to, {height});
    if (!stale_.empty()) {
        const std::uint8_t stale = stale_[static_cast<std::size_t>(from)];
        stale_.erase(stale_.begin() + from);
        stale_.insert(stale_.begin() + to, stale);
    }
    std::map<int, Placed> moved;
    for (auto& [index, placed] : placed_) {
        placed.rowView->setRowIndex(movedIndex(index));
        moved.emplace(movedIndex(index), placed);
    }
    placed_ = std::move(moved);
    if (selectedRow_ >= 0) {
        selectedRow_ = movedIndex(selectedRow_);
    }
    // The first row in view stays where it is on screen, unless it is the
    // row that moved away.
    if (before.row >= 0 && before.row != from) {
        keepAnchor(movedIndex(before.row), before.above);
    } else {
        setOffsetQuietly(offset());
    }
    tile();
}

namespace {

// A view of that identifier from a pool, or null.
template <class View>
View* takeFrom(std::map<QString, std::vector<View*>>& pool, const QString& identifier) {
    auto found = pool.find(identifier);
    if (found == pool.end() || found->second.empty()) {
        return nullptr;
    }
    View* view = found->second.back();
    found->second.pop_back();
    return view;
}

}  // namespace

TqTableCellView* TqTableView::makeView(const QString& identifier) {
    return takeFrom(cellPool_, identifier);
}

TqTableRowView* TqTableView::makeRowView(const QString& identifier) {
    return takeFrom(rowViewPool_, identifier);
}

const TqTableView::Placed* TqTableView::placedAt(int row, bool makeIfNecessary) {
    if (auto found = placed_.find(row); found != placed_.end()) {
        return &found->second;
    }
    if (!makeIfNecessary || row < 0 || row >= numberOfRows() || dataSource_ == nullptr || tiling_) {
        return nullptr;
    }
    return &place(row);
}

TqTableCellView* TqTableView::viewAt(int row, bool makeIfNecessary) {
    const Placed* placed = placedAt(row, makeIfNecessary);
    return placed != nullptr ? placed->cell : nullptr;
}

TqTableRowView* TqTableView::rowViewAt(int row, bool makeIfNecessary) {
    const Placed* placed = placedAt(row, makeIfNecessary);
    return placed != nullptr ? placed->rowView : nullptr;
}

int TqTableView::rowAt(const QPoint& viewportPoint) const {
    return heights_.rowAt(viewportPoint.y() + offset());
}

QRect TqTableView::rectOfRow(int row) const {
    if (row < 0 || row >= numberOfRows()) {
        return {};
    }
    return {0, heights_.top(row) - offset(), viewport()->width(), heights_.height(row)};
}

std::pair<int, int> TqTableView::rowsInView() const {
    const int visible = viewport()->height();
    if (contentHeight() == 0 || visible <= 0) {
        return {0, -1};
    }
    const int top = offset();
    // Below the last row (a list shorter than its view) the last row is the
    // last in view.
    auto rowOf = [this](int y) {
        const int row = heights_.rowAt(std::clamp(y, 0, contentHeight() - 1));
        return row < 0 ? numberOfRows() - 1 : row;
    };
    return {rowOf(top), rowOf(top + visible - 1)};
}

void TqTableView::scrollRowToVisible(int row) {
    if (row < 0 || row >= numberOfRows()) {
        return;
    }
    measureStale(row, row);
    setOffsetQuietly(offset());
    const int top = heights_.top(row);
    const int bottom = heights_.top(row + 1);
    const int visible = viewport()->height();
    if (top < offset()) {
        verticalScrollBar()->setValue(top);
    } else if (bottom > offset() + visible) {
        verticalScrollBar()->setValue(std::min(top, bottom - visible));
    }
}

void TqTableView::scrollRowToTop(int row) {
    if (row < 0 || row >= numberOfRows()) {
        return;
    }
    // The rows the view will show get their heights first.
    for (int below = row, shown = 0;
         staleCount_ > 0 && below < numberOfRows() && shown < viewport()->height() + kMargin;
         ++below) {
        measureStale(below, below);
        shown += heights_.height(below);
    }
    setOffsetQuietly(offset());
    verticalScrollBar()->setValue(heights_.top(row));
}

void TqTableView::scrollRowToBottom(int row) {
    if (row < 0 || row >= numberOfRows()) {
        return;
    }
    for (int above = row, shown = 0;
         staleCount_ > 0 && above >= 0 && shown < viewport()->height() + kMargin; --above) {
        measureStale(above, above);
        shown += heights_.height(above);
    }
    setOffsetQuietly(offset());
    verticalScrollBar()->setValue(heights_.top(row + 1) - viewport()->height());
}

void TqTableView::selectRowIndex(int row) {
    if (row < -1 || row >= numberOfRows()) {
        TQLOG_WARN("TqTableView selectRowIndex %d of %d rows: ignored", row, numberOfRows());
        return;
    }
    setSelection(row);
    scrollRowToVisible(row);
}

void TqTableView::selectNextRow() {
    if (numberOfRows() == 0) {
        return;
    }
    if (selectedRow_ < 0) {
        selectRowIndex(0);
    } else if (selectedRow_ + 1 < numberOfRows()) {
        selectRowIndex(selectedRow_ + 1);
    }
}

void TqTableView::selectPreviousRow() {
    if (numberOfRows() == 0) {
        return;
    }
    if (selectedRow_ < 0) {
        selectRowIndex(0);
    } else if (selectedRow_ > 0) {
        selectRowIndex(selectedRow_ - 1);
    }
}

void TqTableView::setSelection(int row) {
    const int old = selectedRow_;
    if (old == row) {
        return;
    }
    selectedRow_ = row;
    updateRowViewWithOldSelect(old);
    if (delegate_ != nullptr) {
        delegate_->selectionDidChange(*this);
    }
}

void TqTableView::updateRowViewWithOldSelect(int oldRow) {
    if (oldRow == selectedRow_) {
        return;
    }
    if (auto found = placed_.find(oldRow); found != placed_.end()) {
        found->second.rowView->setSelected(false);
        if (found->second.cell != nullptr) {
            found->second.cell->setBackgroundStyle(TqTableCellView::kBackgroundLight);
        }
    }
    if (auto found = placed_.find(selectedRow_); found != placed_.end()) {
        found->second.rowView->setSelected(true);
        if (found->second.cell != nullptr) {
            found->second.cell->setBackgroundStyle(TqTableCellView::kBackgroundDark);
        }
    }
}

std::pair<int, int> TqTableView::rowsToPlace() const {
    auto [first, last] = rowsInView();
    if (first <= last) {
        // The margin: rows that a wheel step brings into view.
        const int above = heights_.rowAt(std::max(0, offset() - kMargin));
        const int below = heights_.rowAt(offset() + viewport()->height() - 1 + kMargin);
        first = std::min(first, above < 0 ? first : above);
        last = below < 0 ? numberOfRows() - 1 : std::max(last, below);
    }
    return {first, last};
}

void TqTableView::tile() {
    if (tiling_ || dataSource_ == nullptr) {
        return;
    }
    measureStaleRowsToPlace();
    tiling_ = true;
    const auto [first, last] = rowsToPlace();
    // Cells of rows that leave stay shown while the rows that come in are
    // placed: most of them are taken again at once and only move, which
    // costs Qt far less than hiding one widget and showing another.
    std::vector<TqTableCellView*> left;
    for (auto it = placed_.begin(); it != placed_.end();) {
        if (it->first < first || it->first > last) {
            if (it->second.cell != nullptr && reusesCells_) {
                left.push_back(it->second.cell);
            }
            recycle(it->second, /*hideCell=*/!reusesCells_);
            it = placed_.erase(it);
        } else {
            ++it;
        }
    }
    for (int row = first; row <= last; ++row) {
        if (auto found = placed_.find(row); found != placed_.end()) {
            positionRow(row, found->second);
        } else {
            place(row);
        }
    }
    hideUnplaced(std::move(left));
    tiling_ = false;
}

void TqTableView::hideUnplaced(std::vector<TqTableCellView*> cells) {
    if (cells.empty()) {
        return;
    }
    for (const auto& [row, placed] : placed_) {
        std::erase(cells, placed.cell);
    }
    for (TqTableCellView* cell : cells) {
        cell->hide();
    }
}

TqTableView::Placed& TqTableView::place(int row) {
    const bool wasTiling = tiling_;
    tiling_ = true;  // the data source must not change the rows meanwhile
    Placed placed;
    placed.rowView = dataSource_->rowViewForRow(*this, row);
    if (placed.rowView == nullptr) {
        placed.rowView =
            makeRowView<TqTableRowView>(QString::fromLatin1(TqTableRowView::kIdentifier));
    }
    placed.cell = dataSource_->viewForRow(*this, row);
    tiling_ = wasTiling;

    const bool selected = row == selectedRow_;
    if (placed.rowView->parentWidget() != viewport()) {
        placed.rowView->setParent(viewport());
    }
    if (placed.cell != nullptr) {
        placed.cell->ensureSetUp();
        placed.cell->setBackgroundStyle(selected ? TqTableCellView::kBackgroundDark
                                                 : TqTableCellView::kBackgroundLight);
        if (placed.cell->parentWidget() != viewport()) {
            placed.cell->setParent(viewport());
        }
    }
    positionRow(row, placed);
    // Shows the row view while it draws the selection.
    placed.rowView->setRowIndex(row);
    placed.rowView->setSelected(selected);
    if (placed.cell != nullptr) {
        // Above its row view, which draws the selection behind it; a cell
        // that already is keeps its place (raising costs a repaint).
        const QObjectList& stack = viewport()->children();
        if (stack.indexOf(placed.cell) < stack.indexOf(placed.rowView)) {
            placed.cell->raise();
        }
        placed.cell->show();
    }
    return placed_[row] = placed;
}

void TqTableView::positionRow(int row, const Placed& placed) const {
    const QRect rect = rectOfRow(row);
    if (placed.rowView->geometry() != rect) {
        placed.rowView->setGeometry(rect);
    }
    if (placed.cell != nullptr && placed.cell->geometry() != rect) {
        placed.cell->setGeometry(rect);
    }
}

void TqTableView::recycle(const Placed& placed, bool hideCell) {
    // Out of the table: hidden.
    placed.rowView->setRowIndex(-1);
    placed.rowView->setSelected(false);
    rowViewPool_[placed.rowView->identifier()].push_back(placed.rowView);
    if (placed.cell != nullptr) {
        if (hideCell) {
            placed.cell->hide();
        }
        if (reusesCells_) {
            cellPool_[placed.cell->identifier()].push_back(placed.cell);
        } else {
            // Later: the cell may be the one whose event asked for this.
            placed.cell->deleteLater();
        }
    }
}

void TqTableView::recycleAll(bool hideCells) {
    // The last row first: the pools hand out their last entry first, so
    // rows placed again in order get the cells (and row views) they had,
    // which then have little to change.
    for (auto it = placed_.rbegin(); it != placed_.rend(); ++it) {
        recycle(it->second, hideCells);
    }
    placed_.clear();
}

void TqTableView::shiftPlaced(int row, int delta) {
    std::map<int, Placed> shifted;
    for (auto& [index, placed] : placed_) {
        const int moved = index >= row ? index + delta : index;
        placed.rowView->setRowIndex(moved);
        shifted.emplace(moved, placed);
    }
    placed_ = std::move(shifted);
}

void TqTableView::resizeEvent(QResizeEvent* event) {
    // Also called for the viewport's own resizes (a scroll bar that comes or
    // goes changes its width alone). The scroll range is still the old
    // size's here.
    const bool bottom = keepsBottom_ && numberOfRows() > 0 &&
                        verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    QAbstractScrollArea::resizeEvent(event);
    restorePlace(Anchor{}, bottom);
    // Before the rows are placed at the new width: the owner measures them
    // again (noteHeightOfAllRowsChanged) rather than having them placed twice.
    if (const int width = viewport()->width(); width != width_) {
        width_ = width;
        emit widthChanged(width);
    }
    tile();
}

void TqTableView::scrollContentsBy(int /*dx*/, int dy) {
    if (quietScroll_) {
        return;
    }
    // Moves the rows in view and their pixels; only the strip that comes
    // into view is drawn anew.
    viewport()->scroll(0, dy);
    tile();
}

void TqTableView::wheelEvent(QWheelEvent* event) {
    QAbstractScrollArea::wheelEvent(event);
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() : event->pixelDelta();
    if (delta.y() == 0 || std::abs(delta.x()) > std::abs(delta.y())) {
        return;
    }
    emit wheelScrolledVertically(delta.y() > 0);
    auto* bar = verticalScrollBar();
    if (delta.y() > 0 && bar->value() == bar->minimum()) {
        emit wheelScrolledToTop();
    } else if (delta.y() < 0 && bar->value() == bar->maximum()) {
        emit wheelScrolledToBottom();
    }
}

void TqTableView::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const int row = rowAt(point);
    if (event->button() == Qt::RightButton) {
        event->accept();
        emit rowRightClicked(row, event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    event->accept();
    pressRow_ = row;
    pressPoint_ = point;
    // The delegate may delete the table while it handles the click: the
    // signal then has no sender left to come from.
    const QPointer<TqTableView> self(this);
    if (row < 0) {
        if (delegate_ != nullptr) {
            delegate_->clickBlank(*this, -1);
        }
        if (self) {
            emit rowClicked(-1);
        }
        return;
    }
    setSelection(row);
    if (!self) {
        return;
    }
    if (delegate_ != nullptr) {
        delegate_->clickRow(*this, row);
    }
    if (self) {
        emit rowClicked(row);
    }
}

void TqTableView::mouseMoveEvent(QMouseEvent* event) {
    if (pressRow_ < 0 || !(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    event->accept();
    const QPoint moved = event->position().toPoint() - pressPoint_;
    if (moved.manhattanLength() >= QApplication::startDragDistance()) {
        const int row = pressRow_;
        pressRow_ = -2;
        emit dragStarted(row, pressPoint_);
    }
}

void TqTableView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressRow_ = -2;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TqTableView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (selectedRow_ >= 0 && delegate_ != nullptr) {
                delegate_->clickRow(*this, selectedRow_);
            }
            break;
        case Qt::Key_Down:
            selectNextRow();
            break;
        case Qt::Key_Up:
            selectPreviousRow();
            break;
        default:
            QAbstractScrollArea::keyPressEvent(event);
            return;
    }
    event->accept();
}

void TqTableView::contextMenuEvent(QContextMenuEvent* event) {
    // No menu of the platform's own, ever: only the row's.
    event->accept();
    const int row = rowAt(event->pos());
    if (row < 0 || delegate_ == nullptr) {
        return;
    }
    QMenu* menu = delegate_->menuForRow(*this, row);
    if (menu == nullptr) {
        return;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

#include "moc_TqTableView.cpp"
