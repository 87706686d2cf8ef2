#pragma once

// What the documents list keeps for itself: the steps of its folder path
// and its rows, each wrapping a document of either family.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "TqProtocol/Document/TqModelDocument.h"
#include "TqProtocol/Document/TqModelFileStruct.h"

// One step of the documents list's folder path.
class TqFilePathUiModel {
public:
    TqFilePathUiModel() = default;
    // The folder's id, name and cell type, with no actions yet.
    TqFilePathUiModel(std::int64_t folderId, std::string name, std::string cellType);

    std::int64_t folderId = 0;
    std::string name;
    std::string cellType;
    // The folder's actions by role, filled by the documents list.
    std::map<std::string, std::string> actions;
};

// One row of the documents list: one of my documents (type 0) or one row
// of a work-document page (type 1), with its transfer state and local copy.
class TqDocumentUiModel {
public:
    static constexpr std::int32_t kTypeDocument = 0;
    static constexpr std::int32_t kTypeFile = 1;

    std::int32_t type = kTypeDocument;
    // The wrapped model; the answers below read it only when it is of the
    // kind `type` names.
    std::variant<std::monostate, TqModelDocument, TqModelFile> document;
    // The row's transfer state, kept by the documents list.
    std::int32_t status = 0;
    std::optional<std::string> localPath;

    // A document row's creation time; 0 for any other row.
    std::int64_t createTime() const;
    // A document's resource id, a work-document file's value; empty
    // otherwise.
    std::string resourceId() const;
};
