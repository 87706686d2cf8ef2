/*
 * Ties a received object to its frame and fills its fields from the body. The shared package keeps
 * the attachment alive, so nothing is copied out of it.
 */
#include "TqProtocol/Base/TqReceiveData.h"

#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqReceiveData);

TqReceiveData::TqReceiveData() = default;
TqReceiveData::~TqReceiveData() = default;

std::string_view TqReceiveData::className() const { return jsonObject().cls->name(); }

void TqReceiveData::setPackage(std::shared_ptr<const TqResponsePackage> package) {
    responsePackage = std::move(package);
}

// With a null body the fields keep their defaults.
void TqReceiveData::parseBody(const nlohmann::ordered_json* body) {
    if (body != nullptr) {
        tq::parseProperties(*this, *body);
    }
}

const tq::Bytes& TqReceiveData::getAttachData() const {
    // Static, because the method returns a reference that must outlive the call.
    static const tq::Bytes kNone;
    return responsePackage ? responsePackage->attachData : kNone;
}
