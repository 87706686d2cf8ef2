/*
 * Checks how TqResponsePackage turns the bytes of a server frame into a state code, a description
 * and a JSON body. serverFrame builds well-formed frames through tq::encodeFrame, while rawFrame
 * lays the bytes out by hand for bodies that must fail; decode then parses the header first and
 * the body second with the shared key. The tests fix an order of precedence: a body that could not
 * be read gives -14, a parsed body gives its own code, and a frame without a body gives the
 * header's status.
 */
#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/Util/JsonText.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <nlohmann/json.hpp>
#include <string>

#include "TqProtocol/Base/TqPacketCodec.h"

namespace {

const tq::Bytes kResponseKey(16, 0x5a);

// A server frame with the given body text, sealed as the header says.
tq::Bytes serverFrame(const std::string& json, std::uint8_t encrypt = 0, std::uint16_t status = 0,
                      const tq::Bytes& attachment = {}) {
    TqPackageHeader header;
    header.kwTag = TqPackageHeader::kTag;
    header.ptclVersion = 2;
    header.msgAction = TqPackageHeader::kActionResponse;
    header.ptclEncrypt = encrypt;
    header.seq = 12;
    header.statusCode = status;
    header.ptclModelType = 5101;
    auto frame = tq::encodeFrame(header, json, attachment, kResponseKey);
    // A failed encoding is recorded here, but the test goes on with an empty frame.
    EXPECT_TRUE(frame.has_value());
    return frame.value_or(tq::Bytes{});
}

// A frame laid out by hand: header, then a body part of `bodyBytes`.
tq::Bytes rawFrame(const tq::Bytes& bodyBytes, std::uint8_t zip, std::uint8_t encrypt = 0,
                   std::uint16_t status = 0) {
    TqPackageHeader header;
    header.kwTag = TqPackageHeader::kTag;
    header.msgAction = TqPackageHeader::kActionResponse;
    header.ptclZip = zip;
    header.ptclEncrypt = encrypt;
    header.statusCode = status;
    // The size counts the 32 header bytes and the body but not the four length bytes between them:
    // a body of 48 bytes gives 80 in a frame of 84.
    header.packageSize = static_cast<std::uint32_t>(32 + bodyBytes.size());
    tq::Bytes frame;
    header.appendTo(frame);
    const auto length = static_cast<std::uint32_t>(bodyBytes.size());
    // The length goes out with its most significant byte first: 300 becomes 00 00 01 2c.
    for (int shift : {24, 16, 8, 0}) {
        frame.push_back(static_cast<std::uint8_t>(length >> shift));
    }
    frame.insert(frame.end(), bodyBytes.begin(), bodyBytes.end());
    return frame;
}

tq::Bytes bytesOf(const std::string& text) { return tq::Bytes(text.begin(), text.end()); }

struct Decoded {
    bool tagOk = false;
    std::optional<std::string> text;
    std::shared_ptr<TqResponsePackage> frame = std::make_shared<TqResponsePackage>();
};

// The header call has to come first, since it takes the bytes that the body call then reads. The
// body is parsed even when the tag was refused, so a test can look at both results.
Decoded decode(tq::Bytes bytes) {
    Decoded d;
    d.tagOk = d.frame->parsePackageHeader(std::move(bytes));
    d.text = d.frame->parsePackageBodyWithKey(kResponseKey);
    return d;
}

TEST(TqResponsePackageTest, RoundTripOfPlainZippedAndEncryptedBodies) {
    const std::string small = R"({"stateCode":0,"stateDesc":"ok","x":1})";
    // One letter repeated 400 times shrinks well when zipped, and the state code of 3 tells this
    // body from the small one in the checks below.
    const std::string large = R"({"stateCode":3,"pad":")" + std::string(400, 'y') + R"("})";
    for (std::uint8_t encrypt : {0, 1, 2, 3}) {
        for (const std::string& json : {small, large}) {
            SCOPED_TRACE(std::to_string(encrypt) + " " + std::to_string(json.size()));
            Decoded d = decode(serverFrame(json, encrypt));
            EXPECT_TRUE(d.tagOk);
            EXPECT_EQ(d.text, json);
            EXPECT_FALSE(d.frame->isMalformed());
            EXPECT_FALSE(d.frame->bodyFailed());
            ASSERT_NE(d.frame->body(), nullptr);
            EXPECT_EQ(d.frame->stateCode(), json == small ? 0 : 3);
            EXPECT_EQ(d.frame->getHeaderSeq(), 12);
            EXPECT_EQ(d.frame->getPtclModelType(), 5101u);
        }
    }
}

TEST(TqResponsePackageTest, WrongTagIsRejectedWhateverTheRestHolds) {
    tq::Bytes frame = serverFrame(R"({"stateCode":0})");
    // The size field fills bytes 0 to 3, so index 4 falls on the first byte of the tag.
    frame[4] = 'X';
    TqResponsePackage response;
    EXPECT_FALSE(response.parsePackageHeader(frame));
}

TEST(TqResponsePackageTest, StateOfFramesWithAndWithoutBody) {
    // No body: the header's status, no description.
    Decoded noBody = decode(rawFrame({}, 0, 0, 5));
    EXPECT_EQ(noBody.text, std::nullopt);
    EXPECT_EQ(noBody.frame->body(), nullptr);
    EXPECT_EQ(noBody.frame->stateCode(), 5);
    EXPECT_EQ(noBody.frame->stateDesc(), std::nullopt);

    // A body without "stateCode" counts as success.
    Decoded noCode = decode(serverFrame(R"({"stateDesc":"x"})", 0, 9));
    // The header's status of 9 is not a fallback here: once a body has been parsed, the header no
    // longer decides the state.
    EXPECT_EQ(noCode.frame->stateCode(), 0);
    EXPECT_EQ(noCode.frame->stateDesc(), "x");

    // Nulls are removed from parsed bodies.
    Decoded nulls = decode(serverFrame(R"({"stateCode":2,"stateDesc":null})"));
    EXPECT_EQ(nulls.frame->stateCode(), 2);
    EXPECT_EQ(nulls.frame->stateDesc(), std::nullopt);
    EXPECT_FALSE(nulls.frame->body()->contains("stateDesc"));
}

TEST(TqResponsePackageTest, UnreadableBodiesAreNotParsedNeverSuccess) {
    tq::Bytes garbage(48, 0x33);
    // The data opens with the gzip signature 0x1f 0x8b, so inflating it fails in the stream behind
    // the ten-byte header and not for lack of a signature.
    tq::Bytes badGzip = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3, 1, 2, 3, 4, 5, 6, 7};
    struct Case {
        const char* name;
        tq::Bytes frame;
    };
    // The undecryptable case carries header status 7, and the last case holds text that would read
    // as success. Both must still end in -14, so neither the header nor the raw text may stand in
    // for a body that failed.
    const Case cases[] = {
        {"not JSON", rawFrame(bytesOf("stateCode=0"), 0)},
        {"a JSON array", rawFrame(bytesOf("[1,2]"), 0)},
        {"invalid UTF-8", rawFrame(tq::Bytes{'{', '"', 'a', '"', ':', '"', 0xff, '"', '}'}, 0)},
        {"ciphertext that does not decrypt", rawFrame(garbage, 0, 2, 7)},
        {"ciphertext not a whole number of blocks", rawFrame(tq::Bytes(15, 1), 0, 2)},
        {"gzip that does not inflate", rawFrame(badGzip, 3)},
        {"encryption type 5", rawFrame(bytesOf(R"({"stateCode":0})"), 0, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = decode(c.frame);
        EXPECT_TRUE(d.tagOk);
        EXPECT_TRUE(d.frame->bodyFailed());
        EXPECT_EQ(d.frame->body(), nullptr);
        EXPECT_EQ(d.frame->stateCode(), -14);
    }
}

TEST(TqResponsePackageTest, AnAttachmentThatDoesNotDecryptFailsTheFrame) {
    tq::Bytes frame = serverFrame(R"({"stateCode":0})", 2, 0, tq::Bytes(40, 7));
    frame[frame.size() - 1] ^= 0xff;  // spoils the attachment's padding
    Decoded d = decode(frame);
    // The body was sealed with state 0 and is left untouched, yet the whole frame counts as failed
    // and no attachment bytes are handed out.
    EXPECT_EQ(d.frame->stateCode(), -14);
    EXPECT_TRUE(d.frame->attachData.empty());
}

TEST(TqResponsePackageTest, MalformedLengthsAreFlaggedAndNeverReadOutside) {
    const tq::Bytes good = serverFrame(R"({"stateCode":0,"stateDesc":"ok"})");
    struct Case {
        const char* name;
        tq::Bytes frame;
    };
    tq::Bytes longBody = good;
    longBody[35] = 0xff;  // body length beyond the frame
    tq::Bytes topBit = good;
    // Byte 32 is the highest byte of the length, so 0x80 makes it at least 2^31. Read as a signed
    // 32-bit number it would be negative and slip under a plain upper bound check.
    topBit[32] = 0x80;
    tq::Bytes cut(good.begin(), good.begin() + 20);
    tq::Bytes sizeMismatch = good;
    sizeMismatch[3] += 1;
    tq::Bytes attachmentCut = good;
    // Four length bytes announce an attachment of nine bytes, but only two follow.
    attachmentCut.insert(attachmentCut.end(), {0, 0, 0, 9, 1, 2});
    const Case cases[] = {{"body length beyond the frame", longBody},
                          {"body length with its top bit set", topBit},
                          {"header cut short", cut},
                          {"size field that does not match", sizeMismatch},
                          {"attachment cut short", attachmentCut}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = decode(c.frame);
        EXPECT_TRUE(d.frame->isMalformed());
    }
    // A frame cut inside its header reads the missing fields as 0.
    Decoded d = decode(cut);
    EXPECT_TRUE(d.tagOk);
    EXPECT_EQ(d.frame->getPtclModelType(), 0u);
    // State 0 alone does not prove a good frame: the status lost with the cut reads as 0 too, so a
    // caller has to ask isMalformed as well.
    EXPECT_EQ(d.frame->stateCode(), 0);
}

TEST(TqResponsePackageTest, InflatedSizeIsBounded) {
    // 2 MiB of zeros compress to a few kilobytes.
    const std::string json = R"({"pad":")" + std::string(2u << 20, '0') + R"("})";
    const tq::Bytes frame = serverFrame(json);
    // The limits are shared state, so the old ones are put back before the second decode. The
    // frame is encoded before the limit drops, which leaves only the parser to meet it: about 2
    // MiB of text against 512 KiB.
    const auto saved = tq::TqFrameLimits::current();
    tq::TqFrameLimits limits = saved;
    limits.maxUnzippedSize = 512u << 10;
    tq::TqFrameLimits::setCurrent(limits);
    Decoded bounded = decode(frame);
    tq::TqFrameLimits::setCurrent(saved);
    EXPECT_EQ(bounded.frame->stateCode(), -14);

    Decoded unbounded = decode(frame);
    EXPECT_EQ(unbounded.frame->stateCode(), 0);
}

TEST(TqResponsePackageTest, DeeplyNestedBodiesAreNotParsed) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    Decoded d = decode(serverFrame(R"({"stateCode":0,"x":)" + deep + "}"));
    EXPECT_EQ(d.frame->stateCode(), -14);
    // Brackets inside strings do not count.
    Decoded text =
        decode(serverFrame(R"({"stateCode":0,"x":")" + std::string(1000, '[') + R"("})"));
    EXPECT_EQ(text.frame->stateCode(), 0);
    // Three levels come from the outer object, the array and the inner object. The escaped quote
    // does not end the string, so the four brackets around it stay uncounted.
    EXPECT_EQ(tq::jsonNestingDepth(R"({"a":[{"b":"[[\"[["}]})"), 3u);
}

TEST(TqResponsePackageTest, FramesMadeOnTheSpot) {
    auto timeout = TqResponsePackage::makeState(-12, "网络超时");
    EXPECT_EQ(timeout->stateCode(), -12);
    EXPECT_EQ(timeout->stateDesc(), "网络超时");
    EXPECT_EQ(timeout->body()->dump(), R"({"stateCode":-12,"stateDesc":"网络超时"})");
    auto bare = TqResponsePackage::makeState(-13, std::nullopt);
    // A missing description leaves its key out instead of writing a null, in line with parsed
    // bodies, where nulls are removed.
    EXPECT_EQ(bare->body()->dump(), R"({"stateCode":-13})");
}

}  // namespace
