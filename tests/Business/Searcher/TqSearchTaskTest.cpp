/*
 * Drives one search task through whole rounds: which searchers a type mask starts, where the next
 * page of a type begins, and which answer is marked finished. A search leaves its callback in a
 * recording searcher, and the test then answers by index, in the order it picks, so late and stale
 * answers can be staged exactly. Searches start behind the service queue, so a test settles before
 * it looks at what was recorded. Answers land in a vector local to the test, which has to outlive
 * the searches still pending.
 */
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Business/Searcher/TqSearchTask.h"
#include "Business/TqBusinessFixture.h"

namespace {

// A searcher that notes each search and keeps its callback for the test to
// answer (on the main thread, as searchers answer).
class TqRecordingSearcher final : public FTSProtocol {
public:
    // The arguments of one call as they arrived. The callback becomes null once it is answered or
    // forgotten, while the entry stays, so indexes never shift.
    struct Search {
        std::string keyword;
        std::int64_t start = 0;
        std::int64_t count = 0;
        std::optional<std::string> dialogId;
        std::string domain;
        DataCallBack cb;
    };

    explicit TqRecordingSearcher(std::uint64_t type) : type_(type) {}

    std::uint64_t searchType() const override { return type_; }
    void search(std::string keyword, std::int64_t start, std::int64_t count,
                std::optional<std::string> dialogId, std::string domain, DataCallBack cb) override {
        // The task calls this from behind the service queue while the test reads the list on its
        // own thread.
        std::lock_guard lock(mutex_);
        searches_.push_back({std::move(keyword), start, count, std::move(dialogId),
                             std::move(domain), std::move(cb)});
    }

    // Returns a copy, so a test can index into it without holding the lock.
    std::vector<Search> searches() const {
        std::lock_guard lock(mutex_);
        return searches_;
    }
    // Answers the index-th search.
    void answer(std::size_t index, std::int64_t nextStart, bool hasMore, std::int32_t code = 0,
                std::size_t hits = 1) {
        TqFTSAnswer answer;
        answer.hits.resize(hits);
        answer.type = type_;
        answer.nextStart = nextStart;
        answer.hasMore = hasMore;
        answer.code = code;
        if (code != 0) {
            answer.text = "refused";
        }
        // The callback is taken out under the lock but run after it is released: the mutex is not
        // recursive, so a callback that came back to this searcher would deadlock. The explicit
        // null is what marks the entry as answered, since moving from a callback does not by
        // itself promise to leave it empty.
        DataCallBack cb;
        {
            std::lock_guard lock(mutex_);
            cb = std::move(searches_.at(index).cb);
            searches_.at(index).cb = nullptr;
        }
        ASSERT_TRUE(cb) << "answered twice";
        cb(std::move(answer));
    }
    // Lets the searches still waiting go unanswered.
    void forget() {
        // A waiting callback can own the task, so dropping it also lets go of a task that no
        // answer will release.
        std::lock_guard lock(mutex_);
        for (auto& search : searches_) {
            search.cb = nullptr;
        }
    }

private:
    const std::uint64_t type_;
    mutable std::mutex mutex_;
    std::vector<Search> searches_;
};

// The task over a table of recording searchers for the messages (4),
// attachments (8) and documents (32), with the fixture's queues.
class TqSearchTaskTest : public TqBusinessTest {
protected:
    void SetUp() override {
        TqBusinessTest::SetUp();
        makeManager();
        org_ = onlineAccount("task.example");
        TqSearcherFactories factories;
        for (const std::uint64_t type :
             {FTSProtocol::kMessages, FTSProtocol::kAttachments, FTSProtocol::kDocuments}) {
            // The searchers exist before the task asks for them, so a test can inspect one that
            // was never started. That is why made_ counts factory calls and not searchers.
            searchers_[type] = std::make_shared<TqRecordingSearcher>(type);
            factories.set(type, [this, type] {
                ++made_;
                return searchers_[type];
            });
        }
        task_ = TqSearchTask::create(std::move(factories));
        task_->setKeyWords("ab");
    }
    void TearDown() override {
        // Pending callbacks go first, while the queues and the manager of the base fixture still
        // exist.
        for (auto& [type, searcher] : searchers_) {
            searcher->forget();
        }
        TqBusinessTest::TearDown();
    }

    // Starts a search whose answers go to `heard`.
    void search(std::uint64_t mask, std::vector<TqSearchTask::Answer>& heard,
                std::int64_t count = 20) {
        // The callback refers to the caller's vector, and the dialog and organization are fixed so
        // that the recorded arguments can be compared with them.
        task_->searchTextWithCount(count, mask, "dialog-1", org_,
                                   [&heard](TqSearchTask::Answer answer) {
                                       EXPECT_TRUE(TqTestMainLoop::shared().isCurrent());
                                       heard.push_back(std::move(answer));
                                   });
    }
    TqRecordingSearcher& searcher(std::uint64_t type) { return *searchers_[type]; }

