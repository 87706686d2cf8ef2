/*
 * Checks that a picture's width and height can be read from its leading bytes alone. Small
 * builders lay out just enough of a PNG, GIF, BMP, WebP or JPEG header for a chosen size, and
 * sizeOf() passes the bytes to the reader. The tests cover whole headers, headers cut at each
 * earlier byte, malformed JPEG segment chains, and finally real files on disk.
 */
#include "TqProtocol/Util/TqImageSize.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/TqTestHome.h"

namespace {

using tq::TqImageSize;
using Bytes = std::vector<std::uint8_t>;

// Takes ints so that callers can mix characters, hex values and shifted sizes in one list. The
// cast keeps only the low eight bits of each.
Bytes bytes(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) {
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}
void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
void append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// The first bytes of each format, laid out from the formats' own
// descriptions, for a picture of width w and height h.
Bytes png(std::uint32_t w, std::uint32_t h) {
    // Eight signature bytes, the chunk length 13 and "IHDR" fill the first 16 bytes. Width and
    // height follow as four big-endian bytes each, so the size is complete after 24.
    Bytes out = bytes({0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13});
    append(out, "IHDR");
    append(out,
           bytes({int(w >> 24), int(w >> 16 & 255), int(w >> 8 & 255), int(w & 255), int(h >> 24),
                  int(h >> 16 & 255), int(h >> 8 & 255), int(h & 255), 8, 6, 0, 0, 0}));
    return out;
}
Bytes gif(int w, int h) {
    Bytes out;
    append(out, "GIF89a");
    // Sizes are 16-bit little-endian: a width of 300 becomes 0x2c, 0x01. The height ends at byte
    // 10.
    append(out, bytes({w & 255, w >> 8, h & 255, h >> 8, 0xf7, 0, 0}));
    return out;
}
Bytes bmp(std::int32_t w, std::int32_t h) {
    Bytes out;
    append(out, "BM");
    append(out, bytes({0x36, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 40, 0, 0, 0}));
    for (std::int32_t v : {w, h}) {
        // Converted to unsigned so that the shifts also work for a negative height, which marks
        // rows stored top-down: -9 becomes 0xfffffff7, and the reader is expected to answer 9.
        const auto u = static_cast<std::uint32_t>(v);
        append(out, bytes({int(u & 255), int(u >> 8 & 255), int(u >> 16 & 255), int(u >> 24)}));
    }
    append(out, bytes({1, 0, 24, 0}));
    return out;
}
Bytes webpLossy(int w, int h) {
    Bytes out;
    append(out, "RIFF");
    append(out, bytes({0x24, 0, 0, 0}));
    append(out, "WEBPVP8 ");
    // After the chunk size come a three-byte frame tag and the start code 9d 01 2a, then the
    // little-endian width and height.
    append(out, bytes({0x18, 0, 0, 0, 0x30, 0x01, 0x00, 0x9d, 0x01, 0x2a, w & 255, w >> 8, h & 255,
                       h >> 8}));
    return out;
}
Bytes webpLossless(int w, int h) {
    Bytes out;
    append(out, "RIFF");
    append(out, bytes({0x1a, 0, 0, 0}));
    append(out, "WEBPVP8L");
    // Lossless WebP packs each side minus one into 14 bits, width lowest. For 4000 by 3 that is
    // 3999 | (2 << 14) = 36767.
    const std::uint32_t bits = std::uint32_t(w - 1) | (std::uint32_t(h - 1) << 14);
    append(out, bytes({0x0d, 0, 0, 0, 0x2f, int(bits & 255), int(bits >> 8 & 255),
                       int(bits >> 16 & 255), int(bits >> 24)}));
    return out;
}
Bytes webpExtended(int w, int h) {
    Bytes out;
    append(out, "RIFF");
    append(out, bytes({0x24, 0, 0, 0}));
    append(out, "WEBPVP8X");
    // Each side is stored minus one in three little-endian bytes. The third is fixed at 0 here, so
    // the builder reaches 65536 at most, stored as ff ff 00.
    append(out, bytes({10, 0, 0, 0, 0x10, 0, 0, 0, (w - 1) & 255, (w - 1) >> 8, 0, (h - 1) & 255,
                       (h - 1) >> 8, 0}));
    return out;
}
// A JPEG with an APP0 and a larger APP1 segment, fill bytes and a restart
// marker before its baseline frame header.
Bytes jpeg(int w, int h, int frameMarker = 0xc0) {
    Bytes out = bytes({0xff, 0xd8, 0xff, 0xe0, 0, 16});
    append(out, "JFIF");
    append(out, bytes({0, 1, 1, 0, 0, 1, 0, 1, 0, 0}));
    // A segment length counts its own two bytes: 0x0402 is 1026, which leaves the 1024 payload
    // bytes added next.
    out.insert(out.end(), {0xff, 0xe1, 0x04, 0x02});
    out.insert(out.end(), 0x0400, 0x45);
    // The restart marker has no length field. A reader that took the following bytes for one would
    // jump past the frame header.
    append(out, bytes({0xff, 0xff, 0xff, 0xd0}));
    // JPEG stores height before width. Length 17 covers itself (2), precision (1), both sides (4),
    // the component count (1) and nine component bytes.
    append(out, bytes({0xff, frameMarker, 0, 17, 8, h >> 8, h & 255, w >> 8, w & 255, 3}));
    out.insert(out.end(), 9, 0x11);
    append(out, bytes({0xff, 0xd9}));
    return out;
}

std::optional<TqImageSize> sizeOf(const Bytes& data) {
    return tq::imageSizeOfBytes(data.data(), data.size());
}

TEST(TqImageSizeTest, ReadsEveryFormatsHeader) {
    struct Case {
        const char* name;
        Bytes data;
        std::optional<TqImageSize> expected;
    };
    const std::vector<Case> cases = {
        {"png", png(640, 480), TqImageSize{640, 480}},
        {"gif", gif(300, 2), TqImageSize{300, 2}},
        {"bmp", bmp(1920, 1080), TqImageSize{1920, 1080}},
        {"bmp top-down", bmp(7, -9), TqImageSize{7, 9}},
        {"webp lossy", webpLossy(550, 368), TqImageSize{550, 368}},
        {"webp lossless", webpLossless(4000, 3), TqImageSize{4000, 3}},
        {"webp extended", webpExtended(16383, 65536), TqImageSize{16383, 65536}},
        {"jpeg baseline", jpeg(1024, 768), TqImageSize{1024, 768}},
        {"jpeg progressive", jpeg(33, 4097, 0xc2), TqImageSize{33, 4097}},
        {"zero width", png(0, 5), std::nullopt},
        {"not a picture", bytes({'%', 'P', 'D', 'F', '-', '1', '.', '4'}), std::nullopt},
        {"empty", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sizeOf(c.data), c.expected);
    }
}

TEST(TqImageSizeTest, CutOrBrokenHeadersGiveNothing) {
    // Each header cut anywhere before the last byte of its size.
    const Bytes wholeJpeg = jpeg(9, 9);
    // Takes off the end marker (2), the component bytes (9) and the component count (1), leaving
    // the last byte of the width as the final one needed.
    const std::size_t jpegNeeds = wholeJpeg.size() - 2 - 9 - 1;
    const std::pair<Bytes, std::size_t> headers[] = {
        {png(640, 480), 24},    {gif(3, 3), 10},          {bmp(4, 4), 26},
        {webpLossy(5, 5), 30},  {webpLossless(6, 6), 25}, {webpExtended(7, 7), 30},
        {wholeJpeg, jpegNeeds},
    };
    for (const auto& [whole, needs] : headers) {
        // Exactly the needed bytes must succeed; otherwise the loop below could pass merely
        // because the limit was set too low.
        ASSERT_TRUE(sizeOf(Bytes(whole.begin(), whole.begin() + static_cast<long>(needs))));
        for (std::size_t cut = 0; cut < needs; ++cut) {
            const Bytes part(whole.begin(), whole.begin() + static_cast<long>(cut));
            EXPECT_EQ(sizeOf(part), std::nullopt) << cut;
        }
    }
    // A segment length that points back into itself, and image data before
    // any frame header.
    EXPECT_EQ(sizeOf(bytes({0xff, 0xd8, 0xff, 0xe0, 0x00, 0x01, 0xff, 0xc0})), std::nullopt);
    EXPECT_EQ(sizeOf(bytes({0xff, 0xd8, 0xff, 0xda, 0x00, 0x08, 1, 2, 3, 4, 5, 6})), std::nullopt);
    // A chain of empty segments longer than any real file's ends the walk.
    Bytes chain = bytes({0xff, 0xd8});
    // Each segment is four bytes with the minimum length of 2, so every step is valid and moves
    // forward. The frame header after them would read as 1 by 1, so the empty answer comes from a
    // limit on the walk.
    for (int i = 0; i < 5000; ++i) {
        append(chain, bytes({0xff, 0xfe, 0x00, 0x02}));
    }
    append(chain, bytes({0xff, 0xc0, 0, 17, 8, 0, 1, 0, 1, 3}));
    EXPECT_EQ(sizeOf(chain), std::nullopt);
}

using TqImageSizeFileTest = TqTestHome;

TEST_F(TqImageSizeFileTest, ReadsFilesAndNothingForMissingOnes) {
    const auto path = home() / "photo.jpg";
    const Bytes data = jpeg(2048, 1536);
    // The temporary stream closes at the end of this statement, so the data is on disk before it
    // is read back.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<long>(data.size()));
    EXPECT_EQ(tq::imageSizeOfFile(path), (TqImageSize{2048, 1536}));
    EXPECT_EQ(tq::imageSizeOfFile(home() / "missing.png"), std::nullopt);
    EXPECT_EQ(tq::imageSizeOfFile(home()), std::nullopt) << "a folder";
}

}  // namespace
