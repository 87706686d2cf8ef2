// The list form of the application under load: a 10,000-row list of
// conversation-like rows (picture, name, summary, time), scrolled and
// painted through TqTableView with real recycled cell widgets, beside the
// floor of the same rows painted by a plain QListView with a trivial
// delegate. Offscreen; each step scrolls and then delivers what the scroll
// posted, the paint among it (Qt's backing-store update), as the event
// loop's next turn would. The `…BesideFloor` benchmarks step both lists in
// turn and print the ratio (goal: at most 1.3 for a page and a jump).

#include <benchmark/benchmark.h>

#include <QtCore/QAbstractListModel>
#include <QtCore/QCoreApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>

#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "BenchQtMain.h"
#include "BenchSideBySide.h"
#include "Controls/TqKit.h"
#include "UI/NSUIControl/TqRowHeights.h"
#include "UI/NSUIControl/TqTableView.h"

namespace {

constexpr int kRows = 10000;
constexpr int kRowHeight = 60;
constexpr QSize kListSize(300, 600);

struct Conversation {
    QString name;
    QString summary;
    QString time;
    QColor picture;
};

const std::vector<Conversation>& conversations() {
    static const std::vector<Conversation> rows = [] {
        std::vector<Conversation> made;
        made.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            made.push_back(
                {QStringLiteral("同事 %1").arg(i),
                 QStringLiteral("明天上午十点的会议改到三楼会议室，记得带上材料 %1").arg(i),
                 QStringLiteral("%1:%2").arg(8 + i % 12).arg(i % 60, 2, 10, QChar('0')),
                 QColor::fromHsv((i * 37) % 360, 120, 220)});
        }
        return made;
    }();
    return rows;
}

QPixmap picture(const QColor& color) {
    QPixmap pixmap(36, 36);
    pixmap.fill(color);
    return pixmap;
}

// --- The list under test: one cell widget per visible row, recycled.

class ConversationCell : public TqTableCellView {
public:
    void show(const Conversation& row) {
        picture_->setPixmap(picture(row.picture));
        name_->setText(row.name);
        summary_->setText(row.summary);
        time_->setText(row.time);
    }

protected:
    void setUp() override {
        picture_ = new QLabel(this);
        picture_->setGeometry(12, 12, 36, 36);
        name_ = new QLabel(this);
        name_->setFont(tq::kitFont(14));
        name_->setGeometry(58, 10, 170, 20);
        summary_ = new QLabel(this);
        summary_->setFont(tq::kitFont(12));
        summary_->setGeometry(58, 32, 230, 18);
        QPalette grey = summary_->palette();
        grey.setColor(QPalette::WindowText, QColor(153, 153, 153));
        summary_->setPalette(grey);
        time_ = new QLabel(this);
        time_->setFont(tq::kitFont(12));
        time_->setAlignment(Qt::AlignRight);
        time_->setGeometry(230, 10, 58, 18);
    }

private:
    QLabel* picture_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* time_ = nullptr;
};

class ConversationRows : public TqTableViewDataSource {
public:
    // The rows' heights, kRowHeight each until a benchmark changes them.
    std::vector<int> heights = std::vector<int>(kRows, kRowHeight);

    int numberOfRows(TqTableView&) override { return static_cast<int>(heights.size()); }
    int heightOfRow(TqTableView&, int row) override {
        return heights[static_cast<std::size_t>(row)];
    }
    TqTableCellView* viewForRow(TqTableView& table, int row) override {
        auto* cell = table.makeView<ConversationCell>(QStringLiteral("ConversationCell"));
        cell->show(conversations()[static_cast<std::size_t>(row) % kRows]);
        return cell;
    }
};

// --- The floor: the same rows painted by a delegate.

class ConversationModel : public QAbstractListModel {
public:
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kRows; }
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::DisplayRole ? QVariant(index.row()) : QVariant();
    }
};

class ConversationDelegate : public QStyledItemDelegate {
public:
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const Conversation& row = conversations()[static_cast<std::size_t>(index.row())];
        const QRect r = option.rect;
        painter->drawPixmap(r.x() + 12, r.y() + 12, picture(row.picture));
        painter->setFont(nameFont_);
        painter->setPen(option.palette.color(QPalette::WindowText));
        painter->drawText(QRect(r.x() + 58, r.y() + 10, 170, 20), Qt::AlignLeft | Qt::AlignVCenter,
                          row.name);
        painter->setFont(smallFont_);
        painter->drawText(QRect(r.x() + 230, r.y() + 10, 58, 18), Qt::AlignRight, row.time);
        painter->setPen(QColor(153, 153, 153));
        painter->drawText(QRect(r.x() + 58, r.y() + 32, 230, 18), Qt::AlignLeft, row.summary);
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {kListSize.width(), kRowHeight};
    }

private:
    QFont nameFont_ = tq::kitFont(14);
    QFont smallFont_ = tq::kitFont(12);
};

// Delivers what a scroll posted, its paint among it, as the event loop's
// next turn would (events left undelivered pile up and slow every later
// post and delivery).
void paintNow() { QCoreApplication::sendPostedEvents(); }

struct TableList {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    TqTableView* table = new TqTableView(window.get());
    ConversationRows rows;

    TableList() {
        window->resize(kListSize);
        table->setGeometry(QRect(QPoint(), kListSize));
        table->setDataSource(&rows);
        table->reloadData();
        window->show();
        QCoreApplication::processEvents();
    }
    QScrollBar* bar() const { return table->verticalScrollBar(); }
};

struct FloorList {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QListView* list = new QListView(window.get());
    ConversationModel model;
    ConversationDelegate delegate;

