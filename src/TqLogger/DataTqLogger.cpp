/*
 * Converts log data between bytes, base64 text and JSON, and encrypts it through OpenSSL's EVP
 * interface. The functions share no state and can be called in any order. Encryption and JSON
 * parsing report failure as an empty optional, while the base64 decoder has no failure result and
 * yields whatever bytes it could form.
 */
#include "TqLogger/DataTqLogger.h"

#include <openssl/evp.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "Platform/TqBase64.h"

namespace tq {

Bytes dataWithBase64EncodingString(std::string_view text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    Bytes out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') {
            break;
        }
        const int v = value(c);
        if (v < 0) {
            continue;
        }
        // Old bits are not cleared: they shift out at the top, and the mask below picks the
        // finished byte. "TWE=" gives 'M' after the second character and 'a' after the third; the
        // two bits left at "=" are dropped.
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<std::uint8_t>((bits >> count) & 0xFF));
        }
    }
    return out;
}

std::string log_base64Encoding(const Bytes& data) {
    return data.empty() ? std::string() : base64Encode(data);
}

std::string log_unicode(const Bytes& data) { return std::string(data.begin(), data.end()); }

std::optional<Bytes> log_aes256Encrypt(const Bytes& data, const std::string& key) {
    unsigned char keyBytes[16] = {};
    const std::string used = key.substr(0, 32);
    std::copy_n(used.begin(), std::min<std::size_t>(used.size(), sizeof keyBytes), keyBytes);

    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            &EVP_CIPHER_CTX_free);
    if (!context ||
        EVP_EncryptInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, keyBytes, nullptr) != 1) {
        return std::nullopt;
    }
    // The padding adds 1 to 16 bytes, so this is always enough: 5 bytes give 16, and 16 bytes give
    // 32.
    Bytes out(data.size() + 16);
    int written = 0;
    int last = 0;
    if (EVP_EncryptUpdate(context.get(), out.data(), &written, data.data(),
                          static_cast<int>(data.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), out.data() + written, &last) != 1) {
        return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(written + last));
    return out;
}

std::optional<nlohmann::json> log_jsonValue(const Bytes& data) {
    // The last argument turns exceptions off, so a parse error comes back as a discarded value.
    auto value = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

void log_appendString(Bytes& data, std::string_view text) {
    data.insert(data.end(), text.begin(), text.end());
}

}  // namespace tq
