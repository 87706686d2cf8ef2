/*
 * Checks the text that tq::replyQuoteText builds for a quoted message: a head with sender name and
 * time, an optional category label, and a body chosen by content type. The helper message() gives
 * each message the same send time, so with one zone and one name the head is constant and the
 * tests compare whole strings as kHead plus the rest. The zone is passed in, which keeps the
 * result independent of the machine's own.
 */
#include <gtest/gtest.h>

#include <QtCore/QTimeZone>

#include <string>

#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "UI/Chat/Table/TqReplyQuote.h"

namespace {

// 2023-11-14 22:13:20 UTC, which is 11-15 06:13 at UTC+8.
constexpr std::uint64_t kSent = 1'700'000'000'000;
const std::string kHead = " \n\n【引文】\n李娜   11-15 06:13\n";

QTimeZone plusEight() { return QTimeZone(8 * 3600); }

// Leaves message unset when the text is empty, so a test without text reaches the body chosen from
// the content type.
TqModelUserMessage message(std::int32_t contentType, std::string text = {}) {
    TqModelUserMessage m;
    m.contentType = contentType;
    m.sendTime = kSent;
    if (!text.empty()) {
        m.message = std::move(text);
    }
    return m;
}

TEST(ReplyQuote, HeadInTheGivenZoneAndEachCategoryLabel) {
    // Categories 0, 5 and 8 add nothing between head and text; the others put their bracketed
    // label directly before it, so category 2 gives [活动]明天开会.
    const std::pair<std::int32_t, std::string> labels[] = {
        {0, ""}, {1, "[通知]"}, {2, "[活动]"}, {3, "[投票]"},     {4, "[调查]"},
        {5, ""}, {7, "[会议]"}, {8, ""},       {9, "[位置上报]"},
    };
    for (const auto& [category, label] : labels) {
        auto m = message(TqModelUserMessage::kContentText, "明天开会");
        m.category = category;
        EXPECT_EQ(tq::replyQuoteText(m, "李娜", plusEight()), kHead + label + "明天开会")
            << category;
    }
    // The same instant in another zone gives another head.
    EXPECT_EQ(tq::replyQuoteText(message(0, "x"), "李娜", QTimeZone::utc()),
              " \n\n【引文】\n李娜   11-14 22:13\nx");
}

TEST(ReplyQuote, BodiesByContent) {
    using M = TqModelUserMessage;
    // Extra content wins over extraProp: both hold a link here, and the one from the extra content
    // is expected.
    auto linkFromExtra = message(M::kContentLink);
    linkFromExtra.setExtraContent(R"({"link":"https://a.example/x","title":"t"})");
    linkFromExtra.extraProp = R"({"link":"https://ignored.example"})";
    // Extra content that does not parse as JSON must not end the search; the link then comes from
    // extraProp.
    auto linkFromProp = message(M::kContentLink);
    linkFromProp.setExtraContent("not json");
    linkFromProp.extraProp = R"({"link":"https://b.example/y"})";
    auto linkWithText = message(M::kContentLink, "看这个");
    linkWithText.extraProp = R"({"link":"https://c.example"})";
    auto card = message(M::kContentBizcard);
    auto picture = message(M::kContentFile);
    picture.mimeType = "image/jpeg";
    picture.attachmentResId = "r1";
    auto gif = message(M::kContentFile);
    gif.mimeType = "image/gif";
    gif.attachmentResId = "r2";
    auto face = message(M::kContentAnimatedFace);
    auto voice = message(M::kContentFile);
    voice.mimeType = "voice";
    voice.attachmentResId = "r3";
    auto document = message(M::kContentFile);
    document.mimeType = "application/pdf";
    document.attachmentResId = "r4";
    document.attachmentName = "报告.pdf, 1.2MB";
    auto pictures = message(M::kContentFile);
    pictures.setAttachmentFileList({TqModelAttachmentFile("a.png", "p1", "image/png"),
                                    TqModelAttachmentFile("b.png", "p2", "image/png")});
    // Clearing the single resource id leaves the file list as the source of the body, and two PNGs
    // still give one [图片].
    pictures.attachmentResId.reset();
    auto empty = message(M::kContentText);

    const std::pair<const TqModelUserMessage*, std::string> cases[] = {
        {&linkFromExtra, "https://a.example/x"},
        {&linkFromProp, "https://b.example/y"},
        {&linkWithText, "看这个"},
        {&card, "Bizcard"},
        {&picture, "[图片]"},
        {&gif, "[动画表情]"},
        {&face, "[动画表情]"},
        {&voice, "[语音]"},
        {&document, "[文档] 报告.pdf, 1.2MB"},
        {&pictures, "[图片]"},
        {&empty, ""},
    };
    for (const auto& [m, body] : cases) {
        EXPECT_EQ(tq::replyQuoteText(*m, "李娜", plusEight()), kHead + body) << body;
    }
}

}  // namespace
