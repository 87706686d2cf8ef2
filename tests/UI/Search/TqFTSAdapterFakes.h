#pragma once

#include <QtCore/QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Business/Searcher/FTSProtocol.h"
#include "Business/Searcher/TqSearcherFactories.h"
#include "Platform/TqClock.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "UI/Platform/TqAppShell.h"
#include "UI/Search/TqFTSAdapter.h"
#include "uisupport/TqUiTestLoop.h"

namespace fts_test {

inline constexpr const char* kDomain = "tuqora.test";

// A searcher whose searches the test answers by hand.
class RecordingSearcher final : public FTSProtocol {
public:
    struct Search {
        std::string keyword;
        std::int64_t start = 0;
        std::int64_t count = 0;
        std::string domain;
        // Kept after the call, so one search can be answered more than once or long after a newer
        // one has started.
        DataCallBack cb;
    };

    explicit RecordingSearcher(std::uint64_t type) : type_(type) {}
    std::uint64_t searchType() const override { return type_; }
    // Returns without answering; the unnamed optional string is not recorded.
    void search(std::string keyword, std::int64_t start, std::int64_t count,
                std::optional<std::string>, std::string domain, DataCallBack cb) override {
        searches.push_back({std::move(keyword), start, count, std::move(domain), std::move(cb)});
    }
    // Answers the index-th search (the last one by default).
    void answer(std::vector<TqFTSResultModel> hits, std::int64_t next, bool more,
                std::int32_t code = 0, std::optional<std::string> text = std::nullopt,
                std::optional<std::size_t> index = std::nullopt) {
        TqFTSAnswer answer;
        answer.hits = std::move(hits);
        answer.type = type_;
        answer.nextStart = next;
        answer.hasMore = more;
        answer.code = code;
        answer.text = std::move(text);
        // Runs the adapter's callback before returning. With no search recorded, size() - 1 wraps
        // to a huge index and at() throws instead of reading outside the vector.
        searches.at(index.value_or(searches.size() - 1)).cb(std::move(answer));
    }

    std::vector<Search> searches;

private:
    std::uint64_t type_;
};

// n hits of a searcher's type, titled "<prefix><i>".
inline std::vector<TqFTSResultModel> hits(std::uint64_t type, int n, const std::string& prefix) {
    std::vector<TqFTSResultModel> made;
    for (int i = 0; i < n; ++i) {
        TqFTSResultModel hit;
        hit.resultType = type;
        hit.title = prefix + std::to_string(i);
        hit.dialogId = prefix + "-id-" + std::to_string(i);
        hit.photoResId = prefix + "-photo";
        // Everything but a group counts as a single-person chat here, public accounts and chat
        // records included.
        hit.dialogType = type == FTSProtocol::kGroups ? TqModelConversation::kGroup
                                                      : TqModelConversation::kSinglePerson;
        // Only chat records carry a conversation. All hits of one call share it: with prefix "m"
        // each has "m-chat", while the hits' own ids run "m-id-0", "m-id-1" and so on.
        if (type == FTSProtocol::kMessages) {
            TqModelConversation conversation;
            conversation.dialogId = prefix + "-chat";
            conversation.name = prefix + " chat";
            hit.anotherOriginData = conversation;
        }
        made.push_back(std::move(hit));
    }
    return made;
}

// What the adapter asked of its table and popup.
class RecordingView final : public TqFTSAdapterView {
public:
    void reloadData() override { ++reloads; }
    void setRowHighlighted(int row, bool on) override { drawn[row] = on; }
    void scrollRowToVisible(int row) override { scrolled.push_back(row); }
    void showCriticalToast(const QString& text) override { toasts.push_back(text); }
    void resignKeyboard() override { ++resigns; }

    int reloads = 0;
    // The last state drawn for each row. reloadData() does not clear it, so entries from earlier
    // lists stay.
    std::map<int, bool> drawn;
    std::vector<int> scrolled;
    std::vector<QString> toasts;
    int resigns = 0;
};

class RecordingDelegate final : public FTSResultViewDelegate {
public:
    void onResult(bool found) override { results.push_back(found); }
    std::vector<bool> results;
};

class RecordingChoices final : public TqFTSChoiceServices {
public:
    void openChatWithInfo(const TqOpenConversationEvent& info, const Org& org) override {
        opened.push_back(info);
        orgs.push_back(org);
    }
    void showHistorySearching(const TqModelConversation& conversation, const Org& org,
                              const QString& keyword) override {
        // A conversation without an id is recorded with an empty one.
        histories.emplace_back(conversation.dialogId.value_or(""), keyword);
        orgs.push_back(org);
    }
    std::vector<TqOpenConversationEvent> opened;
    std::vector<std::pair<std::string, QString>> histories;
    // Filled by both calls, so its order is that of all choices together and its indexes can
    // differ from those of opened and histories.
    std::vector<Org> orgs;
};

// The four recording searchers as a factory table.
struct Searchers {
    std::shared_ptr<RecordingSearcher> contacts =
        std::make_shared<RecordingSearcher>(FTSProtocol::kContacts);
    std::shared_ptr<RecordingSearcher> groups =
        std::make_shared<RecordingSearcher>(FTSProtocol::kGroups);
    std::shared_ptr<RecordingSearcher> messages =
        std::make_shared<RecordingSearcher>(FTSProtocol::kMessages);
    std::shared_ptr<RecordingSearcher> publics =
        std::make_shared<RecordingSearcher>(FTSProtocol::kPublicAccounts);

    TqSearcherFactories factories() const {
        TqSearcherFactories table;
        for (const auto& searcher : {contacts, groups, messages, publics}) {
            // The lambda holds the shared pointer and returns the same object at each call, so the
            // searches the adapter makes land where the test looks.
            table.set(searcher->searchType(), [searcher] { return searcher; });
        }
        return table;
    }
};

// Searchers started at once, on the test's thread.
inline TqFTSAdapter::StartOn startInline() {
    // The task has finished when the call returns, so no thread has to be waited for.
    return [](std::function<void()> task) { task(); };
}

// Lets the virtual clock run `span` in small steps, the main queue drained
// after each.
inline void wait(TqScopedVirtualClock& clock, std::chrono::milliseconds span) {
    using namespace std::chrono_literals;
    // A span of 25 ms runs as 10, 10 and 5. Small steps let a timer that is started by drained
    // work still fire within the same span. A span of zero does nothing, not even a drain.
    for (auto left = span; left > 0ms; left -= 10ms) {
        clock->advance(std::min<std::chrono::milliseconds>(10ms, left));
        tqUiDrain();
    }
}

}  // namespace fts_test
