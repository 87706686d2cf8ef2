#include "TqDevFrame.h"

namespace {

// Inflated bodies larger than this are refused: no client sends them.
constexpr std::size_t kMaxInflated = 64u << 20;

void put(tq::Bytes& out, std::uint64_t value, int width) {
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// Reads big-endian fields; a read past the end answers 0 and sets `short_`.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool short_ = false;

    std::uint64_t pop(int width) {
        if (at + static_cast<std::size_t>(width) > size) {
            short_ = true;
            return 0;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < width; ++i) {
            value = (value << 8) | data[at++];
        }
        return value;
    }

    // A length-prefixed block; nothing when absent, empty or cut short.
    std::optional<tq::Bytes> popData(bool& truncated) {
        if (at + 4 > size) {
            return std::nullopt;
        }
        const auto length = static_cast<std::size_t>(pop(4));
        if (length == 0) {
            return std::nullopt;
        }
        if (length > size - at) {
            truncated = true;
            at = size;
            return std::nullopt;
        }
        tq::Bytes out(data + at, data + at + length);
        at += length;
        return out;
    }
};

std::optional<tq::Bytes> unwrap(tq::Bytes bytes, const TqDevFrame& frame,
                                const std::optional<tqdev::Key16>& key, TqDevDecodeIssue& issue) {
    if (frame.ptclEncrypt >= 2) {
        if (!key) {
            issue = TqDevDecodeIssue::noKey;
            return std::nullopt;
        }
        auto plain = frame.ptclEncrypt == 5 ? std::nullopt : tqdev::aesDecrypt(bytes, *key);
        if (!plain) {
            issue = TqDevDecodeIssue::cipherFailed;
            return std::nullopt;
        }
        bytes = std::move(*plain);
    }
    if (frame.ptclZip == TqDevFrame::kZipGzip) {
        auto inflated = tqdev::gzipDecompress(bytes, kMaxInflated);
        if (!inflated) {
            issue = TqDevDecodeIssue::unzipFailed;
            return std::nullopt;
        }
        bytes = std::move(*inflated);
    }
    return bytes;
}

std::optional<tq::Bytes> wrap(tq::Bytes bytes, const TqDevFrame& frame,
                              const std::optional<tqdev::Key16>& key) {
    if (frame.ptclZip == TqDevFrame::kZipGzip) {
        auto zipped = tqdev::gzipCompress(bytes);
        if (!zipped) {
            return std::nullopt;
        }
        bytes = std::move(*zipped);
    }
    if (frame.ptclEncrypt >= 2) {
        if (!key || frame.ptclEncrypt == 5) {
            return std::nullopt;
        }
        return tqdev::aesEncrypt(bytes, *key);
    }
    return bytes;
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
    }
    return "?";
}

std::uint32_t readFrameSize(const std::uint8_t* data) {
    return (std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16) |
           (std::uint32_t{data[2]} << 8) | std::uint32_t{data[3]};
}

TqDevDecoded decodeFrame(const std::uint8_t* data, std::size_t size,
                         const std::optional<tqdev::Key16>& key) {
    TqDevDecoded out;
    TqDevFrame& frame = out.frame;
    Reader reader{data, size};
    reader.pop(4);  // packageSize: the reader already cut the frame by it
    const auto tag = reader.pop(4);
    frame.ptclVersion = static_cast<std::uint16_t>(reader.pop(2));
    frame.ptclEncrypt = static_cast<std::uint8_t>(reader.pop(1));
    frame.ptclZip = static_cast<std::uint8_t>(reader.pop(1));
    frame.msgAction = static_cast<std::uint8_t>(reader.pop(1));
    frame.seq = static_cast<std::uint16_t>(reader.pop(2));
    frame.bodyFormat = static_cast<std::uint8_t>(reader.pop(1));
    frame.bodyVersion = static_cast<std::uint16_t>(reader.pop(2));
    frame.time = reader.pop(8);
    frame.statusCode = static_cast<std::uint16_t>(reader.pop(2));
    frame.ptclModelType = static_cast<std::uint32_t>(reader.pop(4));
    constexpr std::uint64_t kTag = 0x4b575250;  // "KWRP"
    if (tag != kTag) {
        out.issue = TqDevDecodeIssue::badTag;
        return out;
    }
    if (reader.short_) {
        out.issue = TqDevDecodeIssue::truncated;
        return out;
    }
    bool truncated = false;
    auto body = reader.popData(truncated);
    if (truncated) {
        out.issue = TqDevDecodeIssue::truncated;
        return out;
    }
    if (!body) {
        return out;
    }
    auto plain = unwrap(std::move(*body), frame, key, out.issue);
    if (!plain) {
        return out;
    }
    auto parsed = nlohmann::ordered_json::parse(plain->begin(), plain->end(), nullptr, false);
    if (parsed.is_discarded()) {
        out.issue = TqDevDecodeIssue::notJson;
        return out;
    }
    frame.body = std::move(parsed);
    if (auto attachment = reader.popData(truncated)) {
        if (auto bytes = unwrap(std::move(*attachment), frame, key, out.issue)) {
            frame.attachment = std::move(*bytes);
        }
    } else if (truncated) {
        out.issue = TqDevDecodeIssue::truncated;
    }
    return out;
}

std::optional<tq::Bytes> encodeFrame(TqDevFrame frame, const std::optional<tqdev::Key16>& key) {
    const std::string text = frame.body ? frame.body->dump() : std::string();
    frame.ptclZip = text.size() + frame.attachment.size() >= TqDevFrame::kZipThreshold
                        ? TqDevFrame::kZipGzip
                        : 0;
    tq::Bytes body;
    if (!text.empty()) {
        auto wrapped = wrap(tq::Bytes(text.begin(), text.end()), frame, key);
        if (!wrapped) {
            return std::nullopt;
        }
        body = std::move(*wrapped);
    }
    tq::Bytes attachment;
    if (!frame.attachment.empty()) {
        auto wrapped = wrap(frame.attachment, frame, key);
        if (!wrapped) {
            return std::nullopt;
        }
        attachment = std::move(*wrapped);
    }
    std::uint64_t packageSize = body.size() + TqDevFrame::kHeaderSize;
    if (!attachment.empty()) {
        packageSize += attachment.size() + 4;
    }
    tq::Bytes out;
    out.reserve(packageSize + 4);
    put(out, packageSize, 4);
    out.insert(out.end(), {'K', 'W', 'R', 'P'});
    put(out, frame.ptclVersion, 2);
    put(out, frame.ptclEncrypt, 1);
    put(out, frame.ptclZip, 1);
    put(out, frame.msgAction, 1);
    put(out, frame.seq, 2);
    put(out, frame.bodyFormat, 1);
    put(out, frame.bodyVersion, 2);
    put(out, frame.time, 8);
    put(out, frame.statusCode, 2);
    put(out, frame.ptclModelType, 4);
    put(out, body.size(), 4);
    out.insert(out.end(), body.begin(), body.end());
    if (!attachment.empty()) {
        put(out, attachment.size(), 4);
        out.insert(out.end(), attachment.begin(), attachment.end());
    }
    return out;
}

tq::Bytes heartbeatFrame() { return tq::Bytes(4, 0); }
