/*
 * Decodes log files back into text, from two layouts: a day file, which is a run of self-contained
 * blocks, and a fixed-size buffer file holding one block still being filled plus a ring of lines
 * not yet in it. The path reader picks the layout from the first bytes and the size. Both readers
 * check each length and position before using it, and on a fault they set the error and keep the
 * blocks decoded so far.
 */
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

// The buffer file: a control area (the mark "TqLogBuf", version 1, the
// block's and the ring's capacities, the ring's write position, then the
// ring's read position and the block's length committed together as one
// 64-bit word), the block being filled, then a ring of staged lines, each
// a 32-bit word (length; level in the top byte) and the line's text.
constexpr std::string_view kBufferMark = "TqLogBuf";
constexpr std::size_t kBufferControl = 64;
constexpr std::size_t kBufferBlock = 153600;
constexpr std::size_t kBufferRing = 262144;
// 64 + 153600 + 262144 = 415808 bytes, the one size a buffer file may have.
constexpr std::size_t kBufferSize = kBufferControl + kBufferBlock + kBufferRing;
constexpr std::size_t kLongestLine = 16384;

// Assembles the value byte by byte, lowest first, so neither alignment nor the host's byte order
// matters: 01 02 00 00 gives 513.
std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Inflates a raw deflate stream that was sync-flushed but never finished:
// every byte must be used and nothing may be left half decoded.
bool inflateRaw(std::string_view input, std::string& out, std::string& error) {
    // Negative window bits tell zlib to expect raw deflate data, without a zlib header or
    // checksum; 15 allows the largest window, 32 KB.
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK) {
        error = "inflateInit2 failed";
        return false;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    char piece[65536];
    int rc = Z_OK;
    // A full output piece may mean that more output is pending inside zlib, so the loop goes on
    // even when the input is used up.
    do {
        stream.next_out = reinterpret_cast<Bytef*>(piece);
        stream.avail_out = sizeof piece;
        rc = inflate(&stream, Z_SYNC_FLUSH);
        out.append(piece, sizeof piece - stream.avail_out);
    } while (rc == Z_OK && (stream.avail_in > 0 || stream.avail_out == 0));
    // Z_BUF_ERROR only says that no progress was possible. It comes up when the last output
    // exactly filled the piece and the extra round found nothing more, so it counts as success
    // once the input is used up.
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

// Joined without a separator, so a line that is split between two blocks comes out whole.
std::string TqLogReadResult::text() const {
    std::string all;
    for (const auto& block : blocks) {
        all += block.text;
    }
    return all;
}

// A final newline adds no empty line, but empty lines in between are kept: "a\n\nb\n" gives "a",
// "" and "b".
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
        // The smallest block is a header and its one-byte tailer, 74 bytes. Past this check the
        // header reads below stay inside the data.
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
            // A single nonzero byte among the 64 turns the flag off for the rest of the loop.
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
        // Compared by subtraction, which cannot wrap after the size check above, whereas adding to
        // a huge length could. With 100 bytes left the payload may have 26; its tailer is then the
        // last byte, at 99.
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

TqLogReadResult tqReadLogBuffer(std::string_view bytes) {
    TqLogReadResult result;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() != kBufferSize) {
        result.error = "a buffer file is " + std::to_string(kBufferSize) + " bytes, not " +
                       std::to_string(bytes.size());
        return result;
    }
    if (bytes.find_first_not_of('\0') == std::string_view::npos) {
        return result;  // closed cleanly: nothing left in it
    }
    if (bytes.substr(0, kBufferMark.size()) != kBufferMark || le32(data + 8) != 1 ||
        le32(data + 12) != kBufferBlock || le32(data + 16) != kBufferRing) {
        result.error = "not a buffer file of this writer (its mark or capacities differ)";
        return result;
    }
    const std::uint32_t head = le32(data + 20);
    const std::uint32_t blockLength = le32(data + 24);
    const std::uint32_t tail = le32(data + 28);
    // The ring walk below relies on this: its position is always reduced modulo the ring size, so
    // it could never meet a head outside the ring.
    if (blockLength > kBufferBlock || head >= kBufferRing || tail >= kBufferRing) {
        result.error = "its positions lie outside the buffer";
        return result;
    }
    // The stored length includes the header, so a value of 73 or less means there is no payload to
    // decode.
    if (blockLength > kHeader) {
        const unsigned char* header = data + kBufferControl;
        TqLogReadBlock block;
        block.offset = kBufferControl;
        block.magic = header[0];
        block.seq = static_cast<std::uint16_t>(header[1] | header[2] << 8);
        block.beginHour = header[3];
        block.endHour = header[4];
        block.length = blockLength - static_cast<std::uint32_t>(kHeader);
        if (block.magic != 9) {
            result.error = "its block has magic " + std::to_string(block.magic) + ", not 9";
            return result;
        }
        std::string error;
        const auto payload = bytes.substr(kBufferControl + kHeader, block.length);
        if (!inflateRaw(payload, block.text, error)) {
            result.error = "its block: " + error;
            return result;
        }
        result.blocks.push_back(std::move(block));
    }
    const unsigned char* ring = data + kBufferControl + kBufferBlock;
    TqLogReadBlock staged;
    staged.offset = kBufferControl + kBufferBlock;
    staged.staged = true;
    // Copies byte by byte with the index wrapped, since a length word or a line may run over the
    // ring's end to its start.
    auto copy = [&](std::uint32_t from, std::size_t size, std::string& out) {
        for (std::size_t n = 0; n < size; ++n) {
            out.push_back(static_cast<char>(ring[(from + n) % kBufferRing]));
        }
    };
    for (std::uint32_t at = tail; at != head;) {
        // Bytes from here to the head, across the wrap if need be. With head 10 and position
        // 262140 that is 14: a 4-byte word at the very end, then up to 10 bytes of text from index
        // 0. Equal positions mean an empty ring.
        const std::size_t used = (head + kBufferRing - at) % kBufferRing;
        std::string word;
        copy(at, 4, word);
        // Masks off the level in the top byte, leaving a 24-bit length.
        const std::uint32_t length =
            le32(reinterpret_cast<const unsigned char*>(word.data())) & 0x00FFFFFFu;
        // The test for 4 comes first because `used - 4` is unsigned and would wrap. Leaving by
        // break rather than return keeps the lines already copied, which are still added below
        // beside the error.
        if (used < 4 || length > kLongestLine || length > used - 4) {
            result.error = "a staged line at " + std::to_string(at) + " runs past the lines";
            break;
        }
        copy((at + 4) % kBufferRing, length, staged.text);
        at = static_cast<std::uint32_t>((at + 4 + length) % kBufferRing);
    }
    if (!staged.text.empty()) {
        staged.length = static_cast<std::uint32_t>(staged.text.size());
        result.blocks.push_back(std::move(staged));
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
    // Only looks into `bytes`, which therefore has to live until the reader returns. An empty file
    // goes to the day-file reader and gives no blocks and no error.
    const std::string_view view(bytes);
    // A day file starts with a block's magic (8 or 9), never with the
    // buffer's mark or a zero byte.
    const bool buffer = view.substr(0, kBufferMark.size()) == kBufferMark ||
                        (view.size() == kBufferSize && view[0] == '\0');
    return buffer ? tqReadLogBuffer(view) : tqReadLogFile(view);
}
