// The resource bus over real connections to the dev server: its resource
// store (RC4 and SM4 resources), its HTTPS download server and the
// organisation's encrypted store in the test's home.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Resource/TqResourceBus.h"
#include "Platform/TqBase64.h"
#include "TqDB/Resource/TqDBResource.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqProtocol/Resource/TqResLoadInfo.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/EncryptUtils.h"
#include "e2e/TqE2eDemoUsers.h"
#include "e2e/TqE2eServiceClient.h"
#include "e2e/TqNetworkE2eFixture.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// The transfers ask the business layer's folders: the store's.
class TqPlatFolderDelegate final : public TqFakeServiceManagerDelegate {
public:
    explicit TqPlatFolderDelegate(TqPlatMgr& platMgr) : answers_(platMgr) {}
    // The six folder questions are passed on to answers_, which works from the test's own store
    // manager. The rest of the delegate stays as the fake base class has it.
    std::string onGetDownloadTempPathWithDomain(const std::string& d) override {
        return answers_.onGetDownloadTempPathWithDomain(d);
    }
    std::string onGetDownloadPathWithDomain(const std::string& d) override {
        return answers_.onGetDownloadPathWithDomain(d);
    }
    std::string onGetImagePathWithDomain(const std::string& d) override {
        return answers_.onGetImagePathWithDomain(d);
    }
    std::string onGetVoicePathWithDomain(const std::string& d) override {
        return answers_.onGetVoicePathWithDomain(d);
    }
    std::string onGetEncryptPathWithDomain(const std::string& d) override {
        return answers_.onGetEncryptPathWithDomain(d);
    }
    std::string onGetDecryptPathWithDomain(const std::string& d) override {
        return answers_.onGetDecryptPathWithDomain(d);
    }

private:
    TqPlatFolderAnswers answers_;
};

struct Downloaded {
    bool called = false;
    // 99 is a start value that differs from success (0), so a download that was not answered
    // cannot pass for a good one.
    std::int32_t code = 99;
    std::optional<TqModelResourceInfo> info;
    int progressCalls = 0;
};

// Holds one client, one store and one resource bus over them. Tests put resources on the server
// with seed(), fetch them with download(), and then block the server to show which results come
// from disk.
class BusinessResourceTest : public TqNetworkE2eTest {
protected:
    void SetUp() override {
        TqNetworkE2eTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        platMgr_ =
            std::make_unique<TqPlatMgr>(TqUserDefaults::standard(), std::getenv("XDG_DATA_HOME"));
        // The delegate needs the store manager and the client needs the delegate before its login,
        // which fixes the order of these steps.
        folders_ = std::make_shared<TqPlatFolderDelegate>(*platMgr_);
        client_ = std::make_unique<TqE2eServiceClient>(dnsCache_);
        client_->setDelegate(folders_);
        auto profile = this->profile(kAlpha, true);
        profile->updateInfo([&](TqOrgServerInfo& info) {
            info.serverIdentity = "alpha-01";
            // The download address comes from the running server's status and has to be in the
            // profile before the login and the organisation use it.
            info.serverAttr.resDownloadServer = server_.status().value("resourceServerUrl", "");
        });
        ASSERT_EQ(client_->login(kZhang, profile), 0);
        org_ = std::make_shared<LocalOrganization>(profile);
        platMgr_->setLoginMobile(kZhang);
        auto platform = platMgr_->createPlatformWithOrg(profile);
        ASSERT_TRUE(platform);
        platform->afterPlatformLogin();
        // Built last, because it works on the logged-in client and on the platform created above.
        bus_ = std::make_unique<TqResourceBus>(client_->manager(), *platMgr_);
    }
    void TearDown() override {
        // The bus goes before the client whose manager it uses. This also runs when SetUp stopped
        // early, where reset() on an empty pointer does nothing.
        bus_.reset();
        client_.reset();
        TqNetworkE2eTest::TearDown();
    }

