// The message list view at 10,000 rows of mixed heights, scrolled a page at
// a time: each frame moves the view, makes the widgets of the rows that
// came into view (simple labels standing for bubbles, never reused), drops
// those that left, and paints. Reports the median and worst frame and the
// row widgets alive, beside a bare QListView of as many rows in the same
// run. Also the time to measure 10,000 row heights through the bubble base
// with injected size functions. Offscreen, with a main of its own.

#include <benchmark/benchmark.h>

#include <QtCore/QAbstractListModel>
#include <QtCore/QCoreApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "BenchBubbleTable.h"
#include "BenchFrames.h"
#include "BenchQtMain.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "UI/Chat/Bubble/TqBubbleDelegate.h"
#include "UI/Chat/Bubble/TqBubbleView.h"
#include "UI/Chat/Bubble/TqUserMsgUIModel.h"
#include "UI/Chat/Table/TqMessageListView.h"

namespace {

constexpr int kRows = 10000;
constexpr QSize kView(600, 640);

int heightOf(int row) { return 56 + (row * 37) % 160; }

// Runs the paint a scroll asked for, as the next frame would, and deletes
// the widgets of rows that left.
void nextFrame() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

class RowWidget final : public TqTableCellView {
public:
    explicit RowWidget(int row) {
        auto* label =
            new QLabel(QStringLiteral("消息 %1：明天上午十点的会议改到三楼会议室").arg(row), this);
        label->setGeometry(70, 12, 400, 24);
    }
};

class Rows final : public TqMessageRowSource {
public:
    int numberOfRows() override { return kRows; }
    int heightOfRow(int row) override { return heightOf(row); }
    TqTableCellView* makeViewForRow(int row) override { return new RowWidget(row); }
};

struct MessageList {
    Rows rows;
    TqMessageListView view;

    MessageList() {
        view.resize(kView);
        view.setRowSource(&rows);
        view.show();
        view.reloadData();
        QCoreApplication::processEvents();
        nextFrame();
    }
    QAbstractScrollArea* area() { return &view; }
    int widgetsAlive() const {
        return static_cast<int>(view.viewport()->findChildren<RowWidget*>().size());
    }
};

class FloorModel final : public QAbstractListModel {
public:
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kRows; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole) {
            return QStringLiteral("消息 %1：明天上午十点的会议改到三楼会议室").arg(index.row());
        }
        if (role == Qt::SizeHintRole) {
            return QSize(kView.width(), heightOf(index.row()));
        }
        return {};
    }
};

struct FloorList {
    QListView view;
    FloorModel model;

    FloorList() {
        view.resize(kView);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.setModel(&model);
        view.show();
        QCoreApplication::processEvents();
        nextFrame();
    }
    QAbstractScrollArea* area() { return &view; }
    int widgetsAlive() const { return 0; }
};

// A page down per frame, back to the top at the end; each frame timed.
template <class List>
void scrollPages(benchmark::State& state) {
    List list;
    int mostAlive = 0;
    tqbench::scrollPagesTimed(state, *list.area(), nextFrame,
                              [&] { mostAlive = std::max(mostAlive, list.widgetsAlive()); });
    state.counters["widgets_alive_max"] = mostAlive;
    state.counters["rows"] = kRows;
}

void BM_MessageListScrollPage(benchmark::State& state) { scrollPages<MessageList>(state); }
void BM_FloorListViewScrollPage(benchmark::State& state) { scrollPages<FloorList>(state); }

// A chat pane's table for the height computation.
// 10,000 rows of every kind measured from scratch: the class choice, the
// chat step and the rounding, with size functions that answer at once.
void BM_TenThousandRowHeights(benchmark::State& state) {
    TqBubbleClasses classes;
    for (const auto bubbleClass :
         {TqBubbleClass::kText, TqBubbleClass::kPicture, TqBubbleClass::kDocument,
          TqBubbleClass::kRichMedia, TqBubbleClass::kGroupSystem}) {
        classes.setSizeFunction(
            bubbleClass, [](TqUserMsgUIModel&, TqBubbleDelegate*, double maxWidth, double& width,
                            double& height, const auto&) {
                width = std::max(width, maxWidth * 0.5);
                height += 40.5;
            });
    }
    const std::int32_t kinds[] = {0, 0, 0, 1, 2, 32, 19, 0, 1, 25};
    std::vector<std::shared_ptr<TqUserMsgUIModel>> rows;
    for (int i = 0; i < kRows; ++i) {
        auto message = std::make_shared<TqModelUserMessage>();
        message->contentType = kinds[i % 10];
        message->direction = i % 3 == 0 ? 1 : 2;
        message->sender = "u" + std::to_string(i % 7);
        message->mimeType = i % 2 ? "image/png" : "application/pdf";
        auto row = std::make_shared<TqUserMsgUIModel>();
        row->userMsg = std::move(message);
        row->showTime = i % 11 == 0;
        rows.push_back(std::move(row));
    }
    tqbench::ChatBubbleTable table;
    for (auto _ : state) {
        double total = 0;
        for (const auto& row : rows) {
            row->msgHeight = 0;
            total += TqBubbleView::calcHeightWithTableView(kView.width(), *row, nullptr, &table,
                                                           classes);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_MessageListScrollPage)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorListViewScrollPage)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TenThousandRowHeights)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return tqbench::qtBenchMain(argc, argv); }
