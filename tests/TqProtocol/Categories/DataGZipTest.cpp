/*
 * Checks the gzip helpers against streams that zlib makes directly. Three local functions supply
 * the references: zlibWrapped for the other accepted format, rawDeflate for one that must be
 * refused, and freshGzip for the exact bytes compress has to write. Beyond round trips, the tests
 * fix what happens at the edges: empty input stays empty, data after the first stream is ignored,
 * and damaged or oversized input gives no result. As streams are reused within a thread, one test
 * mixes failing and good calls on several threads.
 */
#include "TqProtocol/Categories/DataGZip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string_view>
#include <thread>
#include <vector>

namespace {

tq::Bytes bytesOf(std::string_view text) { return tq::Bytes(text.begin(), text.end()); }

tq::Bytes randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    tq::Bytes out(size);
    for (auto& b : out) {
        b = static_cast<std::uint8_t>(random());
    }
    return out;
}

// A zlib-wrapped (not gzip) stream of `data`, made by zlib itself.
tq::Bytes zlibWrapped(const tq::Bytes& data) {
    // The variable serves twice: it passes the capacity in and comes back as the number of bytes
    // written, to which the buffer is then cut.
    uLongf size = compressBound(data.size());
    tq::Bytes out(size);
    EXPECT_EQ(::compress2(out.data(), &size, data.data(), data.size(), 6), Z_OK);
    out.resize(size);
    return out;
}

