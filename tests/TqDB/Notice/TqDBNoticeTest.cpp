/*
 * Stores, updates, pages and removes notices through TqDBNotice and checks the outcome either with
 * its readers or with raw SQL on the same queue. SetUp opens notice.db under the test home and
 * creates the two tables before a test body runs, so the tests start from createTable's result and
 * add their own rows. The last test turns writes into failures with triggers and reads the
 * captured error log, to see which values a failed write lets into it.
 */
#include "TqDB/Notice/TqDBNotice.h"

#include <gtest/gtest.h>

#include <string_view>

#include "TqProtocol/Notice/TqNoticeModels.h"
#include "support/TqLogCapture.h"
#include "support/TqTestHome.h"

namespace {

// The notice tables on a database of their own: the table map does not
// list them, so a platform's opening never makes them.
class TqDBNoticeTest : public TqTestHome {
protected:
    // The base class sets up first because the database path is built from its home(). createTable
    // needs an open connection, so it runs inside a transaction of the queue.
    void SetUp() override {
        TqTestHome::SetUp();
        queue_ = TqDBQueue::databaseQueueWithPath(home() / "notice.db", "key");
        notices_ = std::make_unique<TqDBNotice>(queue_);
        queue_->inTransaction([&](TqDBConnection& db, bool&) { notices_->createTable(db); });
    }

    static TqModelNoticeEntity notice(std::uint64_t id, std::int32_t self, std::int32_t status,
                                      std::uint64_t createTime) {
        TqModelNoticeEntity n;
        n.noticeId = id;
        n.recordDomain = "alpha.example";
        n.noticeUniId = TqModelNoticeEntity::makeNoticeUniId(id, n.recordDomain);
        n.title = "通知" + std::to_string(id);
        n.content = "内容";
        n.selfMemberStatus = self;
        n.status = status;
        n.createTime = createTime;
        return n;
    }
    // Binds key to the one placeholder in sql, so the query must contain a single ?. The result
    // stays empty when longForQuery has no value to give.
    std::optional<std::int64_t> column(const std::string& sql, const std::string& key) {
        std::optional<std::int64_t> value;
        queue_->queryInDatabase([&](TqDBConnection& db) { value = db.longForQuery(sql, key); });
        return value;
    }
    // Keeps the page's order, so one comparison checks both which notices were chosen and how they
    // were sorted.
    std::vector<std::uint64_t> ids(const std::vector<TqModelNoticeEntity>& page) {
        std::vector<std::uint64_t> out;
        for (const auto& n : page) {
            out.push_back(n.noticeId);
        }
        return out;
    }

    // Held by the fixture as well as by notices_, so raw queries see the rows the table object has
    // just written.
    std::shared_ptr<TqDBQueue> queue_;
    std::unique_ptr<TqDBNotice> notices_;
};

TEST_F(TqDBNoticeTest, TheTablesAreMadeFromTheirFixedTextsOnce) {
    // Gives an empty string for a name that is not in sqlite_master, which is what the index loop
    // below tests for.
    const auto schemaOf = [&](const std::string& name) {
        std::string sql;
        queue_->queryInDatabase([&](TqDBConnection& db) {
            auto rows = db.executeQuery("select sql from sqlite_master where name=?", name);
            if (rows.next()) {
                sql = rows.stringForColumnIndex(0).value_or("");
            }
        });
        return sql;
    };
    // SQLite keeps the text after its own "CREATE TABLE".
    const auto body = [](std::string_view sql) { return std::string(sql.substr(12)); };
    // Twelve characters is the length of "CREATE TABLE", so the comparison starts at the space
    // before the table name. A missing table gives an empty text, on which substr(12) throws and
    // fails the test.
    EXPECT_EQ(body(schemaOf("notice")), body(TqDBNotice::kCreateNoticeSql));
    EXPECT_EQ(body(schemaOf("noticeMember")), body(TqDBNotice::kCreateNoticeMemberSql));
    for (const char* index :
         {"notice_selfMemberStatus", "notice_sortedTime", "noticeMember_memberId_recordDomain"}) {
        EXPECT_FALSE(schemaOf(index).empty()) << index;
    }
    // A second opening finds them, changes nothing and commits.
    EXPECT_FALSE(
        queue_->inTransaction([&](TqDBConnection& db, bool&) { notices_->createTable(db); }));
}

TEST_F(TqDBNoticeTest, OnlyRecordsWithAnIdAreStoredAndAMemberRowPerNoticeAndUser) {
    notices_->addNotice(notice(0, 0, 0, 1));
    EXPECT_EQ(column("select count(*) from notice where noticeUniId<>?", ""), 0);

    auto stored = notice(15, 0, 0, 100);
    stored.imageResourceInfoList.push_back({});
    stored.imageResourceInfoList[0].resourceId = "img-1";
    notices_->addNotice(stored);
    const auto read = notices_->getNoticeByUniId("15@alpha.example");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->noticeId, 15u);
    EXPECT_EQ(read->title, "通知15");
    EXPECT_EQ(read->createTime, 100u);
    // The row was stored with 0, so -1 shows that the field was not filled from it. The image list
    // comes back empty for the same reason.
    EXPECT_EQ(read->selfMemberStatus, -1) << "the reader fills five fields only";
    EXPECT_TRUE(read->imageResourceInfoList.empty());
    EXPECT_FALSE(notices_->getNoticeByUniId("16@alpha.example"));
    EXPECT_FALSE(notices_->getNoticeByUniId(""));

