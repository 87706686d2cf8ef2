/*
 * Exercises what a user can do with single rows: clicking, ticking, opening pictures, revoking,
 * replying, mentioning and using the avatar menu. The model runs on a fake table, owner and
 * services that record calls, and the tests hold back answers and give them by hand. Clicks take
 * one of two paths: in multi-select mode they tick rows, otherwise they go to the owner. Many
 * checks are about what must not happen, such as a click on a row without a view or an answer that
 * arrives after the model has gone.
 */
#include <gtest/gtest.h>

#include <QtGui/QAction>
#include <QtWidgets/QMenu>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "Platform/TqClock.h"
#include "UI/Chat/Table/TqChatMessageListBinding.h"
#include "UI/Chat/Table/TqChatMessageView.h"
#include "UI/Chat/TqChatMessageFakes.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

constexpr std::uint64_t kRowsTen = 1'700'000'040'000;

using RowsTable = TqChatMessageTableFixture;
using RowsRow = TqChatMessageView::Row;

// `count` messages a second apart, every row with a view.
void fill(RowsTable& t, int count) {
    // Ids start at 1 while rows start at 0, so row 5 holds message 6.
    std::vector<TqModelUserMessage> messages;
    for (int i = 1; i <= count; ++i) {
        messages.push_back(tqChatMessage(static_cast<std::uint64_t>(i), kRowsTen + i * 1000ULL));
    }
    t.add(messages);
    // The fake table takes from this list which rows have a view. Rows added after this call have
    // none until a test lists them.
    t.table.withViews.resize(static_cast<std::size_t>(count));
    std::iota(t.table.withViews.begin(), t.table.withViews.end(), 0);
    // Drops the operations logged while adding, so that a test sees just its own.
    t.table.take();
}

std::vector<bool> ticks(const RowsTable& t) {
    std::vector<bool> out;
    for (const auto& row : t.model->dataArray()) {
        out.push_back(row->bIfSelect);
    }
    return out;
}

QStringList rowMenuTitles(QMenu* menu) {
    QStringList out;
    for (QAction* action : menu->actions()) {
        out << action->text();
    }
    return out;
}

void trigger(QMenu* menu, const QString& title) {
    for (QAction* action : menu->actions()) {
        if (action->text() == title) {
            action->trigger();
            return;
        }
    }
    // Reached when no entry has the title. Without it, a renamed command would trigger nothing and
    // the checks on missing effects would still pass.
    ADD_FAILURE() << title.toStdString();
}

// Clicks are ignored for less than 2 ms after a drag ends: at 0 and 1999 microseconds nothing is
// ticked, at exactly 2000 the click counts. The virtual clock makes that edge exact, and
// multi-select mode makes an accepted click visible as a tick.
TEST(ChatMessageRows, ClickJustAfterADragIsIgnored) {
    TqScopedVirtualClock clock;
    RowsTable t;
    fill(t, 2);
    t.model->enterMultiSelectMode();
    t.model->noteDragEnded();
    t.model->clickRow(0);
    clock->advance(std::chrono::microseconds(1999));
    t.model->clickRow(0);
    EXPECT_EQ(ticks(t), (std::vector<bool>{false, false}));
    clock->advance(std::chrono::microseconds(1));
    t.model->clickRow(0);
    EXPECT_EQ(ticks(t), (std::vector<bool>{true, false}));
}

TEST(ChatMessageRows, ClicksThatReachNothing) {
    RowsTable t;
    fill(t, 3);
    auto system = tqChatMessage(9, kRowsTen + 9000);
    system.sender = TqModelUserMessage::kSystemSender;
    t.add({system});
    // Row 2 loses its view. Row 3, the system message, has one, so a click on it is refused
    // because of its sender and not for lack of a view.
    t.table.withViews = {0, 1, 3};
    t.model->enterMultiSelectMode();
    // Negative, the closing row, a row without a view, a system message.
    for (const int row : {-1, 4, 2, 3}) {
        t.model->clickRow(row);
    }
    // Ticking directly, without a click, must refuse the system message too.
    t.model->multiSelectMessage(t.model->dataArray()[3]);
    EXPECT_EQ(ticks(t), (std::vector<bool>{false, false, false, false}));
    EXPECT_TRUE(t.model->arraySelection().empty());
    // Outside multi-select mode the owner gets the click, but a row without a view is still
    // skipped: of rows 2 and 1, just 1 arrives.
    t.model->quitMessageMultiSelect();
    t.model->clickRow(2);
    t.model->clickRow(1);
    EXPECT_EQ(t.owner.clicked, (std::vector<int>{1}));
}

