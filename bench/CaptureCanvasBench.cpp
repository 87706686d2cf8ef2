// The capture canvas's hot paths, offscreen:
// - one drag frame over a screenshot (the selection moved a few points: its
//   bright part, border, handles, size tip and tool bar repainted), beside a
//   bare QPainter::drawImage of the same region of the screenshot;
// - pixelating a selection for the mosaic brush, beside a bare loop over
//   the same bytes that copies each block's first pixel;
// - a mosaic stroke painted move by move (each move's stroke and repaint),
//   reporting the slowest move.
// The argument is the size (the first, smallest, for a quick run).

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QRegion>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "BenchQtMain.h"
#include "UI/ScreenCapture/TqCaptureMosaic.h"
#include "UI/ScreenCapture/TqCaptureSizeTip.h"
#include "UI/ScreenCapture/TqCaptureToolBar.h"
#include "UI/ScreenCapture/TqCaptureTypes.h"
#include "UI/ScreenCapture/TqCaptureView.h"

namespace {

class BenchCaptureState final : public TqCaptureStateSource {
public:
    std::int64_t captureState() const override { return state; }
    std::int32_t drawType() const override { return tool; }
    std::int64_t state = kTqCaptureSelected;
    std::int32_t tool = kTqCaptureToolMosaic;
};

QSize screenOf(std::int64_t arg) { return arg == 0 ? QSize(640, 360) : QSize(2560, 1440); }

QImage screenshotOf(QSize size) {
    QImage shot(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(shot.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            row[x] = qRgb(x % 256, y % 256, (x * 7 + y * 3) % 256);
        }
    }
    return shot;
}

QImage darkened(const QImage& shot) {
    QImage dark = shot;
    QPainter painter(&dark);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(dark.rect(), QColor::fromRgbF(0, 0, 0, 0.33f));
    return dark;
}

// What changes on screen when the selection moves: around the old and the
// new selection (border and handles) and the tip's and tool bar's places.
QRegion dragFrameRegion(TqCaptureView& canvas, const QRectF& from) {
    const auto around = [](const QRectF& r) { return r.adjusted(-7, -7, 7, 7).toAlignedRect(); };
    QRegion region(around(from));
    region += around(canvas.selection());
    return region;
}

struct DragRig {
    explicit DragRig(QSize size)
        : shot(screenshotOf(size)),
          canvas(&state),
          target(size, QImage::Format_ARGB32_Premultiplied) {
        canvas.resize(size);
        canvas.setBackgroundImage(darkened(shot));
        canvas.setupTrackingArea(canvas.rect());
        canvas.setupTool();
        canvas.setImage(shot);
        selection =
            QRectF(size.width() / 5, size.height() / 5, size.width() / 3, size.height() / 3);
        canvas.setDrawingRect(selection);
        canvas.showToolkit();
        canvas.showTip();
        target.fill(Qt::black);
    }
    // Moves the selection by a step and answers the region to repaint.
    QRegion step(int i) {
        const QRectF from = canvas.selection();
        const QRect tipBefore = canvas.tipView()->geometry();
        const QRect barBefore = canvas.toolContainer()->geometry();
        const qreal dx = (i % 20 < 10) ? 3 : -3;
        canvas.setDrawingRect(canvas.drawingRect().translated(dx, 2 * (i % 2) - 1));
        QRegion region = dragFrameRegion(canvas, from);
        region += tipBefore.united(canvas.tipView()->geometry());
        if (!canvas.toolContainer()->isHidden()) {
            region += barBefore.united(canvas.toolContainer()->geometry());
        }
        return region;
    }

