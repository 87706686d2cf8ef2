// The image viewer opening a photo: from its file on this machine to the
// first paint of the picture fitted in a window of at most 1280 × 800 (an
// offscreen screen of 1422 × 889, whose 90 % the window keeps within),
// through viewBigImages as the chat calls it: the decode on a worker at the
// size shown, the window sized, the fit, the paint. The floor, in the same
// run: a bare QImageReader decoding the same file with setScaledSize to the
// same size on the calling thread. The viewer's figure carries its ratio to
// the floor of its size.
//
// Meanwhile an event-loop probe records the longest span the GUI thread
// spends between two waits of its event loop, from the call until the
// whole picture (decoded next, for zooming in) is held; the memory the
// viewer holds for the picture (both decodes) is reported too. Sizes: 1
// and 24 megapixels (3:2 photos with grain, JPEG at quality 85).

#include <benchmark/benchmark.h>

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QImageReader>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "BenchHome.h"
#include "BenchQtMain.h"
#include "TqProtocol/UserMessage/TqModelAttachmentFile.h"
#include "UI/ImageViewer/TqImageViewWindowController.h"
#include "UI/ImageViewer/TqImageViewerGeometry.h"
#include "UI/ImageViewer/TqImageViewerServices.h"
#include "UI/NSUIControl/TqResizableWindow.h"
#include "UI/Platform/TqQtMainThread.h"
#include "UI/Platform/TqWorkerTask.h"

namespace {

using ViewerClock = std::chrono::steady_clock;

constexpr QSize kViewerScreen(1422, 889);

// A photo of `megapixels` at 3:2 with a grain that compresses as a photo
// does, written once per size.
std::string viewerPhoto(int megapixels) {
    static std::map<int, std::string> made;
    if (auto found = made.find(megapixels); found != made.end()) {
        return found->second;
    }
    const int width = static_cast<int>(std::lround(std::sqrt(megapixels * 1e6 * 1.5)));
    const QSize size(width, width * 2 / 3);
    QImage image(size, QImage::Format_RGB32);
    std::minstd_rand grain(static_cast<unsigned>(megapixels) * 7919u + 1u);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int noise = static_cast<int>(grain() % 40);
            line[x] = qRgb((x * 255 / size.width() + noise) % 256,
                           (y * 255 / size.height() + noise) % 256, (x / 7 + y / 5) % 200 + noise);
        }
    }
    const std::string path =
        (tqbench::benchHome() / ("photo-" + std::to_string(megapixels) + "mp.jpg")).string();
    image.save(QString::fromStdString(path), "JPEG", 85);
    made[megapixels] = path;
    return path;
}

// The size the viewer shows a photo at on the bench's screen: the floor
// decodes to it.
QSize viewerShownSize(QSize picture) {
    TqImageZoom zoom;
    zoom.setImageSize(picture);
    const QRect frame =
        tq::imageviewer::suitableWindowFrame(picture, QRect(QPoint(0, 0), kViewerScreen));
    return tq::imageviewer::decodeSize(picture, zoom.fitFactor(frame.size(), false), 1.0);
}

// Decodes as the application's services do; nothing else is asked here.
class BenchViewerServices final : public TqImageViewerServices {
public:
    void downloadResource(const std::string&, const Org&, DownloadDone, DownloadProgress) override {
    }
    void decodePicture(TqViewerDecodeRequest request, QObject* context,
                       std::function<void(TqViewerPicture)> done) override {
        tq::runOnWorker(
            context,
            [request = std::move(request)] { return tq::imageviewer::decodePicture(request); },
            std::move(done));
    }
    void forwardPicture(const TqModelAttachmentFile&, const Org&, QWidget*) override {}
    void chooseSavePath(const std::string&, QWidget*,
                        std::function<void(std::optional<std::string>)>) override {}
    bool copyFile(const std::filesystem::path&, const std::filesystem::path&) override {
        return false;
    }
    std::string downloadFolder() override { return {}; }
    void startAccessing(const std::string&) override {}
    void stopAccessing(const std::string&) override {}
};

