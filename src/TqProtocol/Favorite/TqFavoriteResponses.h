#pragma once

// The typed answers of the favourites. Creating and removing answer
// nothing beyond the state.

#include <vector>

#include "TqProtocol/Base/TqRespDataBase.h"
#include "TqProtocol/Favorite/TqModelFavorite.h"

// 11101.
class TqRespCreateFavorite : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespCreateFavorite, TqRespDataBase);
};

// 11102.
class TqRespRemoveFavorite : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespRemoveFavorite, TqRespDataBase);
};

// 11103: a page of older favourites.
class TqRespQueryPreFavorite : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQueryPreFavorite, TqRespDataBase);

    std::vector<TqModelFavorite> favorites;
};

// 11104: a page of newer favourites.
class TqRespQueryNewFavorite : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQueryNewFavorite, TqRespDataBase);

    std::vector<TqModelFavorite> favorites;
};