tq::Bytes rawDeflate(const tq::Bytes& data) {
    z_stream stream{};
    // A negative window size makes zlib write bare deflate data, with neither header nor checksum.
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    tq::Bytes out(deflateBound(&stream, data.size()));
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// What a stream made for this one call writes: the bytes the wire has
// always carried.
tq::Bytes freshGzip(const tq::Bytes& data) {
    z_stream stream{};
    // 31 is 15 for the 32 KB window plus 16, which asks for a gzip wrapper. Level, memory level
    // and strategy shape the output too, so changing one of them here could break the byte
    // comparisons below.
    EXPECT_EQ(deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY),
              Z_OK);
    // The bound is asked for after the stream is set up, so it includes the gzip wrapper and a
    // single deflate call can finish.
    tq::Bytes out(deflateBound(&stream, data.size()));
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

TEST(DataGZipTest, RoundTripsShortLongAndIncompressibleInput) {
    const std::string json(300, 'a');
    const struct {
        const char* name;
        tq::Bytes data;
    } cases[] = {
        // Shorter than the gzip header and trailer together: must still fit.
        {"ten bytes", bytesOf("0123456789")},
        {"one byte", bytesOf("x")},
        {"300 bytes", bytesOf(json)},
        {"incompressible 21 bytes", randomBytes(21, 1)},
        {"incompressible 64 KB", randomBytes(64 << 10, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto packed = tq::compress(c.data);
        ASSERT_TRUE(packed.has_value());
        // 18 bytes are the ten-byte header plus the eight-byte trailer. The check ends the test on
        // a shorter result, so the two index reads below stay inside the data.
        ASSERT_GE(packed->size(), 18u);
        EXPECT_EQ((*packed)[0], 0x1f);
        EXPECT_EQ((*packed)[1], 0x8b);
        EXPECT_EQ(tq::decompress(*packed), c.data);
    }
}

TEST(DataGZipTest, EmptyDataComesBackEmpty) {
    // Empty input gives an empty result, not a missing one, and not the gzip stream of nothing,
    // which would still carry a header and trailer.
    EXPECT_EQ(tq::compress({}), tq::Bytes{});
    EXPECT_EQ(tq::decompress({}), tq::Bytes{});
}

TEST(DataGZipTest, DecompressAcceptsZlibStreamsAndGrowsItsOutput) {
    // 1 MB of one byte packs into about a thousand: far more than twice its size.
    const tq::Bytes big(1 << 20, 'z');
    const auto zlib = zlibWrapped(big);
    // Makes sure the input really expands more than a hundredfold, so an output buffer sized by a
    // small multiple of the input would have to grow.
    ASSERT_LT(zlib.size() * 100, big.size());
    EXPECT_EQ(tq::decompress(zlib), big);
    EXPECT_EQ(tq::decompress(*tq::compress(big)), big);
}

TEST(DataGZipTest, DecompressIgnoresDataAfterTheFirstStream) {
    auto packed = *tq::compress(bytesOf("first stream"));
    const auto second = *tq::compress(bytesOf("second"));
    packed.insert(packed.end(), second.begin(), second.end());
    EXPECT_EQ(tq::decompress(packed), bytesOf("first stream"));
}

TEST(DataGZipTest, DecompressRefusesBadInputAndOutputOverItsLimit) {
    const tq::Bytes text = bytesOf(std::string(5000, 'q') + "tail");
    const auto packed = *tq::compress(text);
    // Six of the eight trailer bytes are gone, so the text is all there but its checksum cannot be
    // verified. That must count as failure, not as a short success.
    tq::Bytes truncated(packed.begin(), packed.end() - 6);
    tq::Bytes corrupt = packed;
    // The trailer holds four CRC bytes and then four length bytes, so the fifth byte from the end
    // is the last one of the CRC.
    corrupt[packed.size() - 5] ^= 0xFF;  // the CRC in the trailer
    tq::Bytes headerOnly(packed.begin(), packed.begin() + 10);
    const struct {
        const char* name;
        tq::Bytes data;
    } cases[] = {
        {"truncated", truncated},    {"corrupt trailer", corrupt},
        {"header only", headerOnly}, {"raw deflate", rawDeflate(text)},
        {"not compressed", text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(tq::decompress(c.data).has_value());
    }
    // The limit is inclusive: the text has 5004 bytes, so 5003 is refused and 5004 is accepted.
    EXPECT_FALSE(tq::decompress(packed, text.size() - 1).has_value());
    EXPECT_EQ(tq::decompress(packed, text.size()), text);
}

// Each thread keeps its streams between calls: whatever an earlier call
// left behind (a failure, unread bytes after a stream) must not change the
// bytes of a later one, and threads must not share them.
TEST(DataGZipTest, ReusedStreamsWriteTheBytesOfAFreshStreamOnEveryThread) {
    const auto work = [](unsigned seed) {
        // The seed goes into the text, so each thread works on different data and a stream shared
        // between threads would show up as wrong bytes.
        const tq::Bytes text = bytesOf(std::string(3000, 'a') + std::to_string(seed) + "tail");
        const tq::Bytes noise = randomBytes(5000, seed);
        auto twoStreams = freshGzip(text);
        const auto second = freshGzip(noise);
        twoStreams.insert(twoStreams.end(), second.begin(), second.end());
        const tq::Bytes truncated(second.begin(), second.end() - 8);
        // The first round may meet new streams; the later ones meet streams that have already been
        // through each failure below. The failing calls stand between good ones so that leftovers
        // would spoil the next result.
        for (int round = 0; round < 3; ++round) {
            EXPECT_EQ(tq::compress(text), freshGzip(text));
            EXPECT_EQ(tq::decompress(twoStreams), text);  // leaves the second stream unread
            EXPECT_FALSE(tq::decompress(truncated).has_value());
            EXPECT_FALSE(tq::decompress(noise).has_value());
            EXPECT_EQ(tq::compress(noise), freshGzip(noise));
            EXPECT_FALSE(tq::decompress(second, noise.size() - 1).has_value());
            EXPECT_EQ(tq::decompress(second), noise);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        threads.emplace_back(work, seed);
    }
    for (auto& thread : threads) {
        thread.join();
    }
}

TEST(DataGZipTest, AppendsInPlaceAndInflatesIntoText) {
    const tq::Bytes text = bytesOf(std::string(400, 'z') + "end");
    tq::Bytes out = {9, 8, 7};
    // Output goes behind what the vector already holds: the three bytes stay in place and the gzip
    // stream starts at index 3.
    ASSERT_TRUE(tq::compressAppend(text.data(), text.size(), out));
    EXPECT_EQ(tq::Bytes(out.begin(), out.begin() + 3), (tq::Bytes{9, 8, 7}));
    EXPECT_EQ(tq::Bytes(out.begin() + 3, out.end()), freshGzip(text));

    // The old text is there to show that inflating replaces the string's content and does not
    // append to it.
    std::string inflated = "old";
    ASSERT_TRUE(tq::decompress(out.data() + 3, out.size() - 3, inflated));
    EXPECT_EQ(inflated, std::string(text.begin(), text.end()));
    // One byte under the needed size fails, and the string must then be empty, holding neither the
    // earlier result nor a partial one.
    EXPECT_FALSE(tq::decompress(out.data() + 3, out.size() - 3, inflated, text.size() - 1));
    EXPECT_TRUE(inflated.empty());
}

TEST(DataGZipTest, Crc32IsTheStandardOne) {
    // 0xCBF43926 is the usual check value of CRC-32 for the nine digits; a variant with another
    // polynomial or bit order would give a different number.
    EXPECT_EQ(tq::crc32(bytesOf("123456789")), 0xCBF43926u);
    EXPECT_EQ(tq::crc32(tq::Bytes{}), 0u);
    EXPECT_EQ(tq::crc32(bytesOf("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
}

}  // namespace
