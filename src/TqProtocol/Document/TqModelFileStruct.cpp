/*
 * Maps the parts of a work-document page to JSON and back, and works out the page's folder number.
 * The field lists name the members; the pack and parse pairs pass the id member to the tq helpers,
 * which deal with the "id" key. currentFolderId() depends on folderId being filled in, so a
 * freshly made page answers 0.
 */
#include "TqProtocol/Document/TqModelFileStruct.h"

#include "TqProtocol/Util/ObjectFastJson.h"
#include "TqProtocol/Util/TqJsonIdKey.h"

using Json = nlohmann::ordered_json;

TQ_JSON_FIELDS(TqModelFile, fileId, icon, title, subTitle, cellType, arrow, fileSize, fileType,
               value, creator, status);
// An action has no id, so it has no pack and parse pair below.
TQ_JSON_FIELDS(TqModelFileAction, action, actionType);
TQ_JSON_FIELDS(TqModelFileHeaderView, headerId, classType, title, actions);
TQ_JSON_FIELDS(TqModelFileContent, contentId, style, pullDown, pullUp, mode, classType, headerView,
               cells, actions, page, currentAction);
TQ_JSON_FIELDS(TqModelFileSubButton, buttonId, classType, title, icon, actions);
TQ_JSON_FIELDS(TqModelFileNavigation, navigationId, classType, title, subButtons);
TQ_JSON_FIELDS(TqModelFileStruct, folderId, classType, content, title, navigationRight);

Json TqModelFile::packJsonData() const { return tq::packPropertiesWithId(*this, fileId); }
void TqModelFile::parseJsonData(const Json& json) {
    tq::parsePropertiesWithId(*this, &TqModelFile::fileId, json);
}

// headerId is text whereas fileId is a number; the same helper serves both.
Json TqModelFileHeaderView::packJsonData() const {
    return tq::packPropertiesWithId(*this, headerId);
}
void TqModelFileHeaderView::parseJsonData(const Json& json) {
    tq::parsePropertiesWithId(*this, &TqModelFileHeaderView::headerId, json);
}

Json TqModelFileContent::packJsonData() const { return tq::packPropertiesWithId(*this, contentId); }
void TqModelFileContent::parseJsonData(const Json& json) {
    tq::parsePropertiesWithId(*this, &TqModelFileContent::contentId, json);
}

Json TqModelFileSubButton::packJsonData() const {
    return tq::packPropertiesWithId(*this, buttonId);
}
void TqModelFileSubButton::parseJsonData(const Json& json) {
    tq::parsePropertiesWithId(*this, &TqModelFileSubButton::buttonId, json);
}

Json TqModelFileNavigation::packJsonData() const {
    return tq::packPropertiesWithId(*this, navigationId);
}
void TqModelFileNavigation::parseJsonData(const Json& json) {
    tq::parsePropertiesWithId(*this, &TqModelFileNavigation::navigationId, json);
}

Json TqModelFileStruct::packJsonData() const { return tq::packPropertiesWithId(*this, folderId); }
void TqModelFileStruct::parseJsonData(const Json& json) {
    tq::parsePropertiesWithId(*this, &TqModelFileStruct::folderId, json);
}

std::int64_t TqModelFileStruct::currentFolderId() const {
    if (!folderId) {
        return 0;
    }
    // Searching from the end skips the separators between earlier parts: in "12:34:56" the last
    // one is at 5, and the text from 6 on gives 56.
    const auto last = folderId->rfind(':');
    if (last == std::string::npos) {
        return 0;
    }
    // With ":" as the last character the helper is handed an empty text; substr at the very end is
    // still in range.
    return tq::json_detail::integerFromText<std::int64_t>(
        std::string_view(*folderId).substr(last + 1));
}
