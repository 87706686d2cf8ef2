/*
 * Checks the layout rules behind the card without building a widget: window height and place, row
 * texts, item frames and tags, and the résumé of the detail window. The helpers supply measuring
 * functions that use arithmetic instead of a font, so expected frames can be written as exact
 * numbers. A card test goes from a detail through rulesInput to layoutFieldArea and then looks
 * items up by row label, by tag or in order from the top. The résumé tests take a similar path
 * through resumeInput, layoutResume and resumeTexts.
 */
#include <gtest/gtest.h>

#include <QtCore/QDateTime>

#include <cmath>
#include <string>
#include <vector>

#include "TqProtocol/Org/TqModelBizcardDetail.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "UI/Cards/TqBizcardRules.h"

using namespace tq::cards;

namespace {

// Expected row heights build on this value: 16 for one line and 32 for two, which is also where
// long signatures, remarks, summaries and résumés stop growing.
constexpr qreal kRulesLine = 16;

// A measure of our own: every 20 characters of a line take one line of 16,
// 7 points each on one line.
TqCardFieldInput rulesInput(const TqModelBizcardDetail* detail, bool myself = false,
                            bool unvisible = false) {
    TqCardFieldInput input;
    // Only the address is kept, so the caller's detail has to live until layoutFieldArea has run.
    // A null pointer asks for the default card, as DefaultAreaWithoutADetail does.
    input.detail = detail;
    input.isMyself = myself;
    input.searchUnvisibleMember = unvisible;
    input.lineHeight = kRulesLine;
    // The width argument is ignored and the length is in bytes, so a Chinese character in UTF-8
    // counts as three. A text of 45 bytes without a newline takes ceil(45 / 20) = 3 lines, which
    // is 48 high.
    input.measureHeight = [](const std::string& text, qreal) {
        qreal lines = 0;
        std::size_t start = 0;
        while (true) {
            const auto end = text.find('\n', start);
            const auto length = (end == std::string::npos ? text.size() : end) - start;
            // The lower bound of one gives an empty text, or the empty piece between two newlines,
            // a full line instead of no height.
            lines += std::max<qreal>(1, std::ceil(static_cast<qreal>(length) / 20));
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
        return lines * kRulesLine;
    };
    // Newlines are counted as well, so "line\nline\nline" is 14 bytes and 98 wide, although it
    // measures as three lines in height.
    input.measureWidth = [](const std::string& text) { return 7.0 * text.size(); };
    // The time stamp is ignored, which keeps the birthday row independent of the machine's time
    // zone.
    input.formatBirthday = [](std::int64_t) { return std::string("1990-01-02"); };
    return input;
}

// Joins the pieces with newlines but puts none at the end, because a trailing newline would
// measure as one more line. Zero gives an empty text.
std::string rulesLines(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text += std::string(i == 0 ? "" : "\n") + "line";
    }
    return text;
}

// Fills the optional rows with short one-line values, so that a test can start from the full card
// and change just the field it is about. Keep the values under 21 bytes: a longer one would wrap
// and shift the exact heights expected below.
TqModelBizcardDetail rulesFullDetail() {
    TqModelBizcardDetail detail;
    detail.userUniId = "ann@beta.example";
    detail.remarkDescr = "met at the fair";
    TqModelOrgMember member;
    member.birthday = 631238400000;
    member.nation = "汉族";
    member.politicsStatus = "群众";
    member.busiTagsStr = "design";
    member.serialNumber = "A-17";
    member.email = "ann@beta.example";
    member.contactExsStr = "010-2";
    member.telephone = "010-1";
    member.mobile = "13800000000";
    detail.orgMemberList = std::vector<TqModelOrgMember>{member};
    TqModelOrgCard card;
    card.sign = "hello";
    card.summary = TqModelCardSummary{std::string("short"), std::nullopt};
    TqModelCardCareer career;
    career.orgName = "Acme";
    card.careerList = std::vector<TqModelCardCareer>{career};
    detail.userCard = card;
    return detail;
}

TEST(TqBizcardRulesTest, HeightFollowsTheFieldAreaWithinItsLimits) {
    // The expected heights fit the field area plus 210, held between 360 and 490. So 150 gives
    // exactly 360, 200 gives 410, and 280 already reaches 490, after which the content has to
    // scroll.
    const std::vector<std::pair<int, int>> cases = {{0, 360},   {100, 360}, {150, 360}, {200, 410},
                                                    {280, 490}, {300, 490}, {900, 490}};
    for (const auto& [field, height] : cases) {
        EXPECT_EQ(cardWindowHeight(field), height) << field;
    }
}

// The rectangle is relative to the parent while the result is in screen coordinates, so the
// parent's origin is added first. The card is 340 wide, stands 10 away from the rectangle and is
// centred on it vertically.
TEST(TqBizcardRulesTest, PlacementBesideTheRectangleOnTheParentsScreen) {
    const QRect screen(0, 0, 1920, 1080);
    const QRect second(1920, 0, 1920, 1080);
    struct Case {
        const char* what;
        QRect parent, rect, screen;
        int field;
        QRect expected;
    };
    // Near the right edge, the right side would start at 1500 + 300 + 40 + 10 = 1850 and end at
    // 2190, past 1920, so the card goes left to 1450. Near the parent's top, centring would give
    // 100 + 25 - 245 = -120, and the card is held at 110, 10 below the parent's top edge. The
    // second screen starts at x = 1920, so its cases fail if the edges are taken as if each screen
    // began at 0.
    const std::vector<Case> cases = {
        {"room on the right",
         {100, 100, 1000, 800},
         {50, 300, 40, 40},
         screen,
         100,
         {100 + 50 + 40 + 10, 100 + 320 - 180, 340, 360}},
        {"near the right edge",
         {1500, 100, 400, 800},
         {300, 300, 40, 40},
         screen,
         100,
         {1500 + 300 - 350, 100 + 320 - 180, 340, 360}},
        {"near the parent's top",
         {100, 100, 1000, 800},
         {50, 5, 40, 40},
         screen,
         300,
         {200, 110, 340, 490}},
        {"on a second screen, room on the right",
         {2000, 100, 1000, 800},
         {50, 300, 40, 40},
         second,
         200,
         {2100, 100 + 320 - 205, 340, 410}},
        {"on a second screen, at its right edge",
         {3400, 100, 400, 800},
         {300, 300, 40, 40},
         second,
         100,
         {3400 + 300 - 350, 240, 340, 360}},
        {"no parent", {}, {500, 500, 20, 20}, screen, 100, {530, 330, 340, 360}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(placeCardWindow(c.parent, c.rect, c.screen, c.field), c.expected) << c.what;
    }
}

TEST(TqBizcardRulesTest, OnlineIconOfTheClientKinds) {
    // Kind 1 is the phone and kind 3 the computer; both together have an icon of their own. Other
    // kinds, like an empty list, give no icon at all.
    EXPECT_EQ(onlineIcon({1, 3}), (TqOnlineIcon{"personal_online_all", "手机电脑在线"}));
    EXPECT_EQ(onlineIcon({3}), (TqOnlineIcon{"personal_online_pc", "电脑在线"}));
    EXPECT_EQ(onlineIcon({1}), (TqOnlineIcon{"personal_online_phone", "手机在线"}));
    EXPECT_EQ(onlineIcon({}), std::nullopt);
    EXPECT_EQ(onlineIcon({2, 5}), std::nullopt);
}

TEST(TqBizcardRulesTest, PositionTextsAndResumeText) {
    TqModelOrgMember member;
    member.position = "经理";
    EXPECT_EQ(positionText(member), "经理");
    // The second position is optional and joined with one space, so without it no trailing space
    // may appear.
    member.secondPosition = "顾问";
    EXPECT_EQ(positionText(member), "经理 顾问");

    TqModelOrgCard card;
    TqModelCardCareer first, nameless;
    first.orgName = "Acme";
    TqModelCardEducation school;
    school.eduName = "Tech";
    // The nameless career stands between two named entries, so the expected text also shows that
    // leaving it out adds no empty line. Careers come before education.
    card.careerList = std::vector<TqModelCardCareer>{first, nameless};
    card.educationList = std::vector<TqModelCardEducation>{school};
    EXPECT_EQ(resumeText(card), "Acme\nTech") << "an entry without a name is left out";
}

TEST(TqBizcardRulesTest, MailLinkEscapedAndRefusedWithHeaders) {
    EXPECT_EQ(mailtoUrl("ann@beta.example"), "mailto:ann@beta.example");
    EXPECT_EQ(mailtoUrl("ann smith@beta.example"), "mailto:ann%20smith@beta.example");
    // In a mail link "?" and "&" introduce header fields, and a line break could start a new
    // header. Such an address is refused as a whole, not escaped, and so is an empty one.
    for (const char* bad : {"", "a@b?subject=x", "a@b&cc=c@d", "a@b\nBcc: c@d", "a@b\r"}) {
        EXPECT_EQ(mailtoUrl(bad), std::nullopt) << bad;
    }
}

TEST(TqBizcardRulesTest, RowsFromTheTopOfAnotherPersonsCardAndTheOwnCard) {
    const auto detail = rulesFullDetail();
    // The separator appears as "—" in rowsFromTop, so the order of rows and the place of the
    // separator are checked together.
    const auto other = layoutFieldArea(rulesInput(&detail));
    EXPECT_EQ(
        other.rowsFromTop(),
        (std::vector<std::string>{"签名", "手机", "电话1", "电话2", "邮箱", "工号", "备注", "—",
                                  "标签", "简历", "简介", "政治面貌", "民族", "出生年月"}));
    const auto own = layoutFieldArea(rulesInput(&detail, true));
    EXPECT_EQ(own.rowsFromTop(),
              (std::vector<std::string>{"签名", "手机", "电话1", "电话2", "邮箱", "工号", "—",
                                        "标签", "简历", "简介", "政治面貌", "民族", "出生年月"}));
    // Thirteen one-line rows 10 apart and the separator's 11; the own card
    // has no remark but 2 more under the signature.
    EXPECT_DOUBLE_EQ(other.height, 12 * (kRulesLine + 10) + 11 + kRulesLine);
    // With a line of 16 this comes to 11 * 26 + 11 + 16 + 2 = 315, against 12 * 26 + 11 + 16 = 339
    // for the other person's card.
    EXPECT_DOUBLE_EQ(own.height, 11 * (kRulesLine + 10) + 11 + kRulesLine + 2);
    // The edit tag belongs to the own card and the remark to other people's, so the two layouts
    // are checked for what they lack as well as for what they have.
    ASSERT_NE(own.byTag(kTagOwnSignatureEdit), nullptr);
    EXPECT_EQ(own.byTag(kTagRemarkField), nullptr);
    EXPECT_EQ(other.byTag(kTagOwnSignatureEdit), nullptr);
    // The top row starts at 0; the columns are fixed.
    const auto* sign = other.value("签名");
    ASSERT_NE(sign, nullptr);
    // The value column runs from 66 to 260, and 260 is where the more button of a long text
    // begins.
    EXPECT_EQ(sign->frame, QRectF(66, 0, 194, kRulesLine));
    EXPECT_EQ(other.items.back().frame.x(), 0) << "the last item built is the top label";
}

TEST(TqBizcardRulesTest, EachRowOnlyWithItsValue) {
    TqModelBizcardDetail detail;
    detail.userUniId = "bob@beta.example";
    // A member exists but holds no values, and there is no user card. Email, phone, serial number,
    // tag, nation, political status and birthday rows then vanish, while signature, mobile,
    // remark, résumé and summary stay with a placeholder text.
    detail.orgMemberList = std::vector<TqModelOrgMember>{TqModelOrgMember{}};
    const auto area = layoutFieldArea(rulesInput(&detail));
    EXPECT_EQ(area.rowsFromTop(),
              (std::vector<std::string>{"签名", "手机", "备注", "—", "简历", "简介"}));
    EXPECT_EQ(area.value("简介")->text, "未填写");
    EXPECT_EQ(area.value("简历")->text, "未填写");
    // The remark has a placeholder of its own, different from the one the other empty rows share.
    EXPECT_EQ(area.value("备注")->text, "暂无");
    EXPECT_EQ(area.value("手机")->text, "未填写") << "visible but empty";
    EXPECT_EQ(area.value("签名")->text, "未填写");
}

TEST(TqBizcardRulesTest, HiddenNumbersUnlessTheOrganisationShowsThem) {
    // The flag holds its bits in the thousands: 1000 * (2 | 4 | 8) is 14000. These bits together
    // hide the email, both phones and the mobile number.
    auto detail = rulesFullDetail();
    (*detail.orgMemberList)[0].visibleFlag = 1000 * (2 | 4 | 8);
    const auto hidden = layoutFieldArea(rulesInput(&detail));
    for (const char* row : {"邮箱", "电话1", "电话2", "手机"}) {
        // A hidden number keeps its row and shows a fixed word instead of the value, so the set of
        // rows does not change with the flag.
        EXPECT_EQ(hidden.value(row)->text, "隐藏") << row;
        EXPECT_TRUE(hidden.value(row)->isKey);
    }
    // The same detail and the same flag, but the organisation's setting now wins: the real values
    // come back, and with them the link and the text selection.
    const auto shown = layoutFieldArea(rulesInput(&detail, false, true));
    EXPECT_EQ(shown.value("邮箱")->text, "ann@beta.example");
    EXPECT_TRUE(shown.value("邮箱")->link);
    EXPECT_TRUE(shown.value("电话1")->selectable);
    EXPECT_EQ(shown.value("手机")->text, "13800000000");
}

TEST(TqBizcardRulesTest, SummaryOfOneTwoAndThreeLines) {
    const qreal two = std::ceil(2 * kRulesLine);
    struct Case {
        int lines;
        qreal row;
        bool more;
    };
    // Two lines still fit, so 32 high goes without a button. A third line leaves the height at 32
    // and brings the button, and only then does the field itself react to a click.
    for (const auto& c :
         std::vector<Case>{{1, kRulesLine, false}, {2, two, false}, {3, two, true}}) {
        auto detail = rulesFullDetail();
        detail.userCard->summary->summary = rulesLines(c.lines);
        const auto area = layoutFieldArea(rulesInput(&detail));
        const auto* field = area.byTag(kTagSummaryField);
        ASSERT_NE(field, nullptr);
        EXPECT_DOUBLE_EQ(field->frame.height(), c.row) << c.lines;
        const auto* more = area.byTag(kTagSummaryMore);
        EXPECT_EQ(more != nullptr, c.more) << c.lines;
        EXPECT_EQ(field->clickTag != 0, c.more) << c.lines;
        if (more != nullptr) {
            // The button starts where the value column ends, 66 + 194 = 260, and shares the
            // field's y, so it stands beside the first of the two lines.
            EXPECT_EQ(more->frame, QRectF(260, field->frame.y(), kRulesLine, kRulesLine))
                << "on the upper line";
            // The tool tip carries the full text, including the third line that the row has no
            // room for.
            EXPECT_EQ(field->toolTip, rulesLines(3));
        }
    }
}

TEST(TqBizcardRulesTest, ResumeOfOneAndOfSeveralLinesAlwaysHasItsMoreButton) {
    for (int entries : {1, 3}) {
        auto detail = rulesFullDetail();
        std::vector<TqModelCardCareer> careers(entries);
        for (auto& career : careers) {
            career.orgName = "Acme";
        }
        detail.userCard->careerList = careers;
        const auto area = layoutFieldArea(rulesInput(&detail));
        const auto* field = area.byTag(kTagResumeField);
        const auto* more = area.byTag(kTagResumeMore);
        ASSERT_NE(field, nullptr);
        ASSERT_NE(more, nullptr);
        // Unlike the summary, the résumé can be clicked even when its text fits in one line, since
        // the row shows names only and the detail window adds positions and periods.
        EXPECT_EQ(field->clickTag, kTagResumeField);
        if (entries == 1) {
            EXPECT_DOUBLE_EQ(field->frame.height(), kRulesLine);
            EXPECT_DOUBLE_EQ(more->frame.y(), field->frame.y()) << "at the row's own height";
        } else {
            EXPECT_DOUBLE_EQ(field->frame.height(), std::ceil(2 * kRulesLine));
            EXPECT_DOUBLE_EQ(more->frame.y(), field->frame.y()) << "on the upper line";
            // The item keeps all three names although its frame is two lines high; shortening the
            // text is left to whoever draws it.
            EXPECT_EQ(field->text, "Acme\nAcme\nAcme");
        }
    }
}

TEST(TqBizcardRulesTest, DefaultAreaWithoutADetail) {
    // A null detail gives a fixed area of three rows without a separator: 3 * 16 plus two gaps of
    // 10 is 68.
    const auto area = layoutFieldArea(rulesInput(nullptr));
    EXPECT_EQ(area.rowsFromTop(), (std::vector<std::string>{"签名", "手机", "备注"}));
    EXPECT_DOUBLE_EQ(area.height, 3 * kRulesLine + 20);
    EXPECT_EQ(area.value("备注")->text, "暂无");
    EXPECT_EQ(area.byTag(kTagSummaryMore), nullptr);
    EXPECT_NE(area.byTag(kTagSignatureField), nullptr);
}

TEST(TqBizcardRulesTest, LongSignatureAndRemark) {
    auto detail = rulesFullDetail();
    detail.userCard->sign = rulesLines(4);
    detail.remarkDescr = rulesLines(3);
    const auto other = layoutFieldArea(rulesInput(&detail));
    const qreal two = std::ceil(2 * kRulesLine);
    // Four lines are cut to the height of two, 32, and the signature then gets a more button and a
    // click tag.
    EXPECT_DOUBLE_EQ(other.byTag(kTagSignatureField)->frame.height(), two);
    ASSERT_NE(other.byTag(kTagSignatureMore), nullptr);
    EXPECT_EQ(other.byTag(kTagSignatureField)->clickTag, kTagSignatureField);
    EXPECT_DOUBLE_EQ(other.byTag(kTagRemarkField)->frame.height(), two);
    // The remark's edit button stands after its text, on the upper line.
    const auto* edit = other.byTag(kTagRemarkEdit);
    ASSERT_NE(edit, nullptr);
    // The x follows from the text's measured width and not from the column: 66 + 7 * 14 + 5 = 169.
    EXPECT_DOUBLE_EQ(edit->frame.x(), 66 + 7.0 * rulesLines(3).size() + 5);
    const auto own = layoutFieldArea(rulesInput(&detail, true));
    EXPECT_EQ(own.byTag(kTagSignatureMore), nullptr) << "the own signature is edited, not opened";
}

// --- The detail window's résumé ---

TqDetailInput resumeInput() {
    TqDetailInput input;
    input.lineHeight = kRulesLine;
    input.headingHeight = 20;
    input.measureHeight = [](const std::string&, qreal) { return kRulesLine; };
    input.formatMonth = [](std::uint64_t millis) {
        return CoreUtils::toStringDateTime(millis, "yyyy.MM");
    };
    return input;
}

// Returns the texts in reading order, top to bottom and then left to right, whatever order the
// layout built them in. The y values are compared exactly, so a label and its value must share the
// same y to come out as neighbours. The sort works on a copy and leaves the layout as it was.
std::vector<std::string> resumeTexts(const TqDetailLayout& layout) {
    auto items = layout.items;
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return a.frame.y() < b.frame.y() ||
               (a.frame.y() == b.frame.y() && a.frame.x() < b.frame.x());
    });
    std::vector<std::string> texts;
    for (const auto& item : items) {
        texts.push_back(item.kind == TqDetailItemKind::Separator ? "—" : item.text);
    }
    return texts;
}

