#include "TqProtocol/Categories/DataGZip.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "TqProtocol/Util/QrLog.h"

namespace tq {
namespace {

constexpr std::size_t kMaxChunk = std::numeric_limits<uInt>::max();

// gzip wrapper, 15-bit window; 47 reads a zlib or a gzip header, whichever
// the stream has.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kDetectWindowBits = 15 + 32;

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

// One zlib stream, ended with its owner.
struct ZStream {
    explicit ZStream(bool deflating) : deflating(deflating) {}
    ~ZStream() { end(); }
    ZStream(const ZStream&) = delete;
    ZStream& operator=(const ZStream&) = delete;

    void end() {
        if (ready) {
            deflating ? deflateEnd(&stream) : inflateEnd(&stream);
            ready = false;
        }
    }

    z_stream stream{};
    const bool deflating;
    bool ready = false;  // initialised, and reset at each use
    bool busy = false;   // a call on this thread is using it
};

thread_local ZStream t_deflate{true};
thread_local ZStream t_inflate{false};

// The stream a call works with: the thread's own, made at its first use and
// reset at every later one; or, should a call come while the thread's
// stream is in use, one of the call's own.
class StreamLease {
public:
    explicit StreamLease(ZStream& threadStream)
        : shared_(threadStream), own_(threadStream.deflating) {
        z_ = shared_.busy ? &own_ : &shared_;
        z_->busy = true;
    }
    ~StreamLease() { z_->busy = false; }
    StreamLease(const StreamLease&) = delete;
    StreamLease& operator=(const StreamLease&) = delete;

    // A stream ready for a new input: zlib's status.
    int open() {
        if (z_->ready) {
            const int reset = z_->deflating ? deflateReset(&z_->stream) : inflateReset(&z_->stream);
            if (reset == Z_OK) {
                // A reset keeps what the last call left unread.
                z_->stream.next_in = nullptr;
                z_->stream.avail_in = 0;
                return Z_OK;
            }
            z_->end();
        }
        z_->stream = z_stream{};
        const int status = z_->deflating
                               ? deflateInit2(&z_->stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED,
                                              kGzipWindowBits, 8, Z_DEFAULT_STRATEGY)
                               : inflateInit2(&z_->stream, kDetectWindowBits);
        z_->ready = status == Z_OK;
        return status;
    }

    z_stream& stream() { return z_->stream; }

