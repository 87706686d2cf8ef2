/*
 * Sets up the header of an acknowledgement: the constructor marks it as a response, and
 * initWithNotifyProtocol gives it the notification's command code.
 */
#include "TqProtocol/Base/TqRespNotifyPackage.h"

#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqRespNotifyPackage, stateCode, stateDesc);

TqRespNotifyPackage::TqRespNotifyPackage(std::int32_t commandCode) : TqRequestPackage(commandCode) {
    packageHeader.msgAction = TqPackageHeader::kActionResponse;
}

void TqRespNotifyPackage::initWithNotifyProtocol(const TqPtclNotifyDataBase&, std::uint32_t code) {
    // The base uses just the code; the notification itself is there for subclasses.
    packageHeader.ptclModelType = code;
}

std::string_view TqRespNotifyPackage::className() const { return jsonObject().cls->name(); }
