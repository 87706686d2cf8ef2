/*
 * Turns each favourites operation into one request: a packet is built, its fields are filled, and
 * it goes to the inherited request() with the organisation and the callback for the typed answer.
 * The service keeps no state between calls.
 */
#include "TqProtocol/Favorite/TqReqFavorite.h"

#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Favorite/TqFavoritePackets.h"

TqReqFavorite::TqReqFavorite(std::shared_ptr<TqServiceTransport> transport)
    : TqService(std::move(transport)) {}

TqReqFavorite::~TqReqFavorite() = default;

void TqReqFavorite::registerWith(TqServiceManager& manager) {
    manager.addService(std::make_shared<TqReqFavorite>(manager.transport()));
}

// recordDomain goes into the body and tells where the source message lives, while org is handed to
// request() apart from the packet; the two may differ.
void TqReqFavorite::createFavorite(std::int64_t sourceId, const std::string& recordDomain,
                                   std::int32_t sourceCategory, const std::string& org,
                                   TqRespCallback<TqRespCreateFavorite> cb) {
    auto package = std::make_shared<TqPtclCreateFavorite>();
    package->sourceId = sourceId;
    package->sourceCategory = sourceCategory;
    package->recordDomain = recordDomain;
    // The fields are set before this line because the move gives the packet away.
    request(std::move(package), org, std::move(cb));
}

// favoriteId is the favourite's own id, not the sourceId it was created from.
void TqReqFavorite::removeFavorite(std::int64_t favoriteId, const std::string& org,
                                   TqRespCallback<TqRespRemoveFavorite> cb) {
    auto package = std::make_shared<TqPtclRemoveFavorite>();
    package->favoriteId = favoriteId;
    request(std::move(package), org, std::move(cb));
}

namespace {

// Both page requests share these two fields. The Package type decides the command code through its
// default constructor: TqPtclQueryPreFavorite sends 11103, TqPtclQueryNewFavorite 11104.
template <class Package>
std::shared_ptr<Package> page(std::int64_t favoriteId, std::int32_t count) {
    auto package = std::make_shared<Package>();
    package->favoriteId = favoriteId;
    package->count = count;
    return package;
}

}  // namespace

void TqReqFavorite::queryHistotyFavorite(std::int64_t favoriteId, std::int32_t count,
                                         const std::string& org,
                                         TqRespCallback<TqRespQueryPreFavorite> cb) {
    request(page<TqPtclQueryPreFavorite>(favoriteId, count), org, std::move(cb));
}

void TqReqFavorite::queryNewFavorite(std::int64_t favoriteId, std::int32_t count,
                                     const std::string& org,
                                     TqRespCallback<TqRespQueryNewFavorite> cb) {
    request(page<TqPtclQueryNewFavorite>(favoriteId, count), org, std::move(cb));
}
