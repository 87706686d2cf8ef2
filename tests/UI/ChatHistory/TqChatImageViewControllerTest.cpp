/*
 * Drives the picture list of a conversation through a fake service that queues page requests
 * instead of answering them. A test calls open(), which builds the controller, shows its view and
 * drains the event loop; it then inspects the queued request, passes a page to answer() and checks
 * the table, the tip, the toast or the next request. The callback runs inside answer(), so a
 * follow-up request is already queued when that call returns. Pages arrive newest message first,
 * while the table has its oldest day in row 0, and many of the expected indexes follow from that
 * reversal.
 */
#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QDateTime>
#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Controls/TqKitActivityIndicator.h"
#include "UI/ChatHistory/TqChatImageServices.h"
#include "UI/ChatHistory/TqChatImageTableCellView.h"
#include "UI/ChatHistory/TqChatImageViewController.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqChatHistoryBlankViewController.h"
#include "UI/NSUIControl/TqKitScreenshot.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "uisupport/TqFakeImageSources.h"
#include "uisupport/TqThumbnailRig.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// Shared by the opened conversation and the messages built here, so a page counts as belonging to
// the controller until a test switches it to another id.
constexpr const char* kPictureGroup = "Qun-7@pictures.example";

// Goes through local time, so that reading the value back locally gives the same calendar day in
// whatever zone the machine runs. The tests count rows by day and depend on this.
std::uint64_t tabLocalTime(int year, int month, int day, int hour, int minute) {
    return static_cast<std::uint64_t>(
        QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime).toMSecsSinceEpoch());
}

// Resource ids are made from the server id and the picture's place: message 21 with 3 pictures
// holds res-21-0, res-21-1 and res-21-2. Tests on order and on menu targets compare these ids, so
// the pattern must stay in step with them.
TqModelUserMessage tabPictureMessage(std::uint64_t serverId, std::uint64_t sendTime,
                                     int pictures = 1) {
    TqModelUserMessage message;
    message.serverId = serverId;
    message.sendTime = sendTime;
    message.dialogId = kPictureGroup;
    message.contentType = TqModelUserMessage::kContentRichMedia;
    std::vector<TqModelAttachmentFile> list;
    for (int k = 0; k < pictures; ++k) {
        const std::string id = "res-" + std::to_string(serverId) + "-" + std::to_string(k);
        // The first argument carries a size after the file name. The save test expects the
        // proposed name to be res-21-1.jpg, with the size part gone.
        list.emplace_back(id + ".jpg, 12KB", id, "image/jpeg");
    }
    message.setAttachmentFileList(std::move(list));
    return message;
}

// One message a day from `firstDay` of March on, `days` of them, newest
// first (an older page), with `pictures` pictures each; server ids from
// `firstId` on, growing with the day.
std::vector<TqModelUserMessage> olderDays(int firstDay, int days, std::uint64_t firstId,
                                          int pictures = 1) {
    std::vector<TqModelUserMessage> page;
    // Counts down to put the newest first: olderDays(1, 3, 10) gives ids 12, 11, 10 for March 3,
    // 2, 1. The last day, firstDay + days - 1, must not pass 31, or QDate is invalid.
    for (int d = days - 1; d >= 0; --d) {
        page.push_back(tabPictureMessage(firstId + static_cast<std::uint64_t>(d),
                                         tabLocalTime(2026, 3, firstDay + d, 12, 0), pictures));
    }
    return page;
}

// The bus and the dialogs, keeping every request until the test answers.
class FakeChatImageServices final : public TqChatImageServices {
public:
    // The two page methods below fill this by position, so a field that is moved or added here
    // must be matched in both.
    struct Request {
        bool newer = false;
        std::string dialogId;
        std::string type;
        std::int64_t serverId = 0;
        std::int32_t count = 0;
        PageCallback cb;
    };

