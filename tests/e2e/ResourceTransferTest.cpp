// The download and upload workers end to end: the domain's transfer
// manager over the real connections against the dev server's resource
// store, its HTTPS download server and that server's scripted faults.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "Platform/TqFileIO.h"
#include "Platform/TqPaths.h"
#include "TqProtocol/Resource/TqNetFileWorkerStatus.h"
#include "TqProtocol/Resource/TqReqResource.h"
#include "TqProtocol/Resource/TqResNetMgr.h"
#include "TqProtocol/UserMessage/TqReqUserMessage.h"
#include "TqProtocol/Util/EncryptUtils.h"
#include "TqProtocol/Util/URLHelper.h"
#include "e2e/TqE2eCompletion.h"
#include "e2e/TqE2eDemoUsers.h"
#include "e2e/TqE2eServiceClient.h"
#include "e2e/TqNetworkE2eFixture.h"
#include "support/TqSixFolderDelegate.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// Runs the kill probe to its end; answers its exit status, or 128 + the
// signal that ended it.
int runKillProbe(const std::vector<std::string>& arguments) {
    std::string path = TQ_TRANSFER_KILL_PROBE;
    std::vector<std::string> copies = arguments;
    // posix_spawn takes an argument array of writable char pointers that ends with a null pointer.
    // The pointers lead into path and copies, so neither string list may change between here and
    // the spawn call.
    std::vector<char*> args{path.data()};
    for (auto& a : copies) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn answers an error number rather than setting errno. A failed start becomes -1,
    // which can't be mistaken for an exit status (0 to 255) or for 128 plus a signal.
    if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, args.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    // A signal that arrives in this process may interrupt the wait with EINTR. Without the retry
    // the status would be read before the child had ended.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // For example, a child ended by SIGKILL (9) gives 137, and one that returned 0 gives 0.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// When no digest can be computed, the fallback string takes its place, so callers can compare the
// result directly without unwrapping an optional.
std::string md5Of(const fs::path& path) {
    return EncryptUtils::fileMD5(path, 1 << 20).value_or("");
}

// How one transfer ended.
struct Ended {
    // Guards the fields below, which the finish callback writes while the test thread waits for
    // them.
    std::mutex mutex;
    std::condition_variable done;
    bool called = false;
    // Starts at 1, not 0, so that a transfer whose callback never came is not taken for a success.
    std::int64_t code = 1;
    TqModelResourceInfo info;
};

// Logs one user in to alpha with its own folders under root_, then offers helpers that run
// transfers through the real service and others that read or script the server's side. Googletest
// builds a new fixture object for each test, so folders and client are not shared between tests.
class ResourceTransferTest : public TqNetworkE2eTest {
protected:
    void SetUp() override {
        TqNetworkE2eTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so it has to be asked
        // about here before its server and cache are used.
        if (HasFatalFailure()) {
            return;
        }
        folders_ = std::make_shared<TqSixFolderDelegate>(root_);
        client_ = std::make_unique<TqE2eServiceClient>(dnsCache_);
        client_->setDelegate(folders_);
        org_ = profile(kAlpha, true);
        // The download server's address is known only once the dev server runs, so it is copied
        // from the server's status into the profile before the login uses that profile.
        org_->updateInfo([&](TqOrgServerInfo& info) {
            info.serverIdentity = "alpha-01";
            info.serverAttr.resDownloadServer = server_.status().value("resourceServerUrl", "");
        });
        ASSERT_EQ(client_->login(kZhang, org_), 0);
        service_ = client_->manager().findService<TqReqResource>();
        ASSERT_NE(service_, nullptr);
    }
    void TearDown() override {
        // The client goes first: it works in the folders under root_ and with the fixture's DNS
        // cache, which the next steps take away.
        client_.reset();
        std::error_code ignored;
        // The overload with an error code does not throw, so a folder that can't be removed does
        // not keep the base TearDown from running.
        fs::remove_all(root_, ignored);
        TqNetworkE2eTest::TearDown();
    }

    // Runs a transfer through the domain's manager and waits for its end.
    std::shared_ptr<Ended> run(TqResLoadInfo request, bool upload) {
        // The callback holds its own share of the result. If the wait below times out and the test
        // goes on, a late callback still writes into live memory.
        auto ended = std::make_shared<Ended>();
        request.finishBlock = [ended](const TqModelResourceInfo& info, std::int64_t code,
                                      const std::optional<std::string>&) {
            std::lock_guard lock(ended->mutex);
            ended->called = true;
            ended->code = code;
            ended->info = info;
            ended->done.notify_all();
        };
        upload ? service_->uploadResource(std::move(request), kAlpha)
               : service_->downloadResource(std::move(request), kAlpha);
        // The lock is taken only after the transfer has been started. A service that called
        // finishBlock on this very thread would otherwise block on the mutex.
        std::unique_lock lock(ended->mutex);
        // The predicate covers a callback that came before the wait began. A timeout is recorded
        // without leaving the function, and the caller then sees code 1.
        EXPECT_TRUE(
            ended->done.wait_for(lock, std::chrono::seconds(60), [&] { return ended->called; }));
        return ended;
    }
    std::shared_ptr<Ended> download(const std::string& id, const fs::path& target) {
        TqResLoadInfo request;
        request.resouceInfo.resourceId = id;
        request.resouceInfo.localPath = target.string();
        request.resType = TqResLoadInfo::kFile;
        return run(std::move(request), false);
    }
    json stored(const std::string& id) const {
        return server_.control("GET", "/resources/" + id + "?domain=" + kAlpha).body;
    }
    void fault(json script) {
        script["domain"] = kAlpha;
        // The assertion leaves only this helper. The test goes on, but is marked as failed.
        ASSERT_EQ(server_.control("POST", "/resources/faults", script).status, 200);
    }
    std::string signedUrl(const std::string& path) {
        TqQueryParams params;
        return *URLHelper::TuqoraSecureUrlWithNoEncoding(
            params, server_.status().value("resourceServerUrl", "") + path, org_->urlSigningInfo());
    }

    // Made when the fixture object is built, hence before SetUp hands it to the folder delegate.
    const fs::path root_ = tqMakeTempDir("tq-transfers-");
    std::shared_ptr<TqSixFolderDelegate> folders_;
    std::unique_ptr<TqE2eServiceClient> client_;
    std::shared_ptr<TqOrganization> org_;
    std::shared_ptr<TqReqResource> service_;
};

TEST_F(ResourceTransferTest, AnAttachmentIsUploadedBeforeItsMessageAndDownloadsWhole) {
    // 3 MiB and a byte: four parts, joined on the server.
    tq::Bytes bytes(3145729);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The first term repeats every 256 bytes, and the second shifts the pattern every 7919
        // bytes. Parts joined in the wrong order therefore change the MD5: byte 0 is 0, while the
        // byte at 1 MiB (1048576) is 132, because 1048576 / 7919 is 132.
        bytes[i] = static_cast<std::uint8_t>(i * 31 + i / 7919);
    }
    const fs::path local = root_ / "年度总结.docx";
    // The stream is a temporary, closed and flushed at the end of this statement, so the file is
    // complete when it is described and hashed below.
    std::ofstream(local, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    auto described = TqModelResourceInfo::generateResInfo(local.string());
    ASSERT_TRUE(described);
    described->md5 = md5Of(local);
    described->provider = "tq-pc";
    TqResLoadInfo upload;
    upload.resouceInfo = *described;
    const auto sent = run(upload, true);
    // The message below names this resource, so there is no point in going on when the upload has
    // failed.
    ASSERT_EQ(sent->code, 0);
    const std::string id = *described->resourceId;
    EXPECT_EQ(stored(id)["md5"], *described->md5);
    EXPECT_EQ(stored(id)["fileName"], "年度总结.docx");

    // The message carries the stored resource.
    auto message = TqModelUserMessage::createUserMessageDialogId("u20002@alpha.tuqora.test", 2);
    message.contentType = TqModelUserMessage::kContentFile;
    message.recordDomain = kAlpha;
    // A single file travels in the attachment fields.
    message.attachmentResId = id;
    message.mimeType = described->mimeType;
    message.attachmentName = "年度总结.docx, 3.0M";
    TqE2eCompletion<TqRespSendInstantMessage> answer;
    client_->manager().findService<TqReqUserMessage>()->sendMessage(message, -1, kAlpha,
                                                                    answer.callback());
    ASSERT_EQ(answer.get()->stateCode, 0);
    const auto messages =
        server_.control("GET", "/messages?domain=alpha.tuqora.test&dialog=20001:20002")
            .body["messages"];
    // back() on an empty array is undefined, so this check has to end the test.
    ASSERT_FALSE(messages.empty());
    // The id is searched in the whole serialized message, so the test does not depend on the field
    // that carries it.
    EXPECT_NE(messages.back().dump().find(id), std::string::npos) << messages.back().dump();

    // The same content under another id is copied on the server, not sent.
    upload.resouceInfo.resourceId = id + "-again";
    EXPECT_EQ(run(upload, true)->code, 0);
    EXPECT_EQ(stored(id + "-again")["md5"], *described->md5);

    // The receiver's side: over HTTPS, into the file it names.
    const fs::path target = root_ / "received.docx";
    const auto got = download(id, target);
    EXPECT_EQ(got->code, 0);
    EXPECT_EQ(md5Of(target), *described->md5);
}

TEST_F(ResourceTransferTest, ScriptedServerFaultsEndInTheRightFileOrAClearFailure) {
    // The store's MD5 is that of the deciphered content. It is compared with the target file,
    // while the copy under encrypt/ is only checked for being there.
    const json plan = stored("res-plan-rc4");
    const std::string plainMd5 = plan["md5"];
    struct Case {
        const char* name;
        json script;
    };
    // Each row has to end with code 0 and the whole file, also those in which the download server
    // answers 404 or 500 or shows a certificate for another host.
    const Case cases[] = {
        {"no fault", json()},
        {"the whole file instead of a range", {{"mode", "ignoreRange"}, {"count", 9}}},
        {"not found", {{"mode", "status"}, {"status", 404}, {"count", 9}}},
        {"server error", {{"mode", "status"}, {"status", 500}, {"count", 9}}},
        {"dropped after 1000 bytes", {{"mode", "drop"}, {"bytes", 1000}, {"count", 3}}},
        {"another host's certificate", {{"mode", "otherHost"}, {"count", 9}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A script may have uses left over from the row before, since its count can be higher than
        // the requests made. Clearing them keeps the rows independent.
        ASSERT_EQ(server_.control("DELETE", "/resources/faults?domain=alpha.tuqora.test").status,
                  200);
        // A default json is null and marks the row without a fault; nothing is posted for it.
        if (!c.script.is_null()) {
            fault(c.script);
        }
        // The row's index, taken from its address, gives each row its own target: plan-0 to
        // plan-5. A file from an earlier row can't satisfy the MD5 check.
        const fs::path target = root_ / (std::string("plan-") + std::to_string(&c - cases));
        const auto ended = download("res-plan-rc4", target);
        EXPECT_EQ(ended->code, 0);
        EXPECT_EQ(md5Of(target), plainMd5) << "deciphered whole";
        EXPECT_TRUE(fs::exists(folders_->base + "encrypt/res-plan-rc4"));
        // Once the file is whole, nothing either road kept for a resume stays.
        EXPECT_FALSE(fs::exists(folders_->base + "temp/res-plan-rc4.sts"));
        EXPECT_FALSE(fs::exists(folders_->base + "temp/res-plan-rc4.lcl"));
    }
}

TEST_F(ResourceTransferTest, AHostileFileNameAndJsonServedAsHtmlAreHandledSafely) {
    fault({{"mode", "disposition"}, {"name", "../../../evil.sh"}});
    std::optional<std::int32_t> code;
    std::optional<std::string> path;
    service_->getImageFromUrl(signedUrl("/res/file/res-welcome"), "", kAlpha,
                              [&](std::int32_t c, auto, std::optional<std::string> p) {
                                  code = c;
                                  path = std::move(p);
                              });
    ASSERT_TRUE(waitFor([&] { return code.has_value(); }));
    ASSERT_EQ(*code, 0);
    ASSERT_TRUE(path);
    // Each slash of the name has become an underscore, so the three steps upwards are now plain
    // characters of a single file name.
    EXPECT_EQ(fs::path(*path).filename(), ".._.._.._evil.sh");
    EXPECT_EQ(fs::path(*path).parent_path(), TqPaths::appCacheDir());
    EXPECT_FALSE(fs::exists(root_.parent_path() / "evil.sh"));

    // Some servers answer JSON as text/html: still read as JSON.
    fault({{"mode", "htmlJson"}});
    struct Answer {
        std::mutex mutex;
        std::optional<std::int32_t> code;
        std::shared_ptr<const json> object;
    };
    // Shared with the callback, which may run on another thread or after a failed assertion has
    // already left the test.
    auto answer = std::make_shared<Answer>();
    service_->responseFromUrl(signedUrl("/res/info/res-welcome"), kAlpha,
                              [answer](std::int32_t c, auto, std::shared_ptr<const json> o) {
                                  std::lock_guard lock(answer->mutex);
                                  answer->object = std::move(o);
                                  answer->code = c;
                              });
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(answer->mutex);
        return answer->code.has_value();
    }));
    std::lock_guard lock(answer->mutex);
    EXPECT_EQ(*answer->code, 0);
    ASSERT_TRUE(answer->object);
    EXPECT_EQ((*answer->object)["fileName"], "欢迎使用.txt");
}

