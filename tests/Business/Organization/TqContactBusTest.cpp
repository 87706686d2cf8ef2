/*
 * Exercises the contact bus against a fake transport and one organisation's open store. A test
 * seeds the tables, scripts the server's answer where one is needed, calls the bus and runs
 * settle(), then compares callbacks, rows, requests and posted events. The bus answers through
 * callbacks, so nothing may be read before settle() returns. The callbacks write to locals by
 * reference, which is a second reason to settle before the test body ends.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Business/Organization/TqContactBus.h"
#include "Business/TqBusinessFixture.h"
#include "Business/TqBuzEvents.h"
#include "TqDB/Base/TqDBSettings.h"
#include "TqDB/Contact/TqDBContact.h"
#include "TqDB/Conversation/TqDBConversation.h"
#include "TqDB/TqPlatform.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqProtocol/TqServicesRegistration.h"
#include "TqProtocol/UserMessage/TqMessageSyncModels.h"
#include "TqProtocol/Util/TqNotification.h"
#include "support/TqEventLog.h"
#include "support/TqRefusedWrites.h"

namespace {

using json = nlohmann::ordered_json;

constexpr const char* kContactDomain = "a.example";
constexpr std::uint32_t kQueryContactList = 2115;
constexpr std::uint32_t kContactMarkRead = 2130;

// recordDomain stays the store's own organisation whatever is passed. A contact counts as
// belonging to another organisation only through contactDomain, as with "b.example" in the
// deletion test.
TqModelContact contact(std::int64_t id, const std::string& userUniId, const std::string& name,
                       const std::string& contactDomain = kContactDomain) {
    TqModelContact c;
    c.contactId = static_cast<std::uint64_t>(id);
    c.contactUniId = userUniId;
    c.name = name;
    c.contactDomain = contactDomain;
    c.recordDomain = kContactDomain;
    return c;
}

// The two times are set apart because unread counting depends on modTimeByOpp, while modifyTime
// may be later through the user's own change.
TqModelContactInvitation invitation(std::int64_t id, std::int32_t status,
                                    std::uint64_t modTimeByOpp, std::uint64_t modifyTime) {
    TqModelContactInvitation i;
    i.invitationId = static_cast<std::uint64_t>(id);
    i.status = status;
    i.modTimeByOpp = modTimeByOpp;
    i.modifyTime = modifyTime;
    return i;
}

// The contact bus over the manager on fakes with one organisation's store
// open.
class TqContactBusTest : public TqBusinessTest {
protected:
    // The services are registered before the manager is made, and the account must exist before
    // its store can be opened. The table pointers are raw and come from platform_, which the
    // fixture keeps alongside them. Clearing posted_ last drops whatever the set-up announced, so
    // a test sees only its own events.
    void SetUp() override {
        TqBusinessTest::SetUp();
        tqRegisterServices(*serviceManager_);
        makeManager();
        org_ = onlineAccount(kContactDomain);
        platform_ = openStore(org_);
        ASSERT_TRUE(platform_);
        contacts_ = platform_->dbWithClass<TqDBContact>();
        settings_ = platform_->dbWithClass<TqDBSettings>();
        messages_ = platform_->dbWithClass<TqDBUserMessage>();
        ASSERT_TRUE(contacts_ && settings_ && messages_);
        posted_.clear();
    }

    TqContactBus& bus() { return manager_->contactBuz(); }

    // Returns -1 when no callback came, a value no real count can take, so a missing answer is not
    // mistaken for zero unread. More than one callback fails the expectation as well.
    std::int32_t unread() {
        std::vector<std::int32_t> counts;
        bus().getContactInvitationUnreadCount(org_, [&](std::int32_t n) { counts.push_back(n); });
        settle();
        EXPECT_EQ(counts.size(), 1u);
        return counts.empty() ? -1 : counts[0];
    }
    // Gives the same body to every request, whatever its type, until the responder is replaced.
    // The body is captured by value, so the caller's temporary may go.
    void answerAll(json body) {
        transport_->responder = [body](const TqRequestPackage&) -> std::optional<json> {
            return body;
        };
    }

    std::shared_ptr<LocalOrganization> org_;
    std::shared_ptr<TqPlatform> platform_;
    TqDBContact* contacts_ = nullptr;
    TqDBSettings* settings_ = nullptr;
    TqDBUserMessage* messages_ = nullptr;
    TqEventLog posted_{std::string(kContactDomain)};
};

TEST_F(TqContactBusTest, UnreadInvitationsAreThoseTheOtherSideChangedSinceTheyWereRead) {
    settings_->setInvitationLastReadedTime(1000);
    // With the read mark at 1000, invitations 1 and 2 count because their status is 0 and the
    // other side's times, 2000 and 3000, are later. Invitation 3 has 500 there, and its modifyTime
    // of 4000 does not help it.
    ASSERT_TRUE(contacts_->addInvitation(invitation(1, 0, 2000, 2000)));
    ASSERT_TRUE(contacts_->addInvitation(invitation(2, 0, 3000, 3000)));
    // Changed last by the user, and accepted: neither counts.
    ASSERT_TRUE(contacts_->addInvitation(invitation(3, 0, 500, 4000)));
    ASSERT_TRUE(contacts_->addInvitation(invitation(4, 2, 5000, 5000)));
    EXPECT_EQ(unread(), 2);

    answerAll({{"stateCode", 0}});
    int answers = 0;
    bus().markAllInvitationsBeenRead(org_, [&](auto r) {
        ++answers;
        EXPECT_EQ(r->stateCode, 0);
    });
    settle();
    EXPECT_EQ(answers, 1);
    // The mark moves to 5000, which only the accepted invitation 4 carries. The highest time is
    // therefore taken over invitations that do not count as unread too; the pending ones alone
    // would give 4000.
    EXPECT_EQ(settings_->invitationLastReadedTime(), 5000u);
    EXPECT_EQ(transport_->sent().back().body["maxModifyTime"], 5000);
    EXPECT_EQ(unread(), 0);

    // Nothing newer: nothing sent, the caller still hears once.
    bus().markAllInvitationsBeenRead(org_, [&](auto r) {
        ++answers;
        EXPECT_EQ(r->stateCode, 0);
    });
    settle();
    EXPECT_EQ(answers, 2);
    EXPECT_EQ(transportCount("send:" + std::to_string(kContactMarkRead)), 1);
}

TEST_F(TqContactBusTest, DeletingAContactOfAnotherOrganisationTakesItsConversation) {
    ASSERT_TRUE(contacts_->addContact(contact(1, "u-other", "Other", "b.example")));
    ASSERT_TRUE(contacts_->addContact(contact(2, "u-same", "Same")));
    for (const char* dialogId : {"u-other", "u-same"}) {
        TqModelUserMessage message;
        message.dialogId = dialogId;
        message.messageType = 1;
        message.clientRecordId = std::string("crid-") + dialogId;
        // The third character tells the two dialogs apart: 'o' in "u-other" gives server id 1, 's'
        // in "u-same" gives 2, so the messages never share an id.
        message.serverId = dialogId[2] == 'o' ? 1 : 2;
        message.recordDomain = kContactDomain;
        message.message = "text";
        (void)messages_->insertMessage(message);
    }
    answerAll({{"stateCode", 0}});
    int answers = 0;
    // Contact 3 was never stored. Its deletion is still answered once, with the server's code 0.
    for (std::uint64_t id : {1, 2, 3}) {
        bus().deleteContact(org_, id, [&](auto r) {
            ++answers;
            EXPECT_EQ(r->stateCode, 0);
        });
    }
    settle();
    EXPECT_EQ(answers, 3);
    EXPECT_TRUE(contacts_->allContacts().empty());
    EXPECT_FALSE(messages_->getLastMessageByDialogId("u-other"));
    EXPECT_TRUE(messages_->getLastMessageByDialogId("u-same"));
    // Only the contact from b.example loses its conversation, so two stored contacts deleted give
    // one event.
    EXPECT_EQ(posted_.names(), std::vector<std::string>{TqRemoveConversationEvent::kName});
}

TEST_F(TqContactBusTest, ARemovalThatRolledBackIsNotAnnounced) {
    auto* conversations = platform_->dbWithClass<TqDBConversation>();
    ASSERT_TRUE(conversations);
    TqModelUserDialog dialog;
    dialog.dialogId = "u-other";
    dialog.dialogType = 2;
    dialog.name = "Other";
    // Only the conversation is seeded, without a contact row, so the removal is judged by the
    // conversation table and the event alone.
    ASSERT_TRUE(conversations->inTransactionCatchException(
        [&](TqDBConnection& db) { conversations->addConversationUserDialog(db, dialog); }));
    {
        // Deletes on the conversation table are refused while this object lives. The inner block
        // ends it, so the same call below can succeed.
        TqRefusedWrites refused(platform_->dbQueue(), "conversation", {"DELETE"});
        bus().dealRemoveContact("u-other", kContactDomain);
        settle();
        EXPECT_TRUE(posted_.empty());
        EXPECT_EQ(conversations->getAllConversationList().size(), 1u);
    }
    bus().dealRemoveContact("u-other", kContactDomain);
    settle();
    EXPECT_EQ(posted_.names(), std::vector<std::string>{TqRemoveConversationEvent::kName});
    EXPECT_TRUE(conversations->getAllConversationList().empty());
}

TEST_F(TqContactBusTest, InvitationAnswersChangeOnlyWhatTheirCodeSays) {
    ASSERT_TRUE(contacts_->addInvitation(invitation(7, 0, 10, 10)));
    ASSERT_TRUE(contacts_->addInvitation(invitation(8, 0, 10, 10)));
    ASSERT_TRUE(contacts_->addInvitation(invitation(9, 0, 10, 10)));

    // Id 0 names no invitation: nothing goes, whatever the server says.
    answerAll({{"stateCode", 0}});
    bus().deleteContactInvitation(org_, 0, [](auto) {});
    settle();
    EXPECT_EQ(contacts_->getAllInvitations().size(), 3u);
    bus().deleteContactInvitation(org_, 9, [](auto) {});
    settle();
    EXPECT_FALSE(contacts_->getInvitationWithId(9));

    // The other person left their organisation: the invitation is void.
    answerAll({{"stateCode", 1102}});
    // Code 1102 is an error for the accept, yet it deletes the invitation locally, unlike the -12
    // further down, which leaves the row alone.
    bus().acceptContactInvitation(org_, 8, [](auto) {});
    settle();
    EXPECT_FALSE(contacts_->getInvitationWithId(8));

    answerAll(
        {{"stateCode", 0}, {"contact", {{"id", 30}, {"contactUniId", "u30"}, {"name", "New"}}}});
    bus().acceptContactInvitation(org_, 7, [](auto) {});
    settle();
    // An accepted invitation stays in the table with status 2, and the contact from the answer is
    // stored under its contactUniId.
    EXPECT_EQ(contacts_->getInvitationWithId(7)->status, 2);
    EXPECT_TRUE(contacts_->contactWithUserUniId("u30"));

    // A failure changes nothing.
    answerAll({{"stateCode", -12}});
    bus().deleteContactInvitation(org_, 7, [](auto) {});
    settle();
    EXPECT_TRUE(contacts_->getInvitationWithId(7));
}

TEST_F(TqContactBusTest, AnInviteToAContactAlreadyMadeRefreshesTheList) {
    ASSERT_TRUE(contacts_->addContact(contact(1, "u-old", "Old")));
    transport_->responder = [](const TqRequestPackage& package) -> std::optional<json> {
        // The refused invite makes the bus ask for the contact list by itself, so the responder
        // must tell the two requests apart.
        if (package.getPtclModelType() == kQueryContactList) {
            return json{{"stateCode", 0},
                        {"serverSynchTime", 4242},
                        {"contactList", {{{"id", 5}, {"contactUniId", "u5"}, {"name", "Five"}}}}};
        }
        return json{{"stateCode", 1103}};
    };
    std::vector<std::int32_t> codes;
    bus().inviteContactByUserUniId(org_, "Five", "", "u5", "hi",
                                   [&](auto r) { codes.push_back(r->stateCode); });
    settle();
    // The caller hears the invite's own 1103 once; the refresh that follows does not answer
    // through this callback.
    EXPECT_EQ(codes, std::vector<std::int32_t>{1103});
    const auto stored = contacts_->allContacts();
    // The fetched list replaces the stored one: "u-old" is missing from the answer and goes,
    // leaving only "u5". The answer's serverSynchTime, 4242, becomes the stored sync time.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].contactUniId, "u5");
    EXPECT_EQ(settings_->syncContactTime(), 4242u);
    EXPECT_EQ(posted_.names(), std::vector<std::string>{TqContactListEvent::kName});
}

TEST_F(TqContactBusTest, ContactsAreSortedAsAFileBrowserSortsNames) {
    for (const auto& [id, name] : std::vector<std::pair<int, std::string>>{
             {1, "file10"}, {2, "File2"}, {3, "bob"}, {4, "Alice"}}) {
        ASSERT_TRUE(contacts_->addContact(contact(id, "u" + std::to_string(id), name)));
    }
    std::vector<std::string> names;
    bus().allContactsWithOrg(org_, [&](std::vector<TqModelContact> all) {
        for (const auto& c : all) {
            names.push_back(c.name.value_or(""));
        }
    });
    std::vector<std::optional<TqModelContact>> none;
    // An empty user id still gets exactly one callback, holding no contact.
    bus().getContactByUserUniId(org_, "", [&](auto c) { none.push_back(c); });
    settle();
    // Case is ignored and digits compare as numbers, so "File2" precedes "file10" because 2 < 10.
    // Plain byte order would put "File2" before "bob", and ignoring case alone would put "file10"
    // before "File2".
    EXPECT_EQ(names, (std::vector<std::string>{"Alice", "bob", "File2", "file10"}));
    ASSERT_EQ(none.size(), 1u);
    EXPECT_FALSE(none[0]);
}

}  // namespace
