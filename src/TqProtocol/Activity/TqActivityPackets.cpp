/*
 * Names the query's four own fields for the packet's JSON form.
 */
#include "TqProtocol/Activity/TqActivityPackets.h"

#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqPtclQueryNewActivity, lastSynchTime, count, qunId, category);
