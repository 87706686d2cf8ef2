// A page's round trip through the page engine: the page queues messages and
// signals, the client fetches the queue, filters it, runs the action,
// replies, and the reply's callback runs in the page; beside the floor, a
// bare runJavaScript round trip in the same page that hands the page the
// same number of answers in one script. The engine's start to the first
// page loaded is reported in the context.
#include <QtCore/QElapsedTimer>
#include <QtWebEngineCore/QWebEngineProfile>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "BenchQtMain.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqJsVerifyManager.h"
#include "TqProtocol/Base/TqOrganization.h"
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
window.TuqoraJSBridge = (function () {
  var queue = [], callbacks = {}, n = 0;
  return {
    callHandler: function (name, data, cb) {
      var m = {handlerName: name, data: data};
      if (cb) { var id = 'cb_' + (++n); callbacks[id] = cb; m.callbackId = id; }
      queue.push(m);
      if (queue.length === 1) { location.href = 'tq://__has_msg__'; }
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
    TuqoraJSBridge.callHandler('checkNFC', {}, function () { if (--left === 0) { location.href = 'tq://done/'; } });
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

struct WebBenchRig {
    QWebEngineProfile profile;
    std::unique_ptr<BridgePage> page;
    WebBenchHost host;
    std::shared_ptr<TQWebJSBridge> bridge;
    std::shared_ptr<void> mainQueue;
};

WebBenchRig* g_webBench = nullptr;

void spinUntil(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void BM_PageRoundTrip(benchmark::State& state) {
    WebBenchRig& rig = *g_webBench;
    const QString script = QStringLiteral("round(%1);").arg(state.range(0));
    for (auto _ : state) {
        const int before = rig.host.done;
        rig.page->runJavaScript(script);
        spinUntil([&rig, before] { return rig.host.done > before; });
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
        benchmark::AddCustomContext("engine_start_to_first_page_ms",
                                    std::to_string(started.elapsed()));
        g_webBench = rig.get();
        return std::shared_ptr<void>(rig, rig.get());
    });
}