// The longest span the GUI thread spends between two waits of its event
// loop while armed (a span begins with the first event delivered after a
// wait and ends when the dispatcher is about to wait again).
class ViewerStallProbe final : public QObject {
public:
    ViewerStallProbe() {
        QCoreApplication::instance()->installEventFilter(this);
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                &ViewerStallProbe::blocking, Qt::DirectConnection);
    }
    ~ViewerStallProbe() override { QCoreApplication::instance()->removeEventFilter(this); }

    void note(double spanMs, double cpuMs) {
        longest = std::max(longest, spanMs);
        longestCpu = std::max(longestCpu, cpuMs);
    }

    // The GUI thread's own processor time, which a loaded machine's other
    // work does not add to.
    static double threadCpuMs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    }

    double longest = 0;
    double longestCpu = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!busy_) {
            busy_ = true;
            since_ = ViewerClock::now();
            sinceCpu_ = threadCpuMs();
            events_.clear();
        }
        if (trace_ && events_.size() < 12) {
            events_ += std::string(" ") + watched->metaObject()->className() + "/" +
                       std::to_string(static_cast<int>(event->type()));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void blocking() {
        if (busy_) {
            busy_ = false;
            const double span =
                std::chrono::duration<double, std::milli>(ViewerClock::now() - since_).count();
            const double cpu = threadCpuMs() - sinceCpu_;
            note(span, cpu);
            if (trace_ && span > 8) {
                std::fprintf(stderr, "span %.1f ms (%.1f ms processor):%s\n", span, cpu,
                             events_.c_str());
            }
        }
    }

    bool busy_ = false;
    ViewerClock::time_point since_;
    double sinceCpu_ = 0;
    // With TQ_STALL_TRACE set, spans above 8 ms are printed with their
    // first events.
    const bool trace_ = std::getenv("TQ_STALL_TRACE") != nullptr;
    std::string events_;
};

// Watches the picture view for the moment its picture is set (the view
// shown again with it) and its first paint with it.
class ViewerPaintWatch final : public QObject {
public:
    explicit ViewerPaintWatch(TqIKImageView& view) : view_(view) {
        view.installEventFilter(this);
        view.viewport()->installEventFilter(this);
    }
    ~ViewerPaintWatch() override {
        view_.viewport()->removeEventFilter(this);
        view_.removeEventFilter(this);
    }

    bool painted = false;
    std::optional<ViewerClock::time_point> shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &view_ && event->type() == QEvent::Show && view_.hasImage() && !shown) {
            shown = ViewerClock::now();
        }
        if (watched == view_.viewport() && event->type() == QEvent::Paint && view_.hasImage()) {
            painted = true;
        }
        return false;
    }

private:
    TqIKImageView& view_;
};

// Runs the loop until `done` holds when it is about to wait (what it
// painted is then flushed).
bool runViewerLoopUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    bool reached = false;
    const auto connection = QObject::connect(QAbstractEventDispatcher::instance(),
                                             &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
                                                 if (!reached && done()) {
                                                     reached = true;
                                                     loop.quit();
                                                 }
                                             });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    if (!done()) {
        loop.exec();
    } else {
        reached = true;
    }
    QObject::disconnect(connection);
    return reached;
}

// Made with the main queue and ended before the application object.
TqImageViewWindowController* g_benchViewer = nullptr;

TqImageViewWindowController& benchViewer() { return *g_benchViewer; }

std::map<int, double>& viewerFloors() {
    static std::map<int, double> floors;
    return floors;
}

void BM_ScaledDecodeFloor(benchmark::State& state) {
    const int megapixels = static_cast<int>(state.range(0));
    const std::string path = viewerPhoto(megapixels);
    const QSize picture = QImageReader(QString::fromStdString(path)).size();
    const QSize target = viewerShownSize(picture);
    double total = 0;
    for (auto _ : state) {
        const auto start = ViewerClock::now();
        QImageReader reader(QString::fromStdString(path));
        reader.setScaledSize(target);
        QImage image = reader.read();
        benchmark::DoNotOptimize(image);
        total += std::chrono::duration<double, std::milli>(ViewerClock::now() - start).count();
    }
    viewerFloors()[megapixels] = total / static_cast<double>(state.iterations());
    state.counters["shown_width"] = target.width();
    state.counters["shown_height"] = target.height();
}

