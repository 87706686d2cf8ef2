/*
 * Runs the bridge core against a fake page and checks the commands that come out of it. A test
 * passes a batch as JSON text through flush(); the core calls the handlers registered with
 * handle(), and their replies return as scripts that page_ records and sent() parses back. Scripts
 * are held until processStartupMessageQueue() or injectJavascriptFile() runs, and again after
 * reset(), so a test that expects messages releases the queue first. Replies made on another
 * thread reach the page once the main loop is drained.
 */
#include "UI/Browser/TqWebBridgeCore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "TqLogger/TqSystemLog.h"
#include "UI/Browser/TqFakeBridgePage.h"
#include "support/TqTestMainLoop.h"

namespace {

using json = nlohmann::ordered_json;
using Reply = TqWebBridgeCore::Reply;

// Guards g_consoleLines, which outlives a single test, so whoever reads the lines also clears them
// for the next one.
std::mutex g_consoleMutex;
std::vector<std::string> g_consoleLines;
void keepConsoleLine(std::string_view line) {
    std::lock_guard lock(g_consoleMutex);
    g_consoleLines.emplace_back(line);
}

// TearDown() dereferences core_, so a test that drops the core has to put another in its place
// before it ends.
class TqWebBridgeCoreTest : public testing::Test {
protected:
    void SetUp() override {
        core_ = TqWebBridgeCore::create();
        core_->setDelegate(&page_);
    }
    void TearDown() override {
        // Detached before the drain, so work still queued on the main loop runs while the members
        // exist but finds no page.
        core_->setDelegate(nullptr);
        TqTestMainLoop::shared().drain();
    }

    // A native handler that notes its name and data and replies with
    // `answer` at once (none: it keeps the reply).
    void handle(const std::string& name, std::optional<json> answer = json{{"ok", true}}) {
        // The name and answer are captured by copy because the handler outlives this call; the
        // notes go to the fixture through this.
        core_->messageHandlers()[name] = [this, name, answer](const std::optional<json>& data,
                                                              Reply reply) {
            // call("A") leaves A:{"n":"A"} in ran_; a message without data would leave the bare
            // name.
            ran_.push_back(name + (data ? ":" + data->dump() : ""));
            if (answer) {
                reply(*answer, TqWebJSMessage::kSuccess);
            } else {
                // Kept in call order, so kept_[0] answers the first call that reached such a
                // handler, and a test can reply later or from another thread.
                kept_.push_back(std::move(reply));
            }
        };
    }
    void flush(const json& batch) { core_->flushMessageQueue(batch.dump()); }
    static json call(const std::string& handler, std::optional<std::string> callbackId = {}) {
        // The doubled braces make data an object; a single pair would become a two-element array.
        // The handler name is repeated inside so that ran_ shows which data arrived.
        json message = {{"handlerName", handler}, {"data", {{"n", handler}}}};
        if (callbackId) {
            message["callbackId"] = *callbackId;
        }
        return message;
    }
    // The responseIds and statuses of the messages sent, as "id:status".
    std::vector<std::string> answers() const {
        std::vector<std::string> out;
        for (const auto& message : page_.sent()) {
            // A missing key reads as "-". value() throws on anything but an object, so a command
            // that does not parse back fails the test instead of being skipped.
            out.push_back(message.value("responseId", "-") + ":" + message.value("status", "-"));
        }
        return out;
    }

    // Declared ahead of core_ and so destroyed after it: the core holds a pointer to this page.
    TqFakeBridgePage page_;
    std::shared_ptr<TqWebBridgeCore> core_;
    std::vector<std::string> ran_;
    std::vector<Reply> kept_;
};

}  // namespace

