#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "TqProtocol/Util/TqJsonModel.h"

// One entry of the user's own documents (my documents): a stored file of
// the resource store with its name and description. Its id is read from
// "id" only and written both under its own name and as "id". A value.
class TqModelDocument {
public:
    TQ_JSON_MODEL(TqModelDocument);

    std::int64_t documentId = 0;
    std::optional<std::string> creatorLoginName;
    // The file name shown.
    std::optional<std::string> documentName;
    std::optional<std::string> mimeType;
    // The size as text, for display.
    std::optional<std::string> showSize;
    // The stored file in the resource store.
    std::optional<std::string> resourceId;
    std::optional<std::string> descr;
    std::int32_t status = 0;
    std::int64_t createTime = 0;
    std::int64_t modifyTime = 0;
    std::optional<std::string> recordDomain;

    nlohmann::ordered_json packJsonData() const;
    void parseJsonData(const nlohmann::ordered_json& json);
};

// A folder of my documents. Its id travels as the document's does.
class TqModelFolder {
public:
    TQ_JSON_MODEL(TqModelFolder);

    std::int64_t folderId = 0;
    std::int64_t parentId = 0;
    std::optional<std::string> name;
    std::int32_t type = 0;
    std::int64_t documentId = 0;
    std::int32_t childDocCounts = 0;
    std::int32_t childFolderCounts = 0;
    std::int32_t status = 0;
    std::int64_t createTime = 0;
    std::int64_t modifyTime = 0;

    nlohmann::ordered_json packJsonData() const;
    void parseJsonData(const nlohmann::ordered_json& json);
};
