/*
 * Loads pages from a local test server into a BridgePage and checks the JavaScript bridge in both
 * directions. The page's script queues its messages and signals by navigating to a tq: address;
 * the native side then fetches the queue and dispatches the answers, and the script posts each
 * step to the server's log. Pages and answers arrive through the event loop, so the tests wait for
 * a condition after each step instead of reading results at once. Fake host, services and handler
 * objects supply the organization, the permissions and the receiving end of tqpc calls.
 */
#include "UI/WebPage/BridgePage.h"

#include <gtest/gtest.h>

#include <QtWebEngineCore/QWebEngineProfile>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqJsVerifyManager.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Util/QrLog.h"
#include "UI/Browser/TQWebJSBridge.h"
#include "UI/Browser/TQWebJSBridgeDelegate.h"
#include "UI/Browser/TqHandlerBridgeDelegate.h"
#include "UI/Browser/TqWebServices.h"
#include "UI/WebPage/TqTestPageServer.h"
#include "UI/WebPage/TqWebEngine.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

using pageJson = nlohmann::ordered_json;

// A ceiling rather than a delay: a wait ends as soon as its condition holds.
constexpr auto kPageWait = std::chrono::seconds(30);

// Our own page-side bridge script: a queue, the signal by location or by
// iframe, and a numbered POST to /log of everything it fetches or receives.
constexpr char kPageBridgeScript[] = R"JS(
var logged = 0, signalBy = 'location';
function tqLog(text) {
  var x = new XMLHttpRequest(); x.open('POST', '/log', true); x.send((++logged) + ' ' + text);
}
window.TuqoraJSBridge = (function () {
  var queue = [], callbacks = {}, n = 0;
  function signal() {
    if (signalBy === 'iframe') {
      var f = document.createElement('iframe'); f.style.display = 'none';
      f.src = 'tq://__has_msg__'; document.documentElement.appendChild(f);
    } else { location.href = 'tq://__has_msg__'; }
  }
  return {
    callHandler: function (name, data, cb) {
      var m = {handlerName: name, data: data};
      if (cb) { var id = 'cb_' + (++n); callbacks[id] = cb; m.callbackId = id; }
      queue.push(m); signal();
    },
    _fetchQueue: function () { var t = JSON.stringify(queue); queue = []; tqLog('fetch ' + t); return t; },
    _dispatchMessageFromNative: function (text) {
      tqLog('native ' + text);
      var m = JSON.parse(text);
      if (m.responseId && callbacks[m.responseId]) {
        var cb = callbacks[m.responseId]; delete callbacks[m.responseId]; cb(m.responseData, m.status);
      }
    },
    _handleMenuFromNative: function (text) { tqLog('menu ' + text); }
  };
})();
)JS";

// Guards the lines below. Both are globals because the line sink that fills them is a lambda
// without captures.
std::mutex g_webLogMutex;
std::vector<std::pair<int, std::string>> g_webLogLines;

class FakePageHost final : public TQWebJSBridgeDelegate, public TqWebViewDelegate {
public:
    std::shared_ptr<LocalOrganization> org = std::make_shared<LocalOrganization>(
        TqOrganization::organizationWithDomain("alpha.page.test"));
    // Answers for both the loaded and the current address. SetUp fills it once, so it keeps naming
    // /page even when a test loads another path.
    std::string currentUrl;
    std::vector<std::string> checked;

    std::shared_ptr<LocalOrganization> getSvrOrg() override { return org; }
    std::string getLoadUrl() override { return currentUrl; }
    std::string getCurrentUrl() override { return currentUrl; }
    std::optional<bool> decidePolicyForNavigation(const std::string& url, TqWebNavigationType,
                                                  bool) override {
        checked.push_back(url);
        // Refuses addresses that begin with tq: and leaves others undecided, so ordinary loads go
        // on while a tq: navigation leaves the page in place.
        return url.rfind("tq:", 0) == 0 ? std::optional(false) : std::nullopt;
    }
};

class FakePageServices final : public TqWebServices {
public:
    std::shared_ptr<TqJsVerifyManager> holder;
    // The same holder comes back whatever the argument.
    std::shared_ptr<TqJsVerifyManager> jsVerifyManager(const std::string&) override {
        return holder;
    }
    void checkAPIConfig(const std::shared_ptr<LocalOrganization>&, const pageJson&,
                        ConfigAnswer cb) override {
        // Answers with a refusal before the call returns.
        cb(1, std::string("no"));
    }
};

// Keeps each callback instead of answering, so the test decides when the page hears back. A
// message and its callback share the same index.
class FakePageHandler final : public TqHandlerBridgeDelegate {
public:
    std::vector<TqPcJSMessage> messages;
    std::vector<JsCallback> callbacks;
    void handleJsAction(const TqPcJSMessage& message, JsCallback callback) override {
        messages.push_back(message);
        callbacks.push_back(std::move(callback));
    }
};

