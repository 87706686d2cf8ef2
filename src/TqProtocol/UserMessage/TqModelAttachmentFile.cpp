/*
 * Turns one attachment into JSON and back, and tells whether its name points at something on this
 * machine. Packing never sends the directories of a path, and adds measurements only when filePath
 * finds the file. Parsing fills the fields through the shared table and then reduces the name to
 * one component, so an absolute path gets in through code that sets the field, not through JSON.
 */
#include "TqProtocol/UserMessage/TqModelAttachmentFile.h"

#include <filesystem>

#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/ObjectFastJson.h"
#include "TqProtocol/Util/TqImageSize.h"
#include "TqProtocol/Util/TqSafePath.h"

TQ_JSON_FIELDS(TqModelAttachmentFile, fileName, resourceId, mimeType, deleted);

// An absent type gets the picture default too, whereas the default constructor leaves the type
// nil.
TqModelAttachmentFile::TqModelAttachmentFile(std::optional<std::string> pathOrName,
                                             std::optional<std::string> resourceId_,
                                             std::optional<std::string> mimeType_)
    : fileName(std::move(pathOrName)),
      resourceId(std::move(resourceId_)),
      mimeType(mimeType_ && !mimeType_->empty() ? std::move(mimeType_)
                                                : std::optional<std::string>("image/png")) {}

std::string TqModelAttachmentFile::displayFileName() const {
    if (!fileName) {
        return {};
    }
    const auto slash = fileName->rfind('/');
    return slash == std::string::npos ? *fileName : fileName->substr(slash + 1);
}

std::optional<std::string> TqModelAttachmentFile::filePath() const {
    if (!fileName || fileName->empty() || fileName->front() != '/' ||
        !CoreUtils::fileIsExist(*fileName)) {
        return std::nullopt;
    }
    return fileName;
}

nlohmann::ordered_json TqModelAttachmentFile::packJsonData() const {
    std::string name = displayFileName();
    // A path ending in "/" has an empty display name as well, so it also falls back to the
    // resource id.
    if (name.empty() && resourceId) {
        name = *resourceId;
        const std::string_view type = mimeType ? std::string_view(*mimeType) : std::string_view();
        const auto slash = type.find('/');
        // Exactly one slash makes a subtype: resource id "r7" with "image/png" gives "r7.png",
        // while "image" or "a/b/c" leaves plain "r7".
        if (slash != std::string_view::npos &&
            type.find('/', slash + 1) == std::string_view::npos) {
            name += ".";
            name += type.substr(slash + 1);
        }
    }
    if (const auto path = filePath()) {
        name = CoreUtils::appendFileName(name, CoreUtils::getFileLength(*path));
        if (const auto size = tq::imageSizeOfFile(*path)) {
            name += ", " + std::to_string(size->width) + ", " + std::to_string(size->height);
        }
    }
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    // A name that is set but empty still writes its key.
    if (fileName || !name.empty()) {
        out["fileName"] = std::move(name);
    }
    if (resourceId) {
        out["resourceId"] = *resourceId;
    }
    if (mimeType) {
        out["mimeType"] = *mimeType;
    }
    out["deleted"] = deleted;
    return out;
}

void TqModelAttachmentFile::parseJsonData(const nlohmann::ordered_json& json) {
    tq::parseProperties(*this, json);
    // Someone else's name never names a place on this machine.
    if (fileName && !fileName->empty()) {
        fileName = tq::sanitizedPathComponent(*fileName);
    }
}
