/*
 * Lists synchType as the body key that parseBody() maps onto this notification.
 */
#include "TqProtocol/Base/TqPtclNotifyBatchSync.h"

#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqPtclNotifyBatchSync, synchType);
