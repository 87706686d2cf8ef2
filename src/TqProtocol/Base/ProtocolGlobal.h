#pragma once

#include <memory>
#include <string>

#include "Platform/TqTypes.h"

// The key material of the packet codec for one organisation's servers: the
// AES key of every packet body and attachment, and that key's seed
// encrypted for the server, which learns it from the connection handshake.
// Each organisation's profile carries its own (TqOrganization::packetKey),
// made from a fresh random identifier and the server certificate configured
// when it is first needed; read-only afterwards.
class ProtocolGlobal {
public:
    // Fresh key material, its seed sealed with the configured certificate.
    static std::shared_ptr<const ProtocolGlobal> make();

    // Key material from a given seed text; for tests and tools.
    explicit ProtocolGlobal(const std::string& seed);

    // 16 bytes: MD5 of the seed's UTF-8 bytes.
    const tq::Bytes& encryptSeedMD5() const { return encryptSeedMD5_; }
    // The seed encrypted with the configured RSA public key, base64; empty
    // when no key is configured.
    const std::string& encryptSeedRSA() const { return encryptSeedRSA_; }

private:
    tq::Bytes encryptSeedMD5_;
    std::string encryptSeedRSA_;
};
