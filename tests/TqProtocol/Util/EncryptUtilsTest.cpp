/*
 * Checks the digest, AES, RSA, password and Base64 helpers of EncryptUtils against fixed answers
 * and by round trips. The digest and AES tests call the helpers directly with bytes or text, and
 * failures are expected as empty results. The RSA tests share a fixture that makes a key pair and
 * certificate with the openssl tool and names the certificate in an environment variable, where
 * the code under test finds it. What the public key sealed is then opened with the private key,
 * again by openssl, so both the tool and that variable must be in place before an RSA helper is
 * called.
 */
#include "TqProtocol/Util/EncryptUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "Platform/TqBase64.h"
#include "TqProtocol/Util/CryptoTestFiles.h"
#include "TqProtocol/Util/MD5Addition.h"
#include "TqProtocol/Util/TqServerCertificate.h"
#include "support/TqRunProgram.h"
#include "support/TqTestHome.h"

namespace fs = std::filesystem;

namespace {

// The key of the NIST ECB-AES128 vectors, 16 bytes long. Tests that need a wrong key flip one bit
// in a copy, so this one must stay as it is or the published cipher texts no longer match.
const tq::Bytes kAesKey = crypto_test::fromHex("2b3f4c92420bce57e3989dce43c2c7c5");

// Each text passes through every MD5 and SHA-1 entry point, so the forms that return raw bytes,
// return hex or fill a buffer cannot drift apart.
TEST(EncryptUtilsTest, DigestsMatchPublishedVectors) {
    const struct {
        std::string_view text;
        const char* md5;
        const char* sha1;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0",
         "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "8215ef0796a20bcaaae116d3876c664a", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        // Non-ASCII text hashes all of its UTF-8 bytes.
        {"中文", "a7bac2239fcdcb3a067903d8077c4a07", "7be2d2d20c106eee0836c9bc2b939890a78e8fb3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(crypto_test::toHex(EncryptUtils::getStringMD5Data(c.text)), c.md5);
        EXPECT_EQ(crypto_test::toHex(EncryptUtils::getDataMD5Data(crypto_test::bytes(c.text))),
                  c.md5);
        EXPECT_EQ(tq::MD5(c.text), c.md5);
        EXPECT_EQ(tq::MD5(crypto_test::bytes(c.text)), c.md5);
        // This form writes 16 raw bytes into the caller's buffer and takes the length separately,
        // so the buffer must hold a whole digest whatever the text's length.
        std::uint8_t out[16] = {};
        EncryptUtils::encryptStringMD5(reinterpret_cast<const std::uint8_t*>(c.text.data()),
                                       static_cast<std::int32_t>(c.text.size()), out);
        EXPECT_EQ(crypto_test::toHex(tq::Bytes(out, out + 16)), c.md5);
        EXPECT_EQ(EncryptUtils::sha1Hex(c.text), c.sha1);
        EXPECT_EQ(crypto_test::toHex(EncryptUtils::getDataSha1Data(crypto_test::bytes(c.text))),
                  c.sha1);
    }
}

TEST(EncryptUtilsTest, FileDigestStreamsTheFileAndFailsOnUnreadablePaths) {
    const fs::path dir = tqMakeTempDir();
    const tq::Bytes content = crypto_test::randomBytes(10000, 7);
    crypto_test::writeFile(dir / "file", content);
    // The chunk size must not change the digest. Size 0 still has to read the file, 1 goes byte by
    // byte, 4096 leaves a short last piece (10000 - 2 * 4096 = 1808 bytes), and 1 << 20 is larger
    // than the whole file.
    for (std::size_t chunk : {0, 1, 4096, 1 << 20}) {
        EXPECT_EQ(EncryptUtils::fileMD5(dir / "file", chunk), tq::MD5(content)) << chunk;
    }
    crypto_test::writeFile(dir / "empty", {});
    // An empty file is a success with the digest of no bytes, which keeps it apart from the
    // missing file below.
    EXPECT_EQ(EncryptUtils::fileMD5(dir / "empty"), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_FALSE(EncryptUtils::fileMD5(dir / "missing").has_value());
    EXPECT_FALSE(EncryptUtils::fileMD5(dir).has_value());  // a folder cannot be read

    // A file's beginning read back, then the rest piece by piece: the digest
    // of the whole; a file that cannot be read fails the stream.
    crypto_test::writeFile(dir / "beginning", tq::Bytes(content.begin(), content.begin() + 3000));
    TqMd5Stream stream;
    ASSERT_TRUE(stream.updateFromFile(dir / "beginning", 1000));
    // The pieces continue exactly where the file ended: 3000 bytes from the file, then 4000, then
    // the last 3000 of the 10000.
    stream.update(content.data() + 3000, 4000);
    stream.update(content.data() + 7000, content.size() - 7000);
    EXPECT_EQ(stream.hexDigest(), tq::MD5(content));
    TqMd5Stream failed;
    EXPECT_FALSE(failed.updateFromFile(dir / "missing"));
    // The failure is sticky: good data added afterwards must not produce a digest, since it would
    // lack the part that could not be read.
    failed.update(content.data(), content.size());
    EXPECT_FALSE(failed.hexDigest().has_value());
    fs::remove_all(dir);
}

TEST(EncryptUtilsTest, AesMatchesTheEcbVectorsAndPadsEveryInput) {
    // NIST SP 800-38A, F.1.1 ECB-AES128.
    const tq::Bytes plain = crypto_test::fromHex(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const std::string cipher =
        "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
        "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4";
    const auto encrypted = EncryptUtils::encryptDataAES(plain, kAesKey);
    ASSERT_TRUE(encrypted.has_value());
    ASSERT_EQ(encrypted->size(), 80u);  // a whole block of padding follows
    // The vectors cover the four plain blocks only, so the padding block at bytes 64 to 79 is left
    // out of the comparison.
    EXPECT_EQ(crypto_test::toHex(tq::Bytes(encrypted->begin(), encrypted->begin() + 64)), cipher);
    EXPECT_EQ(EncryptUtils::decryptDataAES(*encrypted, kAesKey), plain);

    // The sealed size is (in / 16 + 1) * 16: 15 bytes give 16, while 16 bytes give 32 because a
    // full block still gains a block of padding.
    const struct {
        std::size_t in;
        std::size_t out;
    } sizes[] = {{0, 16}, {1, 16}, {15, 16}, {16, 32}, {17, 32}, {2048, 2064}};
    for (const auto& s : sizes) {
        const tq::Bytes data = crypto_test::randomBytes(s.in, static_cast<unsigned>(s.in));
        const auto sealed = EncryptUtils::encryptDataAES(data, kAesKey);
        ASSERT_TRUE(sealed.has_value()) << s.in;
        EXPECT_EQ(sealed->size(), s.out) << s.in;
        EXPECT_EQ(EncryptUtils::decryptDataAES(*sealed, kAesKey), data) << s.in;
    }
    // Empty input deciphers to empty output instead of failing, although the sealed form of empty
    // data is 16 bytes long.
    EXPECT_EQ(EncryptUtils::decryptDataAES({}, kAesKey), tq::Bytes{});
}

// Each thread keeps a context per direction and sets it up again only for
// another key: keys, directions and failures in any order must not mix.
TEST(EncryptUtilsTest, AesKeepsKeysAndDirectionsApartOnOneThread) {
    const tq::Bytes block = crypto_test::fromHex("6bc1bee22e409f96e93d7e117393172a");
    const std::string nist = "3ad77bb40d7a3660a89ecaf32466ef97";
    tq::Bytes otherKey = kAesKey;
    // A single changed bit makes a different key, so a context that compared only part of the key
    // would be caught.
    otherKey[15] ^= 0x01;
    // Gives the hex of the first cipher block, without the padding block behind it, or an empty
    // text if encryption failed, which then cannot equal the expected vector.
    const auto firstBlock = [](const std::optional<tq::Bytes>& sealed) {
        return sealed ? crypto_test::toHex(tq::Bytes(sealed->begin(), sealed->begin() + 16)) : "";
    };
    const tq::Bytes underOther = *EncryptUtils::encryptDataAES(block, otherKey);
    // The second round starts with the contexts the first one left behind, so a key kept from an
    // earlier call would show up here.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(firstBlock(EncryptUtils::encryptDataAES(block, kAesKey)), nist);
        // This decryption fails at its end, and the next line must succeed regardless: a failed
        // call may not leave its state behind for the following one.
        EXPECT_FALSE(EncryptUtils::decryptDataAES(underOther, kAesKey).has_value());
        EXPECT_EQ(EncryptUtils::decryptDataAES(underOther, otherKey), block);
        EXPECT_NE(firstBlock(EncryptUtils::encryptDataAES(block, otherKey)), nist);
        EXPECT_EQ(firstBlock(EncryptUtils::encryptDataAES(block, kAesKey)), nist);
    }
    // In place, into the input's own buffer.
    tq::Bytes buffer = block;
    // Encrypting in place needs room for the padding: 16 bytes of text plus one more block make
    // the 32 bytes written.
    buffer.resize(block.size() + EncryptUtils::kAesBlockLength);
    // The length passed is that of the text, not of the enlarged buffer; otherwise the spare block
    // would be encrypted as data too.
    const auto written = EncryptUtils::doCipherAES(buffer.data(), block.size(), kAesKey,
                                                   TqCipherOperation::Encrypt, buffer.data());
    ASSERT_EQ(written, 32u);
    EXPECT_EQ(crypto_test::toHex(tq::Bytes(buffer.begin(), buffer.begin() + 16)), nist);
    EXPECT_EQ(EncryptUtils::decryptDataAES(buffer, kAesKey), block);
}

TEST(EncryptUtilsTest, AesDecryptionFailsInsteadOfGivingPartialPlainText) {
    // The text is exactly 32 bytes, so its sealed form is 48: two blocks of text and a third that
    // holds only padding.
    const tq::Bytes plain = crypto_test::bytes("thirty-two bytes of plain text!!");
    const tq::Bytes sealed = *EncryptUtils::encryptDataAES(plain, kAesKey);
    tq::Bytes badPadding = sealed;
    // In ECB mode this spoils just the third block. The first two would still decipher correctly,
    // so the case proves that good leading blocks are not handed out when the padding is wrong.
    badPadding.back() ^= 0x01;
    tq::Bytes otherKey = kAesKey;
    otherKey[0] ^= 0x80;
    // Covers keys of 15, 17 and 0 bytes, data of 47 bytes, damaged padding and a well-formed key
    // that is not the right one.
    const struct {
        const char* name;
        tq::Bytes data;
        tq::Bytes key;
    } cases[] = {
        {"short key", sealed, tq::Bytes(kAesKey.begin(), kAesKey.end() - 1)},
        {"long key", sealed, crypto_test::bytes("0123456789abcdefg")},
        {"no key", sealed, {}},
        {"not whole blocks", tq::Bytes(sealed.begin(), sealed.end() - 1), kAesKey},
        {"bad padding", badPadding, kAesKey},
        {"wrong key", sealed, otherKey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(EncryptUtils::decryptDataAES(c.data, c.key).has_value());
        // The packet cipher, called here to decrypt with type 2, has to refuse the same input as
        // the plain function.
        EXPECT_FALSE(EncryptUtils::getXXXEncryptDataAES(c.data, c.key, false, 2).has_value());
    }
    // Encryption checks the key's length as well and gives no result for a key of five bytes.
    EXPECT_FALSE(EncryptUtils::encryptDataAES(plain, crypto_test::bytes("short")).has_value());
}

TEST(EncryptUtilsTest, TextFormsOfAesRoundTripAndRefuseNonUtf8) {
    const std::string text = "组织消息 body {\"k\":1}";
    const auto base64 = EncryptUtils::encryptStrToBase64StrAES(text, kAesKey);
    ASSERT_TRUE(base64.has_value());
    // The two calls encrypt separately, yet their results can be compared because the same text
    // and key give the same bytes: ECB uses no random starting value.
    EXPECT_EQ(tq::base64Decode(*base64), EncryptUtils::encryptStringAES(text, kAesKey));
    EXPECT_EQ(EncryptUtils::decryptBase64StrToStrAES(*base64, kAesKey), text);
    EXPECT_FALSE(EncryptUtils::decryptBase64StrToStrAES("not base64!", kAesKey).has_value());

    // 0xC3 opens a two-byte UTF-8 sequence and 0x28 cannot continue it. The bytes encrypt without
    // trouble; only turning them back into text is refused.
    const auto notUtf8 = EncryptUtils::encryptDataAES(tq::Bytes{0xC3, 0x28}, kAesKey);
    EXPECT_FALSE(EncryptUtils::decryptStringAES(*notUtf8, kAesKey).has_value());
}

TEST(EncryptUtilsTest, PacketCipherIsAesForEveryTypeButFive) {
    const tq::Bytes body = crypto_test::bytes(R"({"stateCode":0})");
    // The types on both sides of 5 are included, so a range check in place of a test for that one
    // value would fail.
    for (int type : {0, 2, 3, 4, 6}) {
        const auto sealed = EncryptUtils::getXXXEncryptDataAES(body, kAesKey, true, type);
        EXPECT_EQ(sealed, EncryptUtils::encryptDataAES(body, kAesKey)) << type;
        EXPECT_EQ(EncryptUtils::getXXXEncryptDataAES(*sealed, kAesKey, false, type), body);
    }
    // Type 5 has no result in either direction; the caller gets an empty optional and not the body
    // unchanged.
    EXPECT_FALSE(EncryptUtils::getXXXEncryptDataAES(body, kAesKey, true, 5).has_value());
    EXPECT_FALSE(EncryptUtils::getXXXEncryptDataAES(body, kAesKey, false, 5).has_value());
}

TEST(EncryptUtilsTest, PasswordFormsMatchTheirDefinitions) {
    // MD5 of the empty input, hashed twice more.
    EXPECT_EQ(crypto_test::toHex(EncryptUtils::getPasswordMD5("")),
              "8b8154f03b75f58a6c702235bf643629");
    EXPECT_EQ(crypto_test::toHex(EncryptUtils::getPasswordMD5("密码")),
              "176281a23b212027405d246f8c0fae1a");
    // The token is text and not raw bytes: 24 characters with two padding signs, which is how
    // Base64 writes 16 bytes.
    EXPECT_EQ(EncryptUtils::getEncryptAuthToken("abc"), "kAHHuPzBC9QOgt10VAS/im==");

    // Only the first 16 bytes of the password data count; fewer are filled with zeros.
    const tq::Bytes sixteen = crypto_test::bytes("0123456789abcdef");
    EXPECT_EQ(crypto_test::toHex(EncryptUtils::getSessionKeyForPassWord(sixteen, "random-1")),
              "ef27597fcf2ba64177c7b55fef39e25f");
    // This password is 19 bytes long and shares its first 16 with the one above, so the trailing
    // XYZ must not change the key.
    EXPECT_EQ(EncryptUtils::getSessionKeyForPassWord(crypto_test::bytes("0123456789abcdefXYZ"),
                                                     "random-1"),
              EncryptUtils::getSessionKeyForPassWord(sixteen, "random-1"));
    // Three bytes are followed by 13 zeros to reach 16, which makes short password data valid
    // input.
    EXPECT_EQ(crypto_test::toHex(
                  EncryptUtils::getSessionKeyForPassWord(crypto_test::bytes("abc"), "random-1")),
              "45071fe1cfd338ba4911ae2884648f99");
}

TEST(EncryptUtilsTest, Base64FormsSkipBlanksAndRefuseOtherCharacters) {
    EXPECT_EQ(EncryptUtils::base64EncodeData({}), "");
    EXPECT_EQ(EncryptUtils::base64EncodeData(crypto_test::bytes("hello")), "aGVsbG8=");
    // The line break and the space fall inside the groups of four, so blanks have to be dropped
    // before the characters are grouped.
    EXPECT_EQ(EncryptUtils::base64DecodeString("aGVs\r\nbG8 ="), crypto_test::bytes("hello"));
    EXPECT_EQ(EncryptUtils::base64DecodeString(""), tq::Bytes{});
    EXPECT_FALSE(EncryptUtils::base64DecodeString("aGVs*bG8=").has_value());
    // Five characters leave a last group of one, which carries 6 bits and cannot form a byte.
    EXPECT_FALSE(EncryptUtils::base64DecodeString("aGVsb").has_value());  // one lone character
}

// A throwaway key pair made for each test: the servers' real certificate is
// deployment configuration, never part of the code.
class EncryptUtilsRsaTest : public ::testing::Test {
protected:
    // The steps depend on each other: the certificate needs the key file, and the variable needs
    // the certificate. A failed assertion here ends the setup, and the test body is then not run.
    void SetUp() override {
        dir_ = tqMakeTempDir("tq-rsa-");
        const std::string key = (dir_ / "key.pem").string();
        // A key of 1024 bits gives cipher blocks of 128 bytes. PKCS#1 padding takes at least 11 of
        // them, so a block carries at most 117 bytes of text.
        ASSERT_EQ(tqRunProgram({"openssl", "genpkey", "-quiet", "-algorithm", "RSA", "-pkeyopt",
                                "rsa_keygen_bits:1024", "-out", key}),
                  0);
        ASSERT_EQ(tqRunProgram({"openssl", "req", "-new", "-x509", "-key", key, "-out",
                                (dir_ / "cert.pem").string(), "-subj", "/CN=tuqora-test", "-days",
                                "1", "-batch"}),
                  0);
        ::setenv(TqServerCertificate::kEnvironmentVariable, (dir_ / "cert.pem").c_str(), 1);
    }
    // The variable belongs to the whole process, so it is cleared here; a later test would
    // otherwise be pointed at a deleted file.
    void TearDown() override {
        ::unsetenv(TqServerCertificate::kEnvironmentVariable);
        fs::remove_all(dir_);
    }

    // Deciphers one 128-byte block with the private key, by the openssl tool.
    tq::Bytes privateDecrypt(const tq::Bytes& block) {
        // The names block and plain are reused, so each call overwrites the files of the one
        // before.
        crypto_test::writeFile(dir_ / "block", block);
        EXPECT_EQ(
            tqRunProgram({"openssl", "pkeyutl", "-decrypt", "-inkey", (dir_ / "key.pem").string(),
                          "-pkeyopt", "rsa_padding_mode:pkcs1", "-in", (dir_ / "block").string(),
                          "-out", (dir_ / "plain").string()}),
            0);
        // If openssl left no output, an empty value comes back and the caller's comparison fails
        // in the ordinary way.
        return crypto_test::readFile(dir_ / "plain").value_or(tq::Bytes{});
    }

    // Holds the key, the certificate and the block files of one test; made in SetUp and removed in
    // TearDown.
    fs::path dir_;
};

TEST_F(EncryptUtilsRsaTest, EncryptsInBlocksThatThePrivateKeyOpens) {
    // Up to 117 bytes fit one block of 128, which is 172 Base64 characters. One byte more needs
    // two blocks (256 bytes, 344 characters), and 300 bytes need three (384 bytes, 512
    // characters).
    const struct {
        std::size_t length;
        std::size_t base64Length;
    } cases[] = {{1, 172}, {117, 172}, {118, 344}, {300, 512}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const tq::Bytes secret =
            crypto_test::randomBytes(c.length, static_cast<unsigned>(c.length));
        const std::string base64 = EncryptUtils::getPasswordRSA(secret);
        // Must hold before the loop below, which cuts the data into whole blocks of 128 and would
        // run past the end of a shorter rest.
        ASSERT_EQ(base64.size(), c.base64Length);
        const tq::Bytes sealed = *tq::base64Decode(base64);
        tq::Bytes opened;
        for (std::size_t offset = 0; offset < sealed.size(); offset += 128) {
            const auto plain =
                privateDecrypt(tq::Bytes(sealed.begin() + offset, sealed.begin() + offset + 128));
            opened.insert(opened.end(), plain.begin(), plain.end());
        }
        EXPECT_EQ(opened, secret);
    }
    const std::string seed = "0b5e62c4-1f0a-4f7e-9d55-3c2a3b1e8f00";
    // The padding is random, so the cipher text differs from call to call and only the deciphered
    // text can be compared.
    EXPECT_EQ(privateDecrypt(*tq::base64Decode(EncryptUtils::getStringRSA(seed))),
              crypto_test::bytes(seed));
}

TEST_F(EncryptUtilsRsaTest, CertificateIsReadAsPemOrOneBase64Line) {
    const auto pem = crypto_test::readFile(dir_ / "cert.pem");
    ASSERT_TRUE(pem.has_value());
    const auto der = TqServerCertificate::parse(std::string(pem->begin(), pem->end()));
    ASSERT_TRUE(der.has_value());
    const auto key = EncryptUtils::getPublicKeyWithData(*der);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->blockSize(), 128u);

    // The same DER bytes as bare Base64, without the header and footer lines of PEM.
    const std::string oneLine = tq::base64Encode(*der);
    EXPECT_EQ(TqServerCertificate::parse(oneLine), der);
    crypto_test::writeFile(dir_ / "one-line", crypto_test::bytes(oneLine));
    ::setenv(TqServerCertificate::kEnvironmentVariable, (dir_ / "one-line").c_str(), 1);
    // The length of one full block shows that the key was found through the one-line file; a
    // failed lookup would give an empty text.
    EXPECT_EQ(EncryptUtils::getStringRSA("x").size(), 172u);
}

TEST_F(EncryptUtilsRsaTest, MissingOrBrokenCertificateGivesTheEmptyText) {
    ::setenv(TqServerCertificate::kEnvironmentVariable, (dir_ / "missing.pem").c_str(), 1);
    EXPECT_EQ(EncryptUtils::getStringRSA("seed"), "");
    // These four characters are valid Base64 but stand for only three bytes, so decoding succeeds
    // and reading a certificate from them has to fail.
    crypto_test::writeFile(dir_ / "broken.pem", crypto_test::bytes("MIIB"));
    ::setenv(TqServerCertificate::kEnvironmentVariable, (dir_ / "broken.pem").c_str(), 1);
    EXPECT_EQ(EncryptUtils::getStringRSA("seed"), "");
    EXPECT_FALSE(
        EncryptUtils::getPublicKeyWithData(crypto_test::bytes("not a certificate")).has_value());
    // The variable still names the broken file, so the lookup that goes through it finds no key
    // either.
    EXPECT_FALSE(EncryptUtils::getInnerPublicKeyRef().has_value());
}

}  // namespace
