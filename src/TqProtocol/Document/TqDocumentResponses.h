#pragma once

// The typed answers of my documents, filled from the answer's body by
// field name.

#include <cstdint>
#include <optional>
#include <vector>

#include "TqProtocol/Base/TqRespDataBase.h"
#include "TqProtocol/Document/TqModelDocument.h"

// 13101.
class TqRespCreateDocument : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespCreateDocument, TqRespDataBase);

    // The created document.
    std::optional<TqModelDocument> document;
};

// 13102.
class TqRespQueryPreDocuments : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQueryPreDocuments, TqRespDataBase);

    std::vector<TqModelDocument> documents;
};

// 13103.
class TqRespDeleteDocument : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespDeleteDocument, TqRespDataBase);

    // The deleted document.
    std::int64_t documentId = 0;
};

// 13104.
class TqRespSaveToMyDocuments : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespSaveToMyDocuments, TqRespDataBase);

    // The stored document.
    std::optional<TqModelDocument> document;
};
