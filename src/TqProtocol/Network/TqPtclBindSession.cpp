/*
 * Lists the fields that the session-binding request adds to its JSON.
 */
#include "TqProtocol/Network/TqPtclBindSession.h"

#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqPtclBindSession, random, timestamp, authToken);
