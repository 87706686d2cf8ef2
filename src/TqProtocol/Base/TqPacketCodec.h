#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/TqTypes.h"
#include "TqProtocol/Base/TqPackageHeader.h"

// The frame codec below the packet classes: how a body and an attachment
// are compressed, encrypted and laid out after the header, and the limits
// on what a received frame may make us hold. The packet classes build on
// it; the development server speaks the wire format through it too.
namespace tq {

// Bounds on received frames, so that a malformed or hostile frame fails
// instead of making us allocate.
struct TqFrameLimits {
    static constexpr std::uint32_t kDefaultMaxFrameSize = 64u << 20;
    static constexpr std::size_t kDefaultMaxUnzippedSize = 64u << 20;
    static constexpr std::uint32_t kDefaultMaxBodyNesting = 256;

    // A whole frame, its size field included.
    std::uint32_t maxFrameSize = kDefaultMaxFrameSize;
    // One body or attachment after gunzip.
    std::size_t maxUnzippedSize = kDefaultMaxUnzippedSize;
    // Arrays and objects inside one another in a body; the JSON readers
    // recurse that deep.
    std::uint32_t maxBodyNesting = kDefaultMaxBodyNesting;

    // The process's limits; safe from any thread.
    static TqFrameLimits current();
    static void setCurrent(const TqFrameLimits& limits);
};

// Body and attachment together (before compression) from this many bytes
// on are gzipped; smaller packets are sent plain.
inline constexpr std::size_t kPacketZipThreshold = 257;

// The 16-byte AES key of packet bodies.
inline constexpr std::size_t kPacketKeySize = 16;

// Encryption types 2 and above encrypt; 5 names a cipher this system does
// not have, so packets of that type can be neither sent nor read.
inline constexpr std::uint8_t kFirstEncryptedType = 2;
inline constexpr std::uint8_t kUnsupportedEncryptType = 5;

// Compresses (when `zip`) and then encrypts (when `encryptType` is 2 or
// more) one body or attachment. Nothing when a step fails or for type 5.
[[nodiscard]] std::optional<Bytes> sealPacketPart(const std::uint8_t* plain, std::size_t size,
                                                  bool zip, std::uint8_t encryptType,
                                                  const Bytes& key);

// The reverse: decrypts and then gunzips, refusing output beyond `maxUnzipped`.
[[nodiscard]] std::optional<Bytes> openPacketPart(const std::uint8_t* data, std::size_t size,
                                                  bool zip, std::uint8_t encryptType,
                                                  const Bytes& key, std::size_t maxUnzipped);
// The same into text (a body's JSON); false, with `text` empty, on failure.
[[nodiscard]] bool openPacketPart(const std::uint8_t* data, std::size_t size, bool zip,
                                  std::uint8_t encryptType, const Bytes& key,
                                  std::size_t maxUnzipped, std::string& text);

// Lays out one frame from a header and the body's JSON text: decides the
// compression (setting `header.ptclZip`), seals body and attachment under
// `header.ptclEncrypt`, sets `header.packageSize` and answers the bytes.
// An empty attachment is no attachment. Nothing when sealing fails or the
// frame would exceed the frame limit.
[[nodiscard]] std::optional<Bytes> encodeFrame(TqPackageHeader& header, std::string_view bodyJson,
                                               const Bytes& attachment, const Bytes& key);

}  // namespace tq