TEST(TqBizcardRulesTest, ResumeWithoutEntriesIsNotShown) {
    EXPECT_EQ(layoutResume(TqModelOrgCard{}, resumeInput()), std::nullopt);
}

TEST(TqBizcardRulesTest, RunningEntryPeriodAndEntryWithoutPosition) {
    // This is local midnight on the first of the month, the most sensitive moment: east of UTC, a
    // formatter working in UTC would give 2015.02.
    const auto start =
        static_cast<std::uint64_t>(QDateTime(QDate(2015, 3, 1), QTime(0, 0)).toMSecsSinceEpoch());
    // An end of 0 means the entry is still running and reads as "until now".
    EXPECT_EQ(periodText(start, 0, resumeInput()), "2015.03-至今");
    TqModelOrgCard card;
    TqModelCardCareer career;
    career.orgName = "Acme";
    career.entriedDate = static_cast<std::int64_t>(start);
    card.careerList = std::vector<TqModelCardCareer>{career};
    const auto layout = layoutResume(card, resumeInput());
    ASSERT_TRUE(layout);
    EXPECT_EQ(resumeTexts(*layout),
              (std::vector<std::string>{"工作经历", "单位", "Acme", "时间", "2015.03-至今"}));
    // The sum is 82: two rows of 16 with 10 between them, and 40 for the heading and the space
    // that goes with it. No row is reserved for the missing position.
    EXPECT_DOUBLE_EQ(layout->height, kRulesLine + 10 + kRulesLine + 20 + 20);
}

