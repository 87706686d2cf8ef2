// The upload worker against a fake resource store: lookup by digest, copy
// on the server, whole posts, parts the server lacks, the join.
#include "TqProtocol/Resource/TqResNetUploadWorker.h"
#include "TqProtocol/Resource/TqResNetWorkerFixture.h"

#include <algorithm>
#include <future>
#include <thread>

namespace {

namespace fs = std::filesystem;

class TqResNetUploadWorkerTest : public TqResNetWorkerTest {
protected:
    // Uploads `bytes` (written to a local file) as `id`; `size` overrides the
    // size the request states.
    TqTransferEnd upload(const std::string& id, const tq::Bytes& bytes, bool withMd5 = true,
                         std::optional<std::uint64_t> size = std::nullopt) {
        const fs::path local = home() / "outbox" / (id + ".bin");
        writeFile(local, bytes);
        TqResLoadInfo request;
        request.resouceInfo.resourceId = id;
        request.resouceInfo.fileName = id + ".bin";
        request.resouceInfo.mimeType = "application/octet-stream";
        request.resouceInfo.provider = "app-1";
        request.resouceInfo.size = size.value_or(bytes.size());
        if (withMd5) {
            request.resouceInfo.md5 = TqFakeResourceService::md5Hex(bytes);
        }
        request.resouceInfo.localPath = local.string();
        return transfer(std::move(request), true);
    }
};

TEST_F(TqResNetUploadWorkerTest, OnlyThePartsTheServerLacksArePostedThenAllAreJoinedInOrder) {
    const tq::Bytes bytes = pattern(3145729);
    const std::uint64_t mib = 1048576;
    // The server holds parts 1 and 3 from an earlier attempt.
    auto part = [&](std::uint64_t n) {
        TqModelResourceInfo info;
        info.resourceId = "up@" + std::to_string(n);
        service_->put(info, tq::Bytes(bytes.begin() + static_cast<long>(n * mib),
                                      bytes.begin() + static_cast<long>(std::min<std::uint64_t>(
                                                          bytes.size(), (n + 1) * mib))));
    };
    part(1);
    part(3);
    const auto end = upload("up", bytes);
    EXPECT_EQ(end.code, 0) << end.desc.value_or("");
    EXPECT_EQ(service_->callsOf("8101"),
              (std::vector<std::string>{"8101 up@0 1048576", "8101 up@2 1048576"}));
    EXPECT_EQ(service_->callsOf("8105"), (std::vector<std::string>{"8105 up up@0,up@1,up@2,up@3"}));
    EXPECT_EQ(service_->stored("up"), bytes);
    // Held parts count at once; each part posted adds 1 MiB; the join makes 100.
    const double size = 3145729.0;
    EXPECT_EQ(end.progress,
              (std::vector<double>{(1048576.0 + 1048576.0 + 1.0) / size * 100.0, 100.0}));
    EXPECT_EQ(end.info.size, bytes.size());
}

TEST_F(TqResNetUploadWorkerTest, WholePostsUpTo1048575BytesAndPartsFromOneMiB) {
    struct Case {
        std::size_t size;
        std::vector<std::string> posts;
        std::vector<std::string> joins;
    };
    const Case cases[] = {
        {1, {"8101 w1 1"}, {}},
        {1048575, {"8101 w1048575 1048575"}, {}},
        {1048576, {"8101 w1048576@0 1048576"}, {"8105 w1048576 w1048576@0"}},
        {1048577,
         {"8101 w1048577@0 1048576", "8101 w1048577@1 1"},
         {"8105 w1048577 w1048577@0,w1048577@1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string id = "w" + std::to_string(c.size);
        const tq::Bytes bytes = pattern(c.size, static_cast<std::uint8_t>(c.size));
        const auto end = upload(id, bytes);
        EXPECT_EQ(end.code, 0);
        EXPECT_EQ(service_->callsOf("8101 " + id), c.posts);
        EXPECT_EQ(service_->callsOf("8105 " + id), c.joins);
        EXPECT_EQ(service_->stored(id), bytes);
    }
}

TEST_F(TqResNetUploadWorkerTest, StoredContentIsFoundByDigestAndCopiedInsteadOfSent) {
    const tq::Bytes bytes = pattern(5000, 3);
    putPlain("original", bytes);

    // Stored under its own id: done at once.
    auto end = upload("original", bytes);
    EXPECT_EQ(end.code, 0);
    // Under another id: the server copies it with the new name and application.
    end = upload("copy", bytes);
    EXPECT_EQ(end.code, 0);
    EXPECT_EQ(service_->callsOf("8107"), std::vector<std::string>{"8107 original>copy"});
    EXPECT_EQ(end.info.fileName, "copy.bin");
    // The id is taken already (801): counts as done, nothing sent.
    putPlain("taken", pattern(10, 4));
    end = upload("taken", bytes);
    EXPECT_EQ(end.code, 0);
    EXPECT_EQ(service_->callsOf("8101"), std::vector<std::string>{});
    EXPECT_EQ(service_->stored("taken"), pattern(10, 4));
    // Without a digest it is looked up by its id.
    end = upload("bare", pattern(20, 5), false);
    EXPECT_EQ(end.code, 0);
    EXPECT_EQ(service_->callsOf("8103 bare").size(), 1u);
}

TEST_F(TqResNetUploadWorkerTest, AMissingOrShortFileFailsWithoutPostingAnyByte) {
    // Missing.
    TqResLoadInfo request;
    request.resouceInfo.resourceId = "gone";
    request.resouceInfo.size = 10;
    request.resouceInfo.localPath = (home() / "nowhere.bin").string();
    auto end = transfer(std::move(request), true);
    EXPECT_EQ(end.code, tq::kResStateFileMissing);
    EXPECT_EQ(end.desc, "文件不存在或损坏");
    // Shorter than it claims: whole, and in parts (the last one short).
    end = upload("short", pattern(1000), true, 2000);
    EXPECT_EQ(end.code, tq::kResStateFileMissing);
    end = upload("shortparts", pattern(2097152), true, 2097152 + 500);
    EXPECT_EQ(end.code, tq::kResStateFileMissing);
    EXPECT_EQ(service_->callsOf("8101"),
              (std::vector<std::string>{"8101 shortparts@0 1048576", "8101 shortparts@1 1048576"}));
    EXPECT_EQ(service_->callsOf("8105"), std::vector<std::string>{});
    EXPECT_EQ(end.finishCalls, 1);
}

TEST_F(TqResNetUploadWorkerTest, AFailedPostReportsTheServersCodeAndKeepsItsParts) {
    service_->setTwist([](const std::string& call) {
        TqFakeResourceService::Twist twist;
        if (call.rfind("8101 fail@1 ", 0) == 0) {
            twist.code = -12;
        }
        return twist;
    });
    const tq::Bytes bytes = pattern(2500000, 8);
    auto end = upload("fail", bytes);
    EXPECT_EQ(end.code, -12);
    EXPECT_EQ(end.finishCalls, 1);
    // The next attempt sends only what is missing: part 2 was on its way
    // while part 1 failed, and the server kept it.
    service_->setTwist(nullptr);
    end = upload("fail", bytes);
    EXPECT_EQ(end.code, 0);
    EXPECT_EQ(service_->callsOf("8101"),
              (std::vector<std::string>{"8101 fail@0 1048576", "8101 fail@1 1048576",
                                        "8101 fail@2 402848", "8101 fail@1 1048576"}));
    EXPECT_EQ(service_->stored("fail"), bytes);
}

// The next part is read and posted while the server stores one: two parts
// on their way at a time, never more, each answer letting the next go.
TEST_F(TqResNetUploadWorkerTest, TwoPartsAreOnTheirWayAtATimeNeverMore) {
    service_->setTwist([](const std::string& call) {
        TqFakeResourceService::Twist twist;
        twist.hold = call.rfind("8101 ", 0) == 0;
        return twist;
    });
    const tq::Bytes bytes = pattern(3 * 1048576 + 10, 9);
    auto ended = std::async(std::launch::async, [&] { return upload("ahead", bytes); });
    // Parts 0 and 1 go at once; each release of both answers lets two more go.
    for (const std::size_t posted : {2u, 4u}) {
        for (int i = 0; i < 500 && service_->callsOf("8101").size() < posted; ++i) {
            tqOnManagerQueue(*manager_, [] {});
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        tqOnManagerQueue(*manager_, [] {});
        ASSERT_EQ(service_->callsOf("8101").size(), posted);
        ASSERT_EQ(service_->heldCount(), 2u);
        service_->releaseHeld();
    }
    const auto end = ended.get();
    EXPECT_EQ(end.code, 0) << end.desc.value_or("");
    EXPECT_EQ(service_->callsOf("8105"),
              (std::vector<std::string>{"8105 ahead ahead@0,ahead@1,ahead@2,ahead@3"}));
    EXPECT_EQ(service_->stored("ahead"), bytes);
    EXPECT_TRUE(std::is_sorted(end.progress.begin(), end.progress.end()));
}

}  // namespace
