/*
 * Checks the helpers below the logger by their exact results: folder walks, merging of
 * half-written files, percent escapes, encryption, digests, JSON and HTTP requests. The file tests
 * work in a test home, while the others call plain functions and need no setup. Encryption is
 * tested from the bottom up, first the bare key stream and then the records built from a length
 * and encrypted content. Many expected values are literals, so a change to a stored or transmitted
 * format shows up here.
 */
#include "TqLogger/TqLoggerUtils.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "TqLogger/DataTqLogger.h"
#include "TqLogger/DictionaryTqLogger.h"
#include "TqLogger/StringTqLogger.h"
#include "TqLogger/TqArcFour.h"
#include "support/TqTestHome.h"

namespace fs = std::filesystem;

namespace {

class TqLoggerUtilsTest : public TqTestHome {
protected:
    // Creates missing parent folders and replaces earlier content. Binary mode keeps the bytes as
    // given.
    static void writeFile(const fs::path& path, const std::string& content) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    // A file that cannot be opened reads as an empty string, so a test that cares about existence
    // has to check it separately.
    static std::string readFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Collects paths relative to the folder in a set, since a directory walk has no fixed order.
    // The callback returns true to keep the walk going.
    std::set<std::string> walk(const fs::path& folder, const std::string& filter, int type) {
        std::set<std::string> seen;
        TqLoggerUtils::enumerateDir(folder.string(), filter, type, [&](const std::string& path) {
            seen.insert(fs::path(path).lexically_relative(folder).string());
            return true;
        });
        return seen;
    }
};

tq::Bytes bytes(std::string_view text) { return tq::Bytes(text.begin(), text.end()); }

// Writes two digits for each byte, the upper half first, so 0x0A becomes 0A with its zero kept.
std::string hex(const tq::Bytes& data) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (auto b : data) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

TEST_F(TqLoggerUtilsTest, FoldersLiveInTheApplicationsOwnFolders) {
    // The closing slash is part of the result, so a file name can be appended directly.
    EXPECT_EQ(TqLoggerUtils::getCacheLogPath(), (home() / ".cache/Tuqora/TqLogger/").string());
    EXPECT_EQ(TqLoggerUtils::getLogPath(), (home() / ".local/share/Tuqora/TqLogger/").string());
    EXPECT_FALSE(TqLoggerUtils::devicePlatform().empty());
}

TEST_F(TqLoggerUtilsTest, CreatingFoldersAndFilesAnswersWhatExists) {
    const fs::path folder = home() / "a/b";
    // Creates the missing parent a along with b. The rest of the test needs the folder, so a
    // failure stops it here.
    ASSERT_TRUE(TqLoggerUtils::createDir(folder.string()));
    writeFile(folder / "kept", "x");
    // A folder that is already there counts as success, and its content is left alone.
    EXPECT_TRUE(TqLoggerUtils::createDir(folder.string()));
    EXPECT_EQ(readFile(folder / "kept"), "x");

    EXPECT_FALSE(TqLoggerUtils::creatFile(folder.string()));  // a folder is there
    EXPECT_TRUE(TqLoggerUtils::creatFile((folder / "new").string()));
    EXPECT_TRUE(TqLoggerUtils::fileExist((folder / "new").string()));
    // Each of the two checks also looks at the kind of entry: a folder is no file, and a file is
    // no folder.
    EXPECT_FALSE(TqLoggerUtils::fileExist(folder.string()));
    EXPECT_TRUE(TqLoggerUtils::dirExist(folder.string()));
    EXPECT_FALSE(TqLoggerUtils::dirExist((folder / "kept").string()));
}

TEST_F(TqLoggerUtilsTest, WalkingFiltersOnThePathRelativeToTheFolder) {
    const fs::path log = home() / "Log";
    writeFile(log / "log_20240501.xlog", "1");
    writeFile(log / "cache/log_20240502.xlog", "2");
    writeFile(log / "cache/log.mmap2", "3");
    writeFile(log / "notes.txt.tmp", "4");
    writeFile(log / ".DS_Store", "5");

    // Type 0 keeps the paths that contain the filter, in subfolders too.
    EXPECT_EQ(walk(log, "xlog", 0),
              (std::set<std::string>{"log_20240501.xlog", "cache/log_20240502.xlog"}));
    // Type 1 turns the filter round and drops the paths that contain it. The folder cache is
    // reported as well, and .DS_Store is left out although it does not contain tmp. Were the whole
    // path compared, a home somewhere below /tmp would lose every entry.
    EXPECT_EQ(walk(log, "tmp", 1),
              (std::set<std::string>{"log_20240501.xlog", "cache", "cache/log_20240502.xlog",
                                     "cache/log.mmap2"}));
    int calls = 0;
    TqLoggerUtils::enumerateDir(log.string(), "", 0, [&](const std::string&) {
        ++calls;
        // Returning false ends the whole walk after the first entry.
        return false;
    });
    EXPECT_EQ(calls, 1);
}

TEST_F(TqLoggerUtilsTest, ClosingWritingFilesRenamesOrAppends) {
    const fs::path stat = home() / "StatData";
    // There is no finished file for this day, so a rename is enough. The next day has one, and its
    // .tmp content goes to the end of it.
    writeFile(stat / "2024-05-01.txt.tmp", "new");
    writeFile(stat / "2024-05-02.txt", "old+");
    writeFile(stat / "2024-05-02.txt.tmp", "more");

    std::set<std::string> handed;
    // The callback is given the finished name without .tmp, after the content has been brought
    // together.
    TqLoggerUtils::processReadAndWriteFileWithDir(stat.string(), [&](const std::string& path) {
        handed.insert(fs::path(path).filename().string());
        return true;
    });
    EXPECT_EQ(handed, (std::set<std::string>{"2024-05-01.txt", "2024-05-02.txt"}));
    EXPECT_EQ(readFile(stat / "2024-05-01.txt"), "new");
    EXPECT_EQ(readFile(stat / "2024-05-02.txt"), "old+more");
    EXPECT_FALSE(fs::exists(stat / "2024-05-02.txt.tmp"));
}

TEST_F(TqLoggerUtilsTest, AppendNeedsAnExistingDestination) {
    // Long enough that a copy made in small pieces has to loop; the result must be 1 + 10000
    // bytes.
    writeFile(home() / "src", std::string(10000, 'a'));
    // A missing destination is not created. This has to run before dst is written below.
    EXPECT_FALSE(TqLoggerUtils::append((home() / "src").string(), (home() / "dst").string()));
    writeFile(home() / "dst", "b");
    EXPECT_TRUE(TqLoggerUtils::append((home() / "src").string(), (home() / "dst").string()));
    EXPECT_EQ(readFile(home() / "dst"), "b" + std::string(10000, 'a'));
}

TEST(TqLoggerUtilsText, PercentEscapingKeepsOnlyUnreservedCharacters) {
    // The space is byte 0x20 and the slash 0x2F, which gives %20 and %2F.
    EXPECT_EQ(TqLoggerUtils::encodeToPercentEscapeString("a b/c"), "a%20b%2Fc");
    EXPECT_EQ(TqLoggerUtils::encodeToPercentEscapeString("!*'();:@&=+$,/?%#[]"),
              "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D");
    EXPECT_EQ(TqLoggerUtils::encodeToPercentEscapeString("Az09-_.~"), "Az09-_.~");
    // Escapes work on UTF-8 bytes, so this one character of three bytes becomes three escapes.
    EXPECT_EQ(TqLoggerUtils::encodeToPercentEscapeString("文"), "%E6%96%87");
}

TEST(TqLoggerUtilsText, RandomTextIsLettersAndDigits) {
    const std::string text = tq::log_random(32);
    ASSERT_EQ(text.size(), 32u);
    for (char c : text) {
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can hold.
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << c;
    }
    // Two equal draws of 32 characters are too unlikely to disturb the test.
    EXPECT_NE(tq::log_random(32), text);
    EXPECT_EQ(tq::log_random(0), "");
    EXPECT_EQ(tq::log_random(-3), "");
}

TEST(TqLoggerUtilsCrypto, ArcFourGivesThePublishedKeyStreams) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    for (const Case& c :
         {Case{"Key", "Plaintext", "BBF316E8D940AF0AD3"}, Case{"Wiki", "pedia", "1021BF0420"},
          Case{"Secret", "Attack at dawn", "459448701A190F4FA514250A38D4"}}) {
        // Encrypting changes the state, so each case starts with one of its own.
        std::array<std::int32_t, kTqArcFourStateSize> state{};
        CRYPT_ArcFourSetup(state.data(), reinterpret_cast<const std::uint8_t*>(c.key),
                           static_cast<std::uint32_t>(std::strlen(c.key)));
        tq::Bytes data = bytes(c.plain);
        // In two calls: the state carries on between them.
        CRYPT_ArcFourCrypt(state.data(), data.data(), 2);
        // Goes on at the third byte with the same state. A new setup here would restart the key
        // stream and spoil everything after the first two bytes.
        CRYPT_ArcFourCrypt(state.data(), data.data() + 2,
                           static_cast<std::uint32_t>(data.size() - 2));
        EXPECT_EQ(hex(data), c.cipher) << c.key;
    }
}

