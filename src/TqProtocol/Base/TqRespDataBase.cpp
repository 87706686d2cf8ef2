#include "TqProtocol/Base/TqRespDataBase.h"

#include <nlohmann/json.hpp>

#include "TqProtocol/Base/TqBodyJson.h"
#include "TqProtocol/Base/TqResponsePackage.h"

void TqRespDataBase::parseBody(const nlohmann::ordered_json* body) {
    if (body == nullptr) {
        parseState(nullptr);
        return;
    }
    parseJsonData(*body);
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
            stateCode = responsePackage->stateCode();
            stateDesc = responsePackage->stateDesc();
        }
        return;
    }
    auto code = body->find("stateCode");
    stateCode = code != body->end() ? tq::readInt32(*code) : tq::kStateSuccess;
    auto desc = body->find("stateDesc");
    stateDesc = desc != body->end() ? tq::readText(*desc) : std::nullopt;
}

void TqRespDataBase::parseJsonData(const nlohmann::ordered_json& body) {
    if (auto code = body.find("stateCode"); code != body.end()) {
        stateCode = tq::readInt32(*code);
    }
    if (auto desc = body.find("stateDesc"); desc != body.end()) {
        stateDesc = tq::readText(*desc);
    }
}