TEST_F(ResourceTransferTest, ADownloadKilledMidTransferResumesWhereItStoppedWithTheRightFile) {
    // 16777216 bytes.
    constexpr std::uint64_t kSize = 16u << 20;
    for (const bool overHttp : {true, false}) {
        SCOPED_TRACE(overHttp ? "over HTTP" : "over the socket");
        const std::string id = overHttp ? "kill-http" : "kill-socket";
        const auto created = server_.control("POST", "/resources",
                                             {{"domain", kAlpha},
                                              {"resourceId", id},
                                              {"fileName", id + ".bin"},
                                              {"mimeType", "application/octet-stream"},
                                              {"cipher", "plain"},
                                              {"size", kSize}});
        ASSERT_EQ(created.status, 200) << created.body.dump();
        const std::string md5 = stored(id)["md5"];
        const fs::path probeRoot = root_ / id;
        // The second run below replaces the element at index 2 by position, so the order matters.
        // With 40 the probe is expected to die by SIGKILL, with 0 to finish. The last element is
        // the download server, or a dash for the socket road.
        const std::vector<std::string> arguments = {
            probeRoot.string(),
            id,
            "40",
            std::to_string(port(std::string(kAlpha) + ".plain")),
            std::to_string(port(std::string(kAlpha) + ".tls")),
            overHttp ? server_.status().value("resourceServerUrl", "") : "-"};
        ASSERT_EQ(runKillProbe(arguments), 128 + SIGKILL) << "killed mid-transfer";

        // What the killed process left: the temp file with its ranges'
        // status, or the socket's partial file.
        const fs::path temp = probeRoot / "temp";
        std::uint64_t kept = 0;
        if (overHttp) {
            const auto text = tq::readSmallFile(temp / (id + ".sts"), 1 << 16);
            ASSERT_TRUE(text);
            // Each range records how far it got, so the sum of the current lengths is what the
            // killed run had kept.
            const auto ranges = TqNetFileWorkerStatus::unarchive(*text, kSize);
            ASSERT_TRUE(ranges) << *text;
            for (const auto& range : *ranges) {
                kept += range.currentLength;
            }
        } else {
            kept = fs::file_size(temp / (id + ".lcl"));
        }
        // Both bounds are needed. With nothing kept, the second run would be a fresh download, and
        // with everything kept there would be nothing left to resume.
        EXPECT_GT(kept, 0u);
        EXPECT_LT(kept, kSize);
        EXPECT_FALSE(fs::exists(probeRoot / "received.bin"));

        // Read after the killed run, because the counter already includes what was sent to it. The
        // difference below then measures the second run alone.
        const std::uint64_t servedBefore = stored(id)["servedBytes"];
        auto resumed = arguments;
        resumed[2] = "0";
        ASSERT_EQ(runKillProbe(resumed), 0);
        EXPECT_EQ(md5Of(probeRoot / "received.bin"), md5);
        // Only what the killed run had not kept was fetched again.
        EXPECT_EQ(stored(id)["servedBytes"].get<std::uint64_t>() - servedBefore, kSize - kept);
    }
}

}  // namespace
