#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "TqBubbleFakes.h"
#include "TqChatTextFakes.h"
#include "TqProtocol/Util/QrLog.h"
#include "UI/Chat/Bubble/TqBubbleView.h"
#include "UI/Chat/RichText/TqHyperString.h"

namespace {

using BubbleRow = std::shared_ptr<TqUserMsgUIModel>;

// ASCII 7 points, lines 16 high (so one line is under the one-line bound),
// no field allowance: widths are plain sums.
class LineMeasurer final : public TqHyperTextMeasurer {
public:
    qreal stringWidth(const QString& text) const override {
        qreal width = 0;
        for (qsizetype i = tq::leadingNewlines(text); i < text.size(); ++i) {
            width += text[i].unicode() < 0x80 ? 7 : 14;
        }
        return width;
    }
    QSizeF unitSize() const override { return {14, 16}; }
    qreal fieldAllowance() const override { return 0; }
};

// Size functions as the bubble classes will give them: text classes lay out
// the row's text once (and again on the same object); content classes add
// a fixed content size; both may do both.
struct Sizes {
    LineMeasurer measurer;
    TqFakeFaces faces;
    TqBubbleClasses classes;
    int calls = 0;
    std::vector<double> maxWidths;

    void text(TqBubbleClass bubbleClass) {
        classes.setSizeFunction(
            bubbleClass, [this](TqUserMsgUIModel& data, TqBubbleDelegate*, double maxWidth,
                                double& width, double& height, const auto&) {
                ++calls;
                maxWidths.push_back(maxWidth);
                if (!data.dispHyperString) {
                    data.dispHyperString =
                        std::make_shared<TqHyperString>(&measurer, faces.setting.get());
                }
                const QSizeF size = data.dispHyperString->fixSizeWithWidth(
                    maxWidth, QString::fromStdString(data.userMsg->message.value_or("")), 0);
                width = std::max(width, size.width());
                height += size.height();
            });
    }
    // A content of that size, with a line of text under it when `caption`.
    void content(TqBubbleClass bubbleClass, double contentWidth, double contentHeight,
                 bool caption = false) {
        classes.setSizeFunction(bubbleClass, [=, this](TqUserMsgUIModel& data, TqBubbleDelegate*,
                                                       double maxWidth, double& width,
                                                       double& height, const auto&) {
            ++calls;
            maxWidths.push_back(maxWidth);
            width = std::max(width, contentWidth);
            height += contentHeight;
            if (caption) {
                data.dispHyperString =
                    std::make_shared<TqHyperString>(&measurer, faces.setting.get());
                height +=
                    data.dispHyperString->fixSizeWithWidth(maxWidth, QStringLiteral("caption"), 0)
                        .height();
            }
        });
    }
};

BubbleRow textRow(const std::string& text, std::int32_t direction = 1,
                  std::int32_t contentType = 0) {
    auto row = tqMessageRow(contentType, direction, direction == 1 ? "me" : "u2");
    row->userMsg->message = text;
    return row;
}

TEST(TqBubbleView, ChoosesTheClassByContentTypeCategoryMimeTypeAndSender) {
    struct Case {
        std::int32_t contentType;
        std::int32_t category;
        std::int32_t direction;
        const char* sender;
        const char* mimeType;
        TqBubbleClass expected;
    };
    using C = TqBubbleClass;
    const Case cases[] = {
        {0, 0, 1, "me", "", C::kText},
        {0, 0, 2, "u2", "", C::kText},
        {0, 0, 2, "system", "", C::kGroupSystem},
        {0, 0, 1, "system", "", C::kText},
        {0, 8, 2, "system", "", C::kUnsupported},
        {0, 9, 1, "me", "", C::kUnsupported},
        {3, 8, 1, "me", "", C::kText},
        {1, 0, 1, "me", "image/png", C::kPicture},
        {1, 0, 2, "u2", "image/x-ms-bmp", C::kPicture},
        {10, 0, 2, "u2", "image/gif", C::kPicture},
        {1, 0, 2, "u2", "voice", C::kAudio},
        {1, 0, 1, "me", "application/pdf", C::kDocument},
        {1, 0, 1, "me", "image/webp", C::kDocument},
        {10, 0, 1, "me", "", C::kDocument},
        {2, 0, 2, "u2", "", C::kRichMedia},
        {3, 0, 2, "u2", "", C::kText},
        {5, 0, 2, "system", "", C::kMail},
        {8, 0, 2, "system", "", C::kNone},
        {8, 0, 1, "me", "", C::kNone},
        {19, 0, 2, "u2", "", C::kCard},
        {20, 0, 2, "system", "", C::kLinkText},
        {32, 0, 2, "u2", "", C::kGroupSystem},
        {36, 0, 1, "me", "", C::kMsgRecord},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.contentType << "/" << c.category << "/" << c.direction
                                        << "/" << c.sender << "/" << c.mimeType);
        const auto row = tqMessageRow(c.contentType, c.direction, c.sender, c.mimeType, c.category);
        EXPECT_STREQ(tq::bubbleClassName(TqBubbleView::bubbleClassWithData(*row)),
                     tq::bubbleClassName(c.expected));
    }
    // Every other content type: the server's notices get the system bubble,
    // anything else (also sent by the user as "system") the unsupported one.
    for (const std::int32_t other : {4, 6, 7, 9, 11, 18, 21, 25, 31, 33, 35, 37, 103, -1}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(TqBubbleView::bubbleClassWithData(*tqMessageRow(other, 2, "system")),
                  C::kGroupSystem);
        EXPECT_EQ(TqBubbleView::bubbleClassWithData(*tqMessageRow(other, 2, "u2")),
                  C::kUnsupported);
        EXPECT_EQ(TqBubbleView::bubbleClassWithData(*tqMessageRow(other, 1, "system")),
                  C::kUnsupported);
    }
}

