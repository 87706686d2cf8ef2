/*
 * Tests the queue that hands out one write connection and one read connection to the same database
 * file. Blocks go in through queryInDatabase, updateDatabase, inTransaction or inSavePoint, and
 * the tests check which connection each block gets, what it can see and whether its work is kept.
 * Calls may nest on one thread, and a nested transaction becomes a savepoint of the outer one. The
 * rest covers opening with right and wrong keys, encryption on disk, and the full-text tokenizer
 * and rank function that queries rely on. Failures are read from return values and from SQLite's
 * numeric codes.
 */
#include "TqDB/Base/TqDBQueue.h"

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "Platform/TqExecutor.h"
#include "TqDB/Base/TqDBTokenizer.h"
#include "support/TqTestHome.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kQueueKey =
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

class TqDBQueueTest : public TqTestHome {
protected:
    void SetUp() override {
        TqTestHome::SetUp();
        path_ = home() / "store.db";
        queue_ = TqDBQueue::databaseQueueWithPath(path_, kQueueKey);
        ASSERT_EQ(queue_->getDBError(), 0);
        ASSERT_TRUE(queue_->isUsable());
        queue_->updateDatabase([](TqDBConnection& db) {
            ASSERT_TRUE(db.executeUpdate("create table t (id integer PRIMARY KEY, v text)"));
        });
    }

    // Goes through queryInDatabase, so what it sees depends on the calling thread: inside a write
    // on the same thread it would include uncommitted rows. A result of -1 means that the block
    // did not run or the query gave no value, which keeps it apart from an empty table.
    std::int64_t count() {
        std::int64_t rows = -1;
        queue_->queryInDatabase([&](TqDBConnection& db) {
            rows = db.longForQuery("select count(*) from t").value_or(-1);
        });
        return rows;
    }

    fs::path path_;
    std::shared_ptr<TqDBQueue> queue_;
};

TEST_F(TqDBQueueTest, AReadInsideAWriteSeesItsUncommittedRowsAndOthersDoNot) {
    std::int64_t seenInside = -1;
    std::int64_t seenOutside = -1;
    queue_->inTransaction([&](TqDBConnection& db, bool&) {
        db.executeUpdate("insert into t (id, v) values (1, 'a')");
        queue_->queryInDatabase([&](TqDBConnection& reader) {
            seenInside = reader.longForQuery("select count(*) from t").value_or(-1);
        });
        // The read connection on its own queue keeps the committed snapshot.
        std::thread other([&] { seenOutside = count(); });
        // Joined while the transaction is still open. If a read on another thread had to wait for
        // the writer, this would deadlock.
        other.join();
    });
    EXPECT_EQ(seenInside, 1);
    EXPECT_EQ(seenOutside, 0);
    EXPECT_EQ(count(), 1);
}

TEST_F(TqDBQueueTest, BlocksRunOnTheirQueueAndInlineOnTheSameQueue) {
    const TqDBConnection* reader = nullptr;
    const TqDBConnection* writer = nullptr;
    const TqDBConnection* readInRead = nullptr;
    const TqDBConnection* writeInRead = nullptr;
    const TqDBConnection* writeInWrite = nullptr;
    queue_->queryInDatabase([&](TqDBConnection& db) {
        reader = &db;
        // Nesting on the same queue must run inline, since waiting for a queue that is busy with
        // the caller would never end.
        queue_->queryInDatabase([&](TqDBConnection& inner) { readInRead = &inner; });
        // A write from the read queue waits for the write queue.
        queue_->updateDatabase([&](TqDBConnection& inner) { writeInRead = &inner; });
    });
    queue_->updateDatabase([&](TqDBConnection& db) {
        writer = &db;
        queue_->updateDatabase([&](TqDBConnection& inner) { writeInWrite = &inner; });
    });
    EXPECT_EQ(reader, queue_->databaseForRead());
    EXPECT_EQ(readInRead, reader);
    EXPECT_EQ(writer, queue_->databaseForWrite());
    EXPECT_EQ(writeInRead, writer);
    EXPECT_EQ(writeInWrite, writer);
    // Reads and writes use separate connections, which is what lets a reader keep its snapshot
    // while a write is in progress.
    EXPECT_NE(reader, writer);
}

