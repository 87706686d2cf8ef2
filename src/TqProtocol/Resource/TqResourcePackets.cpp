/*
 * Ties each request's members to its JSON body under their own names, so renaming a member changes
 * what the server receives.
 */
#include "TqProtocol/Resource/TqResourcePackets.h"

#include "TqProtocol/Util/ObjectFastJson.h"

// The bytes themselves are not listed: they travel as the attachment.
TQ_JSON_FIELDS(TqPtclPostResource, fileName, mimeType, resourceId, appId, md5, fileSize);
TQ_JSON_FIELDS(TqPtclQueryResourceInfo, resourceId, md5);
TQ_JSON_FIELDS(TqPtclGetPartResource, resourceId, position, length);
TQ_JSON_FIELDS(TqPtclCompletePartResource, fileName, mimeType, resourceId, partResourceIdList, md5,
               appId);
TQ_JSON_FIELDS(TqPtclQueryPartsResourceInfo, resourceId);
TQ_JSON_FIELDS(TqPtclSaveAsResource, fromResourceId, toResourceId, toFileName, toAppId);
TQ_JSON_FIELDS(TqPtclQueryResourceKey, resourceId);
