/*
 * Makes random strings, hashes text with MD5, and parses JSON. log_ase256 hands on to log_md5Salt,
 * which chains log_md5 calls, and log_json cleans its parsed value with log_removeNulls. No state
 * is kept between calls.
 */
#include "TqLogger/StringTqLogger.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <nlohmann/json.hpp>

#include "TqLogger/DictionaryTqLogger.h"

namespace tq {

std::string log_random(int count) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr unsigned kSize = sizeof kAlphabet - 1;  // 62
    std::string out;
    if (count <= 0) {
        return out;
    }
    out.reserve(static_cast<std::size_t>(count));
    unsigned char pool[64];
    // Starts as if the pool were used up, so the first pass fills it.
    std::size_t used = sizeof pool;
    while (out.size() < static_cast<std::size_t>(count)) {
        if (used == sizeof pool) {
            if (RAND_bytes(pool, sizeof pool) != 1) {
                return {};
            }
            used = 0;
        }
        // Byte 65 gives 65 % 62 = 3, a 'D'; byte 250 is dropped and the loop draws another.
        const unsigned char byte = pool[used++];
        // Bytes at or above 248 (4 × 62) are skipped so that every
        // character is equally likely.
        if (byte < 4 * kSize) {
            out.push_back(kAlphabet[byte % kSize]);
        }
    }
    return out;
}

Bytes log_utf8(std::string_view text) {
    // Without a zero byte, find answers npos and substr keeps the whole text.
    const auto end = text.find('\0');
    const auto kept = text.substr(0, end);
    return Bytes(kept.begin(), kept.end());
}

std::string log_md5(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr) != 1) {
        return {};
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (unsigned int n = 0; n < size; ++n) {
        out.push_back(kHex[digest[n] >> 4]);
        out.push_back(kHex[digest[n] & 0x0F]);
    }
    return out;
}

std::string log_md5Salt(std::string_view text) {
    // Fixed for good: changing any of these makes existing statistics
    // files unreadable.
    constexpr int kRounds = 7;
    std::string digest = log_md5(text);
    std::string accumulated;
    for (int round = 0; round < kRounds; ++round) {
        // Over the seven rounds head runs 0, 3, … 18 and the single digit moves from 31 down to
        // 25, so both stay inside the 32 characters. Round 2 takes characters 6 to 13 and
        // character 29.
        const std::size_t head = static_cast<std::size_t>(round * 3) % 24;
        const std::string salt = digest.substr(head, 8) + digest.substr(31 - round, 1);
        // Hashes 9 + 32 + 16 = 57 characters.
        digest = log_md5(salt + digest + digest.substr(16));
        accumulated += digest;
    }
    return log_md5(accumulated);
}

std::string log_ase256(std::string_view text) { return log_md5Salt(text); }

std::optional<nlohmann::json> log_json(std::string_view text) {
    auto value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    // The text "null" itself comes back as a JSON null inside the optional, not as nothing.
    log_removeNulls(value);
    return value;
}

}  // namespace tq
