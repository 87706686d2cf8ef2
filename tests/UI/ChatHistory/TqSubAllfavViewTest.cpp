/*
 * Tests the page listing all favourites: when it asks for a page of them, from which id, and when
 * the empty state shows. The fake services queue what the page asks, and a test answers with pages
 * built by allfavPage(). The ids in those pages decide the next requests, since paging goes on
 * from the oldest or newest row held. Loading the view and showing it are separate steps here,
 * because both ask for the first page.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <memory>
#include <string>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "UI/Chat/Table/TqChatMultiSelect.h"
#include "UI/Chat/Table/TqMessageListView.h"
#include "UI/Chat/TqChatMessageFakes.h"
#include "UI/ChatHistory/TqSubAllfavViewController.h"
#include "UI/NSUIControl/TqChatHistoryBlankViewController.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// The ticked rows' actions, unused here.
class AllfavSelectServices final : public TqChatMultiSelectServices {
public:
    void showWindowMultiForward(std::vector<TqModelUserMessage>, const Org&) override {}
    void showWindowForwardMessage(TqModelUserMessage, const Org&) override {}
    void createFavorite(std::uint64_t, const std::string&, const Org&,
                        std::function<void(bool, std::optional<std::string>)>) override {}
    void ownCard(const Org&, std::function<void(std::optional<TqModelOrgCard>)>) override {}
    // The answer is an immediate no, so a deletion that waits for this confirmation does not go
    // ahead.
    void confirmDelete(std::function<void(bool)> cb) override { cb(false); }
    void removeMessage(const TqModelUserMessage&, const Org&) override {}
    void markDialogBeenRead(const std::string&, const Org&) override {}
    void showToast(const QString&) override {}
};

// Ids run downwards from newest: allfavPage(100, 15) holds 100 to 86. The times fall by one minute
// (60'000 ms) per row, so the order by time agrees with the order by id.
TqFavoritePage allfavPage(std::int64_t newest, int count) {
    TqFavoritePage page;
    for (int i = 0; i < count; ++i) {
        TqModelFavorite favorite;
        favorite.favId = newest - i;
        favorite.createTime = 1'700'000'000'000 + 60'000 * (newest - i);
        favorite.sourceCreateTime = favorite.createTime;
        favorite.contentType = 0;
        favorite.content = "收藏的消息 " + std::to_string(newest - i);
        favorite.authorName = "王五";
        favorite.userId = 1001;
        page.items.push_back(favorite);
    }
    return page;
}

class TqSubAllfavViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        page_ = std::make_unique<TqSubAllfavViewController>(
            services_, std::make_shared<AllfavSelectServices>());
        page_->setSvrOrg(std::make_shared<LocalOrganization>(
            TqOrganization::organizationWithDomain("tuqora.test")));
        window_.resize(520, 480);
        TqUIUtils::fillBackground(&window_, Qt::white);
    }
    void TearDown() override {
        // Requests still waiting are dropped before the page goes, so none is left to be answered
        // for a destroyed page.
        services_->asks.clear();
        page_.reset();
    }
    // Places the page's view in the window (loading it) and shows both.
    void show() {
        page_->view()->setParent(&window_);
        page_->view()->setGeometry(window_.rect());
        page_->view()->show();
        ASSERT_TRUE(tqUiShowWindow(window_));
        tqUiDrain();
    }
    // Lists the requests still waiting, as kind and start id in one string. Answered ones are
    // gone, so an exact comparison also proves that nothing else was asked.
    std::vector<std::string> kinds() const {
        std::vector<std::string> all;
        for (const auto& ask : services_->asks) {
            all.push_back(ask.kind + " " + std::to_string(ask.time));
        }
        return all;
    }

    std::shared_ptr<TqFakeChatMessageServices> services_ =
        std::make_shared<TqFakeChatMessageServices>();
    std::unique_ptr<TqSubAllfavViewController> page_;
    QWidget window_;
};

TEST_F(TqSubAllfavViewTest, TheFirstPageAtLoadAgainAtEachAppearanceAndBothEnds) {
    // Calling view() loads the page without showing it, which is enough for the first request.
    page_->view();
    EXPECT_EQ(page_->viewAllfav()->msgSource(), 8);
    EXPECT_EQ(page_->conversationModel(), nullptr);
    EXPECT_EQ(kinds(), std::vector<std::string>{"newFav 0"});
    services_->answerFavorites(allfavPage(100, 15));
    EXPECT_EQ(page_->viewAllfav()->numberOfData(), 15);

    // Shown: the list from its first page again.
    show();
    // Appearing empties the 15 rows at once, before the new first page has been answered.
    EXPECT_EQ(page_->viewAllfav()->numberOfData(), 0);
    ASSERT_EQ(kinds(), std::vector<std::string>{"newFav 0"});
    services_->answerFavorites(allfavPage(101, 15));
    tqUiDrain();
    window_.grab().save(tqUiScreenshotPath(QStringLiteral("favorites"), QStringLiteral("all")));

    // The bottom asks older ones, the top newer ones.
    page_->scrollToBottom();
    // The page shown held 101 down to 101 - 14 = 87, and the request for older ones starts from
    // that last id.
    ASSERT_EQ(kinds(), std::vector<std::string>{"historyFav 87"});
    services_->answerFavorites(allfavPage(86, 3));
    page_->scrollToTop();
    ASSERT_EQ(kinds(), std::vector<std::string>{"newFav 101"});
    services_->answerFavorites({});
    // 15 rows from the first page and 3 older ones. The empty answer from the top adds nothing and
    // must not bring up the empty state while rows exist.
    EXPECT_EQ(page_->viewAllfav()->numberOfData(), 18);
    EXPECT_FALSE(page_->isNoResultShown());

    window_.hide();
    window_.show();
    tqUiDrain();
    EXPECT_EQ(kinds(), std::vector<std::string>{"newFav 0"});
}

TEST_F(TqSubAllfavViewTest, TheEmptyStateAtNoneAndHiddenWhenRowsCome) {
    show();
    // Loading and appearing may both have left a request waiting, so the loop answers until the
    // queue is empty.
    while (!services_->asks.empty()) {
        services_->answerFavorites({});
    }
    tqUiDrain();
    ASSERT_NE(page_->viewNoResult(), nullptr);
    EXPECT_TRUE(page_->isNoResultShown());
    EXPECT_EQ(page_->viewNoResult()->lblWelcomeTip()->text(),
              QStringLiteral("还没有收藏，可在消息上右键收藏"));
    EXPECT_EQ(page_->viewNoResult()->view()->geometry(),
              QRect(0, page_->tableViewAllfav()->geometry().top(), 520, 480));
    window_.grab().save(tqUiScreenshotPath(QStringLiteral("favorites"), QStringLiteral("none")));

    // Remembered to show at the end that the empty state is one object, hidden and shown again
    // rather than rebuilt.
    const auto* made = page_->viewNoResult();
    // Called directly, this gives the request of a new appearance without touching the window.
    page_->viewWillAppear();
    services_->answerFavorites(allfavPage(5, 2));
    EXPECT_FALSE(page_->isNoResultShown());
    page_->viewWillAppear();
    services_->answerFavorites({});
    EXPECT_TRUE(page_->isNoResultShown());
    EXPECT_EQ(page_->viewNoResult(), made);
}

}  // namespace
