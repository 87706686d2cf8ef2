/*
 * Tests a key and value table that sits on a database queue and keeps a set of sync times in
 * memory. Time setters go through that cache and write to the table only when the value is new and
 * not zero, while getValue and setValue work on the table directly. The tests use this difference
 * to see whether a setter really wrote. Typed readers, archived values, table lookup and the
 * transaction wrapper are covered as well.
 */
#include "TqDB/Base/TqDBSettings.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "Platform/TqBase64.h"
#include "support/TqTestHome.h"

namespace {

class TqDBSettingsTest : public TqTestHome {
protected:
    void SetUp() override {
        TqTestHome::SetUp();
        queue_ = TqDBQueue::databaseQueueWithPath(home() / "settings.db", "key");
        settings_ = std::make_unique<TqDBSettings>(queue_);
        // The table has to exist before loadPrivateSettings reads the times from it.
        queue_->inTransaction([&](TqDBConnection& db, bool&) { settings_->createTable(db); });
        settings_->loadPrivateSettings();
    }

    // The stored text, read past the cache.
    std::optional<std::string> stored(const char* key) { return settings_->getValue(key); }

    std::shared_ptr<TqDBQueue> queue_;
    std::unique_ptr<TqDBSettings> settings_;
};

TEST_F(TqDBSettingsTest, ANewTableHoldsNoTimes) {
    for (std::size_t i = 0; i < TqDBSettings::kTimeCount; ++i) {
        // A time that was never set has no row at all, not a stored "0". The getters still answer
        // 0.
        EXPECT_EQ(stored(TqDBSettings::kTimeKeys[i]), std::nullopt) << TqDBSettings::kTimeKeys[i];
    }
    EXPECT_EQ(settings_->syncUserMsgTime(), 0u);
    EXPECT_EQ(settings_->syncNoticeTime(), 0u);
    EXPECT_EQ(settings_->syncState(), 0u);
}

TEST_F(TqDBSettingsTest, ASetterWritesOnlyANewNonZeroTime) {
    settings_->setSyncUserMsgTime(1700000000123);
    EXPECT_EQ(stored("syncMsgTime"), "1700000000123");
    // The message time adds 1 to the state. The group time set at the end adds 2, which makes 3.
    EXPECT_EQ(settings_->syncState(), 1u);

    // The same time or 0 writes nothing: a value put into the table behind
    // the cache's back stays.
    ASSERT_TRUE(settings_->setValue("behind the cache", "syncMsgTime"));
    settings_->setSyncUserMsgTime(1700000000123);
    settings_->setSyncUserMsgTime(0);
    EXPECT_EQ(stored("syncMsgTime"), "behind the cache");
    EXPECT_EQ(settings_->syncUserMsgTime(), 1700000000123u);

    // After the cache is cleared the same time is written again.
    settings_->setAllValueZero();
    EXPECT_EQ(settings_->syncUserMsgTime(), 0u);
    settings_->setSyncUserMsgTime(1700000000123);
    EXPECT_EQ(stored("syncMsgTime"), "1700000000123");

    settings_->setSyncGroupTime(5);
    EXPECT_EQ(settings_->syncState(), 3u);
}

TEST_F(TqDBSettingsTest, EveryTimeHasItsOwnKeyAndReloads) {
    using Setter = void (TqDBSettings::*)(std::uint64_t);
    // The key strings do not all follow the setter names: the top dialog time is stored under
    // "syncTopDlgTime". Changing a key would leave times already saved under the old one unread.
    const std::pair<Setter, const char*> setters[] = {
        {&TqDBSettings::setSyncUserMsgTime, "syncMsgTime"},
        {&TqDBSettings::setSyncContactTime, "syncContactTime"},
        {&TqDBSettings::setSyncSelfCardTime, "syncSelfCardTime"},
        {&TqDBSettings::setSyncGroupTime, "syncGroupTime"},
        {&TqDBSettings::setSyncTopDialogTime, "syncTopDlgTime"},
        {&TqDBSettings::setSyncPermanentDialogIdsTime, "syncPermanentDialogIdsTime"},
        {&TqDBSettings::setSyncDialogBeenReadTime, "syncDialogBeenReadTime"},
        {&TqDBSettings::setSyncOrgConfigTime, "syncOrgConfigTime"},
        {&TqDBSettings::setSyncOrgModifiedStructTime, "syncOrgModifiedStructTime"},
        {&TqDBSettings::setSyncUpdatePackageTime, "syncUpdatePackageTime"},
        {&TqDBSettings::setSyncContactInvitationTime, "syncContactInvitationTime"},
        {&TqDBSettings::setInvitationLastReadedTime, "InvitationLastReadedTime"},
        {&TqDBSettings::setOrgEntityLastQueryTime, "OrgEntityLastQueryTime"},
        {&TqDBSettings::setSyncNoticeTime, "syncNoticeTime"},
    };
    std::uint64_t time = 1000;
    for (const auto& [setter, key] : setters) {
        (settings_.get()->*setter)(++time);
        EXPECT_EQ(stored(key), std::to_string(time)) << key;
    }
    // A second object with a cache of its own, so its values can come only from the table. Top
    // dialog is fifth in the list, hence 1005.
    TqDBSettings reloaded(queue_);
    reloaded.loadPrivateSettings();
    EXPECT_EQ(reloaded.syncUserMsgTime(), 1001u);
    EXPECT_EQ(reloaded.syncTopDialogTime(), 1005u);
    EXPECT_EQ(reloaded.orgEntityLastQueryTime(), 1013u);
    EXPECT_EQ(reloaded.syncNoticeTime(), 1014u);
}

TEST_F(TqDBSettingsTest, TypedReadersFollowTheTextRules) {
    struct Case {
        const char* text;
        bool boolean;
        std::int64_t number;
    };
    // The number is taken from the leading digits after spaces and a sign, and text behind it is
    // ignored: "+0009x" gives 9. Values too large for 64 bits stop at the nearest limit. The
    // boolean skips spaces, sign and zeros in the same way, so "-007" is true and "000" is false,
    // but words such as "YES" and "t" are true as well, although their number is 0.
    const Case cases[] = {
        {"YES", true, 0},
        {"  true", true, 0},
        {"t", true, 0},
        {"-007", true, -7},
        {"+0009x", true, 9},
        {"0", false, 0},
        {"000", false, 0},
        {"no", false, 0},
        {"", false, 0},
        {" 42 apples", true, 42},
        {"99999999999999999999", true, INT64_MAX},
        {"-99999999999999999999", true, INT64_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The same key is reused for each case, so setValue has to replace an existing row.
        ASSERT_TRUE(settings_->setValue(c.text, "k"));
        EXPECT_EQ(settings_->getBoolValue("k"), c.boolean);
        EXPECT_EQ(settings_->getLongValue("k"), c.number);
        EXPECT_EQ(settings_->getIntegerValue("k"), c.number);
    }
    EXPECT_FALSE(settings_->getBoolValue("never written"));
    EXPECT_EQ(settings_->getLongValue("never written"), 0);
    // A missing key can be told from an empty text only here, because the boolean and number
    // readers give false and 0 for both.
    EXPECT_EQ(settings_->getStringValue("never written"), std::nullopt);

    ASSERT_TRUE(settings_->setValue(-12, "n"));
    EXPECT_EQ(stored("n"), "-12");
    const nlohmann::ordered_json archive = {{"name", "值"}};
    ASSERT_TRUE(settings_->setArchivedValue(archive, "a"));
    // An archived value is stored as base64 of compact JSON text, so decoding it must give the
    // exact characters, with no added spaces.
    const auto decoded = tq::base64Decode(stored("a").value_or(""));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), R"({"name":"值"})");
}

