/*
 * Runs the pay account table against a real database file in the test home. The fixture opens the
 * queue and creates the table in a transaction before each test. The tests then write through the
 * table object, either the user's whole list or one account, and read back through mine() or by
 * id. Together they pin down which rows count as the user's own and what a failed write leaves
 * behind.
 */
#include "TqDB/Org/TqDBPayAccount.h"

#include <gtest/gtest.h>

#include "support/TqTestHome.h"

namespace {

// Fills balance and recordDomain although the table has no place for them, so a test can see them
// come back as 0 and nullopt.
TqModelPayAccount account(const char* id, const char* name, std::int32_t type = 1) {
    TqModelPayAccount a;
    a.payAccount = id;
    a.payAccountName = name;
    a.type = type;
    a.balance = 100;
    a.recordDomain = "alpha.example";
    return a;
}

class TqDBPayAccountTest : public TqTestHome {
protected:
    void SetUp() override {
        TqTestHome::SetUp();
        queue_ = TqDBQueue::databaseQueueWithPath(home() / "pay.db", "key");
        table_ = std::make_unique<TqDBPayAccount>(queue_);
        queue_->inTransaction([&](TqDBConnection& db, bool&) { table_->createTable(db); });
    }

    // Sorted, so the comparisons don't depend on row order; "nil" keeps a missing name apart from
    // an empty one.
    std::vector<std::string> mine() {
        std::vector<std::string> out;
        for (const auto& a : table_->getMyPayAccountList()) {
            out.push_back(*a.payAccount + "=" + a.payAccountName.value_or("nil"));
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    std::shared_ptr<TqDBQueue> queue_;
    std::unique_ptr<TqDBPayAccount> table_;
};

TEST_F(TqDBPayAccountTest, TheUsersListIsReplacedWholeAndRepeatsKeepTheirLastValues) {
    // "a" comes twice: its last entry wins, with the new name and type -1.
    ASSERT_TRUE(table_->updateMyPayAccountList(
        {account("a", "食堂"), account("b", "班车"), account("a", "食堂卡", -1)}));
    EXPECT_EQ(mine(), (std::vector<std::string>{"a=食堂卡", "b=班车"}));
    const auto a = table_->getPayAccountByValue("a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->type, -1) << "written unsigned, read back signed";
    EXPECT_EQ(a->balance, 0) << "not stored";
    EXPECT_EQ(a->recordDomain, std::nullopt);

    ASSERT_TRUE(table_->updateMyPayAccountList({account("c", "超市")}));
    EXPECT_EQ(mine(), (std::vector<std::string>{"c=超市"}));
    ASSERT_TRUE(table_->updateMyPayAccountList({}));
    EXPECT_TRUE(mine().empty());
}

TEST_F(TqDBPayAccountTest, AFailedReplacementLeavesTheFormerAccounts) {
    ASSERT_TRUE(table_->updateMyPayAccountList({account("a", "食堂"), account("b", "班车")}));
    // The trigger refuses only "bad", which follows "c" in the list, so keeping "a" and "b" takes
    // a rollback of the whole replacement.
    queue_->updateDatabase([](TqDBConnection& db) {
        db.executeUpdate(
            "CREATE TRIGGER refuse BEFORE INSERT ON payAccount WHEN new.payAccount = 'bad' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    });
    EXPECT_FALSE(table_->updateMyPayAccountList({account("c", "超市"), account("bad", "x")}));
    EXPECT_EQ(mine(), (std::vector<std::string>{"a=食堂", "b=班车"}));
}

TEST_F(TqDBPayAccountTest, OneAccountStoredAloneIsNotTheUsersOwn) {
    ASSERT_TRUE(table_->updatePayAccount(account("x", "外部")));
    EXPECT_TRUE(mine().empty());
    EXPECT_EQ(table_->getPayAccountByValue("x")->payAccountName, "外部");

    ASSERT_TRUE(table_->updateMyPayAccountList({account("a", "食堂")}));
    // Storing a known account alone changes its name and type but must not clear its mark as the
    // user's own.
    ASSERT_TRUE(table_->updatePayAccount(account("a", "新食堂", 3)));
    EXPECT_EQ(mine(), (std::vector<std::string>{"a=新食堂"})) << "still the user's own";
    EXPECT_EQ(table_->getPayAccountByValue("a")->type, 3);

    EXPECT_TRUE(table_->removePayAccountByValue("a"));
    EXPECT_TRUE(mine().empty());
    EXPECT_EQ(table_->getPayAccountByValue("a"), std::nullopt);
}

}  // namespace