TEST(TqBizcardRulesTest, CareersAboveEducationWithTheirSeparators) {
    TqModelOrgCard card;
    TqModelCardCareer first, second;
    first.orgName = "Acme";
    first.position = "Lead";
    second.orgName = "Bolt";
    TqModelCardEducation school;
    school.eduName = "Tech";
    school.position = "CS-1";
    // In the detail window a nameless entry is kept and gets a placeholder name, whereas
    // resumeText leaves such an entry out of the card's short text.
    TqModelCardEducation nameless;
    card.careerList = std::vector<TqModelCardCareer>{first, second};
    card.educationList = std::vector<TqModelCardEducation>{school, nameless};
    auto input = resumeInput();
    // A constant month keeps the expected list free of dates; the entries have no dates set, so
    // each period reads as still running.
    input.formatMonth = [](std::uint64_t) { return std::string("M"); };
    const auto layout = layoutResume(card, input);
    ASSERT_TRUE(layout);
    EXPECT_EQ(
        resumeTexts(*layout),
        (std::vector<std::string>{
            "工作经历", "单位",   "Acme",   "职位", "Lead",     "时间", "M-至今", "—",    "单位",
            "Bolt",     "时间",   "M-至今", "—",    "教育背景", "院校", "Tech",   "班级", "CS-1",
            "时间",     "M-至今", "—",      "院校", "未填写",   "时间", "M-至今"}));
    // Top item at 0; the columns.
    for (const auto& item : layout->items) {
        // Labels take 0 to 35 and values 50 to 264; headings and separators are left out of this
        // check.
        if (item.kind == TqDetailItemKind::Label) {
            EXPECT_EQ(item.frame.x(), 0);
            EXPECT_EQ(item.frame.width(), 35);
        } else if (item.kind == TqDetailItemKind::Value) {
            EXPECT_EQ(item.frame.x(), 50);
            EXPECT_EQ(item.frame.width(), 214);
        }
    }
}

TEST(TqBizcardRulesTest, DetailWindowCentredOnThePoint) {
    // The window is 300 by 340, so its corner lies 150 left of the point and 170 above it: 500 -
    // 150 and 400 - 170.
    EXPECT_EQ(detailWindowFrame(QPoint(500, 400)), QRect(350, 230, 300, 340));
}

}  // namespace
