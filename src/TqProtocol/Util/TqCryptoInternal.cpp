#include "TqProtocol/Util/TqCryptoInternal.h"

#include <openssl/err.h>

#include <climits>

namespace tq::crypto {

const EVP_CIPHER* aes128Ecb() {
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
        ERR_clear_error();
        *failure = why;
        return std::nullopt;
    };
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
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

}  // namespace tq::crypto
