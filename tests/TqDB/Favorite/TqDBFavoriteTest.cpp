/*
 * Checks the favorites table against a keyed database file under the test home. The fixture opens
 * the queue, builds the table on it and creates the schema in a transaction, so a test body starts
 * with an empty table. Tests write through the table object and read back through its lookups by
 * id or by page.
 */
#include "TqDB/Favorite/TqDBFavorite.h"

#include <gtest/gtest.h>

#include "TqProtocol/Util/ObjectFastJson.h"
#include "support/TqTestHome.h"

namespace {

class TqDBFavoriteTest : public TqTestHome {
protected:
    void SetUp() override {
        TqTestHome::SetUp();
        queue_ = TqDBQueue::databaseQueueWithPath(home() / "favorites.db", "key");
        // A failure here ends SetUp with table_ still null; gtest then skips the test body, so
        // nothing dereferences it.
        ASSERT_EQ(queue_->getDBError(), 0);
        table_ = std::make_unique<TqDBFavorite>(queue_);
        queue_->inTransaction([&](TqDBConnection& db, bool&) { table_->createTable(db); });
    }

    static TqModelFavorite favorite(std::int64_t id) {
        TqModelFavorite f;
        f.favId = id;
        f.content = "收藏 " + std::to_string(id);
        return f;
    }
    std::vector<std::int64_t> ids(const std::vector<TqModelFavorite>& page) {
        std::vector<std::int64_t> out;
        for (const auto& f : page) {
            out.push_back(f.favId);
        }
        return out;
    }

    std::shared_ptr<TqDBQueue> queue_;
    std::unique_ptr<TqDBFavorite> table_;
};

TEST_F(TqDBFavoriteTest, AFavoriteReadsBackAsStored) {
    // The id is 2^53 + 1, which a double cannot hold: passed through one it would become
    // 9007199254740992 and the lookup below would miss.
    auto f = tq::fromJson<TqModelFavorite>(nlohmann::ordered_json::parse(R"({
        "id": 9007199254740993, "qunId": 5001, "title": "研发部", "authorName": "李娜",
        "authorResId": "res-a", "userId": 20001, "status": 1, "content": "好",
        "extraContent": "[]", "resId": "res-7", "mimeType": "image/jpeg",
        "attachmentName": "a.jpg, 1KB", "sourceCategory": 0, "sourceId": 7001,
        "loginName": "13800000001", "createTime": 1700000000000,
        "sourceCreateTime": 1690000000000, "contentType": 1, "modifyTime": 1700000000001,
        "sourceDomain": "alpha.example", "cache": "fetched"})"));
    ASSERT_TRUE(table_->addFavorite(f));
    const auto stored = table_->getFavById(9007199254740993);
    ASSERT_TRUE(stored);
    EXPECT_EQ(tq::toJson(*stored), tq::toJson(f));
    EXPECT_FALSE(table_->getFavById(1));
}

TEST_F(TqDBFavoriteTest, PagesGoDownFromTheHighestId) {
    for (std::int64_t id = 1; id <= 45; ++id) {
        ASSERT_TRUE(table_->addFavorite(favorite(id)));
    }
    // A cursor of 0 starts at the highest id. Any other cursor is exclusive: 45 rows give 45 to
    // 26, then the cursor 26 gives 25 to 6, and 6 gives the last five.
    const auto first = ids(table_->getFavMsgs(0, 20));
    ASSERT_EQ(first.size(), 20u);
    EXPECT_EQ(first.front(), 45);
    EXPECT_EQ(first.back(), 26);
    const auto second = ids(table_->getFavMsgs(first.back(), 20));
    ASSERT_EQ(second.size(), 20u);
    EXPECT_EQ(second.front(), 25);
    EXPECT_EQ(second.back(), 6);
    EXPECT_EQ(ids(table_->getFavMsgs(second.back(), 20)),
              (std::vector<std::int64_t>{5, 4, 3, 2, 1}));
}

TEST_F(TqDBFavoriteTest, AnIdBelowOneRemovesNothingAndRemovingAllIsItsOwnCall) {
    for (std::int64_t id = 1; id <= 3; ++id) {
        ASSERT_TRUE(table_->addFavorite(favorite(id)));
    }
    EXPECT_FALSE(table_->removeFavorite(0));
    EXPECT_FALSE(table_->removeFavorite(-1));
    // The count shows that the refused calls left the rows alone, so 0 or -1 is no shorthand for
    // removing everything.
    EXPECT_EQ(table_->getFavMsgs(0, 10).size(), 3u);
    EXPECT_TRUE(table_->removeFavorite(2));
    EXPECT_EQ(ids(table_->getFavMsgs(0, 10)), (std::vector<std::int64_t>{3, 1}));
    EXPECT_TRUE(table_->removeAllFavorites());
    EXPECT_TRUE(table_->getFavMsgs(0, 10).empty());
}

TEST_F(TqDBFavoriteTest, TheCacheChangesOnlyForAnIdAndAText) {
    ASSERT_TRUE(table_->addFavorite(favorite(4)));
    EXPECT_FALSE(table_->getFavById(4)->cache) << "NULL until set";
    EXPECT_FALSE(table_->updateCache(4, ""));
    EXPECT_FALSE(table_->updateCache(0, "text"));
    // Both refused calls must leave the column NULL, not merely report false.
    EXPECT_FALSE(table_->getFavById(4)->cache);
    EXPECT_TRUE(table_->updateCache(4, "<html>"));
    EXPECT_EQ(table_->getFavById(4)->cache, "<html>");
}

}  // namespace