// Four sends, three with a reply callback: the ids run 1, none, 2, and then 1 again after the
// reset.
TEST_F(TqWebBridgeCoreTest, CallbackIdsCountFromOneAndStartAgainAfterReset) {
    core_->processStartupMessageQueue();
    const Reply ignore = [](std::optional<json>, std::uint64_t) {};
    core_->sendData(json{{"a", 1}}, ignore, "pageHandler");
    core_->sendData(std::nullopt, nullptr, "noReply");
    core_->sendData(std::nullopt, ignore, std::nullopt);
    core_->reset();
    // reset() brings the startup queue back, so without this second release the last message would
    // stay held and sent() would have three entries.
    core_->processStartupMessageQueue();
    core_->sendData(std::nullopt, ignore, "again");

    const auto sent = page_.sent();
    ASSERT_EQ(sent.size(), 4u);
    // Objects of ordered_json compare as sequences of pairs, so this checks the order of the keys
    // as well as their values.
    EXPECT_EQ(sent[0], (json{{"handlerName", "pageHandler"},
                             {"callbackId", "objc_cb_1"},
                             {"data", {{"a", 1}}},
                             {"logging", 0}}));
    EXPECT_FALSE(sent[1].contains("callbackId"));
    // The send with a null reply used up no number, so this is 2 and not 3.
    EXPECT_EQ(sent[2]["callbackId"], "objc_cb_2");
    EXPECT_FALSE(sent[2].contains("handlerName"));
    EXPECT_EQ(sent[3]["callbackId"], "objc_cb_1");
}

TEST_F(TqWebBridgeCoreTest, TheStartupQueueHoldsEverythingUntilTheFirstFinishedLoad) {
    handle("A");
    core_->sendData(json("first"), nullptr, "p1");
    // Only what goes to the page is held back: the handler runs during this call, as ran_ shows
    // below, and its reply takes its place between the two sends.
    flush(json::array({call("A", "cb_a")}));  // its reply waits too
    core_->sendMenuMessage([] {
        TqWebJSMenuMessage menu;
        menu.menuItem = "share";
        return menu;
    }());
    EXPECT_EQ(ran_, std::vector<std::string>{R"(A:{"n":"A"})"});
    EXPECT_TRUE(page_.scripts().empty());

    core_->processStartupMessageQueue();
    const auto scripts = page_.scripts();
    ASSERT_EQ(scripts.size(), 3u);
    EXPECT_EQ(bridge_test::messageOf(scripts[0].text)["data"], "first");
    EXPECT_EQ(bridge_test::messageOf(scripts[1].text)["responseId"], "cb_a");
    EXPECT_EQ(bridge_test::messageOf(scripts[2].text, bridge_test::kMenu)["menuItem"], "share");

    // Later sends go at once; later loads find no queue.
    core_->sendData(json("later"), nullptr, "p2");
    // Three released scripts plus this one.
    EXPECT_EQ(page_.scripts().size(), 4u);
    core_->processStartupMessageQueue();
    core_->injectJavascriptFile();
    // The second release adds nothing and the injection adds one script, hence 4 + 1.
    EXPECT_EQ(page_.scripts().size(), 5u);
    EXPECT_EQ(page_.scripts().back().text, "") << "the injection's empty script only";

    // Only a reset makes the queue again; the injection releases it too.
    core_->reset();
    core_->sendData(json("held"), nullptr, "p3");
    EXPECT_EQ(page_.scripts().size(), 5u);
    core_->injectJavascriptFile();
    // 5 + 2: the injection's own script at index 5, then the held message at index 6.
    ASSERT_EQ(page_.scripts().size(), 7u);
    EXPECT_EQ(bridge_test::messageOf(page_.scripts()[6].text)["data"], "held");
}

TEST_F(TqWebBridgeCoreTest, AnUnregisteredNameEndsTheBatchAndEveryWaitingCallIsAnswered) {
    core_->processStartupMessageQueue();
    handle("A");
    handle("B");
    // X has no handler, so the batch stops there. X and the first B after it carry callback ids
    // and get a fail; the second B has no id, and the last entry is itself a reply, so neither is
    // answered.
    flush(json::array({call("A", "cb_1"), call("X", "cb_2"), call("B", "cb_3"), call("B"),
                       json{{"responseId", "objc_cb_9"}}}));

    EXPECT_EQ(ran_, std::vector<std::string>{R"(A:{"n":"A"})"}) << "B never runs";
    EXPECT_EQ(answers(), (std::vector<std::string>{"cb_1:success", "cb_2:fail", "cb_3:fail"}));
    const auto sent = page_.sent();
    EXPECT_EQ(sent[0]["responseData"], (json{{"ok", true}}));
    EXPECT_EQ(sent[1]["responseData"], json::object());
    EXPECT_EQ(sent[2]["responseData"], json::object());
    // The page is asked once, about the whole batch, including the messages that are never run;
    // "-" stands for the entry without a handler name.
    EXPECT_EQ(page_.batches, (std::vector<std::vector<std::string>>{{"A", "X", "B", "B", "-"}}));
}

