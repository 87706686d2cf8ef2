// A web page's fetched batch through the bridge core as the page bridge runs
// it: the text decoded into messages, the permission filter against an
// organisation's 50 trusted pages, a native handler per message that
// replies at once, and every reply written as JSON and escaped into its
// script command; beside the floor: nlohmann-json's own parse of the same
// text and its writing of the same replies, escaped the same way, in the
// same run. And the escaping of a 1 MiB reply beside a plain copy of its
// bytes.
#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqJsVerifyManager.h"
#include "Platform/TqExecutor.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "UI/Browser/TQWebJSBridgeDelegate.h"
#include "UI/Browser/TqWebBridgeCore.h"
#include "UI/Browser/TqWebJSPermission.h"
#include "UI/Browser/TqWebServices.h"

namespace {

using ordered = nlohmann::ordered_json;
using plain = nlohmann::json;

// Has to stay above 37: BenchPageHost reports a page of site37, and the loop in BenchServices
// makes entries 0 to 49.
constexpr int kTrustedPages = 50;
constexpr const char* kBenchDomain = "alpha.bench.test";
// The order counts: BenchServices leaves the last three names out of the other pages' lists, and
// makeBatch takes the names in turn. A handler is registered per name too, so a name added here
// reaches the batch, the lists and the handlers together.
const std::vector<std::string> kBenchActions = {"getDeviceInfo", "chooseImage",     "uploadImage",
                                                "previewImage",  "getLocation",     "scanQRCode",
                                                "checkNFC",      "registerMenuList"};

// The benchmark's thread as the main thread: replies made on it go out at
// once, as on the GUI thread.
class BenchMainThread final : public TqExecutor {
public:
    // Remembers the constructing thread, so it must be made on the thread that runs the benchmark.
    BenchMainThread() : TqExecutor("bench-main"), owner_(std::this_thread::get_id()) {}
    bool isCurrent() const override { return std::this_thread::get_id() == owner_; }

protected:
    // Tasks are kept but not run by this class. A reply that came this way instead of going out at
    // once would be missing from the script count checked in BM_BridgeBatchThroughCore.
    void enqueue(TqTask task) override { tasks_.push_back(std::move(task)); }

private:
    std::thread::id owner_;
    std::deque<TqTask> tasks_;
};

void installBenchMain() {
    // A local static is initialised once, so the repeated calls of the benchmark, for its two
    // sizes and while the library settles the iteration count, install a single executor.
    static const bool installed = [] {
        TqMainThread::install(std::make_shared<BenchMainThread>());
        return true;
    }();
    (void)installed;
}

class BenchPageHost final : public TQWebJSBridgeDelegate {
public:
    std::shared_ptr<LocalOrganization> org =
        std::make_shared<LocalOrganization>(TqOrganization::organizationWithDomain(kBenchDomain));
    std::shared_ptr<LocalOrganization> getSvrOrg() override { return org; }
    std::string getLoadUrl() override { return getCurrentUrl(); }
    // The address goes on past site37's trusted entry, which ends at "/app", with more path, a
    // query and a fragment. A plain comparison of the two strings would not match them.
    std::string getCurrentUrl() override {
        return "https://site37.bench.example/app/index.html?from=menu#top";
    }
};

class BenchServices final : public TqWebServices {
public:
    BenchServices() {
        std::map<std::string, TqModelJSVerifyInfo> pages;
        for (int i = 0; i < kTrustedPages; ++i) {
            TqModelJSVerifyInfo info;
            info.jsUrl = "https://site" + std::to_string(i) + ".bench.example/app";
            info.appId = "app-" + std::to_string(i);
            // The batch uses none of these four names; they only make the lists longer.
            info.jsApiList = {"openLocation", "getNetworkType", "pickDate", "pickItem"};
            // Entry 37 gets all eight actions, twelve names in total; the others stop three short,
            // at nine. Only entry 37 therefore covers the whole batch.
            info.jsApiList.insert(info.jsApiList.end(), kBenchActions.begin(),
                                  kBenchActions.end() - (i == 37 ? 0 : 3));
            // The key is copied out of info before the assignment empties it, as std::move by
            // itself moves nothing.
            pages[*info.jsUrl] = std::move(info);
        }
        // holder is already set by its initialiser when this body runs, although it is declared
        // further down.
        holder->setJsVerifyInfo(std::move(pages));
    }
    std::shared_ptr<TqJsVerifyManager> jsVerifyManager(const std::string&) override {
        return holder;
    }
    void checkAPIConfig(const std::shared_ptr<LocalOrganization>&, const ordered&,
                        ConfigAnswer cb) override {
        // Answers before returning, so a configuration check adds no waiting.
        cb(0, std::nullopt);
    }
    std::shared_ptr<TqJsVerifyManager> holder = std::make_shared<TqJsVerifyManager>(kBenchDomain);
};

// The page: counts the bytes of the scripts, asks the filter.
class BenchPage final : public TqWebBridgeCoreDelegate {
public:
    explicit BenchPage(std::shared_ptr<TqWebJSPermission> permission)
        : permission_(std::move(permission)) {}
    // Scripts are counted, not run, and the completion callback is left uncalled, so no script
    // engine enters the timing.
    void _evaluateJavascript(std::string script, ScriptDone) override {
        bytes += script.size();
        ++scripts;
    }
    TqWebJSRefusals webJSMessageCantFlushed(const std::vector<TqWebJSMessage>& batch) override {
        return permission_->tqJSMessageCantFlushed(batch);
    }
    std::size_t bytes = 0;
    std::size_t scripts = 0;

private:
    std::shared_ptr<TqWebJSPermission> permission_;
};

std::string makeBatch(int messages) {
    ordered batch = ordered::array();
    for (int i = 0; i < messages; ++i) {
        // Message 9 gets action 9 % 8 = 1, chooseImage, and the id cb_1009; no two messages share
        // an id. The quotes and the Chinese text make a parser deal with escapes and multi-byte
        // characters.
        batch.push_back(
            {{"handlerName", kBenchActions[static_cast<std::size_t>(i) % kBenchActions.size()]},
             {"callbackId", "cb_" + std::to_string(1000 + i)},
             {"data",
              {{"localIds", ordered::array({"wxLocalResource://" + std::to_string(i),
                                            "wxLocalResource://x'y\"z"})},
               {"isShowProgressTips", 1},
               {"sourceType", ordered::array({"album", "camera"})},
               {"text", "第" + std::to_string(i) + "条：上传图片"}}}});
    }
    return batch.dump();
}

const ordered& replyData() {
    // Built on the first call and shared afterwards, so the handlers do not pay for building it.
    static const ordered data = {{"errMsg", "ok"},
                                 {"localIds", ordered::array({"wxLocalResource://1"})},
                                 {"deviceId", "9f86d081884c7d659a2feaa0c55ad015"}};
    return data;
}

// A careful caller's escape for a single-quoted script string: one pass.
void floorEscape(std::string& out, const std::string& json) {
    // Leaves room for one added backslash per eight bytes and 64 bytes more: 8000 bytes of JSON
    // reserve 9064 beyond what out already holds. A text with more escapes still comes out right,
    // at the price of a regrowth.
    out.reserve(out.size() + json.size() + json.size() / 8 + 64);
    for (const char c : json) {
        switch (c) {
            case '\\':
            case '"':
            case '\'':
                out += '\\';
                out += c;
                break;
            // A line break cannot stand raw inside a single-quoted script string, so it becomes a
            // backslash and a letter.
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                out += c;
        }
    }
}

void BM_BridgeBatchThroughCore(benchmark::State& state) {
    // Comes before the core is created and used, so that replies find this thread marked as the
    // main one.
    installBenchMain();
    const std::string text = makeBatch(static_cast<int>(state.range(0)));
    BenchPageHost host;
    auto permission = TqWebJSPermission::create(std::make_shared<BenchServices>());
    permission->setDelegate(&host);
    BenchPage page(permission);
    auto core = TqWebBridgeCore::create();
    core->setDelegate(&page);
    for (const auto& action : kBenchActions) {
        core->messageHandlers()[action] = [](const std::optional<ordered>&,
                                             TqWebBridgeCore::Reply reply) {
            reply(replyData(), TqWebJSMessage::kSuccess);
        };
    }
    core->processStartupMessageQueue();
    for (auto _ : state) {
        core->flushMessageQueue(text);
    }
    // The page's trusted entry names every action: each message is answered.
    if (page.scripts != static_cast<std::size_t>(state.iterations() * state.range(0))) {
        // With 16 messages, 100 iterations must give 1600 scripts. Any other count means the loop
        // timed different work, so the run is reported as an error.
        state.SkipWithError("not every message answered");
    }
    // The core was given the bare address of page, a local object, so it is told to let go before
    // the function ends.
    core->setDelegate(nullptr);
    // Counts the batch text read, not the replies written. The floor counts the same, so the two
    // byte rates can be set side by side.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BridgeBatchThroughCore)->Arg(16)->Arg(1000);

// The floor: nlohmann-json parses the batch and writes each reply, which is
// escaped into its command.
void BM_BridgeBatchPlainNlohmann(benchmark::State& state) {
    const std::string text = makeBatch(static_cast<int>(state.range(0)));
    // Converted to the plain type once, outside the loop. That type sorts its keys where the
    // ordered one keeps them as inserted, so the order differs but the length of the text does
    // not.
    const plain data = plain::parse(replyData().dump());
    std::size_t bytes = 0;
    for (auto _ : state) {
        const plain batch = plain::parse(text, nullptr, false);
        for (const auto& message : batch) {
            const auto id = message.find("callbackId");
            // Only a message with a string id gets a reply. makeBatch gives one to each message,
            // so nothing is skipped here.
            if (id == message.end() || !id->is_string()) {
                continue;
            }
            const plain reply = {
                {"responseId", *id}, {"responseData", data}, {"status", "success"}, {"logging", 0}};
            std::string command = "TuqoraJSBridge._dispatchMessageFromNative('";
            floorEscape(command, reply.dump());
            command += "');";
            bytes += command.size();
            benchmark::DoNotOptimize(command);
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BridgeBatchPlainNlohmann)->Arg(16)->Arg(1000);

std::string makeReplyJson(std::size_t bytes) {
    ordered list = ordered::array();
    std::string text;
    for (int i = 0; text.size() < bytes; ++i) {
        // dump already writes a quote as two characters and doubles each backslash, so the escape
        // being timed meets runs of backslashes as well as quotes and apostrophes.
        list.push_back({{"name", "文件 \"" + std::to_string(i) + "\".pdf"},
                        {"path", "C:\\docs\\it's\\" + std::to_string(i)},
                        {"size", i * 1024}});
        // Dumping on every round would make the work grow with the square of the list, so the size
        // is looked at once in 16 entries. The list ends at a multiple of 16 and may pass the
        // wanted size a little; a size of 0 gives "[]".
        if (i % 16 == 15) {
            text = list.dump();
        }
    }
    return list.dump();
}

void BM_BridgeEscapeReply(benchmark::State& state) {
    const std::string json = makeReplyJson(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string escaped = TqWebJSMessageBase::escapeJSON(json);
        benchmark::DoNotOptimize(escaped);
    }
    // The rate is based on the text going in, not the longer escaped text, so it compares directly
    // with the copy's.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(json.size()));
}
BENCHMARK(BM_BridgeEscapeReply)->Arg(4 << 10)->Arg(1 << 20);

// The floor: a plain copy of the same bytes.
void BM_BridgeCopyReply(benchmark::State& state) {
    const std::string json = makeReplyJson(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string copy = json;
        benchmark::DoNotOptimize(copy);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(json.size()));
}
BENCHMARK(BM_BridgeCopyReply)->Arg(4 << 10)->Arg(1 << 20);

}  // namespace