    void getHistoryMedia(const std::string& dialogId, const std::string& type,
                         std::int64_t serverId, std::int32_t count, const Org&,
                         PageCallback cb) override {
        requests.push_back({false, dialogId, type, serverId, count, std::move(cb)});
    }
    void getNewMedia(const std::string& dialogId, const std::string& type, std::int64_t serverId,
                     std::int32_t count, const Org&, PageCallback cb) override {
        requests.push_back({true, dialogId, type, serverId, count, std::move(cb)});
    }
    // Stands in for the save panel: the test calls saveHandler with a path to play the user's
    // choice. Names pile up, but just the latest handler is kept.
    void chooseSavePath(const std::string& name, QWidget*,
                        std::function<void(std::string)> handler) override {
        proposedNames.push_back(name);
        saveHandler = std::move(handler);
    }
    // Nothing is written to disk. The test reports the outcome through downloadDone, and may do so
    // more than once with different results.
    void downloadResource(const std::string& resourceId, const std::string& path, const Org&,
                          std::function<void(bool)> done) override {
        downloads.push_back(resourceId + " -> " + path);
        downloadDone = std::move(done);
    }

    void viewBigImages(std::vector<TqModelAttachmentFile> pictures, std::size_t index,
                       const std::string& title, const Org&) override {
        viewed.push_back({std::move(pictures), index, title});
    }
    // A picture without a resource id is recorded as an empty string, so a wrong target shows up
    // in the comparison instead of as an exception.
    void forwardPicture(const TqModelAttachmentFile& picture, const Org&,
                        QWidget* window) override {
        forwarded.push_back(picture.resourceId.value_or(""));
        forwardWindows.push_back(window);
    }

    // Answers the oldest request.
    void answer(std::vector<TqModelUserMessage> messages, bool fromStore = false,
                std::int32_t code = 0) {
        // A failed ASSERT returns from answer() but not from the calling test, which then goes on
        // without its page.
        ASSERT_FALSE(requests.empty());
        // Moved out and popped before cb runs, because cb may ask the next page at once and push
        // it onto this same queue. The tests then see just the follow-up in requests.
        Request request = std::move(requests.front());
        requests.pop_front();
        TqChatMediaPage page;
        page.stateCode = code;
        // A nonzero code comes with a description, which the failure test finds again in the toast
        // text as "错误码5, boom".
        page.stateDesc = code == 0 ? std::nullopt : std::optional<std::string>("boom");
        page.messages = std::move(messages);
        page.fromStore = fromStore;
        request.cb(std::move(page));
    }

    // Oldest request first; answer() takes from the front and the fake's methods add at the back.
    std::deque<Request> requests;
    std::vector<std::string> proposedNames;
    std::function<void(std::string)> saveHandler;
    std::vector<std::string> downloads;
    std::function<void(bool)> downloadDone;
    struct Viewed {
        std::vector<TqModelAttachmentFile> pictures;
        std::size_t index = 0;
        std::string title;
    };
    std::vector<Viewed> viewed;
    std::vector<std::string> forwarded;
    std::vector<QWidget*> forwardWindows;
};

class TqChatImageViewControllerTest : public ::testing::Test {
protected:
    // Can be called again within a test: the new controller is built before reset() destroys the
    // previous one, and services_ keeps what it recorded. A request left unanswered would
    // therefore still be at the front of the queue.
    void open(std::int32_t dialogType = 0) {
        TqModelConversation conversation;
        conversation.dialogId = kPictureGroup;
        conversation.dialogType = dialogType;
        conversation.name = "产品研发群";
        controller_.reset(TqChatImageViewController::initViewControllerWithOrg(
            nullptr, conversation, &services_, &pictures_));
        QWidget* view = controller_->view();
        // The size is fixed because the rows in view depend on it: at the 157 pixels per row that
        // one test checks, about three rows fit into a height of 480.
        view->resize(560, 480);
        view->show();
        tqUiDrain();
    }
    TqTableView& table() { return *controller_->groupTableView(); }
    QWidget* view() { return controller_->view(); }
    // The tip of the empty state, or nothing when it is not shown.
    std::optional<QString> emptyTip() {
        // The blank view may not exist yet, or exist and be hidden. Qt also reports a widget as
        // not visible while a parent is hidden, so this relies on open() having shown the view.
        auto* blank = controller_->noResultViewCtrl();
        if (blank == nullptr || !blank->view()->isVisible()) {
            return std::nullopt;
        }
        return blank->lblWelcomeTip()->text();
    }
    // An empty result stands for no toast at all, which is how the save test checks that a success
    // stays silent.
    QString toastText() {
        auto* toast = view()->findChild<TqToastGeneralView*>();
        return toast != nullptr ? toast->text() : QString();
    }

