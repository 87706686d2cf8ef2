#pragma once

// The request packets of my documents. Each body holds the class's own
// fields under their own names and the base fields the socket pool fills
// in.

#include <cstdint>
#include <optional>
#include <string>

#include "TqProtocol/Base/TqRequestPackage.h"

// 13101: registers an uploaded file as a document.
class TqPtclCreateDocument : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclCreateDocument, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 13101; }
    TqPtclCreateDocument() : TqRequestPackage(protocolType()) {}

    // The uploaded file's resource id.
    std::optional<std::string> resourceId;
    std::optional<std::string> documentName;
    std::optional<std::string> mimeType;
    std::optional<std::string> descr;
    // The target folder.
    std::int64_t folderId = 0;
};

// 13102: a page of documents before an anchor document.
class TqPtclQueryPreDocuments : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryPreDocuments, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 13102; }
    TqPtclQueryPreDocuments() : TqRequestPackage(protocolType()) {}

    // The page's anchor; 0 with count 0 asks for the first page.
    std::int64_t documentId = 0;
    std::int32_t count = 0;
};

// 13103: deletes a document.
class TqPtclDeleteDocument : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclDeleteDocument, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 13103; }
    TqPtclDeleteDocument() : TqRequestPackage(protocolType()) {}

    std::int64_t documentId = 0;
};

// 13104: keeps a received resource among my documents.
class TqPtclSaveToMyDocuments : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclSaveToMyDocuments, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 13104; }
    TqPtclSaveToMyDocuments() : TqRequestPackage(protocolType()) {}

    std::optional<std::string> documentName;
    std::optional<std::string> resourceId;
};
