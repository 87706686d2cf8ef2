/*
 * Drives a page bridge by hand: the tests call its navigation and load methods as a web view
 * would, then look at the scripts the fake page received, the events the fake host heard and the
 * data the echo handler ran with. The fixture binds the bridge to the page and registers the
 * handler before a test, and drains the shared main loop after it. Sends wait for the first
 * finished load, so tests that expect a reply report one first. The last test needs no bridge and
 * covers the console's log lines.
 */
#include "UI/Browser/TqWebBridge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UI/Browser/TqFakeBridgePage.h"
#include "UI/Browser/TqFakeWebPage.h"
#include "UI/Browser/TqWebConsole.h"
#include "support/TqTestMainLoop.h"

namespace {

using frontJson = nlohmann::ordered_json;

// The page host: its navigation check (none unless set) and the events it
// heard, each as "event url".
class FakeFrontHost final : public TqWebViewDelegate {
public:
    // Unset leaves the decision to the bridge, which then lets the navigation go.
    std::optional<bool> check;
    std::vector<std::string> heard;

    // Noting the URL before answering lets a test tell a navigation the host was asked about from
    // one the bridge settled alone.
    std::optional<bool> decidePolicyForNavigation(const std::string& url, TqWebNavigationType,
                                                  bool) override {
        heard.push_back("check " + url);
        return check;
    }
    void didStartProvisionalLoad(const std::string& url) override {
        heard.push_back("start " + url);
    }
    void didReceiveServerRedirectForProvisionalLoad(const std::string& url) override {
        heard.push_back("redirect " + url);
    }
    void didChangeLocationWithinPage(const std::string& url) override {
        heard.push_back("within " + url);
    }
    void didFailProvisionalLoad(const std::string& url, const std::string&) override {
        heard.push_back("failProvisional " + url);
    }
    void didFailLoad(const std::string& url, const std::string&) override {
        heard.push_back("fail " + url);
    }
    void didFinishLoad(const std::string& url) override { heard.push_back("finish " + url); }
};

class TqWebBridgeTest : public testing::Test {
protected:
    void SetUp() override {
        bridge_ = TqWebBridge::bridgeForWebView(&page_, &host_);
        ASSERT_NE(bridge_, nullptr);
        bridge_->registerHandler(
            "echo", [this](const std::optional<frontJson>& data, TqWebBridgeCore::Reply reply) {
                // A call without data is recorded as "null", while the reply passes the absent
                // value on as it came.
                ran_.push_back(data.value_or(frontJson()).dump());
                reply(data, TqWebJSMessage::kSuccess);
            });
    }
    // Members are destroyed after TearDown, so whatever the loop still runs here finds the page,
    // host and bridge in place.
    void TearDown() override { TqTestMainLoop::shared().drain(); }

    // Compares whole scripts with the fetch command, so messages sent to the page do not add to
    // the count.
    int fetches() const {
        int n = 0;
        for (const auto& script : page_.scripts) {
            n += script == TqWebBridgeCore::webViewJavascriptFetchQueyCommand() ? 1 : 0;
        }
        return n;
    }

    // Declared before bridge_ and so destroyed after it: a bridge that goes clears the page's
    // pointer to it, and the page must still exist then.
    TqFakeWebPage page_;
    FakeFrontHost host_;
    std::shared_ptr<TqWebBridge> bridge_;
    std::vector<std::string> ran_;
};

}  // namespace

TEST_F(TqWebBridgeTest, OnlyPagesOfOursGetABridge) {
    TqBridgeLogLines log;
    TqNotAWebPage other;
    EXPECT_EQ(TqWebBridge::bridge(&other), nullptr);
    EXPECT_EQ(TqWebBridge::bridgeForWebView(&other, &host_), nullptr);
    EXPECT_EQ(log.count("Unknown web view type"), 2);
    EXPECT_EQ(page_.bridge, bridge_.get());
    // The page's pointer does not keep the bridge alive, so dropping the fixture's reference is
    // enough to end it.
    bridge_.reset();
    EXPECT_EQ(page_.bridge, nullptr) << "a bridge that goes unbinds its page";
}

TEST_F(TqWebBridgeTest, TheBridgeUrlFetchesOnceAndIsAlwaysRefused) {
    // Without a finished load the reply could be held back. The "finish" event this causes is
    // cleared so that heard shows the navigations alone.
    bridge_->didFinishLoad("http://a.test/");
    host_.heard.clear();
    page_.queue = R"([{"handlerName":"echo","data":{"n":1},"callbackId":"cb_1"}])";
    // Scheme and host mark the bridge URL; letter case, a closing slash and a path make no
    // difference. Three navigations give three fetches, but the one queued call runs once.
    for (const char* url : {"tq://__has_msg__", "TQ://__HAS_MSG__/", "tq://__has_msg__/x"}) {
        EXPECT_FALSE(bridge_->decidePolicyForNavigation(url, TqWebNavigationType::Other, false))
            << url;
    }
    EXPECT_EQ(fetches(), 3);
    EXPECT_EQ(ran_, std::vector<std::string>{R"({"n":1})"}) << "the queue runs once";
    ASSERT_EQ(page_.sent().size(), 1u);
    EXPECT_EQ(page_.sent()[0]["responseId"], "cb_1");
    EXPECT_TRUE(host_.heard.empty()) << "the host never hears of the bridge URL";
}