    BenchCaptureState state;
    QImage shot;
    TqCaptureView canvas;
    QImage target;
    QRectF selection;
};

// A drag frame: the tool bar is hidden while the button is down (it shows
// again on the release); with the second argument 1 it stays shown.
void BM_CaptureDragFrame(benchmark::State& state) {
    DragRig rig(screenOf(state.range(0)));
    if (state.range(1) == 0) {
        rig.canvas.hideToolkit();
    }
    std::int64_t pixels = 0;
    int i = 0;
    for (auto _ : state) {
        const QRegion region = rig.step(i++);
        // The canvas and its children painted where the region is.
        QPainter painter(&rig.target);
        rig.canvas.render(&painter, region.boundingRect().topLeft(), region, QWidget::DrawChildren);
        pixels += region.boundingRect().width() * region.boundingRect().height();
    }
    state.counters["pixels/frame"] = static_cast<double>(pixels) / static_cast<double>(i);
}

void BM_CaptureDragFrameFloor(benchmark::State& state) {
    DragRig rig(screenOf(state.range(0)));
    if (state.range(1) == 0) {
        rig.canvas.hideToolkit();
    }
    const QImage dark = rig.canvas.backgroundImage();
    int i = 0;
    for (auto _ : state) {
        const QRegion region = rig.step(i++);
        QPainter painter(&rig.target);
        for (const QRect& rect : region) {
            painter.drawImage(rect, dark, rect);
        }
    }
}

QSize selectionOf(std::int64_t arg) { return arg == 0 ? QSize(320, 180) : QSize(1920, 1080); }

void BM_CapturePixelate(benchmark::State& state) {
    const QImage part = screenshotOf(selectionOf(state.range(0)));
    for (auto _ : state) {
        QImage mosaic = tq::capture::transToMosaicImage(part, tq::capture::kMosaicBlock);
        benchmark::DoNotOptimize(mosaic.constBits());
    }
}

// The floor: a new picture filled by a plain loop over the same bytes.
void BM_CapturePixelateFloor(benchmark::State& state) {
    const QImage part = screenshotOf(selectionOf(state.range(0)));
    constexpr int kBlock = tq::capture::kMosaicBlock;
    for (auto _ : state) {
        QImage mosaic(part.size(), part.format());
        const int width = part.width();
        const auto rowBytes = static_cast<std::size_t>(width) * 4;
        for (int y = 0; y < part.height(); ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(mosaic.scanLine(y));
            if (y % kBlock != 0) {
                std::memcpy(row, mosaic.constScanLine(y - 1), rowBytes);
                continue;
            }
            const auto* from = reinterpret_cast<const std::uint32_t*>(part.constScanLine(y));
            for (int x = 0; x < width; x += kBlock) {
                std::fill(row + x, row + std::min(x + kBlock, width), from[x]);
            }
        }
        benchmark::DoNotOptimize(mosaic.constBits());
    }
}

// A stroke of N moves with the mosaic brush over a 2560 x 1440 screen's
// selection, each move stroked and its part of the canvas repainted.
void BM_CaptureMosaicStrokeMoves(benchmark::State& state) {
    const int moves = static_cast<int>(state.range(0));
    double slowest = 0;
    double total = 0;
    std::int64_t counted = 0;
    std::vector<double> times;
    for (auto _ : state) {
        state.PauseTiming();
        DragRig rig(screenOf(1));
        rig.state.state = kTqCaptureEditing;
        rig.canvas.setupDrawPath();
        rig.canvas.createImageLayer();
        const QPointF origin = rig.selection.topLeft() + QPointF(20, 20);
        rig.canvas.addStartPoint(origin);
        state.ResumeTiming();
        for (int m = 1; m <= moves; ++m) {
            const auto start = std::chrono::steady_clock::now();
            const QPointF point = origin + QPointF(m * 3.0, (m % 40) * 4.0);
            const QRect before = QRectF(point - QPointF(12, 12), QSizeF(24, 24)).toAlignedRect();
            rig.canvas.addMovePoint(point);
            rig.canvas.render(&rig.target, before.topLeft(),
                              QRegion(before.adjusted(-8, -8, 8, 8)));
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            slowest = std::max(slowest, ms);
            times.push_back(ms);
            total += ms;
            ++counted;
        }
        rig.canvas.addEndPoint(origin);
    }
    std::sort(times.begin(), times.end());
    state.counters["slowest_move_ms"] = slowest;
    state.counters["p99_move_ms"] = times.empty() ? 0 : times[times.size() * 99 / 100];
    state.counters["mean_move_ms"] = counted ? total / static_cast<double>(counted) : 0;
}

}  // namespace

BENCHMARK(BM_CaptureDragFrame)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaptureDragFrameFloor)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CapturePixelate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CapturePixelateFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaptureMosaicStrokeMoves)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return tqbench::qtBenchMain(argc, argv); }
