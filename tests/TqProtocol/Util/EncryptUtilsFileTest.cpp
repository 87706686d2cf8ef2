/*
 * Checks the SM4, RC4 and AES routines against known vectors and against the openssl command-line
 * tool. In the file tests, random plain text is enciphered by the tool, written to a temporary
 * folder, deciphered by EncryptUtils and compared with the start. The fixture gives each test a
 * new folder, in which the names starting with "cli-" are kept for exchanging data with the tool.
 * Failure cases also check that the old destination file survives and that no extra file appears.
 */
#include <gtest/gtest.h>
#include <set>

#include "TqProtocol/Util/CryptoTestFiles.h"
#include "TqProtocol/Util/EncryptUtils.h"
#include "TqProtocol/Util/TqRc4.h"
#include "support/TqRunProgram.h"
#include "support/TqTestHome.h"

namespace fs = std::filesystem;

namespace {

// The key text of a downloaded resource: SM4 takes its first 16 bytes.
constexpr std::string_view kKeyText = "0123456789abcdef-resource-key";
constexpr int kSm4 = EncryptUtils::kEncryptTypeSM4;
// The type value that makes decryptFile use RC4 in these tests.
constexpr int kRc4 = 1;

// The tool's -K option expects the key as hex digits, not as text.
std::string keyHex(std::string_view key) { return crypto_test::toHex(crypto_test::bytes(key)); }

class EncryptUtilsFileTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = tqMakeTempDir("tq-cipher-"); }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs `openssl enc` over `plain` with a raw key (no salt, no IV).
    tq::Bytes opensslEnc(const std::vector<std::string>& cipherArgs, const tq::Bytes& plain,
                         std::string_view key, bool decrypt = false) {
        // Every call reuses the same two exchange files, so a result has to be read back before
        // the next call, as is done at the end.
        crypto_test::writeFile(dir_ / "cli-in", plain);
        std::vector<std::string> argv = {"openssl", "enc"};
        argv.insert(argv.end(), cipherArgs.begin(), cipherArgs.end());
        if (decrypt) {
            argv.push_back("-d");
        }
        argv.insert(argv.end(), {"-K", keyHex(key), "-in", (dir_ / "cli-in").string(), "-out",
                                 (dir_ / "cli-out").string()});
        // A failed run is reported without ending the test, because ASSERT cannot be used in a
        // function that returns a value.
        EXPECT_EQ(tqRunProgram(argv), 0);
        // If the tool left no output file, the result is empty bytes.
        return crypto_test::readFile(dir_ / "cli-out").value_or(tq::Bytes{});
    }

    // Tries the cipher on empty input and looks at the exit code. OpenSSL keeps RC4 in its legacy
    // provider, and naming one provider stops the default one from loading by itself, so both are
    // named.
    bool rc4Available() {
        return tqRunProgram({"openssl", "enc", "-rc4", "-provider", "legacy", "-provider",
                             "default", "-K", "00", "-in", "/dev/null", "-out", "/dev/null"}) == 0;
    }

    // Names in the folder other than the ones the test made itself.
    std::vector<std::string> strayFiles(const std::set<std::string>& expected) {
        std::vector<std::string> stray;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            // rfind with position 0 can match just at the start of the name, which makes it a
            // prefix test.
            if (!expected.count(name) && name.rfind("cli-", 0) != 0) {
                stray.push_back(name);
            }
        }
        return stray;
    }

    fs::path dir_;
};

TEST(EncryptUtilsCipherTest, Sm4AndRc4MatchPublishedVectors) {
    // GB/T 32907-2016, example 1: the key enciphers itself.
    const tq::Bytes sm4Key = crypto_test::fromHex("0123456789abcdeffedcba9876543210");
    // Plain text and key are the same 16 bytes in this vector, so deciphering must give back the
    // key.
    EXPECT_EQ(EncryptUtils::sm4DecryptRaw(crypto_test::fromHex("681edf34d206965e86b3e94f536e4246"),
                                          sm4Key),
              sm4Key);

    const struct {
        std::string_view key;
        std::string_view plain;
        const char* cipher;
    } rc4[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
    };
    // RC4 works in place and its state moves on with each byte, so each vector needs a new object.
    for (const auto& c : rc4) {
        tq::Bytes data = crypto_test::bytes(c.plain);
        TqRc4(reinterpret_cast<const std::uint8_t*>(c.key.data()), c.key.size())
            .process(data.data(), data.size());
        EXPECT_EQ(crypto_test::toHex(data), c.cipher) << c.key;
    }
    // RFC 6229, 40-bit key: the keystream at offsets 0 and 4096, made in uneven pieces.
    const std::uint8_t key[] = {1, 2, 3, 4, 5};
    TqRc4 stream(key, sizeof key);
    // RC4 combines data and keystream by XOR, so zero bytes turn into the keystream itself. 4112
    // is 4096 + 16, which makes the last 16 bytes those at offset 4096.
    tq::Bytes keystream(4112, 0);
    stream.process(keystream.data(), 1000);
    // Continues the same object at byte 1000. The vectors match only if the state carries over
    // between calls.
    stream.process(keystream.data() + 1000, keystream.size() - 1000);
    EXPECT_EQ(crypto_test::toHex(tq::Bytes(keystream.begin(), keystream.begin() + 16)),
              "b2396305f03dc027ccc3524a0a1118a8");
    EXPECT_EQ(crypto_test::toHex(tq::Bytes(keystream.begin() + 4096, keystream.end())),
              "ff25b58995996707e51fbdf08b34d875");
}

