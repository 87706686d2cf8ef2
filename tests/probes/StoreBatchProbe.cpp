// A process that stores synchronisation batches of messages, for the tests
// that kill it mid-batch: tq_store_batch_probe <database> <key> <mode>.
//   forever      stores batch 1, 2, 3 … and prints "committed <n>" after
//                each, until it is killed;
//   die-inside   stores batch 1, then kills itself with SIGKILL after half
//                of batch 2 is written (its pages already in the WAL file).
// Batch n holds kBatchSize messages with server ids n × 1000 + i and text,
// and moves the synchronisation time to kTimeBase + n.
#include <signal.h>
#include <sqlcipher/sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "TqDB/Base/TqDBQueue.h"
#include "TqDB/Base/TqDBSettings.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

constexpr int kBatchSize = 500;
constexpr std::uint64_t kTimeBase = 1700000000000;

std::vector<TqModelUserMessage> batch(int n) {
    std::vector<TqModelUserMessage> messages;
    for (int i = 0; i < kBatchSize; ++i) {
        TqModelUserMessage m;
        m.dialogId = "dialog" + std::to_string(i % 7);
        m.serverId = static_cast<std::uint64_t>(n) * 1000 + static_cast<std::uint64_t>(i);
        m.recordDomain = "example.org";
        m.sendTime = kTimeBase + m.serverId;
        m.direction = 2;
        m.message = "batch " + std::to_string(n) + " message " + std::to_string(i) +
                    " 同步的消息 with some words to index";
        messages.push_back(std::move(m));
    }
    return messages;
}

void die(sqlite3_context*, int, sqlite3_value**) { ::kill(::getpid(), SIGKILL); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <database> <key> forever|die-inside\n", argv[0]);
        return 2;
    }
    const auto quiet = [](int, const char*, int, const char*, std::string_view) {};
    QrLog::setLineSink(quiet);
    const std::string mode = argv[3];

    auto queue = TqDBQueue::databaseQueueWithPath(argv[1], argv[2]);
    if (queue->getDBError() != 0 || !queue->isUsable()) {
        return 3;
    }
    TqDBSettings settings(queue);
    TqDBUserMessage table(queue);
    if (queue->inTransaction([&](TqDBConnection& db, bool&) {
            settings.createTable(db);
            table.createTable(db);
        })) {
        return 4;
    }
    settings.loadPrivateSettings();
    queue->updateDatabase([&](TqDBConnection& db) {
        // A small page cache: the uncommitted pages of a batch go to the WAL
        // file before its commit does.
        db.executeUpdate("PRAGMA cache_size = 8");
        if (mode == "die-inside") {
            sqlite3_create_function(db.handle(), "die", 0, SQLITE_UTF8, nullptr, &die, nullptr,
                                    nullptr);
            db.executeUpdate(
                "create temp trigger dieInside after insert on userMessage when new.serverId = "
                "2250 begin select die(); end");
        }
    });

    const std::uint64_t done =
        settings.syncUserMsgTime() > kTimeBase ? settings.syncUserMsgTime() - kTimeBase : 0;
    for (int n = static_cast<int>(done) + 1;; ++n) {
        auto messages = batch(n);
        if (!table.insertSyncBatch(messages, settings, kTimeBase + static_cast<std::uint64_t>(n))) {
            return 5;
        }
        std::printf("committed %d\n", n);
        std::fflush(stdout);
        if (mode == "die-inside" && n >= 2) {
            // The trigger should have ended the process inside batch 2.
            return 6;
        }
    }
}
