/*
 * Derives a UUID-shaped identity by hashing a machine id together with a fixed prefix. The id
 * comes from the first source that yields text: the system's files, then the application's kept
 * file, then fresh random bytes. The result is worked out once per process and shared by later
 * callers.
 */
#include "Platform/TqMachineIdentity.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <mutex>

#include "Platform/TqFileIO.h"
#include "Platform/TqPaths.h"

namespace {

// Part of the hash input: changing a single byte of it gives every computer a new identity.
constexpr const char* kSalt = "Tuqora platform identity v1\n";

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

std::string formatUuid(const unsigned char* bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits. The caller
        // must supply at least 16 bytes.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out += '-';
        }
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
    return out;
}

std::string localMachineId() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        if (auto text = tq::readSmallFile(path, 4096)) {
            // A file that is empty or holds only blanks counts as missing, and the search goes on.
            if (std::string id = trimmed(*text); !id.empty()) {
                return id;
            }
        }
    }
    const auto kept = TqPaths::appDataDir() / "machine-id";
    if (auto text = tq::readSmallFile(kept, 4096)) {
        if (std::string id = trimmed(*text); !id.empty()) {
            return id;
        }
    }
    std::array<unsigned char, 16> random{};
    RAND_bytes(random.data(), static_cast<int>(random.size()));
    std::string id = formatUuid(random.data());
    if (TqPaths::ensureDirectory(kept.parent_path())) {
        tq::writeFileAtomically(kept, id + "\n");
    }
    // The id is returned even when it could not be kept; it then lasts only for this process.
    return id;
}

}  // namespace

std::string TqMachineIdentity::uuidFromMachineId(const std::string& machineId) {
    const std::string input = kSalt + machineId;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha256(), nullptr);
    // Shaped as a version-5-like UUID so that it reads as one.
    digest[6] = static_cast<unsigned char>((digest[6] & 0x0F) | 0x50);
    // Sets the top two bits to 10, the UUID variant: 0xFF becomes 0xBF. Only the first 16 of the
    // 32 digest bytes are printed.
    digest[8] = static_cast<unsigned char>((digest[8] & 0x3F) | 0x80);
    return formatUuid(digest);
}

std::string TqMachineIdentity::platformUUID() {
    static std::once_flag once;
    static std::string uuid;
    std::call_once(once, [] { uuid = uuidFromMachineId(localMachineId()); });
    return uuid;
}
