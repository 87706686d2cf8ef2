// A page's round trip through the page engine: the page queues messages and
// signals (a hidden iframe to the bridge URL), the client fetches the
// queue, filters it, runs the action and replies, and the reply's callback
// runs in the page, which reports the end on its console. Beside two
// floors in the same run: a bare runJavaScript round trip in the same page
// that hands the page the same number of answers in one script, and the
// signal alone heard by a bare page of the engine's own class. The
// engine's start to the first page loaded is reported in the context.
#include <QtCore/QElapsedTimer>
#include <QtWebEngineCore/QWebEngineProfile>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "BenchQtMain.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqJsVerifyManager.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Util/QrLog.h"
#include "UI/Browser/TQWebJSBridge.h"
#include "UI/Browser/TQWebJSBridgeDelegate.h"
#include "UI/Browser/TqWebServices.h"
#include "UI/Platform/TqQtMainThread.h"
#include "UI/WebPage/BridgePage.h"
#include "UI/WebPage/TqWebEngine.h"

namespace {

constexpr char kWebBenchOrigin[] = "http://bench.page.test/";

// The page's bridge script as an organisation's page carries it: one
// signal for what is queued until the client fetches it.
constexpr char kWebBenchPage[] = R"HTML(<html><head><script>
function signal(url) {
  var f = document.createElement('iframe'); f.style.display = 'none'; f.src = url;
  document.documentElement.appendChild(f);
  setTimeout(function () { f.remove(); }, 0);
}
window.TuqoraJSBridge = (function () {
  var queue = [], callbacks = {}, n = 0;
  return {
    callHandler: function (name, data, cb) {
      var m = {handlerName: name, data: data};
      if (cb) { var id = 'cb_' + (++n); callbacks[id] = cb; m.callbackId = id; }
      queue.push(m);
      if (queue.length === 1) { signal('tq://__has_msg__'); }
    },
    _fetchQueue: function () { var t = JSON.stringify(queue); queue = []; return t; },
    _dispatchMessageFromNative: function (text) {
      var m = JSON.parse(text);
      var cb = callbacks[m.responseId]; delete callbacks[m.responseId]; if (cb) { cb(m.responseData, m.status); }
    },
    _handleMenuFromNative: function () {}
  };
})();
function round(k) {
  var left = k;
  for (var i = 0; i < k; ++i) {
    TuqoraJSBridge.callHandler('checkNFC', {}, function () { if (--left === 0) { console.log('done'); } });
  }
}
function bare(k) { var got = 0; for (var i = 0; i < k; ++i) { (function (d, s) { got += s.length; })({nfcid: 'a'}, 'success'); } return got; }
</script></head><body>bench</body></html>)HTML";

class WebBenchHost final : public TQWebJSBridgeDelegate, public TqWebViewDelegate {
public:
    std::shared_ptr<LocalOrganization> org = std::make_shared<LocalOrganization>(
        TqOrganization::organizationWithDomain("bench.page.test"));
    int done = 0;

    std::shared_ptr<LocalOrganization> getSvrOrg() override { return org; }
    std::string getLoadUrl() override { return kWebBenchOrigin; }
    std::string getCurrentUrl() override { return kWebBenchOrigin; }
    std::optional<bool> decidePolicyForNavigation(const std::string& url, TqWebNavigationType,
                                                  bool) override {
        if (url.rfind("tq://done", 0) == 0) {
            ++done;
            return false;
        }
        return std::nullopt;
    }
};

class WebBenchServices final : public TqWebServices {
public:
    std::shared_ptr<TqJsVerifyManager> holder = [] {
        auto made = std::make_shared<TqJsVerifyManager>("bench.page.test");
        TqModelJSVerifyInfo trusted;
        trusted.jsUrl = kWebBenchOrigin;
        trusted.jsApiList = {"checkNFC"};
        made->setJsVerifyInfo({{kWebBenchOrigin, trusted}});
        return made;
    }();
    std::shared_ptr<TqJsVerifyManager> jsVerifyManager(const std::string&) override {
        return holder;
    }
    void checkAPIConfig(const std::shared_ptr<LocalOrganization>&, const nlohmann::ordered_json&,
                        ConfigAnswer cb) override {
        cb(1, std::nullopt);
    }
};

