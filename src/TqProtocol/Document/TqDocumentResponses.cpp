/*
 * Names the member that each of the four document answers takes from its JSON body.
 */
#include "TqProtocol/Document/TqDocumentResponses.h"

#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqRespCreateDocument, document);
TQ_JSON_FIELDS(TqRespQueryPreDocuments, documents);
TQ_JSON_FIELDS(TqRespDeleteDocument, documentId);
TQ_JSON_FIELDS(TqRespSaveToMyDocuments, document);
