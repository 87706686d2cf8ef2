/*
 * Drives the contact service of logged-in clients against a dev server with demo contacts:
 * inviting, accepting, refusals, read marks and removal. A request is sent with a completion, and
 * the test waits on that completion for the answer. Changes that concern the other user arrive as
 * batch-sync pushes, which a helper turns into a synchronisation run whose responses a recording
 * delegate keeps. Listeners have to be in place before the action that causes a push. Steps within
 * a test share the server's state, so their order matters.
 */
#include <algorithm>

#include "TqProtocol/Base/TqPtclNotifyBatchSync.h"
#include "TqProtocol/Contact/TqReqContact.h"
#include "TqProtocol/SyncService/LocalSyncTime.h"
#include "TqProtocol/SyncService/SyncServiceProtocol.h"
#include "e2e/TqE2eCompletion.h"
#include "e2e/TqE2eDemoUsers.h"
#include "e2e/TqE2eServiceClient.h"
#include "support/TqRecordingSyncDelegate.h"

namespace {

using json = nlohmann::ordered_json;

// 李娜 (kLi) was invited by 王芳 (u20003@alpha.tuqora.test).

// The contact service over the real connections, with the dev server's
// demo contacts: 张伟 and 王芳 know each other, 王芳 has invited 李娜.
class ContactServiceTest : public TqServiceE2eTest {
protected:
    static std::shared_ptr<TqReqContact> contacts(TqE2eServiceClient& client) {
        return client.manager().findService<TqReqContact>();
    }
    // A missing list and an empty one are both returned as an empty vector, so callers can compare
    // sizes and ids without testing for presence.
    static std::vector<TqModelContact> contactList(TqE2eServiceClient& client) {
        TqE2eCompletion<TqRespQueryContactList> answer;
        contacts(client)->queryContactList(kAlpha, answer.callback());
        EXPECT_EQ(answer.get()->stateCode, 0);
        return answer.get()->contactList.value_or(std::vector<TqModelContact>());
    }
    // Returns the whole answer rather than the list, because callers also check lastReadTime and
    // whether a list is present at all.
    static std::shared_ptr<TqRespQueryContactInvitationList> invitations(
        TqE2eServiceClient& client) {
        TqE2eCompletion<TqRespQueryContactInvitationList> answer;
        contacts(client)->queryContactInvitationList(kAlpha, answer.callback());
        EXPECT_EQ(answer.get()->stateCode, 0);
        return answer.get();
    }
    // Sorted, so that comparisons do not depend on the server's order; the expected lists in the
    // tests have to be written in sorted order as well.
    static std::vector<std::string> uniIds(const std::vector<TqModelContact>& list) {
        std::vector<std::string> out;
        for (const auto& contact : list) {
            out.push_back(contact.contactUniId.value_or(""));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // Returns a copy of the entry, or nothing when the list is missing or does not contain the id.
    static std::optional<TqModelContactInvitation> find(
        const std::shared_ptr<TqRespQueryContactInvitationList>& answer, std::uint64_t id) {
        for (const auto& invitation :
             answer->invitationList.value_or(std::vector<TqModelContactInvitation>())) {
            if (invitation.invitationId == id) {
                return invitation;
            }
        }
        return std::nullopt;
    }
    // The run a batch-sync push starts, as the business layer starts it;
    // its delegate once the run has ended.
    static std::shared_ptr<TqRecordingSyncDelegate> syncAsPushed(
        TqE2eServiceClient& client, const TqPtclNotifyBatchSync& push) {
        auto delegate = std::make_shared<TqRecordingSyncDelegate>();
        auto service = client.manager().createSyncService();
        // The delegate is attached before the run starts, so that its first callbacks are recorded
        // too.
        service->setDelegate(delegate);
        // Each run gets a default LocalSyncTime, nothing from an earlier run, and the callers
        // check the complete list that comes back, not just the change.
        EXPECT_TRUE(service->startNotifyBatchSync(LocalSyncTime{}, kAlpha, push));
        EXPECT_TRUE(waitFor([&] { return delegate->end().has_value(); }));
        // The end of the run is reported as text, and "0" is the successful one; the wait above
        // accepts any ending, so this is what catches a failed run.
        EXPECT_EQ(delegate->end(), "0");
        return delegate;
    }
};

TEST_F(ContactServiceTest, AnInvitationAcceptedOnTheOtherClientUpdatesBothLists) {
    auto zhang = client(kZhang);
    auto li = client(kLi);
    // Declared after the clients, so these are destroyed before them, and set listening before the
    // invitation, because a push that came earlier would be missed.
    TqReceived toZhang;
    TqReceived toLi;
    toZhang.listen<TqPtclNotifyBatchSync>(*zhang);
    toLi.listen<TqPtclNotifyBatchSync>(*li);
    // The starting point: one contact. The final list must contain this one as well as the new
    // one.
    EXPECT_EQ(uniIds(contactList(*zhang)), (std::vector<std::string>{"u20003@alpha.tuqora.test"}));

    TqE2eCompletion<TqRespInviteContactByUserUniId> invited;
    contacts(*zhang)->inviteContactByUserUniId(kAlpha, "李娜", "", "u20002@alpha.tuqora.test",
                                               "李娜你好，我是张伟", invited.callback());
    ASSERT_EQ(invited.get()->stateCode, 0) << invited.get()->stateDesc.value_or("");
    ASSERT_TRUE(invited.get()->invitation);
    const auto sent = *invited.get()->invitation;
    EXPECT_NE(sent.invitationId, 0u);
    // Direction depends on who reads the invitation: the sender's copy says sent, while the copy
    // synchronised below under the same id says it was not.
    EXPECT_TRUE(sent.isSent());
    EXPECT_EQ(sent.inviteeUserUniId, "u20002@alpha.tuqora.test");
    // Status 0 is pending; accepting turns it into 2, which is checked at the end in both users'
    // lists.
    EXPECT_EQ(sent.status, 0);
    EXPECT_EQ(sent.conversationForInviter, (std::vector<std::string>{"李娜你好，我是张伟"}));
    // The text went as the server spells it.
    const auto frames = server_.control("GET", "/frames").body["frames"];
    const auto invite = std::find_if(frames.begin(), frames.end(), [](const json& frame) {
        // The direction is compared too, so that the frame found is the request the server
        // received and not another frame with the same command number.
        return frame.value("command", 0u) == 2122u && frame["direction"] == "in";
    });
    ASSERT_NE(invite, frames.end());
    // "messgae" is the key on the wire. Spelling it correctly here or in the request would break
    // the match.
    EXPECT_EQ((*invite)["body"]["messgae"], "李娜你好，我是张伟");

    // 李娜's client is asked to synchronise her invitations, and the
    // synchronisation reads them through the contact service.
    ASSERT_TRUE(waitFor([&] { return !toLi.of<TqPtclNotifyBatchSync>().empty(); }));
    const auto push = toLi.of<TqPtclNotifyBatchSync>().front();
    // The type tells what to synchronise: 8 stands for invitations, and the push after the
    // acceptance carries 1 for contacts.
    EXPECT_EQ(push->synchType, 8);
    const auto liSync = syncAsPushed(*li, *push);
    // The delegate keeps responses by name under a common base type; the cast gives null if the
    // recorded response is of another type, which the assertion then reports.
    const auto synced = std::dynamic_pointer_cast<TqRespQueryContactInvitationList>(
        liSync->response("invitations"));
    ASSERT_NE(synced, nullptr);
    const auto received = find(synced, sent.invitationId);
    ASSERT_TRUE(received);
    EXPECT_FALSE(received->isSent());
    EXPECT_EQ(received->inviterUserUniId, "u20001@alpha.tuqora.test");
    EXPECT_EQ(received->inviterName, "张伟");
    EXPECT_EQ(received->status, 0);
    EXPECT_EQ(synced->invitationList->size(), 2u) << "and 王芳's";

    TqE2eCompletion<TqRespAcceptContactInvitation> accepted;
    // Both sides know the invitation by one id, so the id the inviter received can be used by the
    // invitee.
    contacts(*li)->acceptContactInvitation(kAlpha, sent.invitationId, accepted.callback());
    ASSERT_EQ(accepted.get()->stateCode, 0) << accepted.get()->stateDesc.value_or("");
    ASSERT_TRUE(accepted.get()->contact);
    EXPECT_EQ(accepted.get()->contact->contactUniId, "u20001@alpha.tuqora.test");
    EXPECT_EQ(accepted.get()->contact->name, "张伟");
    EXPECT_NE(accepted.get()->contact->contactId, 0u);
    // The other invitation, still pending, does not count as a contact, so there is exactly one
    // entry.
    EXPECT_EQ(uniIds(contactList(*li)), (std::vector<std::string>{"u20001@alpha.tuqora.test"}));

    // 张伟's client is asked to synchronise his contacts, and finds 李娜.
    ASSERT_TRUE(waitFor([&] { return !toZhang.of<TqPtclNotifyBatchSync>().empty(); }));
    // This is the first push received since listening began, so type 1 also shows that sending the
    // invitation caused no push to the sender himself.
    const auto zhangPush = toZhang.of<TqPtclNotifyBatchSync>().front();
    EXPECT_EQ(zhangPush->synchType, 1);
    const auto zhangSync = syncAsPushed(*zhang, *zhangPush);
    const auto list =
        std::dynamic_pointer_cast<TqRespQueryContactList>(zhangSync->response("contacts"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->contactList);
    EXPECT_EQ(uniIds(*list->contactList),
              (std::vector<std::string>{"u20002@alpha.tuqora.test", "u20003@alpha.tuqora.test"}));
    EXPECT_NE(list->serverSynchTime, 0);

    // Both see the invitation accepted; the inviter sees when the other side acted.
    const auto mine = find(invitations(*zhang), sent.invitationId);
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->status, 2);
    EXPECT_NE(mine->acceptTime, 0u);
    // Equality is allowed, because creation and acceptance can fall within the same tick of the
    // clock.
    EXPECT_GE(mine->modTimeByOpp, mine->createTime);
    EXPECT_EQ(find(invitations(*li), sent.invitationId)->status, 2);

    // Both pushes were acknowledged.
    EXPECT_TRUE(waitFor([&] {
        // Polled, because acknowledgements may reach the server after the pushes have been
        // handled. Each comparison adds 0 or 1, and the total has to be exactly 2, one for each
        // client.
        int acknowledged = 0;
        const auto pushes = server_.control("GET", "/pushes").body["pushes"];
        for (const auto& pushed : pushes) {
            acknowledged += pushed["command"] == 4201 && pushed["acknowledged"].get<bool>();
        }
        return acknowledged == 2;
    }));
}

TEST_F(ContactServiceTest, RefusalsCarryTheServersCodes) {
    auto zhang = client(kZhang);
    auto li = client(kLi);
    // The calls answer with different response types, so the table uses their common base, which
    // is enough for the state code and its description.
    struct Case {
        const char* name;
        std::function<void(TqE2eCompletion<TqRespDataBase>&)> call;
        std::int32_t code;
    };
    // The shared pointer is gone after this line. The references rely on the client's manager
    // keeping the service, so both clients must outlive them.
    auto& z = *contacts(*zhang);
    auto& l = *contacts(*li);
    using Any = TqE2eCompletion<TqRespDataBase>;
    // The rows run from top to bottom against one server, so a row can depend on what an earlier
    // one left behind.
    const Case cases[] = {
        {"oneself",
         [&](Any& a) {
             z.inviteContactByUserUniId(kAlpha, "", "", "u20001@alpha.tuqora.test", "",
                                        a.callback());
         },
         110},
        {"no such user",
         [&](Any& a) { z.inviteContactByUserUniId(kAlpha, "", "", "u99999", "", a.callback()); },
         101},
        {"not a number",
         [&](Any& a) { z.inviteContactByMobile(kAlpha, "abc", "x", "", a.callback()); }, 2},
        {"a contact already",
         [&](Any& a) { z.inviteContactByMobile(kAlpha, "13800000003", "王芳", "", a.callback()); },
         1101},
        {"invited already",
         [&](Any& a) { z.inviteContactByMobile(kAlpha, "13900000009", "赵磊", "", a.callback()); },
         1104},
        {"the other side asked first",
         [&](Any& a) {
             // Not a plain refusal: code 1103 comes back because the other user had already
             // invited this one, and the two become contacts, which is checked after the loop.
             l.inviteContactByUserUniId(kAlpha, "王芳", "", "u20003@alpha.tuqora.test", "好",
                                        a.callback());
         },
         1103},
        {"no invitation 0", [&](Any& a) { z.deleteContactInvitation(kAlpha, 0, a.callback()); },
         1102},
        {"no invitation 0 to accept",
         [&](Any& a) { z.acceptContactInvitation(kAlpha, 0, a.callback()); }, 1102},
        {"no contact 0", [&](Any& a) { z.deleteContact(kAlpha, 0, a.callback()); }, 2},
        {"someone else's contact", [&](Any& a) { l.deleteContact(kAlpha, 1, a.callback()); }, 113},
    };
    for (const auto& c : cases) {
        // Puts the row's name into a failure message; all rows share the same check, so the line
        // number alone would not tell them apart.
        SCOPED_TRACE(c.name);
        // A fresh completion for each row, so that an answer cannot be taken for that of the
        // previous one.
        Any answer;
        c.call(answer);
        EXPECT_EQ(answer.get()->stateCode, c.code) << answer.get()->stateDesc.value_or("");
    }
    // Asked first by 王芳, 李娜 is now her contact.
    EXPECT_EQ(uniIds(contactList(*li)), (std::vector<std::string>{"u20003@alpha.tuqora.test"}));

    // Only the invitee accepts.
    const auto pending = invitations(*zhang)->invitationList.value();
    // A refused row that had been stored all the same would make this list longer than one.
    ASSERT_EQ(pending.size(), 1u);
    Any notMine;
    // The id exists, yet the code is the same as for invitation 0: to a user who is not the
    // invitee, the invitation looks as if it were not there.
    l.acceptContactInvitation(kAlpha, pending[0].invitationId, notMine.callback());
    EXPECT_EQ(notMine.get()->stateCode, 1102) << "not 李娜's to see";

    // The read time and removing from one's own list.
    TqE2eCompletion<TqRespMarkInvitationsBeenRead> read;
    // The read time is the invitation's own modification time, not the current time, so the value
    // read back can be compared exactly.
    z.markInvitationsBeenRead(kAlpha, pending[0].modifyTime, read.callback());
    EXPECT_EQ(read.get()->stateCode, 0);
    EXPECT_NE(read.get()->serverTime, 0);
    EXPECT_EQ(invitations(*zhang)->lastReadTime, static_cast<std::int64_t>(pending[0].modifyTime));
    TqE2eCompletion<TqRespDeleteContactInvitation> removed;
    z.deleteContactInvitation(kAlpha, pending[0].invitationId, removed.callback());
    EXPECT_EQ(removed.get()->stateCode, 0);
    // When the last invitation is gone, the list itself is missing from the answer, not present
    // and empty, so code reading it must test for it first.
    EXPECT_FALSE(invitations(*zhang)->invitationList) << "an empty list";

    const auto mine = contactList(*zhang);
    ASSERT_EQ(mine.size(), 1u);
    TqE2eCompletion<TqRespDeleteContact> deleted;
    // Deletion goes by contactId, which is taken from the list, not by the user's unique id.
    z.deleteContact(kAlpha, mine[0].contactId, deleted.callback());
    EXPECT_EQ(deleted.get()->stateCode, 0);
    EXPECT_TRUE(contactList(*zhang).empty());
}

TEST_F(ContactServiceTest, TheControlSeedsInvitationsOfEveryStatus) {
    auto zhang = client(kZhang);
    TqReceived toZhang;
    toZhang.listen<TqPtclNotifyBatchSync>(*zhang);
    // The body is taken by value, so the domain can be added to a caller's literal without
    // repeating it at every call.
    const auto seed = [&](json body) {
        body["domain"] = kAlpha;
        return server_.control("POST", "/contacts/invitations", body);
    };
    // 李娜 (20002) to 张伟 (20001), pending: his clients are asked to synchronise.
    const auto pending = seed({{"from", 20002}, {"to", 20001}, {"message", "我是李娜"}});
    ASSERT_EQ(pending.status, 200) << pending.body.dump();
    ASSERT_TRUE(waitFor([&] { return !toZhang.of<TqPtclNotifyBatchSync>().empty(); }));
    EXPECT_EQ(toZhang.of<TqPtclNotifyBatchSync>().front()->synchType, 8);
    ASSERT_EQ(seed({{"from", 20003}, {"to", 20001}, {"status", 7}}).status, 200);
    // This invitee is given by mobile number and name instead of a user number, and is found again
    // below by that name.
    ASSERT_EQ(
        seed({{"from", 20001}, {"mobile", "13900000077"}, {"name", "赵六"}, {"status", 1}}).status,
        200);
    ASSERT_EQ(seed({{"from", 20001}, {"to", 20002}, {"status", 2}}).status, 200);

    const auto listed = invitations(*zhang)->invitationList.value();
    // Direction, status and the other side's name. Direction 1 is sent and 2 received, so the
    // pending invitation from 20002 to 20001 becomes (2, 0, the sender's name).
    std::vector<std::tuple<std::int32_t, std::int32_t, std::string>> rows;
    for (const auto& invitation : listed) {
        rows.emplace_back(invitation.direction, invitation.status,
                          invitation.isSent() ? invitation.inviteeName.value_or("")
                                              : invitation.inviterName.value_or(""));
    }
    // Looks for single rows instead of comparing the whole list, so the demo data's own
    // invitations and the order do not matter.
    EXPECT_NE(std::find(rows.begin(), rows.end(), std::make_tuple(2, 0, std::string("李娜"))),
              rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), std::make_tuple(2, 7, std::string("王芳"))),
              rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), std::make_tuple(1, 1, std::string("赵六"))),
              rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), std::make_tuple(1, 2, std::string("李娜"))),
              rows.end());
    const auto fromLi = std::find_if(listed.begin(), listed.end(), [](const auto& invitation) {
        return invitation.inviterName == "李娜" && invitation.status == 0;
    });
    ASSERT_NE(fromLi, listed.end());
    // The receiver reads the message from conversationForInvitee; in the sender's copy, checked in
    // the first test, it was in conversationForInviter.
    EXPECT_EQ(fromLi->conversationForInvitee, (std::vector<std::string>{"我是李娜"}));
    // Accepted as seeded: 李娜 is now 张伟's contact.
    EXPECT_EQ(uniIds(contactList(*zhang)),
              (std::vector<std::string>{"u20002@alpha.tuqora.test", "u20003@alpha.tuqora.test"}));

    // Wrong input is refused, naming the member.
    EXPECT_EQ(seed({{"from", 20001}, {"to", 20001}}).body["field"], "to");
    EXPECT_EQ(seed({{"from", 99}, {"to", 20001}}).body["field"], "from");
    EXPECT_EQ(seed({{"from", 20001}, {"mobile", "abc"}}).body["field"], "mobile");
    // A status of the wrong type is turned down with 400, and reading from this path with GET with
    // 405, since it takes seeds by POST.
    EXPECT_EQ(seed({{"from", 20001}, {"to", 20002}, {"status", "x"}}).status, 400);
    EXPECT_EQ(server_.control("GET", "/contacts/invitations").status, 405);
}

}  // namespace
