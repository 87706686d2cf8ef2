#pragma once

// Internal to the hash and cipher sources: block ciphers through OpenSSL's
// EVP interface. Not for wider inclusion (it brings in OpenSSL's headers).

#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/TqTypes.h"

namespace tq::crypto {

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Fetched once per process: an implicit fetch on every call costs more than
// ciphering a packet body.
const EVP_CIPHER* aes128Ecb();
const EVP_CIPHER* sm4Ecb();

// Why a cipher call failed: the callers log it in their own words.
enum class CipherFailure { None, Context, Update, Final };

// One ECB pass over `size` bytes into `output` (room for size plus one block);
// answers the bytes written, or nothing with the failure. `context` is reused
// between calls. Clears OpenSSL's error queue on failure.
std::optional<std::size_t> runEcb(EVP_CIPHER_CTX* context, const EVP_CIPHER* cipher,
                                  const std::uint8_t* key, bool encrypt, bool padding,
                                  const std::uint8_t* input, std::size_t size, std::uint8_t* output,
                                  CipherFailure* failure);

// AES-128-ECB with PKCS#7 padding through a context the calling thread keeps
// for each direction and sets up again only when the key changes: a context
// and key schedule made for every call cost more than ciphering a small
// packet body. `output` has room for size plus one block and may be `input`
// itself. Clears OpenSSL's error queue on failure.
std::optional<std::size_t> runAes128Ecb(const std::uint8_t* key, bool encrypt,
                                        const std::uint8_t* input, std::size_t size,
                                        std::uint8_t* output, CipherFailure* failure);

// Lower-case hexadecimal text of the bytes.
std::string hexLower(const Bytes& bytes);

}  // namespace tq::crypto