    TqModelNoticeMember member;
    member.noticeUniId = "15@alpha.example";
    member.noticeId = 15;
    member.userUniId = "u1";
    notices_->addNoticeMember(member);  // no id: nothing
    member.memberId = 7;
    member.status = 1;
    notices_->addNoticeMember(member);
    member.memberId = 8;  // the same notice and user again
    member.status = 2;
    notices_->addNoticeMember(member);
    // The second write replaced the first: one row is left and it holds memberId 8, not 7.
    EXPECT_EQ(column("select count(*) from noticeMember where noticeUniId=?", "15@alpha.example"),
              1);
    EXPECT_EQ(column("select memberId from noticeMember where noticeUniId=?", "15@alpha.example"),
              8);

    // Removing a notice also takes its member rows; the count below would otherwise still be 1.
    notices_->removeNotice("15@alpha.example");
    EXPECT_FALSE(notices_->getNoticeByUniId("15@alpha.example"));
    EXPECT_EQ(column("select count(*) from noticeMember where noticeUniId=?", "15@alpha.example"),
              0);
}

TEST_F(TqDBNoticeTest, AnUpdateKeepsTheReadReplyCountAndAnUnknownSelfStatus) {
    auto first = notice(15, 0, 0, 100);
    first.readReplyCount = 6;
    notices_->updateNotice(first);  // no row yet: inserted whole
    EXPECT_EQ(column("select readReplyCount from notice where noticeUniId=?", "15@alpha.example"),
              6);

    // self is what the incoming notice carries, storedSelf what the row must hold afterwards. The
    // cases run in order on one row: -1 leaves the stored 0, 3 overwrites it, and -2 is stored
    // although it is negative too, so -1 alone stands for unknown here.
    struct Case {
        std::int32_t self;
        std::int64_t storedSelf;
    };
    for (const auto& c : {Case{-1, 0}, Case{3, 3}, Case{-2, -2}}) {
        SCOPED_TRACE(c.self);
        auto newer = notice(15, c.self, 2, 100);
        // The incoming 0 must lose against the stored 6, and updateNotice writes that 6 back into
        // newer. replyCount has no such protection and becomes 9.
        newer.readReplyCount = 0;
        newer.replyCount = 9;
        newer.sortedTime = 500;
        notices_->updateNotice(newer);
        EXPECT_EQ(newer.readReplyCount, 6) << "the stored count reaches the caller";
        EXPECT_EQ(
            column("select selfMemberStatus from notice where noticeUniId=?", "15@alpha.example"),
            c.storedSelf);
        EXPECT_EQ(
            column("select readReplyCount from notice where noticeUniId=?", "15@alpha.example"), 6);
        EXPECT_EQ(column("select replyCount from notice where noticeUniId=?", "15@alpha.example"),
                  9);
    }
}

