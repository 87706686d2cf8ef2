/*
 * Drives a single unencrypted database connection through binding, reading, error reporting,
 * statement caching, closing and transactions. The fixture opens a new file with one table for
 * each test, and calls go straight to the connection with no queue between. Result sets stay tied
 * to the connection that made them, so several tests look at what happens to one that is still
 * open.
 */
#include "TqDB/Base/TqDBConnection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "support/TqTestHome.h"

namespace {

class TqDBConnectionTest : public TqTestHome {
protected:
    void SetUp() override {
        TqTestHome::SetUp();
        db_ = std::make_unique<TqDBConnection>(home() / "plain.db");
        ASSERT_TRUE(db_->open());
        // The nested query test needs this: without caching, two queries of the same text would
        // have no statement to share.
        db_->setShouldCacheStatements(true);
        ASSERT_TRUE(
            db_->executeUpdate("create table t (id integer PRIMARY KEY, i integer, "
                               "s text, b blob)"));
    }
    std::unique_ptr<TqDBConnection> db_;
};

TEST_F(TqDBConnectionTest, ArgumentsBindByKindAndReadBackByNameOrIndex) {
    // The value is 2^64 - 6, above the signed range. The same 64 bits read as signed give -6.
    const std::uint64_t big = std::numeric_limits<std::uint64_t>::max() - 5;
    const tq::Bytes blob = {0, 1, 2, 0xFF};
    const std::optional<std::string> absent;
    ASSERT_TRUE(db_->executeUpdate("insert into t (id, i, s, b) values (?,?,?,?)", 1, big,
                                   std::string("文字"), blob));
    // Covers the special arguments: true is stored as 1, an empty optional as NULL, and an empty
    // byte vector as a blob of length zero.
    ASSERT_TRUE(db_->executeUpdate("insert into t (id, i, s, b) values (?,?,?,?)", 2, true, absent,
                                   tq::Bytes()));

    auto rows = db_->executeQuery("select * from t order by id");
    ASSERT_TRUE(rows.next());
    // Unsigned values go in and come out bit for bit; names ignore case.
    EXPECT_EQ(rows.unsignedLongLongIntForColumn("I"), big);
    EXPECT_EQ(rows.longLongIntForColumn("i"), static_cast<std::int64_t>(big));
    EXPECT_EQ(rows.stringForColumn("s"), "文字");
    EXPECT_EQ(rows.dataForColumnIndex(3), blob);
    // Columns the row does not have read as 0 or nothing.
    EXPECT_EQ(rows.intForColumn("missing"), 0);
    EXPECT_EQ(rows.stringForColumnIndex(9), std::nullopt);
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.intForColumn("i"), 1);
    EXPECT_EQ(rows.stringForColumn("s"), std::nullopt);
    EXPECT_TRUE(rows.columnIsNull("s"));
    // An empty blob is an empty value, not NULL.
    EXPECT_EQ(rows.dataForColumn("b"), tq::Bytes());
    EXPECT_FALSE(rows.next());
}

TEST_F(TqDBConnectionTest, FailuresAreReportedWithTheEngineCode) {
    EXPECT_FALSE(db_->executeUpdate("insert into nowhere values (1)"));
    EXPECT_TRUE(db_->hadError());
    // SQLite's general SQLITE_ERROR, here for a table that does not exist.
    EXPECT_EQ(db_->lastErrorCode(), 1);
    EXPECT_NE(db_->lastErrorMessage().find("nowhere"), std::string::npos);

    // A wrong number of arguments runs nothing.
    EXPECT_FALSE(db_->executeUpdate("insert into t (id, i) values (?,?)", 1));
    // SQLITE_RANGE: two placeholders but one argument. The count below shows that no row was
    // inserted with a missing value.
    EXPECT_EQ(db_->lastErrorCode(), 25);
    EXPECT_EQ(db_->longForQuery("select count(*) from t"), 0);
    // The successful count has cleared the earlier error, so hadError() speaks of the latest call.
    EXPECT_FALSE(db_->hadError());

    ASSERT_TRUE(db_->executeUpdate("insert into t (id) values (?)", 7));
    EXPECT_FALSE(db_->executeUpdate("insert into t (id) values (?)", 7));
    // SQLITE_CONSTRAINT, because id 7 is already taken.
    EXPECT_EQ(db_->lastErrorCode(), 19);
    EXPECT_EQ(db_->changes(), 0);
}

TEST_F(TqDBConnectionTest, ACachedStatementServesANestedQueryOfTheSameText) {
    for (int id = 1; id <= 3; ++id) {
        ASSERT_TRUE(db_->executeUpdate("insert into t (id, i) values (?,?)", id, id * 10));
    }
    int pairs = 0;
    auto outer = db_->executeQuery("select i from t where id >= ?", 1);
    while (outer.next()) {
        auto inner = db_->executeQuery("select i from t where id >= ?", 2);
        while (inner.next()) {
            ++pairs;
        }
    }
    // The inner query starts at id 2 and finds two rows for each of the three outer rows, 3 * 2 =
    // 6. If both loops shared one cursor, the inner one would disturb the outer.
    EXPECT_EQ(pairs, 6);
    // The outer set has run out of rows but counts as open until close() is called on it.
    EXPECT_TRUE(db_->hasOpenResultSets());
    outer.close();
    EXPECT_FALSE(db_->hasOpenResultSets());
    // The cached statement is ready again, with fresh arguments.
    EXPECT_EQ(db_->longForQuery("select i from t where id >= ?", 3), 30);
}

TEST_F(TqDBConnectionTest, CloseEndsOpenResultSets) {
    ASSERT_TRUE(db_->executeUpdate("insert into t (id) values (1)"));
    auto rows = db_->executeQuery("select id from t");
    ASSERT_TRUE(rows.next());
    EXPECT_TRUE(db_->close());
    // The result set outlives its connection's close: it reports no more rows, and its columns
    // read as 0.
    EXPECT_FALSE(rows.next());
    EXPECT_EQ(rows.intForColumn("id"), 0);
}

TEST_F(TqDBConnectionTest, AFailedStatementDoomsItsTransaction) {
    ASSERT_TRUE(db_->beginTransaction());
    ASSERT_TRUE(db_->executeUpdate("insert into t (id) values (1)"));
    EXPECT_FALSE(db_->executeUpdate("insert into t (id) values (1)"));
    ASSERT_TRUE(db_->executeUpdate("insert into t (id) values (2)"));
    // The second insert of id 1 failed, so commit() rolls back and returns false. Row 2 is lost as
    // well, although its own insert succeeded.
    EXPECT_FALSE(db_->commit());
    EXPECT_FALSE(db_->isInTransaction());
    EXPECT_EQ(db_->longForQuery("select count(*) from t"), 0);
}

}  // namespace
