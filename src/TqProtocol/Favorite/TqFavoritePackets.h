#pragma once

// The request packets of the favourites. Each body holds the class's own
// fields under their own names and the base fields the socket pool fills
// in.

#include <cstdint>

#include "TqProtocol/Base/TqRequestPackage.h"

// 11101: keeps a message as a favourite. The base field recordDomain
// carries the source's record domain.
class TqPtclCreateFavorite : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclCreateFavorite, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 11101; }
    TqPtclCreateFavorite() : TqRequestPackage(protocolType()) {}

    std::int64_t sourceId = 0;
    std::int32_t sourceCategory = 0;
};

// 11102: removes a favourite.
class TqPtclRemoveFavorite : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclRemoveFavorite, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 11102; }
    TqPtclRemoveFavorite() : TqRequestPackage(protocolType()) {}

    std::int64_t favoriteId = 0;
};

// 11103: at most `count` favourites older than the boundary.
class TqPtclQueryPreFavorite : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryPreFavorite, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 11103; }
    TqPtclQueryPreFavorite() : TqRequestPackage(protocolType()) {}

    // The page's boundary favourite.
    std::int64_t favoriteId = 0;
    std::int32_t count = 0;

protected:
    explicit TqPtclQueryPreFavorite(std::int32_t commandCode) : TqRequestPackage(commandCode) {}
};

// 11104: the same page of newer favourites.
class TqPtclQueryNewFavorite : public TqPtclQueryPreFavorite {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryNewFavorite, TqPtclQueryPreFavorite);
    static constexpr std::int32_t protocolType() { return 11104; }
    TqPtclQueryNewFavorite() : TqPtclQueryPreFavorite(protocolType()) {}
};