// Rows 0 to 99 fill the limit. One more tick shows the toast and must leave the row unticked and
// undrawn, which is why the log is emptied just before it.
TEST(ChatMessageRows, TickingStopsAtOneHundredRowsWithItsToast) {
    RowsTable t;
    fill(t, 102);
    t.model->enterMultiSelectMode();
    for (int row = 0; row < 100; ++row) {
        t.model->clickRow(row);
    }
    ASSERT_EQ(t.model->arraySelection().size(), 100U);
    t.table.take();

    t.model->clickRow(100);
    EXPECT_EQ(t.table.toasts, (std::vector<std::string>{"选择失败，一次最多勾选100条消息"}));
    EXPECT_FALSE(t.model->dataArray()[100]->bIfSelect);
    EXPECT_TRUE(t.table.take().empty());

    // Unticking is always allowed and makes room for one more.
    t.model->clickRow(5);
    // Unticking row 5 leaves 99, so row 101 fits and the count is back at 100.
    t.model->clickRow(101);
    EXPECT_EQ(t.table.take(), (std::vector<std::string>{"refresh 5", "refresh 101"}));
    EXPECT_EQ(t.model->arraySelection().size(), 100U);
    EXPECT_FALSE(t.model->dataArray()[5]->bIfSelect);
    // The selection is kept in the order of ticking, so the newest tick is at the back.
    EXPECT_EQ(t.model->arraySelection().back(), t.model->dataArray()[101]);
    EXPECT_EQ(t.owner.clicked, std::vector<int>{});
}

// Resource ids are built as message id, dash, picture number, so pictureMessage(4, 3) holds 4-0,
// 4-1 and 4-2, and the tests can read a picture's origin from its id.
TqModelUserMessage pictureMessage(std::uint64_t id, int pictures) {
    auto m = tqChatMessage(id, kRowsTen + id * 1000);
    m.contentType = TqModelUserMessage::kContentFile;
    m.message.reset();
    m.mimeType = "image/png";
    std::vector<TqModelAttachmentFile> list;
    for (int i = 0; i < pictures; ++i) {
        const std::string name = std::to_string(id) + "-" + std::to_string(i);
        list.emplace_back(name + ".png", name, "image/png");
    }
    m.setAttachmentFileList(list);
    return m;
}

TEST(ChatMessageRows, PictureViewerGetsEveryPictureOfTheTableFromTheClickedOne) {
    RowsTable t;
    t.add({pictureMessage(1, 2), tqChatMessage(2, kRowsTen + 2000), pictureMessage(3, 1),
           pictureMessage(4, 3), pictureMessage(5, 1)});
    // The index given is the place within the clicked message, and the viewer needs the place in
    // the whole list. Messages 1 and 3 bring 2 + 1 pictures before message 4, so its picture 1 is
    // at 3 + 1 = 4. The text message adds none.
    t.model->imageClicked(t.model->dataArray()[3], 1);
    ASSERT_EQ(t.services->viewer.size(), 1U);
    const auto& ask = t.services->viewer.front();
    std::vector<std::string> ids;
    for (const auto& file : ask.pictures) {
        ids.push_back(file.resourceId.value_or(""));
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"1-0", "1-1", "3-0", "4-0", "4-1", "4-2", "5-0"}));
    EXPECT_EQ(ask.index, 4U);
    EXPECT_EQ(ids[ask.index], "4-1");
    EXPECT_EQ(ask.title, "Li");

    // A message the table does not hold: its pictures first, then all rows'.
    auto stranger = std::make_shared<TqUserMsgUIModel>();
    stranger->userMsg = std::make_shared<TqModelUserMessage>(pictureMessage(99, 1));
    t.model->imageClicked(stranger, 0);
    // Its one picture is followed by the table's 7, and the index counts from the front of its own
    // pictures.
    EXPECT_EQ(t.services->viewer.back().pictures.size(), 8U);
    EXPECT_EQ(t.services->viewer.back().index, 0U);
}

