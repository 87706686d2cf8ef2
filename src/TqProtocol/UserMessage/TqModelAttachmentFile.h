#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "TqProtocol/Util/TqJsonModel.h"

// One file of a chat message: a picture, a voice recording or any other
// file. While the file is on this machine (before and after its upload)
// `fileName` holds its absolute path; otherwise the name it was received
// under. A name read from JSON (a peer's message, a stored one) is never a
// path: it is kept as one sanitised file-name component.
struct TqModelAttachmentFile {
    TQ_JSON_MODEL(TqModelAttachmentFile);

    TqModelAttachmentFile() = default;
    // A path or a name, the resource id and the MIME type; an empty MIME
    // type becomes "image/png".
    TqModelAttachmentFile(std::optional<std::string> pathOrName,
                          std::optional<std::string> resourceId,
                          std::optional<std::string> mimeType);

    std::optional<std::string> fileName;
    std::optional<std::string> resourceId;
    std::optional<std::string> mimeType;
    // Set by the server when the file no longer exists.
    bool deleted = false;

    // The stored name's last path component.
    std::string displayFileName() const;
    // The stored name when it is an absolute path and something exists
    // there; nothing otherwise.
    std::optional<std::string> filePath() const;

    // {"fileName", "resourceId", "mimeType", "deleted"}: the display name,
    // or the resource id (with the MIME subtype as extension) when it has
    // none; for a file on this machine followed by its size text and, for a
    // picture, ", width, height".
    nlohmann::ordered_json packJsonData() const;
    void parseJsonData(const nlohmann::ordered_json& json);

    bool operator==(const TqModelAttachmentFile&) const = default;
};
