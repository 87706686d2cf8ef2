/*
 * Pages through the store's message search on the service queue. The raw rows of a page are turned
 * into hits, and their number decides both the next offset and whether another page is offered.
 */
#include "Business/Searcher/MessageFTS.h"

#include <utility>

#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Util/TqQueue.h"

void MessageFTS::search(std::string keyword, std::int64_t start, std::int64_t count,
                        std::optional<std::string> dialogId, std::string domain, DataCallBack cb) {
    if (start == -1) {
        start = 0;
    }
    TqQueue::dispatchOnServiceQueue([self = shared_from_this(), keyword = std::move(keyword), start,
                                     count, dialogId = std::move(dialogId),
                                     domain = std::move(domain),
                                     done = TqFTSCompletion(kMessages, std::move(cb))] {
        // Held in a local so the store stays alive while `messages`, a plain pointer obtained from
        // it, is in use.
        const auto store = self->platform(domain);
        auto* messages = store ? store->dbWithClass<TqDBUserMessage>() : nullptr;
        if (messages == nullptr) {
            done({{}, kMessages, start, false, tq::kStateSuccess, std::nullopt});
            return;
        }
        const std::vector<OriFTSResultModel> raw =
            messages->getFTSByKeyWords(keyword, count, start, dialogId.value_or(""))
                .value_or(std::vector<OriFTSResultModel>{});
        const auto found = static_cast<std::int64_t>(raw.size());
        // Start 40 and count 20 with 20 rows give next start 60 and more; 7 rows give 47 and no
        // more.
        done({TqFTSResultModel::createWithLocalFTSArray(raw), kMessages, start + found,
              found >= count, tq::kStateSuccess, std::nullopt});
    });
}
