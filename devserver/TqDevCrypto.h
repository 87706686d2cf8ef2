#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/TqTypes.h"

typedef struct evp_pkey_st EVP_PKEY;

// The hashes, ciphers and password forms the server side of the account
// protocol needs to check what a client sends: the project's own helpers
// (EncryptUtils) where the client has them, and the private-key side
// of RSA, which only a server needs.
namespace tqdev {

using Key16 = std::array<std::uint8_t, 16>;

tq::Bytes md5(const std::uint8_t* data, std::size_t size);
inline tq::Bytes md5(std::string_view text) {
    return md5(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}
inline tq::Bytes md5(const tq::Bytes& data) { return md5(data.data(), data.size()); }
std::string md5Hex(std::string_view text);
inline std::string md5Hex(const tq::Bytes& data) {
    return md5Hex(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}
// The packet key both sides derive from the handshake seed: its MD5.
Key16 packetKeyFor(const tq::Bytes& seed);
inline Key16 packetKeyFor(std::string_view seed) {
    return packetKeyFor(tq::Bytes(seed.begin(), seed.end()));
}

// RSA PKCS#1 v1.5 in blocks of the key size: undoes what the client
// encrypted with the public key of the packet certificate.
std::optional<tq::Bytes> rsaDecryptBlocks(EVP_PKEY* privateKey, const tq::Bytes& cipher);
// The public-key side, for tests and tools that play the client.
std::optional<tq::Bytes> rsaEncryptBlocks(EVP_PKEY* publicKey, const tq::Bytes& plain);

// The password forms: the stored hash (three MD5 passes), the salted form
// sent at login, the authentication token over "random;timestamp;secret"
// and the session key both sides derive from the form.
tq::Bytes passwordHash(std::string_view password);
std::string saltedPasswordForm(std::string_view svalue, const tq::Bytes& hash);
std::string authToken(std::string_view random, std::uint64_t timestamp, std::string_view secret);
tq::Bytes sessionKeyFor(const tq::Bytes& passwordForm, std::string_view random);

// Random bytes and texts for session ids, codes and server randoms.
tq::Bytes randomBytes(std::size_t count);
std::string randomHex(std::size_t bytes);

// The stored forms of an enciphered resource, as the client deciphers
// them: RC4 under the key's bytes, restarted every 2048 bytes; SM4-ECB
// with PKCS#7 padding under the first 16 bytes of the key (nothing when
// the key is shorter).
tq::Bytes rc4PerChunk(const tq::Bytes& plain, std::string_view key);
std::optional<tq::Bytes> sm4EncryptPadded(const tq::Bytes& plain, std::string_view key);

// Compares two texts without leaking where they differ.
bool equalSecrets(std::string_view a, std::string_view b);

}  // namespace tqdev