TEST_F(TqDBQueueTest, ANestedTransactionIsASavepointThatFailsAlone) {
    struct Case {
        const char* name;
        bool setFlag;
        bool failStatement;
        // Expected outcome for the nested transaction alone. The outer one commits in all three
        // cases.
        bool innerUndone;
    };
    const Case cases[] = {
        {"kept", false, false, false},
        {"flag", true, false, true},
        {"failed statement", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one table and reuse the same ids, so it has to be emptied first.
        queue_->updateDatabase([](TqDBConnection& db) { db.executeUpdate("delete from t"); });
        bool innerResult = false;
        const bool outerResult = queue_->inTransaction([&](TqDBConnection& db, bool&) {
            db.executeUpdate("insert into t (id) values (1)");
            innerResult = queue_->inTransaction([&](TqDBConnection& inner, bool& rollback) {
                inner.executeUpdate("insert into t (id) values (2)");
                if (c.failStatement) {
                    // Id 1 was inserted by the outer transaction, so this breaks the primary key
                    // inside the savepoint.
                    inner.executeUpdate("insert into t (id) values (1)");
                }
                rollback = c.setFlag;
            });
            db.executeUpdate("insert into t (id) values (3)");
        });
        // inTransaction returns true when the work was rolled back, so false here means that the
        // outer transaction committed.
        EXPECT_FALSE(outerResult);
        EXPECT_EQ(innerResult, c.innerUndone);
        // The outer block inserts ids 1 and 3, the inner one id 2. Undoing the inner one leaves 2
        // rows, otherwise there are 3.
        EXPECT_EQ(count(), c.innerUndone ? 2 : 3);
        EXPECT_FALSE(queue_->databaseForWrite()->isInTransaction());
    }
}

TEST_F(TqDBQueueTest, AFailureInTheOuterTransactionLeavesNothingBehind) {
    const bool rolledBack = queue_->inTransaction([&](TqDBConnection& db, bool&) {
        db.executeUpdate("insert into t (id) values (1)");
        queue_->inTransaction([&](TqDBConnection& inner, bool&) {
            inner.executeUpdate("insert into t (id) values (2)");
        });
        // The nested transaction succeeded, so id 2 exists and this insert fails. That dooms the
        // whole outer transaction, including the nested work and the valid insert of id 3 that
        // follows.
        db.executeUpdate("insert into t (id) values (2)");  // already there
        db.executeUpdate("insert into t (id) values (3)");
    });
    EXPECT_TRUE(rolledBack);
    EXPECT_EQ(count(), 0);
    EXPECT_FALSE(queue_->databaseForWrite()->isInTransaction());
}

TEST_F(TqDBQueueTest, AnExceptionRollsBackAndReachesTheCaller) {
    EXPECT_THROW(queue_->inTransaction([](TqDBConnection& db, bool&) {
        db.executeUpdate("insert into t (id) values (1)");
        // The exception has to leave the block, undo the insert and still arrive in the calling
        // thread with its type intact.
        throw std::runtime_error("give up");
    }),
                 std::runtime_error);
    EXPECT_EQ(count(), 0);
    EXPECT_FALSE(queue_->databaseForWrite()->isInTransaction());
}

TEST_F(TqDBQueueTest, ASavepointOutsideATransactionLeavesNoneOpen) {
    // Kept: its work is committed.
    EXPECT_EQ(queue_->inSavePoint([](TqDBConnection& db, bool&) {
        db.executeUpdate("insert into t (id) values (1)");
    }),
              std::nullopt);
    // Rolled back by its flag: nothing to report.
    EXPECT_EQ(queue_->inSavePoint([](TqDBConnection& db, bool& rollback) {
        db.executeUpdate("insert into t (id) values (2)");
        rollback = true;
    }),
              std::nullopt);
    // Rolled back by a failed statement: the failure is reported.
    const auto failure = queue_->inSavePoint([](TqDBConnection& db, bool&) {
        db.executeUpdate("insert into t (id) values (3)");
        // Id 1 was kept by the first savepoint, so this is a duplicate. The insert of id 3 just
        // before it is undone too, which is why one row remains at the end.
        db.executeUpdate("insert into t (id) values (1)");
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, 19);
    EXPECT_FALSE(queue_->databaseForWrite()->isInTransaction());
    EXPECT_EQ(count(), 1);
    // A reader on the other connection sees the committed row: nothing is
    // left uncommitted.
    std::int64_t fromOtherThread = 0;
    std::thread([&] { fromOtherThread = count(); }).join();
    EXPECT_EQ(fromOtherThread, 1);
}

TEST_F(TqDBQueueTest, VersionAndRowBookkeeping) {
    EXPECT_EQ(queue_->dbVersion(), 0);
    queue_->setDBVersion(4);
    EXPECT_EQ(queue_->dbVersion(), 4);
    queue_->updateDatabase([&](TqDBConnection& db) {
        db.executeUpdate("insert into t (id) values (41)");
        // Asked inside the write block, while no other writer can run and change the connection's
        // last row id or change count. The id column is an integer primary key, so the row id
        // equals the inserted 41.
        EXPECT_EQ(queue_->lastInsertRowId(), 41);
        db.executeUpdate("update t set v = 'x'");
        EXPECT_EQ(queue_->changedRows(), 1);
    });
}

TEST_F(TqDBQueueTest, AnotherKeyGives26AndAQueueThatTouchesNothing) {
    queue_->updateDatabase(
        [](TqDBConnection& db) { db.executeUpdate("insert into t (id) values (1)"); });
    queue_->closeDBQueue();
    // The queue is closed and released before the bytes are read, so the copy is of a file at
    // rest.
    queue_.reset();
    const std::string before = tqReadFile(path_);

    auto other = TqDBQueue::databaseQueueWithPath(path_, "another key");
    // SQLITE_NOTADB: with the wrong key the content does not decrypt to a valid database.
    EXPECT_EQ(other->getDBError(), 26);
    EXPECT_FALSE(other->isUsable());
    EXPECT_EQ(other->databaseForWrite(), nullptr);
    bool ran = false;
    other->queryInDatabase([&](TqDBConnection&) { ran = true; });
    other->updateDatabase([&](TqDBConnection&) { ran = true; });
    // The block is skipped, yet the result is true, the same answer as for a rollback. inSavePoint
    // likewise returns an error, so a caller that checks results notices that nothing was stored.
    EXPECT_TRUE(other->inTransaction([&](TqDBConnection&, bool&) { ran = true; }));
    EXPECT_TRUE(other->inSavePoint([&](TqDBConnection&, bool&) { ran = true; }));
    EXPECT_EQ(other->dbVersion(), 0);
    other->setDBVersion(4);
    other->closeDBQueue();
    EXPECT_FALSE(ran);
    other.reset();
    // Compares the whole file, so neither the failed opening nor the ignored setDBVersion(4) may
    // have changed a byte.
    EXPECT_EQ(tqReadFile(path_), before);

    // The right key still opens it, rows and all.
    queue_ = TqDBQueue::databaseQueueWithPath(path_, kQueueKey);
    EXPECT_EQ(queue_->getDBError(), 0);
    EXPECT_EQ(count(), 1);
}

TEST_F(TqDBQueueTest, AFileKeyedWithThePassphraseByTheEngineAloneOpens) {
    // The engine derives the key from the passphrase itself; the queue works
    // it out once for both connections, and must arrive at the same.
    const fs::path path = home() / "engine.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The key has to be set before the first statement touches the file. From here on the engine
    // does its own key derivation.
    ASSERT_EQ(sqlite3_key(db, kQueueKey, static_cast<int>(std::strlen(kQueueKey))), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "create table t (v text); insert into t values ('x');", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    auto queue = TqDBQueue::databaseQueueWithPath(path, kQueueKey);
    ASSERT_EQ(queue->getDBError(), 0);
    std::optional<std::string> value;
    // Reads through the read connection, so the key worked out by the queue has to fit there too.
    queue->queryInDatabase(
        [&](TqDBConnection& reader) { value = reader.stringForQuery("select v from t"); });
    EXPECT_EQ(value, "x");
}

TEST_F(TqDBQueueTest, TheFileIsEncryptedUnderAKeyAndPlainWithout) {
    queue_->updateDatabase([](TqDBConnection& db) {
        db.executeUpdate("insert into t (id, v) values (1, 'plain words here')");
    });
    queue_->closeDBQueue();
    EXPECT_EQ(tqReadFile(path_).find("plain words here"), std::string::npos);
    // A plain SQLite file starts with this text and a zero byte. The 15 characters compared leave
    // the zero out.
    EXPECT_NE(tqReadFile(path_).substr(0, 15), "SQLite format 3");

    auto plain = TqDBQueue::databaseQueueWithPath(home() / "plain.db", "");
    EXPECT_EQ(plain->getDBError(), 0);
    // SQLite writes no header until something is stored, so setting the version makes sure that
    // there is one to look at.
    plain->setDBVersion(4);
    plain->closeDBQueue();
    EXPECT_EQ(tqReadFile(home() / "plain.db").substr(0, 15), "SQLite format 3");
}

TEST_F(TqDBQueueTest, EachQueueRegistersItsTokenizerAndBothDatabasesSearch) {
    const auto first = TqDBTokenizerRegistry::tokenizer(TqDBTokenizerRegistry::kTokenizerKey);
    EXPECT_EQ(first, queue_->tokenizer());
    auto second = TqDBQueue::databaseQueueWithPath(home() / "second.db", kQueueKey);
    // The registry holds one tokenizer for this key, so opening the second queue replaces the
    // entry made by the first.
    EXPECT_EQ(TqDBTokenizerRegistry::tokenizer(TqDBTokenizerRegistry::kTokenizerKey),
              second->tokenizer());

    // The first queue is searched after its registry entry was replaced. Its connections must go
    // on working without it.
    for (auto* queue : {queue_.get(), second.get()}) {
        bool found = false;
        queue->updateDatabase([&](TqDBConnection& db) {
            ASSERT_TRUE(db.executeUpdate("create virtual table f using fts4(message, " +
                                         TqDBTokenizerRegistry::tokenizeOption() + ")"));
            ASSERT_TRUE(
                db.executeUpdate("insert into f (message) values (?)", "Hello World 你好世界"));
        });
        queue->queryInDatabase([&](TqDBConnection& db) {
            // "hello" finds "Hello", so case is ignored, and "世界" is found inside a run of Chinese
            // without spaces. The rows were written on one connection and are matched on the
            // other, so both need the tokenizer.
            found = db.longForQuery("select count(*) from f where f match ?", "hello") == 1 &&
                    db.longForQuery("select count(*) from f where f match ?", "世界") == 1;
        });
        EXPECT_TRUE(found);
    }
}

TEST_F(TqDBQueueTest, ThePointerFormOfTheTokenizerFunctionStaysClosed) {
    // SQLite keeps tokenizer modules for each connection separately, so both connections have to
    // be checked.
    for (auto* db : {queue_->databaseForWrite(), queue_->databaseForRead()}) {
        // Registering a module at an address of the caller's choice would
        // let SQL make the engine call it.
        const tq::Bytes address(sizeof(void*), 0x41);
        EXPECT_FALSE(db->executeQuery("select fts3_tokenizer('evil', ?)", address).next());
        EXPECT_NE(db->lastErrorCode(), 0);
        // Our module is there all the same.
        EXPECT_TRUE(db->executeQuery("select fts3_tokenizer(?)", "tqtokenizer").next());
    }
}

TEST_F(TqDBQueueTest, RankChecksItsArguments) {
    std::optional<double> score;
    std::string error;
    queue_->updateDatabase([&](TqDBConnection& db) {
        ASSERT_TRUE(db.executeUpdate("create virtual table f using fts4(message, " +
                                     TqDBTokenizerRegistry::tokenizeOption() + ")"));
        for (const char* text : {"alpha beta", "alpha alpha", "beta gamma"}) {
            // The table is new, so the rows get docid 1, 2 and 3 in this order. The query below
            // picks docid 2, "alpha alpha".
            db.executeUpdate("insert into f (message) values (?)", text);
        }
    });
    queue_->queryInDatabase([&](TqDBConnection& db) {
        auto rows = db.executeQuery(
            "select rank(matchinfo(f), offsets(f), 1.0) as r from f where f match ? and "
            "docid = 2",
            "alpha OR beta");
        if (rows.next()) {
            score = std::stod(rows.stringForColumn("r").value_or("0"));
        }
        // The weight for the message column is left out here. rank() with no arguments must fail
        // with the same message.
        EXPECT_FALSE(db.executeQuery("select rank(matchinfo(f), offsets(f)) from f where f "
                                     "match 'alpha'")
                         .next());
        error = db.lastErrorMessage();
        EXPECT_FALSE(db.executeQuery("select rank() from f").next());
        EXPECT_EQ(db.lastErrorMessage(), error);
        // matchinfo is an array of 32-bit numbers, and two bytes do not make up even one.
        EXPECT_FALSE(db.executeQuery("select rank(x'0100', '', 1.0)").next());
        EXPECT_NE(db.lastErrorMessage().find("matchinfo"), std::string::npos);
        // A header that promises more phrases than the blob holds.
        EXPECT_FALSE(db.executeQuery("select rank(x'0900000001000000', '', 1.0)").next());
        EXPECT_NE(db.lastErrorMessage().find("matchinfo"), std::string::npos);
    });
    EXPECT_EQ(error, "wrong number of arguments to function rank()");
    // "alpha alpha": both of the three "alpha" hits are here, no "beta".
    ASSERT_TRUE(score);
    // This row has 2 of the 3 "alpha" hits and none of the 2 "beta" hits, so with weight 1.0 the
    // score is 2/3 + 0/2.
    EXPECT_DOUBLE_EQ(*score, 2.0 / 3.0);
}

TEST_F(TqDBQueueTest, QueuesOpenedAtTheSameTimeKeepTheRegistryWhole) {
    // Sized before the threads start, so each thread assigns its own element and the vector never
    // moves under them.
    std::vector<std::shared_ptr<TqDBQueue>> queues(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < queues.size(); ++i) {
        threads.emplace_back([&, i] {
            queues[i] = TqDBQueue::databaseQueueWithPath(
                home() / ("org" + std::to_string(i) + ".db"), kQueueKey);
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Which thread registers last is not fixed, so a tokenizer from any of the four queues will
    // do. The fixture's own, registered earlier, must have been replaced.
    const auto registered = TqDBTokenizerRegistry::tokenizer(TqDBTokenizerRegistry::kTokenizerKey);
    bool isOneOfThem = false;
    for (const auto& queue : queues) {
        EXPECT_EQ(queue->getDBError(), 0);
        isOneOfThem = isOneOfThem || queue->tokenizer() == registered;
    }
    EXPECT_TRUE(isOneOfThem);
}

}  // namespace
