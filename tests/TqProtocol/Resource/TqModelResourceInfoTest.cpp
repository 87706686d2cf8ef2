/*
 * Checks the resource description on its own, without any service: its JSON form, the choice
 * between plain and stored size and digest, the refresh from another description, the test for a
 * complete file on disk and the description of a local file. The file tests write small files into
 * the fixture's home folder and compare them with known lengths and digests.
 */
#include "TqProtocol/Resource/TqModelResourceInfo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "TqProtocol/Util/ObjectFastJson.h"
#include "support/TqTestHome.h"

namespace {

using json = nlohmann::ordered_json;

// MD5 of "hello": worked out once, apart from the code under test.
constexpr const char* kHelloMd5 = "5d41402abc4b2a76b9719d911017c592";

class TqModelResourceInfoTest : public TqTestHome {
protected:
    std::string write(const std::string& name, const std::string& content) {
        const auto path = home() / name;
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement, before a test reads it. Binary mode keeps the length equal to that of
        // content.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
};

TEST_F(TqModelResourceInfoTest, JsonUsesTheMemberNamesAndLeavesNilOut) {
    const auto info = tq::fromJson<TqModelResourceInfo>(json::parse(
        R"({"resourceId":"R1","mimeType":"image/png","size":5,"md5":"abc","isEncrypted":1,)"
        R"("cipherAlgorithm":5,"fileSize":16,"fileMd5":"def","resUrl":"/res/file/R1",)"
        R"("unknown":"ignored"})"));
    EXPECT_EQ(info.resourceId, "R1");
    EXPECT_EQ(info.cipherAlgorithm, 5);
    EXPECT_EQ(info.fileSize, 16u);
    // Compares text and therefore also the order, which is the model's own: resUrl came last but
    // one among the known keys' neighbours in no special place, yet is written before fileSize.
    // Zero times are written, unset optional members are not.
    EXPECT_EQ(tq::toJson(info).dump(),
              R"({"resourceId":"R1","mimeType":"image/png","size":5,"md5":"abc",)"
              R"("createTime":0,"modifyTime":0,"isEncrypted":1,"cipherAlgorithm":5,)"
              R"("resUrl":"/res/file/R1","fileSize":16,"fileMd5":"def"})");
}

TEST_F(TqModelResourceInfoTest, DownloadSizeAndDigestAreTheStoredFilesWhenEnciphered) {
    TqModelResourceInfo info;
    info.size = 5;
    info.md5 = "plain";
    info.fileSize = 16;
    info.fileMd5 = "stored";
    EXPECT_EQ(info.downloadSize(), 5u);
    EXPECT_EQ(info.downloadMd5(), "plain");
    // Both pairs are filled in from the start, so this flag alone switches the answers from 5 and
    // "plain" to 16 and "stored".
    info.isEncrypted = 1;
    EXPECT_EQ(info.downloadSize(), 16u);
    EXPECT_EQ(info.downloadMd5(), "stored");
}

TEST_F(TqModelResourceInfoTest, ARefreshKeepsIdentityKeyLocalPathAndDisplaySize) {
    TqModelResourceInfo local;
    local.resourceId = "local-id";
    local.cipherKey = "k";
    local.localPath = "/tmp/x";
    local.displaySize = "{10, 20}";
    local.fileName = "old.png";
    // The server's description also sets the four members that must survive, each to another
    // value, so taking one over by mistake would show.
    TqModelResourceInfo server = tq::fromJson<TqModelResourceInfo>(json::parse(
        R"({"resourceId":"server-id","mimeType":"image/png","uri":"u","fileName":"new.png",)"
        R"("systemFileName":"s","filePath":"p","size":9,"md5":"m","createTime":1,)"
        R"("modifyTime":2,"isEncrypted":1,"cipherAlgorithm":5,"resUrl":"r","fileSize":16,)"
        R"("fileMd5":"f","provider":"app","recordDomain":"alpha.example","cipherKey":"",)"
        R"("localPath":"/elsewhere","displaySize":"{1, 1}"})"));
    local.copyFromOther(server);
    // Starting from the server's copy covers the other members in one comparison. A member added
    // to the model needs a value in the JSON above, or a forgotten copy would go unnoticed.
    TqModelResourceInfo expected = server;
    expected.resourceId = "local-id";
    expected.cipherKey = "k";
    expected.localPath = "/tmp/x";
    expected.displaySize = "{10, 20}";
    EXPECT_EQ(local, expected);
    const TqModelResourceInfo before = local;
    // Copying from itself must change nothing.
    local.copyFromOther(local);
    EXPECT_EQ(local, before);
}

TEST_F(TqModelResourceInfoTest, TheCompletenessTestChecksPathThenFileThenLengthThenExactDigest) {
    TqModelResourceInfo info;
    info.size = 5;
    info.md5 = kHelloMd5;
    const std::string hello = write("hello.txt", "hello");
    struct Case {
        const char* what;
        std::string path;
        std::uint64_t size;
        std::string md5;
        bool complete;
    };
    const std::string upper = "5D41402ABC4B2A76B9719D911017C592";
    // "jello" has 5 bytes like "hello", so it passes the length test and only the digest can
    // refuse it.
    const Case cases[] = {
        {"the file", hello, 5, kHelloMd5, true},
        {"an empty path", "", 5, kHelloMd5, false},
        {"nothing there", (home() / "missing").string(), 5, kHelloMd5, false},
        {"a folder", home().string(), 5, kHelloMd5, false},
        {"another length", write("longer.txt", "hello!"), 5, kHelloMd5, false},
        {"another digest", write("jello.txt", "jello"), 5, kHelloMd5, false},
        {"the digest in capitals", hello, 5, upper, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TqModelResourceInfo plain;
        plain.size = c.size;
        plain.md5 = c.md5;
        EXPECT_EQ(plain.checkResFileExist(c.path), c.complete);
        // The same file as the download of an enciphered resource.
        TqModelResourceInfo stored;
        stored.isEncrypted = 1;
        // The plain size and digest are wrong on purpose, so the download check succeeds only if
        // it reads fileSize and fileMd5.
        stored.size = 1;
        stored.md5 = "other";
        stored.fileSize = c.size;
        stored.fileMd5 = c.md5;
        EXPECT_EQ(stored.checkDownloadFileExist(c.path), c.complete);
        // Holds for every case, since no path here leads to a file of 1 byte.
        EXPECT_FALSE(stored.checkResFileExist(c.path)) << "the plain file is another one";
    }
}

TEST_F(TqModelResourceInfoTest, ALocalFileIsDescribedWithANewIdButNoDigest) {
    EXPECT_EQ(TqModelResourceInfo::generateResInfo((home() / "missing.png").string()),
              std::nullopt);
    const auto path = write("photo.png", "hello");
    const auto info = TqModelResourceInfo::generateResInfo(path);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->resourceId->size(), 36u);
    // Describing the same file again gives another id, so the id depends on neither path nor
    // content.
    EXPECT_NE(info->resourceId, TqModelResourceInfo::generateResInfo(path)->resourceId);
    // Must come from the file name, as the content is just the text "hello".
    EXPECT_EQ(info->mimeType, "image/png");
    EXPECT_EQ(info->fileName, "photo.png");
    EXPECT_EQ(info->size, 5u);
    EXPECT_EQ(info->localPath, path);
    // The digest is left unset, so code that needs one has to work it out separately.
    EXPECT_EQ(info->md5, std::nullopt);
    EXPECT_EQ(info->fileSize, 0u);
}

}  // namespace
