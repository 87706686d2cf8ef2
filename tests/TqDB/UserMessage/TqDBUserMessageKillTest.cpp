// A process killed with SIGKILL in the middle of a synchronisation batch
// leaves a store that opens with that batch wholly there or wholly absent,
// and a synchronisation time that matches what is stored.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "TqDB/UserMessage/TqDBUserMessageFixture.h"

extern char** environ;

namespace {

constexpr const char* kKillKey = "kill-test-key";
constexpr std::int64_t kBatchSize = 500;
constexpr std::uint64_t kTimeBase = 1700000000000;

// The probe, its standard output read line by line.
class Probe {
public:
    Probe(const std::string& database, const char* mode) {
        int fds[2];
        if (::pipe(fds) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::string path = TQ_STORE_BATCH_PROBE;
        std::string modeText = mode;
        std::string key = kKillKey;
        std::string file = database;
        char* args[] = {path.data(), file.data(), key.data(), modeText.data(), nullptr};
        if (::posix_spawn(&pid_, path.c_str(), &actions, nullptr, args, environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = ::fdopen(fds[0], "r");
    }
    ~Probe() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        if (out_) {
            std::fclose(out_);
        }
    }

    bool started() const { return pid_ > 0 && out_; }
    // The next line, without its newline; empty at the end.
    std::string line() {
        char buffer[256];
        if (!out_ || !std::fgets(buffer, sizeof buffer, out_)) {
            return {};
        }
        std::string text(buffer);
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        return text;
    }
    void kill() { ::kill(pid_, SIGKILL); }
    // The signal that ended it, or 0.
    int wait() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }

private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
};

class TqDBUserMessageKillTest : public TqTestHome {
protected:
    std::string database() const { return (home() / "killed.db").string(); }

    // Opens the store as the next start does and reads what it holds.
    struct Stored {
        std::int64_t rows = -1;
        std::int64_t texts = -1;
        std::int64_t batches = -1;
        std::int64_t partialBatches = -1;
        std::uint64_t syncTime = 0;
        std::string integrity;
    };
    Stored reopen() {
        Stored s;
        auto queue = TqDBQueue::databaseQueueWithPath(database(), kKillKey);
        EXPECT_EQ(queue->getDBError(), 0);
        TqDBSettings settings(queue);
        TqDBUserMessage table(queue);
        EXPECT_FALSE(queue->inTransaction([&](TqDBConnection& db, bool&) {
            settings.createTable(db);
            table.createTable(db);
        }));
        settings.loadPrivateSettings();
        s.syncTime = settings.syncUserMsgTime();
        queue->updateDatabase([&](TqDBConnection& db) {
            s.rows = db.longForQuery("select count(*) from userMessage").value_or(-1);
            s.texts = db.longForQuery("select count(*) from FTS_userMessage").value_or(-1);
            s.batches = db.longForQuery("select count(distinct serverId / 1000) from userMessage")
                            .value_or(-1);
            s.partialBatches =
                db.longForQuery(
                      "select count(*) from (select count(*) as n from userMessage group by "
                      "serverId / 1000) where n != ?",
                      kBatchSize)
                    .value_or(-1);
            s.integrity = db.stringForQuery("PRAGMA integrity_check").value_or("");
            // The full-text index agrees with its own content.
            EXPECT_TRUE(db.executeUpdate(
                "insert into FTS_userMessage(FTS_userMessage) values('integrity-check')"))
                << db.lastErrorMessage();
        });
        return s;
    }

    void expectWholeBatches(const Stored& s) {
        EXPECT_EQ(s.integrity, "ok");
        EXPECT_EQ(s.partialBatches, 0);
        EXPECT_EQ(s.rows, s.batches * kBatchSize);
        EXPECT_EQ(s.texts, s.rows);
        // The time stands for exactly the batches stored.
        EXPECT_EQ(s.syncTime,
                  s.batches == 0 ? 0 : kTimeBase + static_cast<std::uint64_t>(s.batches));
    }
};

TEST_F(TqDBUserMessageKillTest, AKillInsideABatchLeavesItWhollyAbsent) {
    Probe probe(database(), "die-inside");
    ASSERT_TRUE(probe.started());
    EXPECT_EQ(probe.line(), "committed 1");
    EXPECT_EQ(probe.line(), "");
    EXPECT_EQ(probe.wait(), SIGKILL);

    const auto stored = reopen();
    expectWholeBatches(stored);
    EXPECT_EQ(stored.batches, 1);
}

TEST_F(TqDBUserMessageKillTest, AKillAtAnyMomentLeavesOnlyWholeBatches) {
    std::int64_t before = 0;
    // Each round kills the writer wherever it is, then the next round
    // carries on from what the store holds.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Probe probe(database(), "forever");
        ASSERT_TRUE(probe.started());
        for (int seen = 0; seen <= round; ++seen) {
            ASSERT_EQ(probe.line().rfind("committed ", 0), 0u);
        }
        probe.kill();
        EXPECT_EQ(probe.wait(), SIGKILL);

        const auto stored = reopen();
        expectWholeBatches(stored);
        EXPECT_GE(stored.batches, before + round + 1);
        before = stored.batches;
    }
}

}  // namespace
