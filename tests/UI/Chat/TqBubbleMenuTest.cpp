#include <gtest/gtest.h>

#include <QtCore/QStringList>

#include <string>
#include <vector>

#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "UI/Chat/Bubble/TqBubbleDelegate.h"
#include "UI/Chat/Bubble/TqBubbleMenu.h"

namespace {

// A received, sent text "hi" of a single chat, changed step by step.
struct MenuMsg {
    std::int32_t contentType = TqModelUserMessage::kContentText;
    std::string mime;
    std::int32_t direction = 2;
    std::int32_t sendingState = 0;
    std::int32_t category = 0;
    std::int32_t messageType = TqModelUserMessage::kMessageSingle;
    std::string text = "hi";
    std::string dialogId = "u2@a.example";

    MenuMsg& type(std::int32_t v, std::string m = {}) {
        contentType = v;
        mime = std::move(m);
        return *this;
    }
    MenuMsg& own() {
        direction = 1;
        return *this;
    }
    MenuMsg& state(std::int32_t v) {
        sendingState = v;
        return *this;
    }
    MenuMsg& cat(std::int32_t v) {
        category = v;
        return *this;
    }
    MenuMsg& group() {
        messageType = TqModelUserMessage::kMessageGroup;
        dialogId = "Qun-1@a.example";
        return *this;
    }
    MenuMsg& favourite() {
        messageType = 4;
        return *this;
    }
    MenuMsg& noText() {
        text.clear();
        return *this;
    }
};

enum Where { kInside, kBeside, kAvatar, kMultiSelect, kMultiSelectAvatar, kSystemBubble };

TqBubbleMenuPlace menuAt(int source, Where where = kInside) {
    TqBubbleMenuPlace place;
    place.source = source;
    place.insideBubble = where != kBeside;
    place.onAvatar = where == kAvatar || where == kMultiSelectAvatar;
    place.multiSelect = where == kMultiSelect || where == kMultiSelectAvatar;
    place.groupSystemBubble = where == kSystemBubble;
    return place;
}

TqModelUserMessage make(const MenuMsg& m) {
    TqModelUserMessage message;
    message.contentType = m.contentType;
    if (!m.mime.empty()) {
        message.mimeType = m.mime;
    }
    message.direction = m.direction;
    message.sendingState = m.sendingState;
    message.category = m.category;
    message.messageType = m.messageType;
    if (!m.text.empty()) {
        message.message = m.text;
    }
    message.dialogId = m.dialogId;
    return message;
}

QString menuTitles(const std::vector<TqBubbleMenuItem>& items) {
    QStringList out;
    for (const auto item : items) {
        out << tq::bubbleMenuTitle(item);
    }
    return out.join(',');
}

QString menuTitles(const std::vector<TqAvatarMenuItem>& items) {
    QStringList out;
    for (const auto item : items) {
        out << tq::avatarMenuTitle(item);
    }
    return out.join(',');
}

using Kind = TqBubbleMenuPlan::Kind;
constexpr auto kFile = TqModelUserMessage::kContentFile;

TEST(BubbleMenu, ItemsByContentDirectionStateMimeAndCategory) {
    struct Case {
        const char* what;
        MenuMsg message;
        QString expected;
        bool askManager;
    };
    const Case cases[] = {
        {"received text", MenuMsg(), "复制,回复,转发,收藏,删除,更多", false},
        {"own sent text", MenuMsg().own(), "复制,回复,转发,撤回,收藏,删除,更多", false},
        {"own failed text", MenuMsg().own().state(-2), "复制,重发,收藏,删除,更多", false},
        {"own text still sending", MenuMsg().own().state(1), "复制,收藏,删除,更多", false},
        {"received voice", MenuMsg().type(kFile, "voice").noText(), "回复,收藏,删除,更多", false},
        {"received pdf", MenuMsg().type(kFile, "application/pdf").noText(),
         "回复,转发,保存到我的文档,收藏,删除,更多", false},
        {"received mail", MenuMsg().type(TqModelUserMessage::kContentMail), "", false},
        {"own mail", MenuMsg().type(TqModelUserMessage::kContentMail).own(), "撤回", false},
        {"received article", MenuMsg().type(TqModelUserMessage::kContentRichMedia),
         "转发,删除,更多", false},
        {"own notice category", MenuMsg().own().cat(1), "复制,回复,删除,更多", false},
        {"own location report", MenuMsg().own().cat(9), "复制,回复,转发,删除,更多", false},
        {"own meeting (category 7) revocable", MenuMsg().own().cat(7), "复制,回复,撤回,删除,更多",
         false},
        {"group text asks for the role", MenuMsg().group(), "复制,回复,转发,收藏,删除,更多", true},
        {"failed group text asks nothing", MenuMsg().own().state(-2).group(),
         "复制,重发,收藏,删除,更多", false},
        {"picture outside its pictures: no copy without text",
         MenuMsg().type(kFile, "image/png").noText(), "回复,转发,收藏,删除,更多", false},
    };
    for (const auto& c : cases) {
        const auto plan = tq::bubbleMenuPlan(make(c.message), {});
        EXPECT_EQ(plan.kind, Kind::kItems) << c.what;
        EXPECT_EQ(menuTitles(plan.items), c.expected) << c.what;
        EXPECT_EQ(plan.askGroupManager, c.askManager) << c.what;
    }
}

TEST(BubbleMenu, PictureUnderThePointerOffersItsCopyAndSave) {
    const MenuMsg picture = MenuMsg().type(kFile, "image/png").noText();
    const MenuMsg gif =
        MenuMsg().type(TqModelUserMessage::kContentAnimatedFace, "image/gif").noText();
    TqBubbleMenuPlace under;
    under.pictureIndex = 0;
    for (const auto& m : {picture, gif}) {
        const auto plan = tq::bubbleMenuPlan(make(m), under);
        EXPECT_EQ(menuTitles(plan.items), "复制,另存为...,回复,转发,收藏,删除,更多");
        EXPECT_EQ(plan.items.front(), TqBubbleMenuItem::kImageCopy);
    }
    // A pdf has no picture grid: the index means nothing.
    const auto pdf =
        tq::bubbleMenuPlan(make(MenuMsg().type(kFile, "application/pdf").noText()), under);
    EXPECT_EQ(menuTitles(pdf.items), "回复,转发,保存到我的文档,收藏,删除,更多");
}

TEST(BubbleMenu, WhereTheClickLandedAndWhichTable) {
    struct Case {
        const char* what;
        TqBubbleMenuPlace place;
        Kind kind;
        QString items;
    };
    const Case cases[] = {
        {"multi-select", menuAt(kMessageSourceChat, kMultiSelect), Kind::kNone, ""},
        {"multi-select on the avatar", menuAt(kMessageSourceChat, kMultiSelectAvatar), Kind::kNone,
         ""},
        {"avatar in the chat", menuAt(kMessageSourceChat, kAvatar), Kind::kAvatar, ""},
        {"avatar in the chat record", menuAt(kMessageSourceChatRecord, kAvatar), Kind::kAvatar, ""},
        {"beside the bubble in the chat", menuAt(kMessageSourceChat, kBeside), Kind::kNone, ""},
        {"beside the bubble in the history", menuAt(kMessageSourceHistory, kBeside), Kind::kItems,
         "复制,回复,转发,收藏,删除,更多"},
        {"beside the bubble in the history search", menuAt(kMessageSourceHistorySearch, kBeside),
         Kind::kItems, "复制,回复,转发,收藏,删除,更多"},
        {"chat record", menuAt(kMessageSourceChatRecord), Kind::kNone, ""},
        {"favourites", menuAt(kMessageSourceFavorites), Kind::kFavorites, "复制"},
        {"group system bubble", menuAt(kMessageSourceChat, kSystemBubble), Kind::kNone, ""},
    };
    for (const auto& c : cases) {
        const auto plan = tq::bubbleMenuPlan(make(MenuMsg()), c.place);
        EXPECT_EQ(plan.kind, c.kind) << c.what;
        EXPECT_EQ(menuTitles(plan.items), c.items) << c.what;
    }
    const auto article =
        tq::bubbleMenuPlan(make(MenuMsg().type(TqModelUserMessage::kContentRichMedia)),
                           menuAt(kMessageSourceFavorites));
    EXPECT_EQ(article.kind, Kind::kFavorites);
    EXPECT_TRUE(article.items.empty());
}

TEST(BubbleMenu, AvatarMenuBySourceDirectionAndDialog) {
    const MenuMsg groupReceived = MenuMsg().group();
    const MenuMsg groupOwn = MenuMsg().group().own();
    struct Case {
        const char* what;
        MenuMsg message;
        int source;
        QString expected;
    };
    const Case cases[] = {
        {"group, received, chat", groupReceived, kMessageSourceChat, "@此人,发私信,用户资料"},
        {"group, received, history", groupReceived, kMessageSourceHistory, "发私信,用户资料"},
        {"group, own", groupOwn, kMessageSourceChat, ""},
        {"single chat", MenuMsg(), kMessageSourceChat, ""},
        {"favourite text", MenuMsg().favourite(), kMessageSourceFavorites, "复制,转发,取消收藏"},
        {"favourite article", MenuMsg().type(TqModelUserMessage::kContentRichMedia).favourite(),
         kMessageSourceFavorites, "转发,取消收藏"},
        {"favourite mail", MenuMsg().type(TqModelUserMessage::kContentMail).favourite(),
         kMessageSourceFavorites, "取消收藏"},
        {"favourite voice", MenuMsg().type(kFile, "voice").noText(), kMessageSourceFavorites,
         "取消收藏"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(menuTitles(tq::avatarMenuItems(make(c.message), c.source)), c.expected) << c.what;
    }
}

}  // namespace