TEST_F(TqWebBridgeTest, OtherNavigationsGoToTheHostsCheckElseGo) {
    struct Case {
        std::optional<bool> check;
        bool hasHost;
        bool expected;
    };
    // The host's answer wins where there is one, and an unset answer means go. In the fourth case
    // the check is false but no host is attached, so nobody is asked and the navigation goes.
    for (const Case& c : {Case{std::nullopt, true, true}, Case{false, true, false},
                          Case{true, true, true}, Case{false, false, true}}) {
        host_.check = c.check;
        host_.heard.clear();
        bridge_->setWebViewDelegate(c.hasHost ? &host_ : nullptr);
        EXPECT_EQ(
            bridge_->decidePolicyForNavigation("tq://other/x", TqWebNavigationType::Link, true),
            c.expected);
        EXPECT_EQ(host_.heard.size(), c.hasHost ? 1u : 0u);
    }
    EXPECT_EQ(fetches(), 0) << "a tq URL of another host is an ordinary navigation";
}

TEST_F(TqWebBridgeTest, LoadEventsArePassedOnAndTheFirstFinishedLoadSendsTheStartupQueue) {
    TqBridgeLogLines log;
    bridge_->callHandler("pageHandler", frontJson{{"k", 1}});
    bridge_->send(frontJson("early"));
    EXPECT_TRUE(page_.sent().empty()) << "nothing reaches the page before its first load";

    bridge_->didStartProvisionalLoad("http://a.test/");
    bridge_->didReceiveServerRedirectForProvisionalLoad("http://b.test/");
    bridge_->didChangeLocationWithinPage("http://b.test/#x");
    bridge_->didFailProvisionalLoad("http://c.test/", "refused");
    bridge_->didFailLoad("http://d.test/", "gone", false);
    // With true as the last argument the host hears nothing of the failure, unlike the call above
    // with false; both still reach the log.
    bridge_->didFailLoad("http://e.test/", "aborted", true);
    bridge_->didFinishLoad("http://b.test/");
    // The host hears this second finish too, but the start-up queue must not go out again.
    bridge_->didFinishLoad("http://b.test/");
    EXPECT_EQ(host_.heard,
              (std::vector<std::string>{"start http://a.test/", "redirect http://b.test/",
                                        "within http://b.test/#x", "failProvisional http://c.test/",
                                        "fail http://d.test/", "finish http://b.test/",
                                        "finish http://b.test/"}));
    EXPECT_EQ(log.count("webview didFailProvisionalLoadWithError error:refused"), 1);
    EXPECT_EQ(log.count("webView didFailLoadWithError error:gone"), 1);
    EXPECT_EQ(log.count("webView didFailLoadWithError error:aborted"), 1);

    const auto sent = page_.sent();
    ASSERT_EQ(sent.size(), 2u) << "the start-up queue goes out once, in order";
    EXPECT_EQ(sent[0]["handlerName"], "pageHandler");
    EXPECT_EQ(sent[1]["data"], "early");
    bridge_->send(frontJson("late"));
    EXPECT_EQ(page_.sent().size(), 3u) << "after the first load a send goes at once";
}

TEST_F(TqWebBridgeTest, RemovedHandlersAreUnknownToThePage) {
    bridge_->didFinishLoad("http://a.test/");
    bridge_->removeHandler("echo");
    // The callbackId gives the refusal a reply to show up in; the removed handler itself does not
    // run.
    page_.queue = R"([{"handlerName":"echo","callbackId":"cb_9"}])";
    bridge_->decidePolicyForNavigation("tq://__has_msg__", TqWebNavigationType::Other, true);
    EXPECT_TRUE(ran_.empty());
    ASSERT_EQ(page_.sent().size(), 1u);
    EXPECT_EQ(page_.sent()[0]["status"], "fail");
}

TEST_F(TqWebBridgeTest, BusinessCallbacksReachThePageAsItsFunctionsArguments) {
    EXPECT_EQ(TqWebBridge::pageCallbackScript(3, 0, std::string("a'b\"\n")),
              "__tqpcAnswer(3,0,\"a'b\\\"\\n\");");
    // Without data the third argument is left out altogether, not passed as null.
    EXPECT_EQ(TqWebBridge::pageCallbackScript(4, -13, std::nullopt), "__tqpcAnswer(4,-13);");
}

namespace {
struct ConsoleSeen {
    int type;
    std::string message;
};
// Global because the line sink captures nothing and must reach the list some other way.
std::vector<ConsoleSeen> g_consoleSeen;
}  // namespace

TEST(TqWebConsoleTest, EachLevelIsOneLineOfItsLevelThatAPageCannotSplit) {
    auto& seen = g_consoleSeen;
    seen.clear();
    QrLog::setLineSink([](int type, const char*, int, const char*, std::string_view message) {
        g_consoleSeen.push_back({type, std::string(message)});
    });
    const auto& console = TqWebConsole::webConsole();
    console.jsLogOutput("a");
    console.jsInfoOutput("b");
    console.jsWarnOutput("c");
    // Both line breaks come out as a backslash and a letter, so text shaped like a log line stays
    // inside one "web:" line.
    console.jsErrorOutput("forged\n2026-01-01 [error] line\r");
    // Taken off before the first ASSERT, since a fatal failure leaves the test at once and the
    // sink would stay for later tests.
    QrLog::setLineSink(nullptr);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].type, 3);
    EXPECT_EQ(seen[1].type, 3);
    EXPECT_EQ(seen[2].type, 2);
    EXPECT_EQ(seen[3].type, 1);
    EXPECT_EQ(seen[0].message, "web:a");
    EXPECT_EQ(seen[3].message, "web:forged\\n2026-01-01 [error] line\\r");

    std::string longText;
    // 2001 characters of three bytes make 6003 bytes. The limit counts characters, so 2000 of
    // them, or 6000 bytes, remain.
    for (int i = 0; i < 2001; ++i) {
        longText += "页";
    }
    const std::string logged = TqWebConsole::loggedText(longText);
    EXPECT_EQ(logged.size(), 2000u * 3) << "cut at a whole character";
}
