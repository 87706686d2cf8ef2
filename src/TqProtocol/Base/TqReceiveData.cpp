#include "TqProtocol/Base/TqReceiveData.h"

#include <nlohmann/json.hpp>

#include "TqProtocol/Base/TqResponsePackage.h"

TqReceiveData::TqReceiveData() = default;
TqReceiveData::~TqReceiveData() = default;

void TqReceiveData::setPackage(std::shared_ptr<const TqResponsePackage> package) {
    responsePackage = std::move(package);
}

void TqReceiveData::parseBody(const nlohmann::ordered_json* body) {
    if (body != nullptr) {
        parseJsonData(*body);
    }
}

const tq::Bytes& TqReceiveData::getAttachData() const {
    static const tq::Bytes kNone;
    return responsePackage ? responsePackage->attachData : kNone;
}

void TqReceiveData::parseJsonData(const nlohmann::ordered_json&) {}
