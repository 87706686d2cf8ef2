#include "TqLogReader.h"

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

// The layout of a block, from the file format alone.
constexpr std::size_t kHeader = 73;
constexpr std::size_t kKeyStart = 9;
constexpr std::size_t kKeySize = 64;

std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Inflates a raw deflate stream that was sync-flushed but never finished:
// every byte must be used and nothing may be left half decoded.
bool inflateRaw(std::string_view input, std::string& out, std::string& error) {
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK) {
        error = "inflateInit2 failed";
        return false;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    char piece[65536];
    int rc = Z_OK;
    do {
        stream.next_out = reinterpret_cast<Bytef*>(piece);
        stream.avail_out = sizeof piece;
        rc = inflate(&stream, Z_SYNC_FLUSH);
        out.append(piece, sizeof piece - stream.avail_out);
    } while (rc == Z_OK && (stream.avail_in > 0 || stream.avail_out == 0));
    const bool ok = (rc == Z_OK || rc == Z_BUF_ERROR) && stream.avail_in == 0;
    if (!ok) {
        error = rc == Z_STREAM_END
                    ? "deflate stream was finished"
                    : std::string("inflate failed: ") + (stream.msg ? stream.msg : "");
    }
    inflateEnd(&stream);
    return ok;
}

}  // namespace

std::string TqLogReadResult::text() const {
    std::string all;
    for (const auto& block : blocks) {
        all += block.text;
    }
    return all;
}

std::vector<std::string> TqLogReadResult::lines() const {
    std::vector<std::string> out;
    const std::string all = text();
    std::size_t start = 0;
    while (start < all.size()) {
        const auto end = all.find('\n', start);
        if (end == std::string::npos) {
            out.push_back(all.substr(start));
            break;
        }
        out.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

TqLogReadResult tqReadLogFile(std::string_view bytes) {
    TqLogReadResult result;
    std::size_t at = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    while (at < bytes.size()) {
        char where[64];
        std::snprintf(where, sizeof where, "block at %zu: ", at);
        if (bytes.size() - at < kHeader + 1) {
            result.error = std::string(where) + "truncated header";
            return result;
        }
        TqLogReadBlock block;
        block.offset = at;
        block.magic = data[at];
        block.seq = static_cast<std::uint16_t>(data[at + 1] | data[at + 2] << 8);
        block.beginHour = data[at + 3];
        block.endHour = data[at + 4];
        block.length = le32(data + at + 5);
        for (std::size_t n = 0; n < kKeySize; ++n) {
            block.keyIsZero = block.keyIsZero && data[at + kKeyStart + n] == 0;
        }
        if (block.magic != 8 && block.magic != 9) {
            result.error = std::string(where) + "unknown magic " + std::to_string(block.magic);
            return result;
        }
        if (block.beginHour > 23 || block.endHour > 23) {
            result.error = std::string(where) + "hour out of range";
            return result;
        }
        if (block.length > bytes.size() - at - kHeader - 1) {
            result.error = std::string(where) + "payload runs past the end";
            return result;
        }
        const std::size_t tailer = at + kHeader + block.length;
        if (data[tailer] != 0) {
            result.error = std::string(where) + "bad tailer";
            return result;
        }
        const std::string_view payload = bytes.substr(at + kHeader, block.length);
        if (block.magic == 9) {
            std::string error;
            if (!inflateRaw(payload, block.text, error)) {
                result.error = std::string(where) + error;
                return result;
            }
        } else {
            block.text.assign(payload);
        }
        result.blocks.push_back(std::move(block));
        at = tailer + 1;
    }
    return result;
}

TqLogReadResult tqReadLogFilePath(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        TqLogReadResult result;
        result.error = "cannot open " + path;
        return result;
    }
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    return tqReadLogFile(std::string_view(bytes));
}
