/*
 * Checks what the bubble context menu offers and what each item does, with the table and the
 * services replaced by recorders. A test builds a row and a bubble, opens the menu or runs an item
 * directly, and compares the recorded calls and toasts. Questions put to the services are held as
 * callbacks that the test answers later by index, which lets it change the menu or the clipboard
 * in between. Confirmations and save paths are answered at once, from values set beforehand.
 */
#include <gtest/gtest.h>

#include <QtCore/QMimeData>
#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QMenu>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "UI/Chat/Bubble/TqBubbleMenuActions.h"
#include "UI/Chat/Bubble/TqBubbleView.h"
#include "UI/Chat/Bubble/TqPasteboardImage.h"
#include "UI/Chat/Bubble/TqTextBubble.h"
#include "UI/Chat/TqBubbleFakes.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// Every call recorded; the answers wait until a test gives them.
class FakeMenuServices final : public TqBubbleMenuServices {
public:
    void isGroupManager(const std::string& dialogId, const Org&,
                        std::function<void(bool)> cb) override {
        calls.push_back("manager? " + dialogId);
        // Answers are indexed by request, so the second menu opened is answered through
        // managerAsks.at(1).
        managerAsks.push_back(std::move(cb));
    }
    void loadImage(const std::string& resId, const Org&, std::function<void(QImage)> cb) override {
        calls.push_back("load " + resId);
        imageAsks.push_back(std::move(cb));
    }
    void downloadResource(const std::string& resId, const std::string& path, const Org&,
                          StateCallback cb) override {
        calls.push_back("download " + resId + " " + path);
        stateAsks.push_back(std::move(cb));
    }
    void markDialogBeenRead(const std::string& dialogId, const Org&) override {
        calls.push_back("read " + dialogId);
    }
    void removeMessage(const TqModelUserMessage& m, const Org&) override {
        calls.push_back("remove " + std::to_string(m.msgId));
    }
    void deleteQunMessages(std::vector<TqModelUserMessage> m, const Org&,
                           StateCallback cb) override {
        // Records the first message only, and at() throws if the list is empty.
        calls.push_back("cloud " + std::to_string(m.at(0).msgId));
        stateAsks.push_back(std::move(cb));
    }
    void createFavorite(std::int64_t serverId, const std::string& domain, const Org&,
                        StateCallback cb) override {
        calls.push_back("favorite " + std::to_string(serverId) + " " + domain);
        // Downloads, cloud deletions, favourites and documents share stateAsks, so back() is the
        // latest request of whichever kind.
        stateAsks.push_back(std::move(cb));
    }
    void createDocument(const Org&, const std::string& resId, const std::string& name,
                        const std::string& mime, StateCallback cb) override {
        calls.push_back("document " + resId + " " + name + " " + mime);
        stateAsks.push_back(std::move(cb));
    }
    void forwardMessage(const TqModelUserMessage& m, const Org&, QWidget*) override {
        calls.push_back("forward " + std::to_string(m.msgId));
    }
    void confirm(const QString& message, const QString& info, QWidget*,
                 std::function<void(bool)> answer) override {
        calls.push_back("confirm " + message.toStdString() + " | " + info.toStdString());
        // Runs the caller's follow-up before returning, so calls made after a yes are recorded
        // right behind the question.
        answer(confirmAnswer);
    }
    void chooseSavePath(const std::string& name, QWidget*,
                        std::function<void(std::string)> chosen) override {
        calls.push_back("save as " + name);
        // An empty savePath, the default, is passed on as it is and plays the part of a dialog
        // closed without a choice.
        chosen(savePath);
    }
    void toast(const QString& text, QWidget*) override { toasts.push_back(text.toStdString()); }

    // Returns the calls so far and empties the list, so each expectation covers only what happened
    // since the last take(). Toasts and held callbacks stay, and their indexes keep counting.
    std::vector<std::string> take() { return std::exchange(calls, {}); }

    std::vector<std::string> calls;
    std::vector<std::string> toasts;
    std::vector<std::function<void(bool)>> managerAsks;
    std::vector<std::function<void(QImage)>> imageAsks;
    std::vector<StateCallback> stateAsks;
    bool confirmAnswer = true;
    std::string savePath;
};

std::shared_ptr<TqUserMsgUIModel> groupText(std::int32_t direction = 2) {
    auto row = tqMessageRow(TqModelUserMessage::kContentText, direction, "u2");
    // The local id and the server id differ on purpose, so a recorded call shows which one was
    // used: removal reports 7, a favourite reports 70.
    row->userMsg->msgId = 7;
    row->userMsg->serverId = 70;
    row->userMsg->dialogId = "Qun-1@a.example";
    row->userMsg->recordDomain = "a.example";
    row->userMsg->message = "你好 world";
    return row;
}

