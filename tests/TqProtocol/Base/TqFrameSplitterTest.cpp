/*
 * Checks how a byte stream is cut back into frames, whatever the sizes of the reads that deliver
 * it. Frames are built with the real encoder, joined into one stream and fed to a splitter, which
 * hands each complete frame to a callback and holds the rest for the next read. Further tests
 * cover the size limit, after which a splitter refuses all input, and the forecast of the largest
 * frame a coming read touches.
 */
#include "TqProtocol/Base/TqFrameSplitter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "TqProtocol/Base/TqPacketCodec.h"

namespace {

// The header fields that are not set here keep their defaults; the sequence number and the text
// are what tell the test frames apart.
tq::Bytes frameOf(std::uint16_t seq, const std::string& json) {
    TqPackageHeader header;
    header.kwTag = TqPackageHeader::kTag;
    header.msgAction = TqPackageHeader::kActionResponse;
    header.seq = seq;
    return tq::encodeFrame(header, json, {}, {}).value();
}

tq::Bytes concat(std::initializer_list<tq::Bytes> parts) {
    tq::Bytes all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Feeds `stream` in pieces of the given sizes (the rest in one piece).
std::vector<tq::Bytes> split(TqFrameSplitter& splitter, const tq::Bytes& stream,
                             std::vector<std::size_t> pieces) {
    std::vector<tq::Bytes> frames;
    std::size_t at = 0;
    // The extra piece is as long as the whole stream and is cut down to what is left. When the
    // given pieces already cover everything, it becomes an append of zero bytes, which must also
    // return Ok.
    pieces.push_back(stream.size());
    for (std::size_t piece : pieces) {
        const std::size_t n = std::min(piece, stream.size() - at);
        EXPECT_EQ(splitter.append(stream.data() + at, n,
                                  [&](tq::Bytes frame) { frames.push_back(std::move(frame)); }),
                  TqFrameSplitter::Status::Ok);
        at += n;
    }
    return frames;
}

TEST(TqFrameSplitterTest, FramesComeOutWholeAndInOrderHoweverTheyArrive) {
    const tq::Bytes a = frameOf(1, R"({"stateCode":0})");
    const tq::Bytes b = frameOf(2, R"({"stateCode":1,"pad":")" + std::string(500, 'p') + "\"}");
    // A size field of zero with nothing behind it. It yields no frame, so it is missing from the
    // expected list, but its four bytes must be consumed or the next frame would be read from the
    // wrong place.
    const tq::Bytes heartbeat = {0, 0, 0, 0};
    const tq::Bytes stream = concat({a, heartbeat, b, a});
    const std::vector<tq::Bytes> expected = {a, b, a};

    struct Case {
        const char* name;
        std::vector<std::size_t> pieces;
    };
    // The second piece of the three-read case ends six bytes past the first frame: four for the
    // heartbeat and two for half of the next size field. The last case delivers the heartbeat in a
    // read of its own.
    const Case cases[] = {
        {"one read", {}},
        {"size field split", {2, 1, 1}},
        {"frame over three reads", {10, a.size() - 10 + 6, 300}},
        {"cut right after a frame", {a.size(), 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TqFrameSplitter splitter(1 << 20);
        EXPECT_EQ(split(splitter, stream, c.pieces), expected);
        EXPECT_EQ(splitter.buffered(), 0u);
    }

    // With one byte per read, every size field and every frame is split at each possible point.
    TqFrameSplitter byteByByte(1 << 20);
    EXPECT_EQ(split(byteByByte, stream, std::vector<std::size_t>(stream.size(), 1)), expected);
}

TEST(TqFrameSplitterTest, AnOversizedFrameFailsBeforeAnythingIsAllocated) {
    TqFrameSplitter splitter(1024);
    const tq::Bytes small = frameOf(1, "{}");
    // Announces 2^32 - 1 bytes; only its size field has arrived.
    tq::Bytes stream = concat({small, tq::Bytes{0xff, 0xff, 0xff, 0xff, 'K', 'W'}});
    std::vector<tq::Bytes> frames;
    const auto status =
        splitter.append(stream.data(), stream.size(), [&](tq::Bytes f) { frames.push_back(f); });
    EXPECT_EQ(status, TqFrameSplitter::Status::Oversized);
    EXPECT_EQ(frames.size(), 1u);  // the frame before it still went through
    EXPECT_EQ(splitter.buffered(), 0u);
    EXPECT_TRUE(splitter.failed());
    // The failure is permanent. This frame is within the limit, yet it is refused, since after a
    // bad size there is no known start of the next frame.
    EXPECT_EQ(
        splitter.append(small.data(), small.size(), [&](tq::Bytes f) { frames.push_back(f); }),
        TqFrameSplitter::Status::Oversized);
    EXPECT_EQ(frames.size(), 1u);
}

TEST(TqFrameSplitterTest, LimitCountsTheWholeFrame) {
    const tq::Bytes frame = frameOf(1, R"({"a":1})");
    // The limit is inclusive and covers the size field as well: a limit equal to the encoded
    // length passes, and one byte less fails.
    TqFrameSplitter exact(static_cast<std::uint32_t>(frame.size()));
    int count = 0;
    EXPECT_EQ(exact.append(frame.data(), frame.size(), [&](tq::Bytes) { ++count; }),
              TqFrameSplitter::Status::Ok);
    EXPECT_EQ(count, 1);
    TqFrameSplitter tooSmall(static_cast<std::uint32_t>(frame.size() - 1));
    EXPECT_EQ(tooSmall.append(frame.data(), frame.size(), [&](tq::Bytes) { ++count; }),
              TqFrameSplitter::Status::Oversized);
    EXPECT_EQ(count, 1);
}

}  // namespace

namespace {

// The reader decides where to decode a read by the largest frame it
// completes or starts; the frame already begun counts, a size field not
// yet whole does not.
TEST(TqFrameSplitterTest, LargestFrameCountsWhatIsHeldAndWhatArrives) {
    // The fixed seed gives the same letters, and so the same frame sizes, on each run.
    std::mt19937 random(3);
    std::string letters;
    for (int i = 0; i < 500; ++i) {
        letters += static_cast<char>('a' + random() % 26);  // not much for gzip to take
    }
    const tq::Bytes a = frameOf(1, R"({"stateCode":0})");
    const tq::Bytes b = frameOf(2, R"({"stateCode":1,"pad":")" + letters + "\"}");
    // The cases below reach 100 bytes into this frame and subtract 100 from its size, so it must
    // stay well above that after compression.
    ASSERT_GT(b.size(), 200u);
    const tq::Bytes stream = concat({a, {0, 0, 0, 0}, b, a});
    const std::size_t bStart = a.size() + 4;
    struct Case {
        const char* name;
        std::size_t held;  // bytes already appended
        std::size_t size;  // bytes arriving
        std::uint64_t largest;
    };
    // With two bytes of the size field held, the first two of the ten arriving complete it, and
    // the whole frame counts although it has barely begun. In the fifth case the read ends with
    // three bytes of the next size field, which add nothing, so the answer is the frame being
    // finished.
    const Case cases[] = {
        {"everything at once", 0, stream.size(), b.size()},
        {"the start of a frame", 0, 10, a.size()},
        {"half a size field", 0, 2, 0},
        {"a size field completed", bStart + 2, 10, b.size()},
        {"a frame's end and half the next size field", bStart + 100, b.size() - 100 + 3, b.size()},
        {"the last bytes of the stream", stream.size() - 5, 5, a.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TqFrameSplitter splitter(1 << 20);
        ASSERT_EQ(splitter.append(stream.data(), c.held, [](tq::Bytes) {}),
                  TqFrameSplitter::Status::Ok);
        // Asked before these bytes are appended, so the result must combine what the splitter
        // holds with what is about to arrive.
        EXPECT_EQ(splitter.largestFrameWith(stream.data() + c.held, c.size), c.largest);
    }
}

}  // namespace
