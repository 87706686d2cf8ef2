/*
 * Builds the digests, keys and ciphertexts of the account protocol on top of OpenSSL and the
 * project's EncryptUtils and TqRc4 helpers. The functions hold no state between calls, so there is
 * no order to keep among them. Those that can fail return an empty optional, apart from
 * randomBytes and randomHex, which return an empty result. Both RSA directions share one block
 * loop, and the password functions build on one another's output: hash, then salted form, then
 * session key.
 */
#include "TqDevCrypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>

#include "Platform/TqBase64.h"
#include "TqProtocol/Util/EncryptUtils.h"
#include "TqProtocol/Util/TqRc4.h"

namespace tqdev {

namespace {

// Lets unique_ptr release the context on the early returns inside the block loop.
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};

// Cuts the input into chunks, runs RSA on each and joins the results; one failed block discards
// them all. With a 256-byte key, 300 plain bytes go in as 245 and 55 and come out as 512. Empty
// input encrypts to empty output but is refused for decryption.
std::optional<tq::Bytes> rsaBlocks(EVP_PKEY* key, const tq::Bytes& input, bool encrypt) {
    if (!key) {
        return std::nullopt;
    }
    const auto blockSize = static_cast<std::size_t>(EVP_PKEY_get_size(key));
    // PKCS#1 v1.5 padding takes at least 11 bytes of a block. The subtraction may wrap for a tiny
    // key, so the size check below has to come before the chunk is used.
    const std::size_t chunk = encrypt ? blockSize - 11 : blockSize;
    if (blockSize < 16 || (!encrypt && (input.empty() || input.size() % blockSize != 0))) {
        return std::nullopt;
    }
    tq::Bytes out;
    for (std::size_t offset = 0; offset < input.size(); offset += chunk) {
        const std::size_t length = std::min(chunk, input.size() - offset);
        std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(key, nullptr));
        if (!ctx) {
            return std::nullopt;
        }
        const int init =
            encrypt ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get());
        if (init != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) {
            return std::nullopt;
        }
        std::size_t outLength = blockSize;
        tq::Bytes block(blockSize);
        const int done = encrypt ? EVP_PKEY_encrypt(ctx.get(), block.data(), &outLength,
                                                    input.data() + offset, length)
                                 : EVP_PKEY_decrypt(ctx.get(), block.data(), &outLength,
                                                    input.data() + offset, length);
        if (done != 1) {
            return std::nullopt;
        }
        // A decrypted block is shorter than the key size, so the length OpenSSL reported decides
        // how much is kept.
        out.insert(out.end(), block.begin(), block.begin() + static_cast<long>(outLength));
    }
    return out;
}

}  // namespace

tq::Bytes md5(const std::uint8_t* data, std::size_t size) {
    // Hashed where the bytes lie: an uploaded file is not copied for its digest.
    return EncryptUtils::getStringMD5Data(
        std::string_view(reinterpret_cast<const char*>(data), size));
}

Key16 packetKeyFor(const tq::Bytes& seed) {
    const tq::Bytes digest = md5(seed);
    Key16 key{};
    std::copy_n(digest.begin(), std::min(digest.size(), key.size()), key.begin());
    return key;
}

std::string md5Hex(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const auto byte : md5(text)) {
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    }
    return out;
}

std::optional<tq::Bytes> rsaDecryptBlocks(EVP_PKEY* privateKey, const tq::Bytes& cipher) {
    return rsaBlocks(privateKey, cipher, false);
}

std::optional<tq::Bytes> rsaEncryptBlocks(EVP_PKEY* publicKey, const tq::Bytes& plain) {
    return rsaBlocks(publicKey, plain, true);
}

tq::Bytes passwordHash(std::string_view password) { return EncryptUtils::getPasswordMD5(password); }

// The inner base64 is part of the hashed text: the result is base64(md5(svalue + base64(hash))).
std::string saltedPasswordForm(std::string_view svalue, const tq::Bytes& hash) {
    std::string text(svalue);
    text += tq::base64Encode(hash);
    return tq::base64Encode(md5(text));
}

std::string authToken(std::string_view random, std::uint64_t timestamp, std::string_view secret) {
    std::string text(random);
    text += ';';
    text += std::to_string(timestamp);
    text += ';';
    text += secret;
    return EncryptUtils::getEncryptAuthToken(text);
}

tq::Bytes sessionKeyFor(const tq::Bytes& passwordForm, std::string_view random) {
    return EncryptUtils::getSessionKeyForPassWord(passwordForm, random);
}

// An empty result for a non-zero count means the generator failed, and randomHex then yields an
// empty text too.
tq::Bytes randomBytes(std::size_t count) {
    tq::Bytes out(count);
    if (RAND_bytes(out.data(), static_cast<int>(count)) != 1) {
        out.clear();
    }
    return out;
}

std::string randomHex(std::size_t bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const auto byte : randomBytes(bytes)) {
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    }
    return out;
}

// The lengths must be compared first, because CRYPTO_memcmp reads a.size() bytes from both texts.
bool equalSecrets(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

tq::Bytes rc4PerChunk(const tq::Bytes& plain, std::string_view key) {
    tq::Bytes out = plain;
    const auto* keyBytes = reinterpret_cast<const std::uint8_t*>(key.data());
    // The key ends at its first zero byte; if nothing is left of it, the data is returned
    // unchanged.
    const std::size_t keyLength = std::min(key.find('\0'), key.size());
    if (keyLength == 0) {
        return out;
    }
    for (std::size_t offset = 0; offset < out.size(); offset += EncryptUtils::kFileChunkLength) {
        // A new cipher per chunk restarts the key stream, so a chunk can be deciphered without the
        // ones before it.
        TqRc4 cipher(keyBytes, keyLength);
        cipher.process(out.data() + offset,
                       std::min(EncryptUtils::kFileChunkLength, out.size() - offset));
    }
    return out;
}

std::optional<tq::Bytes> sm4EncryptPadded(const tq::Bytes& plain, std::string_view key) {
    if (key.size() < 16) {
        return std::nullopt;
    }
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        &EVP_CIPHER_CTX_free);
    // Padding adds 1 to 16 bytes: 5 bytes become 16, and 16 become 32.
    tq::Bytes out(plain.size() + 16);
    int written = 0;
    int last = 0;
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_sm4_ecb(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()), nullptr) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out.data(), &written, plain.data(),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out.data() + written, &last) != 1) {
        return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(written + last));
    return out;
}

}  // namespace tqdev
