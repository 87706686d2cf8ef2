/*
 * Checks that a spokesperson record survives the way from JSON to model and back, and that the
 * subscription query sends and reads its packets. The model tests parse a text, look at the
 * converted fields and compare the packed result as a string, which fixes key order as well as
 * values. The service test checks the packet first and then plays an answer through the transport.
 */
#include "TqProtocol/SpokesPerson/TqReqSpokesPerson.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/TqServiceFixture.h"

namespace {

using json = nlohmann::ordered_json;

TqModelSpokesPerson readSpokesPerson(const char* text) {
    TqModelSpokesPerson person;
    person.parseJsonData(json::parse(text));
    return person;
}

// The input keys are shuffled against the expected output, so the order written is the model's
// own. Values are converted on the way: isSubscribed arrives as the text "1" and leaves as the
// number 1, and type 4294967298, which is 2^32 + 2, becomes 2.
TEST(TqModelSpokesPersonTest, ReadsItsKeysAndWritesThemBackInItsOrder) {
    const auto person = readSpokesPerson(
        R"({"appCode":"news","status":2,"recordDomain":"alpha.example","isSubscribed":"1",)"
        R"("canBeSearched":1,"description":"公司新闻","type":4294967298,)"
        R"("photoResId":"p1","name":"新闻中心","loginName":"news01",)"
        R"("orgId":18446744073709551615,"userUniId":"sp1"})");
    // The largest unsigned 64-bit value; a signed or floating-point reading would not bring it
    // back unchanged.
    EXPECT_EQ(person.orgId, 18446744073709551615u);
    EXPECT_EQ(person.type, 2) << "the 32-bit value";
    EXPECT_EQ(person.isSubscribed, 1);
    EXPECT_EQ(person.descript, "公司新闻");
    EXPECT_EQ(person.packJsonData().dump(),
              R"({"loginName":"news01","userUniId":"sp1","orgId":18446744073709551615,)"
              R"("name":"新闻中心","photoResId":"p1","type":2,"description":"公司新闻",)"
              R"("canBeSearched":1,"isSubscribed":1,"status":2,"recordDomain":"alpha.example",)"
              R"("appCode":"news"})");
    // Listed beside persons.
    EXPECT_EQ(person.value(), "sp1");
    EXPECT_EQ(person.pDialogId(), "sp1");
    // The login name answers for the mobile number, while userUniId serves as both value and
    // dialog id.
    EXPECT_EQ(person.mobile(), "news01");
    EXPECT_EQ(person.registered(), 0);
    EXPECT_EQ(person.branchPath(), std::nullopt);
}

// Missing texts fall into two groups: name, description and photoResId become empty and are still
// written, while loginName, recordDomain and appCode are left out of the output.
TEST(TqModelSpokesPersonTest, MissingTextsReadAsEmptyOrAbsent) {
    // The status 1.5 must come back as 1.5, so it is not forced into an integer as type is.
    const auto person = readSpokesPerson(R"({"userUniId":"sp2","status":1.5})");
    EXPECT_EQ(person.name, "");
    EXPECT_EQ(person.descript, "");
    EXPECT_EQ(person.photoResId, "");
    EXPECT_EQ(person.loginName, std::nullopt);
    // No login name: the dictionary has none; name and description travel
    // as empty texts.
    EXPECT_EQ(person.packJsonData().dump(),
              R"({"userUniId":"sp2","orgId":0,"name":"","photoResId":"","type":0,)"
              R"("description":"","canBeSearched":0,"isSubscribed":0,"status":1.5})");
}

class TqReqSpokesPersonTest : public TqServiceFixture<TqReqSpokesPerson> {};

TEST_F(TqReqSpokesPersonTest, TheQuerySendsItsPacketAndAnswersWithItsClass) {
    using F = TqReqSpokesPersonTest;
    const std::vector<Operation> operations = {
        {"subscribed",
         [](auto& s, auto& org, F::Done d) {
             s.querySubscribeSpokesPersonsWithOperationType(
                 2, "新闻", 50, org, F::forward<TqRespQuerySubscribeSpokesPersons>(d));
         },
         20101, R"("operationType":2,"keyWord":"新闻","limit":50)",
         "TqRespQuerySubscribeSpokesPersons"},
    };
    expectEachSendsItsPacket(operations);
    expectEachAnswersMinus13WithoutARoute(operations);

    TqAnswer<TqRespQuerySubscribeSpokesPersons> answer;
    service_->querySubscribeSpokesPersonsWithOperationType(0, "", 10, kAlpha, answer.callback());
    // Index 1 and not 0, because the packet check above has already sent a request through this
    // transport.
    transport_->answer(1, json::parse(R"({"stateCode":0,"serverSynchTime":1700000000999,)"
                                      R"("spokespersons":[{"userUniId":"sp1"},{"name":"b"}]})"));
    const auto response = answer.get();
    EXPECT_EQ(response->serverSynchTime, 1700000000999);
    ASSERT_EQ(response->spokespersons.size(), 2u);
    EXPECT_EQ(response->spokespersons[0].descript, "") << "each entry read by its own reading";
}

}  // namespace
