/*
 * Lists the body fields of four favourite requests.
 */
#include "TqProtocol/Favorite/TqFavoritePackets.h"

#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqPtclCreateFavorite, sourceId, sourceCategory);
TQ_JSON_FIELDS(TqPtclRemoveFavorite, favoriteId);
TQ_JSON_FIELDS(TqPtclQueryPreFavorite, favoriteId, count);
// An empty list: this request adds no fields of its own.
TQ_JSON_FIELDS(TqPtclQueryNewFavorite);
