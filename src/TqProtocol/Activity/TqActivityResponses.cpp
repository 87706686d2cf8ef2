/*
 * Names the answer's two fields, the next query time and the activities, for JSON reading.
 */
#include "TqProtocol/Activity/TqActivityResponses.h"

#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqRespQueryNewActivity, lastSynchTime, activitys);