    // A stream that failed is not trusted again: the next call makes a new one.
    void discard() { z_->end(); }

private:
    ZStream& shared_;
    ZStream own_;
    ZStream* z_;
};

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

void provideOutput(z_stream& stream, std::uint8_t* out, std::size_t size, std::size_t produced) {
    const std::size_t room = std::min(size - produced, kMaxChunk);
    stream.next_out = out + produced;
    stream.avail_out = static_cast<uInt>(room);
}

std::size_t saturatingSum(std::size_t a, std::size_t b) {
    return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max()
                                                           : a + b;
}

// A gzip stream ends with its length modulo 2^32: a good first guess for the
// output area (only a guess: other data may follow the stream, or it may be
// zlib-wrapped). Deflate cannot expand more than about 1032 times.
std::size_t initialOutputSize(const std::uint8_t* data, std::size_t n) {
    const std::size_t fallback = n > std::numeric_limits<std::size_t>::max() / 2 ? n : n * 2;
    if (n < 18 || data[0] != 0x1f || data[1] != 0x8b) {
        return fallback;
    }
    const std::size_t length =
        static_cast<std::size_t>(data[n - 4]) | static_cast<std::size_t>(data[n - 3]) << 8 |
        static_cast<std::size_t>(data[n - 2]) << 16 | static_cast<std::size_t>(data[n - 1]) << 24;
    return length > 0 && length / 1032 <= n ? length : fallback;
}

std::uint8_t* bytesOf(Bytes& out) { return out.data(); }
std::uint8_t* bytesOf(std::string& out) { return reinterpret_cast<std::uint8_t*>(out.data()); }

// Inflates the first stream of the input into `out` (empty on entry);
// false on failure or output beyond `maxOutput`.
template <class Out>
bool inflateInto(const std::uint8_t* data, std::size_t size, std::size_t maxOutput, Out& out) {
    StreamLease lease(t_inflate);
    if (lease.open() != Z_OK) {
        return false;
    }
    z_stream& stream = lease.stream();
    // One byte beyond the limit tells a stream that ends exactly at the limit
    // from one that goes on.
    const std::size_t capacity =
        maxOutput == std::numeric_limits<std::size_t>::max() ? maxOutput : maxOutput + 1;
    const auto bounded = [&](std::size_t wanted) { return std::min(wanted, capacity); };
    out.resize(bounded(initialOutputSize(data, size)));
    const std::uint8_t* next = data;
    std::size_t left = size;
    std::size_t produced = 0;
    int status = Z_OK;
    for (;;) {
        if (produced == out.size()) {
            if (out.size() == capacity) {
                break;  // over the limit: status is still Z_OK
            }
            // Grow geometrically so that highly compressed input stays linear.
            out.resize(bounded(saturatingSum(out.size(), std::max(out.size(), size))));
        }
        feedInput(stream, next, left);
        provideOutput(stream, bytesOf(out), out.size(), produced);
        const uInt room = stream.avail_out;
        status = inflate(&stream, Z_NO_FLUSH);
        produced += room - stream.avail_out;
        if (status != Z_OK) {
            break;
        }
    }
    if (status == Z_STREAM_ERROR || status == Z_MEM_ERROR) {
        lease.discard();  // bad data or a stop at the limit leave it fit for a reset
    }
    if (produced > maxOutput) {
        TQLOG_WARN("decompressed data exceeds %zu bytes", maxOutput);
        return false;
    }
    if (status != Z_STREAM_END) {
        return false;
    }
    out.resize(produced);
    return true;
}

}  // namespace

bool compressAppend(const std::uint8_t* data, std::size_t size, Bytes& out) {
    StreamLease lease(t_deflate);
    const int init = lease.open();
    z_stream& stream = lease.stream();
    if (init != Z_OK) {
        TQLOG_ERROR("%s: deflateInit2() Error: \"%s\" Message: \"%s\"", "compress",
                    deflateInitMessage(init), stream.msg ? stream.msg : "");
        return false;
    }
    const std::size_t start = out.size();
    // zlib's bound fits any input in one pass, however short or incompressible
    // it is; the loop below still grows the area should that ever not hold.
    out.resize(start + deflateBound(&stream, static_cast<uLong>(std::min(size, kMaxChunk))));
    const std::uint8_t* next = data;
    std::size_t left = size;
    std::size_t produced = start;
    int status = Z_OK;
    while (status == Z_OK) {
        feedInput(stream, next, left);
        if (produced == out.size()) {
            const std::size_t area = out.size() - start;
            out.resize(out.size() + area / 2 + 64);
        }
        provideOutput(stream, out.data(), out.size(), produced);
        const uInt room = stream.avail_out;
        status = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
        produced += room - stream.avail_out;
        if (status == Z_BUF_ERROR && stream.avail_out == 0) {
            status = Z_OK;  // only the output area was full: grow it and go on
        }
    }
    if (status != Z_STREAM_END) {
        TQLOG_ERROR("%s: zlib error while attempting compression: \"%s\" Message: \"%s\"",
                    "compress", deflateMessage(status), stream.msg ? stream.msg : "");
        lease.discard();
        out.resize(start);
        return false;
    }
    out.resize(produced);
    return true;
}

std::optional<Bytes> compress(const std::uint8_t* data, std::size_t size) {
    Bytes out;
    if (size != 0 && !compressAppend(data, size, out)) {
        return std::nullopt;
    }
    return out;
}

std::optional<Bytes> compress(const Bytes& data) { return compress(data.data(), data.size()); }

std::optional<Bytes> decompress(const std::uint8_t* data, std::size_t size, std::size_t maxOutput) {
    Bytes out;
    if (size != 0 && !inflateInto(data, size, maxOutput, out)) {
        return std::nullopt;
    }
    return out;
}

std::optional<Bytes> decompress(const Bytes& data, std::size_t maxOutput) {
    return decompress(data.data(), data.size(), maxOutput);
}

bool decompress(const std::uint8_t* data, std::size_t size, std::string& out,
                std::size_t maxOutput) {
    out.clear();
    if (size == 0) {
        return true;
    }
    if (!inflateInto(data, size, maxOutput, out)) {
        out.clear();
        return false;
    }
    return true;
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    return static_cast<std::uint32_t>(crc32_z(0, data, size));
}

}  // namespace tq
