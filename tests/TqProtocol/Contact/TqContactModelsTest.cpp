/*
 * Checks how contacts and contact invitations are read from JSON and written back, and what they
 * work out from their own fields. Most cases parse a small literal with tq::fromJson, look at the
 * members, then pass the model through tq::toJson to see which keys come out. The display text of
 * department and position is tested on a model filled in by hand.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TqProtocol/Contact/TqModelContact.h"
#include "TqProtocol/Contact/TqModelContactInvitation.h"
#include "TqProtocol/Util/ObjectFastJson.h"

namespace {

using json = nlohmann::ordered_json;

TEST(TqContactModelsTest, TheContactIdIsReadFromIdOnlyAndWrittenAsIdOnly) {
    const auto contact = tq::fromJson<TqModelContact>(json::parse(
        R"({"id":9,"contactUniId":"u20002","name":"李娜","mobile":"13800000002",)"
        R"("recordDomain":"alpha.example","contactTime":1700000000000,"registered":1})"));
    EXPECT_EQ(contact.contactId, 9u);
    EXPECT_EQ(contact.contactUniId, "u20002");
    EXPECT_EQ(contact.contactTime, 1700000000000u);

    const json out = tq::toJson(contact);
    EXPECT_EQ(out["id"], 9);
    EXPECT_FALSE(out.contains("contactId"));
    EXPECT_EQ(out["contactUniId"], "u20002");

    // Read back as written: the same contact.
    const auto again = tq::fromJson<TqModelContact>(out);
    // The two contacts are compared through their JSON form. With ordered_json the order of the
    // keys counts as well as their values.
    EXPECT_EQ(tq::toJson(again), out);

    EXPECT_EQ(tq::fromJson<TqModelContact>(json::parse(R"({"contactId":4})")).contactId, 0u)
        << "a key of the member's own name is not the id";
}

TEST(TqContactModelsTest, ParsingComputesThePinyinOfTheName) {
    const auto contact = tq::fromJson<TqModelContact>(json::parse(R"({"name":"中文"})"));
    // The text holds the full spelling, a comma, then the initials: "zhong" and "wen" give
    // "zhongwen" and "zw". The JSON form below keeps the syllables apart instead.
    EXPECT_EQ(contact.pinyinOfName, "zhongwen,zw");
    ASSERT_TRUE(contact.pinyinOfNameArray);
    EXPECT_EQ(contact.pinyinJsonOfName(), R"([["zhong","wen"]])");

    // Without a name the pinyin stays unset rather than becoming an empty string, so callers have
    // to test it before use.
    const auto nameless = tq::fromJson<TqModelContact>(json::object());
    EXPECT_FALSE(nameless.pinyinOfName);
    EXPECT_FALSE(nameless.pinyinJsonOfName());
}

TEST(TqContactModelsTest, ACardOfKindZeroWhoseUserIdIsTheContactsOwn) {
    TqModelContact contact;
    contact.contactUniId = "u20003";
    EXPECT_EQ(TqModelContact::memberType(), 0);
    EXPECT_EQ(contact.userUniId(), "u20003");

    struct Case {
        std::optional<std::string> branch;
        std::optional<std::string> position;
        std::optional<std::string> shown;
    };
    // Two spaces join the parts only when both have text. An empty part counts like a missing one,
    // so no stray spaces appear, and with both missing the result is unset, not "".
    const Case cases[] = {
        {"研发部", "工程师", "研发部  工程师"}, {"研发部", "", "研发部"},
        {"研发部", std::nullopt, "研发部"},     {"", "工程师", "工程师"},
        {std::nullopt, "工程师", "工程师"},     {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        contact.branchPath = c.branch;
        contact.position = c.position;
        EXPECT_EQ(contact.departmentAndPosition(), c.shown)
            << c.branch.value_or("nil") << "/" << c.position.value_or("nil");
    }
}

TEST(TqContactModelsTest, AnInvitationWithoutIdHasIdZeroAndWritesItsIdAsId) {
    // The key "invitationId" is ignored on reading, so the 5 is lost and the id keeps its zero.
    EXPECT_EQ(
        tq::fromJson<TqModelContactInvitation>(json::parse(R"({"invitationId":5})")).invitationId,
        0u);
    const auto invitation = tq::fromJson<TqModelContactInvitation>(
        json::parse(R"({"id":7,"direction":2,"inviterMobile":"13800000001",)"
                    R"("inviteeMobile":"13800000002","unBeenRead":1,)"
                    R"("conversationForInvitee":["你好"]})"));
    EXPECT_EQ(invitation.invitationId, 7u);
    // Direction 2 is an invitation received by this user, so isSent() is false.
    EXPECT_FALSE(invitation.isSent());
    // The input says 1, yet the member stays 0: the key is skipped on reading, and further down it
    // is also absent from the output.
    EXPECT_EQ(invitation.unBeenRead, 0) << "a client-side mark only";
    const json out = tq::toJson(invitation);
    EXPECT_EQ(out["id"], 7);
    EXPECT_FALSE(out.contains("invitationId"));
    EXPECT_FALSE(out.contains("unBeenRead"));
    EXPECT_EQ(out["conversationForInvitee"], json::array({"你好"}));
}

}  // namespace