TEST_F(TqWebBridgeCoreTest, RefusalsMissingHandlersRepliesAndFailuresLeaveTheBatchGoing) {
    core_->processStartupMessageQueue();
    handle("allowed");
    handle("refused");
    handle("silent");
    core_->messageHandlers()["throws"] = [](const std::optional<json>&, Reply) {
        throw std::runtime_error("boom");
    };
    // "missing" is refused and also has no handler, which shows which of the two checks comes
    // first.
    page_.refuse = {"refused", "missing"};
    std::vector<std::string> replies;
    core_->sendData(
        std::nullopt,
        [&](std::optional<json> data, std::uint64_t code) {
            replies.push_back(data.value_or(json()).dump() + ":" + std::to_string(code));
        },
        "pageHandler");
    // Drops the command that carried objc_cb_1, so that sent() below holds nothing but answers to
    // the batch.
    page_.clear();
    tqSetSystemLogSink(&keepConsoleLine);
    TqBridgeLogLines log;

    flush(json::array({
        call("refused", "r1"),
        json{{"data", 1}, {"callbackId", "nameless"}},
        call("throws", "t1"),
        json{{"responseId", "unknown"}, {"responseData", "x"}},
        json{{"responseId", "objc_cb_1"}, {"responseData", "answer"}, {"statusCode", 3}},
        json{{"responseId", "objc_cb_1"}, {"responseData", "again"}},
        42,
        call("silent"),
        call("allowed", "a1"),
        call("missing", "m1"),
        call("allowed", "a2"),
    }));
    tqSetSystemLogSink(nullptr);

    // The refused handler is absent, and both calls after "missing" are told apart by their ids:
    // a1 ran, a2 did not. The throwing handler keeps no note of itself.
    EXPECT_EQ(ran_,
              (std::vector<std::string>{R"(silent:{"n":"silent"})", R"(allowed:{"n":"allowed"})"}));
    // The text reply is dumped as JSON, so its quotes are part of the expected string. The second
    // reply to objc_cb_1 finds no callback left.
    EXPECT_EQ(replies, std::vector<std::string>{R"("answer":3)"}) << "once, and only for its id";
    // Refused and unregistered names alike; the unregistered one is found
    // first, so it ends the batch as any other.
    EXPECT_EQ(answers(), (std::vector<std::string>{"r1:fail", "nameless:fail", "a1:success",
                                                   "m1:fail", "a2:fail"}));
    const auto sent = page_.sent();
    EXPECT_EQ(sent[0]["responseData"], TqWebBridgeCore::kPermissionDenied);
    // Index 3 is m1. An empty object instead of the permission text shows it was treated as
    // unregistered, not as refused.
    EXPECT_EQ(sent[3]["responseData"], json::object());
    EXPECT_EQ(log.count("WebJSMessage Warning: No handler for missing"), 1);
    EXPECT_EQ(log.count("TuqoraJSBridge: WARNING: Invalid number received: 42"), 1);
    EXPECT_EQ(log.count("unknown"), 1) << "the unknown reply is noted";
    std::lock_guard lock(g_consoleMutex);
    // Of all the trouble in this batch, only the exception reaches the system log; the other
    // warnings go to the log front.
    ASSERT_EQ(g_consoleLines.size(), 1u);
    EXPECT_EQ(g_consoleLines[0].rfind("TuqoraJSBridge: WARNING:", 0), 0u);
    EXPECT_NE(g_consoleLines[0].find("boom"), std::string::npos);
    EXPECT_NE(g_consoleLines[0].find("t1"), std::string::npos);
    g_consoleLines.clear();
}

