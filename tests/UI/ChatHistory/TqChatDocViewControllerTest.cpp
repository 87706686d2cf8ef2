/*
 * Checks which part of the documents tab is on screen, the list, the search view or the
 * empty-state text, as pages and search results arrive. The fixture builds the controller over
 * fake services and a searcher that holds its callbacks until the test answers them, with a
 * virtual clock for delays. A test opens the tab, answers pages or searches by hand, and reads the
 * visible state through the fixture's helpers. Pages and searches are answered separately, so one
 * can stay pending while the other completes.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QLabel>

#include <chrono>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Business/Searcher/FTSProtocol.h"
#include "Business/Searcher/TqSearcherFactories.h"
#include "Platform/TqClock.h"
#include "TqChatDocFakes.h"
#include "UI/ChatHistory/TqChatDocTableViewModel.h"
#include "UI/ChatHistory/TqChatDocViewController.h"
#include "UI/ChatHistory/TqChatHistorySearchViewController.h"
#include "UI/Conversation/TqConversationItemUIModel.h"
#include "UI/NSUIControl/TqChatHistoryBlankViewController.h"
#include "UI/NSUIControl/TqKitScreenshot.h"
#include "UI/NSUIControl/TqTableView.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

using namespace std::chrono_literals;

// The files searcher: every search noted, answered by the test.
class DocTabSearcher final : public FTSProtocol {
public:
    std::uint64_t searchType() const override { return kAttachments; }
    // Only the keyword and the callback are kept. Nothing is answered here, so a search stays
    // pending until answer() is called with its index.
    void search(std::string keyword, std::int64_t, std::int64_t, std::optional<std::string>,
                std::string, DataCallBack cb) override {
        std::lock_guard lock(mutex_);
        searches_.emplace_back(std::move(keyword), std::move(cb));
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return searches_.size();
    }
    std::string keyword(std::size_t index) const {
        std::lock_guard lock(mutex_);
        return searches_.at(index).first;
    }
    void answer(std::size_t index, std::vector<TqModelUserMessage> messages) {
        TqFTSAnswer answer;
        answer.type = kAttachments;
        for (auto& message : messages) {
            TqFTSResultModel hit;
            hit.extrainfoHighLightArray = std::vector<TqTextRange>{{0, 2}};
            hit.originData = std::move(message);
            answer.hits.push_back(std::move(hit));
        }
        // The next start is the number of hits sent, so two hits give 2.
        answer.nextStart = static_cast<std::int64_t>(answer.hits.size());
        DataCallBack cb;
        {
            // The callback is copied under the lock but called after its release. std::mutex is
            // not recursive, so a callback that led to another search() on this thread would
            // otherwise deadlock. The entry stays in searches_, so count() and the indexes do not
            // change.
            std::lock_guard lock(mutex_);
            cb = searches_.at(index).second;
        }
        cb(std::move(answer));
        tqUiDrain();
    }
    // Searches left unanswered hold their task, which holds this searcher.
    void forget() {
        std::lock_guard lock(mutex_);
        searches_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, DataCallBack>> searches_;
};

class TqChatDocViewControllerTest : public ::testing::Test {
protected:
    void open(std::int32_t dialogType = 0, const QString& keyword = QString()) {
        TqModelConversation model;
        model.dialogId = dialogType == 0 ? "Qun-g1@tuqora.test" : "u2@tuqora.test";
        model.dialogType = dialogType;
        model.name = "季度计划群";
        TqSearcherFactories factories;
        factories.set(FTSProtocol::kAttachments, [this] { return searcher_; });
        // The new controller is built before reset destroys the old one, so a second open() in one
        // test briefly has both alive on the same services_.
        controller_.reset(TqChatDocViewController::initViewControllerWithOrg(
            nullptr, std::make_shared<TqConversationItemUIModel>(std::move(model)), &services_,
            factories));
        // The window hands the tab its search text before showing it.
        if (!keyword.isEmpty()) {
            controller_->searchDoc(keyword);
        }
        controller_->view()->resize(600, 440);
        controller_->view()->show();
        tqUiDrain();
    }
    // The controller goes first, and the drain lets pending events run while the fakes still
    // exist. Then the stored callbacks are dropped, which breaks the cycle from searcher to
    // callback to task and back.
    void TearDown() override {
        controller_.reset();
        tqUiDrain();
        searcher_->forget();
    }
    // An empty result means no empty state is on screen, because it was not created or is not
    // visible. isVisible() is also false under a hidden parent, so the tab itself has to be shown
    // first.
    std::optional<QString> emptyTip() const {
        auto* blank = controller_->noResultViewCtrl();
        if (blank == nullptr || !blank->view()->isVisible()) {
            return std::nullopt;
        }
        return blank->lblWelcomeTip()->text();
    }
    bool searchShown() const {
        auto* search = controller_->allSearchViewController();
        return search != nullptr && search->view()->isVisible();
    }
    bool searchSaysNoResult() const {
        auto* search = controller_->allSearchViewController();
        return search != nullptr && search->noResultViewCtrl() != nullptr &&
               search->noResultViewCtrl()->view()->isVisible() &&
               search->noResultViewCtrl()->lblWelcomeTip()->text() ==
                   QStringLiteral("暂无搜索结果");
    }

    // Declared first and so destroyed last: the virtual clock outlasts the controller and the
    // services.
    TqScopedVirtualClock clock_;
    TqFakeChatDocServices services_;
    std::shared_ptr<DocTabSearcher> searcher_ = std::make_shared<DocTabSearcher>();
    std::unique_ptr<TqChatDocViewController> controller_;
};

TEST_F(TqChatDocViewControllerTest, TheEmptyStateTellsByDialogTypeAndWhetherMoreMayRemain) {
    // A group: a failure leaves more to fetch, an empty page ends it.
    open();
    ASSERT_EQ(services_.pages.size(), 1u);
    EXPECT_EQ(services_.pages[0].type, "doc");
    services_.answerPage({}, false, -13);
    EXPECT_EQ(emptyTip(), QStringLiteral("暂无内容，向上拉取更多云端消息"));
    tqSaveScreenshot(*controller_->view(), QStringLiteral("chathistory"),
                     QStringLiteral("documents-empty-more"));
    emit controller_->groupTableView()->wheelScrolledToTop();
    ASSERT_EQ(services_.pages.size(), 2u);
    services_.answerPage({});
    EXPECT_EQ(emptyTip(), QStringLiteral("暂无内容"));

    // Rows: no empty state.
    emit controller_->groupTableView()->wheelScrolledToBottom();
    ASSERT_EQ(services_.pages.size(), 3u);
    services_.answerPage({tqDocMessage(4, "周报.docx")});
    EXPECT_FALSE(emptyTip());

    // Not a group: the feature is coming, nothing is asked.
    services_.pages.clear();
    open(2);
    EXPECT_TRUE(services_.pages.empty());
    EXPECT_EQ(emptyTip(), QStringLiteral("正在开发中，敬请期待..."));
}

TEST_F(TqChatDocViewControllerTest,
       AKeywordShowsTheSearchOverTheUntouchedListAndClearingItTheList) {
    open();
    services_.answerPage({tqDocMessage(12, "季度计划.pdf"), tqDocMessage(11, "周报.docx"),
                          tqDocMessage(10, "预算表.xlsx", "application/vnd.ms-excel")});
    tqUiDrain();
    ASSERT_EQ(controller_->tableModel()->numberOfData(), 3);
    tqSaveScreenshot(*controller_->view(), QStringLiteral("chathistory"),
                     QStringLiteral("documents-rows"));

    controller_->searchDoc(QStringLiteral("季度"));
    EXPECT_TRUE(searchShown());
    EXPECT_FALSE(controller_->groupTableView()->isVisible());
    // Moves the virtual clock rather than sleeping, so a search waiting on that clock can come
    // due. The loop then runs until it has reached the searcher.
    clock_->advance(300ms);
    tqUiDrain();
    ASSERT_TRUE(tqUiRunUntil([this] { return searcher_->count() == 1; }));
    EXPECT_EQ(searcher_->keyword(0), "季度");
    // Message 12 is also in the list and message 2 is not. The search fills a model of its own
    // with 2 rows, so the tab's model still holds 3 once the keyword is cleared.
    searcher_->answer(0, {tqDocMessage(12, "季度计划.pdf"), tqDocMessage(2, "季度总结.pdf")});
    auto* results = dynamic_cast<TqChatDocTableViewModel*>(
        controller_->allSearchViewController()->getMessageView());
    ASSERT_TRUE(results);
    EXPECT_EQ(results->numberOfData(), 2);
    tqSaveScreenshot(*controller_->view(), QStringLiteral("chathistory"),
                     QStringLiteral("documents-search"));

    // The search's server step asks older documents of the conversation.
    const std::size_t pagesBefore = services_.pages.size();
    emit controller_->allSearchViewController()->chatTableview()->wheelScrolledToTop();
    ASSERT_EQ(services_.pages.size(), pagesBefore + 1);
    EXPECT_FALSE(services_.pages.back().newer);
    EXPECT_EQ(services_.pages.back().type, "doc");
    EXPECT_EQ(services_.pages.back().dialogId, "Qun-g1@tuqora.test");
    // The request starts at the largest possible id, not at a shown hit such as 2, so the id sets
    // no upper bound on what comes back.
    EXPECT_EQ(services_.pages.back().serverId, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(services_.pages.back().count, 500);

    auto* search = controller_->allSearchViewController();
    controller_->searchDoc(QString());
    EXPECT_FALSE(searchShown());
    EXPECT_TRUE(controller_->groupTableView()->isVisible());
    EXPECT_EQ(controller_->tableModel()->numberOfData(), 3) << "the list is untouched";
    controller_->searchDoc(QStringLiteral("周"));
    EXPECT_EQ(controller_->allSearchViewController(), search) << "made once and kept";
}

TEST_F(TqChatDocViewControllerTest, OpenedWithAKeywordTheTabShowsTheSearch) {
    open(0, QStringLiteral("周报"));
    EXPECT_TRUE(searchShown());
    EXPECT_FALSE(controller_->groupTableView()->isVisible());
    // The list's page is answered while the search covers it, and the result is kept: once the
    // keyword is cleared, the text is the one for an ended history, without the offer to fetch
    // more.
    services_.answerPage({});
    EXPECT_FALSE(emptyTip()) << "hidden under the search";
    clock_->advance(300ms);
    tqUiDrain();
    ASSERT_TRUE(tqUiRunUntil([this] { return searcher_->count() == 1; }));

    // Cleared: the list, with its empty state.
    controller_->searchDoc(QString());
    EXPECT_EQ(emptyTip(), QStringLiteral("暂无内容"));
}

TEST_F(TqChatDocViewControllerTest, AConversationThatIsNoGroupFindsNothingWithoutSearching) {
    open(2);
    controller_->searchDoc(QStringLiteral("周报"));
    EXPECT_TRUE(searchShown());
    EXPECT_TRUE(searchSaysNoResult());
    // Goes well past the 300ms used above, giving a delayed search time to start before the count
    // is checked.
    clock_->advance(1s);
    tqUiDrain();
    EXPECT_EQ(searcher_->count(), 0u);
    EXPECT_TRUE(services_.pages.empty());
}

}  // namespace
