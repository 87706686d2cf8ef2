#pragma once

#include "Business/TqBaseBus.h"

// The business object of documents: my documents and the work-document
// library. Created last by the business manager; its operations come with
// the document area.
class TqDocumentBus final : public TqBaseBus {
public:
    TqDocumentBus();
    ~TqDocumentBus() override;
};