// The call without an id also replies, but there is nothing to address it to, so one message goes
// out for two calls.
TEST_F(TqWebBridgeCoreTest, RepliesWithoutACallbackIdSendNothingAndCodesStayTheirs) {
    core_->processStartupMessageQueue();
    core_->messageHandlers()["h"] = [](const std::optional<json>&, Reply reply) {
        reply(json("seven"), 7);
    };
    flush(json::array({call("h"), call("h", "c7")}));
    const auto sent = page_.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (json{{"responseId", "c7"}, {"responseData", "seven"}, {"logging", 0}}))
        << "no status for code 7";
}

TEST_F(TqWebBridgeCoreTest, FetchedTextsThatAreNoBatchRunNothing) {
    handle("A");
    // Well-formed JSON around a valid call, so the depth of 300 arrays is the sole reason to turn
    // it down.
    std::string deep(300, '[');
    deep += json(call("A")).dump() + std::string(300, ']');
    std::string large = "[" + json(call("A")).dump();
    // Grows a valid batch just past the limit, so that its size alone makes it unacceptable.
    while (large.size() <= TqWebBridgeCore::kMaxFetchedBytes) {
        large += ",{\"handlerName\":\"A\"}";
    }
    large += "]";
    struct Case {
        const char* name;
        std::optional<std::string> text;
        const char* warning;
    };
    const std::vector<Case> cases = {
        {"nothing", std::nullopt, "TuqoraJSBridge: WARNING: nothing came back"},
        {"empty", std::string(), "TuqoraJSBridge: WARNING: nothing came back"},
        {"object", json(call("A")).dump(), "TuqoraJSBridge: WARNING: Invalid object received"},
        {"bare", std::string("\"A\""), "TuqoraJSBridge: WARNING: Invalid text received"},
        {"not JSON", std::string("[{\"handlerName\":"), "TuqoraJSBridge: WARNING: Invalid text"},
        {"oversized", large, "TuqoraJSBridge: WARNING: Invalid text received"},
        {"too deep", deep, "TuqoraJSBridge: WARNING: Invalid text received"},
    };
    for (const auto& c : cases) {
        // Made anew for each case: its constructor clears the kept lines, which lets the count
        // below be exactly one.
        TqBridgeLogLines log;
        core_->flushMessageQueue(c.text);
        EXPECT_TRUE(ran_.empty()) << c.name;
        // The text is rejected before the page is asked about refusals.
        EXPECT_TRUE(page_.batches.empty()) << c.name;
        EXPECT_EQ(log.count(c.warning), 1) << c.name;
    }
}

TEST_F(TqWebBridgeCoreTest, RepliesMadeOnAnotherThreadArriveOnTheMainThreadInOrder) {
    core_->processStartupMessageQueue();
    handle("later", std::nullopt);
    json batch = json::array();
    for (int i = 0; i < 20; ++i) {
        batch.push_back(call("later", "c" + std::to_string(i)));
    }
    flush(batch);
    ASSERT_EQ(kept_.size(), 20u);

    // The main loop does not run while the thread replies: a thread that
    // waited for the page would never finish.
    auto replying = std::async(std::launch::async, [this] {
        for (std::size_t i = 0; i < kept_.size(); ++i) {
            kept_[i](json(static_cast<int>(i)), TqWebJSMessage::kSuccess);
        }
    });
    ASSERT_EQ(replying.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // The replies have returned, yet nothing has run on the page; they wait for the main loop.
    EXPECT_TRUE(page_.scripts().empty());

    TqTestMainLoop::shared().drain();
    const auto scripts = page_.scripts();
    ASSERT_EQ(scripts.size(), 20u);
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        EXPECT_TRUE(scripts[i].onMain) << i;
        // Script i answers call i, so the order of the replies survived the change of thread.
        EXPECT_EQ(bridge_test::messageOf(scripts[i].text)["responseId"], "c" + std::to_string(i));
    }
}

