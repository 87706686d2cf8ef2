/*
 * Lists the members that the four document requests add to their JSON bodies under their own
 * names.
 */
#include "TqProtocol/Document/TqDocumentPackets.h"

#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqPtclCreateDocument, resourceId, documentName, mimeType, descr, folderId);
TQ_JSON_FIELDS(TqPtclQueryPreDocuments, documentId, count);
TQ_JSON_FIELDS(TqPtclDeleteDocument, documentId);
TQ_JSON_FIELDS(TqPtclSaveToMyDocuments, documentName, resourceId);
