/*
 * Ties each answer's members to the body fields of the same name, from which they are filled.
 */
#include "TqProtocol/Resource/TqResourceResponses.h"

#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqRespPostResource, resourceInfo);
TQ_JSON_FIELDS(TqRespQueryResourceInfo, resourceInfo);
// The part's bytes are read through getAttachData(), not from a field.
TQ_JSON_FIELDS(TqRespGetPartResource, md5);
TQ_JSON_FIELDS(TqRespCompletePartResource, resourceInfo);
TQ_JSON_FIELDS(TqRespQueryPartsResourceInfo, resourceInfoList);
TQ_JSON_FIELDS(TqRespSaveAsResource, resourceInfo);
TQ_JSON_FIELDS(TqRespQueryResourceKey, cipherKey);