TEST_F(TqWebBridgeCoreTest, RepliesForAPageLeftBehindOrAGoneCoreAreDropped) {
    core_->processStartupMessageQueue();
    handle("later", std::nullopt);
    flush(json::array({call("later", "old")}));
    core_->reset();
    // Releases the new queue, so that an empty sent() means the stale reply was dropped and not
    // merely held.
    core_->processStartupMessageQueue();
    kept_[0](json("stale"), TqWebJSMessage::kSuccess);
    EXPECT_TRUE(page_.sent().empty());

    flush(json::array({call("later", "new")}));
    core_->setDelegate(nullptr);
    // With a dot this drops the fixture's pointer to the core; the arrow form above restarts the
    // page's state in a living core.
    core_.reset();
    kept_[1](json("late"), TqWebJSMessage::kSuccess);  // finds nothing, harms nothing
    EXPECT_TRUE(page_.sent().empty());
    // TearDown() calls setDelegate() through this pointer, so it must not stay null.
    core_ = TqWebBridgeCore::create();
}

TEST_F(TqWebBridgeCoreTest, AReplyThatCannotBeWrittenIsSentAsAFailWithoutData) {
    core_->processStartupMessageQueue();
    // These bytes are not valid UTF-8. A json value can hold them, but dump() throws on them, so
    // the failure comes when the reply is written out.
    handle("broken", json(std::string("\xff\xfe")));
    TqBridgeLogLines log;
    flush(json::array({call("broken", "b1")}));
    // The handler replied with success, but the message says fail and has no responseData key; the
    // caller still gets an answer for its id.
    EXPECT_EQ(page_.sent(),
              std::vector<json>{(json{{"responseId", "b1"}, {"status", "fail"}, {"logging", 0}})});
    EXPECT_EQ(log.count("cannot be written"), 1);
}

TEST_F(TqWebBridgeCoreTest, BridgeUrlsAreKnownByTheirSchemeAndHost) {
    struct Case {
        const char* url;
        bool scheme, queue, loaded;
    };
    const std::vector<Case> cases = {
        {"tq://__has_msg__", true, true, true},
        {"TQ://__HAS_MSG__", true, true, true},
        {"Tq://__Has_Msg__/?x#y", true, true, true},
        {"tq://__bridge_loaded__", true, false, true},
        {"tq:__has_msg__", true, false, true},
        {"https://__has_msg__", false, false, false},
        {"tqx://__has_msg__", false, false, false},
        {"__has_msg__", false, false, false},
        {"", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TqWebBridgeCore::isSchemeMatch(c.url), c.scheme) << c.url;
        EXPECT_EQ(TqWebBridgeCore::isQueueMessageURL(c.url), c.queue) << c.url;
        EXPECT_EQ(TqWebBridgeCore::isBridgeURL(c.url), c.queue) << c.url;
        EXPECT_EQ(TqWebBridgeCore::isBridgeLoadedURL(c.url), c.loaded) << c.url;
    }
    TqBridgeLogLines log;
    TqWebBridgeCore::logUnkownMessage("tq://other");
    EXPECT_EQ(log.count("TuqoraJSBridge: WARNING: Received unknown bridge command tq://other"), 1);
    EXPECT_EQ(TqWebBridgeCore::webViewJavascriptCheckCommand(),
              "typeof TuqoraJSBridge == 'object';");
    EXPECT_EQ(TqWebBridgeCore::webViewJavascriptFetchQueyCommand(),
              "TuqoraJSBridge._fetchQueue();");
}

// The logging switch is the process's: a suite of its own, in a process of
// its own.
using TqWebBridgeLoggingTest = TqWebBridgeCoreTest;

// The switch is read as a message is made: the timeout call sent before enableLogging() carries
// logging 0, the later one 1.
TEST_F(TqWebBridgeLoggingTest, TheAlertTimeoutCallAndLoggingSwitchGoIntoTheMessages) {
    core_->processStartupMessageQueue();
    core_->disableJavscriptAlertBoxSafetyTimeout();
    TqWebBridgeCore::setLogMaxLength(10);
    TqWebBridgeCore::enableLogging();
    core_->sendData(json::array({"x"}), nullptr, "h");
    const auto sent = page_.sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0],
              (json{{"handlerName", "_disableJavascriptAlertBoxSafetyTimeout"}, {"logging", 0}}));
    EXPECT_EQ(sent[1]["logging"], 1);
}
