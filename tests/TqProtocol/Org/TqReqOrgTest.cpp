/*
 * Checks that the organisation service sends the right packet for each operation and turns the
 * answers into the right models. One table, operations(), describes the calls and drives two
 * tests: one with a route, where the packets are compared, and one without, where the answer must
 * be -13. Other tests answer recorded packets by index through transport_ and read the result from
 * a TqAnswer, or build packets by hand. The last one makes the calls through the interface that
 * manager_ hands out instead of the concrete class.
 */
#include "TqProtocol/Org/TqReqOrg.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TqProtocol/Org/TqOrgPackets.h"
#include "support/TqServiceAnswer.h"
#include "support/TqServiceFixture.h"

namespace {

using json = nlohmann::ordered_json;

class TqReqOrgTest : public TqServiceFixture<TqReqOrg> {
protected:
    // Shared by the packet test and the no-route test, so a new row is covered by both.
    static std::vector<Operation> operations();
};

using OrgOperation = TqReqOrgTest::Operation;
using OrgDone = TqReqOrgTest::Done;
// Wraps the untyped Done of a row in the callback type its operation expects. Done is taken by
// value, so the row's own copy stays usable while this one is moved on.
template <class Response>
TqRespCallback<Response> forwardOrg(OrgDone done) {
    return TqReqOrgTest::forward<Response>(std::move(done));
}
constexpr const char* kOrgAlpha = TqReqOrgTest::kAlpha;

// The body as the wire has it: the fields, then the base fields.
std::string withBase(const std::string& fields) {
    // The comma is added only if there are fields, so that an empty argument still gives valid
    // JSON. The order of the base fields matters because the result is compared with dumped text.
    return "{" + fields + (fields.empty() ? "" : ",") +
           R"("sessionId":"session-1","recordDomain":"alpha.example","orgId":10001,"intervals":[])" +
           "}";
}

std::vector<OrgOperation> TqReqOrgTest::operations() {
    // The "modify card" row captures this card by value. The rows are returned and called after
    // this function has ended, so a reference to it would dangle.
    TqModelOrgCard card;
    card.cardId = 3;
    card.userUniId = "u20001";
    card.sign = "签名";
    card.firstSyncTime = 1;
    // A row is a label, the call, the packet type, the body fields of the operation itself, the
    // class name of the answer and, where it differs from the default, the record domain.
    return {
        {"card",
         [](auto& s, auto& org, OrgDone d) {
             s.queryOrgCard("u7", org, forwardOrg<TqRespQueryCard>(d));
         },
         2109, R"("userUniId":"u7")", "TqRespQueryCard"},
        {"config",
         [](auto& s, auto& org, OrgDone d) {
             // This operation has no fields of its own, which is why the row expects an empty
             // text.
             s.queryOrgConfigWithOrg(org, forwardOrg<TqRespQueryOrgConfig>(d));
         },
         14142, "", "TqRespQueryOrgConfig"},
        {"entities",
         [](auto& s, auto& org, OrgDone d) {
             // The organisation comes before the time here, but after it in
             // queryModifiedStructWithServerTime.
             s.queryOrgEntityWithOrg(org, 1700000000000, forwardOrg<TqRespQueryOrgEntity>(d));
         },
         14103, R"("lastQueryTime":1700000000000)", "TqRespQueryOrgEntity"},
        {"default data",
         [](auto& s, auto& org, OrgDone d) {
             // The call has no parameter for isLoadToRoot; the operation sets the 1 itself.
             s.queryOrgDefaultDataWithOrg(org, forwardOrg<TqRespQueryOrgDefaultData>(d));
         },
         14127, R"("isLoadToRoot":1)", "TqRespQueryOrgDefaultData"},
        {"modified",
         [](auto& s, auto& org, OrgDone d) {
             s.queryModifiedStructWithServerTime(0, org, forwardOrg<TqRespQueryModifiedStruct>(d));
         },
         14128, R"("lastQueryTime":0)", "TqRespQueryModifiedStruct"},
        {"children",
         [](auto& s, auto& org, OrgDone d) {
             // The single id is sent as a list of one, with orgType and isCascade fixed at 0.
             s.queryOrgDataByStructId(7, org, forwardOrg<TqRespQueryOrgDataByStructIdList>(d));
         },
         14129, R"("structIdList":[7],"orgType":0,"isCascade":0)",
         "TqRespQueryOrgDataByStructIdList"},
        {"counts",
         [](auto& s, auto& org, OrgDone d) {
             // The second id is 2^53 + 1, which would change if it passed through a double on its
             // way into the body.
             s.queryCountVisableOrgMembersByStructIdList(
                 {1, 9007199254740993}, org,
                 forwardOrg<TqRespCountVisableOrgMembersByStructIdList>(d));
         },
         14148, R"("orgType":0,"structIdList":[1,9007199254740993])",
         "TqRespCountVisableOrgMembersByStructIdList"},
        {"pay accounts",
         [](auto& s, auto& org, OrgDone d) {
             s.queryMyPayAccountListWithOrg(org, forwardOrg<TqRespQueryMyPayAccountList>(d));
         },
         14131, "", "TqRespQueryMyPayAccountList"},
        {"chain",
         [](auto& s, auto& org, OrgDone d) {
             s.queryOrgStructChainWithStructId(23, org, forwardOrg<TqRespQueryOrgStructChain>(d));
         },
         14149, R"("structId":23)", "TqRespQueryOrgStructChain"},
        {"authority",
         [](auto& s, auto& org, OrgDone d) {
             // The body field expected here is the group number 12345, not the 555 passed before
             // it. The group's domain is expected as the packet's record domain.
             s.queryMemberOrgAuthorityWithOrgId(555, 12345, "qun.example", org,
                                                forwardOrg<TqRespQueryMemberOrgAuthority>(d));
         },
         14151, R"("qunId":12345)", "TqRespQueryMemberOrgAuthority", "qun.example"},
        {"authority, no group domain",
         [](auto& s, auto& org, OrgDone d) {
             // An empty group domain falls back to the default, so this row names none.
             s.queryMemberOrgAuthorityWithOrgId(555, 12345, "", org,
                                                forwardOrg<TqRespQueryMemberOrgAuthority>(d));
         },
         14151, R"("qunId":12345)", "TqRespQueryMemberOrgAuthority"},
        {"business card",
         [](auto& s, auto& org, OrgDone d) {
             s.getBizcardDetail(org, "u8", forwardOrg<TqRespGetBizcardDetail>(d));
         },
         2128, R"("userUniId":"u8")", "TqRespGetBizcardDetail"},
        {"modify card",
         [card](auto& s, auto& org, OrgDone d) {
             // The body nests the card in its own written form: numbers that were never set appear
             // as 0, texts that were never set are left out, and firstSyncTime travels as
             // firstSynchTime.
             s.modifyCard(org, card, forwardOrg<TqRespModifyCard>(d));
         },
         2110,
         R"("card":{"id":3,"userId":0,"userUniId":"u20001","orgId":0,"sign":"签名",)"
         R"("registered":0,"status":0,"firstSynchTime":1,"synchTime":0,"sex":0})",
         "TqRespModifyCard"},
        {"remark",
         [](auto& s, auto& org, OrgDone d) {
             s.createModifyRemark(org, "u8", "老李", "同学",
                                  forwardOrg<TqRespCreateModifyRemark>(d));
         },
         2131, R"("userUniId":"u8","remarkName":"老李","remarkDescr":"同学")",
         "TqRespCreateModifyRemark"},
    };
}

TEST_F(TqReqOrgTest, EachOperationSendsItsOnePacketAndAnswersWithItsClass) {
    // Has to come first because it does the sending; the loop below reads the packets that are
    // then in the transport.
    expectEachSendsItsPacket(operations());
    // The authority query names the group's domain, yet travels on the
    // connection of the organisation it was asked of.
    for (const auto& sent : transport_->sent()) {
        EXPECT_EQ(sent.domain, kOrgAlpha);
    }
}

TEST_F(TqReqOrgTest, WithoutARouteEachOperationAnswersMinus13AtOnceAndSendsNothing) {
    // The table is built anew here, so nothing carries over from the rows used in the other test.
    expectEachAnswersMinus13WithoutARoute(operations());
}

TEST_F(TqReqOrgTest, PacketsWithoutAnOperationCarryTheirFields) {
    TqPtclSearchOrgMember search;
    search.keyword = "张";
    // A packet built by hand, outside the service, has no session or record domain, and both keys
    // are left out. orgId and intervals are written even when they are 0 and empty.
    EXPECT_EQ(search.genBody().dump(), R"({"keyword":"张","orgId":0,"intervals":[]})");
    TqPtclQueryMembersByOrgMemberIds byIds;
    byIds.orgMemberIdList = {4, 5};
    EXPECT_EQ(byIds.genBody().dump(), R"({"orgMemberIdList":[4,5],"orgId":0,"intervals":[]})");
    TqPtclQueryOrgMemberByUserUniId byUser;
    byUser.userUniId = "u1";
    EXPECT_EQ(byUser.getPtclModelType(), 14150);
    EXPECT_EQ(search.getPtclModelType(), 14130);
    EXPECT_EQ(byIds.getPtclModelType(), 14144);
}

TEST_F(TqReqOrgTest, AnswersAreReadIntoTheirModelsAndMissingListsStayAbsent) {
    TqAnswer<TqRespQueryOrgDefaultData> tree;
    TqAnswer<TqRespQueryModifiedStruct> modified;
    TqAnswer<TqRespQueryMemberOrgAuthority> authority;
    TqAnswer<TqRespQueryCard> card;
    TqAnswer<TqRespQueryOrgDefaultData> bare;
    // The five requests go out before any is answered, and transport_->answer() addresses them by
    // sending order: 0 is the tree and 4 the bare one.
    service_->queryOrgDefaultDataWithOrg(kOrgAlpha, tree.callback());
    service_->queryModifiedStructWithServerTime(5, kOrgAlpha, modified.callback());
    service_->queryMemberOrgAuthorityWithOrgId(1, 2, "", kOrgAlpha, authority.callback());
    service_->queryOrgCard("u1", kOrgAlpha, card.callback());
    service_->queryOrgDefaultDataWithOrg(kOrgAlpha, bare.callback());

    transport_->answer(
        0, json::parse(R"({"stateCode":0,"orgEntityList":[{"id":1001,"descr":"d"}],)"
                       R"("orgStructList":[{"id":1,"code":"1"},{"id":2,"parentId":1}],)"
                       R"("orgMemberList":[{"id":9,"name":"张伟","posiTags":["p"]}]})"));
    transport_->answer(1, json::parse(R"({"stateCode":0,"orgStructIdList":[3,4],)"
                                      R"("serverTime":1700000000000})"));
    transport_->answer(2, json::parse(R"({"stateCode":0,"authorityItems":[)"
                                      R"({"itemName":"qunChatCapacity","itemValue":"500"}]})"));
    transport_->answer(3, json::parse(R"({"stateCode":0,"card":{"id":4,"synchTime":9,)"
                                      R"("careerList":[{"entriedDate":1},{"entriedDate":2}]}})"));
    // The same operation as request 0, answered without any list, to compare missing lists with
    // filled ones.
    transport_->answer(4, json::parse(R"({"stateCode":0})"));

    const auto data = tree.get();
    // The lists are optional, so all three are checked before they are dereferenced below.
    ASSERT_TRUE(data->orgEntityList && data->orgStructList && data->orgMemberList);
    EXPECT_EQ((*data->orgEntityList)[0].descr, "d");
    EXPECT_EQ((*data->orgStructList)[1].parentId, 1);
    // The second node has no seq in the text, so it takes the value that sorts last.
    EXPECT_EQ((*data->orgStructList)[1].seq, TqModelOrgStruct::kSeqLast);
    // The pinyin is not in the answer. Its presence shows that nested members go through the
    // member's own parsing instead of a plain copy of fields.
    EXPECT_EQ((*data->orgMemberList)[0].pinyinOfName, "zhangwei,zw");
    EXPECT_EQ((*data->orgMemberList)[0].posiTagsStr, "p");
    EXPECT_EQ(modified.get()->orgStructIdList, (std::vector<std::int64_t>{3, 4}));
    EXPECT_EQ(modified.get()->serverTime, 1700000000000);
    // The lookup goes by itemName and returns the matching itemValue as text.
    EXPECT_EQ(TqModelDataItem::valueForName("qunChatCapacity", authority.get()->authorityItems),
              "500");
    ASSERT_TRUE(card.get()->card);
    EXPECT_EQ(card.get()->card->syncTime, 9);
    // The answer lists 1 before 2; the card's parsing sorts the latest start to the front.
    EXPECT_EQ(*(*card.get()->card->careerList)[0].entriedDate, 2) << "through the card's own form";
    const auto none = bare.get();
    // The lists stay without a value rather than empty, so a caller can tell "not sent" from
    // "nothing there".
    EXPECT_EQ(none->orgEntityList, std::nullopt);
    EXPECT_EQ(none->orgStructList, std::nullopt);
    EXPECT_EQ(none->orgMemberList, std::nullopt);
}

TEST_F(TqReqOrgTest, TheSynchronisationReachesTheServiceThroughItsInterface) {
    auto protocol = manager_.getOrgServiceProtocol();
    // The cast matters because a base part can lie at another address than the whole object;
    // comparing base pointers shows that both are the same service.
    ASSERT_EQ(protocol.get(), static_cast<TqOrgServiceProtocol*>(service_.get()));
    // Calls through the interface answer with the base type, so className() is used at the end to
    // tell which response was really created.
    TqAnswer<TqRespDataBase> card;
    TqAnswer<TqRespDataBase> config;
    TqAnswer<TqRespDataBase> tree;
    TqAnswer<TqRespDataBase> modified;
    protocol->queryOrgCard("u20001", kOrgAlpha, card.callback());
    protocol->queryOrgConfigWithOrg(kOrgAlpha, config.callback());
    protocol->queryOrgDefaultDataWithOrg(kOrgAlpha, tree.callback());
    protocol->queryModifiedStructWithServerTime(77, kOrgAlpha, modified.callback());
    const auto sent = transport_->sent();
    // Guards the access to sent[3], the fourth request and the one that carries a field to
    // compare.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[3].body.dump(), withBase(R"("lastQueryTime":77)"));
    for (std::size_t i = 0; i < 4; ++i) {
        // A state code alone is enough for a response of the right class to be built.
        transport_->answer(i, {{"stateCode", 0}});
    }
    EXPECT_EQ(card.get()->className(), "TqRespQueryCard");
    EXPECT_EQ(config.get()->className(), "TqRespQueryOrgConfig");
    EXPECT_EQ(tree.get()->className(), "TqRespQueryOrgDefaultData");
    EXPECT_EQ(modified.get()->className(), "TqRespQueryModifiedStruct");
}

}  // namespace
