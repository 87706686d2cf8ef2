/*
 * Checks how files are stored, described, copied, deciphered and fetched, through the resource
 * service on one side and signed HTTPS addresses on the other. The fixture logs in one client
 * whose profile carries the resource server's address, and small helpers turn the asynchronous
 * calls into plain return values. Test files are generated bytes, so whatever comes back can be
 * compared byte by byte or by digest. Refusals are checked by state code beside the matching
 * success.
 */
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "TqProtocol/Resource/TqHttpOperation.h"
#include "TqProtocol/Resource/TqReqResource.h"
#include "TqProtocol/Resource/TqResNetMgr.h"
#include "TqProtocol/Resource/TqResourcePackets.h"
#include "TqProtocol/Util/EncryptUtils.h"
#include "TqProtocol/Util/URLHelper.h"
#include "e2e/TqE2eCompletion.h"
#include "e2e/TqE2eDemoUsers.h"
#include "e2e/TqE2eServiceClient.h"
#include "e2e/TqNetworkE2eFixture.h"
#include "support/TqHttpCapture.h"
#include "support/TqTestHome.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// Used both to cut uploads and to ask for downloads, so the sizes expected in the tests follow
// from it.
constexpr std::uint64_t kPart = 1048576;

// The term i / 1000 keeps the parts of a file different. Without it the bytes would repeat every
// 256, and as a part's length is a multiple of 256, swapped parts would go unnoticed. With seed 9
// the first bytes of parts 0, 1 and 2 are 9, 33 and 58.
tq::Bytes bytesOf(std::size_t length, std::uint8_t seed) {
    tq::Bytes out(length);
    for (std::size_t i = 0; i < length; ++i) {
        out[i] = static_cast<std::uint8_t>(i * 7 + seed + i / 1000);
    }
    return out;
}

