/*
 * Runs the keyword matcher over the names of the public-account conversations that the store
 * lists, on the service queue. The list is read in one go, so one answer covers it, and a missing
 * store gives an empty success instead of a failure.
 */
#include "Business/Searcher/TqFTSGonghao.h"

#include <utility>

#include "Business/Searcher/TqFTSUtils.h"
#include "TqDB/Conversation/TqDBConversation.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Util/TqQueue.h"

void TqFTSGonghao::search(std::string keyword, std::int64_t /*start*/, std::int64_t /*count*/,
                          std::optional<std::string> /*dialogId*/, std::string domain,
                          DataCallBack cb) {
    TqQueue::dispatchOnServiceQueue([self = shared_from_this(), keyword = std::move(keyword),
                                     domain = std::move(domain),
                                     done = TqFTSCompletion(kPublicAccounts, std::move(cb))] {
        std::vector<TqFTSResultModel> hits;
        const auto store = self->platform(domain);
        if (auto* conversations = store ? store->dbWithClass<TqDBConversation>() : nullptr) {
            for (TqModelConversation& conversation : conversations->getAllSpokespersonList()) {
                TqFTSUtils::Ranges ranges =
                    TqFTSUtils::matchAssociatingSearch(conversation.name.value_or(""), keyword);
                // The ranges do two jobs: an empty list rejects the conversation, a filled one
                // becomes the title's highlights.
                if (ranges.empty()) {
                    continue;
                }
                TqFTSResultModel& hit = hits.emplace_back();
                hit.dialogId = conversation.dialogId;
                hit.photoResId = conversation.photoResId;
                hit.title = conversation.name;
                hit.resultType = kPublicAccounts;
                hit.dialogType = conversation.dialogType;
                hit.titleHighLightArray = std::move(ranges);
                // The move comes after the copies above, since it leaves the conversation's fields
                // unspecified.
                hit.originData = std::move(conversation);
            }
        }
        // Counted before the hits are moved into the answer: 3 matches give next start 3 and no
        // following page.
        const auto found = static_cast<std::int64_t>(hits.size());
        done({std::move(hits), kPublicAccounts, found, false, tq::kStateSuccess, std::nullopt});
    });
}
