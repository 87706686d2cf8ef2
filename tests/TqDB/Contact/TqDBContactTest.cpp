#include "TqDB/Contact/TqDBContact.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "TqProtocol/Util/ObjectFastJson.h"
#include "support/TqTestHome.h"

namespace {

class TqDBContactTest : public TqTestHome {
protected:
    void SetUp() override {
        TqTestHome::SetUp();
        queue_ = TqDBQueue::databaseQueueWithPath(home() / "contacts.db", "key");
        ASSERT_EQ(queue_->getDBError(), 0);
        table_ = std::make_unique<TqDBContact>(queue_);
        queue_->inTransaction([&](TqDBConnection& db, bool&) { table_->createTable(db); });
    }

    static TqModelContact contact(std::uint64_t id, std::optional<std::string> uniId,
                                  std::string name = "张伟") {
        TqModelContact c;
        c.contactId = id;
        c.contactUniId = std::move(uniId);
        c.name = std::move(name);
        c.computePinyin();
        return c;
    }
    static TqModelContactInvitation invitation(std::uint64_t id, std::int32_t status,
                                               std::uint64_t modifyTime) {
        TqModelContactInvitation i;
        i.invitationId = id;
        i.status = status;
        i.modifyTime = modifyTime;
        return i;
    }
    std::set<std::uint64_t> storedIds() {
        std::set<std::uint64_t> ids;
        for (const auto& c : table_->allContacts()) {
            ids.insert(c.contactId);
        }
        return ids;
    }
    // Makes the engine refuse any contact of that name, as a full disk or a
    // broken file would refuse a write.
    void refuseContactsNamed(const char* name) {
        queue_->updateDatabase([&](TqDBConnection& db) {
            ASSERT_TRUE(db.executeUpdate(std::string("CREATE TRIGGER refuse BEFORE INSERT ON "
                                                     "contact WHEN NEW.name = '") +
                                         name + "' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        });
    }

    std::shared_ptr<TqDBQueue> queue_;
    std::unique_ptr<TqDBContact> table_;
};

TEST_F(TqDBContactTest, AContactReadsBackAsStored) {
    auto c = contact(9007199254740993, "u20002", "李娜");
    c.sourceType = 2;
    c.marked = 1;
    c.orgId = 1001;
    c.orgMemberId = 18446744073709551615u;
    c.ownerUserId = 20001;
    c.mobile = "13800000002";
    c.contactUserId = 20002;
    c.contactDomain = "alpha.example";
    c.photoResId = "res-9";
    c.position = "经理";
    c.branchPath = "研发部";
    c.remarks = "同事";
    c.createTime = 1700000000001;
    c.modifyTime = 1700000000002;
    c.registered = 1;
    c.status = 3;
    c.recordDomain = "alpha.example";
    c.contactTime = 1700000000003;
    ASSERT_TRUE(table_->addContact(c));

    const auto stored = table_->contactWithId(9007199254740993);
    ASSERT_TRUE(stored);
    // Every field, the pinyin readings through their JSON column too.
    EXPECT_EQ(tq::toJson(*stored), tq::toJson(c));
    EXPECT_EQ(stored->pinyinOfNameArray, c.pinyinOfNameArray);
    EXPECT_EQ(table_->contactWithUserUniId("u20002")->contactId, 9007199254740993u);
    EXPECT_EQ(table_->contactsWithMobile("13800000002").size(), 1u);
    EXPECT_TRUE(table_->contactsWithMobile("13800000009").empty());
    EXPECT_FALSE(table_->contactWithId(1));
}

TEST_F(TqDBContactTest, OneRowPerUserIdAndPerContactId) {
    ASSERT_TRUE(table_->addContacts(
        {contact(1, "u1"), contact(2, "u2"), contact(3, std::nullopt), contact(4, std::nullopt)}));
    // Another id with u1: the row of u1 goes.
    ASSERT_TRUE(table_->addContact(contact(5, "u1")));
    EXPECT_EQ(storedIds(), (std::set<std::uint64_t>{2, 3, 4, 5}));
    EXPECT_EQ(table_->contactWithUserUniId("u1")->contactId, 5u);
    // Id 2 with u3: the row of id 2 goes, its old user id with it.
    ASSERT_TRUE(table_->addContact(contact(2, "u3")));
    EXPECT_FALSE(table_->contactWithUserUniId("u2"));

    ASSERT_TRUE(table_->removeContactWithId(5));
    ASSERT_TRUE(table_->removeContactWithId(77)) << "no row: nothing to do";
    EXPECT_EQ(storedIds(), (std::set<std::uint64_t>{2, 3, 4}));
    ASSERT_TRUE(table_->removeAllContact());
    EXPECT_TRUE(table_->allContacts().empty());
}

// The table against a map of what it must hold, under random writes.
TEST_F(TqDBContactTest, RandomWritesKeepOneRowPerIdAndPerUserId) {
    std::mt19937 random(25);
    std::map<std::uint64_t, std::optional<std::string>> model;  // id -> user id
    auto put = [&](std::uint64_t id, const std::optional<std::string>& uniId) {
        model.erase(id);
        for (auto it = model.begin(); it != model.end();) {
            it = uniId && it->second == uniId ? model.erase(it) : std::next(it);
        }
        model[id] = uniId;
    };
    for (int step = 0; step < 300; ++step) {
        const std::uint64_t id = random() % 12 + 1;
        const auto uniId =
            random() % 4 == 0 ? std::nullopt : std::optional("u" + std::to_string(random() % 8));
        switch (random() % 10) {
            case 0: {
                ASSERT_TRUE(table_->removeContactWithId(static_cast<std::int64_t>(id)));
                model.erase(id);
                break;
            }
            case 1: {
                std::vector<TqModelContact> list;
                std::map<std::uint64_t, std::optional<std::string>> replaced;
                std::swap(model, replaced);
                for (int n = static_cast<int>(random() % 4); n > 0; --n) {
                    const std::uint64_t newId = random() % 12 + 1;
                    const auto newUniId = std::optional("u" + std::to_string(random() % 8));
                    list.push_back(contact(newId, newUniId));
                    put(newId, newUniId);
                }
                ASSERT_TRUE(table_->replaceAllContacts(list));
                break;
            }
            default:
                ASSERT_TRUE(table_->addContact(contact(id, uniId)));
                put(id, uniId);
                break;
        }
        std::map<std::uint64_t, std::optional<std::string>> stored;
        for (const auto& c : table_->allContacts()) {
            stored[c.contactId] = c.contactUniId;
        }
        ASSERT_EQ(stored, model) << "after step " << step;
    }
}

TEST_F(TqDBContactTest, AFailedReplaceKeepsTheOldList) {
    ASSERT_TRUE(table_->addContacts({contact(1, "u1"), contact(2, "u2")}));
    refuseContactsNamed("坏");
    EXPECT_FALSE(table_->replaceAllContacts({contact(3, "u3"), contact(4, "u4", "坏")}));
    EXPECT_EQ(storedIds(), (std::set<std::uint64_t>{1, 2}));
    EXPECT_FALSE(table_->addContacts({contact(5, "u5"), contact(6, "u6", "坏")}))
        << "all or nothing";
    EXPECT_EQ(storedIds(), (std::set<std::uint64_t>{1, 2}));

    // In the caller's transaction the failure takes the caller's own work
    // (the synchronisation time) back with it.
    queue_->updateDatabase([](TqDBConnection& db) {
        ASSERT_TRUE(db.executeUpdate("create table times (t integer)"));
    });
    bool replaced = true;
    const bool rolledBack = queue_->inTransaction([&](TqDBConnection& db, bool&) {
        db.executeUpdate("insert into times values (42)");
        replaced = table_->replaceAllContacts(db, {contact(7, "u7", "坏")});
    });
    EXPECT_FALSE(replaced);
    EXPECT_TRUE(rolledBack);
    std::int64_t times = -1;
    queue_->queryInDatabase([&](TqDBConnection& db) {
        times = db.longForQuery("select count(*) from times").value_or(-1);
    });
    EXPECT_EQ(times, 0);
    EXPECT_EQ(storedIds(), (std::set<std::uint64_t>{1, 2}));

    ASSERT_TRUE(table_->replaceAllContacts({contact(8, "u8")}));
    EXPECT_EQ(storedIds(), (std::set<std::uint64_t>{8}));
}

TEST_F(TqDBContactTest, InvitationsListNewestFirstWithoutStatusOne) {
    EXPECT_EQ(table_->getMaxTimeOfInvitations(), 0);
    auto sent = invitation(1, 0, 300);
    sent.direction = 1;
    sent.inviterMobile = "13800000001";
    sent.inviteeMobile = "13800000002";
    sent.conversationForInviter = std::vector<std::string>{"你好", "在吗"};
    ASSERT_TRUE(table_->addInvitation(sent));
    ASSERT_TRUE(table_->addInvitation(invitation(2, 1, 900)));
    ASSERT_TRUE(table_->addInvitation(invitation(3, 0, 500)));

    auto list = table_->getAllInvitations();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].invitationId, 3u);
    EXPECT_EQ(list[1].invitationId, 1u);
    EXPECT_EQ(list[1].inviterMobile, "13800000001");
    EXPECT_EQ(list[1].inviteeMobile, "13800000002");
    EXPECT_EQ(list[1].conversationForInviter, sent.conversationForInviter);
    EXPECT_FALSE(list[1].conversationForInvitee);
    EXPECT_EQ(tq::toJson(list[1]), tq::toJson(sent));
    EXPECT_EQ(table_->getMaxTimeOfInvitations(), 900) << "status 1 counts here";

    // Accepted: same place, status 2.
    ASSERT_TRUE(table_->acceptInvitation(1));
    ASSERT_TRUE(table_->acceptInvitation(77));
    list = table_->getAllInvitations();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].invitationId, 1u);
    EXPECT_EQ(list[1].status, 2);
    EXPECT_EQ(table_->getInvitationWithId(1)->status, 2);
}

TEST_F(TqDBContactTest, IdZeroRemovesNoInvitationAndRemovingAllIsItsOwnCall) {
    ASSERT_TRUE(table_->addInvitation(invitation(1, 0, 1)));
    ASSERT_TRUE(table_->addInvitation(invitation(2, 0, 2)));
    EXPECT_FALSE(table_->removeInvitation(0));
    EXPECT_EQ(table_->getAllInvitations().size(), 2u);
    EXPECT_TRUE(table_->removeInvitation(2));
    EXPECT_FALSE(table_->getInvitationWithId(2));
    EXPECT_TRUE(table_->removeAllInvitations());
    EXPECT_TRUE(table_->getAllInvitations().empty());
    EXPECT_EQ(table_->getMaxTimeOfInvitations(), 0);
}

}  // namespace
