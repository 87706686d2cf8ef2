/*
 * Lists the answers' JSON fields; only the two page answers add one, the list.
 */
#include "TqProtocol/Favorite/TqFavoriteResponses.h"

#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqRespCreateFavorite);
TQ_JSON_FIELDS(TqRespRemoveFavorite);
TQ_JSON_FIELDS(TqRespQueryPreFavorite, favorites);
TQ_JSON_FIELDS(TqRespQueryNewFavorite, favorites);