    TqThumbnailRig rig_;
    FakeChatImageServices services_;
    // Pictures answered at once: a colour per resource.
    TqAnsweringImageSource pictures_{
        [](const std::string& key) {
            // The hue comes from a hash of the key, so one resource keeps its colour within a run.
            // The tests here don't compare colours, since std::hash may differ between standard
            // libraries.
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(
                QColor::fromHsv(static_cast<int>(std::hash<std::string>{}(key) % 360), 90, 220));
            return image;
        },
        "PNG"};
    // Declared last so that it is destroyed first: it was given the addresses of services_ and
    // pictures_, which must still exist while it goes down.
    std::unique_ptr<TqChatImageViewController> controller_;
};

TEST_F(TqChatImageViewControllerTest, AFirstPageFromTheStoreIsFollowedByNewerPagesUntilNothingNew) {
    for (const bool fromStore : {true, false}) {
        SCOPED_TRACE(fromStore);
        // EXPECT failures don't stop a pass, so requests left by a failed first pass would
        // otherwise disturb the counts of the second.
        services_.requests.clear();
        open();
        ASSERT_EQ(services_.requests.size(), 1u);
        // The first page uses the call for older pictures, with id 0 because no picture is known
        // yet to start from.
        EXPECT_FALSE(services_.requests[0].newer);
        EXPECT_EQ(services_.requests[0].dialogId, kPictureGroup);
        EXPECT_EQ(services_.requests[0].type, "image");
        EXPECT_EQ(services_.requests[0].serverId, 0);
        EXPECT_EQ(services_.requests[0].count, 25);
        ASSERT_TRUE(controller_->progressIndicator());
        EXPECT_TRUE(controller_->progressIndicator()->isAnimating());

        services_.answer(olderDays(1, 3, 10), fromStore);
        EXPECT_EQ(table().numberOfRows(), 3);
        if (!fromStore) {
            EXPECT_TRUE(services_.requests.empty()) << "the server's page is the newest";
            EXPECT_FALSE(controller_->progressIndicator());
            continue;
        }
        // A page from the store may lag behind the server, so the controller asks for newer
        // pictures straight away, starting after the highest id it has: 10 + 3 - 1 = 12.
        ASSERT_EQ(services_.requests.size(), 1u);
        EXPECT_TRUE(services_.requests[0].newer);
        EXPECT_EQ(services_.requests[0].serverId, 12);
        // A newer picture of the last day extends its row; the chain goes on.
        services_.answer({tabPictureMessage(13, tabLocalTime(2026, 3, 3, 18, 0), 2)});
        EXPECT_EQ(table().numberOfRows(), 3);
        // March 3 is row 2, the last one. It had one picture from message 12 and gains two from
        // message 13.
        EXPECT_EQ(controller_->history().pictureCountOfRow(2), 3);
        ASSERT_EQ(services_.requests.size(), 1u);
        EXPECT_EQ(services_.requests[0].serverId, 13);
        // The same picture again ends it, as an empty page would.
        services_.answer({tabPictureMessage(13, tabLocalTime(2026, 3, 3, 18, 0), 2)});
        EXPECT_TRUE(services_.requests.empty());
        EXPECT_FALSE(controller_->isMsgFetching());
        // The next turn at the bottom asks again.
        emit table().wheelScrolledToBottom();
        ASSERT_EQ(services_.requests.size(), 1u);
        services_.answer({});
        EXPECT_TRUE(services_.requests.empty());
    }
}