    std::shared_ptr<LocalOrganization> org_;
    std::map<std::uint64_t, std::shared_ptr<TqRecordingSearcher>> searchers_;
    int made_ = 0;
    // Declared last and so destroyed first, as its factories use the members above through `this`.
    std::shared_ptr<TqSearchTask> task_;
};

// Mask 0 is the one case answered inside the call. Settling afterwards shows that no second answer
// follows through a queue.
TEST_F(TqSearchTaskTest, AnEmptyMaskAnswersAtOnce) {
    std::vector<TqSearchTask::Answer> heard;
    search(0, heard);
    ASSERT_EQ(heard.size(), 1u) << "before the call returned";
    EXPECT_TRUE(heard[0].hits.empty());
    EXPECT_EQ(heard[0].type, 0u);
    EXPECT_TRUE(heard[0].finished);
    EXPECT_EQ(heard[0].code, 0);
    settle();
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_EQ(made_, 0);
}

TEST_F(TqSearchTaskTest, EachSearcherAnswersOnceAndTheLastFinishesInEitherOrder) {
    for (const bool attachmentsFirst : {false, true}) {
        SCOPED_TRACE(attachmentsFirst);
        // The first round ends with type 8 at -1, which would keep the second round from starting
        // it. Clearing puts the start back to 0, as the check on asked.start expects.
        task_->clearData();
        std::vector<TqSearchTask::Answer> heard;
        // Bits without a searcher (1, 2, 64) start nothing.
        search(FTSProtocol::kMessages | FTSProtocol::kAttachments | 1 | 2 | 64, heard);
        settle();
        // The searchers keep the entries of both rounds, so the second round reads and answers
        // index 1.
        const std::size_t round = attachmentsFirst ? 1 : 0;
        ASSERT_EQ(searcher(4).searches().size(), round + 1);
        ASSERT_EQ(searcher(8).searches().size(), round + 1);
        const auto asked = searcher(8).searches()[round];
        EXPECT_EQ(asked.keyword, "ab");
        EXPECT_EQ(asked.start, 0);
        EXPECT_EQ(asked.count, 20);
        EXPECT_EQ(asked.dialogId, "dialog-1");
        EXPECT_EQ(asked.domain, "task.example");
        EXPECT_TRUE(heard.empty());

        searcher(attachmentsFirst ? 8 : 4).answer(round, 7, true);
        // The finished mark goes to whichever answer comes last, not to a fixed type. A next start
        // counts only while there is more: 7 is kept, but 9 without more becomes -1.
        searcher(attachmentsFirst ? 4 : 8).answer(round, 9, false);
        ASSERT_EQ(heard.size(), 2u);
        EXPECT_EQ(heard[0].type, attachmentsFirst ? 8u : 4u);
        EXPECT_FALSE(heard[0].finished);
        EXPECT_EQ(heard[1].type, attachmentsFirst ? 4u : 8u);
        EXPECT_TRUE(heard[1].finished);
        EXPECT_EQ(task_->nextStartForType(attachmentsFirst ? 8 : 4), 7);
        EXPECT_EQ(task_->nextStartForType(attachmentsFirst ? 4 : 8), -1) << "no more";
    }
    EXPECT_EQ(made_, 2) << "one searcher per type, kept";
}

// Unlike mask 0, a mask whose bits have no searcher is answered later, and the answer carries the
// whole mask as its type.
TEST_F(TqSearchTaskTest, ASearchThatStartsNothingAnswersThroughTheMainQueue) {
    for (const std::uint64_t mask : {std::uint64_t{64}, std::uint64_t{2}}) {
        SCOPED_TRACE(mask);
        std::vector<TqSearchTask::Answer> heard;
        search(mask, heard);
        EXPECT_TRUE(heard.empty()) << "not before the call returned";
        settle();
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_TRUE(heard[0].hits.empty());
        EXPECT_EQ(heard[0].type, mask);
        EXPECT_TRUE(heard[0].finished);
        EXPECT_EQ(heard[0].code, 0);
    }
    EXPECT_FALSE(task_->createSearchWithType(2));
    EXPECT_FALSE(task_->createSearchWithType(64));
}

// The start of type 32 moves from 0 to 50, stays at 50 through the failure, drops to -1 when
// nothing is left and returns to 0 on clearData.
TEST_F(TqSearchTaskTest, AFailureKeepsTheStartAndAnExhaustedTypeStartsAgainAfterClearData) {
    std::vector<TqSearchTask::Answer> heard;
    search(FTSProtocol::kDocuments, heard);
    settle();
    searcher(32).answer(0, 50, true);
    EXPECT_EQ(task_->nextStartForType(32), 50);

    search(FTSProtocol::kDocuments, heard);
    settle();
    ASSERT_EQ(searcher(32).searches().size(), 2u);
    EXPECT_EQ(searcher(32).searches()[1].start, 50);
    // The failed answer carries 99 and no more pages on purpose: taken at face value, it would end
    // the type at -1 instead of leaving it at 50.
    searcher(32).answer(1, 99, false, -13, 0);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1].code, -13);
    EXPECT_EQ(heard[1].text, "refused");
    EXPECT_TRUE(heard[1].finished);
    EXPECT_EQ(task_->nextStartForType(32), 50) << "the same page is asked again";

    search(FTSProtocol::kDocuments, heard);
    settle();
    ASSERT_EQ(searcher(32).searches().size(), 3u);
    EXPECT_EQ(searcher(32).searches()[2].start, 50);
    searcher(32).answer(2, 60, false);
    EXPECT_EQ(task_->nextStartForType(32), -1);

    // Exhausted: nothing starts, one answer through the main queue.
    search(FTSProtocol::kDocuments, heard);
    settle();
    EXPECT_EQ(searcher(32).searches().size(), 3u);
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_TRUE(heard[3].finished);
    EXPECT_EQ(heard[3].type, 32u);

    task_->clearData();
    EXPECT_EQ(task_->nextStartForType(32), 0);
    search(FTSProtocol::kDocuments, heard);
    settle();
    ASSERT_EQ(searcher(32).searches().size(), 4u);
    EXPECT_EQ(searcher(32).searches()[3].start, 0);

    // An owner's own start.
    task_->updateNextStart(-1, 8);
    EXPECT_EQ(task_->nextStartForType(8), -1);
}

