/*
 * Checks how full-text search answers are read and how the query for them is sent. The model test
 * feeds JSON blocks straight to the reader and looks at which typed list the hits land in. The
 * service tests go through the fixture's transport: one compares the outgoing packet, the other
 * plays back an answer and inspects the blocks the callback receives.
 */
#include "TqProtocol/Searcher/TqFTSSearcher.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TqProtocol/Util/ObjectFastJson.h"
#include "support/TqServiceFixture.h"

namespace {

using json = nlohmann::ordered_json;

// The data type picks the list that is filled: 0 members, 1 contacts, 5 rich messages. With type 3
// all three stay empty, yet count and nextStart are kept. The count is the server's number and not
// the length of the list: the members case states 9 with a single entry.
TEST(FTSResultModelTest, HitsAreReadByTheBlocksDataType) {
    struct Case {
        const char* name;
        const char* block;
        std::size_t members, contacts, richMessages;
        std::int32_t count;
        std::int64_t nextStart;
    };
    // The first three cases must keep their places, since the checks after the loop pick them by
    // index. In the last one 4294967306 is 2^32 + 10, which would read as 10 if cut to 32 bits,
    // and its entry "x" is no object and gives no contact.
    const Case cases[] = {
        {"contacts",
         R"({"dataType":1,"count":2,"nextStart":30,"resultList":[)"
         R"({"id":5,"contactUniId":"c5","name":"李娜"},{"id":6,"contactUniId":"c6"}]})",
         0, 2, 0, 2, 30},
        {"organisation members",
         R"({"dataType":0,"count":9,"nextStart":1,"resultList":[{"userUniId":"u1"}]})", 1, 0, 0, 9,
         1},
        {"rich messages",
         R"({"dataType":5,"count":1,"nextStart":1,"resultList":[{"title":"周报","type":2}]})", 0, 0,
         1, 1, 1},
        {"a type the client does not know",
         R"({"dataType":3,"count":3,"nextStart":3,"resultList":[{},{},{}]})", 0, 0, 0, 3, 3},
        {"no list", R"({"dataType":1,"count":0,"nextStart":0})", 0, 0, 0, 0, 0},
        {"a next start past 32 bits",
         R"({"dataType":1,"count":1,"nextStart":4294967306,"resultList":["x"]})", 0, 0, 0, 1,
         4294967306},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto block = tq::fromJson<FTSResultModel>(json::parse(c.block));
        EXPECT_EQ(block.members.size(), c.members);
        EXPECT_EQ(block.contacts.size(), c.contacts);
        EXPECT_EQ(block.richMessages.size(), c.richMessages);
        EXPECT_EQ(block.count, c.count);
        EXPECT_EQ(block.nextStart, c.nextStart);
    }
    // The loop compares only sizes; from here on the fields of single hits are checked, such as
    // the JSON key id arriving as contactId.
    const auto contacts = tq::fromJson<FTSResultModel>(json::parse(cases[0].block));
    EXPECT_EQ(contacts.contacts[1].contactId, 6u);
    EXPECT_EQ(contacts.contacts[0].name, "李娜");
    const auto members = tq::fromJson<FTSResultModel>(json::parse(cases[1].block));
    EXPECT_EQ(members.members[0]->value("userUniId", ""), "u1");
    const auto rich = tq::fromJson<FTSResultModel>(json::parse(cases[2].block));
    EXPECT_EQ(rich.richMessages[0].title, "周报");
}

class TqFTSSearcherTest : public TqServiceFixture<TqFTSSearcher> {};

TEST_F(TqFTSSearcherTest, TheQuerySendsItsPacketAndAnswersWithItsClass) {
    using F = TqFTSSearcherTest;
    // Start 20 and count 10 differ on purpose of the check: swapped arguments would change the
    // expected body text. The type list [1,0] has to go out in the order given.
    const std::vector<Operation> operations = {
        {"contacts then members",
         [](auto& s, auto& org, F::Done d) {
             s.queryFullTextWithKeyWords("张", {1, 0}, 20, 10, org, F::forward<TqFTSResp>(d));
         },
         25101, R"("keywords":"张","searchDataType":[1,0],"start":20,"count":10)", "TqFTSResp"},
    };
    expectEachSendsItsPacket(operations);
    expectEachAnswersMinus13WithoutARoute(operations);
}

TEST_F(TqFTSSearcherTest, TheAnswerKeepsOneBlockPerTypeInTheServersOrder) {
    TqAnswer<TqFTSResp> answer;
    service_->queryFullTextWithKeyWords("张", {1, 0}, 0, 10, kAlpha, answer.callback());
    // Type 1 comes before type 0 and has no hits: a block with an empty list still takes its
    // place, and the blocks are not sorted by type.
    transport_->answer(0, json::parse(R"({"stateCode":0,"searchResultList":[)"
                                      R"({"dataType":1,"count":0,"nextStart":0,"resultList":[]},)"
                                      R"({"dataType":0,"count":1,"nextStart":1,)"
                                      R"("resultList":[{"userUniId":"u20001"}]}]})"));
    const auto response = answer.get();
    // ASSERT ends the test here on a wrong size, before the indexing below could run past the end.
    ASSERT_EQ(response->searchResultList.size(), 2u);
    EXPECT_EQ(response->searchResultList[0].dataType, 1);
    EXPECT_EQ(response->searchResultList[1].resultCount(), 1u);
}

}  // namespace
