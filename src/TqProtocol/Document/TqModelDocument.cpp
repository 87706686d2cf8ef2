/*
 * Maps documents and folders to and from JSON: the field lists name the members, and the pack and
 * parse pairs tell the tq helpers which member is the id.
 */
#include "TqProtocol/Document/TqModelDocument.h"

#include "TqProtocol/Util/ObjectFastJson.h"
#include "TqProtocol/Util/TqJsonIdKey.h"

using Json = nlohmann::ordered_json;

TQ_JSON_FIELDS(TqModelDocument, documentId, creatorLoginName, documentName, mimeType, showSize,
               resourceId, descr, status, createTime, modifyTime, recordDomain);
// documentId is an ordinary field of a folder; only folderId is given to the id helpers.
TQ_JSON_FIELDS(TqModelFolder, folderId, parentId, name, type, documentId, childDocCounts,
               childFolderCounts, status, createTime, modifyTime);

Json TqModelDocument::packJsonData() const { return tq::packPropertiesWithId(*this, documentId); }

void TqModelDocument::parseJsonData(const Json& json) {
    tq::parsePropertiesWithId(*this, &TqModelDocument::documentId, json);
}

Json TqModelFolder::packJsonData() const { return tq::packPropertiesWithId(*this, folderId); }

void TqModelFolder::parseJsonData(const Json& json) {
    tq::parsePropertiesWithId(*this, &TqModelFolder::folderId, json);
}
