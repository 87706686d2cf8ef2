/*
 * Exercises the resource table, which holds one row per resource id with what the server says and
 * what only this machine knows. The fixture makes the table in a fresh database, and described()
 * supplies the server's part of a record. Inserting merges a new description into the existing
 * row, while the update calls change single columns. The last two tests follow the lookup of
 * display sizes, from a picture's own row to the rows whose ids begin with its id.
 */
#include "TqDB/Resource/TqDBResource.h"

#include <gtest/gtest.h>

#include "support/TqTestHome.h"

namespace {

class TqDBResourceTest : public TqTestHome {
protected:
    void SetUp() override {
        TqTestHome::SetUp();
        queue_ = TqDBQueue::databaseQueueWithPath(home() / "resource.db", "key");
        table_ = std::make_unique<TqDBResource>(queue_);
        queue_->inTransaction([&](TqDBConnection& db, bool&) { table_->createTable(db); });
    }

    // A description as the server sends it.
    static TqModelResourceInfo described(const std::string& id) {
        // Leaves cipherKey, localPath and displaySize unset, the three values a test adds itself.
        // Size and fileSize differ, as do the two digests, so swapped columns show up when whole
        // records are compared.
        TqModelResourceInfo info;
        info.resourceId = id;
        info.mimeType = "image/png";
        info.uri = "tqres://alpha.example/" + id;
        info.fileName = "photo.png";
        info.size = 2048;
        info.md5 = "0123456789abcdef0123456789abcdef";
        info.createTime = 1700000000000;
        // The largest unsigned 64-bit number. SQLite integers are signed, so it comes back equal
        // only if all 64 bits survive the round trip.
        info.modifyTime = 18446744073709551615u;
        info.isEncrypted = 1;
        info.cipherAlgorithm = 5;
        info.resUrl = "/res/file/" + id;
        info.fileSize = 2064;
        info.fileMd5 = "fedcba9876543210fedcba9876543210";
        info.provider = "tq-pc";
        info.recordDomain = "alpha.example";
        return info;
    }

