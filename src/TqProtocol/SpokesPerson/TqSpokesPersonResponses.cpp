/*
 * Lists the two answer fields that are read from JSON.
 */
#include "TqProtocol/SpokesPerson/TqSpokesPersonResponses.h"

#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqRespQuerySubscribeSpokesPersons, spokespersons, serverSynchTime);