TEST_F(EncryptUtilsFileTest, Sm4FilesFromTheOpensslToolDecipher) {
    // 4096 bytes of plain text make 4112 of cipher text: chunks of 2048, 2048
    // and 16, only the last of which carries padding.
    for (std::size_t size : {0, 1, 15, 16, 2047, 2048, 2049, 4096, 5000}) {
        SCOPED_TRACE(size);
        const tq::Bytes plain = crypto_test::randomBytes(size, static_cast<unsigned>(size));
        // The tool gets the first 16 bytes of the key text while decryptFile below gets all of it,
        // which shows that the rest is ignored.
        crypto_test::writeFile(dir_ / "cipher",
                               opensslEnc({"-sm4-ecb"}, plain, kKeyText.substr(0, 16)));
        ASSERT_TRUE(EncryptUtils::decryptFile(dir_ / "cipher", dir_ / "plain", kKeyText, kSm4));
        EXPECT_EQ(crypto_test::readFile(dir_ / "plain"), plain);
    }
}

TEST_F(EncryptUtilsFileTest, Rc4RestartsItsKeystreamEvery2048Bytes) {
    if (!rc4Available()) {
        GTEST_SKIP() << "the openssl tool offers no RC4 here";
    }
    // The cipher file is every 2048-byte piece enciphered on its own by the tool.
    const std::vector<std::string> rc4 = {"-rc4", "-provider", "legacy", "-provider", "default"};
    // Exactly 16 bytes, the key length the tool uses for -rc4, so it neither pads nor cuts the
    // key.
    const std::string_view key = "16-byte-rc4-key!";
    // Size 0 skips the inner loop and leaves an empty cipher file. RC4 accepts that and writes an
    // empty result, whereas SM4 refuses an empty file.
    for (std::size_t size : {0, 100, 2048, 4096, 5000}) {
        SCOPED_TRACE(size);
        const tq::Bytes plain = crypto_test::randomBytes(size, static_cast<unsigned>(size) + 1);
        tq::Bytes cipher;
        // Each run of the tool begins a new keystream. 5000 bytes are enciphered as pieces of
        // 2048, 2048 and 904.
        for (std::size_t offset = 0; offset < size; offset += 2048) {
            const auto piece = opensslEnc(
                rc4,
                tq::Bytes(plain.begin() + offset, plain.begin() + std::min(size, offset + 2048)),
                key);
            cipher.insert(cipher.end(), piece.begin(), piece.end());
        }
        crypto_test::writeFile(dir_ / "cipher", cipher);
        ASSERT_TRUE(EncryptUtils::decryptFile(dir_ / "cipher", dir_ / "plain", key, kRc4));
        EXPECT_EQ(crypto_test::readFile(dir_ / "plain"), plain);
    }
    // The key text ends at a zero byte.
    const std::string withZero = std::string(key) + '\0' + "ignored";
    crypto_test::writeFile(dir_ / "cipher", opensslEnc(rc4, crypto_test::bytes("short"), key));
    ASSERT_TRUE(EncryptUtils::decryptFile(dir_ / "cipher", dir_ / "plain", withZero, kRc4));
    EXPECT_EQ(crypto_test::readFile(dir_ / "plain"), crypto_test::bytes("short"));
}