TEST(ChatMessageRows, RevokeShowsOnlyAFailureWithItsReason) {
    RowsTable t;
    fill(t, 1);
    const RowsRow row = t.model->dataArray()[0];
    // One request for each of the cases below. The row is the same each time, and a revoke still
    // waiting for its answer does not block the next.
    for (int i = 0; i < 4; ++i) {
        t.model->revokeMessage(row);
    }
    ASSERT_EQ(t.services->revokes.size(), 4U);
    EXPECT_EQ(t.services->revokes[0].first.msgId, 1U);
    // Success shows nothing, a failure without a reason shows nothing either, and only the third
    // answer, with its reason, reaches the toast.
    t.services->revokes[0].second(0, std::nullopt);
    t.services->revokes[1].second(-5, std::nullopt);
    t.services->revokes[2].second(-5, std::string("超过可撤回时间"));
    EXPECT_EQ(t.table.toasts, (std::vector<std::string>{"超过可撤回时间"}));
    // Even the successful answer leaves the row in place: the model does not remove it on its own.
    EXPECT_EQ(t.model->numberOfData(), 1);
    // An answer after the table went does nothing.
    auto late = std::move(t.services->revokes[3].second);
    t.model.reset();
    late(-5, std::string("late"));
    EXPECT_EQ(t.table.toasts.size(), 1U);
}

TEST(ChatMessageRows, ReplyQuoteGoesToTheInputElseOpensTheChat) {
    RowsTable t;
    auto m = tqChatMessage(1, kRowsTen);
    m.message = "你好";
    t.add({m});
    const RowsRow row = t.model->dataArray()[0];
    t.model->replyMessage(row);
    // Only the start, with the marker and the sender's name, and the end, with the quoted text,
    // are compared. What stands between them is left open.
    EXPECT_TRUE(t.owner.input.starts_with(" \n\n【引文】\nLi   ")) << t.owner.input;
    EXPECT_TRUE(t.owner.input.ends_with("\n你好"));
    EXPECT_TRUE(t.services->opened.empty());

    t.owner.withInput = false;
    t.model->replyMessage(row);
    ASSERT_EQ(t.services->opened.size(), 1U);
    const auto& open = t.services->opened.front();
    EXPECT_EQ(open.dialogId, "u2@a.example");
    EXPECT_EQ(open.dialogType, TqModelConversation::kSinglePerson);
    EXPECT_EQ(open.name, "Li");
    EXPECT_EQ(open.photoResId, "p-Li");
    EXPECT_TRUE(open.isNeedScrollToVisible);
    // Without an input the first quote is still in owner.input, so this compares both ways of
    // replying: the opened chat gets the very same text.
    EXPECT_EQ(open.message, t.owner.input);

    // A nameless sender gives no quote at all.
    RowsTable nameless(TqModelConversation::kSinglePerson, kMessageSourceHistory, "");
    nameless.add({m});
    nameless.model->replyMessage(nameless.model->dataArray()[0]);
    EXPECT_TRUE(nameless.owner.input.empty());
    EXPECT_TRUE(nameless.services->opened.empty());
}

TEST(ChatMessageRows, MentionOfASender) {
    RowsTable t;
    const std::pair<std::string, std::string> cases[] = {
        {"李娜", "@李娜 "}, {"@all", "@all "}, {"", ""}};
    for (const auto& [name, expected] : cases) {
        t.owner.input.clear();
        // The row may be null because the name alone makes the mention. A name that already starts
        // with @ gets no second one, and an empty name gives no text at all.
        t.model->atMessageSender(nullptr, name);
        EXPECT_EQ(t.owner.input, expected) << name;
    }
}

