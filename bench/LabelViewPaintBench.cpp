// A frame of a member-like list: 200 rows painted through TqTableView into
// offscreen images, each row an avatar with the "not registered" badge
// label over it, an unread badge and a name label, beside the same table
// whose rows are empty cells (the floor: the table, its row widgets and
// the painting of the image alone), and beside rows whose cell paints the
// same pieces itself with Qt alone, as a careful caller would (its texts
// laid out once). The avatar is a plain square the cell paints itself, as a
// list's cell does with what needs no widget of its own (a widget per piece
// costs the frame more than its drawing).
// BM_MemberRowsRepaintOnScreenBesideFloors repaints the three tables in
// turn and prints `ratio` (against the empty rows; goal at most 3) and
// `careful_ratio` (against the painted cells).

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QBackingStore>
#include <QtGui/QImage>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QStaticText>
#include <QtWidgets/QApplication>

#include <cstdlib>
#include <memory>
#include <type_traits>

#include "BenchQtMain.h"
#include "BenchSideBySide.h"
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

// The same pieces painted by the cell itself: the avatar, the red band
// with its text, the badge's capsule and number, the name on white.
class PaintedMemberCell : public TqTableCellView {
public:
    void show(int row) {
        name_.setText(QStringLiteral("同事 %1 (研发部)").arg(row));
        name_.prepare(QTransform(), nameFont_);
        const int count = row % 120;
        badge_.setText(count == 0   ? QString()
                       : count > 99 ? QStringLiteral("\u2026")
                                    : QString::number(count));
        badge_.prepare(QTransform(), badgeFont_);
        badgeWidth_ = badge_.text().size() == 1 ? 16 : 21;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(kAvatarFrame, QColor(90, 140, 200));
        const QRect band(kAvatarFrame.left(), kAvatarFrame.bottom() + 1 - 9, kAvatar, 9);
        painter.fillRect(band, QColor(225, 99, 99));
        painter.setPen(Qt::white);
        painter.setFont(bandFont_);
        painter.drawStaticText(
            QPointF(band.left() + (band.width() - unregistered_.size().width()) / 2,
                    band.top() + (band.height() - unregistered_.size().height()) / 2),
            unregistered_);
        const QSizeF nameSize = name_.size();
        painter.fillRect(QRectF(QPointF(48, 12), nameSize), Qt::white);
        painter.setPen(QColor(0x33, 0x33, 0x33));
        painter.setFont(nameFont_);
        painter.drawStaticText(QPointF(48, 12), name_);
        if (!badge_.text().isEmpty()) {
            const QRectF capsule(30, 2, badgeWidth_, 16);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(242, 65, 66));
            painter.drawRoundedRect(capsule, 8, 8);
            painter.setPen(Qt::white);
            painter.setFont(badgeFont_);
            painter.drawStaticText(
                QPointF(capsule.left() + (capsule.width() - badge_.size().width()) / 2,
                        capsule.top() + (capsule.height() - badge_.size().height()) / 2),
                badge_);
        }
    }

    void setUp() override {
        for (QStaticText* text : {&unregistered_, &name_, &badge_}) {
            text->setTextFormat(Qt::PlainText);
        }
        unregistered_.setText(tq::uiText("未注册"));
        unregistered_.prepare(QTransform(), bandFont_);
    }

private:
    QFont bandFont_ = tq::kitFont(7);
    QFont nameFont_ = tq::kitFont(13);
    QFont badgeFont_ = tq::kitFont(11, QFont::Bold);
    QStaticText unregistered_;
    QStaticText name_;
    QStaticText badge_;
    qreal badgeWidth_ = 16;
};

template <class Cell>
class Rows : public TqTableViewDataSource {
public:
    int numberOfRows(TqTableView&) override { return kRows; }
    int heightOfRow(TqTableView&, int) override { return kRowHeight; }
    TqTableCellView* viewForRow(TqTableView& table, int row) override {
        auto* cell = table.makeView<Cell>(QStringLiteral("Cell"));
        if constexpr (!std::is_same_v<Cell, EmptyCell>) {
            cell->show(row);
        }
        return cell;
    }
};

// Where a frame goes: an image of our own (QWidget::render), or the
// window's backing store as the screen gets it (repaint; on the offscreen
// platform an opaque RGB32 image, as on most screens).
enum class Target { Image, Screen };

// A table of 200 rows of `Cell` in a window of its own, and one frame of
// it: every row painted page by page.
template <class Cell>
struct MemberTable {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    TqTableView* table = new TqTableView(window.get());
    Rows<Cell> rows;
    QImage frame{kPageSize, QImage::Format_ARGB32_Premultiplied};

    MemberTable() {
        window->resize(kTableSize);
        table->setGeometry(QRect(QPoint(), kTableSize));
        table->setDataSource(&rows);
        table->reloadData();
        window->show();
        QCoreApplication::processEvents();
    }

    void paintAllRows(Target target) {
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
    }
};

template <class Cell>
void paintFrames(benchmark::State& state, Target target) {
    MemberTable<Cell> table;
    table.paintAllRows(target);  // fonts and glyph caches are loaded once, not measured
    for (auto _ : state) {
        table.paintAllRows(target);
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
void BM_PaintedRowsRepaintOnScreenFloor(benchmark::State& state) {
    paintFrames<PaintedMemberCell>(state, Target::Screen);
}

// The three tables repainted in turn.
void BM_MemberRowsRepaintOnScreenBesideFloors(benchmark::State& state) {
    gPieces = kAll;
    MemberTable<MemberCell> ours;
    MemberTable<EmptyCell> empty;
    MemberTable<PaintedMemberCell> painted;
    ours.paintAllRows(Target::Screen);
    empty.paintAllRows(Target::Screen);
    painted.paintAllRows(Target::Screen);
    tqbench::SideBySide().run(state, [&] { ours.paintAllRows(Target::Screen); },
                              {{"floor", [&] { empty.paintAllRows(Target::Screen); }},
                               {"careful", [&] { painted.paintAllRows(Target::Screen); }}});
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
BENCHMARK(BM_PaintedRowsRepaintOnScreenFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemberRowsRepaintOnScreenBesideFloors)->Iterations(300)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return tqbench::qtBenchMain(argc, argv); }
