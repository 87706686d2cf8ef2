/*
 * Fills a typed response's state and fields from a frame. parseBody maps the whole JSON object
 * through the field table declared here, while parseState reads just the state for classes that
 * take the body apart by hand; without a body both end in the frame's own state.
 */
#include "TqProtocol/Base/TqRespDataBase.h"

#include <nlohmann/json.hpp>

#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqRespDataBase, stateCode, stateDesc);

void TqRespDataBase::parseBody(const nlohmann::ordered_json* body) {
    if (body == nullptr) {
        parseState(nullptr);
        return;
    }
    tq::parseProperties(*this, *body);
}

void TqRespDataBase::setStateCode(std::int32_t code, std::optional<std::string> desc) {
    stateCode = code;
    stateDesc = std::move(desc);
}

void TqRespDataBase::parseState(const nlohmann::ordered_json* body) {
    if (body == nullptr) {
        // A frame without body carries its state in the header (or is a
        // body that could not be read, -14).
        if (responsePackage) {
            // Without a frame the fields keep what they had, which is -14 on a new object.
            stateCode = responsePackage->stateCode();
            stateDesc = responsePackage->stateDesc();
        }
        return;
    }
    auto code = body->find("stateCode");
    stateCode = code != body->end() ? tq::fromJson<std::int32_t>(*code) : tq::kStateSuccess;
    auto desc = body->find("stateDesc");
    stateDesc =
        desc != body->end() ? tq::fromJson<std::optional<std::string>>(*desc) : std::nullopt;
}