std::string md5Hex(const tq::Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (auto b : EncryptUtils::getDataMD5Data(bytes)) {
        // High half first, then the low one, in lower case: the byte 0xAF becomes "af". The
        // results are compared as strings with the server's digests, so the case matters.
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// A file's description as an uploader makes it.
TqModelResourceInfo fileInfo(const std::string& id, const std::string& name,
                             const std::string& mime, std::uint64_t size) {
    // The digest is left unset here; tests that want it checked fill in md5 themselves.
    TqModelResourceInfo info;
    info.resourceId = id;
    info.fileName = name;
    info.mimeType = mime;
    info.provider = "tq-pc";
    info.size = size;
    return info;
}

// The resource service and the domain's transfer manager over the real
// connections, against the dev server's resource store and its HTTPS
// resource server.
class ResourceServiceTest : public TqNetworkE2eTest {
protected:
    void SetUp() override {
        TqNetworkE2eTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        client_ = std::make_unique<TqE2eServiceClient>(dnsCache_);
        org_ = profile(kAlpha, true);
        const std::string resourceServer = server_.status().value("resourceServerUrl", "");
        ASSERT_FALSE(resourceServer.empty());
        // The profile must be complete before the login below, which uses it. The download address
        // comes from the running server's status rather than from a constant.
        org_->updateInfo([&](TqOrgServerInfo& info) {
            info.serverIdentity = "alpha-01";
            info.serverAttr.resDownloadServer = resourceServer;
        });
        ASSERT_EQ(client_->login(kZhang, org_), 0);
        service_ = client_->manager().findService<TqReqResource>();
        ASSERT_NE(service_, nullptr);
    }
    // Runs even when SetUp stopped early, so each step copes with things not made yet. The client
    // goes first, before its folder and whatever the base class takes down; the error code keeps a
    // failed removal from throwing.
    void TearDown() override {
        client_.reset();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        TqNetworkE2eTest::TearDown();
    }

    std::shared_ptr<TqRespPostResource> post(const tq::Bytes& bytes, TqModelResourceInfo info) {
        TqE2eCompletion<TqRespPostResource> answer;
        service_->postResourceData(bytes, info, kAlpha, answer.callback());
        return answer.get();
    }
    // Looks a file up by id or by digest; callers give one and leave the other empty.
    std::shared_ptr<TqRespQueryResourceInfo> query(std::optional<std::string> id,
                                                   std::optional<std::string> md5) {
        TqE2eCompletion<TqRespQueryResourceInfo> answer;
        service_->queryResourceInfo(id, md5, kAlpha, answer.callback());
        return answer.get();
    }
    std::shared_ptr<TqRespGetPartResource> part(const std::string& id, std::uint64_t position,
                                                std::uint64_t length) {
        TqE2eCompletion<TqRespGetPartResource> answer;
        service_->getPartResource(id, position, length, kAlpha, answer.callback());
        return answer.get();
    }
    // The stored file, fetched over the socket in parts of 1 MiB as a
    // download worker fetches it; the answer that ends the loop is checked.
    tq::Bytes fetchParts(const std::string& id, std::uint64_t size) {
        tq::Bytes out;
        // The bytes collected so far are also the next position. For 2500000 bytes the requests
        // are 1048576, 1048576 and 402848 long.
        while (out.size() < size) {
            const auto answer =
                part(id, out.size(), std::min<std::uint64_t>(kPart, size - out.size()));
            EXPECT_EQ(answer->stateCode, 0);
            // Without this break a failed or empty answer would leave the position where it is and
            // the loop would never end.
            if (answer->stateCode != 0 || answer->getAttachData().empty()) {
                break;
            }
            const auto& bytes = answer->getAttachData();
            EXPECT_EQ(answer->md5, md5Hex(bytes));
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
        // Asking at the very end of the file gives state 804, not a success without data, so a
        // worker can tell the end from an empty part.
        EXPECT_EQ(part(id, size, kPart)->stateCode, 804) << "nothing left: the transfer is done";
        return out;
    }
    // The path must start with a slash, since it is simply appended to the server's address. The
    // signature is made from the logged-in organisation's signing data.
    std::string signedUrl(const std::string& path) {
        TqQueryParams params;
        return *URLHelper::TuqoraSecureUrlWithNoEncoding(
            params, server_.status().value("resourceServerUrl", "") + path, org_->urlSigningInfo());
    }
    // Gives null if the service manager's transfer manager is of another type.
    std::shared_ptr<TqResNetMgr> manager() {
        return std::dynamic_pointer_cast<TqResNetMgr>(client_->manager().getResNetMgr(kAlpha));
    }

    // Made anew for each test, as every test has its own fixture object, and removed in TearDown.
    const fs::path folder_ = tqMakeTempDir("tq-resources-");
    std::unique_ptr<TqE2eServiceClient> client_;
    std::shared_ptr<TqOrganization> org_;
    std::shared_ptr<TqReqResource> service_;
};

TEST_F(ResourceServiceTest, AWholeFileIsStoredFoundByIdOrDigestAndReadBackInParts) {
    const tq::Bytes file = bytesOf(2500000, 3);
    auto info = fileInfo("R-whole", "季度报表.xlsx", "application/vnd.ms-excel", file.size());
    const auto stored = post(file, info);
    ASSERT_EQ(stored->stateCode, 0) << stored->stateDesc.value_or("");
    EXPECT_EQ(stored->resourceInfo.resourceId, "R-whole");
    // The description was sent without a digest, so the one in the answer was not copied from the
    // request.
    EXPECT_EQ(stored->resourceInfo.md5, md5Hex(file));
    EXPECT_EQ(stored->resourceInfo.size, file.size());
    EXPECT_EQ(stored->resourceInfo.provider, "tq-pc");

    EXPECT_EQ(query("R-whole", std::nullopt)->resourceInfo.fileName, "季度报表.xlsx");
    EXPECT_EQ(query(std::nullopt, md5Hex(file))->resourceInfo.resourceId, "R-whole");
    EXPECT_EQ(query("R-missing", std::nullopt)->stateCode, 800);
    // Two full parts cover 2097152 of the 2500000 bytes, which leaves 402848 although a full part
    // is asked for.
    EXPECT_EQ(part("R-whole", 2 * kPart, kPart)->getAttachData().size(), 402848u)
        << "the last part is the rest";
    EXPECT_EQ(fetchParts("R-whole", file.size()), file);

    // The bytes and the id stay the same and only the digest is wrong, so state 802 can only come
    // from the comparison.
    info.md5 = "00000000000000000000000000000000";
    EXPECT_EQ(post(file, info)->stateCode, 802) << "a whole file must match its digest";
}

TEST_F(ResourceServiceTest, PartsAreListedAndJoinedInTheirNumbersOrder) {
    const tq::Bytes file = bytesOf(2 * kPart + 402848, 9);
    auto whole = fileInfo("R-parts", "项目计划书.pdf", "application/pdf", file.size());
    // The parts are sent out of order on purpose, so joining them in the order of arrival would
    // give a wrong file.
    for (std::uint64_t n : {2u, 0u, 1u}) {
        // A copy of the whole file's description: size stays that of the whole file, not of the
        // part, and the digest is still unset at this point.
        TqModelResourceInfo part = whole;
        part.resourceId = "R-parts@" + std::to_string(n);
        const auto begin = file.begin() + static_cast<long>(n * kPart);
        // The last part runs to the end of the file, since a full part from there would go past
        // it.
        const auto end = n == 2 ? file.end() : begin + static_cast<long>(kPart);
        const auto answer = post(tq::Bytes(begin, end), part);
        ASSERT_EQ(answer->stateCode, 0);
        EXPECT_EQ(answer->resourceInfo.resourceId, part.resourceId);
    }
    TqE2eCompletion<TqRespQueryPartsResourceInfo> listed;
    service_->queryPartsResourceInfo("R-parts", kAlpha, listed.callback());
    ASSERT_EQ(listed.get()->resourceInfoList.size(), 3u);

    TqE2eCompletion<TqRespCompletePartResource> gap;
    whole.md5 = md5Hex(file);
    // The digest is the right one for the whole file, so the refusal is about the gap: part 1 is
    // missing between 0 and 2.
    service_->completePartResource(whole, {"R-parts@0", "R-parts@2"}, kAlpha, gap.callback());
    EXPECT_EQ(gap.get()->stateCode, 803) << "a part left out";

    TqE2eCompletion<TqRespCompletePartResource> joined;
    service_->completePartResource(whole, {"R-parts@2", "R-parts@0", "R-parts@1"}, kAlpha,
                                   joined.callback());
    ASSERT_EQ(joined.get()->stateCode, 0) << "the service sends the ids in order";
    EXPECT_EQ(joined.get()->resourceInfo.md5, md5Hex(file));
    EXPECT_EQ(fetchParts("R-parts", file.size()), file);

    TqE2eCompletion<TqRespCompletePartResource> wrongDigest;
    // All three parts are named this time, leaving the digest, made from a single other byte, as
    // the only thing wrong.
    whole.md5 = md5Hex(bytesOf(1, 0));
    service_->completePartResource(whole, {"R-parts@0", "R-parts@1", "R-parts@2"}, kAlpha,
                                   wrongDigest.callback());
    EXPECT_EQ(wrongDigest.get()->stateCode, 802);
}

TEST_F(ResourceServiceTest, ACopyTakesANewIdOnceAndAnswers801WhenItIsTaken) {
    TqE2eCompletion<TqRespSaveAsResource> copied;
    service_->saveAsResourceFromResourceId("res-welcome", "R-copy", "副本.txt", "tq-pc", kAlpha,
                                           copied.callback());
    ASSERT_EQ(copied.get()->stateCode, 0);
    EXPECT_EQ(copied.get()->resourceInfo.resourceId, "R-copy");
    EXPECT_EQ(copied.get()->resourceInfo.fileName, "副本.txt");
    // The copy has a new id and file name but the digest of its source, so the content is the
    // same.
    EXPECT_EQ(copied.get()->resourceInfo.md5, query("res-welcome", std::nullopt)->resourceInfo.md5);
    TqE2eCompletion<TqRespSaveAsResource> again;
    // Exactly the same request as before; only the id, now in use, makes the difference.
    service_->saveAsResourceFromResourceId("res-welcome", "R-copy", "副本.txt", "tq-pc", kAlpha,
                                           again.callback());
    EXPECT_EQ(again.get()->stateCode, 801);
}

TEST_F(ResourceServiceTest, EncipheredResourcesDecipherWithTheKeyTheServerSeals) {
    // One resource for each of two ciphers; the trace names the id when a check inside the loop
    // fails.
    for (const char* id : {"res-plan-rc4", "res-photo-sm4"}) {
        SCOPED_TRACE(id);
        const auto info = query(id, std::nullopt)->resourceInfo;
        ASSERT_EQ(info.isEncrypted, 1);
        // The description says that the file is enciphered but leaves the key out. It has to be
        // asked for separately, as the next request does.
        EXPECT_EQ(info.cipherKey, std::nullopt) << "never with the description";
        TqE2eCompletion<TqRespQueryResourceKey> key;
        service_->queryResouceKey(id, kAlpha, key.callback());
        ASSERT_EQ(key.get()->stateCode, 0);
        ASSERT_TRUE(key.get()->cipherKey);
        EXPECT_EQ(*key.get()->cipherKey,
                  std::string(id) == "res-plan-rc4" ? "demo-rc4-key" : "demo-sm4-key-16b");

        // The download size and digest describe the enciphered bytes as they are stored, so they
        // are checked before deciphering.
        const tq::Bytes stored = fetchParts(id, info.downloadSize());
        EXPECT_EQ(md5Hex(stored), info.downloadMd5());
        const fs::path sealed = folder_ / (std::string(id) + ".enc");
        const fs::path plain = folder_ / (std::string(id) + "_dec");
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete on disk before decryptFile opens it.
        std::ofstream(sealed, std::ios::binary)
            .write(reinterpret_cast<const char*>(stored.data()),
                   static_cast<std::streamsize>(stored.size()));
        ASSERT_TRUE(
            EncryptUtils::decryptFile(sealed, plain, *key.get()->cipherKey, info.cipherAlgorithm));
        EXPECT_TRUE(info.checkResFileExist(plain.string())) << "the plain file, whole";
    }
}

TEST_F(ResourceServiceTest, ResourceRequestsAreRefusedOnTheSessionConnection) {
    auto package = std::make_shared<TqPtclQueryResourceInfo>();
    package->resourceId = "res-welcome";
    TqAnswers answers;
    // Sends the package straight over the session's transport, going round the resource service
    // that the other tests use.
    client_->manager().transport()->sendPackage(package, org_, answers.block());
    ASSERT_TRUE(waitFor([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers.all()[0].code, 806);
    // The same resource is found through the service, so the refusal above is about the
    // connection, not the id.
    EXPECT_EQ(query("res-welcome", std::nullopt)->stateCode, 0) << "the service's own way";
}

TEST_F(ResourceServiceTest, TheResourceServerAnswersSignedUrlsOnly) {
    // Shared between the test and the callback, so a callback that comes after the wait has timed
    // out still writes to living memory. The code starts at 1, so a fetch that was never answered
    // does not look like a success.
    struct Fetch {
        std::mutex mutex;
        std::condition_variable done;
        bool called = false;
        std::int32_t code = 1;
        std::shared_ptr<const json> object;
    };
    auto fetchJson = [&](const std::string& url) {
        auto fetch = std::make_shared<Fetch>();
        service_->responseFromUrl(url, kAlpha, [fetch](std::int32_t code, auto, auto object) {
            std::lock_guard lock(fetch->mutex);
            fetch->called = true;
            fetch->code = code;
            fetch->object = std::move(object);
            fetch->done.notify_all();
        });
        std::unique_lock lock(fetch->mutex);
        // The condition is tested before waiting, so an answer that arrived before this line is
        // not missed.
        EXPECT_TRUE(fetch->done.wait_for(lock, kIo, [&] { return fetch->called; }));
        return fetch;
    };
    const auto described = fetchJson(signedUrl("/res/info/res-welcome"));
    ASSERT_EQ(described->code, 0);
    EXPECT_EQ((*described->object)["fileName"], "欢迎使用.txt");
    const std::string resourceServer = server_.status().value("resourceServerUrl", "");
    EXPECT_EQ(fetchJson(resourceServer + "/res/info/res-welcome")->code,
              TqHttpOperation::kBadServerResponse)
        << "unsigned: 403";

    const fs::path target = folder_ / "欢迎使用.txt";
    std::optional<std::int32_t> code;
    // The picture call is used on a text file here: the bytes are written to the target path and
    // compared in full below.
    service_->getImageFromUrl(signedUrl("/res/file/res-welcome"), target.string(), kAlpha,
                              [&](std::int32_t c, auto, auto) { code = c; });
    ASSERT_TRUE(waitFor([&] { return code.has_value(); }));
    EXPECT_EQ(*code, 0);
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              "欢迎使用 Tuqora！这是一份存放在开发服务器上的示例文件。\n");

    // A range of a stored file, as the workers ask for one.
    const auto info = query("res-plan-rc4", std::nullopt)->resourceInfo;
    TqHttpCapture capture;
    // An open range from byte 1000000 to the end: status 206 marks a partial answer, and its
    // length must be the file's size less 1000000.
    manager()->addDownloadOperation(
        capture.operation({signedUrl(*info.resUrl), {"Range: bytes=1000000-"}}));
    const auto outcome = capture.wait();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->status, 206);
    const std::string received = capture.body();
    EXPECT_EQ(received.size(), info.fileSize - 1000000);
    // The same stretch is read over the socket and must be equal. This works only while the rest
    // of the file fits into one part of 1 MiB.
    EXPECT_EQ(tq::Bytes(received.begin(), received.end()),
              part("res-plan-rc4", 1000000, kPart)->getAttachData());
}

}  // namespace