TEST_F(TqDBNoticeTest, PagesHoldTheNoticesTheUserReceivesNewestFirst) {
    // id, selfMemberStatus, status, createTime
    notices_->addNotice(notice(1, 0, 0, 100));
    notices_->addNotice(notice(2, -2, 0, 200));  // not the user's
    notices_->addNotice(notice(3, 1, 1, 300));   // deleted
    notices_->addNotice(notice(4, -1, 0, 400));  // the user's own
    notices_->addNotice(notice(5, 0, 2, 500));   // withdrawn
    notices_->addNotice(notice(6, 0, 0, 600));
    EXPECT_EQ(ids(notices_->getAllReceiveNotices(0, 10)), (std::vector<std::uint64_t>{6, 5, 4, 1}));
    EXPECT_EQ(ids(notices_->getAllReceiveNotices(0, 2)), (std::vector<std::uint64_t>{6, 5}));
    // The bound excludes its own moment: page {6, 5} ended at createTime 500, and passing 500
    // continues with 4. A bound of 0 starts at the newest.
    EXPECT_EQ(ids(notices_->getAllReceiveNotices(500, 2)), (std::vector<std::uint64_t>{4, 1}));
    // Counts 1 and 6. Notice 5 also has self status 0 but is withdrawn, and 4 is listed in the
    // pages without being unread.
    EXPECT_EQ(notices_->getNoticeChatUnread(), 2) << "unread, received and not withdrawn";
}

TEST_F(TqDBNoticeTest, AFailedWriteLogsIdsButNoTitleContentOrName) {
    // Makes four triggers, one per table and event, named like refuse_notice_INSERT; the DROP
    // further down depends on that name. RAISE(ABORT) fails the statement before a row is written.
    queue_->updateDatabase([](TqDBConnection& db) {
        for (const char* table : {"notice", "noticeMember"}) {
            for (const char* event : {"INSERT", "UPDATE"}) {
                db.executeUpdate(std::string("CREATE TRIGGER refuse_") + table + "_" + event +
                                 " BEFORE " + event + " ON " + table +
                                 " BEGIN SELECT RAISE(ABORT, 'refused'); END");
            }
        }
    });
    auto entity = notice(21, 0, 0, 100);
    entity.title = "季度机密计划";
    entity.content = "只给收件人看的内容";
    TqModelNoticeMember member;
    member.memberId = 77;
    member.noticeUniId = entity.noticeUniId;
    member.userUniId = "u-900";
    member.name = "王小明";
    member.position = "财务总监";

    TqLogCapture log;
    notices_->addNotice(entity);
    notices_->addNoticeMember(member);
    // An update of a stored notice: let one row in first.
    queue_->updateDatabase(
        [](TqDBConnection& db) { db.executeUpdate("DROP TRIGGER refuse_notice_INSERT"); });
    // With the insert trigger gone this write succeeds, so the update after it finds a row and
    // runs into the UPDATE trigger.
    notices_->addNotice(entity);
    notices_->updateNotice(entity);

    // The table's own lines (the engine's failures are logged beside them).
    std::vector<std::string> own;
    for (const auto& line : log.errors()) {
        SCOPED_TRACE(line);
        for (const char* secret : {"季度机密计划", "只给收件人看的内容", "王小明", "财务总监"}) {
            EXPECT_EQ(line.find(secret), std::string::npos);
        }
        // The capital N matters: the table names start with a small n, so a line that merely names
        // a table is not picked up.
        if (line.find("Notice") != std::string::npos) {
            own.push_back(line);
        }
    }
    // One line each for the refused notice, the refused member and the refused update, in that
    // order. The assertion is fatal because own[1] is read below.
    ASSERT_EQ(own.size(), 3u);
    for (const auto& line : own) {
        EXPECT_NE(line.find("21@alpha.example"), std::string::npos) << line;
    }
    EXPECT_NE(own[1].find("77 of"), std::string::npos) << own[1];
}

}  // namespace
