/*
 * Pins down the texts and decisions the UI takes from TqUIRules: message summaries, mention
 * labels, menu entries, error texts, password reasons, file kinds and the path filter. The rules
 * are called as static functions on plain values, so no window or event loop is needed. The larger
 * tests run a table of cases through one rule and compare whole results, which makes spaces, order
 * and letter case part of what is checked.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "UI/Rules/TqUIRules.h"

namespace {

// A message of one content type, built up field by field.
class Msg {
public:
    // The setters return the object itself, so a table row can build its message in one
    // expression. Fields that a row leaves out stay as the model constructs them.
    explicit Msg(std::int32_t contentType = 0) { message_.contentType = contentType; }
    Msg& text(std::string value) {
        message_.message = std::move(value);
        return *this;
    }
    Msg& mime(std::string value) {
        message_.mimeType = std::move(value);
        return *this;
    }
    Msg& attachment(std::string resId) {
        message_.attachmentResId = std::move(resId);
        return *this;
    }
    Msg& extraContent(std::string value) {
        message_.setExtraContent(std::move(value));
        return *this;
    }
    Msg& extraProp(std::string value) {
        message_.extraProp = std::move(value);
        return *this;
    }
    // A call record: its category and direction (1 sent, 2 received).
    Msg& call(std::int32_t category, std::int32_t direction) {
        message_.category = category;
        message_.direction = direction;
        return *this;
    }
    const TqModelUserMessage& get() const { return message_; }

private:
    TqModelUserMessage message_;
};

// The password table expects these exact texts in several rows, so a changed wording has to be
// changed here too.
constexpr const char* kTooSimple = "密码过于简单，需为数字+字母或符号组合";
constexpr const char* kLength = "密码长度必须介于8~20个字符之间";

}  // namespace

TEST(TqUIRulesTest, TheSummaryOfEachKindOfMessage) {
    // Summaries are compared character by character. A notice with nothing to show keeps the space
    // after its label, whereas a report or meeting with an empty summary ends at the bracket.
    struct Case {
        const char* what;
        Msg message;
        std::string summary;
    };
    // Call records (type 4) depend on category and direction: 23 reads as cancelled when sent and
    // as missed when received, and category 0 shows the message's own text. Inside the raw strings
    // \n is a JSON escape, so the line break exists only after parsing, and a meeting then keeps
    // just the part before it. Extra content that is no JSON counts as having no title. For
    // ordinary text the MIME type matters only when trimming leaves nothing; the trimming also
    // removes the wide space U+3000.
    const Case cases[] = {
        {"rich media, link in the middle", Msg(2).text("看看这个 http://a.cn/x"), "看看这个 "},
        {"rich media, the last of two links", Msg(2).text("a http://x b http://y"),
         "a http://x b "},
        {"rich media, https only", Msg(2).text("读 https://a.cn"), "读 "},
        {"rich media, link at the start", Msg(2).text("http://a.cn/x 标题"), ""},
        {"rich media, no link", Msg(2).text("没有链接"), "[图文消息]"},
        {"mail, no text", Msg(5), "[图文消息]"},
        {"link", Msg(3).text("http://a.cn"), "[链接]"},
        {"call sent, cancelled", Msg(4).call(23, 1), "[Bizphone]已取消，点击重拨"},
        {"call sent, busy", Msg(4).call(22, 1), "[Bizphone]对方正在通话"},
        {"call sent, unanswered", Msg(4).call(5, 1), "[Bizphone]对方无法接听"},
        {"call received", Msg(4).call(23, 2), "[Bizphone]未接听，点击回拨"},
        {"call, category 0 says its text", Msg(4).text("通话 3 分钟"), "[Bizphone]通话 3 分钟"},
        {"group card", Msg(7), "[群名片]"},
        {"animated face", Msg(10), "[动画表情]"},
        {"business card", Msg(19), "[Bizcard]"},
        {"notice with text", Msg(25).text("明天放假"), "[通知] 明天放假"},
        {"notice, voice attachment", Msg(25).text("").mime("voice").attachment("r1"),
         "[通知] 语音"},
        {"notice, picture attachment", Msg(25).mime("image/png").attachment("r1"), "[通知] 图片"},
        {"notice, other attachment", Msg(25).mime("application/pdf").attachment("r1"),
         "[通知] 文档"},
        {"notice with nothing", Msg(25), "[通知] "},
        {"titled", Msg(27).extraContent(R"({"title":"周报"})"), "周报"},
        {"titled without a title", Msg(27).extraContent("{}"), ""},
        {"titled, extra content no JSON", Msg(27).extraContent("not json"), ""},
        {"report with summary", Msg(29).extraContent(R"({"summary":"销售"})"),
         "[Bizchart报表] 销售"},
        {"report, empty summary", Msg(29).extraContent(R"({"summary":""})"), "[Bizchart报表]"},
        {"video call", Msg(30).text("已结束"), "[视频通话]已结束"},
        {"red packet", Msg(31).text("恭喜"), "[Tuqora红包]恭喜"},
        {"transfer", Msg(33), "[转账]"},
        {"voice call", Msg(35).text("1分钟"), "[语音通话]1分钟"},
        {"chat records", Msg(36).text("群聊"), "[消息记录]群聊"},
        {"meeting, first line", Msg(103).extraProp(R"({"summary":"周会\n第二行"})"), "[开会] 周会"},
        {"meeting, empty first line", Msg(103).extraProp(R"({"summary":"\n下"})"), "[开会]"},
        {"meeting, no summary", Msg(103), "[开会]"},
        {"text, trimmed", Msg().text(" \n 你好 \u3000\n"), "你好"},
        {"blank text, no MIME type", Msg().text(" \n\t "), ""},
        {"no text, no MIME type", Msg(), ""},
        {"blank text, picture", Msg().text("  ").mime("image/png"), "[图片]"},
        {"empty text, GIF", Msg().text("").mime("image/gif"), "[动画表情]"},
        {"empty text, voice", Msg().mime("voice"), "[语音]"},
        {"empty text, other file", Msg(1).mime("application/zip"), "[文档]"},
        {"empty text, empty MIME type", Msg().text("").mime(""), ""},
    };
    for (const Case& c : cases) {
        // Adds the row's description to a failure message, since the rows share the same
        // assertion.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TqUIRules::abstractMessage(c.message.get()), c.summary);
    }
}

TEST(TqUIRulesTest, MentionLabelsOnlyForTheThreeKinds) {
    EXPECT_EQ(TqUIRules::atReplayStringByType(1), "[有人@我]");
    EXPECT_EQ(TqUIRules::atReplayStringByType(2), "[有人回复我]");
    EXPECT_EQ(TqUIRules::atReplayStringByType(3), "[@全体成员]");
    // Other kinds give no value at all, which differs from an empty label.
    for (const int kind : {0, 4, -1}) {
        EXPECT_EQ(TqUIRules::atReplayStringByType(kind), std::nullopt) << kind;
    }
}

TEST(TqUIRulesTest, MenuRulesForForwardAndFavourites) {
    struct Case {
        std::int32_t category;
        std::int32_t contentType;
        const char* mimeType;
        bool forward;
        bool favourites;
    };
    // The two menu entries are decided separately. Type 2 in category 0 can be forwarded but not
    // kept as a favourite, and a voice message of type 0 is the reverse. The limits add up:
    // category 9 already rules out favourites and voice rules out forwarding, so a voice message
    // there gets neither.
    const Case cases[] = {
        {0, 0, "", true, true},        {0, 1, "application/pdf", true, true},
        {0, 4, "", false, false},      {0, 5, "", false, false},
        {0, 25, "", false, false},     {0, 2, "", true, false},
        {1, 0, "", false, false},      {4, 0, "", false, false},
        {5, 0, "", true, true},        {7, 0, "", false, false},
        {8, 0, "", false, false},      {9, 0, "", true, false},
        {0, 0, "voice", false, true},  {9, 0, "voice", false, false},
        {0, 2, "voice", false, false}, {3, 2, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "category " << c.category << ", type " << c.contentType
                                        << ", " << c.mimeType);
        EXPECT_EQ(
            TqUIRules::shouldShowMenuForwardWithCategory(c.category, c.contentType, c.mimeType),
            c.forward);
        EXPECT_EQ(
            TqUIRules::shouldShowMenuFavoritesWithCategory(c.category, c.contentType, c.mimeType),
            c.favourites);
    }
}

TEST(TqUIRulesTest, ErrorTextForNegativeZeroAndPositiveCodes) {
    // A negative code gives the network text and drops the message passed in. Zero is not
    // negative, so it is shown with its number like a positive code.
    EXPECT_EQ(TqUIRules::translateErrorCode(-13, "服务器说的"), "网络异常，请检查您的网络设置");
    EXPECT_EQ(TqUIRules::translateErrorCode(-12, ""), "网络异常，请检查您的网络设置");
    EXPECT_EQ(TqUIRules::translateErrorCode(0, "成功"), "错误码0, 成功");
    EXPECT_EQ(TqUIRules::translateErrorCode(1005, "用户不存在"), "错误码1005, 用户不存在");
}

// The checks run in a fixed order and the first failure gives the reason: a refused character,
// then the length of 8 to 20, then simplicity. "ab c" is also too short, but the space is what
// gets reported.
TEST(TqUIRulesTest, ThePasswordRuleGivesEachReasonInItsOrder) {
    struct Case {
        const char* what;
        std::string password;
        std::optional<std::string> reason;  // none: accepted
    };
    // Length is not counted in bytes: three typographic quotes and four digits make 7, too short,
    // although they take 13 bytes in UTF-8. A run means neighbouring character codes over the
    // whole password, so "/0123456" is refused because '/' comes directly before '0', while
    // "fedcba98" passes because the step from 'a' to '9' breaks it. Repeats count in the same way:
    // "aaaaaaa1" passes thanks to its last character. Eight digits in no order still fail, as one
    // kind of character is not enough.
    const Case cases[] = {
        {"letters and digits", "abc12xyz", std::nullopt},
        {"seven equal letters and a digit", "aaaaaaa1", std::nullopt},
        {"symbols and digits", "~!@#$%^1", std::nullopt},
        {"every allowed symbol", "1a~!@#$%^&*?()[]{}<>", std::nullopt},
        {"more allowed symbols", "1a_-+=|.,:;/\\`", std::nullopt},
        {"typographic quotes pass", "abc\u201D12\u2019x", std::nullopt},
        {"twenty characters", "abcdefghij123456789k", std::nullopt},
        {"a space, refused before the length", "ab c", "密码中不能含有字符'   '"},
        {"the ASCII double quote", "abc\"1234", "密码中不能含有字符' \" '"},
        {"the ASCII apostrophe", "abc'1234", "密码中不能含有字符' ' '"},
        {"the first refused character is named", "密码abc 1234", "密码中不能含有字符' 密 '"},
        {"a character beyond U+FFFF is named whole", "ab\U0001F600cd1234",
         "密码中不能含有字符' \U0001F600 '"},
        {"seven characters", "abc1234", kLength},
        {"twenty-one characters", "abcdefghij123456789kl", kLength},
        {"typographic quotes count one unit each", "\u201D\u201D\u201D1234", kLength},
        {"eight letters", "abcdefgx", kTooSimple},
        {"eight digits", "19283746", kTooSimple},
        {"a digit repeated", "11111111", kTooSimple},
        {"an ascending run", "/0123456", kTooSimple},
        {"an ascending run of letters and digits", "0123456789:;<=>", kTooSimple},
        {"a descending run", "?>=<;:98", kTooSimple},
        {"no run across letters and digits", "fedcba98", std::nullopt},
        {"upper case counts as lower case", "aAaAaAa1", std::nullopt},
        {"a run in mixed case", "ABCDEFG1", std::nullopt},
        {"not UTF-8",
         std::string("abc12\xff"
                     "xyz"),
         "密码验证失败"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A marker that has to survive an accepted password: reason is written only on refusal.
        std::string reason = "untouched";
        const bool valid = TqUIRules::isValidPassword(c.password, &reason);
        EXPECT_EQ(valid, !c.reason.has_value());
        EXPECT_EQ(reason, c.reason.value_or("untouched"));
    }
    // The reason is optional; with a null pointer the rule still refuses these five characters.
    EXPECT_FALSE(TqUIRules::isValidPassword("short", nullptr));
}

TEST(TqUIRulesTest, FileKindsByExactTypeAndByPrefix) {
    struct Case {
        const char* mimeType;
        std::int32_t kind;
    };
    // Types match from their first character and with their case: "xapplication/pdf" and
    // "Image/png" give 0, the kind for anything unknown. Images go by prefix, so even the bare
    // "image/" gives 7. An exact type must match to its end, which is why "text/html;
    // charset=utf-8" is not 1.
    const Case cases[] = {
        {"text/html", 1},
        {"application/msword", 2},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", 2},
        {"application/vnd.ms-word.template.macroEnabled.12", 2},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.template", 2},
        {"application/vnd.ms-excel", 3},
        {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", 3},
        {"application/vnd.ms-excel.sheet.binary.macroEnabled.12", 3},
        {"application/vnd.ms-excel.addin.macroEnabled.12", 3},
        {"application/pdf", 4},
        {"text/plain", 5},
        {"application/vnd.ms-powerpoint", 6},
        {"application/vnd.openxmlformats-officedocument.presentationml.presentation", 6},
        {"application/vnd.ms-powerpoint.slideshow.macroEnabled.12", 6},
        {"image/png", 7},
        {"image/", 7},
        {"image/x-anything", 7},
        {"audio/amr", 8},
        {"video/mp4", 9},
        {"text/xml", 10},
        {"application/x-javascript", 11},
        {"application/zip", 12},
        {"application/x-compressed", 12},
        {"", 0},
        {"image/jpeg", 7},
        {"voice", 0},
        {"Image/png", 0},
        {"text/html; charset=utf-8", 0},
        {"application/octet-stream", 0},
        {"xapplication/pdf", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TqUIRules::mimeTypeFromStr(c.mimeType), c.kind) << c.mimeType;
    }
    // Vector equality makes the order of the extensions part of the check.
    EXPECT_EQ(TqUIRules::imageTypes(), (std::vector<std::string>{"png", "jpg", "jpeg", "bmp"}));
}

TEST(TqUIRulesTest, TheOpenPanelKeepsOnlyChosenPathsOfTheGivenTypesInAnyCase) {
    // The odd paths test what counts as an extension: "/p/d" has none, and in "/p.png/e" the dot
    // belongs to the folder. "/p/f.jpeg" shows that asking for jpg does not bring in jpeg.
    const std::vector<std::string> chosen = {"/p/a.png", "/p/b.JPG",  "/p/c.gif", "/p/d",
                                             "/p.png/e", "/p/f.jpeg", "/p/g.Png"};
    // Matches keep the order and spelling in which they were chosen; only the comparison ignores
    // case.
    EXPECT_EQ(TqUIRules::pathsOfTypes(chosen, {"png", "jpg"}),
              (std::vector<std::string>{"/p/a.png", "/p/b.JPG", "/p/g.Png"}));
    // An empty list of types means no filter, so every chosen path comes back.
    EXPECT_EQ(TqUIRules::pathsOfTypes(chosen, {}), chosen);
}