// The signal alone, with the engine's classes only: a page that counts
// the bridge URL's navigations and refuses them.
class BareSignalPage final : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;
    int signals_ = 0;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        if (url.scheme() == QStringLiteral("tq")) {
            ++signals_;
            return false;
        }
        return true;
    }
};

struct WebBenchRig {
    QWebEngineProfile profile;
    std::unique_ptr<BridgePage> page;
    std::unique_ptr<BareSignalPage> bare;
    WebBenchHost host;
    std::shared_ptr<TQWebJSBridge> bridge;
    std::shared_ptr<void> mainQueue;
};

WebBenchRig* g_webBench = nullptr;
// The page's "done" lines, counted through the client log.
std::atomic<int> g_webBenchDone{0};

void countWebBenchDone(int, const char*, int, const char*, std::string_view message) {
    if (message == "web:done") {
        g_webBenchDone.fetch_add(1, std::memory_order_relaxed);
    }
}

void spinUntil(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void BM_PageRoundTrip(benchmark::State& state) {
    WebBenchRig& rig = *g_webBench;
    const QString script = QStringLiteral("round(%1);").arg(state.range(0));
    for (auto _ : state) {
        const int before = g_webBenchDone.load(std::memory_order_relaxed);
        rig.page->runJavaScript(script);
        spinUntil([before] { return g_webBenchDone.load(std::memory_order_relaxed) > before; });
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PageRoundTrip)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PageRoundTripFloor(benchmark::State& state) {
    WebBenchRig& rig = *g_webBench;
    const QString script = QStringLiteral("bare(%1);").arg(state.range(0));
    for (auto _ : state) {
        bool answered = false;
        rig.page->runJavaScript(script, [&answered](const QVariant&) { answered = true; });
        spinUntil([&answered] { return answered; });
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PageRoundTripFloor)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of the signal: the page signals by the same hidden iframe and
// the bare page hears the navigation.
void BM_PageSignalFloor(benchmark::State& state) {
    WebBenchRig& rig = *g_webBench;
    for (auto _ : state) {
        const int before = rig.bare->signals_;
        rig.bare->runJavaScript(QStringLiteral("signal('tq://__has_msg__');"));
        spinUntil([&rig, before] { return rig.bare->signals_ > before; });
    }
}
BENCHMARK(BM_PageSignalFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // A benchmark, not the program: CI runs it as root, where the engine's
    // sandbox cannot start.
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 1);
    tq::web::registerSchemes();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return tqbench::qtBenchMain(argc, argv, [] {
        auto rig = std::make_shared<WebBenchRig>();
        rig->mainQueue = TqQtMainExecutor::install();
        QElapsedTimer started;
        started.start();
        tq::web::prepareProfile(&rig->profile);
        rig->page = std::make_unique<BridgePage>(&rig->profile);
        rig->bridge = TQWebJSBridge::bridgeForWebView(rig->page.get(), &rig->host,
                                                      std::make_shared<WebBenchServices>());
        rig->bridge->setDelegate(&rig->host);
        bool loaded = false;
        QObject::connect(rig->page.get(), &QWebEnginePage::loadFinished,
                         [&loaded](bool ok) { loaded = ok; });
        rig->page->setHtml(QString::fromUtf8(kWebBenchPage),
                           QUrl(QString::fromUtf8(kWebBenchOrigin)));
        spinUntil([&loaded] { return loaded; });
        const auto firstPage = started.elapsed();
        rig->bare = std::make_unique<BareSignalPage>(&rig->profile);
        bool bareLoaded = false;
        QObject::connect(rig->bare.get(), &QWebEnginePage::loadFinished,
                         [&bareLoaded](bool ok) { bareLoaded = ok; });
        rig->bare->setHtml(QString::fromUtf8(kWebBenchPage),
                           QUrl(QString::fromUtf8(kWebBenchOrigin)));
        spinUntil([&bareLoaded] { return bareLoaded; });
        benchmark::AddCustomContext("engine_start_to_first_page_ms", std::to_string(firstPage));
        g_webBench = rig.get();
        QrLog::setLineSink(&countWebBenchDone);
        return std::shared_ptr<void>(rig, rig.get());
    });
}