TEST(TqLoggerUtilsCrypto, RecordsCarryTheirLengthAndReadBackInOrder) {
    // The escape \xFF ends before the k only because k is no hex digit; a letter from a to f there
    // would be read as part of it.
    const std::string key = "k\x01\xFFkey";
    const tq::Bytes first = TqLoggerUtils::encryptData(bytes("{\"a\":1}\n"), key);
    // Nine decimal digits come first, unencrypted, then the content at its own length: the text is
    // 8 bytes, so the record has 17.
    ASSERT_EQ(first.size(), 9u + 8u);
    EXPECT_EQ(std::string(first.begin(), first.begin() + 9), "000000008");
    EXPECT_NE(tq::Bytes(first.begin() + 9, first.end()), bytes("{\"a\":1}\n"));

    tq::Bytes file = first;
    const tq::Bytes second = TqLoggerUtils::encryptData(bytes("second"), key);
    file.insert(file.end(), second.begin(), second.end());
    // Records simply follow one another, and reading joins their contents without a separator.
    EXPECT_EQ(TqLoggerUtils::decryptData(file, key), bytes("{\"a\":1}\nsecond"));

    // A damaged length ends the reading; what came before stays.
    tq::Bytes damaged = file;
    // Turns the second record's length 000000006 into 000x00006.
    damaged[first.size() + 3] = 'x';
    EXPECT_EQ(TqLoggerUtils::decryptData(damaged, key), bytes("{\"a\":1}\n"));
    tq::Bytes tooLong = first;
    // The length now claims 9 bytes where 8 follow. Such a record is dropped whole, not cut to
    // what is there.
    tooLong[8] = '9';
    EXPECT_TRUE(TqLoggerUtils::decryptData(tooLong, key).empty());
    EXPECT_TRUE(TqLoggerUtils::decryptData(bytes("0000"), key).empty());
    EXPECT_TRUE(TqLoggerUtils::decryptData(bytes("000000000"), key).empty());
}

