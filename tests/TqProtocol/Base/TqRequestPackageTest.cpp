/*
 * Packs requests and compares the finished frames with bytes obtained by hand, from zlib or from
 * the openssl program. A frame is a 32-byte header, a four-byte big-endian body length, the body
 * and, for a non-empty attachment, a second length with its data; each part is gzipped first and
 * encrypted second. Requests get their sequence number, encryption type and attachment before pack
 * or packWithKey, because packing fixes the bytes that packageData returns. Fixture tests start at
 * a fixed virtual time, since the header carries the time.
 */
#include "TqProtocol/Base/TqRequestPackage.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "Platform/TqClock.h"
#include "Platform/TqFileIO.h"
#include "TqProtocol/Base/ProtocolGlobal.h"
#include "TqProtocol/Base/TqPacketCodec.h"
#include "TqProtocol/Base/TqPtclHeartBeat.h"
#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/Util/CryptoTestFiles.h"
#include "TqProtocol/Util/EncryptUtils.h"
#include "TqProtocol/Util/ObjectFastJson.h"
#include "TqProtocol/Util/TqServerCertificate.h"
#include "support/TqRunProgram.h"

namespace {

// A request whose body is exactly `jsonLength` bytes of JSON text.
class TqPtclPadded : public TqRequestPackage {
public:
    static constexpr std::int32_t protocolType() { return 5101; }
    // jsonLength must be at least 10, the length of {"pad":""}; below that the subtraction in
    // genBody wraps around. With 200 the body gets 190 padding characters.
    explicit TqPtclPadded(std::size_t jsonLength)
        : TqRequestPackage(protocolType()), length(jsonLength) {}
    nlohmann::ordered_json genBody() override {
        return createBaseBodyWithChild({{"pad", std::string(length - 10, 'x')}});
    }
    std::size_t length;
};

// A request whose body comes from its fields, one of them renamed.
class TqPtclFieldsTest : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclFieldsTest, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 7108; }
    TqPtclFieldsTest() : TqRequestPackage(protocolType()) {}
    std::optional<std::string> connectInitSeq;
    // Stays unset, which shows that an empty optional gives no key at all rather than a null.
    std::optional<std::string> absent;
    bool flag = true;
    std::uint64_t bigId = 0;
};
// The order of this list is the order of the keys in the body. The test compares the body as text,
// so moving a field changes the expected string.
TQ_JSON_FIELDS(TqPtclFieldsTest, TQ_JSON_FIELD(connectInitSeq).key("initSeq"), absent, flag, bigId);

// 2023-11-14 22:13:20.123 UTC.
constexpr std::uint64_t kFixedMillis = 1700000000123;

// The known header holds this instant as eight big-endian bytes: 1700000000123 is 0x18bcfe5687b.
TqClock::WallTime fixedWall() { return TqClock::WallTime(std::chrono::milliseconds(kFixedMillis)); }

// Sixteen bytes, the key size of AES-128. The openssl tests pass the same key in hex.
const tq::Bytes kRequestKey = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                               0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};

std::string hex(const std::uint8_t* data, std::size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// Reads four bytes, highest first, so 00 00 00 e8 gives 232. The index isn't checked: at + 3 must
// lie inside bytes. Widening before the shift keeps a high top byte out of an int's sign bit.
std::uint32_t be32(const tq::Bytes& bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
}

// Unpacks one complete gzip stream in a single inflate call. The buffer holds 65536 bytes; a
// longer text can't reach Z_STREAM_END and fails the expectation.
std::string gunzip(const std::uint8_t* data, std::size_t size) {
    std::string out(1 << 16, '\0');
    z_stream stream{};
    // 31 is the largest window, 15, plus 16, which makes zlib accept only the gzip wrapper.
    inflateInit2(&stream, 31);
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return out;
}

class TqRequestPackageTest : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test, so an advanced clock in one test doesn't
    // shift the time in the next.
    TqScopedVirtualClock clock{fixedWall()};
};

