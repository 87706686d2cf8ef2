#pragma once

#include <string>

#include "Platform/TqTypes.h"

// The per-process key material of the packet codec: the AES key of every
// packet body and attachment, and that key's seed encrypted for the server,
// which learns it from the connection handshake. Made once per process
// from a fresh random identifier; read-only afterwards.
class ProtocolGlobal {
public:
    // The process's key material, made on first use (thread-safe).
    static const ProtocolGlobal& instance();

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
