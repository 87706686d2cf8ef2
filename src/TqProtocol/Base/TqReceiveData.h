#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "Platform/TqTypes.h"

class TqResponsePackage;

// Declares the class's own name, which the registry and the acknowledgement
// naming rule use: the C++ stand-in for asking an object for its class.
#define TQ_PROTOCOL_CLASS(Name)                           \
public:                                                   \
    static constexpr std::string_view kClassName = #Name; \
    std::string_view className() const override { return kClassName; }

// The base of everything made from a received frame: typed responses and
// server notifications. Made by TqResponsePackage::convertToClassObj().
class TqReceiveData {
public:
    static constexpr std::string_view kClassName = "TqReceiveData";

    TqReceiveData();
    virtual ~TqReceiveData();

    virtual std::string_view className() const { return kClassName; }

    // The frame this object was made from; null for objects made without one.
    std::shared_ptr<const TqResponsePackage> responsePackage;
    void setPackage(std::shared_ptr<const TqResponsePackage> package);

    // Fills the fields from the body dictionary (null when the frame had
    // no body): the whole body is mapped onto the fields.
    virtual void parseBody(const nlohmann::ordered_json* body);

    // The frame's attachment (empty without one), as for resource parts.
    const tq::Bytes& getAttachData() const;

protected:
    // Fills this object's fields from a body dictionary, every level of
    // the class. Field tables override it.
    virtual void parseJsonData(const nlohmann::ordered_json& body);
};
