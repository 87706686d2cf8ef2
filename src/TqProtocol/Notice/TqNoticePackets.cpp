/*
 * Lists the fields that the JSON conversion carries for each notice request.
 */
#include "TqProtocol/Notice/TqNoticePackets.h"

#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqPtclSynchNotice, lastQueryTime);
TQ_JSON_FIELDS(TqPtclQueryNoticeDetail, noticeId);
