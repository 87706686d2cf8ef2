/*
 * Checks the card's editing and tool button rules as plain functions, without a window or
 * services. Input structs hold raw pointers to models that live in the test, and a null pointer
 * stands for a contact, member entry or detail that is not there. Tool buttons are tested in two
 * stages: the person's data decides which are visible, and that result together with the card
 * width decides their frames. The remaining tests cover the text sent after an edit, the JSON of a
 * forwarded card, and small text helpers.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Contact/TqModelContact.h"
#include "TqProtocol/Org/TqModelBizcardDetail.h"
#include "UI/Cards/TqBizcardEditRules.h"

using namespace tq::cards;

namespace {

const QString kEditEmoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // beyond the BMP: two units

// The limit counts UTF-16 units, not characters. 49 letters plus the emoji make 51 units, so a cut
// at 50 would leave half a surrogate pair and the emoji is dropped entirely; with 48 letters the
// pair ends exactly at 50 and stays.
TEST(TqBizcardEditRulesTest, EditedTextKeptWithinFiftyUnitsWholeCharactersOnly) {
    struct Case {
        QString typed;
        QString expected;
    };
    const std::vector<Case> cases = {
        {QString(60, QLatin1Char('a')), QString(50, QLatin1Char('a'))},
        {QString(50, QLatin1Char('a')), QString(50, QLatin1Char('a'))},
        // The pair would straddle the cut: it goes whole.
        {QString(49, QLatin1Char('a')) + kEditEmoji + QStringLiteral("bcd"),
         QString(49, QLatin1Char('a'))},
        // The pair ends at the cut: it stays.
        {QString(48, QLatin1Char('a')) + kEditEmoji + QStringLiteral("bcd"),
         QString(48, QLatin1Char('a')) + kEditEmoji},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(limitedEditText(c.typed), c.expected) << c.typed.toStdString();
    }
}

// An absent result means that nothing is to be sent, while an empty string is a real value that
// clears the stored text. The typed text is trimmed, a placeholder counts as blank, and an absent
// stored value equals an empty one. So "   " against "old" sends "", but against an absent value
// nothing would change.
TEST(TqBizcardEditRulesTest, EndingAnEditSendsOnlyAChangedValue) {
    struct Case {
        std::string typed;
        std::optional<std::string> stored;
        std::optional<std::string> sent;
    };
    const std::vector<Case> cases = {
        // Untouched placeholders, translated or not, against empty and absent.
        {"未填写", std::string(), std::nullopt},
        {"未填写", std::nullopt, std::nullopt},
        {"Not filled in", std::string(), std::nullopt},
        {"Not filled in", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        // Trimmed equal to the stored value.
        {"  hello \n", std::string("hello"), std::nullopt},
        {"hello", std::nullopt, std::string("hello")},
        {"new", std::string("old"), std::string("new")},
        // Cleared to blanks, or to the placeholder, sends empty.
        {"   ", std::string("old"), std::string()},
        {"未填写", std::string("old"), std::string()},
    };
    for (const Case& c : cases) {
        // Two placeholders are passed, the fixed one and its translation, and either of them
        // counts as not filled in.
        EXPECT_EQ(editedValue(c.typed, c.stored, kSignaturePlaceholder, "Not filled in"), c.sent)
            << "'" << c.typed << "' against " << c.stored.value_or("(absent)");
    }
    EXPECT_EQ(editedValue("暂无", std::nullopt, kRemarkPlaceholder, "暂无"), std::nullopt);
}

// One row of the table: who the person is, which four buttons should show, and where. The optional
// fields decide whether the rule gets a contact or a member entry at all.
struct ToolPerson {
    const char* name;
    bool myself = false;
    // Left empty, the person is not a contact and input.contact stays null; that differs from a
    // contact whose registered value is 0.
    std::optional<std::int32_t> contactRegistered;
    // The member entry's domain, registration and private-message switch.
    std::optional<std::string> memberDomain;
    std::int32_t memberRegistered = 0;
    bool privateMessages = false;
    bool manager = false;
    TqToolVisibility visible;
    // Left edges of the shown buttons only, from left to right; a hidden button has no entry.
    std::vector<int> xs;
};

// The rows differ in few inputs to separate the rules. A person of another domain gets the second
// button alone, even when registered and taking messages. For a member of the own domain the
// fourth button needs registration plus either private messages or the manager role: the
// registered manager gets it without the switch, the unregistered one does not get it with the
// switch on.
TEST(TqBizcardEditRulesTest, ToolButtonsShownAndCentredByPerson) {
    const std::string own = "beta.example";
    const std::vector<ToolPerson> cases = {
        {"own card of a member",
         true,
         std::nullopt,
         own,
         1,
         true,
         false,
         {false, false, true, true},
         {114, 190}},
        {"registered contact",
         false,
         1,
         std::nullopt,
         0,
         false,
         false,
         {true, false, true, true},
         {76, 152, 228}},
        {"stranger of another organisation",
         false,
         std::nullopt,
         std::string("other.example"),
         1,
         true,
         false,
         {false, true, false, false},
         {152}},
        {"member without private messages",
         false,
         std::nullopt,
         own,
         1,
         false,
         false,
         {false, true, true, false},
         {114, 190}},
        {"registered manager",
         false,
         std::nullopt,
         own,
         1,
         false,
         true,
         {false, true, true, true},
         {76, 152, 228}},
        {"unregistered manager who takes messages",
         false,
         std::nullopt,
         own,
         0,
         true,
         true,
         {false, true, true, false},
         {114, 190}},
    };
    for (const ToolPerson& c : cases) {
        // Both models are made anew for each row, so no value leaks from one person to the next,
        // and they outlive the input that points at them.
        TqModelContact contact;
        TqModelOrgMember member;
        TqToolInput input;
        input.isMyself = c.myself;
        input.domain = own;
        input.orgManager = c.manager;
        if (c.contactRegistered) {
            contact.registered = *c.contactRegistered;
            input.contact = &contact;
        }
        if (c.memberDomain) {
            member.recordDomain = c.memberDomain;
            member.registered = c.memberRegistered;
            member.sendTuqora = c.privateMessages ? 1 : 0;
            input.member = &member;
        }
        const TqToolVisibility visible = toolVisibility(input);
        EXPECT_EQ(visible, c.visible) << c.name;
        std::vector<int> xs;
        // Each entry is an optional frame, empty for a hidden button, so it has to be tested
        // before use.
        for (const auto& frame : toolFrames(visible, 340)) {
            if (frame) {
                EXPECT_EQ(frame->y(), 15) << c.name;
                EXPECT_EQ(frame->size(), QSize(36, 36)) << c.name;
                xs.push_back(frame->x());
            }
        }
        EXPECT_EQ(xs, c.xs) << c.name;
    }
}

// Buttons are 36 wide with gaps of 40, centred as a group in 340. Two take 36 + 40 + 36 = 112,
// leaving (340 - 112) / 2 = 114 on the left, and the next starts 76 further at 190. Four take 264
// and start at 38.
TEST(TqBizcardEditRulesTest, FramesForOneToFourButtons) {
    const std::vector<std::pair<TqToolVisibility, std::vector<int>>> cases = {
        {{false, false, false, true}, {152}},
        {{true, false, false, true}, {114, 190}},
        {{false, true, true, true}, {76, 152, 228}},
        {{true, true, true, true}, {38, 114, 190, 266}},
        {{false, false, false, false}, {}},
    };
    for (const auto& [visible, expected] : cases) {
        std::vector<int> xs;
        for (const auto& frame : toolFrames(visible, 340)) {
            if (frame) {
                xs.push_back(frame->x());
            }
        }
        EXPECT_EQ(xs, expected);
    }
}

// Sources are tried in order: the detail, then the contact, then the shown name alone. The same
// input is changed step by step, so each block depends on the pointers set or cleared before it.
TEST(TqBizcardEditRulesTest, ForwardedRecordWithDetailWithContactWithNeither) {
    TqModelBizcardDetail detail;
    TqModelOrgCard card;
    // This is 2^53 + 1; a trip through a double would turn it into 9007199254740992.
    card.cardId = 9007199254740993;  // beyond a double's exact integers
    card.userUniId = "ann@beta.example";
    card.name = "Ann";
    card.photoResId = "p1";
    card.registered = 1;
    detail.userCard = card;
    TqModelOrgMember member;
    member.path = "Beta-Sales";
    member.company = "Beta";
    member.position = "Lead";
    TqModelContact contact;
    contact.name = "Ann C";
    contact.photoResId = "p2";
    contact.registered = 1;

    TqForwardCardInput input;
    input.dialogId = "ann@beta.example";
    input.shownName = "Shown";
    input.detail = &detail;
    input.member = &member;
    // Both sides are parsed first, so the order of keys and the spacing do not matter.
    EXPECT_EQ(nlohmann::json::parse(forwardedCardRecord(input)),
              nlohmann::json::parse(R"({"id":9007199254740993,"userUniId":"ann@beta.example",
                  "name":"Ann","photoResId":"p1","registered":1,"branchPath":"Beta-Sales",
                  "orgName":"Beta","position":"Lead"})"));

    // A detail without user card or member entry.
    TqModelBizcardDetail bare;
    input.detail = &bare;
    input.member = nullptr;
    // The detail's mere presence decides the branch: neither the dialog id nor the shown name
    // fills the gaps, and the two numbers fall back to 0.
    EXPECT_EQ(nlohmann::json::parse(forwardedCardRecord(input)),
              nlohmann::json::parse(R"({"id":0,"registered":0})"));

    input.detail = nullptr;
    input.contact = &contact;
    // The contact's "Ann C" takes precedence over "Shown", and the id comes from the dialog
    // because the contact here has none set.
    EXPECT_EQ(nlohmann::json::parse(forwardedCardRecord(input)),
              nlohmann::json::parse(R"({"userUniId":"ann@beta.example","name":"Ann C",
                  "photoResId":"p2","registered":1})"));

    input.contact = nullptr;
    const std::string text = forwardedCardRecord(input);
    // Searched in the raw text, because parsing would accept an indented form just as well.
    EXPECT_EQ(text.find('\n'), std::string::npos);  // compact
    EXPECT_EQ(nlohmann::json::parse(text),
              nlohmann::json::parse(R"({"userUniId":"ann@beta.example","name":"Shown"})"));
}

TEST(TqBizcardEditRulesTest, ChatRequestAvatarIdAndFailureText) {
    const TqOpenConversationEvent with = chatOpeningRecord("ann@beta.example", "Ann", "p1");
    EXPECT_EQ(with.dialogId, "ann@beta.example");
    EXPECT_EQ(with.dialogType, 2);
    EXPECT_EQ(with.name, "Ann");
    EXPECT_EQ(with.photoResId, "p1");
    EXPECT_TRUE(with.isNeedScrollToVisible);
    // An absent photo id must stay absent and not become an empty string.
    EXPECT_EQ(chatOpeningRecord("ann@beta.example", "Ann", std::nullopt).photoResId, std::nullopt);

    EXPECT_EQ(avatarBaseResId("abc_96"), "abc");
    // The cut is at the first underscore, not the last, and a text without one is returned whole.
    EXPECT_EQ(avatarBaseResId("a_b_c"), "a");
    EXPECT_EQ(avatarBaseResId("abc"), "abc");

    // With no reason given, the separator and the reason label are left out too.
    EXPECT_EQ(failureText("签名修改失败", ""), QStringLiteral("签名修改失败"));
    EXPECT_EQ(failureText("签名修改失败", "too long"),
              QStringLiteral("签名修改失败,原因：too long"));
}

}  // namespace