TEST_F(TqChatImageViewControllerTest, AnOlderPageGoesInFrontAndKeepsTheTopDayInView) {
    open();
    services_.answer(olderDays(10, 8, 100, 4));
    tqUiDrain();
    const int rowsBefore = table().numberOfRows();
    // The page covers March 10 to 17 with ids 100 to 107, so the newest day is row 7.
    ASSERT_EQ(rowsBefore, 8);
    EXPECT_EQ(table().rowsInView().second, 7) << "the first page shows its newest day";

    // At the top, a wheel turn asks the pictures older than the oldest.
    table().scrollRowToTop(0);
    emit table().wheelScrolledToTop();
    ASSERT_EQ(services_.requests.size(), 1u);
    EXPECT_FALSE(services_.requests[0].newer);
    EXPECT_EQ(services_.requests[0].serverId, 100);
    // Only one page in flight.
    emit table().wheelScrolledToTop();
    // The direction makes no difference: while the older page is awaited, a turn at the bottom is
    // ignored as well.
    emit table().wheelScrolledToBottom();
    EXPECT_EQ(services_.requests.size(), 1u);

    services_.answer(olderDays(1, 5, 50, 4));
    tqUiDrain();
    EXPECT_EQ(table().numberOfRows(), 13);
    // The older page adds March 1 to 5 as five rows in front, so the former row 0 is now row 5.
    // Without moving the scroll position along, the view would jump to March 1.
    EXPECT_EQ(table().rowsInView().first, 5) << "the day that was at the top";
    // An older page lowers the oldest id, from 100 to 50, and leaves the newest at 107, so later
    // requests in either direction start from the right end.
    EXPECT_EQ(controller_->history().lastHistoryServerId(), 50);
    EXPECT_EQ(controller_->history().newServerId(), 107);
    // Each day holds four pictures, so the rows come out equally tall, whether they are in view or
    // not.
    for (int row = 0; row < 13; ++row) {
        EXPECT_EQ(table().rectOfRow(row).height(), 157);
    }
    tqSaveScreenshot(*view(), QStringLiteral("chathistory"), QStringLiteral("pictures-days"));
}

TEST_F(TqChatImageViewControllerTest, EmptyStatesTellWhetherMorePicturesMayRemain) {
    // A failure with nothing listed: the toast, and more may remain.
    open();
    services_.answer({}, false, 5);
    EXPECT_EQ(emptyTip(), QStringLiteral("暂无内容，向上拉取更多云端消息"));
    EXPECT_EQ(toastText(), QStringLiteral("错误码5, boom"));
    // A failure tells nothing about what the server still holds, so the controller must not
    // conclude that the history has ended; otherwise the retry below would be refused.
    EXPECT_FALSE(controller_->hideHistoryMore());
    EXPECT_FALSE(controller_->progressIndicator());
    tqSaveScreenshot(*view(), QStringLiteral("chathistory"), QStringLiteral("pictures-empty-more"));

    // The next turn at the top asks the same page again; empty: no more.
    emit table().wheelScrolledToTop();
    ASSERT_EQ(services_.requests.size(), 1u);
    EXPECT_EQ(services_.requests[0].serverId, 0);
    services_.answer({});
    EXPECT_EQ(emptyTip(), QStringLiteral("暂无内容"));
    // A successful empty page does settle it: the tip no longer invites pulling, and further turns
    // at the top send nothing.
    EXPECT_TRUE(controller_->hideHistoryMore());
    emit table().wheelScrolledToTop();
    EXPECT_TRUE(services_.requests.empty()) << "nothing older remains";
    tqSaveScreenshot(*view(), QStringLiteral("chathistory"), QStringLiteral("pictures-empty"));

    // Pictures listed: no empty state.
    emit table().wheelScrolledToBottom();
    // The flag stops requests at the top alone. A turn at the bottom still asks, so pictures sent
    // later can appear in a list that was empty.
    ASSERT_EQ(services_.requests.size(), 1u);
    services_.answer({tabPictureMessage(1, tabLocalTime(2026, 3, 1, 12, 0))});
    EXPECT_FALSE(emptyTip());
    EXPECT_EQ(table().numberOfRows(), 1);
}

TEST_F(TqChatImageViewControllerTest, AOneToOneConversationAsksNothing) {
    // With dialog type 2 the controller sends no request on opening or on a wheel turn in either
    // direction, and shows its tip through the same blank view as an empty list.
    open(2);
    EXPECT_TRUE(services_.requests.empty());
    EXPECT_EQ(emptyTip(), QStringLiteral("正在开发中，敬请期待..."));
    emit table().wheelScrolledToTop();
    emit table().wheelScrolledToBottom();
    EXPECT_TRUE(services_.requests.empty());
}

