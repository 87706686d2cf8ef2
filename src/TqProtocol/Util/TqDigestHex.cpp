/*
 * Computes MD5 and SHA-1 digests through OpenSSL's EVP interface and writes them as lower-case
 * hex. Text is hashed in one call, while a file is fed chunk by chunk into one context, so memory
 * use follows the chunk size and not the file size. A failed digest gives an empty string for text
 * and nullopt for a file.
 */
#include "TqProtocol/Util/TqDigestHex.h"

#include <openssl/evp.h>

#include <fstream>
#include <memory>
#include <vector>

namespace tq::detail {
namespace {

std::string toHex(const unsigned char* bytes, unsigned int length) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
    return out;
}

std::string digestHex(std::string_view text, const EVP_MD* type) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, type, nullptr) != 1) {
        return {};
    }
    return toHex(digest, length);
}

}  // namespace

std::string md5Hex(std::string_view text) { return digestHex(text, EVP_md5()); }

std::string sha1Hex(std::string_view text) { return digestHex(text, EVP_sha1()); }

std::optional<std::string> md5HexOfFile(const std::filesystem::path& path, std::size_t chunkSize) {
    std::error_code error;
    // On Linux a directory can be opened for reading and fails only at the first read, so it is
    // turned away here.
    if (std::filesystem::is_directory(path, error)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) {
        return std::nullopt;
    }
    // The chunk size must be above 0: reading no bytes never reaches the end of the file.
    std::vector<char> chunk(chunkSize);
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        // The last read usually comes up short and sets the fail bit, yet its bytes still count.
        const std::streamsize got = in.gcount();
        if (got > 0) {
            EVP_DigestUpdate(context.get(), chunk.data(), static_cast<std::size_t>(got));
        }
    }
    if (in.bad()) {
        return std::nullopt;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        return std::nullopt;
    }
    return toHex(digest, length);
}

}  // namespace tq::detail
