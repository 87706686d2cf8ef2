#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Base/TqProtocolBase.h"
#include "TqProtocol/Util/TqJsonModel.h"

class ProtocolGlobal;

// Every packet the client sends (requests, acknowledgements of server
// notifications, handshake packets, the heartbeat) derives from it. A
// subclass names its command code with a static protocolType() that its
// constructor passes on, declares TQ_JSON_DYNAMIC_MODEL(Class, Base) and its
// body fields as public members, and lists them with TQ_JSON_FIELDS in its
// .cpp (`.key()` renames a field, `.noOutput()` leaves it out); the body is
// built from those fields, from the class's own level down to this one. A
// packet is encoded once: every later write (a resend) sends the same bytes.
//
//     class TqPtclSendThing : public TqRequestPackage {
//     public:
//         TQ_JSON_DYNAMIC_MODEL(TqPtclSendThing, TqRequestPackage);
//         static constexpr std::int32_t protocolType() { return 5101; }
//         TqPtclSendThing() : TqRequestPackage(protocolType()) {}
//         std::optional<std::string> thing;
//     };
//     TQ_JSON_FIELDS(TqPtclSendThing, thing);   // in the .cpp
class TqRequestPackage : public TqProtocolBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 0; }

    TqRequestPackage() : TqRequestPackage(protocolType()) {}
    // msgAction 1 and the command code of the concrete class.
    explicit TqRequestPackage(std::int32_t commandCode);
    ~TqRequestPackage() override;

    // Base fields of every body; the socket pool fills them from the
    // organisation before the packet is sent.
    std::optional<std::string> sessionId;
    std::optional<std::string> recordDomain;
    std::uint64_t orgId = 0;
    // The resend schedule in seconds; the send task sets [45] when empty.
    std::vector<double> intervals;

    // The encoded frame; empty until pack() and when encoding failed.
    const tq::Bytes& packageData() const { return packageData_; }

    // Encodes the frame, with the organisation's packet key when the header
    // asks for encryption. Called right before every write; only the first
    // call encodes.
    void pack(const ProtocolGlobal& packetKey);
    // Encodes a frame that the header does not ask to encrypt; one that it
    // does is refused (logged, nothing encoded).
    void pack();
    // The same with a given key (16 bytes; unused unless the header asks
    // for encryption).
    virtual void packWithKey(const tq::Bytes& key);

    // The body dictionary of this packet, also stored as body(): the
    // read-write fields of every level, nil ones left out. (Called by
    // pack(), which stores what it answers, it leaves the storing to pack:
    // the body is built once and never copied.)
    virtual nlohmann::ordered_json genBody();
    // For a genBody() written by hand: adds the base fields that have a
    // value to `child`, stores it as the body and answers it.
    nlohmann::ordered_json createBaseBodyWithChild(nlohmann::ordered_json child);

protected:
    // kwTag, versions, formats and time; encryption, action, sequence
    // number and command code keep what was set before.
    void initPackageHeader();
    void packUInt32(std::uint32_t value);

    tq::Bytes packageData_;

private:
    // Set while pack() calls genBody().
    bool packing_ = false;
};
