// A frame of a member-like list: 200 rows painted through TqTableView into
// offscreen images, each row an avatar with the "not registered" badge
// label over it, an unread badge and a name label, beside the same table
// whose rows are empty cells (the floor: the table, its row widgets and
// the painting of the image alone). The avatar is a plain square the cell
// paints itself, as a list's cell does with what needs no widget of its
// own (a widget per piece costs the frame more than its drawing).

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QBackingStore>
#include <QtGui/QImage>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <cstdlib>
#include <memory>
#include <type_traits>

#include "BenchQtMain.h"
#include "Controls/TqKit.h"
#include "Controls/TqKitLabelView.h"
#include "UI/NSUIControl/TqBadgeView.h"
#include "UI/NSUIControl/TqTableView.h"

namespace {

constexpr int kRows = 200;
constexpr int kRowHeight = 40;
constexpr int kAvatar = 30;
constexpr QRect kAvatarFrame(8, 5, kAvatar, kAvatar);
// The table shows all its rows; a frame paints them page by page into a
// screen-high image (as a screen would). One image as high as all the rows
// would measure Qt's set-up of clipping per widget over 8000 scan lines
// instead of the rows.
constexpr QSize kTableSize(280, kRows* kRowHeight);
constexpr QSize kPageSize(280, 800);
constexpr int kPages = kTableSize.height() / kPageSize.height();

// Which pieces the rows carry (all of them for the measured frame; the
// others show what each piece costs).
enum Piece { kUnregistered = 1, kUnread = 2, kName = 4, kAll = 7 };
int gPieces = kAll;

class MemberCell : public TqTableCellView {
public:
    void show(int row) {
        name_->setText(QStringLiteral("同事 %1 (研发部)").arg(row));
        badge_->setUnReadCount(row % 120);
        name_->setGeometry(48, 12, name_->intrinsicContentSize().width(),
                           name_->intrinsicContentSize().height());
        unregistered_->setVisible((gPieces & kUnregistered) != 0);
        badge_->setVisible((gPieces & kUnread) != 0 && row % 120 != 0);
        name_->setVisible((gPieces & kName) != 0);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        if (event->rect().intersects(kAvatarFrame)) {
            QPainter(this).fillRect(kAvatarFrame, QColor(90, 140, 200));
        }
    }

    void setUp() override {
        unregistered_ = new TqKitLabelView(this);
        unregistered_->setDefaultRegisteredProperty(kAvatar);
        unregistered_->move(kAvatarFrame.topLeft() + unregistered_->pos());
        unregistered_->setText(tq::uiText("未注册"));
        badge_ = new TqBadgeView(this, 0);
        badge_->move(30, 2);
        name_ = new TqKitLabelView(this);
        name_->setFont(tq::kitFont(13));
        name_->setBackgroundColor(QColor(Qt::white));
    }

private:
    TqKitLabelView* unregistered_ = nullptr;
    TqBadgeView* badge_ = nullptr;
    TqKitLabelView* name_ = nullptr;
};

class EmptyCell : public TqTableCellView {};

template <class Cell>
class Rows : public TqTableViewDataSource {
public:
    int numberOfRows(TqTableView&) override { return kRows; }
    int heightOfRow(TqTableView&, int) override { return kRowHeight; }
    TqTableCellView* viewForRow(TqTableView& table, int row) override {
        auto* cell = table.makeView<Cell>(QStringLiteral("Cell"));
        if constexpr (std::is_same_v<Cell, MemberCell>) {
            cell->show(row);
        }
        return cell;
    }
};

// Where a frame goes: an image of our own (QWidget::render), or the
// window's backing store as the screen gets it (repaint; on the offscreen
// platform an opaque RGB32 image, as on most screens).
enum class Target { Image, Screen };

template <class Cell>
void paintFrames(benchmark::State& state, Target target) {
    auto window = std::make_unique<QWidget>();
    window->resize(kTableSize);
    auto* table = new TqTableView(window.get());
    table->setGeometry(QRect(QPoint(), kTableSize));
    Rows<Cell> rows;
    table->setDataSource(&rows);
    table->reloadData();
    window->show();
    QCoreApplication::processEvents();
    QImage frame(kPageSize, QImage::Format_ARGB32_Premultiplied);
    const auto paintAllRows = [&] {
        for (int page = 0; page < kPages; ++page) {
            const QRect shown(QPoint(0, page * kPageSize.height()), kPageSize);
            if (target == Target::Image) {
                frame.fill(Qt::white);
                window->render(&frame, QPoint(), QRegion(shown));
                benchmark::DoNotOptimize(frame.constBits());
            } else {
                window->repaint(shown);
                benchmark::DoNotOptimize(window->backingStore()->paintDevice());
            }
        }
    };
    paintAllRows();  // fonts and glyph caches are loaded once, not measured
    for (auto _ : state) {
        paintAllRows();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["rows"] = kRows;
}

void BM_MemberRowsPaint(benchmark::State& state) {
    gPieces = static_cast<int>(state.range(0));
    paintFrames<MemberCell>(state, Target::Image);
}
void BM_EmptyRowsPaintFloor(benchmark::State& state) {
    paintFrames<EmptyCell>(state, Target::Image);
}
void BM_MemberRowsRepaintOnScreen(benchmark::State& state) {
    gPieces = kAll;
    paintFrames<MemberCell>(state, Target::Screen);
}
void BM_EmptyRowsRepaintOnScreenFloor(benchmark::State& state) {
    paintFrames<EmptyCell>(state, Target::Screen);
}

}  // namespace

// The argument: the pieces a row carries (7 = all).
BENCHMARK(BM_MemberRowsPaint)
    ->Arg(kAll)
    ->Arg(kUnregistered)
    ->Arg(kUnread)
    ->Arg(kName)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyRowsPaintFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemberRowsRepaintOnScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyRowsRepaintOnScreenFloor)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return tqbench::qtBenchMain(argc, argv); }