// The keyword goes from "ab" to "abc" and back. The second answer arrives when the text is equal
// again, so comparing texts could not tell that it is stale; each change of keyword has to end the
// searches before it.
TEST_F(TqSearchTaskTest, AnswersOfAnEarlierKeywordAreDroppedEvenWhenTheTextCameBack) {
    std::vector<TqSearchTask::Answer> heard;
    search(FTSProtocol::kAttachments | FTSProtocol::kDocuments, heard);
    settle();
    task_->setKeyWords("abc");
    searcher(8).answer(0, 5, true);
    task_->setKeyWords("ab");
    searcher(32).answer(0, 5, true);
    settle();
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(task_->nextStartForType(8), 0);
    EXPECT_EQ(task_->nextStartForType(32), 0);

    // The new search counts its own answers only.
    search(FTSProtocol::kDocuments, heard);
    settle();
    // Index 0 is the dropped search. This one finishes alone, although two searches were started
    // in the earlier round.
    searcher(32).answer(1, 3, true);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(heard[0].finished);
    EXPECT_EQ(task_->nextStartForType(32), 3);
}

TEST_F(TqSearchTaskTest, ATaskReleasedBeforeItsSearchersStartedStartsNothing) {
    std::vector<TqSearchTask::Answer> heard;
    // The service queue is held until the task is gone.
    std::promise<void> hold;
    // A shared_future can be copied, and so can the block holding it; with a plain future the
    // block would be move-only.
    TqQueue::dispatchOnServiceQueue([held = hold.get_future().share()] { held.wait(); });
    search(FTSProtocol::kAttachments, heard);
    task_.reset();
    // Released before settling, because the start queued behind the held block cannot run until
    // then. By now the task is gone, so that start must not have kept it alive.
    hold.set_value();
    settle();
    EXPECT_TRUE(searcher(8).searches().empty());
    EXPECT_TRUE(heard.empty());
}

// Once a search has started, its callback owns the task. Answering moves the callback out of the
// list and destroys it on return, which drops the last reference, so the weak pointer has expired
// right after answer().
TEST_F(TqSearchTaskTest, AnAnswerKeepsTheTaskUntilItIsHandled) {
    std::vector<TqSearchTask::Answer> heard;
    search(FTSProtocol::kAttachments, heard);
    settle();
    std::weak_ptr<TqSearchTask> weak = task_;
    task_.reset();
    ASSERT_FALSE(weak.expired());
    searcher(8).answer(0, 4, true);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(heard[0].finished);
    EXPECT_TRUE(weak.expired()) << "released once handled";
}

}  // namespace