class BridgePageTest : public testing::Test {
protected:
    void SetUp() override {
        tq::web::prepareProfile(&profile_);
        page_ = std::make_unique<BridgePage>(&profile_);
        services_->holder = std::make_shared<TqJsVerifyManager>("alpha.page.test");
        TqModelJSVerifyInfo trusted;
        trusted.jsUrl = (server_.origin() + "/").toStdString();
        // Allows checkNFC and nothing else for pages under this server's origin, so getDeviceInfo
        // serves as the refused call.
        trusted.jsApiList = {"checkNFC"};
        services_->holder->setJsVerifyInfo({{*trusted.jsUrl, trusted}});
        bridge_ = TQWebJSBridge::bridgeForWebView(page_.get(), &host_, services_);
        ASSERT_NE(bridge_, nullptr);
        bridge_->setDelegate(&host_);
        host_.currentUrl = (server_.origin() + "/page").toStdString();
        server_.setPage("/page", QByteArray("<html><head><script>") + kPageBridgeScript +
                                     "</script></head><body>page</body></html>");
        frameServer_.setPage("/frame", frame_);
    }
    void TearDown() override {
        // The bridge goes before the page it was made for. The drain then runs what they left on
        // the event loop while the host, the services and the servers still exist.
        bridge_.reset();
        page_.reset();
        tqUiDrain();
    }

    void load(const QByteArray& path = "/page") {
        bool finished = false;
        // Takes the result of the load, so a failed load keeps waiting and fails the assertion
        // when the time runs out.
        const auto connection = QObject::connect(page_.get(), &QWebEnginePage::loadFinished,
                                                 [&finished](bool ok) { finished = ok; });
        page_->load(QUrl(QString::fromUtf8(server_.origin() + path)));
        ASSERT_TRUE(tqUiRunUntil([&finished] { return finished; }, kPageWait));
        // The slot writes to a local of this call, and the next load would fire it again.
        QObject::disconnect(connection);
    }
    // Makes the asynchronous runJavaScript look like a plain call by running the event loop until
    // the value arrives. A separate flag marks the answer, since a script may yield no value at
    // all.
    QVariant evaluate(const QString& script) {
        QVariant result;
        bool done = false;
        page_->runJavaScript(script, [&](const QVariant& value) {
            result = value;
            done = true;
        });
        EXPECT_TRUE(tqUiRunUntil([&done] { return done; }, kPageWait));
        return result;
    }
    bool waitForLog(const QByteArray& part, int count = 1) {
        return tqUiRunUntil([&] { return server_.logCount(part) >= count; }, kPageWait);
    }

    TqTestPageServer server_{QHostAddress(QStringLiteral("127.0.0.1"))};
    // A second host, so that a frame served from here is cross-origin to the page.
    TqTestPageServer frameServer_{QHostAddress(QStringLiteral("127.0.0.2"))};
    // Reports the types of tqpc and qt as the frame sees them, then tries the parent's tqpc. The
    // browser throws on that cross-origin read, and the catch turns it into the word blocked.
    QByteArray frame_ =
        "<html><body><script>var x = new XMLHttpRequest(); x.open('POST', '/log', "
        "true); var r; try { r = typeof parent.tqpc; } catch (e) { r = 'blocked'; } "
        "x.send('frame ' + typeof tqpc + ' ' + typeof qt + ' ' + r);</script>"
        "</body></html>";
    // Declared before the page and so destroyed after it, since Qt needs a profile to outlive its
    // pages.
    QWebEngineProfile profile_;
    std::unique_ptr<BridgePage> page_;
    FakePageHost host_;
    std::shared_ptr<FakePageServices> services_ = std::make_shared<FakePageServices>();
    std::shared_ptr<TQWebJSBridge> bridge_;
};

}  // namespace

TEST_F(BridgePageTest, SignalsByLocationAndByIframeFetchOnceEachAndThePageStays) {
    load();
    // Compared at the end: neither way of signalling may navigate the page away.
    const QUrl shown = page_->url();
    evaluate("TuqoraJSBridge.callHandler('checkNFC', {}, function (d, s) { tqLog('cb ' + s); });");
    ASSERT_TRUE(waitForLog("cb success"));
    evaluate(
        "signalBy = 'iframe'; TuqoraJSBridge.callHandler('checkNFC', {}, function (d, s) { "
        "tqLog('cb2 ' + s); });");
    ASSERT_TRUE(waitForLog("cb2 success"));
    // An empty queue would be logged as "fetch []", so this counts the fetches that carried a
    // message: one for each of the two calls.
    EXPECT_EQ(server_.logCount("fetch [{"), 2) << "one fetch per signal";
    EXPECT_EQ(page_->url(), shown);
    EXPECT_EQ(evaluate("document.body.textContent").toString(), "page");
}

