/*
 * Checks how the resource bus serves files and pictures: from a local copy that still matches its
 * record, from the picture cache, or through a transfer. The fixture registers a scripted service
 * that records uploads and downloads, and a recorded transfer stays open until a test runs its
 * finishBlock. A typical test writes a file and its database record, asks through bus(), calls
 * settle() so that queued work and callbacks run, then compares the answer, the record in table_
 * and the number of requests the service received. Tests about requests made together block the
 * service queue first, so that they wait there side by side.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "Business/Resource/TqResourceBus.h"
#include "Business/TqBusinessFixture.h"
#include "Business/TqScriptedResourceService.h"
#include "TqDB/Resource/TqDBResource.h"
#include "TqDB/TqPlatform.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Resource/TqResNetWorker.h"
#include "TqProtocol/Resource/TqResourceServiceProtocol.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/EncryptUtils.h"
#include "TqProtocol/Util/TqCryptoInternal.h"
#include "TqProtocol/Util/TqQueue.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kResourceDomain = "a.example";

// A PNG's signature and header: enough to be taken for a 2 × 3 picture.
std::string pngBytes(char fill = 'x') {
    // The length has to be given because the literal contains zero bytes, at which a plain C
    // string would end. It is 8 bytes of signature, 8 of chunk length and type, and 13 of header
    // data, so 29; the fill brings the picture to 93 bytes. Changing the fill changes the MD5 but
    // not the size.
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x02\0\0\0\x03\x08\x06\0\0\0", 29);
    return png + std::string(64, fill);
}

// What a download callback reported. The code starts at 99, which no test expects as an answer,
// and called tells a request still waiting from one that was answered without a record.
struct Answer {
    bool called = false;
    std::int32_t code = 99;
    std::optional<TqModelResourceInfo> info;
};

class TqResourceBusTest : public TqBusinessTest {
protected:
    void SetUp() override {
        TqBusinessTest::SetUp();
        // The service is registered before the manager is made, and the tests read from this same
        // object which transfers the bus started.
        serviceManager_->addService(service_);
        makeManager();
        org_ = onlineAccount(kResourceDomain);
        auto platform = openStore(org_);
        ASSERT_TRUE(platform);
        // A bare pointer that the tests use after the local platform handle is gone, so it depends
        // on the store staying open for as long as the fixture runs.
        table_ = platform->dbWithClass<TqDBResource>();
        ASSERT_TRUE(table_);
    }

    TqResourceBus& bus() { return manager_->resourceBuz(); }

    // A plain file and its record.
    TqModelResourceInfo stored(const std::string& id, const fs::path& path,
                               const std::string& content) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file. The MD5 below therefore covers the whole content.
        std::ofstream(path, std::ios::binary) << content;
        TqModelResourceInfo info;
        info.resourceId = id;
        info.localPath = path.string();
        info.size = content.size();
        info.md5 = *CoreUtils::getMD5WithFilePath(path);
        table_->insertResource(info);
        return info;
    }

    // Holds the service queue until the returned promise is set, so that
    // what is asked meanwhile waits there together.
    std::promise<void> holdServiceQueue() {
        // The future is shared because a plain one can't be copied along with the closure that
        // holds it. The caller must keep the returned promise: destroying it also makes the state
        // ready and lets the queue run on. Set it before settling, or the queue stays blocked.
        std::promise<void> release;
        TqQueue::dispatchOnServiceQueue([held = release.get_future().share()] { held.wait(); });
        return release;
    }

    Answer download(const std::string& id, std::int32_t type,
                    std::optional<std::string> path = std::nullopt, int* progressCalls = nullptr) {
        // Returns a copy taken after settling. If the transfer is still open by then, the copy
        // keeps called false and code 99 and won't see a later answer; use ask() for those cases.
        auto answer = ask(id, type, std::move(path), progressCalls);
        settle();
        return *answer;
    }
    // A download asked, answered once the queues settle.
    std::shared_ptr<Answer> ask(const std::string& id, std::int32_t type,
                                std::optional<std::string> path = std::nullopt,
                                int* progressCalls = nullptr) {
        // Shared with the callback, so that an answer arriving after the caller has dropped its
        // pointer still has somewhere to be written.
        auto answer = std::make_shared<Answer>();
        bus().downloadResource(
            id, type, std::move(path), org_,
            [answer](std::int32_t code, auto, std::optional<TqModelResourceInfo> info) {
                answer->called = true;
                answer->code = code;
                answer->info = std::move(info);
            },
            [progressCalls](double, std::uint64_t) {
                // The counter is a bare pointer into the caller's frame, so it must outlive the
                // request.
                if (progressCalls) {
                    ++*progressCalls;
                }
            });
        return answer;
    }

    std::shared_ptr<TqScriptedResourceService> service_ =
        std::make_shared<TqScriptedResourceService>();
    std::shared_ptr<LocalOrganization> org_;
    TqDBResource* table_ = nullptr;
};

TEST_F(TqResourceBusTest, AValidCopyAnswersAtOnceAndAnyOtherIsDownloaded) {
    const fs::path picture = fs::path(platMgr_->imagePath()) / "p1.png";
    stored("p1", picture, pngBytes());
    int progress = 0;
    const Answer valid = download("p1", TqResLoadInfo::kPicture, std::nullopt, &progress);
    EXPECT_EQ(valid.code, 0);
    ASSERT_TRUE(valid.info);
    EXPECT_EQ(valid.info->localPath, picture.string());
    EXPECT_EQ(progress, 0);
    EXPECT_EQ(service_->downloads().size(), 0u);

    // Same length, other bytes: the remembered check must not hide it.
    std::ofstream(picture, std::ios::binary) << pngBytes('y');
    // Both versions of the picture are 93 bytes long, so comparing sizes would accept the new one.
    // The check has to notice that the content no longer gives the recorded MD5.
    EXPECT_FALSE(bus().syncCheckResourceExist("p1", org_));
    download("p1", TqResLoadInfo::kPicture);
    ASSERT_EQ(service_->downloads().size(), 1u);
    // The path of the rejected copy is dropped from the request instead of being passed on to the
    // transfer.
    EXPECT_EQ(service_->downloads()[0].resouceInfo.localPath, std::nullopt);

    // Unknown ids are downloaded with a bare record stored first.
    download("p2", TqResLoadInfo::kPicture);
    EXPECT_EQ(service_->downloads().size(), 2u);
    EXPECT_TRUE(table_->getResoureInfoById("p2"));
}

TEST_F(TqResourceBusTest, AnUploadTakesItsFactsFromTheFileAndAnswersOnTheMainQueue) {
    const fs::path file = home() / "notes.txt";
    std::ofstream(file, std::ios::binary) << "twelve bytes";
    TqModelResourceInfo info;
    info.resourceId = "u1";
    info.localPath = file.string();
    // Both the MD5 and the size given here disagree with the file. The 12 bytes expected further
    // down can come only from reading the file itself.
    info.md5 = "stale";
    info.size = 1;
    std::optional<std::int32_t> code;
    std::optional<TqModelResourceInfo> record;
    double percent = -1;
    bus().uploadResourceInfo(
        info, org_,
        [&](std::int32_t c, auto, TqModelResourceInfo done) {
            code = c;
            record = std::move(done);
        },
        [&](double p) { percent = p; });
    settle();
    ASSERT_EQ(service_->uploads().size(), 1u);
    // A copy of the recorded transfer, kept so that the test can play the service's part and run
    // its callbacks by hand.
    const TqResLoadInfo upload = service_->uploads()[0];
    const auto& sent = upload.resouceInfo;
    EXPECT_EQ(sent.md5, CoreUtils::getMD5WithFilePath(file));
    EXPECT_EQ(sent.fileName, "notes.txt");
    EXPECT_EQ(sent.size, 12u);
    EXPECT_EQ(sent.mimeType, "text/plain");
    EXPECT_EQ(table_->getResoureInfoById("u1")->md5, sent.md5);
    // At this point the record is already stored with the corrected facts, but the caller hears
    // nothing until the transfer finishes.
    EXPECT_FALSE(code);

    // Progress and completion are reported as the service would do it. The second settle() carries
    // them to the caller's callbacks, which write to locals of this test.
    upload.progressBlock(sent, 40.0);
    upload.finishBlock(sent, 0, std::nullopt);
    settle();
    EXPECT_EQ(percent, 40.0);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(record->resourceId, "u1");
}

TEST_F(TqResourceBusTest, ADownloadAskedAfterAnUploadSeesItsRecordAmongPicturesAskedTogether) {
    const fs::path sent = home() / "sent.png";
    std::ofstream(sent, std::ios::binary) << pngBytes();
    // With the queue held, three requests line up: the picture "other", the upload of "sent", and
    // the picture "sent". If the two pictures were looked up together ahead of the upload between
    // them, "sent" would have no record yet and a second download would be counted.
    auto release = holdServiceQueue();
    const auto other = ask("other", TqResLoadInfo::kPicture);
    TqModelResourceInfo info;
    info.resourceId = "sent";
    info.localPath = sent.string();
    bus().uploadResourceInfo(info, org_, {});
    const auto after = ask("sent", TqResLoadInfo::kPicture);
    release.set_value();
    settle();
    // Nobody ran the finishBlock of this transfer, so its caller is still waiting while the later
    // request has been answered from the uploaded file.
    EXPECT_FALSE(other->called) << "its transfer is still going";
    EXPECT_EQ(after->code, 0);
    ASSERT_TRUE(after->info);
    EXPECT_EQ(after->info->localPath, sent.string());
    ASSERT_EQ(service_->downloads().size(), 1u) << "the unknown picture alone";
    EXPECT_EQ(service_->downloads()[0].resouceInfo.resourceId, "other");
}

TEST_F(TqResourceBusTest, EmptyAndPathLikeIdsAreRefusedAtOnce) {
    for (const std::string id : {"", "../etc", "a/b", "..", "x y"}) {
        SCOPED_TRACE(id);
        std::optional<std::int32_t> code;
        bus().downloadResource(id, 0, std::nullopt, org_,
                               [&](std::int32_t c, auto, auto) { code = c; });
        // There is no settle() between the call and this check, so the refusal has to arrive
        // before downloadResource returns.
        ASSERT_TRUE(code);
        EXPECT_EQ(*code, -13);
    }
    // Dots, hyphens and underscores are allowed inside an id, although ".." by itself is refused
    // above.
    EXPECT_TRUE(TqResourceBus::isSafeResourceId("5F3A-b_c.thumb"));
    // Lets queued work run first, so that the count of zero also covers a download started late.
    settle();
    EXPECT_EQ(service_->downloads().size(), 0u);
}

TEST_F(TqResourceBusTest, AnEncipheredVoiceOnDiskIsDecipheredAndNamedWithoutADownload) {
    const std::string plain = "#!AMR\n" + std::string(5000, 'v');
    const std::string key = "0123456789abcdef";
    const fs::path plainFile = home() / "plain.amr";
    std::ofstream(plainFile, std::ios::binary) << plain;
    const fs::path cipherText = fs::path(platMgr_->encryptPath()) / "v1";
    // RC4 is its own inverse.
    ASSERT_TRUE(EncryptUtils::decryptFile(plainFile, cipherText, key, 0));
    TqModelResourceInfo info;
    info.resourceId = "v1";
    // The record describes two files: size and md5 belong to the plain voice, 6 + 5000 = 5006
    // bytes, while fileSize and fileMd5 belong to the enciphered file on disk. Swapping them would
    // make the checks fail. No localPath is set, so the bus has to find the file under encryptPath
    // by its id.
    info.size = plain.size();
    info.md5 = *CoreUtils::getMD5WithFilePath(plainFile);
    info.isEncrypted = 1;
    info.cipherKey = key;
    info.fileSize = fs::file_size(cipherText);
    info.fileMd5 = *CoreUtils::getMD5WithFilePath(cipherText);
    table_->insertResource(info);

    // Asked twice together: deciphered and named once.
    auto release = holdServiceQueue();
    const auto first = ask("v1", TqResLoadInfo::kVoice);
    const auto second = ask("v1", TqResLoadInfo::kVoice);
    release.set_value();
    settle();
    // The expected name is the id with the extension of the voice format. The parts are joined
    // without a separator, so decryptPath has to end in one.
    const std::string named = platMgr_->decryptPath() + "v1.amr";
    for (const auto& answer : {first, second}) {
        EXPECT_EQ(answer->code, 0);
        ASSERT_TRUE(answer->info);
        EXPECT_EQ(answer->info->localPath, named);
    }
    // Exactly one entry means that the second request reused the first result and that no
    // intermediate file was left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(platMgr_->decryptPath()), {}), 1);
    EXPECT_EQ(table_->getResoureInfoById("v1")->localPath, named);
    EXPECT_EQ(service_->downloads().size(), 0u);
    EXPECT_TRUE(bus().syncCheckResourceExist("v1", org_));
}

TEST_F(TqResourceBusTest, SaveAsCopiesOnceAndFallsBackWhenTheFolderIsClosed) {
    const fs::path picture = fs::path(platMgr_->imagePath()) / "f1.bin";
    stored("f1", picture, "file body");
    // Already there: nothing copied, the record keeps its copy.
    const fs::path same = home() / "same.bin";
    fs::copy_file(picture, same);
    // The target already holds the same bytes, so the request succeeds without a copy and the
    // record goes on pointing to the image folder.
    EXPECT_EQ(download("f1", TqResLoadInfo::kPicture, same.string()).code, 0);
    EXPECT_EQ(table_->getResoureInfoById("f1")->localPath, picture.string());

    // A file (type 2) saved where the user chose: stored.
    const fs::path chosen = home() / "chosen.bin";
    const Answer saved = download("f1", TqResLoadInfo::kFile, chosen.string());
    EXPECT_EQ(saved.code, 0);
    EXPECT_EQ(saved.info->localPath, chosen.string());
    EXPECT_EQ(table_->getResoureInfoById("f1")->localPath, chosen.string());

    // A "folder" that cannot be written in (a file): the download folder,
    // same name.
    const fs::path closed = home() / "closed";
    std::ofstream(closed) << "not a folder";
    // A path below a regular file can't be created, which makes the save fail on any platform. The
    // name x.bin is kept and the folder is replaced. The record points to chosen.bin by now, so
    // that is the copy on hand.
    const Answer fallback = download("f1", TqResLoadInfo::kFile, (closed / "x.bin").string());
    EXPECT_EQ(fallback.code, 0);
    EXPECT_EQ(fallback.info->localPath, platMgr_->downloadFilesPath() + "x.bin");
    EXPECT_EQ(service_->downloads().size(), 0u);
}

TEST_F(TqResourceBusTest, PicturesComeAsBytesAndTheCacheServesRepeatsWithoutTheFile) {
    const fs::path picture = fs::path(platMgr_->imagePath()) / "i1.png";
    stored("i1", picture, pngBytes());
    auto fetch = [&](bool cached) {
        std::optional<TqResourceImage> got;
        // Kept apart from got, because an empty image is also a valid answer and would look the
        // same as no answer.
        bool called = false;
        bus().getImageByResId("i1", cached, org_, [&](std::optional<TqResourceImage> image) {
            called = true;
            got = std::move(image);
        });
        settle();
        EXPECT_TRUE(called);
        return got;
    };
    const auto first = fetch(true);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size, (tq::TqImageSize{2, 3}));
    EXPECT_EQ(first->bytes->size(), pngBytes().size());
    const auto again = fetch(true);
    ASSERT_TRUE(again);
    // bytes is a shared pointer, so this compares addresses and not content: the same buffer means
    // a cache hit. The uncached fetch below holds equal bytes in another buffer, and since first
    // keeps its own alive, the address can't be reused by chance.
    EXPECT_EQ(again->bytes, first->bytes) << "from the cache, the file not read";
    const auto uncached = fetch(false);
    ASSERT_TRUE(uncached);
    EXPECT_NE(uncached->bytes, first->bytes) << "without the cache the file is read again";
    EXPECT_EQ(service_->downloads().size(), 0u);
}

TEST(TqResourceImageCacheTest, KeepsTheRecentlyUsedWithinItsBudget) {
    // With a budget of 250, a and b take 200. Reading a makes b the oldest, so adding c, which
    // would bring the total to 300, drops b and leaves 200.
    TqResourceImageCache cache(250);
    auto image = [](std::size_t bytes) {
        return TqResourceImage{"p", std::make_shared<tq::Bytes>(bytes), {1, 1}};
    };
    cache.put("a", image(100));
    cache.put("b", image(100));
    EXPECT_TRUE(cache.get("a"));  // a is now the most recent
    cache.put("c", image(100));   // b goes
    EXPECT_TRUE(cache.get("a"));
    EXPECT_FALSE(cache.get("b"));
    EXPECT_TRUE(cache.get("c"));
    EXPECT_EQ(cache.bytesHeld(), 200u);
    // A picture of 300 bytes can't fit even into an empty cache. It is turned away without pushing
    // out a and c, so two entries remain.
    cache.put("huge", image(300));
    EXPECT_FALSE(cache.get("huge"));
    EXPECT_EQ(cache.size(), 2u);
}

TEST_F(TqResourceBusTest, UrlFilesStayInsideTheirFolderAndTakeFreeNames) {
    const fs::path target = home() / "target";
    fs::create_directories(target);
    struct Case {
        const char* fetched;
        const char* expected;
    };
    // The cases share one target folder and their order matters: the second finds "report v1.pdf"
    // taken and gets "(1)" before the extension. In the third, %2F decodes to a slash, which
    // becomes an underscore so that the name stays a single component. A plus sign is kept and not
    // read as a space.
    const Case cases[] = {
        {"report%20v1.pdf", "report v1.pdf"},
        {"report%20v1.pdf", "report v1(1).pdf"},
        {"..%2F..%2Fevil.sh", ".._.._evil.sh"},
        {"a+b.txt", "a+b.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fetched);
        // Stored as the transfer manager stores a fetch without a place:
        // in its own folder under the name the server suggests.
        service_->fileFetcher = [this, name = std::string(c.fetched)](const std::string&,
                                                                      const std::string&) {
            // The name is written still percent-encoded, so "..%2F..%2Fevil.sh" is one ordinary
            // file name here and would turn into a path only once decoded.
            const fs::path path = fs::path(platMgr_->downloadFilesTempPath()) / name;
            std::ofstream(path, std::ios::binary) << "body";
            return std::optional(path.string());
        };
        // Declared anew for each case, so that the result of an earlier one can't satisfy the
        // checks.
        std::optional<std::string> path;
        std::int32_t code = 99;
        bus().getFileFromUrl("https://h/x", target.string(), org_,
                             [&](std::int32_t c2, auto, std::optional<std::string> p) {
                                 code = c2;
                                 path = std::move(p);
                             });
        settle();
        EXPECT_EQ(code, 0);
        ASSERT_TRUE(path);
        EXPECT_EQ(fs::path(*path), target / c.expected);
    }
    EXPECT_FALSE(fs::exists(home() / "evil.sh"));
}

TEST_F(TqResourceBusTest, AUrlPictureOnDiskIsAnsweredWithoutAFetchOrTheCache) {
    const std::string url = "https://h/photo.png/";
    // The file name is the lower-case hex MD5 of the URL without its trailing slash, so the
    // address with and without the slash leads to the same file.
    const auto local = TqResourceBus::filePathForURL(url, platMgr_->imagePath());
    ASSERT_TRUE(local);
    EXPECT_EQ(*local, platMgr_->imagePath() + tq::crypto::hexLower(EncryptUtils::getStringMD5Data(
                                                  "https://h/photo.png")));
    std::ofstream(*local, std::ios::binary) << pngBytes();
    std::optional<std::string> path;
    bool image = false;
    bus().getImageFromUrl(url, true, org_, [&](auto p, auto i) {
        path = std::move(p);
        image = i.has_value();
    });
    settle();
    EXPECT_EQ(path, local);
    EXPECT_TRUE(image);
    EXPECT_TRUE(service_->fileUrls().empty());
    // The picture was found on disk under its URL name and handed over without being added to the
    // cache.
    EXPECT_EQ(bus().imageCache().size(), 0u);
}

}  // namespace

namespace {

// The server's "no such resource" stands for the session: pictures and
// downloads of it answer at once without a request (the rows that show it
// are built again and again), until the user asks for it again. Any other
// failure is asked again the next time.
TEST_F(TqResourceBusTest, AResourceTheServerDoesNotHaveIsNotAskedAgainUntilTheUserAsks) {
    // Answers the most recent transfer with the given code. A failed ASSERT leaves only this
    // lambda, not the test, so later checks would still run.
    const auto finishLast = [&](std::int64_t code) {
        const auto downloads = service_->downloads();
        ASSERT_FALSE(downloads.empty());
        downloads.back().finishBlock(downloads.back().resouceInfo, code, std::nullopt);
        settle();
    };
    const auto picture = [&](const std::string& id) {
        bool called = false;
        std::optional<TqResourceImage> got;
        bus().getImageByResId(id, true, org_, [&](std::optional<TqResourceImage> image) {
            called = true;
            got = std::move(image);
        });
        settle();
        EXPECT_TRUE(called) << id;
        return got;
    };

    // ask() is used because the answer comes only with finishLast(); download() would have
    // returned its copy before that.
    const auto first = ask("gone_300", TqResLoadInfo::kPicture);
    settle();
    ASSERT_EQ(service_->downloads().size(), 1u);
    finishLast(tq::kResStateNoSuchResource);
    EXPECT_EQ(first->code, tq::kResStateNoSuchResource);
    EXPECT_TRUE(bus().isKnownMissing("gone_300", org_));
    // Three rounds with a picture and a download each make six requests, all answered from the
    // remembered state, so the service still counts the first one alone.
    for (int rebuild = 0; rebuild < 3; ++rebuild) {
        EXPECT_FALSE(picture("gone_300"));
        const Answer again = download("gone_300", TqResLoadInfo::kPicture);
        EXPECT_TRUE(again.called);
        EXPECT_EQ(again.code, tq::kResStateNoSuchResource);
    }
    EXPECT_EQ(service_->downloads().size(), 1u) << "no request after the answer";

    // A timeout is no answer about the resource.
    download("slow", TqResLoadInfo::kFile);
    finishLast(tq::kStateTimeout);
    download("slow", TqResLoadInfo::kFile);
    // One request for "gone_300" and two for "slow": the timeout was not remembered, so the second
    // went out.
    EXPECT_EQ(service_->downloads().size(), 3u);
    EXPECT_FALSE(bus().isKnownMissing("slow", org_));

    // The user's click asks the server again.
    bus().forgetMissingResource("gone_300", org_);
    download("gone_300", TqResLoadInfo::kPicture);
    // Forgetting the id lets the same call that was answered locally above reach the service
    // again, as the fourth request.
    EXPECT_EQ(service_->downloads().size(), 4u);
}

}  // namespace