    FloorList() {
        window->resize(kListSize);
        list->setGeometry(QRect(QPoint(), kListSize));
        list->setUniformItemSizes(true);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        list->setItemDelegate(&delegate);
        list->setModel(&model);
        window->show();
        QCoreApplication::processEvents();
    }
    QScrollBar* bar() const { return list->verticalScrollBar(); }
};

// Scrolls down `step` pixels at a time, back to the top at the end.
template <class List>
void scrollSteps(benchmark::State& state) {
    List list;
    const int step = static_cast<int>(state.range(0));
    QScrollBar* bar = list.bar();
    for (auto _ : state) {
        const int next = bar->value() + step;
        bar->setValue(next > bar->maximum() ? 0 : next);
        paintNow();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["rows"] = kRows;
}

// Jumps to random places: every row in view is new.
template <class List>
void jumps(benchmark::State& state) {
    List list;
    std::mt19937 random(7);
    QScrollBar* bar = list.bar();
    std::uniform_int_distribution<int> offset(0, bar->maximum());
    for (auto _ : state) {
        bar->setValue(offset(random));
        paintNow();
    }
    state.SetItemsProcessed(state.iterations());
}

// One step of a list: down `step` pixels (back to the top past the end).
template <class List>
std::function<void()> stepper(List& list, int step) {
    return [&list, step] {
        QScrollBar* bar = list.bar();
        const int next = bar->value() + step;
        bar->setValue(next > bar->maximum() ? 0 : next);
        paintNow();
    };
}

// One jump of a list to a random place, the same places for both lists.
template <class List>
std::function<void()> jumper(List& list) {
    return [&list, random = std::mt19937(7)]() mutable {
        QScrollBar* bar = list.bar();
        bar->setValue(std::uniform_int_distribution<int>(0, bar->maximum())(random));
        paintNow();
    };
}

void BM_TableViewScrollBesideFloor(benchmark::State& state) {
    TableList ours;
    FloorList floor;
    const int step = static_cast<int>(state.range(0));
    tqbench::SideBySide().run(state, stepper(ours, step), stepper(floor, step));
}

void BM_TableViewJumpBesideFloor(benchmark::State& state) {
    TableList ours;
    FloorList floor;
    tqbench::SideBySide().run(state, jumper(ours), jumper(floor));
}

void BM_TableViewScroll(benchmark::State& state) { scrollSteps<TableList>(state); }
void BM_FloorListViewScroll(benchmark::State& state) { scrollSteps<FloorList>(state); }
void BM_TableViewJump(benchmark::State& state) { jumps<TableList>(state); }
void BM_FloorListViewJump(benchmark::State& state) { jumps<FloorList>(state); }

// Every row's height asked again and the rows in view placed anew.
void BM_TableViewReloadData(benchmark::State& state) {
    TableList list;
    for (auto _ : state) {
        list.table->reloadData();
        paintNow();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// A row far above the view changes height (a picture that loaded): the
// rows below move, the rows in view stay where they are on screen.
void BM_TableViewHeightChange(benchmark::State& state) {
    TableList list;
    list.bar()->setValue(list.bar()->maximum() / 2);
    paintNow();
    int step = 0;
    for (auto _ : state) {
        ++step;
        const int row = 100 + step % 1000;
        list.rows.heights[static_cast<std::size_t>(row)] = kRowHeight + (step % 2) * 40;
        list.table->noteHeightOfRowsChanged({row});
        paintNow();
    }
    state.SetItemsProcessed(state.iterations());
}

// The floor of a height change: the prefix sums alone, one change and the
// lookup of the first row in view.
void BM_RowHeightsChangeFloor(benchmark::State& state) {
    TqRowHeights heights;
    heights.assign(std::vector<int>(kRows, kRowHeight));
    int step = 0;
    for (auto _ : state) {
        ++step;
        heights.set(100 + step % 1000, kRowHeight + (step % 2) * 40);
        benchmark::DoNotOptimize(heights.rowAt(kRows * kRowHeight / 2));
    }
    state.SetItemsProcessed(state.iterations());
}

// A page of older rows loaded above while the user reads in the middle,
// and taken away again (so the table keeps its size).
void BM_TableViewInsertPageAbove(benchmark::State& state) {
    TableList list;
    const int page = static_cast<int>(state.range(0));
    list.bar()->setValue(list.bar()->maximum() / 2);
    paintNow();
    auto& heights = list.rows.heights;
    for (auto _ : state) {
        heights.insert(heights.begin(), static_cast<std::size_t>(page), kRowHeight);
        list.table->insertRows(0, page);
        paintNow();
        heights.erase(heights.begin(), heights.begin() + page);
        list.table->removeRows(0, page);
        paintNow();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}

}  // namespace

// Pixels per step: a wheel notch (60), a page (600).
BENCHMARK(BM_TableViewScroll)->Arg(60)->Arg(600);
BENCHMARK(BM_FloorListViewScroll)->Arg(60)->Arg(600);
BENCHMARK(BM_TableViewJump);
BENCHMARK(BM_FloorListViewJump);
BENCHMARK(BM_TableViewScrollBesideFloor)->Arg(60)->Arg(600)->Iterations(600);
BENCHMARK(BM_TableViewJumpBesideFloor)->Iterations(600);
BENCHMARK(BM_TableViewReloadData);
BENCHMARK(BM_TableViewHeightChange);
BENCHMARK(BM_RowHeightsChangeFloor);
BENCHMARK(BM_TableViewInsertPageAbove)->Arg(20);

int main(int argc, char** argv) { return tqbench::qtBenchMain(argc, argv); }
