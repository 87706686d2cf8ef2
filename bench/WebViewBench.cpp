// The web view controller and the in-app browser up to a page's first
// paint: a page of the application's own from the controller's
// loadFileUrl, beside a bare QWebEngineView loading the same file in the
// same run (the floor); and the browser window's showBrowserWindow with a
// page of a loopback server. The page marks its first paint in its title
// after two animation frames past its load, which both pages report the
// same way. The engine's start is outside the timed part (a page is
// loaded once before). Under the Xvfb and session-bus rig of the tests,
// the engine without its sandbox and graphics processor, as in its tests.
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "BenchHome.h"
#include "BenchProcess.h"
#include "Business/Organization/LocalOrganization.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "UI/Browser/TqWebServices.h"
#include "UI/NSUIControl/TqResizableWindow.h"
#include "UI/Platform/TqQtMainThread.h"
#include "UI/WebPage/TqBrowserWindowController.h"
#include "UI/WebPage/TqTestPageServer.h"
#include "UI/WebPage/TqWebEngine.h"
#include "UI/WebPage/TqWebViewController.h"
#include "UI/WebPage/TqWebViewPage.h"

namespace {

// A start page's size: a heading, a few paragraphs and a list.
constexpr char kWebViewBenchPage[] = R"HTML(<html><head><meta charset="utf-8">
<title>start</title><style>body { font-family: sans-serif; margin: 40px; }</style>
<script>
window.addEventListener('load', function () {
  requestAnimationFrame(function () {
    requestAnimationFrame(function () { document.title = 'painted ' + performance.now(); });
  });
});
</script></head><body><h1>Tuqora</h1>
<p>Pages the client opens show here.</p><p>Back, refresh, font size, copy link.</p>
<ul><li>one</li><li>two</li><li>three</li><li>four</li></ul></body></html>)HTML";

class WebViewBenchServices final : public TqWebServices {
public:
    std::shared_ptr<TqJsVerifyManager> jsVerifyManager(const std::string&) override {
        return nullptr;
    }
    void checkAPIConfig(const std::shared_ptr<LocalOrganization>&, const nlohmann::ordered_json&,
                        ConfigAnswer cb) override {
        cb(1, std::string("no"));
    }
};

class WebViewBenchOwner final : public TqWebViewControllerDelegate {
public:
    std::shared_ptr<LocalOrganization> org = std::make_shared<LocalOrganization>(
        TqOrganization::organizationWithDomain("alpha.bench.test"));
    std::shared_ptr<LocalOrganization> serverOrg() override { return org; }
};

struct WebViewBenchRig {
    QTemporaryDir folder;
    std::string pagePath;
    QWebEngineProfile profile;
    TqTestPageServer server{QHostAddress::LocalHost};
    WebViewBenchOwner owner;
    std::unique_ptr<TqWebViewController> controller;
    std::unique_ptr<QWidget> controllerWindow;
    std::unique_ptr<QWebEngineView> bare;
    std::unique_ptr<TqBrowserWindowController> browser;
    std::shared_ptr<void> mainQueue;
};

WebViewBenchRig* g_webViewBench = nullptr;

void spinUntilPainted(QWebEnginePage* page, const std::function<void()>& start) {
    bool painted = false;
    const auto connection =
        QObject::connect(page, &QWebEnginePage::titleChanged, [&painted](const QString& title) {
            if (title.startsWith(QStringLiteral("painted"))) {
                painted = true;
            }
        });
    start();
    while (!painted) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QObject::disconnect(connection);
}

// Each load of ours follows a load of the floor, so that the two see the
// same load on a busy machine; the ratio is of the two sums.
void BM_WebViewLocalPageToFirstPaint(benchmark::State& state) {
    WebViewBenchRig& rig = *g_webViewBench;
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(rig.pagePath));
    double ours = 0;
    double floor = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        spinUntilPainted(rig.bare->page(), [&rig, &url] { rig.bare->load(url); });
        const double floorSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        clock.restart();
        spinUntilPainted(rig.controller->page(),
                         [&rig] { rig.controller->loadFileUrl(rig.pagePath); });
        const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        ours += seconds;
        floor += floorSeconds;
    }
    if (floor > 0) {
        state.counters["floor_ms"] = floor * 1000 / static_cast<double>(state.iterations());
        state.counters["ratio"] = ours / floor;
    }
}
BENCHMARK(BM_WebViewLocalPageToFirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_WebViewLocalPageToFirstPaintFloor(benchmark::State& state) {
    WebViewBenchRig& rig = *g_webViewBench;
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(rig.pagePath));
    for (auto _ : state) {
        spinUntilPainted(rig.bare->page(), [&rig, &url] { rig.bare->load(url); });
    }
}
BENCHMARK(BM_WebViewLocalPageToFirstPaintFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// The browser window shown again for a page of the loopback server (the
// window made once, as the application's one browser is).
void BM_ShowBrowserWindowToFirstPaint(benchmark::State& state) {
    WebViewBenchRig& rig = *g_webViewBench;
    const std::string url =
        (QString::fromUtf8(rig.server.origin()) + QStringLiteral("/page")).toStdString();
    for (auto _ : state) {
        spinUntilPainted(rig.browser->webViewController()->page(),
                         [&rig, &url] { rig.browser->showBrowserWindow(url, 1, std::nullopt); });
    }
}
BENCHMARK(BM_ShowBrowserWindowToFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (int exitCode = 0; !tqbench::runInsideRig(argc, argv, TQ_BENCH_RIG, exitCode)) {
        return exitCode;
    }
    tqbench::benchHome();
    // A benchmark, not the program: CI runs it as root, where the engine's
    // sandbox cannot start; the views draw through Qt Quick's software
    // renderer, as in the engine tests.
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 1);
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    QApplication app(argc, argv);
    tq::web::prepareProcess();
    WebViewBenchRig rig;
    g_webViewBench = &rig;
    rig.mainQueue = TqQtMainExecutor::install();
    tq::web::prepareProfile(&rig.profile);
    rig.pagePath = QDir(rig.folder.path()).filePath(QStringLiteral("start.html")).toStdString();
    {
        QFile page(QString::fromStdString(rig.pagePath));
        if (!page.open(QIODevice::WriteOnly) || page.write(kWebViewBenchPage) < 0) {
            return 1;
        }
    }
    rig.server.setPage("/page", kWebViewBenchPage);

    rig.controller = std::make_unique<TqWebViewController>(std::make_shared<TqWebViewServices>(),
                                                           std::make_shared<WebViewBenchServices>(),
                                                           &rig.profile);
    rig.controller->delegte = &rig.owner;
    rig.controllerWindow = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(rig.controllerWindow.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(rig.controller->view());
    rig.controllerWindow->resize(800, 600);
    rig.controllerWindow->show();
    rig.bare = std::make_unique<QWebEngineView>();
    rig.bare->setPage(new QWebEnginePage(&rig.profile, rig.bare.get()));
    rig.bare->resize(800, 600);
    rig.bare->show();
    rig.browser = std::make_unique<TqBrowserWindowController>(
        std::make_shared<TqWebViewServices>(), std::make_shared<WebViewBenchServices>(),
        &rig.profile);
    rig.browser->setSvrOrg(rig.owner.org);

    // The engine's start, outside the timed part.
    spinUntilPainted(rig.controller->page(), [&rig] { rig.controller->loadFileUrl(rig.pagePath); });

    const int result = tqbench::runBenchmarks(argc, argv);
    rig.browser.reset();
    rig.bare.reset();
    rig.controllerWindow.reset();
    rig.controller.reset();
    rig.mainQueue.reset();
    return result;
}