TEST_F(TqChatImageViewControllerTest, FailuresOfNewerPagesToastAndTheNextTurnRetries) {
    open();
    services_.answer(olderDays(1, 2, 10), true);
    ASSERT_EQ(services_.requests.size(), 1u);
    // The chain started by the store's page stops at the failure and doesn't retry by itself; it
    // takes the next turn at the bottom.
    services_.answer({}, false, -1);
    EXPECT_FALSE(toastText().isEmpty());
    EXPECT_TRUE(services_.requests.empty());
    emit table().wheelScrolledToBottom();
    ASSERT_EQ(services_.requests.size(), 1u);
    EXPECT_TRUE(services_.requests[0].newer);
    // The failed page left the position alone, so the retry starts again from 11, the newest id of
    // the first page.
    EXPECT_EQ(services_.requests[0].serverId, 11);
}

TEST_F(TqChatImageViewControllerTest, AnAnswerForAnotherConversationOrAGoneControllerIsDropped) {
    open();
    TqModelConversation other = controller_->conversation();
    other.dialogId = "Qun-8@pictures.example";
    // The first request is still waiting and was asked for the previous conversation. Its answer
    // must neither add rows nor clear the fetching state of the new one.
    controller_->setConversation(other);
    services_.answer(olderDays(1, 2, 10));
    EXPECT_EQ(table().numberOfRows(), 0);
    EXPECT_TRUE(controller_->isMsgFetching()) << "the answer was not its own";

    open();
    ASSERT_EQ(services_.requests.size(), 1u);
    // services_ still holds the callback of the destroyed controller. No check follows the answer:
    // the test passes if neither the callback nor the events drained after it reach the controller
    // that is gone.
    controller_.reset();
    services_.answer(olderDays(1, 2, 10));
    tqUiDrain();
}

TEST_F(TqChatImageViewControllerTest, AKeywordCoversTheListAndClearingItShowsItUnchanged) {
    open();
    services_.answer(olderDays(1, 3, 10, 5));
    tqUiDrain();
    // The keyword doesn't filter the rows; it hides the table behind a separate view. That is why
    // the three rows are back at once when the keyword is cleared, with no new request.
    controller_->searchImage(QStringLiteral("cat"));
    auto* noResult = controller_->noSearchResultViewCtrl();
    ASSERT_TRUE(noResult);
    EXPECT_TRUE(noResult->view()->isVisible());
    EXPECT_EQ(noResult->lblWelcomeTip()->text(), QStringLiteral("暂无搜索结果"));
    EXPECT_FALSE(table().isVisible());
    tqSaveScreenshot(*view(), QStringLiteral("chathistory"), QStringLiteral("pictures-no-result"));

    controller_->searchImage(QString());
    EXPECT_EQ(controller_->noSearchResultViewCtrl(), noResult) << "kept for the next keyword";
    EXPECT_FALSE(noResult->view()->isVisible());
    EXPECT_TRUE(table().isVisible());
    EXPECT_EQ(table().numberOfRows(), 3);
    EXPECT_TRUE(services_.requests.empty()) << "a search asks nothing";

    // With nothing listed, the empty state hides under the keyword too.
    open();
    // A successful empty page, so the tip expected after clearing the keyword is the one without
    // the hint about older messages.
    services_.answer({});
    controller_->searchImage(QStringLiteral("cat"));
    EXPECT_FALSE(emptyTip());
    controller_->searchImage(QString());
    EXPECT_EQ(emptyTip(), QStringLiteral("暂无内容"));
}