// A text bubble of the row, laid out as a table would.
std::unique_ptr<TqBubbleView> textBubble(const std::shared_ptr<TqUserMsgUIModel>& row,
                                         TqFakeBubbleDelegate& table) {
    // The height must be known before the resize below. The bubble gets no parent, so the
    // unique_ptr is its sole owner, and the table has to outlive it.
    TqBubbleView::calcHeightWithTableView(500, *row, nullptr, &table);
    std::unique_ptr<TqBubbleView> bubble(
        TqBubbleView::bubbleViewWithTableView(row, table.conversation(), nullptr, &table));
    bubble->resize(500, static_cast<int>(row->msgHeight));
    return bubble;
}

// Lists the titles in menu order, which lets a test check the position of an item as well as its
// presence.
QStringList actionTitles(const QMenu& menu) {
    QStringList out;
    for (const QAction* action : menu.actions()) {
        out << action->text();
    }
    return out;
}

// The menu is returned without waiting for the manager check, and the cloud item is added when a
// positive answer arrives. That answer can come while the menu is open, or after it has been
// destroyed.
TEST(BubbleMenuActions, CloudDeleteJoinsOnlyAMenuStillOpenForAManager) {
    FakeMenuServices services;
    TqFakeBubbleDelegate table;
    const auto row = groupText();
    auto bubble = textBubble(row, table);
    const QPoint inside = bubble->bkImageView()->geometry().center();

    std::unique_ptr<QMenu> menu(tq::bubbleContextMenu(*bubble, inside, services));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(actionTitles(*menu), (QStringList{"复制", "回复", "转发", "收藏", "删除", "更多"}));
    // Opening the menu asks one question, for this row's dialog, and has no other recorded effect.
    EXPECT_EQ(services.take(), (std::vector<std::string>{"manager? Qun-1@a.example"}));
    services.managerAsks.at(0)(true);
    EXPECT_EQ(actionTitles(*menu).back(), "云端删除");
    // The popup serves the screenshot; the title checks work on a menu that was never shown.
    menu->popup(QPoint(0, 0));
    tqUiDrain();
    EXPECT_TRUE(menu->grab().save(
        tqUiScreenshotPath(QStringLiteral("chat"), QStringLiteral("bubble-menu-manager"))));
    menu->hide();

    std::unique_ptr<QMenu> member(tq::bubbleContextMenu(*bubble, inside, services));
    // A negative answer adds nothing, so the last title is still the one the menu was built with.
    services.managerAsks.at(1)(false);
    EXPECT_EQ(actionTitles(*member).back(), "更多");

    std::unique_ptr<QMenu> closed(tq::bubbleContextMenu(*bubble, inside, services));
    // Destroys the menu while its question is open. The held callback must notice this, since
    // using a plain pointer to the menu would touch freed memory.
    closed.reset();
    services.managerAsks.at(2)(true);  // nothing to add to, nothing breaks

    // Beside the bubble in the chat pane, and in multi-select mode: none.
    EXPECT_EQ(tq::bubbleContextMenu(*bubble, QPoint(499, 1), services), nullptr);
    table.multiSelect = true;
    EXPECT_EQ(tq::bubbleContextMenu(*bubble, inside, services), nullptr);
}

