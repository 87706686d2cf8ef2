#include "Business/Document/TqFavoriteBus.h"

#include "Business/Organization/LocalOrganization.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Favorite/TqReqFavorite.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

// The domain of a request, or nothing after the completion was answered
// -13 (no service registered, or no organisation).
template <class Response>
std::optional<std::string> domainOrFail(const std::shared_ptr<TqReqFavorite>& service,
                                        const std::shared_ptr<LocalOrganization>& org,
                                        const char* operation, const TqRespCallback<Response>& cb) {
    if (service && org) {
        return org->domain();
    }
    TQLOG_ERROR("%s without %s", operation, service ? "organisation" : "service");
    if (cb) {
        cb(TqRespDataBase::createResp<Response>(tq::kStateNetworkError, std::nullopt));
    }
    return std::nullopt;
}

// A page completion with the flag the paging operations always give.
template <class Response>
TqRespCallback<Response> withNotLast(TqFavoriteBus::PageCallback<Response> cb) {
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
    return serviceManager_.findService<TqReqFavorite>();
}

void TqFavoriteBus::createFavorite(std::int64_t sourceId, const std::string& recordDomain,
                                   std::int32_t sourceCategory,
                                   const std::shared_ptr<LocalOrganization>& org,
                                   TqRespCallback<TqRespCreateFavorite> cb) {
    auto answer = answerOnMainQueue(std::move(cb));
    auto service = this->service();
    if (auto domain = domainOrFail(service, org, "createFavorite", answer)) {
        dispatchService(
            [service, sourceId, recordDomain, sourceCategory, domain = *domain, answer] {
                service->createFavorite(sourceId, recordDomain, sourceCategory, domain, answer);
            });
    }
}

void TqFavoriteBus::removeFavorite(std::int64_t favoriteId,
                                   const std::shared_ptr<LocalOrganization>& org,
                                   TqRespCallback<TqRespRemoveFavorite> cb) {
    auto answer = answerOnMainQueue(std::move(cb));
    auto service = this->service();
    if (auto domain = domainOrFail(service, org, "removeFavorite", answer)) {
        dispatchService([service, favoriteId, domain = *domain, answer] {
            service->removeFavorite(favoriteId, domain, answer);
        });
    }
}

void TqFavoriteBus::queryHistotyFavorite(std::int64_t favoriteId, std::int32_t count,
                                         const std::shared_ptr<LocalOrganization>& org,
                                         TqRespCallback<TqRespQueryPreFavorite> cb) {
    auto answer = answerOnMainQueue(std::move(cb));
    auto service = this->service();
    if (auto domain = domainOrFail(service, org, "queryHistotyFavorite", answer)) {
        dispatchService([service, favoriteId, count, domain = *domain, answer] {
            service->queryHistotyFavorite(favoriteId, count, domain, answer);
        });
    }
}

void TqFavoriteBus::queryNewFavorite(std::int64_t favoriteId, std::int32_t count,
                                     const std::shared_ptr<LocalOrganization>& org,
                                     TqRespCallback<TqRespQueryNewFavorite> cb) {
    auto answer = answerOnMainQueue(std::move(cb));
    auto service = this->service();
    if (auto domain = domainOrFail(service, org, "queryNewFavorite", answer)) {
        dispatchService([service, favoriteId, count, domain = *domain, answer] {
            service->queryNewFavorite(favoriteId, count, domain, answer);
        });
    }
}

void TqFavoriteBus::getHistoryFavorites(std::int64_t favoriteId, std::int32_t count,
                                        const std::shared_ptr<LocalOrganization>& org,
                                        PageCallback<TqRespQueryPreFavorite> cb) {
    queryHistotyFavorite(favoriteId, count, org, withNotLast(std::move(cb)));
}

void TqFavoriteBus::getNewFavorites(std::int64_t favoriteId, std::int32_t count,
                                    const std::shared_ptr<LocalOrganization>& org,
                                    PageCallback<TqRespQueryNewFavorite> cb) {
    if (favoriteId != 0) {
        queryNewFavorite(favoriteId, count, org, withNotLast(std::move(cb)));
        return;
    }
    // The first page is the newest going backwards, handed over as a page
    // of newer favourites.
    queryHistotyFavorite(
        0, count, org,
        [cb = withNotLast(std::move(cb))](std::shared_ptr<TqRespQueryPreFavorite> older) {
            auto newer = TqRespDataBase::createResp<TqRespQueryNewFavorite>(older->stateCode,
                                                                            older->stateDesc);
            newer->favorites = std::move(older->favorites);
            if (cb) {
                cb(std::move(newer));
            }
        });
}