TEST_F(TqRequestPackageTest, HeaderBytesOfAKnownPacketAtAFixedTime) {
    TqPtclPadded packet(200);
    packet.setHeaderSeq(7);
    packet.pack();
    const tq::Bytes& frame = packet.packageData();
    // The size field leaves out its own four bytes: 28 more header bytes, 4 for the body length
    // and 200 of body make 232.
    ASSERT_EQ(frame.size(), 4u + 232u);
    // Size 232, "KWRP", version 2, plain, unzipped, request, seq 7, format 1,
    // body version 2, the time, status 0, command 5101.
    EXPECT_EQ(hex(frame.data(), 32),
              "000000e84b575250000200000100070100020000018bcfe5687b0000000013ed");
    EXPECT_EQ(be32(frame, 32), 200u);
    EXPECT_EQ(std::string(frame.begin() + 36, frame.end()),
              R"({"pad":")" + std::string(190, 'x') + R"("})");
    EXPECT_EQ(packet.indexTag, 0);
}

TEST_F(TqRequestPackageTest, BodiesFrom257BytesAreGzipped) {
    struct Case {
        std::size_t jsonLength;
        std::uint8_t zip;
    };
    // 256 is the last length sent plain and 257 the first to be zipped. Offset 11 of the header
    // records the choice: 0 for plain, 3 for gzip.
    for (const Case& c : {Case{200, 0}, Case{256, 0}, Case{257, 3}, Case{300, 3}}) {
        SCOPED_TRACE(c.jsonLength);
        TqPtclPadded packet(c.jsonLength);
        packet.pack();
        const tq::Bytes& frame = packet.packageData();
        EXPECT_EQ(frame[11], c.zip);
        const std::uint32_t bodyLength = be32(frame, 32);
        EXPECT_EQ(be32(frame, 0), bodyLength + 32);
        EXPECT_EQ(frame.size(), 36 + bodyLength);
        if (c.zip == 3) {
            EXPECT_EQ(frame[36], 0x1f);
            EXPECT_EQ(frame[37], 0x8b);
            EXPECT_EQ(gunzip(frame.data() + 36, bodyLength).size(), c.jsonLength);
        } else {
            EXPECT_EQ(bodyLength, c.jsonLength);
        }
    }
}

// Neither part reaches 257 bytes alone, but 200 + 100 = 300 does, and the one zip byte then covers
// both. They remain separate gzip streams, each behind its own length.
TEST_F(TqRequestPackageTest, AttachmentCountsTowardsTheThresholdAndIsZippedToo) {
    TqPtclPadded packet(200);
    const tq::Bytes attachment(100, 0xab);
    packet.setAttachData(attachment);
    packet.pack();
    const tq::Bytes& frame = packet.packageData();
    EXPECT_EQ(frame[11], 3);
    const std::uint32_t bodyLength = be32(frame, 32);
    const std::size_t attachAt = 36 + bodyLength;
    const std::uint32_t attachLength = be32(frame, attachAt);
    EXPECT_EQ(frame.size(), attachAt + 4 + attachLength);
    EXPECT_EQ(be32(frame, 0), bodyLength + 32 + 4 + attachLength);
    EXPECT_EQ(gunzip(frame.data() + attachAt + 4, attachLength),
              std::string(attachment.begin(), attachment.end()));

    // The reader gets both parts back.
    TqResponsePackage response;
    ASSERT_TRUE(response.parsePackageHeader(frame));
    ASSERT_TRUE(response.parsePackageBodyWithKey({}));
    EXPECT_EQ(response.attachData, attachment);
    EXPECT_FALSE(response.isMalformed());
}