TEST(ChatMessageRows, AvatarMenuOfAGroupMemberAndItsCommands) {
    RowsTable t(TqModelConversation::kGroup);
    auto m = tqChatMessage(1, kRowsTen, 11, 2, "Qun-7@a.example");
    m.sender = "u9";
    t.add({m});
    t.table.withViews = {0};
    const RowsRow row = t.model->dataArray()[0];
    // The caller owns the returned menu, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(t.model->menuForMessageHead(row));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(rowMenuTitles(menu.get()), (QStringList{"@此人", "发私信", "用户资料"}));
    EXPECT_EQ(menu->title(), "Qun-7@a.example");
    menu->popup(QPoint(0, 0));
    tqUiDrain();
    EXPECT_TRUE(menu->grab().save(
        tqUiScreenshotPath(QStringLiteral("chat"), QStringLiteral("avatar-menu"))));
    menu->hide();

    TqModelGroupMember member;
    member.name = "王芳";
    member.photoResId = "ph9";
    const auto answer = [&] {
        // Takes the waiting requests out of the list before calling back, so a callback that asks
        // again adds to a fresh list instead of the one being walked.
        auto asks = std::exchange(t.services->memberAsks, {});
        for (auto& [who, cb] : asks) {
            EXPECT_EQ(who, "u9");
            cb(member);
        }
    };
    // Drops requests left from the steps above, so that each answer() below serves just the
    // command before it.
    t.services->memberAsks.clear();
    trigger(menu.get(), "@此人");
    answer();
    EXPECT_EQ(t.owner.input, "@王芳 ");

    trigger(menu.get(), "发私信");
    answer();
    ASSERT_EQ(t.services->opened.size(), 1U);
    EXPECT_EQ(t.services->opened[0].dialogId, "u9");
    EXPECT_EQ(t.services->opened[0].dialogType, TqModelConversation::kSinglePerson);
    EXPECT_EQ(t.services->opened[0].name, "王芳");
    EXPECT_EQ(t.services->opened[0].photoResId, "ph9");

    trigger(menu.get(), "用户资料");
    answer();
    EXPECT_EQ(t.services->cards, (std::vector<std::string>{"u9 王芳"}));

    // With true the click opens the private chat directly, as the menu's second command does. With
    // false it would show the user card.
    t.model->messageHeadClicked(row, true);
    answer();
    EXPECT_EQ(t.services->opened.size(), 2U);

    // An unresolved sender does nothing.
    member.name.reset();
    t.model->messageHeadClicked(row, false);
    t.model->messageHeadClicked(row, true);
    answer();
    EXPECT_EQ(t.services->cards.size(), 1U);
    EXPECT_EQ(t.services->opened.size(), 2U);

    // An own message or a single chat has no avatar menu.
    auto own = tqChatMessage(2, kRowsTen + 1, 12, 1, "Qun-7@a.example");
    t.add({own});
    EXPECT_EQ(t.model->menuForMessageHead(t.model->dataArray()[1]), nullptr);
}

}  // namespace

namespace {

// The last bar divides name from photo, so a name may contain bars itself: "a|b|ph2" gives "a|b"
// and "ph2". Without a bar the whole text is the name and the photo is empty.
TEST(ChatMessageRows, ChatRecordSenderSplitsAtTheLastBar) {
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"李娜|ph1", "李娜", "ph1"},
        {"李娜|", "李娜", ""},
        {"a|b|ph2", "a|b", "ph2"},
        {"李娜", "李娜", ""},
    };
    for (const auto& [text, name, photo] : cases) {
        EXPECT_EQ(TqChatMessageListBinding::splitSenderNameAndPhoto(text),
                  std::make_pair(name, photo))
            << text;
    }
}

}  // namespace

namespace {

// A row that grows pushes the rows below it down. If the last message was in view, the table must
// scroll to the bottom again after the new height is noted and the row redrawn. If it was not, the
// user is reading further up and the position is left alone.
TEST(ChatMessageRows, AGrownRowKeepsTheBottomOnlyWhenItShowed) {
    struct Case {
        std::pair<int, int> inView;
        std::vector<std::string> ops;
    };
    // With three messages the last one is row 2, so {1, 2} shows the end and {0, 1} does not.
    const Case cases[] = {
        {{1, 2}, {"height 1", "refresh 1", "bottom"}},
        {{0, 1}, {"height 1", "refresh 1"}},
    };
    for (const auto& c : cases) {
        RowsTable t;
        fill(t, 3);
        t.table.inView = c.inView;
        t.model->messageContentSizeChanged(t.model->dataArray()[1]);
        EXPECT_EQ(t.table.take(), c.ops);
    }
    RowsTable t;
    fill(t, 1);
    // A row the table does not hold has no index, so no height is noted and nothing is redrawn.
    t.model->messageContentSizeChanged(std::make_shared<TqUserMsgUIModel>());
    EXPECT_TRUE(t.table.take().empty());
}

}  // namespace
