/*
 * Forwards requests about favourites to the favourites service. Each of the four direct operations
 * packs its arguments into a closure, and tqBusRequest runs it with the service, the domain and
 * the callback for the answer. The two paging operations build on the two queries and add the flag
 * the favourites page expects. The bus keeps only a reference to the service manager, which must
 * outlive it.
 */
#include "Business/Document/TqFavoriteBus.h"

#include "Business/TqBusStoredRequest.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Favorite/TqReqFavorite.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

// A page completion with the flag the paging operations always give.
template <class Response>
TqRespCallback<Response> withNotLast(TqFavoriteBus::PageCallback<Response> cb) {
    // An empty completion stays empty instead of being wrapped, so the test for a callback still
    // works further down; a wrapper would look callable and then throw on the empty function
    // inside.
    if (!cb) {
        return {};
    }
    return [cb = std::move(cb)](std::shared_ptr<Response> response) {
        cb(std::move(response), false);
    };
}

}  // namespace

TqFavoriteBus::TqFavoriteBus(TqServiceManager& serviceManager) : serviceManager_(serviceManager) {}

TqFavoriteBus::~TqFavoriteBus() = default;

std::shared_ptr<TqReqFavorite> TqFavoriteBus::service() const {
    // Looked up for each request rather than kept, so the bus holds no service of its own.
    return serviceManager_.findService<TqReqFavorite>();
}

void TqFavoriteBus::createFavorite(std::int64_t sourceId, const std::string& recordDomain,
                                   std::int32_t sourceCategory,
                                   const std::shared_ptr<LocalOrganization>& org,
                                   TqRespCallback<TqRespCreateFavorite> cb) {
    // The arguments are captured by value because the closure runs later on the service queue,
    // when the caller's `recordDomain` may be gone. It uses no member of the bus, so it does not
    // capture `this`; the other direct operations follow the same pattern.
    tqBusRequest(service(), org, "createFavorite", std::move(cb),
                 [=](TqReqFavorite& service, const std::string& domain, const auto& answer) {
                     service.createFavorite(sourceId, recordDomain, sourceCategory, domain, answer);
                 });
}

void TqFavoriteBus::removeFavorite(std::int64_t favoriteId,
                                   const std::shared_ptr<LocalOrganization>& org,
                                   TqRespCallback<TqRespRemoveFavorite> cb) {
    tqBusRequest(service(), org, "removeFavorite", std::move(cb),
                 [=](TqReqFavorite& service, const std::string& domain, const auto& answer) {
                     service.removeFavorite(favoriteId, domain, answer);
                 });
}

void TqFavoriteBus::queryHistotyFavorite(std::int64_t favoriteId, std::int32_t count,
                                         const std::shared_ptr<LocalOrganization>& org,
                                         TqRespCallback<TqRespQueryPreFavorite> cb) {
    tqBusRequest(service(), org, "queryHistotyFavorite", std::move(cb),
                 [=](TqReqFavorite& service, const std::string& domain, const auto& answer) {
                     service.queryHistotyFavorite(favoriteId, count, domain, answer);
                 });
}

void TqFavoriteBus::queryNewFavorite(std::int64_t favoriteId, std::int32_t count,
                                     const std::shared_ptr<LocalOrganization>& org,
                                     TqRespCallback<TqRespQueryNewFavorite> cb) {
    tqBusRequest(service(), org, "queryNewFavorite", std::move(cb),
                 [=](TqReqFavorite& service, const std::string& domain, const auto& answer) {
                     service.queryNewFavorite(favoriteId, count, domain, answer);
                 });
}

void TqFavoriteBus::getHistoryFavorites(std::int64_t favoriteId, std::int32_t count,
                                        const std::shared_ptr<LocalOrganization>& org,
                                        PageCallback<TqRespQueryPreFavorite> cb) {
    // An id of 0 is passed through as it is, since the query itself then starts from the newest.
    queryHistotyFavorite(favoriteId, count, org, withNotLast(std::move(cb)));
}

void TqFavoriteBus::getNewFavorites(std::int64_t favoriteId, std::int32_t count,
                                    const std::shared_ptr<LocalOrganization>& org,
                                    PageCallback<TqRespQueryNewFavorite> cb) {
    // Only a known id can be asked for what is newer. With id 0 and count 20, the call becomes a
    // history query for 20 from the newest.
    if (favoriteId != 0) {
        queryNewFavorite(favoriteId, count, org, withNotLast(std::move(cb)));
        return;
    }
    // The first page is the newest going backwards, handed over as a page
    // of newer favourites.
    queryHistotyFavorite(
        0, count, org,
        [cb = withNotLast(std::move(cb))](std::shared_ptr<TqRespQueryPreFavorite> older) {
            // The two response types differ, so a new object is built. Code and text are copied
            // first, which lets a failed history query arrive as a failed newer page. The
            // favourites are moved over in the order the history query gave; nothing is reversed.
            auto newer = TqRespDataBase::createResp<TqRespQueryNewFavorite>(older->stateCode,
                                                                            older->stateDesc);
            newer->favorites = std::move(older->favorites);
            if (cb) {
                cb(std::move(newer));
            }
        });
}