TEST_F(TqDBSettingsTest, TableIsExistCountsOnlyTables) {
    queue_->updateDatabase([&](TqDBConnection& db) {
        db.executeUpdate("create view settingsView as select * from settings");
        db.executeUpdate("create index settingsIndex on settings(s_value)");
        EXPECT_TRUE(settings_->tableIsExist(db, "settings"));
        // The view and the index exist in the same database and differ from the table only in
        // kind, so a lookup by name alone would wrongly find them.
        EXPECT_FALSE(settings_->tableIsExist(db, "settingsView"));
        EXPECT_FALSE(settings_->tableIsExist(db, "settingsIndex"));
        EXPECT_FALSE(settings_->tableIsExist(db, "nothing"));
        // Made once: a second creation finds the table.
        settings_->createTable(db);
        EXPECT_FALSE(db.hadError());
    });
}

TEST_F(TqDBSettingsTest, ATransactionCommitsUnlessItThrowsOrAStatementFails) {
    // Returns true when the work was committed, the opposite of TqDBQueue::inTransaction.
    EXPECT_TRUE(settings_->inTransactionCatchException(
        [&](TqDBConnection&) { settings_->setValue("1", "kept"); }));
    EXPECT_FALSE(settings_->inTransactionCatchException([&](TqDBConnection&) {
        settings_->setValue("1", "thrown");
        throw std::runtime_error("stop");
    }));
    EXPECT_FALSE(settings_->inTransactionCatchException([&](TqDBConnection& db) {
        settings_->setValue("1", "failed");
        // Nothing is thrown here. The failed statement alone undoes the setValue before it.
        db.executeUpdate("insert into nowhere values (1)");
    }));
    // Nested: the inner one gives up alone, the outer one commits.
    bool inner = true;
    EXPECT_TRUE(settings_->inTransactionCatchException([&](TqDBConnection&) {
        settings_->setValue("1", "outer");
        inner = settings_->inTransactionCatchException([&](TqDBConnection&) {
            settings_->setValue("1", "inner");
            // An int, not a std::exception, so the wrapper has to catch every type. The exception
            // stops at the inner call and the outer block goes on to commit.
            throw 7;
        });
    }));
    EXPECT_FALSE(inner);
    EXPECT_EQ(stored("kept"), "1");
    EXPECT_EQ(stored("thrown"), std::nullopt);
    EXPECT_EQ(stored("failed"), std::nullopt);
    EXPECT_EQ(stored("outer"), "1");
    EXPECT_EQ(stored("inner"), std::nullopt);
}

}  // namespace
