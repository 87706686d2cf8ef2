/*
 * Checks the step rules of a conversation's history search, then the search view that follows
 * them. A typed keyword waits on a virtual clock, goes to a recording searcher in place of the
 * local store, and only when the store is exhausted does a scroll past the top ask the host for
 * server records. Tests hold the callbacks of both sides and answer them in the order they choose,
 * which is how late and stale answers are produced. Searches are numbered across keywords, because
 * one searcher serves the whole test.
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
#include "Controls/TqKitActivityIndicator.h"
#include "Platform/TqClock.h"
#include "TqChatDocFakes.h"
#include "UI/ChatHistory/TqChatDocTableViewModel.h"
#include "UI/ChatHistory/TqChatHistorySearchRules.h"
#include "UI/ChatHistory/TqChatHistorySearchViewController.h"
#include "UI/Conversation/TqConversationItemUIModel.h"
#include "UI/NSUIControl/TqChatHistoryBlankViewController.h"
#include "UI/NSUIControl/TqTableView.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

using namespace std::chrono_literals;
using tq::historysearch::Step;

TEST(TqChatHistorySearchRules, TheNextStepAndTheStatusTexts) {
    struct Case {
        bool underWay;
        bool noMoreHistory;
        std::int64_t nextStart;
        Step step;
    };
    // A step under way blocks everything. Otherwise a start of 0 or more searches the store, even
    // when the server has no more (50 gives local), and -1 turns to the server unless
    // noMoreHistory is set, which leaves nothing to do.
    for (const Case c : {Case{true, false, 0, Step::none}, Case{false, false, 0, Step::local},
                         Case{false, true, 50, Step::local}, Case{false, false, -1, Step::server},
                         Case{false, true, -1, Step::none}, Case{true, false, -1, Step::none}}) {
        EXPECT_EQ(tq::historysearch::nextStep(c.underWay, c.noMoreHistory, c.nextStart), c.step)
            << c.underWay << c.noMoreHistory << c.nextStart;
    }
    EXPECT_EQ(tq::historysearch::stepStatus(0, 0), QStringLiteral("搜索中..."));
    EXPECT_EQ(tq::historysearch::stepStatus(-1, 7), QStringLiteral("7条本地搜索结果，拉取中..."));
    EXPECT_EQ(tq::historysearch::localCount(0),
              QStringLiteral("0条本地搜索结果，向上拉取更多云端消息"));
    EXPECT_EQ(tq::historysearch::finalCount(12), QStringLiteral("12条搜索结果"));
    // Zero hits have no final text; in the view the empty state appears instead, with the status
    // line blank.
    EXPECT_EQ(tq::historysearch::finalCount(0), QString());
}

// A searcher of a conversation's files whose searches the test answers
// (they start on the service queue; answers go on the main thread).
class HistoryRecordingSearcher final : public FTSProtocol {
public:
    struct Search {
        std::string keyword;
        std::int64_t start = 0;
        std::int64_t count = 0;
        std::optional<std::string> dialogId;
        DataCallBack cb;
    };

    std::uint64_t searchType() const override { return kAttachments; }
    void search(std::string keyword, std::int64_t start, std::int64_t count,
                std::optional<std::string> dialogId, std::string, DataCallBack cb) override {
        // The service queue adds searches while the main thread counts and reads them, so each
        // access to the list takes the mutex.
        std::lock_guard lock(mutex_);
        searches_.push_back({std::move(keyword), start, count, std::move(dialogId), std::move(cb)});
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return searches_.size();
    }
    // Returns a copy, so its callback can be run once the lock is released. An index not yet
    // recorded throws std::out_of_range, which is why tests wait for the search first.
    Search at(std::size_t index) const {
        std::lock_guard lock(mutex_);
        return searches_.at(index);
    }
    // Waits for the index-th search (the task starts it on the service queue).
    bool waitFor(std::size_t index) {
        return tqUiRunUntil([this, index] { return count() > index; });
    }
    // Answers the index-th search with documents of these server ids (all of
    // the store: no more).
    void answer(std::size_t index, const std::vector<std::uint64_t>& serverIds) {
        TqFTSAnswer answer;
        answer.type = kAttachments;
        for (const std::uint64_t id : serverIds) {
            TqFTSResultModel hit;
            hit.resultType = kAttachments;
            // The range {0, 4} covers the word \"plan\" at the start of each made-up file name.
            hit.extrainfoHighLightArray = std::vector<TqTextRange>{{0, 4}};
            hit.originData = tqDocMessage(id, "plan " + std::to_string(id) + ".pdf");
            answer.hits.push_back(std::move(hit));
        }
        // Two hits give a next start of 2, not -1, so it is hasMore being false that tells the
        // view the store has run out.
        answer.nextStart = static_cast<std::int64_t>(serverIds.size());
        answer.hasMore = false;
        // The callback runs with the mutex free, so a search started in response can be recorded
        // without a deadlock.
        at(index).cb(std::move(answer));
        tqUiDrain();
    }
    // Searches left unanswered hold their task, which holds this searcher.
    void forget() {
        std::lock_guard lock(mutex_);
        searches_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Search> searches_;
};

// The host: document rows over the fake services, server steps recorded.
class HistorySearchHost final : public TqChatHistorySearchDelegate {
public:
    struct Query {
        std::uint64_t serverId = 0;
        std::int32_t count = 0;
        HistoryCallback cb;
    };
    // The view gets ownership of the model and the host keeps a plain pointer to read its rows, so
    // results must not be used after the view is destroyed.
    std::unique_ptr<TqChatHistorySearchResults> createTableViewModel(TqTableView* table) override {
        auto model = std::make_unique<TqChatDocTableViewModel>(table, conversation, services);
        results = model.get();
        return model;
    }
    // Must be the type under which the fixture registers its searcher, or the view's lookup would
    // not reach it.
    std::uint64_t searchType() override { return FTSProtocol::kAttachments; }
    void queryHistoryDataWithServerId(std::uint64_t serverId, std::int32_t count,
                                      HistoryCallback cb) override {
        queries.push_back({serverId, count, std::move(cb)});
    }

    std::shared_ptr<TqConversationItemUIModel> conversation;
    TqFakeChatDocServices services;
    TqChatDocTableViewModel* results = nullptr;
    std::vector<Query> queries;
};

class TqChatHistorySearchViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        TqModelConversation model;
        model.dialogId = "Qun-g1@tuqora.test";
        model.dialogType = 0;
        // The host passes its conversation on when the view asks for a table model, so it is
        // filled in before the host becomes the delegate.
        host_.conversation = std::make_shared<TqConversationItemUIModel>(std::move(model));
        TqSearcherFactories factories;
        // The factory hands out the same searcher each time, which keeps one running index over
        // all searches of a test.
        factories.set(FTSProtocol::kAttachments, [this] { return searcher_; });
        view_.reset(TqChatHistorySearchViewController::initViewControllerWithOrg(
            nullptr, host_.conversation, factories));
        view_->setDelegate(&host_);
        view_->view()->resize(560, 420);
        view_->view()->show();
        tqUiDrain();
    }
    void TearDown() override {
        view_.reset();
        tqUiDrain();
        // Last, once the view is gone: dropping the stored callbacks breaks the ownership cycle
        // through unanswered searches and lets the searcher be freed.
        searcher_->forget();
    }
    // Types the keyword and lets the wait pass.
    void search(const QString& keyword) {
        view_->searchText(keyword);
        clock_->advance(300ms);
        tqUiDrain();
    }
    QString status() const { return view_->hitTextField()->text(); }
    // The indicator exists only while a step runs, so a null pointer means idle.
    bool spinning() const { return view_->progressIndicator() != nullptr; }
    // The empty state's controller may not have been made yet, hence the null check before its
    // view is asked.
    bool emptyStateShown() const {
        return view_->noResultViewCtrl() != nullptr &&
               view_->noResultViewCtrl()->view()->isVisible();
    }
    std::vector<std::uint64_t> listed() const {
        std::vector<std::uint64_t> ids;
        for (const auto& message : host_.results->dataArray) {
            ids.push_back(message.serverId);
        }
        return ids;
    }

    // Declared ahead of the view, so the virtual clock is in place before the view is built and is
    // removed after it.
    TqScopedVirtualClock clock_;
    std::shared_ptr<HistoryRecordingSearcher> searcher_ =
        std::make_shared<HistoryRecordingSearcher>();
    HistorySearchHost host_;
    std::unique_ptr<TqChatHistorySearchViewController> view_;
};

TEST_F(TqChatHistorySearchViewTest, ChangesWithinTheWaitRunOneSearchForTheLastTextAndClearingNone) {
    view_->searchText(QStringLiteral("p"));
    clock_->advance(200ms);
    view_->searchText(QStringLiteral("pl"));
    clock_->advance(200ms);
    view_->searchText(QStringLiteral("pla"));
    // The texts come at 0, 200 and 400 ms, and each restarts the wait. At 699 ms nothing has run,
    // though the waits of \"p\" and \"pl\" would have ended at 300 and 500; the next millisecond
    // completes the wait of \"pla\".
    clock_->advance(299ms);
    tqUiDrain();
    EXPECT_EQ(searcher_->count(), 0u);
    clock_->advance(1ms);
    tqUiDrain();
    ASSERT_TRUE(searcher_->waitFor(0));
    const auto first = searcher_->at(0);
    EXPECT_EQ(first.keyword, "pla");
    EXPECT_EQ(first.start, 0);
    EXPECT_EQ(first.count, 50);
    EXPECT_EQ(first.dialogId, "Qun-g1@tuqora.test");
    EXPECT_EQ(status(), QStringLiteral("搜索中..."));
    EXPECT_TRUE(spinning());
    searcher_->answer(0, {12, 11});

    // Clearing empties the list and starts nothing.
    view_->searchText(QString());
    // A full second is well past the 300 ms wait, so a search started by the clearing would have
    // shown up in the count.
    clock_->advance(1s);
    tqUiDrain();
    EXPECT_TRUE(listed().empty());
    EXPECT_FALSE(spinning());
    EXPECT_EQ(searcher_->count(), 1u);
}

TEST_F(TqChatHistorySearchViewTest, StepsGoFromTheStoreToTheServerUntilItHasNoOlderRecords) {
    search(QStringLiteral("plan"));
    ASSERT_TRUE(searcher_->waitFor(0));
    searcher_->answer(0, {12, 11});
    // The store answers newest first, 12 then 11, while the table lists the oldest at the top.
    EXPECT_EQ(listed(), (std::vector<std::uint64_t>{11, 12}));
    EXPECT_EQ(host_.results->dataArray[0].searchHighlight, (std::vector<TqTextRange>{{0, 4}}));
    EXPECT_EQ(status(), QStringLiteral("2条本地搜索结果，向上拉取更多云端消息"));
    EXPECT_FALSE(spinning());
    EXPECT_TRUE(host_.queries.empty());

    // The store has no further hits: a scroll past the top asks the server.
    emit view_->chatTableview()->wheelScrolledToTop();
    ASSERT_EQ(host_.queries.size(), 1u);
    // The first server query is bounded by the largest 64-bit value, not by a listed hit such as
    // 11; the second query below carries the same bound.
    EXPECT_EQ(host_.queries[0].serverId, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(host_.queries[0].count, 500);
    EXPECT_EQ(status(), QStringLiteral("2条本地搜索结果，拉取中..."));
    EXPECT_TRUE(spinning());
    // One step at a time.
    emit view_->chatTableview()->wheelScrolledToTop();
    EXPECT_EQ(host_.queries.size(), 1u);

    // Older records stored: the store is searched again after the hits listed.
    host_.queries[0].cb({tqDocMessage(3, "plan 3.pdf")}, 0, std::nullopt);
    ASSERT_TRUE(searcher_->waitFor(1));
    EXPECT_EQ(searcher_->at(1).start, 2);
    EXPECT_TRUE(spinning()) << "the step goes on";
    searcher_->answer(1, {3});
    EXPECT_EQ(listed(), (std::vector<std::uint64_t>{3, 11, 12}));
    EXPECT_EQ(status(), QStringLiteral("3条本地搜索结果，向上拉取更多云端消息"));

    // A failure: its toast and the local count; the next turn asks again.
    emit view_->chatTableview()->wheelScrolledToTop();
    ASSERT_EQ(host_.queries.size(), 2u);
    EXPECT_EQ(host_.queries[1].serverId, std::numeric_limits<std::uint64_t>::max());
    // Code 7 with the text \"busy\" becomes the toast \"错误码7, busy\".
    host_.queries[1].cb({}, 7, std::string("busy"));
    ASSERT_EQ(host_.services.toasts.size(), 1u);
    EXPECT_EQ(host_.services.toasts[0].first, QStringLiteral("错误码7, busy"));
    EXPECT_TRUE(host_.services.toasts[0].second);
    EXPECT_EQ(status(), QStringLiteral("3条本地搜索结果，向上拉取更多云端消息"));

    // The server has nothing older: the final count.
    emit view_->chatTableview()->wheelScrolledToTop();
    ASSERT_EQ(host_.queries.size(), 3u);
    // An empty list with code 0 and no error text means the end of the records; the equally empty
    // list with code 7 above was a failure and left the next step open.
    host_.queries[2].cb({}, 0, std::nullopt);
    EXPECT_EQ(status(), QStringLiteral("3条搜索结果"));
    EXPECT_TRUE(view_->noMoreHistory());
    EXPECT_FALSE(spinning());
    emit view_->chatTableview()->wheelScrolledToTop();
    EXPECT_EQ(host_.queries.size(), 3u);
    // The closing answer brought no records, so the store was not searched a third time.
    EXPECT_EQ(searcher_->count(), 2u);

    // A later keyword searches the store only; without hits the empty state.
    search(QStringLiteral("budget"));
    ASSERT_TRUE(searcher_->waitFor(2));
    // The end of the server's records belongs to the conversation, not to the keyword: it still
    // holds for \"budget\", so no local hits lead straight to the empty state.
    searcher_->answer(2, {});
    EXPECT_TRUE(emptyStateShown());
    EXPECT_EQ(view_->noResultViewCtrl()->lblWelcomeTip()->text(), QStringLiteral("暂无搜索结果"));
    EXPECT_EQ(status(), QString());
    emit view_->chatTableview()->wheelScrolledToTop();
    EXPECT_EQ(host_.queries.size(), 3u) << "the server is never asked again";
}

TEST_F(TqChatHistorySearchViewTest, NoLocalHitsThenAnEmptyServerAnswerShowTheEmptyState) {
    search(QStringLiteral("zzz"));
    ASSERT_TRUE(searcher_->waitFor(0));
    searcher_->answer(0, {});
    EXPECT_EQ(status(), QStringLiteral("0条本地搜索结果，向上拉取更多云端消息"));
    // No local hits is not yet an empty result, because the server may still hold older records;
    // the status line invites the next step instead.
    EXPECT_FALSE(emptyStateShown());
    emit view_->chatTableview()->wheelScrolledToTop();
    ASSERT_EQ(host_.queries.size(), 1u);
    host_.queries[0].cb({}, 0, std::nullopt);
    EXPECT_TRUE(emptyStateShown());
    EXPECT_EQ(status(), QString());
}

TEST_F(TqChatHistorySearchViewTest, AnswersOfAnEarlierKeywordAreDropped) {
    search(QStringLiteral("old"));
    ASSERT_TRUE(searcher_->waitFor(0));
    // Typed again the same: a new search, the first one's answer is stale.
    search(QStringLiteral("old"));
    ASSERT_TRUE(searcher_->waitFor(1));
    searcher_->answer(0, {5});
    // The hit 5 belongs to the first search and must neither be listed nor stop the spinner of the
    // second. The keywords are equal, so comparing texts could not tell the two apart.
    EXPECT_TRUE(listed().empty());
    EXPECT_TRUE(spinning());
    searcher_->answer(1, {});
    emit view_->chatTableview()->wheelScrolledToTop();
    ASSERT_EQ(host_.queries.size(), 1u);
    // A server answer after the keyword changed is dropped too.
    search(QStringLiteral("new"));
    // Accepted, this record would start one more search of the store. The final count of 3 stands
    // for the two of \"old\" and the one of \"new\".
    host_.queries[0].cb({tqDocMessage(3, "old 3.pdf")}, 0, std::nullopt);
    ASSERT_TRUE(searcher_->waitFor(2));
    EXPECT_EQ(searcher_->at(2).keyword, "new");
    EXPECT_EQ(searcher_->at(2).start, 0);
    tqUiDrain();
    EXPECT_EQ(searcher_->count(), 3u) << "the stale answer searched nothing";
}

}  // namespace
