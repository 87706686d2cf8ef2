/*
 * Turns the bytes of one frame into a TqDevFrame and back. Decoding copies the header fields, cuts
 * out the length-prefixed body and attachment, has the codec decipher and gunzip each, and parses
 * the body as JSON. The first step that fails ends the decoding, with the reason in `issue` and
 * whatever was read until then still in `frame`. Encoding fills a codec header from the frame and
 * leaves layout and sealing to the codec.
 */
#include "TqDevFrame.h"

#include "TqDevJson.h"
#include "TqProtocol/Base/TqPackageHeader.h"
#include "TqProtocol/Base/TqPacketCodec.h"

namespace {

tq::Bytes keyBytes(const std::optional<tqdev::Key16>& key) {
    return key ? tq::Bytes(key->begin(), key->end()) : tq::Bytes();
}

// The length-prefixed block at `at`; nothing when absent or empty, and
// `truncated` when its length runs past the frame.
std::optional<std::pair<const std::uint8_t*, std::size_t>> part(const std::uint8_t* data,
                                                                std::size_t size, std::size_t& at,
                                                                bool& truncated) {
    // `at` never passes `size`, here or in the callers, so the subtraction cannot wrap. Fewer than
    // four bytes left counts as an absent part, not as a truncated one.
    if (size - at < 4) {
        return std::nullopt;
    }
    const std::size_t length = readFrameSize(data + at);
    at += 4;
    if (length == 0) {
        return std::nullopt;
    }
    // Compared with what is left rather than as at + length, which could overflow where
    // std::size_t has 32 bits. With 10 bytes left, a length of 12 is truncated and 10 just fits.
    if (length > size - at) {
        truncated = true;
        at = size;
        return std::nullopt;
    }
    const std::uint8_t* start = data + at;
    at += length;
    return std::make_pair(start, length);
}

std::optional<tq::Bytes> open(std::pair<const std::uint8_t*, std::size_t> sealed,
                              const TqDevFrame& frame, const std::optional<tqdev::Key16>& key,
                              std::size_t maxUnzipped, TqDevDecodeIssue& issue) {
    const bool encrypted = frame.ptclEncrypt >= tq::kFirstEncryptedType;
    // Told apart from a failed cipher, so that a frame sent before the handshake gets its own
    // issue.
    if (encrypted && !key) {
        issue = TqDevDecodeIssue::noKey;
        return std::nullopt;
    }
    auto plain =
        tq::openPacketPart(sealed.first, sealed.second, frame.ptclZip == TqPackageHeader::kZipGzip,
                           frame.ptclEncrypt, keyBytes(key), maxUnzipped);
    if (!plain) {
        // The codec reports one failure for both steps, so an encrypted part that deciphers but
        // does not gunzip is also given as cipherFailed.
        issue = encrypted ? TqDevDecodeIssue::cipherFailed : TqDevDecodeIssue::unzipFailed;
    }
    return plain;
}

}  // namespace

const char* toString(TqDevDecodeIssue issue) {
    switch (issue) {
        case TqDevDecodeIssue::none:
            return "none";
        case TqDevDecodeIssue::badTag:
            return "bad tag";
        case TqDevDecodeIssue::truncated:
            return "truncated";
        case TqDevDecodeIssue::noKey:
            return "encrypted before handshake";
        case TqDevDecodeIssue::cipherFailed:
            return "cipher failed";
        case TqDevDecodeIssue::unzipFailed:
            return "gunzip failed";
        case TqDevDecodeIssue::notJson:
            return "body is not JSON";
        case TqDevDecodeIssue::tooDeep:
            return "body nests too deep";
    }
    return "?";
}

std::uint32_t readFrameSize(const std::uint8_t* data) {
    // Each byte is widened before its shift: a plain byte would be promoted to int, and 0x80 << 24
    // does not fit there. The bytes 00 00 01 02 give 258.
    return (std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16) |
           (std::uint32_t{data[2]} << 8) | std::uint32_t{data[3]};
}