TEST_F(TqChatImageViewControllerTest, TheMenuIsOnlyOnThumbnailsAndSaveAsDownloadsWhereChosen) {
    open();
    // One day: a message of 2 pictures, then one of 3.
    services_.answer({tabPictureMessage(21, tabLocalTime(2026, 4, 2, 12, 0), 3),
                      tabPictureMessage(20, tabLocalTime(2026, 4, 2, 11, 0), 2)});
    tqUiDrain();
    auto* cell = dynamic_cast<TqChatImageTableCellView*>(table().viewAt(0));
    ASSERT_TRUE(cell);
    // menuForPoint() takes global coordinates, while the points below are easier to give relative
    // to the cell.
    const auto at = [cell](QPoint point) { return cell->mapToGlobal(point); };
    EXPECT_FALSE(controller_->menuForPoint(0, at({45, 15}))) << "the date";
    EXPECT_FALSE(controller_->menuForPoint(0, at({155, 80}))) << "between thumbnails";
    EXPECT_FALSE(controller_->menuForPoint(0, at({300, 200}))) << "below the pictures";

    // The 4th thumbnail: the second picture of the second message.
    std::unique_ptr<QMenu> menu(
        controller_->menuForPoint(0, at(TqChatImageTableCellView::thumbnailFrame(3).center())));
    // Thumbnails run oldest first: message 20 takes places 0 and 1, message 21 takes 2 to 4, so
    // place 3 is res-21-1. The caller owns the returned menu, hence the unique_ptr.
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("另存为"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("转发"));
    menu->actions()[1]->trigger();
    ASSERT_EQ(services_.forwarded, std::vector<std::string>{"res-21-1"});
    EXPECT_EQ(services_.forwardWindows[0], view()->window());
    menu->actions()[0]->trigger();
    ASSERT_EQ(services_.proposedNames, std::vector<std::string>{"res-21-1.jpg"});

    // Choosing the item has so far only proposed a name; the download starts once the handler gets
    // a path.
    services_.saveHandler("/tmp/chosen/picture.jpg");
    ASSERT_EQ(services_.downloads, std::vector<std::string>{"res-21-1 -> /tmp/chosen/picture.jpg"});
    // Success is tried before failure, because a toast left by the failure would spoil the check
    // that success shows none.
    services_.downloadDone(true);
    EXPECT_TRUE(toastText().isEmpty());
    services_.downloadDone(false);
    EXPECT_EQ(toastText(), QStringLiteral("保存失败"));
}

TEST_F(TqChatImageViewControllerTest, AThumbnailOpensTheViewerOverEveryLoadedPictureAtItsPlace) {
    open();
    // Day one: a message of 2 pictures, then one of 3; day two: 1, then 4.
    services_.answer({tabPictureMessage(31, tabLocalTime(2026, 4, 3, 12, 0), 4),
                      tabPictureMessage(30, tabLocalTime(2026, 4, 3, 11, 0), 1),
                      tabPictureMessage(21, tabLocalTime(2026, 4, 2, 12, 0), 3),
                      tabPictureMessage(20, tabLocalTime(2026, 4, 2, 11, 0), 2)});
    tqUiDrain();
    // Messages 20 and 21 share April 2 and messages 30 and 31 share April 3, so four messages make
    // two rows of five pictures each.
    ASSERT_EQ(table().numberOfRows(), 2);
    table().scrollRowToTop(0);
    tqUiDrain();

    // The 3rd thumbnail of the second day: 5 pictures before it.
    auto* second = dynamic_cast<TqChatImageTableCellView*>(table().viewAt(1));
    ASSERT_TRUE(second);
    ASSERT_EQ(second->thumbnails().size(), 5u);
    second->thumbnails()[2]->click();
    ASSERT_EQ(services_.viewed.size(), 1u);
    // A reference into services_.viewed, which the second click below makes grow. It must not be
    // used after that click.
    const auto& viewed = services_.viewed[0];
    // Five pictures of the first day plus place 2 in the second day's row gives 7, which is
    // res-31-1 in the list below.
    EXPECT_EQ(viewed.index, 7u);
    EXPECT_EQ(viewed.title, "产品研发群");
    std::vector<std::string> ids;
    for (const auto& picture : viewed.pictures) {
        ids.push_back(picture.resourceId.value_or(""));
    }
    // The viewer gets the pictures of both days, oldest first, although the page delivered the
    // messages newest first.
    EXPECT_EQ(ids, (std::vector<std::string>{"res-20-0", "res-20-1", "res-21-0", "res-21-1",
                                             "res-21-2", "res-30-0", "res-31-0", "res-31-1",
                                             "res-31-2", "res-31-3"}));

    // The first day's first thumbnail opens at the start.
    auto* first = dynamic_cast<TqChatImageTableCellView*>(table().viewAt(0));
    ASSERT_TRUE(first);
    first->thumbnails()[0]->click();
    ASSERT_EQ(services_.viewed.size(), 2u);
    EXPECT_EQ(services_.viewed[1].index, 0u);
}

}  // namespace
