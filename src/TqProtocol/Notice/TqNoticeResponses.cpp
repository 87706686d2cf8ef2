/*
 * Lists the fields that the JSON conversion carries for each notice answer.
 */
#include "TqProtocol/Notice/TqNoticeResponses.h"

#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqRespSynchNotice, serverTime, synchNoticeCmds);
TQ_JSON_FIELDS(TqRespQueryNoticeDetail, noticeDetail);
