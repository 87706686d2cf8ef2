#include <gtest/gtest.h>

#include <QtGui/QImage>

#include <memory>

#include "UI/Chat/Bubble/TqBubbleView.h"
#include "UI/Chat/Table/TqChatMessageListBinding.h"
#include "UI/Chat/TqChatMessageFakes.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// Every text row 40 points of content; the base adds the rest.
TqBubbleClasses fixedSizes() {
    TqBubbleClasses classes;
    classes.setSizeFunction(TqBubbleClass::kText, [](TqUserMsgUIModel&, TqBubbleDelegate*, double,
                                                     double& width, double& height, const auto&) {
        width = std::max(width, 120.0);
        height += 40;
    });
    return classes;
}

TqMessagePage newestFirst(std::uint64_t newest, int count) {
    TqMessagePage page;
    for (int i = 0; i < count; ++i) {
        const std::uint64_t id = newest - static_cast<std::uint64_t>(i);
        // Two minutes apart: every row carries a time header.
        page.items.push_back(tqChatMessage(id, 1'700'000'000'000 + id * 120000, 1000 + id));
    }
    return page;
}

struct Shown {
    Shown()
        : conversation(
              tqChatConversation("u2@a.example", TqModelConversation::kSinglePerson, "Li")),
          owner(conversation),
          services(std::make_shared<TqFakeChatMessageServices>()),
          classes(fixedSizes()),
          binding(&list, &classes),
          model(&binding, conversation, kMessageSourceChat, &owner, services) {
        // The rows show the sender's name; a picture would be fetched
        // through the business core, which this process has not.
        conversation->conversationModel.photoResId.reset();
        list.resize(360, 400);
        binding.setModel(&model);
        list.show();
        tqUiDrain();
    }

    TqConversationItem conversation;
    TqFakeChatMessageOwner owner;
    std::shared_ptr<TqFakeChatMessageServices> services;
    TqBubbleClasses classes;
    TqMessageListView list;
    TqChatMessageListBinding binding;
    TqChatMessageView model;
};

TEST(ChatMessageListBinding, TheFirstPageOpensAtTheBottomWithTheClosingRow) {
    Shown s;
    s.model.fetchHistoryMsg();
    s.services->answer(newestFirst(100, 15));
    tqUiDrain();
    ASSERT_EQ(s.list.numberOfRows(), 16) << "15 messages and the closing row";
    const int closing = 15;
    EXPECT_EQ(s.list.rectOfRow(closing).height(), TqChatMessageView::kClosingRowHeight);
    EXPECT_EQ(s.list.rectOfRow(closing).bottom(), s.list.viewport()->height() - 1);
    EXPECT_EQ(s.list.viewAt(closing), nullptr);
    const auto [first, last] = s.list.rowsInView();
    EXPECT_EQ(last, closing);
    EXPECT_TRUE(s.model.needScrollToBottom());
    EXPECT_NE(dynamic_cast<TqBubbleView*>(s.list.viewAt(14)), nullptr);
    s.list.grab().save(tqUiScreenshotPath(QStringLiteral("chat"), QStringLiteral("message-table")));
}

TEST(ChatMessageListBinding, AnOlderPageInsertedAboveKeepsTheFirstVisibleRowInPlace) {
    Shown s;
    s.model.fetchHistoryMsg();
    s.services->answer(newestFirst(100, 15));
    tqUiDrain();
    s.list.scrollRowToTop(3);
    tqUiDrain();
    const int firstShown = s.list.rowsInView().first;
    const std::uint64_t firstId = s.model.dataArray()[firstShown]->userMsg->msgId;
    const int topOnScreen = s.list.rectOfRow(firstShown).top();

    s.model.fetchHistoryMsg();
    s.services->answer(newestFirst(85, 15));
    tqUiDrain();
    ASSERT_EQ(s.model.numberOfData(), 30);
    const int now = s.list.rowsInView().first;
    EXPECT_EQ(s.model.dataArray()[now]->userMsg->msgId, firstId);
    EXPECT_EQ(s.list.rectOfRow(now).top(), topOnScreen);

    // A time header handed on by a removal grows the next row by 38.
    const int before = s.list.rectOfRow(now + 1).height();
    s.model.dataArray()[now + 1]->showTime = false;
    s.model.dataArray()[now + 1]->msgHeight -= 38;
    s.list.noteHeightOfRowsChanged({now + 1});
    s.model.dataRemoveMessages({*s.model.dataArray()[now]->userMsg});
    tqUiDrain();
    EXPECT_EQ(s.list.rectOfRow(now).height(), before);
}

}  // namespace
