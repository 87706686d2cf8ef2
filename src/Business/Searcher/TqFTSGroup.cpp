/*
 * Filters the store's groups by name on the service queue and answers with the matches in one
 * page. The matcher's ranges decide whether a group is kept and are then shown as its highlights,
 * while the group itself moves into the hit as its record.
 */
#include "Business/Searcher/TqFTSGroup.h"

#include <utility>

#include "Business/Searcher/TqFTSUtils.h"
#include "TqDB/Group/TqDBGroup.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Util/TqQueue.h"

void TqFTSGroup::search(std::string keyword, std::int64_t /*start*/, std::int64_t /*count*/,
                        std::optional<std::string> /*dialogId*/, std::string domain,
                        DataCallBack cb) {
    TqQueue::dispatchOnServiceQueue([self = shared_from_this(), keyword = std::move(keyword),
                                     domain = std::move(domain),
                                     done = TqFTSCompletion(kGroups, std::move(cb))] {
        std::vector<TqFTSResultModel> hits;
        // Keeps the store alive for the whole loop, as `groups` does not own it.
        const auto store = self->platform(domain);
        if (auto* groups = store ? store->dbWithClass<TqDBGroup>() : nullptr) {
            for (TqModelGroup& group : groups->allGroupArray()) {
                // A group without a name goes to the matcher as empty text.
                TqFTSUtils::Ranges ranges =
                    TqFTSUtils::matchAssociatingSearch(group.name.value_or(""), keyword);
                if (ranges.empty()) {
                    continue;
                }
                TqFTSResultModel& hit = hits.emplace_back();
                hit.dialogId = group.dialogId;
                hit.photoResId = group.photoResId;
                hit.title = group.name;
                hit.resultType = kGroups;
                // Asked while the group is still whole; moving it into originData has to stay the
                // last step.
                hit.dialogType = group.getDialogType();
                hit.titleHighLightArray = std::move(ranges);
                hit.originData = std::move(group);
            }
        }
        // Taken before the move below, after which the size of `hits` can't be relied on.
        const auto found = static_cast<std::int64_t>(hits.size());
        done({std::move(hits), kGroups, found, false, tq::kStateSuccess, std::nullopt});
    });
}
