#include "Business/Searcher/ContactFTS.h"

#include <algorithm>
#include <utility>

#include "Business/Searcher/TqFTSUtils.h"
#include "TqDB/Conversation/TqDBConversation.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Util/TqQueue.h"

void ContactFTS::search(std::string keyword, std::int64_t start, std::int64_t count,
                        std::optional<std::string> /*dialogId*/, std::string domain,
                        DataCallBack cb) {
    const TqFTSCompletion done(kContacts, std::move(cb));
    if (start == -1) {
        std::vector<TqFTSResultModel> hits = storedChats(keyword, count, domain);
        if (!hits.empty()) {
            // The next page is the server's first.
            done({std::move(hits), kContacts, 0, true, tq::kStateSuccess, std::nullopt});
            return;
        }
    }
    TqQueue::dispatchOnServiceQueue([self = shared_from_this(), keyword = std::move(keyword), start,
                                     domain = std::move(domain), done] {
        self->searchFromServer(
            keyword, {FTSResultModel::kContact, FTSResultModel::kOrgMember}, start, kServerPageSize,
            domain, [keyword, done](std::shared_ptr<TqFTSResp> response) {
                if (response->stateCode != tq::kStateSuccess) {
                    done.fail(response->stateCode, response->stateDesc);
                    return;
                }
                std::optional<std::int64_t> nextStart;
                std::size_t records = 0;
                for (const FTSResultModel& block : response->searchResultList) {
                    nextStart = std::max(nextStart.value_or(block.nextStart), block.nextStart);
                    records += block.resultCount();
                }
                done({TqFTSResultModel::createWithServerFTSArray(response->searchResultList,
                                                                 keyword),
                      kContacts, nextStart.value_or(0),
                      records >= static_cast<std::size_t>(kServerPageSize), tq::kStateSuccess,
                      response->stateDesc});
            });
    });
}

std::vector<TqFTSResultModel> ContactFTS::storedChats(const std::string& keyword,
                                                      std::int64_t count,
                                                      const std::string& domain) const {
    std::vector<TqFTSResultModel> hits;
    const auto store = platform(domain);
    auto* conversations = store ? store->dbWithClass<TqDBConversation>() : nullptr;
    if (!conversations) {
        return hits;
    }
    for (TqModelConversation& conversation : conversations->getAllSinglePersonList()) {
        TqFTSUtils::Ranges ranges =
            TqFTSUtils::matchAssociatingSearch(conversation.name.value_or(""), keyword);
        if (ranges.empty()) {
            continue;
        }
        TqFTSResultModel& hit = hits.emplace_back();
        hit.dialogId = conversation.dialogId;
        hit.photoResId = conversation.photoResId;
        hit.title = conversation.name;
        hit.resultType = kContacts;
        hit.dialogType = TqModelConversation::kSinglePerson;
        hit.titleHighLightArray = std::move(ranges);
        hit.originData = std::move(conversation);
        if (static_cast<std::int64_t>(hits.size()) >= count) {
            break;
        }
    }
    return hits;
}