TEST(BubbleMenuActions, MenuItemsReachTheTableAndTheBuses) {
    FakeMenuServices services;
    TqFakeBubbleDelegate table;
    const auto row = groupText();
    auto bubble = textBubble(row, table);
    using Item = TqBubbleMenuItem;
    // These three go to the table delegate, while the items below go through the services.
    for (const auto item : {Item::kReply, Item::kRevoke, Item::kMore}) {
        tq::runBubbleMenuItem(*bubble, item, std::nullopt, services);
    }
    EXPECT_EQ(table.asked, (std::vector<std::string>{"reply", "revoke", "multi"}));

    tq::runBubbleMenuItem(*bubble, Item::kForward, std::nullopt, services);
    tq::runBubbleMenuItem(*bubble, Item::kDelete, std::nullopt, services);
    // The order is part of the check: the question comes first, then the dialog is marked read,
    // and the message is removed last.
    EXPECT_EQ(
        services.take(),
        (std::vector<std::string>{
            "forward 7",
            "confirm 删除消息 | 该操作只能删除本地消息，无法删除云端记录。\n是否删除该条消息？",
            "read Qun-1@a.example", "remove 7"}));
    // A refusal has to stop the marking as read too, not just the deletion, so each item may leave
    // its question and no more.
    services.confirmAnswer = false;
    tq::runBubbleMenuItem(*bubble, Item::kDelete, std::nullopt, services);
    tq::runBubbleMenuItem(*bubble, Item::kCloudDelete, std::nullopt, services);
    EXPECT_EQ(services.take().size(), 2U);  // the two questions, nothing after them
    services.confirmAnswer = true;
    // Follows the same steps as the local deletion but with its own question, and ends in the
    // service call whose outcome is held in stateAsks.
    tq::runBubbleMenuItem(*bubble, Item::kCloudDelete, std::nullopt, services);
    EXPECT_EQ(services.take(),
              (std::vector<std::string>{
                  "confirm 删除消息 | "
                  "该操作将永久删除本条消息，所有成员无法再次查看。\n是否删除该条消息？",
                  "read Qun-1@a.example", "cloud 7"}));
}

TEST(BubbleMenuActions, OutcomesShowAsToasts) {
    FakeMenuServices services;
    TqFakeBubbleDelegate table;
    const auto row = groupText();
    row->userMsg->contentType = TqModelUserMessage::kContentFile;
    row->userMsg->mimeType = "application/pdf";
    row->userMsg->attachmentResId = "res-9";
    // The name carries the size behind a comma. The document call below expects "报告.pdf", so the
    // part from the comma on must be cut off.
    row->userMsg->attachmentName = "报告.pdf, 1.2MB";
    // A plain base bubble without layout is enough here, as the items are run directly and no menu
    // position is tested.
    TqBubbleView bubble;
    bubble.setDelegate(&table);
    bubble.setUiModelMsg(row);
    using Item = TqBubbleMenuItem;
    // Code 0 means success, and failures are tried with negative and positive codes. A missing or
    // empty desc gives the bare failure text; otherwise it follows after "原因:", as in code 9 with
    // "无权限".
    struct Case {
        Item item;
        std::int32_t code;
        std::optional<std::string> desc;
        std::string toast;
    };
    const Case cases[] = {
        {Item::kAddFavorite, 0, std::nullopt, "已收藏"},
        {Item::kAddFavorite, -3, std::nullopt, "收藏失败，请稍后重试"},
        {Item::kAddFavorite, -3, std::string("已收藏过"), "收藏失败，请稍后重试。原因:已收藏过"},
        {Item::kAddMyDocument, 0, std::nullopt, "已保存到我的文档"},
        {Item::kAddMyDocument, 5, std::string(""), "保存到我的文档失败，请稍后重试"},
        {Item::kAddMyDocument, 5, std::string("空间不足"),
         "保存到我的文档失败，请稍后重试。原因:空间不足"},
        {Item::kCloudDelete, 9, std::string("无权限"), "操作失败，请稍后重试。原因:无权限"},
    };
    for (const auto& c : cases) {
        tq::runBubbleMenuItem(bubble, c.item, std::nullopt, services);
        // back() is the request the line above has just made, so each case answers its own.
        services.stateAsks.back()(c.code, c.desc);
        EXPECT_EQ(services.toasts.back(), c.toast);
    }
    const auto calls = services.take();
    EXPECT_EQ(calls.front(), "favorite 70 a.example");
    // The three favourite cases fill entries 0 to 2, which puts the first document call at index
    // 3.
    EXPECT_EQ(calls.at(3), "document res-9 报告.pdf application/pdf");

    // A cloud deletion that succeeded says nothing.
    const auto toasts = services.toasts.size();
    tq::runBubbleMenuItem(bubble, Item::kCloudDelete, std::nullopt, services);
    services.stateAsks.back()(0, std::nullopt);
    EXPECT_EQ(services.toasts.size(), toasts);
}

