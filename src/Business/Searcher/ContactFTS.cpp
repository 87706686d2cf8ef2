/*
 * Finds people by keyword, first among the stored single chats and then on the server. A first
 * search that finds stored chats answers at once and ends there; otherwise the request moves to
 * the service queue and the server's reply is turned into the same kind of result. Both paths
 * report through one completion object, which is copied into the callbacks.
 */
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
        // The keyword and domain are passed without being moved, because the server search below
        // still needs them when nothing is found here.
        std::vector<TqFTSResultModel> hits = storedChats(keyword, count, domain);
        if (!hits.empty()) {
            // The next page is the server's first.
            done({std::move(hits), kContacts, 0, true, tq::kStateSuccess, std::nullopt});
            return;
        }
    }
    // Holding a shared pointer to itself keeps the searcher alive until the queued task has run.
    TqQueue::dispatchOnServiceQueue([self = shared_from_this(), keyword = std::move(keyword), start,
                                     domain = std::move(domain), done] {
        self->searchFromServer(
            keyword, {FTSResultModel::kContact, FTSResultModel::kOrgMember}, start, kServerPageSize,
            domain, [keyword, done](std::shared_ptr<TqFTSResp> response) {
                if (response->stateCode != tq::kStateSuccess) {
                    done.fail(response->stateCode, response->stateDesc);
                    return;
                }
                // Starts from the first block's value rather than 0: blocks ending at 30 and 45
                // give 45, and a reply without blocks gives 0.
                std::optional<std::int64_t> nextStart;
                std::size_t records = 0;
                for (const FTSResultModel& block : response->searchResultList) {
                    nextStart = std::max(nextStart.value_or(block.nextStart), block.nextStart);
                    // Counts over all blocks together, before the results are built: 18 contacts
                    // and 12 members make 30, a full page, so more is reported.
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
    // Without a store the list stays empty, which sends the caller on to the server.
    if (!conversations) {
        return hits;
    }
    // The matcher decides while the rows are read: a chat that does not
    // match is read no further than its name.
    std::vector<TqFTSUtils::Ranges> matches;
    // The matcher records ranges only for names it accepts, so matches[i] belongs to chats[i] as
    // long as the rows come back in the order they were accepted. Changing that order would
    // highlight the wrong titles.
    auto chats = conversations->getSinglePersonListWhere(
        [&](const std::optional<std::string>& name) {
            TqFTSUtils::Ranges ranges =
                TqFTSUtils::matchAssociatingSearch(name.value_or(""), keyword);
            if (ranges.empty()) {
                return false;
            }
            matches.push_back(std::move(ranges));
            return true;
        },
        // The list stops once it holds `count` hits.
        static_cast<std::size_t>(std::max<std::int64_t>(count, 1)));
    hits.reserve(chats.size());
    for (std::size_t i = 0; i < chats.size(); ++i) {
        TqModelConversation& conversation = chats[i];
        TqFTSResultModel& hit = hits.emplace_back();
        hit.dialogId = conversation.dialogId;
        hit.photoResId = conversation.photoResId;
        hit.title = conversation.name;
        hit.resultType = kContacts;
        hit.dialogType = TqModelConversation::kSinglePerson;
        hit.titleHighLightArray = std::move(matches[i]);
        // Must come last: the fields above are copied from the conversation, which is moved from
        // here.
        hit.originData = std::move(conversation);
    }
    return hits;
}