// ECB with fixed padding has no random part, so both sides must produce identical cipher text, not
// merely text the other can read. A 15-byte input grows to 16 bytes and a 16-byte input to 32.
TEST_F(EncryptUtilsFileTest, AesInteroperatesWithTheOpensslToolBothWays) {
    const tq::Bytes key = crypto_test::bytes("aes-key-16-bytes");
    const std::string_view keyText = "aes-key-16-bytes";
    for (std::size_t size : {0, 15, 16, 65536}) {
        SCOPED_TRACE(size);
        const tq::Bytes plain = crypto_test::randomBytes(size, static_cast<unsigned>(size) + 2);
        const tq::Bytes ours = *EncryptUtils::encryptDataAES(plain, key);
        EXPECT_EQ(opensslEnc({"-aes-128-ecb"}, ours, keyText, true), plain);
        const tq::Bytes theirs = opensslEnc({"-aes-128-ecb"}, plain, keyText);
        EXPECT_EQ(theirs, ours);
        EXPECT_EQ(EncryptUtils::decryptDataAES(theirs, key), plain);
    }
}

TEST_F(EncryptUtilsFileTest, FailedDecryptionKeepsTheOldFileAndLeavesNoTrace) {
    const tq::Bytes plain = crypto_test::randomBytes(3000, 9);
    const tq::Bytes sm4 = opensslEnc({"-sm4-ecb"}, plain, kKeyText.substr(0, 16));
    crypto_test::writeFile(dir_ / "sm4", sm4);
    // 3000 bytes of plain text make 3008 of cipher text; one byte less is no longer a multiple of
    // 16.
    crypto_test::writeFile(dir_ / "truncated", tq::Bytes(sm4.begin(), sm4.end() - 1));
    crypto_test::writeFile(dir_ / "empty", {});
    // "plain" is listed because the old file is meant to remain. A leftover temporary file would
    // have another name and show up as stray.
    const std::set<std::string> made = {"sm4", "truncated", "empty", "plain"};
    const struct {
        const char* name;
        const char* source;
        // A std::string with an explicit length keeps a zero byte inside the key. That literal is
        // split after \0, as the digits 45 would otherwise join the octal escape. It gives 16
        // bytes, but just 4 before the zero.
        std::string key;
        int type;
        fs::path destination;
    } cases[] = {
        {"missing source", "missing", std::string(kKeyText), kSm4, dir_ / "plain"},
        {"short SM4 key", "sm4", "0123456789abcde", kSm4, dir_ / "plain"},
        {"SM4 key cut short by a zero byte", "sm4",
         std::string("0123\0"
                     "456789abcdef",
                     16),
         kSm4, dir_ / "plain"},
        {"empty SM4 file", "empty", std::string(kKeyText), kSm4, dir_ / "plain"},
        {"SM4 not whole blocks", "truncated", std::string(kKeyText), kSm4, dir_ / "plain"},
        {"SM4 wrong key: bad padding", "sm4", "fedcba9876543210", kSm4, dir_ / "plain"},
        {"empty RC4 key", "sm4", "", kRc4, dir_ / "plain"},
        {"destination folder missing", "sm4", std::string(kKeyText), kSm4,
         dir_ / "no-such-folder" / "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written again for every case, so that an earlier round cannot hide a damaged file.
        crypto_test::writeFile(dir_ / "plain", crypto_test::bytes("previous content"));
        // With the wrong key, the padding error appears at the end of the 3008 bytes, after a
        // first chunk of 2048 has been deciphered. Output must therefore not reach the destination
        // before the whole source has been accepted.
        EXPECT_FALSE(EncryptUtils::decryptFile(dir_ / c.source, c.destination, c.key, c.type));
        EXPECT_EQ(crypto_test::readFile(dir_ / "plain"), crypto_test::bytes("previous content"));
        EXPECT_TRUE(strayFiles(made).empty());
    }
    // The same file with the right key replaces the old content.
    ASSERT_TRUE(EncryptUtils::decryptFile(dir_ / "sm4", dir_ / "plain", kKeyText, kSm4));
    EXPECT_EQ(crypto_test::readFile(dir_ / "plain"), plain);
    EXPECT_TRUE(strayFiles(made).empty());
}

TEST(EncryptUtilsCipherTest, Sm4BlockRoutinesRefuseBadInput) {
    const tq::Bytes key = crypto_test::bytes("0123456789abcdef");
    // 15 bytes are not a whole block of 16.
    EXPECT_FALSE(EncryptUtils::sm4DecryptRaw(tq::Bytes(15), key).has_value());
    EXPECT_FALSE(
        EncryptUtils::sm4DecryptRaw(tq::Bytes(16), crypto_test::bytes("short")).has_value());
    // Padded cipher text has at least one block, even for empty plain text, so empty input is an
    // error and not an empty result.
    EXPECT_FALSE(EncryptUtils::sm4DecryptPadded({}, key).has_value());
}

}  // namespace
