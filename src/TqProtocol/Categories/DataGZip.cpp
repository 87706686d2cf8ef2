#include "TqProtocol/Categories/DataGZip.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "TqProtocol/Util/QrLog.h"

namespace tq {
namespace {

constexpr std::size_t kMaxChunk = std::numeric_limits<uInt>::max();

const char* deflateInitMessage(int status) {
    switch (status) {
        case Z_VERSION_ERROR:
            return "The version of zlib.h and the version of the library linked do not match.";
        case Z_MEM_ERROR:
            return "Insufficient memory.";
        case Z_STREAM_ERROR:
            return "Invalid parameter passed in to function.";
        default:
            return "Unknown error code.";
    }
}

const char* deflateMessage(int status) {
    switch (status) {
        case Z_VERSION_ERROR:
            return "The version of zlib.h and the version of the library linked do not match.";
        case Z_BUF_ERROR:
            return "Ran out of output buffer for writing compressed bytes.";
        case Z_MEM_ERROR:
            return "Memory could not be allocated for processing.";
        case Z_DATA_ERROR:
            return "The deflate data was invalid or incomplete.";
        case Z_STREAM_ERROR:
            return "The stream state was inconsistent (e.g., next_in or next_out was NULL).";
        case Z_ERRNO:
            return "Error occured while reading file.";
        default:
            return "Unknown error code.";
    }
}

// zlib counts in 32-bit units: hand it the input in pieces it can take.
void feedInput(z_stream& stream, const std::uint8_t*& next, std::size_t& left) {
    if (stream.avail_in == 0 && left > 0) {
        const std::size_t piece = std::min(left, kMaxChunk);
        stream.next_in = const_cast<Bytef*>(next);
        stream.avail_in = static_cast<uInt>(piece);
        next += piece;
        left -= piece;
    }
}

void provideOutput(z_stream& stream, Bytes& out, std::size_t produced) {
    const std::size_t room = std::min(out.size() - produced, kMaxChunk);
    stream.next_out = out.data() + produced;
    stream.avail_out = static_cast<uInt>(room);
}

// A gzip stream ends with its length modulo 2^32: a good first guess for the
// output area (only a guess: other data may follow the stream, or it may be
// zlib-wrapped). Deflate cannot expand more than about 1032 times.
std::size_t initialOutputSize(const Bytes& data) {
    const std::size_t fallback =
        data.size() > std::numeric_limits<std::size_t>::max() / 2 ? data.size() : data.size() * 2;
    if (data.size() < 18 || data[0] != 0x1f || data[1] != 0x8b) {
        return fallback;
    }
    const std::size_t n = data.size();
    const std::size_t length =
        static_cast<std::size_t>(data[n - 4]) | static_cast<std::size_t>(data[n - 3]) << 8 |
        static_cast<std::size_t>(data[n - 2]) << 16 | static_cast<std::size_t>(data[n - 1]) << 24;
    return length > 0 && length / 1032 <= n ? length : fallback;
}

}  // namespace

std::optional<Bytes> compress(const Bytes& data) {
    if (data.empty()) {
        return data;
    }
    z_stream stream{};
    const int init =
        deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    if (init != Z_OK) {
        TQLOG_ERROR("%s: deflateInit2() Error: \"%s\" Message: \"%s\"", __func__,
                    deflateInitMessage(init), stream.msg ? stream.msg : "");
        return std::nullopt;
    }
    // zlib's bound fits any input in one pass, however short or incompressible
    // it is; the loop below still grows the area should that ever not hold.
    Bytes out(deflateBound(&stream, static_cast<uLong>(std::min(data.size(), kMaxChunk))));
    const std::uint8_t* next = data.data();
    std::size_t left = data.size();
    std::size_t produced = 0;
    int status = Z_OK;
    while (status == Z_OK) {
        feedInput(stream, next, left);
        if (produced == out.size()) {
            out.resize(out.size() + out.size() / 2 + 64);
        }
        provideOutput(stream, out, produced);
        const uInt room = stream.avail_out;
        status = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
        produced += room - stream.avail_out;
        if (status == Z_BUF_ERROR && stream.avail_out == 0) {
            status = Z_OK;  // only the output area was full: grow it and go on
        }
    }
    if (status != Z_STREAM_END) {
        TQLOG_ERROR("%s: zlib error while attempting compression: \"%s\" Message: \"%s\"", __func__,
                    deflateMessage(status), stream.msg ? stream.msg : "");
        deflateEnd(&stream);
        return std::nullopt;
    }
    deflateEnd(&stream);
    out.resize(produced);
    return out;
}

std::optional<Bytes> decompress(const Bytes& data, std::size_t maxOutput) {
    if (data.empty()) {
        return data;
    }
    z_stream stream{};
    // 15 + 32: a zlib or a gzip header, whichever the stream has.
    if (inflateInit2(&stream, 15 + 32) != Z_OK) {
        return std::nullopt;
    }
    // One byte beyond the limit tells a stream that ends exactly at the limit
    // from one that goes on.
    const std::size_t capacity =
        maxOutput == std::numeric_limits<std::size_t>::max() ? maxOutput : maxOutput + 1;
    const auto bounded = [&](std::size_t wanted) { return std::min(wanted, capacity); };
    const auto sum = [](std::size_t a, std::size_t b) {
        return a > std::numeric_limits<std::size_t>::max() - b
                   ? std::numeric_limits<std::size_t>::max()
                   : a + b;
    };
    Bytes out(bounded(initialOutputSize(data)));
    const std::uint8_t* next = data.data();
    std::size_t left = data.size();
    std::size_t produced = 0;
    int status = Z_OK;
    for (;;) {
        if (produced == out.size()) {
            if (out.size() == capacity) {
                break;  // over the limit: status is still Z_OK
            }
            // Grow geometrically so that highly compressed input stays linear.
            out.resize(bounded(sum(out.size(), std::max(out.size(), data.size()))));
        }
        feedInput(stream, next, left);
        provideOutput(stream, out, produced);
        const uInt room = stream.avail_out;
        status = inflate(&stream, Z_NO_FLUSH);
        produced += room - stream.avail_out;
        if (status != Z_OK) {
            break;
        }
    }
    const bool closed = inflateEnd(&stream) == Z_OK;
    if (produced > maxOutput) {
        TQLOG_WARN("decompressed data exceeds %zu bytes", maxOutput);
        return std::nullopt;
    }
    if (status != Z_STREAM_END || !closed) {
        return std::nullopt;
    }
    out.resize(produced);
    return out;
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    return static_cast<std::uint32_t>(crc32_z(0, data, size));
}

}  // namespace tq
