#include "TqProtocol/Base/TqRespNotifyPackage.h"

#include <nlohmann/json.hpp>

TqRespNotifyPackage::TqRespNotifyPackage(std::int32_t commandCode) : TqRequestPackage(commandCode) {
    packageHeader.msgAction = TqPackageHeader::kActionResponse;
}

void TqRespNotifyPackage::initWithNotifyProtocol(const TqPtclNotifyDataBase&, std::uint32_t code) {
    packageHeader.ptclModelType = code;
}

void TqRespNotifyPackage::packFields(nlohmann::ordered_json& body) const {
    body["stateCode"] = stateCode;
    if (stateDesc) {
        body["stateDesc"] = *stateDesc;
    }
    TqRequestPackage::packFields(body);
}
