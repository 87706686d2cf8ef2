/*
 * Runs the searchers picked by a bit mask for the current keyword and turns their answers into the
 * next page positions. A search copies the keyword, the generation and each type's start on the
 * calling thread; the service queue then starts the searchers from those copies. Their answers
 * meet again in one shared round and pass through onAnswer, which compares the round with the
 * task's present keyword before it stores a position and calls back.
 */
#include "Business/Searcher/TqSearchTask.h"

#include <utility>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Searcher/TqFTSBaseSearcher.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Util/TqQueue.h"

namespace {

// A searcher to start and the start it gets.
struct SearchTaskStart {
    std::shared_ptr<FTSProtocol> searcher;
    std::int64_t start = 0;
};

}  // namespace

std::shared_ptr<TqSearchTask> TqSearchTask::create() {
    return create(TqSearcherFactories::standard(TqSearchServices::standard()));
}

std::shared_ptr<TqSearchTask> TqSearchTask::create(TqSearcherFactories factories) {
    return std::shared_ptr<TqSearchTask>(new TqSearchTask(std::move(factories)));
}

TqSearchTask::TqSearchTask(TqSearcherFactories factories) : factories_(std::move(factories)) {}

TqSearchTask::~TqSearchTask() = default;

void TqSearchTask::setKeyWords(std::string keyWords) {
    keyWords_ = std::move(keyWords);
    // Raised even for an unchanged text, so answers to the earlier setting no longer count. The
    // next starts are left alone: without clearData the new keyword goes on from the old one's
    // page.
    ++generation_;
}

void TqSearchTask::clearData() { nextStartDic_.clear(); }

std::int64_t TqSearchTask::nextStartForType(std::uint64_t type) const {
    const auto found = nextStartDic_.find(type);
    return found == nextStartDic_.end() ? 0 : found->second;
}

void TqSearchTask::updateNextStart(std::int64_t start, std::uint64_t type) {
    nextStartDic_[type] = start;
}

std::shared_ptr<FTSProtocol> TqSearchTask::createSearchWithType(std::uint64_t type) {
    const auto found = searcherDic_.find(type);
    if (found != searcherDic_.end()) {
        return found->second;
    }
    auto searcher = factories_.make(type);
    // A missing searcher is not stored, so the factories are asked again the next time this bit is
    // wanted.
    if (searcher) {
        searcherDic_.emplace(type, searcher);
    }
    return searcher;
}

void TqSearchTask::searchTextWithCount(std::int64_t count, std::uint64_t mask,
                                       std::optional<std::string> dialogId,
                                       const std::shared_ptr<LocalOrganization>& org, Callback cb) {
    if (mask == 0) {
        if (cb) {
            cb({{}, 0, true, tq::kStateSuccess, std::nullopt});
        }
        return;
    }
    // The starts as they are now: only this thread writes them.
    std::vector<SearchTaskStart> starts;
    for (const std::uint64_t bit : FTSProtocol::kAllTypes) {
        if ((mask & bit) == 0) {
            continue;
        }
        auto searcher = createSearchWithType(bit);
        if (!searcher) {
            continue;
        }
        // Looked up under the searcher's own type, the key onAnswer later writes to.
        const std::int64_t start = nextStartForType(searcher->searchType());
        // A type without a further page.
        if (start < 0) {
            continue;
        }
        starts.push_back({std::move(searcher), start});
    }
    // Shared by all the answers of this search, which count themselves in it to find the last one.
    auto round = std::make_shared<Round>();
    round->keyWords = keyWords_;
    round->generation = generation_;
    round->cb = std::move(cb);
    TqQueue::dispatchOnServiceQueue(
        [weak = weak_from_this(), starts = std::move(starts), count, dialogId = std::move(dialogId),
         domain = org ? org->domain() : std::string(), mask, round]() mutable {
            auto task = weak.lock();
            if (!task) {
                return;
            }
            // Nothing could start: no searcher for the bits, or each type is at -1. With the
            // standard table a mask of 6 ends here and is answered with type 6.
            if (starts.empty()) {
                TqQueue::dispatchOnMainQueue([round, mask] {
                    if (round->cb) {
                        round->cb({{}, mask, true, tq::kStateSuccess, std::nullopt});
                    }
                });
                return;
            }
            // Counted before any searcher starts: none answers on this queue.
            round->started = starts.size();
            for (SearchTaskStart& start : starts) {
                const std::uint64_t type = start.searcher->searchType();
                start.searcher->search(round->keyWords, start.start, count, dialogId, domain,
                                       [task, round, type](TqFTSAnswer answer) {
                                           task->onAnswer(*round, type, std::move(answer));
                                       });
            }
        });
}

void TqSearchTask::onAnswer(Round& round, std::uint64_t type, TqFTSAnswer answer) {
    // An answer of an earlier keyword, or of the same text set again.
    if (round.generation != generation_ || round.keyWords != keyWords_) {
        return;
    }
    ++round.answered;
    // Stored before the callback runs, so the callback can ask for the next page straight away. A
    // failed answer skips this but is still counted, so it can be the one that finishes the round.
    if (answer.code == tq::kStateSuccess) {
        nextStartDic_[type] = answer.hasMore ? answer.nextStart : -1;
    }
    if (round.cb) {
        round.cb({std::move(answer.hits), type, round.answered == round.started, answer.code,
                  std::move(answer.text)});
    }
}
