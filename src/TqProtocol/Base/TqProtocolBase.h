#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>

#include "Platform/TqTypes.h"
#include "TqProtocol/Base/TqPackageHeader.h"

// The base of every packet, sent or received: the header record, the body
// dictionary and the attachment.
class TqProtocolBase {
public:
    // A zeroed header, no body, no attachment.
    TqProtocolBase();
    virtual ~TqProtocolBase();
    TqProtocolBase(const TqProtocolBase&) = delete;
    TqProtocolBase& operator=(const TqProtocolBase&) = delete;

    TqPackageHeader packageHeader;
    // Bytes written so far while encoding, read so far while decoding.
    std::int32_t indexTag = 0;
    // The attachment; empty means none.
    tq::Bytes attachData;

    void setEncrypType(std::uint8_t encryptType) { packageHeader.ptclEncrypt = encryptType; }
    std::uint16_t getHeaderSeq() const { return packageHeader.seq; }
    void setHeaderSeq(std::uint16_t seq) { packageHeader.seq = seq; }
    std::uint8_t getHeaderAction() const { return packageHeader.msgAction; }
    std::uint32_t getPtclModelType() const { return packageHeader.ptclModelType; }

    // The body dictionary, or null when the packet has none.
    const nlohmann::ordered_json* body() const { return body_.get(); }
    void setBody(nlohmann::ordered_json body);
    void clearBody();

    const tq::Bytes& getAttachData() const { return attachData; }
    void setAttachData(tq::Bytes data) { attachData = std::move(data); }

private:
    std::unique_ptr<nlohmann::ordered_json> body_;
};
