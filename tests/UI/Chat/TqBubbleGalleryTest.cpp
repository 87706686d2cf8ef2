/*
 * Draws stacks of message bubbles in one window and saves each stack as a picture. Every row is
 * filled in, measured, turned into a bubble and placed at a running offset, and save() then sizes
 * the window to the total height, shows it and grabs it. The tests check only that the window was
 * shown and the picture written; the look of the rows is not compared with anything.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QWidget>

#include <functional>

#include "Business/Organization/LocalOrganization.h"
#include "UI/Chat/Bubble/TqTextBubble.h"
#include "UI/Chat/TqBubbleFakes.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// Used for measuring as well as for the geometry; with two different widths the text could wrap to
// a height other than the one reserved.
constexpr int kGalleryWidth = 640;
constexpr std::uint64_t kGallerySendTime = 1765770000000;  // a December afternoon

// Message rows stacked as a table shows them, in one white window.
class Gallery {
public:
    Gallery() {
        window_.setAutoFillBackground(true);
        QPalette palette = window_.palette();
        palette.setColor(QPalette::Window, Qt::white);
        window_.setPalette(palette);
    }

    std::shared_ptr<TqUserMsgUIModel> add(TqFakeBubbleDelegate& delegate, std::int32_t contentType,
                                          std::int32_t direction, const std::string& text,
                                          const std::function<void(TqUserMsgUIModel&)>& set = {},
                                          const std::string& name = {}) {
        // System notices get the sender "system" and other rows "u2", whatever their direction.
        auto row =
            tqMessageRow(contentType, direction,
                         contentType == TqModelUserMessage::kContentGroupSystem ? "system" : "u2");
        row->userMsg->message = text;
        // The id and the time both follow from the rows already added: the third row gets id 3 and
        // a time 120000 ms after the first.
        row->userMsg->msgId = rows_.size() + 1;
        row->userMsg->sendTime = kGallerySendTime + rows_.size() * 60000;
        // Runs after the defaults, so it can override them, and before the measuring, so its
        // changes count towards the height.
        if (set) {
            set(*row);
        }
        // Measuring comes first because the geometry and the next row's offset both read
        // row->msgHeight.
        TqBubbleView::calcHeightWithTableView(kGalleryWidth, *row, nullptr, &delegate);
        TqBubbleView* bubble =
            TqBubbleView::bubbleViewWithTableView(row, delegate.conversation(), nullptr, &delegate);
        // The window becomes the parent and deletes the bubble. The delegate is passed as a raw
        // pointer and stays the test's, so declare it before the gallery to have it outlive the
        // bubbles.
        bubble->setParent(&window_);
        bubble->setGeometry(0, top_, kGalleryWidth, static_cast<int>(row->msgHeight));
        if (!name.empty()) {
            bubble->updateMsgHeader("", name, nullptr, delegate.conversation());
        }
        top_ += static_cast<int>(row->msgHeight);
        rows_.push_back(row);
        return row;
    }

    void save(const QString& name) {
        window_.resize(kGalleryWidth, top_);
        // A failed ASSERT leaves save() only; the calling test carries on with its next statement.
        ASSERT_TRUE(tqUiShowWindow(window_));
        tqUiDrain();
        const QPixmap shot = window_.grab();
        ASSERT_TRUE(shot.save(tqUiScreenshotPath(QStringLiteral("chat"), name)));
    }

private:
    QWidget window_;
    int top_ = 0;
    std::vector<std::shared_ptr<TqUserMsgUIModel>> rows_;
};

// Sets the status together with both counts: (10, 7) stands for seven readers out of ten.
void readCounts(TqUserMsgUIModel& row, std::int32_t all, std::int32_t read) {
    row.userMsg->readStatus = 1;
    row.userMsg->allCount = all;
    row.userMsg->readedCount = read;
}

}  // namespace

TEST(TqBubbleGallery, ChatRows) {
    TqFakeBubbleDelegate group;
    group.org = std::make_shared<LocalOrganization>(nullptr);
    // Matches the "@王芳" in the second row, so that row mentions the current user.
    group.org->setUserMyName("王芳");
    TqFakeBubbleDelegate single(kMessageSourceChat, TqModelConversation::kSinglePerson);
    constexpr auto kText = TqModelUserMessage::kContentText;
    Gallery gallery;
    gallery.add(
        group, kText, 2, "大家好[微笑]，新版本的说明在 https://docs.tuqora.test/release 请看",
        [](TqUserMsgUIModel& row) { row.showTime = true; }, "李娜");
    gallery.add(
        group, kText, 2,
        "@王芳 明天上午十点在三楼会议室开会，请带上周报。\nThe agenda is in the "
        "shared folder, www.example.com/agenda[强]",
        [](TqUserMsgUIModel& row) { row.showBelowView = true; }, "张伟");
    gallery.add(group, TqModelUserMessage::kContentGroupSystem, 2, "李娜 邀请 王芳 加入了群聊");
    // Partly read here and fully read in the next row, so both forms appear in one picture.
    gallery.add(group, kText, 1, "收到[OK]", [](TqUserMsgUIModel& row) { readCounts(row, 10, 7); });
    gallery.add(group, kText, 1, "好的，我下午改一下再发版本",
                [](TqUserMsgUIModel& row) { readCounts(row, 10, 10); });
    gallery.add(group, kText, 1, "正在发送的消息",
                [](TqUserMsgUIModel& row) { row.userMsg->sendingState = 1; });
    gallery.add(group, kText, 1, "没有发出去的消息",
                [](TqUserMsgUIModel& row) { row.userMsg->sendingState = -2; });
    gallery.add(group, TqModelUserMessage::kContentMeeting, 2, "", {}, "王芳");
    gallery.add(single, kText, 1, "在吗？", [](TqUserMsgUIModel& row) { readCounts(row, 1, 0); });
    gallery.save(QStringLiteral("bubble-chat"));
}

TEST(TqBubbleGallery, MultiSelectRows) {
    TqFakeBubbleDelegate group;
    // Set before the rows are added, because add() measures and builds each bubble at once.
    group.multiSelect = true;
    constexpr auto kText = TqModelUserMessage::kContentText;
    Gallery gallery;
    gallery.add(
        group, kText, 2, "选中的一条消息",
        [](TqUserMsgUIModel& row) {
            row.showTime = true;
            row.bIfSelect = true;
        },
        "李娜");
    gallery.add(group, kText, 1, "没有选中的消息");
    gallery.add(
        group, kText, 2, "又一条选中的", [](TqUserMsgUIModel& row) { row.bIfSelect = true; },
        "张伟");
    gallery.save(QStringLiteral("bubble-multiselect"));
}

TEST(TqBubbleGallery, ListRows) {
    TqFakeBubbleDelegate history(kMessageSourceHistorySearch);
    constexpr auto kText = TqModelUserMessage::kContentText;
    Gallery lists;
    lists.add(history, kText, 2, "明天的会议改到下午三点", {}, "李娜");
    lists.add(
        history, kText, 1, "会议纪要在这里 https://docs.tuqora.test/notes",
        [](TqUserMsgUIModel& row) {
            // The range starts at 0 and covers the first four characters, 会议纪要.
            row.userMsg->searchHighlight = {{0, 4}};
        },
        "王芳");
    lists.save(QStringLiteral("bubble-history"));

    TqFakeBubbleDelegate favorites(kMessageSourceFavorites);
    Gallery favourites;
    favourites.add(
        favorites, kText, 2, "收藏的一段话[微笑]",
        [](TqUserMsgUIModel& row) { row.userMsg->clientRecordId = "研发部"; }, "张伟");
    // Leaves clientRecordId unset, to show the row beside one that has it.
    favourites.add(favorites, kText, 2, "没有来源的收藏", {}, "李娜");
    favourites.save(QStringLiteral("bubble-favorites"));
}