TEST(BubbleMenuActions, SavingAPictureProposesOneHarmlessFileName) {
    FakeMenuServices services;
    TqFakeBubbleDelegate table;
    auto row = tqMessageRow(TqModelUserMessage::kContentFile, 2, "u2", "image/png");
    // The first name has directory parts and a size suffix, the second is empty. Neither can be
    // proposed as it stands: the first must lose its slashes, and the second falls back to the
    // resource id.
    row->userMsg->setAttachmentFileList(
        {TqModelAttachmentFile("../../.ssh/x, 12KB", "r1", "image/png"),
         TqModelAttachmentFile("", "r2", "image/jpeg")});
    TqBubbleView bubble;
    bubble.setDelegate(&table);
    bubble.setUiModelMsg(row);

    services.savePath = "/tmp/chosen.png";
    // The index picks the picture within the message: 0 is r1 and 1 is r2.
    tq::runBubbleMenuItem(bubble, TqBubbleMenuItem::kImageSave, 0, services);
    // With no path chosen the second save must end after the question, which is why three calls
    // are expected and not four.
    services.savePath.clear();
    tq::runBubbleMenuItem(bubble, TqBubbleMenuItem::kImageSave, 1, services);
    const auto calls = services.take();
    ASSERT_EQ(calls.size(), 3U);
    // "save as " is eight characters long, so the search starts at the proposed name and a slash
    // anywhere in it fails the check.
    EXPECT_EQ(calls[0].find('/', 8), std::string::npos) << calls[0];
    EXPECT_TRUE(calls[0].starts_with("save as ")) << calls[0];
    EXPECT_EQ(calls[1], "download r1 /tmp/chosen.png");
    EXPECT_TRUE(calls[2].starts_with("save as r2")) << calls[2];

    // The only pending answer is the download of r1, since the second save never got that far.
    services.stateAsks.back()(-1, std::string("磁盘已满"));
    EXPECT_EQ(services.toasts, (std::vector<std::string>{"操作失败，请稍后重试。原因:磁盘已满"}));
}

TEST(BubbleMenuActions, CopiedPictureIsAPlaceholderFirstAndThePictureOnlyIfStillOurs) {
    FakeMenuServices services;
    QClipboard* clipboard = QGuiApplication::clipboard();
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);

    // Puts an entry on the clipboard at once, with the resource id but a null image, and asks for
    // the picture. The answer may replace that entry only while the clipboard still holds it.
    tq::copyPictureToClipboard("r1", nullptr, services);
    auto held = TqPasteboardImage::fromMimeData(clipboard->mimeData());
    ASSERT_TRUE(held);
    EXPECT_EQ(held->resId, "r1");
    EXPECT_TRUE(held->image.isNull());
    services.imageAsks.at(0)(picture);
    held = TqPasteboardImage::fromMimeData(clipboard->mimeData());
    ASSERT_TRUE(held);
    EXPECT_EQ(held->image.size(), QSize(4, 3));
    // Once filled, the clipboard also offers an ordinary image, so readers that know nothing of
    // TqPasteboardImage can paste it.
    EXPECT_EQ(clipboard->image().size(), QSize(4, 3));

    // The user copied something else before the picture came.
    tq::copyPictureToClipboard("r2", nullptr, services);
    clipboard->setText(QStringLiteral("later text"));
    // The late picture finds text in place of its entry and must leave it alone.
    services.imageAsks.at(1)(picture);
    EXPECT_EQ(clipboard->text(), "later text");
    EXPECT_FALSE(TqPasteboardImage::fromMimeData(clipboard->mimeData()));

    // Another picture copied meanwhile stays.
    tq::copyPictureToClipboard("r3", nullptr, services);
    tq::copyPictureToClipboard("r4", nullptr, services);
    // Index 2 is the request for r3. Finding some picture entry on the clipboard is not enough;
    // its id must match too, or r3 would overwrite r4, whose own request is still unanswered.
    services.imageAsks.at(2)(picture);
    EXPECT_EQ(TqPasteboardImage::fromMimeData(clipboard->mimeData())->resId, "r4");
    EXPECT_TRUE(TqPasteboardImage::fromMimeData(clipboard->mimeData())->image.isNull());
}

TEST(BubbleMenuActions, CopyTakesTheSelectionElseTheWholeText) {
    FakeMenuServices services;
    TqFakeBubbleDelegate table;
    const auto row = groupText();
    auto bubble = textBubble(row, table);
    tq::runBubbleMenuItem(*bubble, TqBubbleMenuItem::kCopy, std::nullopt, services);
    // Nothing is selected yet, so the whole message text is copied.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "你好 world");
    auto* text = qobject_cast<TqTextBubble*>(bubble.get());
    ASSERT_NE(text, nullptr);
    // 你好 and the space take offsets 0 to 2, so a selection from 3 begins at the "w" and covers
    // "world".
    text->lblText()->setSelection(3, 8);
    tq::runBubbleMenuItem(*bubble, TqBubbleMenuItem::kCopy, std::nullopt, services);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "world");
}

}  // namespace
