// Screen capture on an X display of 2560 x 1440 (the test rig's Xvfb; the
// benchmark runs itself again inside it):
// - from the start of a capture to its panel's first paint (the window
//   list, the screenshot, its darkened copy, the panel shown and grabbed),
//   beside a bare QScreen::grabWindow(0) of the same screen;
// - the hover hit test over the window list per pointer move (the argument:
//   the number of windows, the smallest first).

#include <benchmark/benchmark.h>

#include <QtCore/QElapsedTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>

#include <cstdlib>
#include <random>
#include <vector>

#include "BenchHome.h"
#include "BenchProcess.h"
#include "BenchSmoke.h"
#include "UI/Platform/TqQtMainThread.h"
#include "UI/ScreenCapture/TqCaptureManager.h"
#include "UI/ScreenCapture/TqCaptureUtil.h"
#include "UI/ScreenCapture/TqCaptureView.h"
#include "UI/ScreenCapture/TqCaptureWindowController.h"

namespace {

// Notes the first paint of the canvas it watches.
class CapturePaintWatch final : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted = true;
        }
        return false;
    }
};

void BM_CaptureStartToFirstPaint(benchmark::State& state) {
    TqCaptureManager manager(TqCaptureDesktop::standard());
    CapturePaintWatch watch;
    for (auto _ : state) {
        watch.painted = false;
        manager.startCaptureWithDelegate([](const QImage&, const QByteArray&) {});
        if (manager.windowControllerArray().empty()) {
            state.SkipWithError("no capture started (no X11 display?)");
            return;
        }
        manager.windowControllerArray().front()->snipView()->installEventFilter(&watch);
        while (!watch.painted) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        state.PauseTiming();
        manager.endCapture(QImage(), QByteArray());
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    const QSize size = QGuiApplication::primaryScreen()->geometry().size();
    state.counters["width"] = size.width();
    state.counters["height"] = size.height();
}

void BM_CaptureStartFloorGrabWindow(benchmark::State& state) {
    QScreen* screen = QGuiApplication::primaryScreen();
    for (auto _ : state) {
        QPixmap shot = screen->grabWindow(0);
        benchmark::DoNotOptimize(shot.cacheKey());
    }
}

// For scale: the grab and a bare frameless window of the screen's size
// showing it, to its first paint (what any full-screen picture costs).
class BareCapturePanel final : public QWidget {
public:
    explicit BareCapturePanel(QImage picture)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint),
          picture_(std::move(picture)) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    bool painted = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).drawImage(0, 0, picture_);
        painted = true;
    }

private:
    QImage picture_;
};

void BM_CaptureStartFloorGrabAndShow(benchmark::State& state) {
    QScreen* screen = QGuiApplication::primaryScreen();
    for (auto _ : state) {
        BareCapturePanel panel(screen->grabWindow(0).toImage());
        panel.setGeometry(screen->geometry());
        panel.show();
        while (!panel.painted) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        state.PauseTiming();
        panel.hide();
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
        }
        state.ResumeTiming();
    }
}

void BM_CaptureHoverHitTest(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::mt19937 random(7);
    std::uniform_int_distribution<int> x(0, 2200), y(0, 1200), w(80, 900), h(60, 700);
    std::vector<TqCaptureWindowInfo> windows;
    for (int i = 0; i < count; ++i) {
        windows.push_back(
            {QRectF(x(random), y(random), w(random), h(random)), i % 17 == 0 ? 20 : 0});
    }
    windows.push_back({QRectF(0, 0, 2560, 1440), -1});
    const QRectF screen(0, 0, 2560, 1440);
    int i = 0;
    for (auto _ : state) {
        // The pointer sweeps the screen; a point under no window walks the
        // whole list.
        const QPointF pointer((i * 37) % 2560, (i * 23) % 1440);
        benchmark::DoNotOptimize(tq::capture::hoverRect(windows, pointer, screen, 1440));
        ++i;
    }
}

}  // namespace

BENCHMARK(BM_CaptureStartToFirstPaint)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(tqbench::smokeSize(10, 2));
BENCHMARK(BM_CaptureStartFloorGrabWindow)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(tqbench::smokeSize(10, 2));
BENCHMARK(BM_CaptureStartFloorGrabAndShow)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(tqbench::smokeSize(10, 2));
BENCHMARK(BM_CaptureHoverHitTest)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    ::setenv("TQ_RIG_SCREEN", "2560x1440x24", 0);
    if (int exitCode = 0; !tqbench::runInsideRig(argc, argv, TQ_BENCH_RIG, exitCode)) {
        return exitCode;
    }
    tqbench::benchHome();
    QApplication app(argc, argv);
    const auto mainQueue = TqQtMainExecutor::install();
    const int result = tqbench::runBenchmarks(argc, argv);
    mainQueue->stop();
    return result;
}
