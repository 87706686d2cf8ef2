/*
 * Tests the contact requests from the call to the parsed answer. A table of operations drives the
 * shared fixture checks for packet number, body, answer class and the missing route. Other tests
 * call service_ directly, let transport_ record the packets, and feed answers back by the index of
 * the sent packet, which then reach the TqAnswer whose callback was passed. The last test takes
 * the same service from manager_ through its protocol interface, where answers arrive as the base
 * response type.
 */
#include "TqProtocol/Contact/TqReqContact.h"

#include <gtest/gtest.h>

#include "support/TqServiceFixture.h"

namespace {

using json = nlohmann::ordered_json;

class TqReqContactTest : public TqServiceFixture<TqReqContact> {
protected:
    // Each entry holds a label, the call to make, the expected packet number, the expected body
    // members without their braces, and the class name of the answer. The order matters, because
    // the test below picks the two invitations by their position. The lambdas take a general Done,
    // and forward<> adapts it to the response type that the call expects.
    static std::vector<Operation> operations() {
        return {
            {"contacts",
             [](auto& s, auto& org, Done d) {
                 s.queryContactList(org, forward<TqRespQueryContactList>(d));
             },
             2115, "", "TqRespQueryContactList"},
            {"invite by mobile",
             [](auto& s, auto& org, Done d) {
                 // The text argument travels as "messgae". That spelling is part of the wire
                 // format, so correcting it here or in the request would change what the server
                 // receives.
                 s.inviteContactByMobile(org, "13800000002", "李娜", "你好，我是张伟",
                                         forward<TqRespInviteContactByMobile>(d));
             },
             2121, R"("name":"李娜","mobile":"13800000002","messgae":"你好，我是张伟")",
             "TqRespInviteContactByMobile"},
            {"invite by user id",
             [](auto& s, auto& org, Done d) {
                 s.inviteContactByUserUniId(org, "李娜", "res-1", "u20002", "加个联系人",
                                            forward<TqRespInviteContactByUserUniId>(d));
             },
             2122,
             R"("name":"李娜","photoResId":"res-1","userUniId":"u20002","messgae":"加个联系人")",
             "TqRespInviteContactByUserUniId"},
            {"delete contact",
             [](auto& s, auto& org, Done d) {
                 // This is the largest unsigned 64-bit value, 2^64 - 1. It would turn into -1 if
                 // the id passed through a signed type, and would be rounded if it passed through
                 // a double.
                 s.deleteContact(org, 18446744073709551615u, forward<TqRespDeleteContact>(d));
             },
             2119, R"("contactId":18446744073709551615)", "TqRespDeleteContact"},
            {"invitations",
             [](auto& s, auto& org, Done d) {
                 s.queryContactInvitationList(org, forward<TqRespQueryContactInvitationList>(d));
             },
             2126, "", "TqRespQueryContactInvitationList"},
            {"delete invitation",
             [](auto& s, auto& org, Done d) {
                 // 2^53 + 1 is the first whole number a double cannot hold; it would come out as
                 // 9007199254740992. The test therefore fails if the id is ever routed through
                 // floating point.
                 s.deleteContactInvitation(org, 9007199254740993,
                                           forward<TqRespDeleteContactInvitation>(d));
             },
             2127, R"("invitationId":9007199254740993)", "TqRespDeleteContactInvitation"},
            {"accept",
             [](auto& s, auto& org, Done d) {
                 s.acceptContactInvitation(org, 31, forward<TqRespAcceptContactInvitation>(d));
             },
             2123, R"("invitationId":31)", "TqRespAcceptContactInvitation"},
            {"mark read",
             [](auto& s, auto& org, Done d) {
                 s.markInvitationsBeenRead(org, 1700000000123,
                                           forward<TqRespMarkInvitationsBeenRead>(d));
             },
             2130, R"("maxModifyTime":1700000000123)", "TqRespMarkInvitationsBeenRead"},
        };
    }
};

TEST_F(TqReqContactTest, EachOperationSendsItsOnePacketAndAnswersWithItsClass) {
    const auto ops = operations();
    // Asserted before anything is sent, since the indexes 1 and 2 used below are only meaningful
    // while the table keeps its size and order.
    ASSERT_EQ(ops.size(), 8u);
    expectEachSendsItsPacket(ops);
    // The invitation text goes only under the server's spelling.
    for (const std::size_t invite : {1u, 2u}) {
        const auto body = transport_->sent()[invite].body;
        EXPECT_TRUE(body.contains("messgae"));
        EXPECT_FALSE(body.contains("message"));
    }
}

TEST_F(TqReqContactTest, WithoutARouteEachOperationAnswersMinus13AtOnce) {
    // Runs the same table with no route, so an operation added to operations() is covered here
    // without further work.
    expectEachAnswersMinus13WithoutARoute(operations());
}

TEST_F(TqReqContactTest, AnswersAreReadIntoTheirModels) {
    TqAnswer<TqRespQueryContactList> contacts;
    TqAnswer<TqRespQueryContactList> noList;
    TqAnswer<TqRespQueryContactInvitationList> invitations;
    TqAnswer<TqRespAcceptContactInvitation> accepted;
    TqAnswer<TqRespInviteContactByUserUniId> invited;
    TqAnswer<TqRespMarkInvitationsBeenRead> read;
    // All six requests go out before the first answer comes in. Their order fixes the indexes used
    // with answer() below: 0 and 1 are the two contact lists, 2 the invitations, 3 the acceptance,
    // 4 the invitation by user id and 5 the read mark.
    service_->queryContactList(kAlpha, contacts.callback());
    service_->queryContactList(kAlpha, noList.callback());
    service_->queryContactInvitationList(kAlpha, invitations.callback());
    service_->acceptContactInvitation(kAlpha, 5, accepted.callback());
    service_->inviteContactByUserUniId(kAlpha, "李娜", "", "u20002", "", invited.callback());
    service_->markInvitationsBeenRead(kAlpha, 3, read.callback());

    // The first contact carries both "id" and "contactId" with different values, so reading the
    // wrong key would show up as 4 instead of 9. The second has no id at all.
    transport_->answer(0, json::parse(R"({"stateCode":0,"serverSynchTime":1700000000001,)"
                                      R"("contactList":[{"id":9,"contactId":4,"name":"中文",)"
                                      R"("contactUniId":"u20002","ownerUserId":20001},)"
                                      R"({"name":"王芳"}]})"));
    transport_->answer(1, json::parse(R"({"stateCode":0,"serverSynchTime":77})"));
    transport_->answer(2, json::parse(R"({"stateCode":0,"lastReadTime":50,"serverSynchTime":60,)"
                                      R"("invitationList":[{"id":3,"direction":1,"status":2,)"
                                      R"("conversationForInviter":["在吗","加一下"]},{}]})"));
    transport_->answer(3, json::parse(R"({"stateCode":0,"contact":{"id":12,"name":"张伟"}})"));
    // A refusal is still delivered as a normal answer of the request's own class: the state code
    // and text are filled in, and the invitation stays unset.
    transport_->answer(4, json::parse(R"({"stateCode":1103,"stateDesc":"已是联系人"})"));
    transport_->answer(5, json::parse(R"({"stateCode":0,"serverTime":1700000000999})"));

    const auto list = contacts.get();
    EXPECT_EQ(list->serverSynchTime, 1700000000001);
    // The list is optional, so it has to be asserted before it is dereferenced; an EXPECT would
    // carry on into an empty optional.
    ASSERT_TRUE(list->contactList);
    ASSERT_EQ(list->contactList->size(), 2u);
    EXPECT_EQ((*list->contactList)[0].contactId, 9u) << "from \"id\", not \"contactId\"";
    EXPECT_EQ((*list->contactList)[0].ownerUserId, 20001u);
    // The pinyin is computed for contacts nested in a response too, not only for a contact parsed
    // alone.
    EXPECT_EQ((*list->contactList)[0].pinyinOfName, "zhongwen,zw");
    EXPECT_EQ((*list->contactList)[1].contactId, 0u) << "no \"id\"";

    EXPECT_EQ(noList.get()->stateCode, 0);
    // An absent list differs from an empty one, so a caller can tell "nothing sent" from "no
    // contacts". The time next to it is still read.
    EXPECT_FALSE(noList.get()->contactList) << "nil without the key";
    EXPECT_EQ(noList.get()->serverSynchTime, 77);

    const auto all = invitations.get();
    EXPECT_EQ(all->lastReadTime, 50);
    EXPECT_EQ(all->serverSynchTime, 60);
    ASSERT_TRUE(all->invitationList);
    ASSERT_EQ(all->invitationList->size(), 2u);
    EXPECT_EQ((*all->invitationList)[0].invitationId, 3u);
    // Direction 1 means that this user sent the invitation.
    EXPECT_TRUE((*all->invitationList)[0].isSent());
    EXPECT_EQ((*all->invitationList)[0].conversationForInviter,
              (std::vector<std::string>{"在吗", "加一下"}));
    // The empty object in the list still yields an invitation, with id 0, and is not dropped.
    EXPECT_EQ((*all->invitationList)[1].invitationId, 0u);

    ASSERT_TRUE(accepted.get()->contact);
    EXPECT_EQ(accepted.get()->contact->contactId, 12u);
    EXPECT_EQ(invited.get()->stateCode, 1103) << "the server's refusal passes unchanged";
    EXPECT_EQ(invited.get()->stateDesc, "已是联系人");
    EXPECT_FALSE(invited.get()->invitation);
    EXPECT_EQ(read.get()->serverTime, 1700000000999);
}

TEST_F(TqReqContactTest, TheSynchronisationGetsTheSameAnswersThroughItsInterface) {
    auto protocol = manager_.getContactServiceProtocol();
    // The cast turns the service pointer into the interface type first, as a base subobject may
    // lie at another address. Equality then proves that the manager hands out this very service
    // and not a second one.
    ASSERT_EQ(protocol.get(), static_cast<TqContactServiceProtocol*>(service_.get()));
    // Through the interface the callbacks receive the base class, so the concrete type has to be
    // recovered with a dynamic cast further down.
    TqAnswer<TqRespDataBase> contacts;
    TqAnswer<TqRespDataBase> invitations;
    protocol->queryContactList(kAlpha, contacts.callback());
    protocol->queryContactInvitationList(kAlpha, invitations.callback());
    const auto sent = transport_->sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].package->getPtclModelType(), 2115u);
    EXPECT_EQ(sent[1].package->getPtclModelType(), 2126u);
    transport_->answer(0, json::parse(R"({"stateCode":0,"contactList":[{"id":1}]})"));
    transport_->answer(1, json::parse(R"({"stateCode":0,"invitationList":[]})"));
    const auto list = std::dynamic_pointer_cast<TqRespQueryContactList>(contacts.get());
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->contactList);
    EXPECT_EQ(list->contactList->at(0).contactId, 1u);
    EXPECT_EQ(invitations.get()->className(), "TqRespQueryContactInvitationList");
    TqAnswer<TqRespDataBase> none;
    // There is no route to this domain, so the answer is there without any transport_->answer()
    // call. It still has the class of the request, which keeps a caller's downcast working on
    // failure.
    protocol->queryContactList("gone.example", none.callback());
    EXPECT_EQ(none.get()->stateCode, -13);
    EXPECT_EQ(none.get()->className(), "TqRespQueryContactList");
}

}  // namespace
