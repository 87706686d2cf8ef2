/*
 * Turns one page of a conversation's stored media rows into hits on the service queue, running the
 * keyword matcher over each file name to get its highlight ranges. The answer passes through a
 * TqFTSCompletion, also when no store is open, and then it is a success without hits.
 */
#include "Business/Searcher/TqFTSAttachment.h"

#include <algorithm>
#include <utility>

#include "Business/Searcher/TqFTSUtils.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Util/TqQueue.h"

namespace {

// What an attachment hit leads to: no conversation of its own.
constexpr std::int32_t kAttachmentDialogType = -2;

}  // namespace

void TqFTSAttachment::search(std::string keyword, std::int64_t start, std::int64_t count,
                             std::optional<std::string> dialogId, std::string domain,
                             DataCallBack cb) {
    TqQueue::dispatchOnServiceQueue([self = shared_from_this(), keyword = std::move(keyword), start,
                                     count, dialogId = std::move(dialogId),
                                     domain = std::move(domain),
                                     done = TqFTSCompletion(kAttachments, std::move(cb))] {
        std::vector<TqFTSResultModel> hits;
        const auto store = self->platform(domain);
        if (auto* messages = store ? store->dbWithClass<TqDBUserMessage>() : nullptr) {
            for (TqModelUserMessage& message : messages->searchMedia(
                     dialogId.value_or(""), keyword, count, std::max<std::int64_t>(start, 0))) {
                TqFTSUtils::Ranges ranges = TqFTSUtils::matchAssociatingSearch(
                    message.attachmentName.value_or(""), keyword);
                // A row the store returned can still fail the matcher here, so a page may give
                // fewer hits than rows.
                if (ranges.empty()) {
                    continue;
                }
                // The reference holds only until the next emplace_back, which may reallocate the
                // vector, so a hit is filled completely within its own pass.
                TqFTSResultModel& hit = hits.emplace_back();
                hit.dialogId = message.dialogId;
                hit.resultType = kAttachments;
                hit.dialogType = kAttachmentDialogType;
                hit.extrainfoHighLightArray = std::move(ranges);
                // Last, because the move empties the message whose dialog id was read above.
                hit.originData = std::move(message);
            }
        }
        const auto found = static_cast<std::int64_t>(hits.size());
        done({std::move(hits), kAttachments, found, false, tq::kStateSuccess, std::nullopt});
    });
}
