#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Business/TqBaseBus.h"
#include "TqProtocol/Favorite/TqFavoriteResponses.h"

class LocalOrganization;
class TqReqFavorite;
class TqServiceManager;

// The business object of favourites: saved copies of chat messages kept by
// the organisation's server; nothing is stored locally. Every request works
// on the service queue and answers the service's response once, on the
// main queue, whatever its state. Created eleventh by the business manager.
class TqFavoriteBus final : public TqBaseBus {
public:
    // A page for the favourites page, and whether it is known to be the
    // last (never: the page judges by the count it got).
    template <class Response>
    using PageCallback = std::function<void(std::shared_ptr<Response> response, bool isLast)>;

    explicit TqFavoriteBus(TqServiceManager& serviceManager);
    ~TqFavoriteBus() override;

    void createFavorite(std::int64_t sourceId, const std::string& recordDomain,
                        std::int32_t sourceCategory, const std::shared_ptr<LocalOrganization>& org,
                        TqRespCallback<TqRespCreateFavorite> cb);
    void removeFavorite(std::int64_t favoriteId, const std::shared_ptr<LocalOrganization>& org,
                        TqRespCallback<TqRespRemoveFavorite> cb);
    void queryHistotyFavorite(std::int64_t favoriteId, std::int32_t count,
                              const std::shared_ptr<LocalOrganization>& org,
                              TqRespCallback<TqRespQueryPreFavorite> cb);
    void queryNewFavorite(std::int64_t favoriteId, std::int32_t count,
                          const std::shared_ptr<LocalOrganization>& org,
                          TqRespCallback<TqRespQueryNewFavorite> cb);

    // `count` favourites below `favoriteId` (0: from the newest).
    void getHistoryFavorites(std::int64_t favoriteId, std::int32_t count,
                             const std::shared_ptr<LocalOrganization>& org,
                             PageCallback<TqRespQueryPreFavorite> cb);
    // `count` favourites above `favoriteId`; with 0 (the page shows none
    // yet) the newest going backwards, in the shape of a newer page.
    void getNewFavorites(std::int64_t favoriteId, std::int32_t count,
                         const std::shared_ptr<LocalOrganization>& org,
                         PageCallback<TqRespQueryNewFavorite> cb);

private:
    std::shared_ptr<TqReqFavorite> service() const;

    TqServiceManager& serviceManager_;
};
