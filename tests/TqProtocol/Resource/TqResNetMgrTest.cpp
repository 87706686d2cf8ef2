/*
 * Checks how a domain's manager orders, joins, retries, pauses and forgets transfers, with fake
 * workers in place of real ones. A test starts a request, the fake factory's log notes which
 * worker takes or cancels what, and the test ends a transfer by hand through its worker's index.
 * The manager does its work on a queue of its own, so the helpers wait for that queue before a
 * test looks at the results. The blocks of the requests write down what they heard, under a lock
 * shared with the test.
 */
#include "TqProtocol/Resource/TqResNetMgr.h"

#include <gtest/gtest.h>

#include "TqProtocol/Resource/TqFakeResNetWorkers.h"

namespace {

using Events = std::vector<std::string>;

// A domain's manager with fake workers, and what the requests' blocks heard.
class TqResNetMgrTest : public ::testing::Test {
protected:
    // Replaces both factory and manager. SetUp has already made a pair with the usual limit, and a
    // test that wants a single worker calls this again before its first request.
    void make(std::size_t workerLimit = TqResNetMgr::kMaxWorkers) {
        factory_ = std::make_shared<TqFakeResNetWorkerFactory>(workerLimit);
        manager_ = TqResNetMgr::initWithDomain("alpha.example", factory_);
    }
    void SetUp() override { make(); }

    // A request whose blocks note "<tag>:<code>" when it ends and count its
    // progress calls.
    TqResLoadInfo request(const std::string& id, const std::string& tag = "") {
        TqResLoadInfo load;
        load.resouceInfo.resourceId = id;
        // The tag tells apart several requests for one resource. A finish note ends with the id
        // from the resource info, so "A2:0:A" is the request tagged A2 for the resource A, ended
        // with code 0.
        const std::string name = tag.empty() ? id : tag;
        load.finishBlock = [this, name](const TqModelResourceInfo& info, std::int64_t code,
                                        const std::optional<std::string>&) {
            std::lock_guard lock(mutex_);
            finished_.push_back(name + ":" + std::to_string(code) + ":" +
                                info.resourceId.value_or(""));
        };
        load.progressBlock = [this, name](const TqModelResourceInfo&, double percent) {
            std::lock_guard lock(mutex_);
            // The percentage is cut to a whole number, which keeps the expected notes short.
            progress_.push_back(name + ":" + std::to_string(static_cast<int>(percent)));
        };
        return load;
    }
    void download(const std::string& id, const std::string& tag = "") {
        manager_->startDownload(request(id, tag));
        settle();
    }
    void upload(const std::string& id) {
        manager_->startUpload(request(id));
        settle();
    }
    // Waits for what the requests started on the manager's queue.
    void settle() {
        // An empty job that is waited for: by the time it has run, the jobs put on the queue
        // before it are done.
        tqOnManagerQueue(*manager_, [] {});
    }
    // Ends the transfer of the index-th download (or upload) worker.
    void endDownload(std::size_t worker, std::int64_t code) {
        // The index names the worker, not the transfer. A worker goes on to the next transfer when
        // one ends, so index 0 can stand for another resource on each call.
        tqOnManagerQueue(*manager_, [&] { factory_->downloads.at(worker)->end(code); });
    }
    void endUpload(std::size_t worker, std::int64_t code) {
        tqOnManagerQueue(*manager_, [&] { factory_->uploads.at(worker)->end(code); });
    }
    std::size_t downloadWorkers() {
        std::size_t count = 0;
        // The list of workers grows on the manager's queue, so it is read there as well.
        tqOnManagerQueue(*manager_, [&] { count = factory_->downloads.size(); });
        return count;
    }
    Events log() const { return factory_->log->events(); }
    Events finished() {
        std::lock_guard lock(mutex_);
        return finished_;
    }
    Events progress() {
        std::lock_guard lock(mutex_);
        return progress_;
    }