    // A resource stored on the server, enciphered as asked.
    json seed(const std::string& id, const std::string& fileName, const std::string& mime,
              const std::string& cipher, const std::string& content) {
        // The content is sent as base64 because raw PNG bytes are not valid UTF-8 and so cannot
        // stand in a JSON string. The answer's md5 is that of the plain content, which lets tests
        // compare it with the deciphered file.
        json body = {{"domain", kAlpha},
                     {"resourceId", id},
                     {"fileName", fileName},
                     {"mimeType", mime},
                     {"cipher", cipher},
                     {"key", "0123456789abcdef"},
                     {"content", tq::base64Encode(tq::Bytes(content.begin(), content.end()))}};
        const auto answer = server_.control("POST", "/resources", body);
        EXPECT_EQ(answer.status, 200) << answer.body.dump();
        return answer.body;
    }
    Downloaded download(const std::string& id, std::int32_t type) {
        // Both callbacks share the result, so one that comes after the wait has run out still
        // writes to live memory. In that case the caller gets a copy with called false and code
        // 99.
        auto result = std::make_shared<Downloaded>();
        bus_->downloadResource(
            id, type, std::nullopt, org_,
            [result](std::int32_t code, auto, std::optional<TqModelResourceInfo> info) {
                result->called = true;
                result->code = code;
                result->info = std::move(info);
            },
            [result](double, std::uint64_t) { ++result->progressCalls; });
        EXPECT_TRUE(waitFor([&] { return result->called; }, std::chrono::seconds(60)));
        return *result;
    }
    // Any download from now on fails: what still succeeds came from disk.
    void refuseDownloads() {
        // The count of 99 is far above the few lookups the tests make afterwards, so the fault
        // does not run out midway.
        ASSERT_EQ(
            server_
                .control("POST", "/resources/faults",
                         {{"domain", kAlpha}, {"mode", "status"}, {"status", 500}, {"count", 99}})
                .status,
            200);
    }
    // A file that cannot be read gives an empty string, which then fails the comparison with the
    // server's checksum.
    static std::string md5(const std::string& path) {
        return EncryptUtils::fileMD5(path, 1 << 20).value_or("");
    }

    std::unique_ptr<TqPlatMgr> platMgr_;
    std::shared_ptr<TqPlatFolderDelegate> folders_;
    std::unique_ptr<TqE2eServiceClient> client_;
    std::shared_ptr<LocalOrganization> org_;
    std::unique_ptr<TqResourceBus> bus_;
};

