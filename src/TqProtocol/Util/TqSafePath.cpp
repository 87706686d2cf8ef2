/*
 * Turns a foreign name into one path component and checks that the component, joined to a folder,
 * stays below it. Sanitising works on the text alone; the folder check then resolves both paths on
 * disk, which catches links that the text cannot show.
 */
#include "TqProtocol/Util/TqSafePath.h"

#include <algorithm>
#include <vector>

#include "Catalog/TqUtf16.h"

namespace tq {
namespace {

constexpr std::size_t kMaxNameBytes = 255;
constexpr std::size_t kMaxKeptExtensionBytes = 32;

// The longest prefix of `text` of at most `bytes` bytes that ends on a
// character boundary (the text is valid UTF-8 here).
std::string_view cutAtBoundary(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) {
        return text;
    }
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back to a lead byte. For
    // "a" plus a three-byte character and a limit of 3, it moves from 3 to 1 and leaves "a".
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) {
        --bytes;
    }
    return text.substr(0, bytes);
}

std::vector<std::filesystem::path> components(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> out;
    for (const auto& part : path) {
        // A trailing separator yields an empty last part, which would make the folder seem one
        // level deeper.
        if (!part.empty()) {
            out.push_back(part);
        }
    }
    return out;
}

}  // namespace

std::string sanitizedPathComponent(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        const tq::Utf8Char c = tq::decodeUtf8(name, at);
        if (!c.valid || c.codePoint < 0x20 || c.codePoint == 0x7F || c.codePoint == '/' ||
            c.codePoint == '\\') {
            out += '_';
        } else {
            out.append(name.substr(at, c.bytes));
        }
        at += c.bytes;
    }
    if (out.empty() || out == "." || out == "..") {
        return "_";
    }
    if (out.size() > kMaxNameBytes) {
        const auto dot = out.rfind('.');
        // A leading dot starts no extension, and one longer than 32 bytes, dot included, is cut
        // like the rest of the name.
        const bool keepExtension =
            dot != std::string::npos && dot > 0 && out.size() - dot <= kMaxKeptExtensionBytes;
        if (keepExtension) {
            const std::string extension = out.substr(dot);
            // With ".pdf" the stem gets 255 - 4 = 251 bytes. The view points into a temporary that
            // lives only to the end of this statement, so it is copied here.
            out = std::string(cutAtBoundary(out.substr(0, dot), kMaxNameBytes - extension.size())) +
                  extension;
        } else {
            out = std::string(cutAtBoundary(out, kMaxNameBytes));
        }
    }
    return out;
}

std::optional<std::filesystem::path> pathInsideFolder(const std::filesystem::path& folder,
                                                      std::string_view name) {
    const std::filesystem::path candidate = folder / sanitizedPathComponent(name);
    std::error_code error;
    const std::filesystem::path base = std::filesystem::weakly_canonical(folder, error);
    if (error) {
        return std::nullopt;
    }
    // weakly_canonical accepts a path whose tail does not exist yet, so a file still to be created
    // can pass.
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(candidate, error);
    if (error) {
        return std::nullopt;
    }
    // Component by component: "/a/bc" is not inside "/a/b", nor is "/a/b" itself.
    const std::vector<std::filesystem::path> outer = components(base);
    const std::vector<std::filesystem::path> inner = components(resolved);
    // The size test comes first, as std::equal reads as many inner parts as there are outer ones.
    if (inner.size() <= outer.size() || !std::equal(outer.begin(), outer.end(), inner.begin())) {
        return std::nullopt;
    }
    // The joined path is returned as spelled, not in its resolved form.
    return candidate;
}

}  // namespace tq