    std::shared_ptr<TqFakeResNetWorkerFactory> factory_;
    std::shared_ptr<TqResNetMgr> manager_;
    // Guards the two lists of notes, which the blocks write while the test reads copies of them.
    std::mutex mutex_;
    Events finished_;
    Events progress_;
};

TEST_F(TqResNetMgrTest, NewDownloadsAreTakenNewestFirstByAtMostThreeWorkers) {
    for (const char* id : {"X", "Y", "Z", "A", "B", "C"}) {
        download(id);
    }
    EXPECT_EQ(downloadWorkers(), 3u) << "one worker per start request, three at most";
    EXPECT_EQ(log(), (Events{"take:X", "take:Y", "take:Z"})) << "the fourth waits";
    // The queue lists running downloads along with waiting ones, newest first. X, Y and Z were
    // taken at once because a worker was free when each came.
    EXPECT_EQ(manager_->downloadQueue(), (Events{"C", "B", "A", "Z", "Y", "X"}));
    for (const char* id : {"A", "B", "C", "X"}) {
        EXPECT_TRUE(manager_->isResDownloading(id)) << id;
    }

    // Each end frees one worker, which takes the newest download still waiting: C after X, then B,
    // then A.
    endDownload(0, 0);
    endDownload(1, 0);
    endDownload(2, 0);
    EXPECT_EQ(log(), (Events{"take:X", "take:Y", "take:Z", "take:C", "take:B", "take:A"}));
    EXPECT_EQ(finished(), (Events{"X:0:X", "Y:0:Y", "Z:0:Z"}));
    EXPECT_FALSE(manager_->isResDownloading("X")) << "done: forgotten";
    EXPECT_EQ(manager_->downloadQueue(), (Events{"C", "B", "A"}));
}

TEST_F(TqResNetMgrTest, ARepeatedRequestMovesAWaitingDownloadToTheFrontOrJoinsARunningOne) {
    // With one worker A runs and the others wait, so the order of the queue shows directly what
    // comes next.
    make(1);
    download("A");
    download("B");
    download("C");
    EXPECT_EQ(manager_->downloadQueue(), (Events{"C", "B", "A"}));
    // B moves to the front and keeps its first request, so both hear its end further down.
    download("B", "B2");
    EXPECT_EQ(manager_->downloadQueue(), (Events{"B", "C", "A"}));
    download("A", "A2");
    EXPECT_EQ(manager_->downloadQueue(), (Events{"B", "C", "A"})) << "in work: not moved";
    EXPECT_EQ(log(), (Events{"take:A"})) << "a joined transfer costs no second one";

    // Progress and end go in one job, so that nothing else on the queue comes between them.
    tqOnManagerQueue(*manager_, [&] {
        factory_->downloads[0]->info()->callProgress(50);
        factory_->downloads[0]->end(0);
    });
    EXPECT_EQ(progress(), (Events{"A:50", "A2:50"}));
    EXPECT_EQ(finished(), (Events{"A:0:A", "A2:0:A"}));
    // Worker 0 has gone on to B by now, the front of the queue.
    endDownload(0, 0);
    EXPECT_EQ(finished(), (Events{"A:0:A", "A2:0:A", "B:0:B", "B2:0:B"}));
}

// A request that joins a running download hears at once how far it got,
// then every later report with the others.
TEST_F(TqResNetMgrTest, ARequestJoiningARunningDownloadHearsItsProgressSoFar) {
    make(1);
    download("A");
    // Joins before there is progress to tell, so it hears nothing until the first report. The one
    // that joins after 40 percent gets that value at once and does not repeat it to the others.
    download("A", "early");
    tqOnManagerQueue(*manager_, [&] { factory_->downloads[0]->info()->callProgress(40); });
    download("A", "late");
    EXPECT_EQ(progress(), (Events{"A:40", "early:40", "late:40"}));
    tqOnManagerQueue(*manager_, [&] { factory_->downloads[0]->info()->callProgress(70); });
    EXPECT_EQ(progress(), (Events{"A:40", "early:40", "late:40", "A:70", "early:70", "late:70"}));
    EXPECT_EQ(log(), (Events{"take:A"}));
    endDownload(0, 0);
    EXPECT_EQ(finished(), (Events{"A:0:A", "early:0:A", "late:0:A"}));
}

TEST_F(TqResNetMgrTest, AFailingDownloadIsTriedFourTimesAndEndsOnceForEachRequest) {
    make(1);
    download("A");
    for (int attempt = 1; attempt <= 3; ++attempt) {
        endDownload(0, -1005);
        EXPECT_TRUE(finished().empty()) << "attempt " << attempt << " is retried quietly";
        // The count is the number of the attempt now running: 2 after the first failure, 4 after
        // the third.
        EXPECT_EQ(manager_->downloadRecord("A")->retryCount, attempt + 1);
    }
    endDownload(0, -1005);
    EXPECT_EQ(log(), (Events{"take:A", "take:A", "take:A", "take:A"}));
    EXPECT_EQ(finished(), (Events{"A:-1005:A"}));
    const auto record = manager_->downloadRecord("A");
    ASSERT_NE(record, nullptr) << "a stopped download stays known";
    EXPECT_EQ(record->state, TqNetFileProcessInfo::kStopped);
    // Back to 0, so a later request gets four attempts again and not just what was left.
    EXPECT_EQ(record->retryCount, 0);
    EXPECT_FALSE(manager_->isResDownloading("A"));
    EXPECT_EQ(manager_->downloadQueue(), (Events{"A"}));

    // A new request resumes it; at its end only the new request hears.
    download("A", "again");
    EXPECT_TRUE(manager_->isResDownloading("A"));
    // Four more failures use up the attempts of the new request. The first request was told of its
    // end before and is not called again, and the log holds four takes for each of the two.
    for (int attempt = 1; attempt <= 4; ++attempt) {
        endDownload(0, -1005);
    }
    EXPECT_EQ(finished(), (Events{"A:-1005:A", "again:-1005:A"}));
    EXPECT_EQ(log().size(), 8u);
}

TEST_F(TqResNetMgrTest, TheServersFinishedCodeEndsADownloadAsDone) {
    download("A");
    // 804 is not 0, yet it counts as done: there is no second attempt, the record goes, and the
    // request gets the code as it is.
    endDownload(0, 804);
    EXPECT_EQ(finished(), (Events{"A:804:A"}));
    EXPECT_EQ(manager_->downloadRecord("A"), nullptr);
}

TEST_F(TqResNetMgrTest, PausingTheRunningDownloadLetsTheWaitingOneStartAndKeepsItForLater) {
    make(1);
    download("A");
    download("B");
    manager_->pauseDownload("A");
    settle();
    EXPECT_EQ(log(), (Events{"take:A", "cancel:A", "take:B"})) << "B does not wait for A";
    EXPECT_FALSE(manager_->isResDownloading("A"));
    EXPECT_EQ(manager_->downloadRecord("A")->state, TqNetFileProcessInfo::kStopped);
    EXPECT_TRUE(finished().empty()) << "a pause calls no block";

    // A goes to the front but has to wait, as B holds the one worker now. That is why the next end
    // belongs to B and the one after it to A.
    download("A", "A2");
    EXPECT_TRUE(manager_->isResDownloading("A"));
    EXPECT_EQ(manager_->downloadQueue(), (Events{"A", "B"}));
    endDownload(0, 0);
    EXPECT_EQ(log().back(), "take:A");
    endDownload(0, 0);
    // The pause kept the first request of A with its blocks, so both requests hear the end.
    EXPECT_EQ(finished(), (Events{"B:0:B", "A:0:A", "A2:0:A"}));
}

TEST_F(TqResNetMgrTest, ACancelledDownloadIsForgottenAndNeverTakenAgain) {
    make(1);
    download("A");
    download("B");
    download("C");
    // B was still waiting, so no worker had to be stopped, and the log below holds no cancel for
    // it.
    manager_->cancelDownload("B");
    settle();
    EXPECT_EQ(manager_->downloadQueue(), (Events{"C", "A"}));
    EXPECT_FALSE(manager_->isResDownloading("B"));
    manager_->cancelDownload("A");  // the running one
    settle();
    EXPECT_EQ(log(), (Events{"take:A", "cancel:A", "take:C"}));
    endDownload(0, 0);
    EXPECT_EQ(finished(), (Events{"C:0:C"})) << "cancelled transfers call no block";
    EXPECT_TRUE(manager_->downloadQueue().empty());
    // Asked on the manager's queue, where the workers' own calls run. Null means that nothing is
    // left to take.
    tqOnManagerQueue(*manager_, [&] { EXPECT_EQ(manager_->getNextDownloadFile(), nullptr); });
}

TEST_F(TqResNetMgrTest, AnUploadIsTriedOnceAndAFailureStopsIt) {
    upload("U");
    upload("V");
    EXPECT_TRUE(manager_->isResUploading("U"));
    // The one failure ends the upload, where a download would have been tried again. The record
    // stays as stopped, while that of the finished V goes.
    endUpload(0, -17);
    EXPECT_EQ(finished(), (Events{"U:-17:U"}));
    EXPECT_FALSE(manager_->isResUploading("U"));
    EXPECT_EQ(manager_->uploadRecord("U")->state, TqNetFileProcessInfo::kStopped);
    endUpload(1, 0);
    EXPECT_EQ(manager_->uploadRecord("V"), nullptr);
    EXPECT_EQ(log(), (Events{"take:U", "take:V"})) << "no retry";
    upload("U");
    EXPECT_EQ(log().back(), "take:U") << "a new request starts it again";
}

TEST_F(TqResNetMgrTest, AnUploadStartedAgainAfterItEndedTakesTheNewRequestsFile) {
    // The file's details as a request gives them; what the worker uploads
    // is the record's.
    auto withFile = [this](std::uint64_t size, const std::string& path) {
        auto load = request("U");
        load.resouceInfo.fileSize = size;
        load.resouceInfo.localPath = path;
        manager_->startUpload(std::move(load));
        settle();
    };
    // Reads size and path from the manager's record and not from the request, since the two can
    // differ when a request joins.
    auto recorded = [this] {
        const auto record = manager_->uploadRecord("U");
        return std::pair{record->resouceInfo.fileSize, record->resouceInfo.localPath.value_or("")};
    };
    // The second request joins a running upload, so its size of 9 and its path are not taken over.
    // Swapping the file under a worker would mix two files in one transfer.
    withFile(0, "/gone/a.txt");
    withFile(9, "/joined/a.txt");
    EXPECT_EQ(recorded(), (std::pair<std::uint64_t, std::string>{0, "/gone/a.txt"}))
        << "a request joining the running upload changes nothing of it";
    endUpload(0, -17);
    ASSERT_EQ(manager_->uploadRecord("U")->state, TqNetFileProcessInfo::kStopped);

    withFile(42, "/back/a.txt");
    EXPECT_EQ(recorded(), (std::pair<std::uint64_t, std::string>{42, "/back/a.txt"}));
    EXPECT_EQ(log(), (Events{"take:U", "take:U"}));
    endUpload(0, 0);
    // The failure was heard by the first request and the one that joined it, the success by the
    // third alone.
    EXPECT_EQ(finished(), (Events{"U:-17:U", "U:-17:U", "U:0:U"}));
}

TEST_F(TqResNetMgrTest, CancellingEverythingForgetsEveryTransferSilently) {
    download("A");
    download("B");
    upload("U");
    manager_->cancelAllUploadAndDownload();
    settle();
    Events events = log();
    // The order in which the workers are cancelled is not part of what is promised, so the notes
    // are sorted before they are compared.
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (Events{"cancel:A", "cancel:B", "cancel:U", "take:A", "take:B", "take:U"}));
    EXPECT_TRUE(manager_->downloadQueue().empty());
    EXPECT_TRUE(manager_->uploadTable().empty());
    EXPECT_FALSE(manager_->isResUploading("U"));
    EXPECT_TRUE(finished().empty());
}

TEST_F(TqResNetMgrTest, ARequestWithoutResourceIdIsRefused) {
    download("");
    // The note has an empty name and an empty id around the code -14. The block is called, so the
    // caller learns of the refusal, but no record and no worker come of it.
    EXPECT_EQ(finished(), (Events{":-14:"}));
    EXPECT_TRUE(manager_->downloadQueue().empty());
    EXPECT_EQ(downloadWorkers(), 0u);
}

TEST_F(TqResNetMgrTest, WithoutWorkersTransfersWait) {
    manager_ = TqResNetMgr::initWithDomain("alpha.example");
    download("A");
    // A waiting download counts as downloading even if nobody is there to take it, so true here
    // does not mean that bytes are moving.
    EXPECT_TRUE(manager_->isResDownloading("A"));
    EXPECT_EQ(manager_->downloadRecord("A")->state, TqNetFileProcessInfo::kWaiting);
}

}  // namespace
