#include "TqDB/Base/TqDBCipherKey.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <fstream>

namespace {

// The salt at the head of an existing database file.
bool readSalt(const std::filesystem::path& file, std::array<unsigned char, 16>& salt) {
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(salt.data()), static_cast<std::streamsize>(salt.size()));
    return in.gcount() == static_cast<std::streamsize>(salt.size());
}

}  // namespace

std::optional<std::string> TqDBCipherKey::rawKeyForFile(const std::filesystem::path& file,
                                                        std::string_view passphrase) {
    std::array<unsigned char, kSaltLength> salt{};
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (!error && size >= kSaltLength) {
        // A file that holds a salt but cannot be read is left to the engine,
        // which reports why, rather than met with a key of a new salt.
        if (!readSalt(file, salt)) {
            return std::nullopt;
        }
    } else if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) {
        return std::nullopt;
    }
    std::array<unsigned char, kKeyLength> key{};
    if (PKCS5_PBKDF2_HMAC_SHA1(passphrase.data(), static_cast<int>(passphrase.size()), salt.data(),
                               static_cast<int>(salt.size()), kIterations,
                               static_cast<int>(key.size()), key.data()) != 1) {
        return std::nullopt;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(3 + 2 * (key.size() + salt.size()));
    text += "x'";
    for (const unsigned char byte : key) {
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0F];
    }
    for (const unsigned char byte : salt) {
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0F];
    }
    text += '\'';
    OPENSSL_cleanse(key.data(), key.size());
    return text;
}

void TqDBCipherKey::wipe(std::string& key) {
    if (!key.empty()) {
        OPENSSL_cleanse(key.data(), key.size());
    }
    key.clear();
}
