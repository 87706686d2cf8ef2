/*
 * Lists the three query fields the request carries as JSON.
 */
#include "TqProtocol/SpokesPerson/TqSpokesPersonPackets.h"

#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqPtclQuerySubscribeSpokesPersons, operationType, keyWord, limit);
