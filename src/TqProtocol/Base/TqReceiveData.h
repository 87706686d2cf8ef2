#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "Platform/TqTypes.h"
#include "TqProtocol/Util/TqJsonModel.h"

class TqResponsePackage;

// The base of everything made from a received frame: typed responses and
// server notifications, made by TqResponsePackage::convertToClassObj(). A
// subclass declares TQ_JSON_DYNAMIC_MODEL(Class, Base) and its fields as
// public members named like the body keys, listed with TQ_JSON_FIELDS in
// its .cpp; the body fills them.
class TqReceiveData {
public:
    TQ_JSON_DYNAMIC_MODEL(TqReceiveData);

    TqReceiveData();
    virtual ~TqReceiveData();

    // The name of the object's own class.
    std::string_view className() const;

    // The frame this object was made from; null for objects made without one.
    std::shared_ptr<const TqResponsePackage> responsePackage;
    void setPackage(std::shared_ptr<const TqResponsePackage> package);

    // Fills the fields from the body dictionary (null when the frame had
    // no body): the whole body is mapped onto the fields.
    virtual void parseBody(const nlohmann::ordered_json* body);

    // The frame's attachment (empty without one), as for resource parts.
    const tq::Bytes& getAttachData() const;
};
