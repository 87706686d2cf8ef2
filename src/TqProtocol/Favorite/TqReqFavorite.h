#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "TqProtocol/Base/TqService.h"
#include "TqProtocol/Favorite/TqFavoriteResponses.h"

class TqServiceManager;

// The protocol service of the favourites kept on the server: creates,
// removes and pages them, each operation one request of
// TqFavoritePackets.h on the organisation's session connection and its
// typed answer (see TqService for the pattern). Stateless.
//
// `org` is the organisation's domain.
class TqReqFavorite final : public TqService {
public:
    static constexpr std::string_view getName() { return "TqReqFavorite"; }
    std::string_view serviceName() const override { return getName(); }

    explicit TqReqFavorite(std::shared_ptr<TqServiceTransport> transport);
    ~TqReqFavorite() override;

    // Makes the service over the manager's transport and registers it.
    static void registerWith(TqServiceManager& manager);

    // 11101: the message `sourceId` of the organisation `recordDomain`.
    void createFavorite(std::int64_t sourceId, const std::string& recordDomain,
                        std::int32_t sourceCategory, const std::string& org,
                        TqRespCallback<TqRespCreateFavorite> cb);
    // 11102.
    void removeFavorite(std::int64_t favoriteId, const std::string& org,
                        TqRespCallback<TqRespRemoveFavorite> cb);
    // 11103: the page of older favourites.
    void queryHistotyFavorite(std::int64_t favoriteId, std::int32_t count, const std::string& org,
                              TqRespCallback<TqRespQueryPreFavorite> cb);
    // 11104: the page of newer favourites.
    void queryNewFavorite(std::int64_t favoriteId, std::int32_t count, const std::string& org,
                          TqRespCallback<TqRespQueryNewFavorite> cb);
};
