#include "TqDB/Base/TqDBCipherKey.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <array>

namespace {

// The salt at the head of an existing database file.
bool readSalt(const std::filesystem::path& file, std::array<unsigned char, 16>& salt) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::size_t got = 0;
    while (got < salt.size()) {
        const ssize_t n = ::read(fd, salt.data() + got, salt.size() - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return got == salt.size();
}

}  // namespace

std::optional<std::string> TqDBCipherKey::rawKeyForFile(const std::filesystem::path& file,
                                                        std::string_view passphrase) {
    std::array<unsigned char, kSaltLength> salt{};
    if (!readSalt(file, salt) && RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) {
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
