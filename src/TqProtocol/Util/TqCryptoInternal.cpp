/*
 * Runs one-shot AES-128 and SM4 in ECB mode through OpenSSL's EVP interface, and turns bytes into
 * hex. The general routine works on a context the caller supplies and keys it on each call; the
 * AES one keeps a context per thread and direction and skips the key setup while the key repeats.
 * Both return the number of bytes written, or nullopt with the failing stage in *failure.
 */
#include "TqProtocol/Util/TqCryptoInternal.h"

#include <openssl/err.h>

#include <openssl/crypto.h>

#include <array>
#include <climits>
#include <cstring>

namespace tq::crypto {

const EVP_CIPHER* aes128Ecb() {
    // Fetched once, on first use, and kept for the life of the process. A failed fetch is kept as
    // null too, which the callers report as a Context failure.
    static const EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
    return cipher;
}

const EVP_CIPHER* sm4Ecb() {
    static const EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "SM4-ECB", nullptr);
    return cipher;
}

std::optional<std::size_t> runEcb(EVP_CIPHER_CTX* context, const EVP_CIPHER* cipher,
                                  const std::uint8_t* key, bool encrypt, bool padding,
                                  const std::uint8_t* input, std::size_t size, std::uint8_t* output,
                                  CipherFailure* failure) {
    const auto fail = [&](CipherFailure why) -> std::optional<std::size_t> {
        // Empties the thread's OpenSSL error queue, so that a later call does not find this error
        // there.
        ERR_clear_error();
        *failure = why;
        return std::nullopt;
    };
    // EVP takes the length as an int; the margin of 64 also keeps the output count, which padding
    // can raise by a block, within range.
    if (cipher == nullptr || size > static_cast<std::size_t>(INT_MAX) - 64 ||
        EVP_CipherInit_ex2(context, cipher, key, nullptr, encrypt ? 1 : 0, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(context, padding ? 1 : 0) != 1) {
        return fail(CipherFailure::Context);
    }
    int updated = 0;
    if (EVP_CipherUpdate(context, output, &updated, input, static_cast<int>(size)) != 1) {
        return fail(CipherFailure::Update);
    }
    int finished = 0;
    // Final writes behind what Update wrote. Encrypting 20 bytes with AES and padding: Update
    // gives 16, Final 16, so 32 in all, and output needs that room. Without padding, a size that
    // is not a multiple of the block fails here.
    if (EVP_CipherFinal_ex(context, output + updated, &finished) != 1) {
        return fail(CipherFailure::Final);
    }
    *failure = CipherFailure::None;
    return static_cast<std::size_t>(updated) + static_cast<std::size_t>(finished);
}

namespace {

constexpr std::size_t kAes128KeyLength = 16;

// One direction's context of the calling thread and the key it holds.
struct ThreadAes {
    ThreadAes() = default;
    // Wipes the key copy when the thread ends; OPENSSL_cleanse is not optimized away as a plain
    // memset could be.
    ~ThreadAes() { OPENSSL_cleanse(key.data(), key.size()); }
    ThreadAes(const ThreadAes&) = delete;
    ThreadAes& operator=(const ThreadAes&) = delete;

    CipherContext context;
    std::array<std::uint8_t, kAes128KeyLength> key{};
    bool keyed = false;
};

// Index 1 encrypts and 0 decrypts, so alternating directions under one key does not force a new
// key setup.
thread_local ThreadAes t_aes[2];

}  // namespace

std::optional<std::size_t> runAes128Ecb(const std::uint8_t* key, bool encrypt,
                                        const std::uint8_t* input, std::size_t size,
                                        std::uint8_t* output, CipherFailure* failure) {
    ThreadAes& slot = t_aes[encrypt ? 1 : 0];
    const auto fail = [&](CipherFailure why) -> std::optional<std::size_t> {
        // After a failure the context's state is not relied on: the next call sets cipher and key
        // again, even for the same key.
        slot.keyed = false;
        ERR_clear_error();
        *failure = why;
        return std::nullopt;
    };
    if (!slot.context) {
        slot.context.reset(EVP_CIPHER_CTX_new());
        if (!slot.context) {
            return fail(CipherFailure::Context);
        }
    }
    EVP_CIPHER_CTX* context = slot.context.get();
    if (size > static_cast<std::size_t>(INT_MAX) - 64) {
        return fail(CipherFailure::Context);
    }
    // The keyed flag is needed because the array starts as zeros, which would otherwise match an
    // all-zero key before any setup.
    if (slot.keyed && std::memcmp(slot.key.data(), key, kAes128KeyLength) == 0) {
        // Same key: only the padding state starts again; the schedule stays.
        if (EVP_CipherInit_ex2(context, nullptr, nullptr, nullptr, encrypt ? 1 : 0, nullptr) != 1) {
            return fail(CipherFailure::Context);
        }
    } else {
        const EVP_CIPHER* cipher = aes128Ecb();
        if (cipher == nullptr ||
            EVP_CipherInit_ex2(context, cipher, key, nullptr, encrypt ? 1 : 0, nullptr) != 1 ||
            EVP_CIPHER_CTX_set_padding(context, 1) != 1) {
            return fail(CipherFailure::Context);
        }
        // Recorded only once the context has accepted the key, so the copy and the schedule agree.
        std::memcpy(slot.key.data(), key, kAes128KeyLength);
        slot.keyed = true;
    }
    int updated = 0;
    if (EVP_CipherUpdate(context, output, &updated, input, static_cast<int>(size)) != 1) {
        return fail(CipherFailure::Update);
    }
    int finished = 0;
    if (EVP_CipherFinal_ex(context, output + updated, &finished) != 1) {
        return fail(CipherFailure::Final);
    }
    *failure = CipherFailure::None;
    return static_cast<std::size_t>(updated) + static_cast<std::size_t>(finished);
}

std::string hexLower(const Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        // High half first: 0xAF gives "af", and 0x0A keeps its zero as "0a".
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

}  // namespace tq::crypto