TEST(TqLoggerUtilsCrypto, DigestsAndAes) {
    EXPECT_EQ(tq::log_md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // The salted digest's constants are fixed for good: this value guards them.
    EXPECT_EQ(tq::log_md5Salt("native-id-1"), tq::log_ase256("native-id-1"));
    EXPECT_EQ(tq::log_md5Salt("native-id-1"), "b12421561e9b97d17942acd0b8d41421");
    EXPECT_NE(tq::log_md5Salt("native-id-2"), tq::log_md5Salt("native-id-1"));

    // The content is 32 bytes, two full blocks, and still gets a third: 32 + 16 = 48.
    const auto sealed =
        tq::log_aes256Encrypt(bytes(std::string(32, 'r')), "0123456789abcdef-ignored");
    ASSERT_TRUE(sealed);
    EXPECT_EQ(sealed->size(), 48u);  // a full block of padding
    // Only the first 16 bytes of the key count, whatever the function's name suggests. Equal
    // results from separate calls also mean that nothing random goes into the encryption.
    EXPECT_EQ(tq::log_aes256Encrypt(bytes("x"), "0123456789abcdefXYZ"),
              tq::log_aes256Encrypt(bytes("x"), "0123456789abcdef"));
    // A short key is filled with zero bytes.
    EXPECT_EQ(tq::log_aes256Encrypt(bytes("x"), "short"),
              tq::log_aes256Encrypt(bytes("x"), std::string("short") + std::string(11, '\0')));
}

TEST(TqLoggerUtilsData, Base64AndJsonHelpers) {
    // Characters outside the Base64 alphabet are skipped, so this reads as aGVsbG8=.
    EXPECT_EQ(tq::dataWithBase64EncodingString("aGVs\nbG8*#="), bytes("hello"));
    EXPECT_EQ(tq::log_base64Encoding(bytes("hello")), "aGVsbG8=");
    EXPECT_EQ(tq::log_base64Encoding({}), "");
    // The view needs its explicit length to carry the zero byte at all; the conversion then stops
    // there and returns ab.
    EXPECT_EQ(tq::log_utf8(std::string_view("ab\0cd", 5)), bytes("ab"));

    auto value = tq::log_json(R"({"a":null,"b":{"c":null,"d":[null,{"e":null,"f":1}]}})");
    ASSERT_TRUE(value);
    // Object members that are null disappear at any depth, but a null in an array stays, so the
    // other elements keep their positions.
    EXPECT_EQ(tq::log_jsonData(*value), R"({"b":{"d":[null,{"f":1}]}})");
    EXPECT_FALSE(tq::log_json("{broken"));
    EXPECT_FALSE(tq::log_jsonValue(bytes("")));
    EXPECT_EQ(*tq::log_jsonValue(bytes("[1]")), nlohmann::json::array({1}));
}

TEST(TqLoggerUtilsRequests, MultipartUploadHasTheFixedShape) {
    const auto request = TqLoggerUtils::formDataPostRequestWithURL(
        "http://logs/upload?type=1", bytes("DATA"), "file", "log_20240501.xlog", true);
    const std::string body(request.body.begin(), request.body.end());
    EXPECT_EQ(body,
              "--0xKhTmLbOuNdArY\r\n"
              "Content-Disposition: form-data; name=\"file\"; filename=\"log_20240501.xlog\"\r\n"
              "Content-Type: txt\r\n\r\n"
              "DATA\r\n--0xKhTmLbOuNdArY--\r\n");
    EXPECT_EQ(request.method, "POST");
    // The header is found under a lower-case name, so lookup ignores case.
    EXPECT_EQ(request.header("content-type"), "multipart/form-data; boundary=0xKhTmLbOuNdArY");
    EXPECT_EQ(request.header("Content-Disposition"),
              "name = \"file\"; filename = \"log_20240501.xlog\"");
    // Counts the whole body with its boundary lines, not just the four bytes of DATA.
    EXPECT_EQ(request.header("Content-Length"), std::to_string(body.size()));
    EXPECT_FALSE(request.handleCookies);

    // Without a URL there is no request at all, so callers have to test the result.
    EXPECT_FALSE(TqLoggerUtils::jsonPostRequestWithURL(std::nullopt, nlohmann::json::object()));
    const auto json = TqLoggerUtils::jsonPostRequestWithURL("http://stat/x", {{"a", 1}});
    ASSERT_TRUE(json);
    EXPECT_EQ(json->header("Content-Type"), "application/json");
    EXPECT_EQ(std::string(json->body.begin(), json->body.end()), R"({"a":1})");
}

}  // namespace
