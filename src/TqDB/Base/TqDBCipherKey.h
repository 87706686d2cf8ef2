#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// SQLCipher 3's own key of a database file under a passphrase, worked out
// once so that the two connections of a queue share it instead of each
// running the key derivation again: PBKDF2-HMAC-SHA1, 64000 iterations, 32
// bytes, over the salt in the file's first 16 bytes (a new random salt for a
// file too short to hold one). The answer is SQLCipher's raw form
// "x'<64 hex key><32 hex salt>'", which opens exactly the file that the
// passphrase opens. Nothing when the salt could not be read or made: the
// passphrase itself serves then.
class TqDBCipherKey {
public:
    static constexpr int kIterations = 64000;
    static constexpr std::size_t kKeyLength = 32;
    static constexpr std::size_t kSaltLength = 16;

    static std::optional<std::string> rawKeyForFile(const std::filesystem::path& file,
                                                    std::string_view passphrase);

    // Overwrites a key text before it is released.
    static void wipe(std::string& key);
};
