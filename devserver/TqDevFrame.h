#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "Platform/TqTypes.h"
#include "TqDevCrypto.h"

// One frame of the wire format as the server sees it: the header, the JSON
// body and the optional attachment. The bytes are laid out and sealed by the
// project's packet codec (TqPacketCodec, TqPackageHeader); the server reads
// the body as the JSON dictionary it is, since packet classes are the
// client's business.
struct TqDevFrame {
    static constexpr std::size_t kHeaderSize = 32;
    static constexpr std::uint8_t kActionRequest = 1;   // request, or server notification
    static constexpr std::uint8_t kActionResponse = 2;  // response, or acknowledgement
    static constexpr std::uint8_t kZipGzip = 3;
    // Body and attachment are gzipped when together they reach this size.
    static constexpr std::size_t kZipThreshold = 257;

    std::uint16_t ptclVersion = 2;
    std::uint8_t ptclEncrypt = 0;
    std::uint8_t ptclZip = 0;
    std::uint8_t msgAction = kActionRequest;
    std::uint16_t seq = 0;
    std::uint8_t bodyFormat = 1;
    std::uint16_t bodyVersion = 2;
    std::uint64_t time = 0;
    std::uint16_t statusCode = 0;
    std::uint32_t ptclModelType = 0;

    // Nothing when the frame carries no body or the body could not be read.
    std::optional<nlohmann::ordered_json> body;
    tq::Bytes attachment;
};

// Why a frame could not be read in full. A frame whose header is sound is
// still handed on with what could be read, so that the server can answer it.
enum class TqDevDecodeIssue {
    none,
    badTag,        // not "KWRP": the frame is dropped
    truncated,     // declared lengths run past the frame
    noKey,         // encrypted before the connection handshake gave a key
    cipherFailed,  // decryption failed or the cipher type is unknown
    unzipFailed,   // gunzip failed or produced too much
    notJson,       // body bytes are not a JSON text
    tooDeep,       // the body nests deeper than the server walks
};

const char* toString(TqDevDecodeIssue issue);

struct TqDevDecoded {
    TqDevFrame frame;
    TqDevDecodeIssue issue = TqDevDecodeIssue::none;
};

// Decodes one whole frame (the 4-byte size field included). `key` is the
// connection's packet key, once its handshake has set one. Body and
// attachment may each gunzip to `maxUnzipped` bytes (0: the codec's limit).
TqDevDecoded decodeFrame(const std::uint8_t* data, std::size_t size,
                         const std::optional<tqdev::Key16>& key, std::size_t maxUnzipped = 0);

// Encodes a frame: body as compact JSON, gzip from the threshold on,
// AES when `ptclEncrypt` is 2 or more. Nothing when the body cannot be
// enciphered (type 5, or no key) or the frame is too large.
std::optional<tq::Bytes> encodeFrame(const TqDevFrame& frame,
                                     const std::optional<tqdev::Key16>& key);

// The heartbeat: four zero bytes.
tq::Bytes heartbeatFrame();

// The 32-bit big-endian size field at the start of `data` (at least 4 bytes).
std::uint32_t readFrameSize(const std::uint8_t* data);