// gzip as one stream made for the call writes it, whatever the codec
// reuses between frames.
tq::Bytes freshGzip(const std::string& text) {
    z_stream stream{};
    // These settings have to equal the codec's. Others would still give a readable stream, but its
    // bytes could differ and the comparison would fail.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    // The bound is asked after the setup so that it includes the gzip wrapper. With that much room
    // a single Z_FINISH call completes the stream.
    tq::Bytes out(deflateBound(&stream, text.size()));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

TEST_F(TqRequestPackageTest, FramesCarryTheBytesOfAFreshGzipStreamFrameAfterFrame) {
    struct Case {
        std::size_t length;
        std::uint8_t encrypt;
        std::size_t attachment;
    };
    // The order matters: sizes and encryption types alternate, and 600 comes back after 5000 with
    // an attachment, so state left over from an earlier frame would show up. 120 stays below the
    // threshold and is encrypted without gzip.
    for (const Case& c : {Case{600, 2, 0}, Case{300, 0, 40}, Case{5000, 3, 300}, Case{600, 2, 0},
                          Case{120, 2, 0}, Case{70000, 0, 0}}) {
        SCOPED_TRACE(c.length);
        TqPtclPadded packet(c.length);
        packet.setEncrypType(c.encrypt);
        const tq::Bytes attachment(c.attachment, 0x5a);
        packet.setAttachData(attachment);
        packet.packWithKey(kRequestKey);
        const tq::Bytes& frame = packet.packageData();
        const std::string json = R"({"pad":")" + std::string(c.length - 10, 'x') + R"("})";
        const bool zip = c.length + c.attachment >= 257;
        // Builds the wanted bytes for the body and the attachment alike, each compressed and
        // encrypted on its own. Types 2 and 3 both use AES with the request key.
        const auto expected = [&](const std::string& plain) {
            tq::Bytes part = zip ? freshGzip(plain) : tq::Bytes(plain.begin(), plain.end());
            return c.encrypt >= 2 ? *EncryptUtils::encryptDataAES(part, kRequestKey) : part;
        };
        tq::Bytes wanted = expected(json);
        const std::uint32_t bodyLength = be32(frame, 32);
        EXPECT_EQ(tq::Bytes(frame.begin() + 36, frame.begin() + 36 + bodyLength), wanted);
        // Moves past each part checked, so the final size comparison also catches stray bytes at
        // the tail.
        std::size_t end = 36 + bodyLength;
        if (c.attachment != 0) {
            wanted = expected(std::string(attachment.begin(), attachment.end()));
            EXPECT_EQ(tq::Bytes(frame.begin() + end + 4, frame.end()), wanted);
            end += 4 + wanted.size();
        }
        EXPECT_EQ(frame.size(), end);
        EXPECT_EQ(be32(frame, 0), end - 4);
    }
}

TEST_F(TqRequestPackageTest, ShortAttachmentsOfAZippedFrameStillTravel) {
    // gzip's own header and trailer exceed a few bytes of input.
    TqPtclPadded packet(300);
    // 300 + 3 passes the threshold, so even these three bytes are zipped and come out longer than
    // they went in.
    packet.setAttachData({1, 2, 3});
    packet.pack();
    ASSERT_FALSE(packet.packageData().empty());
    TqResponsePackage response;
    ASSERT_TRUE(response.parsePackageHeader(packet.packageData()));
    response.parsePackageBodyWithKey({});
    EXPECT_EQ(response.attachData, (tq::Bytes{1, 2, 3}));
}

TEST_F(TqRequestPackageTest, EmptyAttachmentWritesNoLengthField) {
    TqPtclPadded packet(50);
    packet.setAttachData({});
    packet.pack();
    // A written zero length for the attachment would make this 90 instead of 86.
    EXPECT_EQ(packet.packageData().size(), 36u + 50u);
}

TEST_F(TqRequestPackageTest, PackEncodesOnceAndKeepsTheBytes) {
    TqPtclPadded packet(300);
    packet.setHeaderSeq(9);
    packet.pack();
    // A copy and not a reference, so that a second encoding couldn't change both sides of the
    // comparison.
    const tq::Bytes first = packet.packageData();
    // The time and the sequence number both move on, and either would alter the header if pack
    // encoded again.
    clock->advance(std::chrono::seconds(10));
    packet.setHeaderSeq(10);
    packet.pack();
    EXPECT_EQ(packet.packageData(), first);
}

TEST_F(TqRequestPackageTest, EncryptionTypes) {
    TqPtclPadded plain(100);
    // Type 1 is recorded at offset 10 of the header but leaves the body unencrypted, even with a
    // key given: the length stays 100.
    plain.setEncrypType(1);
    plain.packWithKey(kRequestKey);
    EXPECT_EQ(plain.packageData()[10], 1);
    EXPECT_EQ(be32(plain.packageData(), 32), 100u);

    TqPtclPadded encrypted(100);
    encrypted.setEncrypType(2);
    encrypted.packWithKey(kRequestKey);
    EXPECT_EQ(encrypted.packageData()[10], 2);
    // Seven blocks of 16 hold the 100 bytes and 12 bytes of padding.
    EXPECT_EQ(be32(encrypted.packageData(), 32), 112u);  // padded to whole blocks

    // Type 5 names no cipher: nothing is encoded, so nothing is written.
    TqPtclPadded unsupported(100);
    unsupported.setEncrypType(5);
    unsupported.packWithKey(kRequestKey);
    EXPECT_TRUE(unsupported.packageData().empty());

    // An encrypted packet takes its organisation's key; without one nothing
    // is encoded.
    TqPtclPadded keyless(100);
    keyless.setEncrypType(2);
    keyless.pack();
    EXPECT_TRUE(keyless.packageData().empty());
    TqPtclPadded keyed(100);
    keyed.setEncrypType(2);
    keyed.pack(ProtocolGlobal("seed"));
    EXPECT_EQ(be32(keyed.packageData(), 32), 112u);
}

TEST_F(TqRequestPackageTest, HeartbeatIsFourZeroBytes) {
    TqPtclHeartBeat heartbeat;
    heartbeat.pack();
    // Packing again must not append a second group of four bytes.
    heartbeat.pack();
    EXPECT_EQ(heartbeat.packageData(), (tq::Bytes{0, 0, 0, 0}));
}

TEST_F(TqRequestPackageTest, BaseFieldsGoIntoTheBody) {
    TqRequestPackage packet;
    packet.sessionId = "s-1";
    packet.orgId = 42;
    packet.intervals = {3, 3, 6, 1.5};
    packet.pack();
    ASSERT_NE(packet.body(), nullptr);
    // Both sides are parsed into the json type that sorts its keys, so order plays no part here.
    // It also treats 3 and 3.0 as equal; the next test compares text and so fixes order and number
    // format.
    EXPECT_EQ(nlohmann::json::parse(packet.body()->dump()),
              nlohmann::json::parse(R"({"sessionId":"s-1","orgId":42,"intervals":[3,3,6,1.5]})"));
}

TEST_F(TqRequestPackageTest, BodyComesFromEveryLevelsFields) {
    TqPtclFieldsTest packet;
    packet.connectInitSeq = "c2VlZA==";
    // The largest unsigned 64-bit value, which would come out changed if it passed through a
    // signed integer or a double.
    packet.bigId = 18446744073709551615u;
    packet.sessionId = "s";
    packet.recordDomain = "org.example";
    packet.orgId = 5;
    packet.intervals = {45};
    packet.pack();
    // The class's own fields first, then the base's; nil left out, booleans
    // as 0 or 1, whole seconds as integers.
    EXPECT_EQ(packet.body()->dump(),
              R"({"initSeq":"c2VlZA==","flag":1,"bigId":18446744073709551615,"sessionId":"s",)"
              R"("recordDomain":"org.example","orgId":5,"intervals":[45]})");
    EXPECT_EQ(packet.getPtclModelType(), 7108u);
}

// The codec's ciphertext is plain AES-128-ECB with PKCS#7: what the
// `openssl` command makes and reads.
class TqPacketCipherOpensslTest : public TqRequestPackageTest {
protected:
    void SetUp() override {
        // The process id and the test name keep the directories apart when tests run in parallel.
        dir = std::filesystem::temp_directory_path() /
              ("tq-cipher-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Encrypts (-e) or decrypts (-d) a file in dir and returns the program's result, which must be
    // 0. ECB takes no initialisation vector, and openssl applies PKCS#7 padding by default.
    int openssl(const std::string& mode, const std::string& in, const std::string& out) {
        return tqRunProgram({"openssl", "enc", mode, "-aes-128-ecb", "-K",
                             hex(kRequestKey.data(), kRequestKey.size()), "-in",
                             (dir / in).string(), "-out", (dir / out).string()});
    }

    std::filesystem::path dir;
};

TEST_F(TqPacketCipherOpensslTest, CodecCiphertextDecryptsWithOpenssl) {
    for (std::size_t length : {120, 600}) {
        SCOPED_TRACE(length);
        TqPtclPadded packet(length);
        packet.setEncrypType(2);
        packet.packWithKey(kRequestKey);
        const tq::Bytes& frame = packet.packageData();
        // Without an attachment the ciphertext runs from offset 36 to the end of the frame.
        crypto_test::writeFile(dir / "body.enc", tq::Bytes(frame.begin() + 36, frame.end()));
        ASSERT_EQ(openssl("-d", "body.enc", "body.out"), 0);
        const tq::Bytes plain = crypto_test::readFile(dir / "body.out").value_or(tq::Bytes{});
        const std::string json = R"({"pad":")" + std::string(length - 10, 'x') + R"("})";
        if (length < 257) {
            EXPECT_EQ(std::string(plain.begin(), plain.end()), json);
        } else {
            // Compressed first, then encrypted.
            EXPECT_EQ(gunzip(plain.data(), plain.size()), json);
        }
    }
}

TEST_F(TqPacketCipherOpensslTest, OpensslCiphertextDecodesInTheCodec) {
    const std::string json = R"({"stateCode":0,"stateDesc":"好的","x":1})";
    crypto_test::writeFile(dir / "body.json", crypto_test::bytes(json));
    ASSERT_EQ(openssl("-e", "body.json", "body.enc"), 0);
    const tq::Bytes ciphertext = crypto_test::readFile(dir / "body.enc").value_or(tq::Bytes{});

    TqPackageHeader header;
    header.kwTag = TqPackageHeader::kTag;
    header.msgAction = TqPackageHeader::kActionResponse;
    header.ptclEncrypt = 3;
    // The JSON takes 42 bytes in UTF-8, three for each Chinese character, and padding makes 48, so
    // the size field is 32 + 48 = 80.
    header.packageSize = static_cast<std::uint32_t>(32 + ciphertext.size());
    tq::Bytes frame;
    header.appendTo(frame);
    const std::uint32_t length = static_cast<std::uint32_t>(ciphertext.size());
    // Writes the body length highest byte first: 48 becomes 00 00 00 30.
    for (int shift : {24, 16, 8, 0}) {
        frame.push_back(static_cast<std::uint8_t>(length >> shift));
    }
    frame.insert(frame.end(), ciphertext.begin(), ciphertext.end());

    TqResponsePackage response;
    ASSERT_TRUE(response.parsePackageHeader(frame));
    EXPECT_EQ(response.parsePackageBodyWithKey(kRequestKey), json);
    EXPECT_EQ(response.stateCode(), 0);
    EXPECT_EQ(response.stateDesc(), "好的");
}

// The seed reaches the server in the RSA form only the key's holder reads,
// and the packet key is its MD5.
TEST_F(TqPacketCipherOpensslTest, KeyMaterialFromASeed) {
    // A throwaway certificate with its private key. -nodes leaves the key unencrypted, so the
    // decryption below needs no passphrase.
    ASSERT_EQ(tqRunProgram({"openssl", "req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout",
                            (dir / "key.pem").string(), "-out", (dir / "cert.pem").string(),
                            "-days", "1", "-subj", "/CN=test"}),
              0);
    ::setenv(TqServerCertificate::kEnvironmentVariable, (dir / "cert.pem").c_str(), 1);
    const std::string seed = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    // The variable is set only around this line, so the certificate has to be taken up during
    // construction; encryptSeedRSA is called after it is gone and must still yield text for the
    // test key.
    ProtocolGlobal global(seed);
    ::unsetenv(TqServerCertificate::kEnvironmentVariable);

    // MD5 gives 16 bytes, exactly the key length AES-128 needs.
    EXPECT_EQ(crypto_test::toHex(global.encryptSeedMD5()), "bee5e60d21a218f89dbae4736eafea92");
    auto rsa = EncryptUtils::base64DecodeString(global.encryptSeedRSA());
    ASSERT_TRUE(rsa.has_value());
    // An RSA ciphertext is as long as the modulus: 1024 bits are 128 bytes, whatever the seed's
    // length.
    EXPECT_EQ(rsa->size(), 128u);
    crypto_test::writeFile(dir / "seed.rsa", *rsa);
    ASSERT_EQ(tqRunProgram({"openssl", "pkeyutl", "-decrypt", "-inkey", (dir / "key.pem").string(),
                            "-pkeyopt", "rsa_padding_mode:pkcs1", "-in",
                            (dir / "seed.rsa").string(), "-out", (dir / "seed.txt").string()}),
              0);
    EXPECT_EQ(crypto_test::readFile(dir / "seed.txt"), crypto_test::bytes(seed));
}

// The certificate shipped for the development server is usable as it stands.
TEST(TqServerCertificateResourceTest, ShippedCertificateHoldsA1024BitKey) {
    const auto text = tq::readSmallFile(
        std::filesystem::path(TQ_RESOURCES_DIR) / TqServerCertificate::kResourceName, 64 << 10);
    ASSERT_TRUE(text.has_value());
    const auto der = TqServerCertificate::parse(*text);
    ASSERT_TRUE(der.has_value());
    const auto key = EncryptUtils::getPublicKeyWithData(*der);
    ASSERT_TRUE(key.has_value());
    // The block size is counted in bytes, so 128 stands for 1024 bits.
    EXPECT_EQ(key->blockSize(), 128u);
}

}  // namespace