TEST_F(BridgePageTest, SendsBeforeTheFirstLoadArriveAfterItInOrderAndRefusalsGetThePermissionText) {
    // No page is loaded yet, so the bridge has to hold both messages and deliver them in order
    // once one is.
    bridge_->callHandler("first", pageJson{{"n", 1}});
    bridge_->send(pageJson("second"));
    load();
    // The page posts its log lines asynchronously, so both must have arrived before their order is
    // read.
    ASSERT_TRUE(waitForLog("native", 2));
    const auto log = server_.log();
    ASSERT_GE(log.size(), 2);
    // A named call carries its name in handlerName, while a plain send shows up as data.
    EXPECT_TRUE(log[0].contains("\"handlerName\":\"first\"")) << log[0].toStdString();
    EXPECT_TRUE(log[1].contains("\"data\":\"second\"")) << log[1].toStdString();

    // This name is missing from the list in SetUp, so the callback receives the status fail
    // together with the refusal text.
    evaluate(
        "TuqoraJSBridge.callHandler('getDeviceInfo', {}, function (d, s) { tqLog('cb ' + s + "
        "' ' + d); });");
    ASSERT_TRUE(waitForLog("cb fail"));
    EXPECT_TRUE(server_.logHas("Permission deny!"));
}

TEST_F(BridgePageTest, TqpcReachesTheHandlerFromTheMainFrameOnly) {
    FakePageHandler handler;
    bridge_->setHandlerDelegate(&handler);
    server_.setPage("/framed", "<html><body><iframe src='" + frameServer_.origin() +
                                   "/frame'></iframe></body></html>");
    load("/framed");
    ASSERT_TRUE(tqUiRunUntil([&] { return frameServer_.logHas("frame"); }, kPageWait));
    // Two undefined types show that neither object exists inside the frame; the third word shows
    // that the parent's is out of reach.
    EXPECT_EQ(frameServer_.log().value(0), "frame undefined undefined blocked")
        << "a cross-origin frame reaches neither tqpc nor the channel";

    // Equal lists of enumerable and of own property names mean that tqpc hides no further member
    // from the page.
    EXPECT_EQ(
        evaluate("Object.keys(tqpc).join(',') + '|' + Object.getOwnPropertyNames(tqpc).join(',')")
            .toString(),
        "exebusinessaction,closewnd|exebusinessaction,closewnd");
    // The callback records whether it was called with itself as this, then its three arguments and
    // their count.
    evaluate(
        "window.seen = []; tqpc.exebusinessaction('Card', 'open', 'n1', '{\"a\":1}', 7, "
        "function (code, result, tag) { seen.push([this === arguments.callee, code, result, "
        "tag, arguments.length]); });");
    ASSERT_TRUE(tqUiRunUntil([&] { return !handler.messages.empty(); }, kPageWait));
    EXPECT_EQ(handler.messages[0].catalog, "Card");
    EXPECT_EQ(handler.messages[0].action, "open");
    EXPECT_EQ(handler.messages[0].noticeId, "n1");
    EXPECT_EQ(handler.messages[0].parm, "{\"a\":1}");
    EXPECT_EQ(handler.messages[0].tag, 7);
    // The quote in the result must reach the page intact and not end a string early.
    handler.callbacks[0](0, std::string("r'1"));
    ASSERT_TRUE(tqUiRunUntil([&] { return evaluate("seen.length").toInt() == 1; }, kPageWait));
    // The tag 7 is the one the page passed in; the handler's answer did not repeat it.
    EXPECT_EQ(evaluate("JSON.stringify(seen[0])").toString(), "[true,0,\"r'1\",7,3]");

    evaluate("tqpc.closewnd();");
    ASSERT_TRUE(tqUiRunUntil([&] { return handler.messages.size() == 2; }, kPageWait));
    EXPECT_EQ(handler.messages[1].action, "closewnd");
    // The handler is a local of this test, while the bridge lives on until TearDown.
    bridge_->setHandlerDelegate(nullptr);
}

TEST_F(BridgePageTest, ConsoleLinesAndOtherTqHostsGoWhereTheyBelong) {
    g_webLogLines.clear();
    QrLog::setLineSink([](int type, const char*, int, const char*, std::string_view message) {
        if (message.rfind("web:", 0) == 0) {
            // Console lines may arrive while the test thread reads the list.
            std::lock_guard lock(g_webLogMutex);
            g_webLogLines.emplace_back(type, std::string(message));
        }
    });
    load();
    // The last text holds a real line break. It is expected back as a backslash and an n, so one
    // console message stays one log line.
    evaluate("console.log('l'); console.info('i'); console.warn('w'); console.error('e\\nx');");
    ASSERT_TRUE(tqUiRunUntil(
        [] {
            std::lock_guard lock(g_webLogMutex);
            return g_webLogLines.size() >= 4;
        },
        kPageWait));
    // Removed before the comparison below, which reads the list without the lock.
    QrLog::setLineSink(nullptr);
    // log and info share level 3, warn gives 2 and error 1.
    const std::vector<std::pair<int, std::string>> expected = {
        {3, "web:l"}, {3, "web:i"}, {2, "web:w"}, {1, "web:e\\nx"}};
    EXPECT_EQ(g_webLogLines, expected);

    // A tq: address other than the message signal is offered to the host, whose refusal leaves the
    // page as it was.
    evaluate("location.href = 'tq://other/x';");
    ASSERT_TRUE(tqUiRunUntil(
        [&] {
            return std::find(host_.checked.begin(), host_.checked.end(), "tq://other/x") !=
                   host_.checked.end();
        },
        kPageWait));
    EXPECT_EQ(evaluate("document.body.textContent").toString(), "page");
}
