/*
 * Hands the keyword to the document bus and turns the reply into hits, one for each cell of the
 * returned section. The work starts on the service queue, but the answer waits for the bus: its
 * callback holds a copy of the completion, so a callback that is destroyed without being called
 * still leads to an answer.
 */
#include "Business/Searcher/TqFTSDocument.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "Business/Document/TqDocumentBus.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Document/TqModelFileStruct.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqQueue.h"

void TqFTSDocument::search(std::string keyword, std::int64_t /*start*/, std::int64_t /*count*/,
                           std::optional<std::string> dialogId, std::string domain,
                           DataCallBack cb) {
    // An absent dialog id becomes an empty address here.
    TqQueue::dispatchOnServiceQueue([self = shared_from_this(), keyword = std::move(keyword),
                                     url = dialogId.value_or(""), domain = std::move(domain),
                                     done = TqFTSCompletion(kDocuments, std::move(cb))] {
        const TqSearchServices& services = self->services();
        if (!services.documents || !services.organizations) {
            TQLOG_ERROR("document search without the document bus, domain:%s", domain.c_str());
            done.fail(tq::kStateNetworkError, std::string(tq::kStateNetworkErrorText));
            return;
        }
        // The bus answers -13 for a domain without an account.
        services.documents->rearchWorkDocument(
            services.organizations->getLocalOrganizaton(domain), url, keyword, 0,
            [done](TqLibraryReply reply) {
                // The callback captures the completion and not the searcher, which may be gone by
                // now, so nothing here may use `self` or the services.
                std::vector<TqFTSResultModel> hits;
                // A success whose data is absent or not an object skips the parsing and is
                // answered as a success with no hits.
                if (reply.code == tq::kStateSuccess && reply.data && reply.data->is_object()) {
                    TqModelFileContent section;
                    section.parseJsonData(*reply.data);
                    for (TqModelFile& file : section.cells) {
                        TqFTSResultModel& hit = hits.emplace_back();
                        hit.resultType = kDocuments;
                        hit.originData = std::move(file);
                    }
                }
                const auto found = static_cast<std::int64_t>(hits.size());
                // The reply's code and description are passed on in each case. The hits were
                // counted first because this line moves them away.
                done(
                    {std::move(hits), kDocuments, found, false, reply.code, std::move(reply.desc)});
            });
    });
}
