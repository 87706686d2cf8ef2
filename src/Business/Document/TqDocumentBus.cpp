#include "Business/Document/TqDocumentBus.h"

TqDocumentBus::TqDocumentBus() = default;

TqDocumentBus::~TqDocumentBus() = default;