void BM_ViewerFirstPaintedFit(benchmark::State& state) {
    const int megapixels = static_cast<int>(state.range(0));
    const std::string path = viewerPhoto(megapixels);
    TqImageViewWindowController& viewer = benchViewer();
    const std::vector<TqModelAttachmentFile> pictures = {
        TqModelAttachmentFile(path, std::nullopt, "image/jpeg")};
    ViewerPaintWatch watch(*viewer.imageView());
    // The window made, shown and sized once beforehand, as after the first
    // picture a user opened.
    viewer.viewBigImages(pictures, 0, "bench");
    runViewerLoopUntil([&] { return !viewer.imageView()->fullImage().isNull(); });
    double total = 0;
    double decoded = 0;
    double longestStall = 0;
    double longestStallCpu = 0;
    double heldMiB = 0;
    bool failed = false;
    for (auto _ : state) {
        ViewerStallProbe probe;
        watch.painted = false;
        watch.shown.reset();
        const auto start = ViewerClock::now();
        const double startCpu = ViewerStallProbe::threadCpuMs();
        viewer.viewBigImages(pictures, 0, "bench");
        probe.note(std::chrono::duration<double, std::milli>(ViewerClock::now() - start).count(),
                   ViewerStallProbe::threadCpuMs() - startCpu);

        failed = failed || !runViewerLoopUntil([&] { return watch.painted; });
        total += std::chrono::duration<double, std::milli>(ViewerClock::now() - start).count();
        if (watch.shown) {
            decoded += std::chrono::duration<double, std::milli>(*watch.shown - start).count();
        }
        // The whole picture follows for zooming in: its arrival counts for
        // the stalls, not for the time.
        state.PauseTiming();
        failed = failed || !runViewerLoopUntil([&] {
                     const TqIKImageView* view = viewer.imageView();
                     return !view->fullImage().isNull() ||
                            view->shownImage().size() ==
                                tq::imageviewer::fullDecodeSize(view->imageSize());
                 });
        longestStall = std::max(longestStall, probe.longest);
        longestStallCpu = std::max(longestStallCpu, probe.longestCpu);
        heldMiB = static_cast<double>(viewer.imageView()->bytesHeld()) / (1 << 20);
        state.ResumeTiming();
    }
    if (failed) {
        state.SkipWithError("the picture was never painted");
        return;
    }
    const double mean = total / static_cast<double>(state.iterations());
    state.counters["first_paint_ms"] = mean;
    // Of it: until the picture was in the view (the decode and its way
    // back); the rest is the window's sizing and paint.
    state.counters["in_view_ms"] = decoded / static_cast<double>(state.iterations());
    if (const auto floor = viewerFloors().find(megapixels); floor != viewerFloors().end()) {
        state.counters["floor_ms"] = floor->second;
        state.counters["ratio"] = mean / floor->second;
    }
    state.counters["longest_stall_ms"] = longestStall;
    state.counters["longest_stall_cpu_ms"] = longestStallCpu;
    state.counters["held_mib"] = heldMiB;
    state.counters["window_width"] = viewer.viewerWindow()->width();
    state.counters["window_height"] = viewer.viewerWindow()->height();
}

// The floor first: the viewer's ratio needs it. The smallest size first.
BENCHMARK(BM_ScaledDecodeFloor)->Arg(1)->Arg(24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewerFirstPaintedFit)->Arg(1)->Arg(24)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The plain Unix dispatcher says when it is about to wait each time
    // round, which the probe needs; a screen whose 90 % is 1280 × 800.
    ::setenv("QT_NO_GLIB", "1", 1);
    const auto screens = tqbench::benchHome() / "screens.json";
    std::ofstream(screens) << R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": )"
                           << kViewerScreen.width() << R"(, "height": )" << kViewerScreen.height()
                           << R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens.string()).c_str(), 0);
    return tqbench::qtBenchMain(argc, argv, [] {
        struct Kept {
            std::shared_ptr<TqQtMainExecutor> mainQueue = TqQtMainExecutor::install();
            std::unique_ptr<TqImageViewWindowController> viewer =
                std::make_unique<TqImageViewWindowController>(
                    std::make_shared<BenchViewerServices>());
            ~Kept() {
                viewer.reset();
                mainQueue->stop();
            }
        };
        auto kept = std::make_shared<Kept>();
        g_benchViewer = kept->viewer.get();
        return std::shared_ptr<void>(kept);
    });
}