TEST_F(BusinessResourceTest, EncipheredResourcesAreDecipheredNamedAndFoundAgainWithoutADownload) {
    // The length of 29 is given because the header contains zero bytes, and a plain C string would
    // end at the first of them. It covers the 8-byte signature, the chunk's length and name (8)
    // and the IHDR data (13). Width 0x10 and height 0x09 make the picture 16 by 9.
    const std::string png =
        std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x09\x08\x06\0\0\0", 29) +
        std::string(6000, 'p');
    const json picture = seed("e2e-pic-rc4", "合影.png", "image/png", "rc4", png);
    const std::string document(70000, 'd');
    // The name tries to climb three folders up, so using it as a path would put the file outside
    // the download folder.
    const json file = seed("e2e-doc-sm4", "../../../evil.txt", "text/plain", "sm4", document);

    const Downloaded gotPicture = download("e2e-pic-rc4", TqResLoadInfo::kPicture);
    ASSERT_EQ(gotPicture.code, 0);
    const std::string picturePath = gotPicture.info->localPath.value_or("");
    // For a folder path that ends in a slash, parent_path() just drops the slash, so both sides
    // name the folder itself.
    EXPECT_EQ(fs::path(picturePath).parent_path(), fs::path(platMgr_->decryptPath()).parent_path());
    EXPECT_EQ(md5(picturePath), picture["md5"]);

    const Downloaded gotFile = download("e2e-doc-sm4", TqResLoadInfo::kFile);
    ASSERT_EQ(gotFile.code, 0);
    const fs::path filePath = gotFile.info->localPath.value_or("");
    // The server's hostile name stays one name inside the download folder.
    EXPECT_EQ(filePath.parent_path(), fs::path(platMgr_->downloadFilesPath()).parent_path());
    // Each slash becomes an underscore while the dots stay: "../../../evil.txt" turns into
    // ".._.._.._evil.txt", a single file name.
    EXPECT_EQ(filePath.filename(), ".._.._.._evil.txt");
    EXPECT_EQ(md5(filePath), file["md5"]);
    EXPECT_FALSE(fs::exists(fs::path(platMgr_->downloadFilesPath()).parent_path().parent_path() /
                            "evil.txt"));

    refuseDownloads();
    // Found again: no transfer, no progress.
    struct Again {
        const char* id;
        std::int32_t type;
        std::string path;
    };
    for (const auto& [id, type, path] :
         {Again{"e2e-pic-rc4", TqResLoadInfo::kPicture, picturePath},
          Again{"e2e-doc-sm4", TqResLoadInfo::kFile, filePath.string()}}) {
        // Names the resource in a failure message, since both go through the same checks.
        SCOPED_TRACE(id);
        const Downloaded again = download(id, type);
        EXPECT_EQ(again.code, 0);
        // The progress callback belongs to a transfer, so zero calls together with code 0 show
        // that the file was found locally.
        EXPECT_EQ(again.progressCalls, 0);
        EXPECT_EQ(again.info->localPath, path);
        EXPECT_TRUE(bus_->syncCheckResourceExist(id, org_));
    }

    // The plain copy gone, the cipher text kept: deciphered again (SM4)
    // from disk, still without a transfer.
    fs::remove(filePath);
    const Downloaded recovered = download("e2e-doc-sm4", TqResLoadInfo::kFile);
    ASSERT_EQ(recovered.code, 0);
    // Compares the content and not the path, as the file has been written anew.
    EXPECT_EQ(md5(recovered.info->localPath.value_or("")), file["md5"]);

    // The picture as the windows get it: bytes and a size.
    std::optional<TqResourceImage> image;
    bool answered = false;
    // The callback writes to locals by reference and sets answered last, so the image is in place
    // when the wait ends. An answer without an image also ends the wait and is caught by the check
    // after it.
    bus_->getImageByResId("e2e-pic-rc4", true, org_, [&](std::optional<TqResourceImage> i) {
        image = std::move(i);
        answered = true;
    });
    ASSERT_TRUE(waitFor([&] { return answered; }));
    ASSERT_TRUE(image);
    // These are the two numbers from the IHDR header built at the top, so the size was read from
    // the deciphered bytes.
    EXPECT_EQ(image->size, (tq::TqImageSize{16, 9}));
}

TEST_F(BusinessResourceTest, AnUploadedPictureIsStoredAndItsCopyFoundWithoutADownload) {
    // The file lies in the store's own image folder before the upload, and that is the path the
    // later lookup has to return.
    const fs::path local = fs::path(platMgr_->imagePath()) / "截图.png";
    std::ofstream(local, std::ios::binary)
        << std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x04\0\0\0\x04\x08\x06\0\0\0", 29)
        << std::string(3000, 'u');
    TqModelResourceInfo info;
    info.resourceId = CoreUtils::getUUID();
    info.localPath = local.string();
    info.provider = "tq-pc";
    // Empty until the callback runs, which keeps "no answer yet" apart from the success code 0.
    std::optional<std::int32_t> code;
    double lastProgress = -1;
    bus_->uploadResourceInfo(
        info, org_, [&](std::int32_t c, auto, auto) { code = c; },
        [&](double percent) { lastProgress = percent; });
    ASSERT_TRUE(waitFor([&] { return code.has_value(); }, std::chrono::seconds(60)));
    ASSERT_EQ(*code, 0);
    // Checks the upper bound alone: the value stays at -1 if no progress is reported, and that is
    // accepted too.
    EXPECT_LE(lastProgress, 100.0);
    const json stored =
        server_.control("GET", "/resources/" + *info.resourceId + "?domain=" + kAlpha).body;
    // The server's checksum matches the plain local file, so the content arrived whole.
    EXPECT_EQ(stored["md5"], md5(local.string()));
    // No file name was set in info, so this one has to come from the last part of the local path.
    EXPECT_EQ(stored["fileName"], "截图.png");

    refuseDownloads();
    const Downloaded again = download(*info.resourceId, TqResLoadInfo::kPicture);
    EXPECT_EQ(again.code, 0);
    EXPECT_EQ(again.progressCalls, 0);
    // The lookup gives back the uploaded original itself, not a second copy in another folder.
    EXPECT_EQ(again.info->localPath, local.string());
}

}  // namespace