    std::shared_ptr<TqDBQueue> queue_;
    std::unique_ptr<TqDBResource> table_;
};

TEST_F(TqDBResourceTest, ARecordIsStoredAndReadBackWhole) {
    auto info = described("R1");
    info.cipherKey = "key-1";
    info.localPath = "/home/u/Downloads/photo.png";
    info.displaySize = "{640, 480}";
    table_->insertResource(info);
    EXPECT_EQ(table_->getResoureInfoById("R1"), info);
    EXPECT_EQ(table_->getResoureInfoById("R2"), std::nullopt);
}

TEST_F(TqDBResourceTest, ANewerDescriptionKeepsWhatTheRowKnowsAndTheCallerSeesIt) {
    auto first = described("R1");
    first.cipherKey = "key-1";
    first.localPath = "/home/u/Downloads/photo.png";
    first.displaySize = "{640, 480}";
    table_->insertResource(first);

    // Size 0 and an empty md5 count as "not given", so the row's 2048 and digest stay, while the
    // new file name replaces the old one. insertResource writes the kept values into its argument
    // too, which is why refresh can't be const.
    auto refresh = described("R1");
    refresh.size = 0;
    refresh.md5 = "";
    refresh.fileName = "renamed.png";
    table_->insertResource(refresh);
    EXPECT_EQ(refresh.cipherKey, "key-1") << "completed in place";
    EXPECT_EQ(refresh.localPath, "/home/u/Downloads/photo.png");
    EXPECT_EQ(refresh.displaySize, "{640, 480}");
    EXPECT_EQ(refresh.size, 2048u);
    EXPECT_EQ(refresh.md5, first.md5);
    EXPECT_EQ(table_->getResoureInfoById("R1"), refresh);
    EXPECT_EQ(table_->getResoureInfoById("R1")->fileName, "renamed.png");

    auto resized = described("R1");
    resized.size = 4096;
    resized.md5 = "11111111111111111111111111111111";
    table_->insertResource(resized);
    const auto stored = table_->getResoureInfoById("R1");
    EXPECT_EQ(stored->size, 4096u) << "a new size replaces the old one";
    EXPECT_EQ(stored->md5, "11111111111111111111111111111111");
    EXPECT_EQ(stored->cipherKey, "key-1");
}

TEST_F(TqDBResourceTest, PathKeyAndDeletionChangeOneRow) {
    auto info = described("R1");
    table_->insertResource(info);
    EXPECT_TRUE(table_->updateResLocalPath("/tmp/a.png", "R1"));
    EXPECT_TRUE(table_->updateCipherKey("k", "R1"));
    // The update reports success but creates no row, as the lookup of "no-row" below confirms.
    // updateResDisplaySize differs: it does create a missing row.
    EXPECT_TRUE(table_->updateResLocalPath("/tmp/b.png", "no-row")) << "no row is no error";
    const auto stored = table_->getResoureInfoById("R1");
    EXPECT_EQ(stored->localPath, "/tmp/a.png");
    EXPECT_EQ(stored->cipherKey, "k");
    EXPECT_EQ(table_->getResoureInfoById("no-row"), std::nullopt);
    EXPECT_TRUE(table_->deleteResourceById("R1"));
    EXPECT_EQ(table_->getResoureInfoById("R1"), std::nullopt);
}

TEST_F(TqDBResourceTest, DisplaySizesOfPicturesAndTheirThumbnails) {
    // Callers must tell three answers apart: an empty string for no row, nullopt for a row without
    // a size, and otherwise the stored text.
    EXPECT_EQ(table_->getResDisplaySizeById("P"), "") << "no row: empty, not nothing";
    auto info = described("P");
    table_->insertResource(info);
    EXPECT_EQ(table_->getResDisplaySizeById("P"), std::nullopt) << "a row without a size";

    // "_b" is stored before "_a", so the {40, 30} expected below proves that the id decides and
    // not the order of insertion.
    table_->updateResDisplaySize("{80, 60}", "P_thumb_b");
    table_->updateResDisplaySize("{40, 30}", "P_thumb_a");
    const auto bare = table_->getResoureInfoById("P_thumb_a");
    ASSERT_TRUE(bare);
    TqModelResourceInfo expected;
    expected.resourceId = "P_thumb_a";
    expected.displaySize = "{40, 30}";
    EXPECT_EQ(*bare, expected) << "only the id and the size";
    EXPECT_EQ(table_->getResThumbnailDisplaySizeById("P"), "{40, 30}")
        << "the first id by order among those with a size";
    EXPECT_EQ(table_->getResThumbnailDisplaySizeById("p"), "{40, 30}")
        << "ASCII letters match in either case";

    // Until now P's row had no size and the search went on to the thumbnails. With a size of its
    // own, P answers for itself.
    table_->updateResDisplaySize("{640, 480}", "P");
    EXPECT_EQ(table_->getResDisplaySizeById("P"), "{640, 480}");
    EXPECT_EQ(table_->getResThumbnailDisplaySizeById("P"), "{640, 480}") << "its own record first";
    EXPECT_EQ(table_->getResoureInfoById("P")->fileName, "photo.png") << "the rest stays";
    EXPECT_EQ(table_->getResThumbnailDisplaySizeById("Q"), "");
}

// The id serves as a prefix in a pattern match, so its own % and _ have to be taken literally. If
// _ stood for any character, "a_" would match all three ids and the first by order, "a%b", would
// give {2, 2} instead of {3, 3}. No id starts with "a" and a backslash, so that search finds
// nothing.
TEST_F(TqDBResourceTest, AnIdsOwnWildcardsMatchOnlyThemselves) {
    table_->updateResDisplaySize("{1, 1}", "a1b");
    table_->updateResDisplaySize("{2, 2}", "a%b");
    table_->updateResDisplaySize("{3, 3}", "a_c");
    EXPECT_EQ(table_->getResThumbnailDisplaySizeById("a_"), "{3, 3}");
    EXPECT_EQ(table_->getResThumbnailDisplaySizeById("a%"), "{2, 2}");
    EXPECT_EQ(table_->getResThumbnailDisplaySizeById("a\\"), "");
}

}  // namespace
