#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Business/Searcher/FTSProtocol.h"
#include "Business/Searcher/TqSearcherFactories.h"

class LocalOrganization;

// Runs one or more searchers for the current keyword, page by page, for a
// view that pages through one kind of thing (the history search, the
// library's search). It keeps, per type bit, where the next page starts
// (absent: the first page; -1: no further page) and one searcher per type,
// made on first use from its factory table and kept for the task's life.
//
// Main thread only. Each search reads the next starts when it starts and
// hands them on as values; the searchers start on the service queue and
// answer on the main thread, where only answers for the search's own
// generation count: every setKeyWords begins a new one, so an answer for
// "ab" that arrives after the keyword went to "abc" and back to "ab" is
// dropped. A task released before its searchers started starts nothing (and
// answers nothing); once started, the answers keep it until handled.
class TqSearchTask final : public std::enable_shared_from_this<TqSearchTask> {
public:
    // One callback of a search: a searcher's answer, or the whole answer of
    // a search that started nothing.
    struct Answer {
        std::vector<TqFTSResultModel> hits;
        // The answering searcher's type (the mask when nothing started).
        std::uint64_t type = 0;
        // Every searcher this search started has answered.
        bool finished = false;
        std::int32_t code = 0;
        std::optional<std::string> text;
    };
    using Callback = std::function<void(Answer answer)>;

    // A task over the application's searchers.
    static std::shared_ptr<TqSearchTask> create();
    static std::shared_ptr<TqSearchTask> create(TqSearcherFactories factories);
    ~TqSearchTask();

    const std::string& keyWords() const { return keyWords_; }
    // The keyword of the next searches; a new generation of answers.
    void setKeyWords(std::string keyWords);
    // Forgets every next start (the searchers stay): a new result list.
    void clearData();
    // The stored next start of the type, 0 when there is none.
    std::int64_t nextStartForType(std::uint64_t type) const;
    void updateNextStart(std::int64_t start, std::uint64_t type);
    // The kept searcher of the bit, made first when needed; null for a bit
    // without a factory (nothing is kept).
    std::shared_ptr<FTSProtocol> createSearchWithType(std::uint64_t type);

    // Searches the keyword with every type of `mask` (the bits 1 to 32, in
    // that order; higher bits ignored) whose next start is not negative,
    // `count` a page, the dialog id and the organisation's domain passed to
    // each. `cb` hears each searcher's answer, with `finished` on the last;
    // a failure leaves the type's next start as it was, so that the same
    // page is asked again. Mask 0 answers at once (no hits, type 0,
    // finished); a search that starts nothing answers (no hits, the mask,
    // finished) through the main queue.
    void searchTextWithCount(std::int64_t count, std::uint64_t mask,
                             std::optional<std::string> dialogId,
                             const std::shared_ptr<LocalOrganization>& org, Callback cb);

private:
    explicit TqSearchTask(TqSearcherFactories factories);

    // The answers of one search, counted (main thread).
    struct Round {
        std::string keyWords;
        std::uint64_t generation = 0;
        std::size_t started = 0;
        std::size_t answered = 0;
        Callback cb;
    };
    void onAnswer(Round& round, std::uint64_t type, TqFTSAnswer answer);

    TqSearcherFactories factories_;
    std::string keyWords_;
    std::uint64_t generation_ = 0;
    std::map<std::uint64_t, std::int64_t> nextStartDic_;
    std::map<std::uint64_t, std::shared_ptr<FTSProtocol>> searcherDic_;
};