TqDevDecoded decodeFrame(const std::uint8_t* data, std::size_t size,
                         const std::optional<tqdev::Key16>& key, std::size_t maxUnzipped) {
    if (maxUnzipped == 0) {
        maxUnzipped = tq::TqFrameLimits::current().maxUnzippedSize;
    }
    TqDevDecoded out;
    TqDevFrame& frame = out.frame;
    const TqPackageHeader header = TqPackageHeader::decode(data, size);
    // Copied before any check, so that a frame refused below still carries its command and
    // sequence number.
    frame.ptclVersion = header.ptclVersion;
    frame.ptclEncrypt = header.ptclEncrypt;
    frame.ptclZip = header.ptclZip;
    frame.msgAction = header.msgAction;
    frame.seq = header.seq;
    frame.bodyFormat = header.bodyFormat;
    frame.bodyVersion = header.bodyVersion;
    frame.time = header.time;
    frame.statusCode = header.statusCode;
    frame.ptclModelType = header.ptclModelType;
    if (!header.hasValidTag()) {
        out.issue = TqDevDecodeIssue::badTag;
        return out;
    }
    if (size < TqPackageHeader::kSize) {
        out.issue = TqDevDecodeIssue::truncated;
        return out;
    }
    std::size_t at = TqPackageHeader::kSize;
    bool truncated = false;
    const auto body = part(data, size, at, truncated);
    if (truncated) {
        out.issue = TqDevDecodeIssue::truncated;
    }
    // Reached by a truncated body and by an absent or empty one; the latter is a sound frame and
    // keeps the issue `none`.
    if (!body) {
        return out;
    }
    const auto plain = open(*body, frame, key, maxUnzipped, out.issue);
    if (!plain) {
        return out;
    }
    TqDevJsonIssue jsonIssue = TqDevJsonIssue::none;
    auto parsed = tqDevParseJson(
        std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()), &jsonIssue);
    if (!parsed) {
        out.issue = jsonIssue == TqDevJsonIssue::tooDeep ? TqDevDecodeIssue::tooDeep
                                                         : TqDevDecodeIssue::notJson;
        return out;
    }
    frame.body = std::move(*parsed);
    // A bad attachment sets the issue but leaves the parsed body in place. `truncated` is still
    // false here, since a truncated body has returned above.
    if (const auto attachment = part(data, size, at, truncated)) {
        if (auto bytes = open(*attachment, frame, key, maxUnzipped, out.issue)) {
            frame.attachment = std::move(*bytes);
        }
    } else if (truncated) {
        out.issue = TqDevDecodeIssue::truncated;
    }
    return out;
}

std::optional<tq::Bytes> encodeFrame(const TqDevFrame& frame,
                                     const std::optional<tqdev::Key16>& key) {
    if (frame.ptclEncrypt >= tq::kFirstEncryptedType && !key) {
        return std::nullopt;
    }
    TqPackageHeader header;
    header.kwTag = TqPackageHeader::kTag;
    header.ptclVersion = frame.ptclVersion;
    // frame.ptclZip is not carried over, so a value set there has no effect on the encoded bytes.
    header.ptclEncrypt = frame.ptclEncrypt;
    header.msgAction = frame.msgAction;
    header.seq = frame.seq;
    header.bodyFormat = frame.bodyFormat;
    header.bodyVersion = frame.bodyVersion;
    header.time = frame.time;
    header.statusCode = frame.statusCode;
    header.ptclModelType = frame.ptclModelType;
    // dump() in its default strict mode throws on text that is not valid UTF-8. A missing body
    // becomes an empty string, not the JSON text null.
    const std::string text = frame.body ? frame.body->dump() : std::string();
    return tq::encodeFrame(header, text, frame.attachment, keyBytes(key));
}

tq::Bytes heartbeatFrame() { return tq::Bytes(4, 0); }
