/*
 * Owns the body through a pointer, so that no body (null) stays distinct from an empty one.
 */
#include "TqProtocol/Base/TqProtocolBase.h"

#include <nlohmann/json.hpp>

TqProtocolBase::TqProtocolBase() = default;
TqProtocolBase::~TqProtocolBase() = default;

void TqProtocolBase::setBody(nlohmann::ordered_json body) {
    body_ = std::make_unique<nlohmann::ordered_json>(std::move(body));
}

void TqProtocolBase::clearBody() { body_.reset(); }
