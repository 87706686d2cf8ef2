/*
 * Checks the pure rules behind the history window, which need neither a window nor services: its
 * placement, the header's texts and search box, the looks of its tabs, the names of the tables
 * that can own the tool bar, and the request an avatar click sends. Most run as tables of inputs
 * and expected results. Absent names, missing screens and unknown identifiers are included because
 * each has a defined fallback.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "UI/ChatHistory/TqChatHistoryWindowRules.h"

using namespace tq::historywindow;

TEST(TqChatHistoryWindowRules, PlacementCentredOnTheKeyWindowKeptOnItsScreen) {
    const QRect screen(0, 25, 1440, 875);
    const QRect primary(0, 25, 1440, 875);
    const QSize window(720, 600);
    struct Case {
        const char* what;
        std::optional<QRect> key;
        QPoint expected;
    };
    // For a window of 720 by 600 the first case gives x = 200 + (1000 - 720) / 2 = 340 and y = 100
    // + 700 - 600 = 200. On the right, 1200 - 60 = 1140 is cut to 1440 - 720 = 720. The short key
    // window would give y = 60 + 300 - 600 = -240, which is raised to the screen's top, 25.
    // Without a key window the lower left corner counts: 25 + 875 - 600 = 300.
    const Case cases[] = {
        {"centred, bottoms aligned", QRect(200, 100, 1000, 700), {340, 200}},
        {"clamped at the left", QRect(-300, 100, 600, 700), {0, 200}},
        {"clamped at the right", QRect(1200, 100, 600, 700), {720, 200}},
        {"a shorter key window keeps the title on screen", QRect(400, 60, 800, 300), {440, 25}},
        {"no key window: the primary screen's corner", std::nullopt, {0, 300}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(placement(c.key, screen, primary, window), c.expected) << c.what;
    }
    EXPECT_EQ(placement(std::nullopt, {}, {}, window), QPoint(0, 0)) << "no screen at all";
}

TEST(TqChatHistoryWindowRules, SearchBoxCountedFromTheHeadersBottom) {
    // The box keeps 27 points below it: 29 + 24 + 27 = 80, and for a header of 100 its top moves
    // to 49.
    EXPECT_EQ(searchFieldRect(80), QRect(320, 29, 190, 24));
    EXPECT_EQ(searchFieldRect(100), QRect(320, 49, 190, 24));
}

TEST(TqChatHistoryWindowRules, NameWithAndWithoutTheMemberCount) {
    struct Case {
        std::optional<std::string> name;
        std::int64_t count;
        QString expected;
    };
    // A count of 0 adds no brackets. An empty and an absent name both become \"...\", and a count
    // still follows it. The brackets are the full-width ones.
    const Case cases[] = {
        {"研发部", 0, QStringLiteral("研发部")}, {"研发部", 12, QStringLiteral("研发部（12）")},
        {"", 0, QStringLiteral("...")},          {std::nullopt, 3, QStringLiteral("...（3）")},
        {"张三", 0, QStringLiteral("张三")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nameText(c.name, c.count), c.expected) << c.expected.toStdString();
    }
}

TEST(TqChatHistoryWindowRules, TabLooksAndToolOwners) {
    EXPECT_STREQ(tabLook(Tab::all, true).image, "chathistory_all_hover");
    EXPECT_STREQ(tabLook(Tab::all, false).image, "chathistory_all_normal");
    EXPECT_STREQ(tabLook(Tab::documents, true).image, "group_document_hover");
    EXPECT_STREQ(tabLook(Tab::documents, false).image, "group_document_normal");
    EXPECT_STREQ(tabLook(Tab::pictures, true).image, "input_toolbar_image_hover");
    EXPECT_STREQ(tabLook(Tab::pictures, false).image, "input_toolbar_image_normal");
    EXPECT_EQ(tabLook(Tab::pictures, true).text, QColor(48, 117, 212));
    // Compared as 8-bit values, where 0.4 is 102 of 255, so finer rounding inside QColor does not
    // matter.
    EXPECT_EQ(tabLook(Tab::all, false).text.rgb(), QColor::fromRgbF(0.4f, 0.4f, 0.4f).rgb());

    // Each identifier must lead back to its owner, since the tool bar's user is remembered by this
    // string.
    for (ToolOwner owner : {ToolOwner::all, ToolOwner::search, ToolOwner::locate}) {
        EXPECT_EQ(ownerOf(QString::fromLatin1(identifierOf(owner))), owner);
    }
    // The spelling is part of the contract: the window reports the same string when its locate
    // view shows the tool bar.
    EXPECT_STREQ(identifierOf(ToolOwner::locate), "TqHistoryLoacte");
    EXPECT_EQ(ownerOf(QString()), ToolOwner::locate) << "none names the locate view";
    EXPECT_EQ(ownerOf(QStringLiteral("other")), ToolOwner::locate);
}

TEST(TqChatHistoryWindowRules, EmptyTipAndTheAvatarsRequest) {
    EXPECT_EQ(emptyTip(true), QStringLiteral("暂无内容，向上拉取更多云端消息"));
    EXPECT_EQ(emptyTip(false), QStringLiteral("暂无内容"));

    TqModelConversation group;
    group.dialogId = "Qun-7@a.example";
    group.dialogType = TqModelConversation::kGroup;
    group.name = "研发部";
    group.photoResId = "p7";
    // The request copies the conversation's values and also asks for the entry to be scrolled into
    // view.
    const auto full = openRequest(group);
    EXPECT_EQ(full.dialogId, "Qun-7@a.example");
    EXPECT_EQ(full.name, "研发部");
    EXPECT_EQ(full.photoResId, "p7");
    EXPECT_EQ(full.dialogType, TqModelConversation::kGroup);
    EXPECT_TRUE(full.isNeedScrollToVisible);

    TqModelConversation bare;
    bare.dialogId = "u2@a.example";
    bare.dialogType = TqModelConversation::kSinglePerson;
    const auto partial = openRequest(bare);
    EXPECT_FALSE(partial.name.has_value()) << "absent values stay absent";
    EXPECT_FALSE(partial.photoResId.has_value());
    EXPECT_EQ(partial.dialogType, TqModelConversation::kSinglePerson);
}