TEST(TqBubbleView, ChatHeightsWithInjectedSizeFunctions) {
    struct Case {
        const char* what;
        BubbleRow row;
        bool showTime;
        bool showBelowView;
        std::int32_t dialogType;
        double height;
        double width;
    };
    const std::int32_t group = TqModelConversation::kGroup;
    const std::int32_t account = TqModelConversation::kPublicAccount;
    const Case cases[] = {
        // One line of text (35 wide, 16 high): the least bubble, 34.
        {"one line sent", textRow("hello"), false, false, group, 18 + 34, 35 + 26},
        {"one line received with time and name", textRow("hello", 2), true, false, group,
         18 + 38 + 19 + 34, 35 + 26},
        {"one line with divider", textRow("hello"), false, true, group, 18 + 46 + 34, 35 + 26},
        {"one line with time and divider", textRow("hello"), true, true, group, 18 + 38 + 46 + 34,
         35 + 26},
        // Three lines: 8 above and 8 below the text.
        {"three lines", textRow("one\ntwo\nsix"), false, false, group, 18 + 48 + 16, 21 + 26},
        {"link share is text", textRow("hello", 1, 3), false, false, group, 18 + 34, 35 + 26},
        // A picture (120 x 90) without and with a caption line.
        {"picture", tqMessageRow(1, 1, "me", "image/png"), false, false, group, 18 + 90 + 20,
         120 + 26},
        {"picture with a caption", tqMessageRow(10, 1, "me", "image/gif"), false, false, group,
         18 + (200 + 16) - 16 + 34 + 10, 200 + 26},
        // Articles: 200 x 100; centred in public accounts.
        {"article in a public account", tqMessageRow(2, 2, "u2"), false, false, account,
         18 + 19 + 100 + 12, 200 + 30},
        {"article in the other public account", tqMessageRow(2, 2, "u2"), false, false,
         TqModelConversation::kPublicAccountOther, 18 + 19 + 100 + 12, 200 + 30},
        {"article in a group", tqMessageRow(2, 2, "u2"), false, false, group, 18 + 19 + 100 + 12,
         200 + 36},
        {"mail in a public account", tqMessageRow(5, 1, "me"), false, false, account, 18 + 80 + 14,
         150 + 36},
        // Server notices: the bubble as measured, nothing added.
        {"group system", tqMessageRow(32, 2, "u2"), true, false, group, 18 + 38 + 30, 240},
        {"system links measured as text", textRow("hello", 2, 20), false, false, group, 18 + 16,
         35},
        // A class that measures nothing still gets the least bubble.
        {"card with the base's size", tqMessageRow(19, 1, "me"), false, false, group, 18 + 34, 26},
        {"no bubble", tqMessageRow(8, 2, "system"), true, false, group, 18 + 38, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sizes sizes;
        sizes.text(TqBubbleClass::kText);
        sizes.content(TqBubbleClass::kPicture, 120, 90);
        sizes.content(TqBubbleClass::kRichMedia, 200, 100);
        sizes.content(TqBubbleClass::kMail, 150, 80);
        sizes.content(TqBubbleClass::kGroupSystem, 240, 30);
        if (std::string(c.what) == "picture with a caption") {
            sizes.content(TqBubbleClass::kPicture, 200, 200, true);
        }
        sizes.text(TqBubbleClass::kLinkText);
        c.row->showTime = c.showTime;
        c.row->showBelowView = c.showBelowView;
        TqFakeBubbleDelegate table(kMessageSourceChat, c.dialogType);
        const double height =
            TqBubbleView::calcHeightWithTableView(500, *c.row, nullptr, &table, sizes.classes);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(c.row->msgHeight, c.height);
        EXPECT_EQ(c.row->msgWidth, c.width);
    }
}

TEST(TqBubbleView, ListHeightsShowTheNameAndTimeLineExceptForSystemRows) {
    struct Case {
        const char* what;
        int source;
        BubbleRow row;
        double height;
        double width;
        bool showTime;
    };
    const Case cases[] = {
        {"text in the history", kMessageSourceHistory, textRow("hello", 2), 44 + 19 + 16, 35, true},
        {"text in the favourites", kMessageSourceFavorites, textRow("hello"), 44 + 19 + 16, 35,
         true},
        {"document (list bubble)", kMessageSourceHistorySearch,
         tqMessageRow(1, 2, "u2", "application/pdf"), 44 + 19 + 20 + 60, 150 + 26, true},
        {"picture with a caption", kMessageSourceChatRecord, tqMessageRow(1, 2, "u2", "image/png"),
         44 + 19 + 90 + 16 + 8, 120, true},
        {"system row", kMessageSourceHistory, tqMessageRow(32, 2, "u2"), 44 + 30, 240, false},
        {"no bubble", kMessageSourceHistory, tqMessageRow(8, 2, "system"), 44, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sizes sizes;
        sizes.text(TqBubbleClass::kText);
        sizes.content(TqBubbleClass::kDocument, 150, 60);
        sizes.content(TqBubbleClass::kPicture, 120, 90, true);
        sizes.content(TqBubbleClass::kGroupSystem, 240, 30);
        // A system row drops a time header it had; a row without a bubble
        // keeps what it had.
        c.row->showTime = true;
        TqFakeBubbleDelegate table(c.source);
        EXPECT_EQ(
            TqBubbleView::calcHeightWithTableView(500, *c.row, nullptr, &table, sizes.classes),
            c.height);
        EXPECT_EQ(c.row->msgWidth, c.width);
        EXPECT_EQ(c.row->showTime, c.showTime);
    }
    // A received text without its time header gets it in a list.
    const auto row = textRow("hello", 2);
    Sizes sizes;
    sizes.text(TqBubbleClass::kText);
    TqFakeBubbleDelegate history(kMessageSourceHistory);
    TqBubbleView::calcHeightWithTableView(500, *row, nullptr, &history, sizes.classes);
    EXPECT_TRUE(row->showTime);
}

TEST(TqBubbleView, MaximumWidthBySourceWithAndWithoutATable) {
    struct Case {
        int source;
        std::optional<double> tableWidth;
        double maxWidth;
    };
    const Case cases[] = {
        {kMessageSourceChat, 500, 350},           {kMessageSourceHistory, 500, 280},
        {kMessageSourceHistorySearch, 500, 280},  {kMessageSourceChatRecord, 500, 280},
        {kMessageSourceFavorites, 500, 290},      {kMessageSourceChat, std::nullopt, 0},
        {kMessageSourceHistory, std::nullopt, 0}, {kMessageSourceFavorites, std::nullopt, -210},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        Sizes sizes;
        sizes.content(TqBubbleClass::kCard, 10, 10);
        TqFakeBubbleDelegate table(c.source);
        TqBubbleView::calcHeightWithTableView(c.tableWidth, *tqMessageRow(19), nullptr, &table,
                                              sizes.classes);
        ASSERT_EQ(sizes.maxWidths.size(), 1u);
        EXPECT_DOUBLE_EQ(sizes.maxWidths[0], c.maxWidth);
    }
}

TEST(TqBubbleView, WidthAndHeightAreRoundedUpToWholePoints) {
    Sizes sizes;
    sizes.content(TqBubbleClass::kCard, 100.2, 40.3);
    TqFakeBubbleDelegate table;
    const auto row = tqMessageRow(19);
    // 18 + (40.3 + 20) = 78.3; 100.2 + 26 = 126.2.
    EXPECT_EQ(TqBubbleView::calcHeightWithTableView(500, *row, nullptr, &table, sizes.classes), 79);
    EXPECT_EQ(row->msgWidth, 127);
    // A whole value stays.
    Sizes whole;
    whole.content(TqBubbleClass::kCard, 100, 40);
    const auto other = tqMessageRow(19);
    EXPECT_EQ(TqBubbleView::calcHeightWithTableView(500, *other, nullptr, &table, whole.classes),
              78);
    EXPECT_EQ(other->msgWidth, 126);
}

TEST(TqBubbleView, TheCacheAnswersWithoutAskingTheClass) {
    Sizes sizes;
    sizes.text(TqBubbleClass::kText);
    TqFakeBubbleDelegate table;
    const auto row = textRow("hello");
    EXPECT_EQ(TqBubbleView::calcHeightWithTableView(500, *row, nullptr, &table, sizes.classes), 52);
    // Another width, even: the cached height holds until the table clears it.
    EXPECT_EQ(TqBubbleView::calcHeightWithTableView(100, *row, nullptr, &table, sizes.classes), 52);
    EXPECT_EQ(sizes.calls, 1);
    // Cleared, the row is measured again on the same laid-out text.
    const auto* text = row->dispHyperString.get();
    row->msgHeight = 0;
    EXPECT_EQ(TqBubbleView::calcHeightWithTableView(50, *row, nullptr, &table, sizes.classes), 52);
    EXPECT_EQ(sizes.calls, 2);
    EXPECT_EQ(row->dispHyperString.get(), text);
}

std::vector<std::string>& errorLines() {
    static std::vector<std::string> lines;
    return lines;
}

TEST(TqBubbleView, TimeHeaderAndDividerTogglesAdjustACachedHeightOnly) {
    const auto row = textRow("secret words");
    row->msgHeight = 52;
    row->showTime = true;
    TqBubbleView::calcHeightShowTimeWithData(*row);
    EXPECT_EQ(row->msgHeight, 90);
    row->showBelowView = true;
    TqBubbleView::calcHeightShowBelowViewWithData(*row);
    EXPECT_EQ(row->msgHeight, 136);
    row->showTime = false;
    TqBubbleView::calcHeightShowTimeWithData(*row);
    row->showBelowView = false;
    TqBubbleView::calcHeightShowBelowViewWithData(*row);
    EXPECT_EQ(row->msgHeight, 52);

    // Never measured: nothing changes, one error line each, without the
    // message's text.
    errorLines().clear();
    QrLog::setLineSink([](int level, const char*, int, const char*, std::string_view message) {
        if (level == 1) {
            errorLines().emplace_back(message);
        }
    });
    const auto fresh = textRow("secret words");
    fresh->userMsg->serverId = 7001;
    fresh->showTime = true;
    TqBubbleView::calcHeightShowTimeWithData(*fresh);
    fresh->showBelowView = true;
    TqBubbleView::calcHeightShowBelowViewWithData(*fresh);
    QrLog::setLineSink(nullptr);
    EXPECT_EQ(fresh->msgHeight, 0);
    ASSERT_EQ(errorLines().size(), 2u);
    EXPECT_EQ(errorLines()[0].rfind("calcHeightShowTime:", 0), 0u);
    EXPECT_EQ(errorLines()[1].rfind("calcHeightShowBelow:", 0), 0u);
    for (const auto& line : errorLines()) {
        EXPECT_NE(line.find("7001"), std::string::npos);
        EXPECT_EQ(line.find("secret"), std::string::npos);
    }
}

TEST(TqBubbleView, Predicates) {
    // The centred article: content type 2 in dialog types 3 and 4 only.
    EXPECT_TRUE(TqBubbleView::isCenterMessageShow(2, 3));
    EXPECT_TRUE(TqBubbleView::isCenterMessageShow(2, 4));
    EXPECT_FALSE(TqBubbleView::isCenterMessageShow(2, 0));
    EXPECT_FALSE(TqBubbleView::isCenterMessageShow(5, 3));
    EXPECT_FALSE(TqBubbleView::isCenterMessageShow(*tqMessageRow(2)->userMsg, nullptr));

    auto groupReceived = tqMessageRow(0, 2, "u2");
    EXPECT_TRUE(TqBubbleView::isShowNameWithData(*groupReceived));
    EXPECT_FALSE(TqBubbleView::isShowNameWithData(*tqMessageRow(0, 1)));
    groupReceived->userMsg->messageType = 1;
    EXPECT_FALSE(TqBubbleView::isShowNameWithData(*groupReceived));

    const auto account =
        TqFakeBubbleDelegate(1, TqModelConversation::kPublicAccount).conversation();
    const auto group = TqFakeBubbleDelegate().conversation();
    EXPECT_FALSE(TqBubbleView::isShowPhotoWithData(*tqMessageRow(5), group));
    EXPECT_FALSE(TqBubbleView::isShowPhotoWithData(*tqMessageRow(27), group));
    EXPECT_FALSE(TqBubbleView::isShowPhotoWithData(*tqMessageRow(2), account));
    EXPECT_TRUE(TqBubbleView::isShowPhotoWithData(*tqMessageRow(2), group));
    EXPECT_TRUE(TqBubbleView::isShowPhotoWithData(*tqMessageRow(0), account));

    int listClasses = 0;
    for (int i = 0; i <= static_cast<int>(TqBubbleClass::kGroupSystem); ++i) {
        listClasses += TqBubbleView::isHistoryMsgShowBubbleWithClass(static_cast<TqBubbleClass>(i));
    }
    EXPECT_EQ(listClasses, 5);
    EXPECT_TRUE(TqBubbleView::isHistoryMsgShowBubbleWithClass(TqBubbleClass::kMsgRecord));
    EXPECT_FALSE(TqBubbleView::isHistoryMsgShowBubbleWithClass(TqBubbleClass::kPicture));
}

TEST(TqBubbleView, InsetsBySourceDirectionAndContentType) {
    struct Case {
        const char* what;
        int source;
        std::int32_t dialogType;
        BubbleRow row;
        TqBubbleInsets insets;
    };
    const std::int32_t group = TqModelConversation::kGroup;
    const std::int32_t account = TqModelConversation::kPublicAccount;
    auto withFlags = [](BubbleRow row, bool time, bool divider) {
        row->showTime = time;
        row->showBelowView = divider;
        return row;
    };
    const Case cases[] = {
        {"text sent", 1, group, tqMessageRow(0, 1), {10, 16, 10, 10, 9, 1}},
        {"text received with time",
         1,
         group,
         withFlags(tqMessageRow(0, 2, "u2"), true, false),
         {16, 10, 10, 10, 47, 2}},
        {"text with time and divider",
         1,
         group,
         withFlags(tqMessageRow(0, 1), true, true),
         {10, 16, 10, 10, 93, 1}},
        {"text with divider",
         1,
         group,
         withFlags(tqMessageRow(0, 1), false, true),
         {10, 16, 10, 10, 55, 1}},
        {"article centred", 1, account, tqMessageRow(2, 2, "u2"), {15, 15, 12, 10, 9, 2}},
        {"article received in a group", 1, group, tqMessageRow(2, 2, "u2"), {21, 15, 12, 10, 9, 2}},
        {"article sent in a group", 1, group, tqMessageRow(2, 1), {15, 21, 12, 10, 9, 1}},
        {"mail received", 1, account, tqMessageRow(5, 2, "u2"), {21, 15, 14, 10, 9, 2}},
        {"document in the history",
         2,
         group,
         tqMessageRow(1, 1, "me", "application/pdf"),
         {16, 10, 10, 10, 22, 2}},
        {"text in the favourites",
         8,
         group,
         withFlags(tqMessageRow(0, 1), true, true),
         {0, 0, 0, 0, 22, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TqFakeBubbleDelegate table(c.source, c.dialogType);
        EXPECT_EQ(
            TqBubbleView::bubbleInsets(*c.row, &table, TqBubbleView::bubbleClassWithData(*c.row)),
            c.insets);
    }
}

TEST(TqBubbleView, EveryViewRequestMakesANewBubbleOfTheRowsClass) {
    TqBubbleClasses classes;
    int built = 0;
    classes.setBuildFunction(TqBubbleClass::kText, [&built] {
        ++built;
        return new TqBubbleView;
    });
    TqFakeBubbleDelegate table;
    const auto row = textRow("hello");
    std::unique_ptr<TqBubbleView> first(
        TqBubbleView::bubbleViewWithTableView(row, table.conversation(), nullptr, &table, classes));
    std::unique_ptr<TqBubbleView> second(
        TqBubbleView::bubbleViewWithTableView(row, table.conversation(), nullptr, &table, classes));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(built, 2);
    EXPECT_EQ(first->delegate(), &table);
    EXPECT_EQ(first->uiModelMsg(), row);
    EXPECT_EQ(first->bubbleClass(), TqBubbleClass::kText);
    EXPECT_EQ(first->contentLeftOffset(), 10);
    // Classes without a build function of their own get the base bubble.
    std::unique_ptr<TqBubbleView> card(TqBubbleView::bubbleViewWithTableView(
        tqMessageRow(19), table.conversation(), nullptr, &table, classes));
    EXPECT_NE(card, nullptr);
    // No bubble for a row without a class.
    EXPECT_EQ(TqBubbleView::bubbleViewWithTableView(tqMessageRow(8), table.conversation(), nullptr,
                                                    &table, classes),
              nullptr);
    // The bubble holds its row weakly.
    std::weak_ptr<TqUserMsgUIModel> kept = row;
    EXPECT_EQ(first->uiModelMsg().get(), kept.lock().get());
}

}  // namespace
