#include "Platform/TqExecutor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Platform/TqIoLoop.h"
#include "support/TqTestMainLoop.h"

namespace {

TEST(TqExecutorTest, SerialQueueRunsTasksOneAtATimeInPostOrder) {
    auto queue = std::make_shared<TqSerialQueue>("order");
    std::vector<int> seen;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::promise<void> done;
    for (int i = 0; i < 200; ++i) {
        queue->post([&, i] {
            if (running.fetch_add(1) != 0) {
                overlapped = true;
            }
            seen.push_back(i);
            running.fetch_sub(1);
            if (i == 199) {
                done.set_value();
            }
        });
    }
    done.get_future().wait();
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(seen.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(seen[i], i);
    }
}

TEST(TqExecutorTest, ThrowingTaskIsCaughtAndTheQueueKeepsRunning) {
    auto queue = std::make_shared<TqSerialQueue>("throws");
    std::promise<int> after;
    queue->post([] { throw std::runtime_error("boom"); });
    queue->post([] { throw 42; });
    queue->post([&] { after.set_value(7); });
    EXPECT_EQ(after.get_future().get(), 7);
}

TEST(TqExecutorTest, DispatchRunsInlineOnlyOnTheSameQueue) {
    auto queue = std::make_shared<TqSerialQueue>("inline");
    auto other = std::make_shared<TqSerialQueue>("other");
    std::promise<std::vector<int>> result;
    queue->post([&] {
        std::vector<int> order;
        order.push_back(1);
        queue->dispatch([&] { order.push_back(2); });  // inline: before 3
        queue->post([] {});                            // never inline
        other->dispatch([] {});                        // another queue: not inline
        order.push_back(3);
        EXPECT_TRUE(queue->isCurrent());
        EXPECT_FALSE(other->isCurrent());
        EXPECT_EQ(TqExecutor::current(), queue.get());
        result.set_value(order);
    });
    EXPECT_EQ(result.get_future().get(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(TqExecutor::current(), nullptr);
}

TEST(TqExecutorTest, DestroyingASerialQueueRunsWhatIsQueued) {
    std::atomic<int> ran{0};
    {
        auto queue = std::make_shared<TqSerialQueue>("drain");
        for (int i = 0; i < 50; ++i) {
            queue->post([&] { ++ran; });
        }
    }
    EXPECT_EQ(ran, 50);
}

TEST(TqExecutorTest, ConcurrentQueueRunsTasksAtTheSameTime) {
    TqConcurrentQueue pool("pool", 2);
    // Each task waits for the other: this only finishes if both run at once.
    std::latch both(2);
    std::promise<void> first, second;
    pool.post([&] {
        both.arrive_and_wait();
        first.set_value();
    });
    pool.post([&] {
        both.arrive_and_wait();
        second.set_value();
    });
    EXPECT_EQ(first.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(second.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(TqExecutorTest, StrandQueueIsSerialAndMarksWrappedHandlers) {
    auto strand = std::make_shared<TqStrandQueue>("strand", TqIoLoop::network());
    std::promise<bool> marked;
    auto handler =
        strand->wrap([&](int value) { marked.set_value(value == 5 && strand->isCurrent()); });
    boost::asio::post(TqIoLoop::network().context(), [h = std::move(handler)]() mutable { h(5); });
    EXPECT_TRUE(marked.get_future().get());

    std::vector<int> seen;
    std::promise<void> done;
    for (int i = 0; i < 100; ++i) {
        strand->post([&, i] {
            seen.push_back(i);
            if (i == 99) {
                done.set_value();
            }
        });
    }
    done.get_future().wait();
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(seen[i], i);
    }
}

TEST(TqExecutorTest, WorkPostedWhileATaskIsReleasedStillCountsAsOutstanding) {
    // What a finished task holds is released after it ran; a release that
    // posts more work (an unanswered completion answering on destruction)
    // must keep waitForIdle() waiting for that work.
    struct PostsWhenReleased {
        std::shared_ptr<TqExecutor> queue;
        std::atomic<bool>* ran;
        ~PostsWhenReleased() {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            queue->post([ran = ran] { ran->store(true); });
        }
    };
    TqExecutor::setCountingTasks(true);
    auto queue = std::make_shared<TqSerialQueue>("counting");
    std::atomic<bool> ran{false};
    auto holder = std::make_shared<PostsWhenReleased>();
    holder->queue = queue;
    holder->ran = &ran;
    queue->post([holder = std::move(holder)] {});
    EXPECT_TRUE(TqExecutor::waitForIdle(std::chrono::seconds(5)));
    EXPECT_TRUE(ran.load());
    TqExecutor::setCountingTasks(false);
}

TEST(TqExecutorTest, PostBatchHandsEachExecutorItsTasksInOrderWhenItEnds) {
    auto first = std::make_shared<TqSerialQueue>("batch-a");
    auto second = std::make_shared<TqSerialQueue>("batch-b");
    std::mutex mutex;
    std::vector<std::string> seen;
    auto record = [&](std::string what) {
        return [&, what] {
            std::lock_guard lock(mutex);
            seen.push_back(what);
        };
    };
    std::promise<void> bothDone;
    std::atomic<int> done{0};
    {
        TqExecutor::PostBatch batch;
        first->post(record("a1"));
        second->post(record("b1"));
        first->post(record("a2"));
        second->post(record("b2"));
        for (auto& queue : {first, second}) {
            queue->post([&] {
                if (++done == 2) {
                    bothDone.set_value();
                }
            });
        }
        // Nothing has been handed over yet.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::lock_guard lock(mutex);
        EXPECT_TRUE(seen.empty());
    }
    bothDone.get_future().wait();
    std::vector<std::string> fromFirst, fromSecond;
    for (const auto& what : seen) {
        (what[0] == 'a' ? fromFirst : fromSecond).push_back(what);
    }
    EXPECT_EQ(fromFirst, (std::vector<std::string>{"a1", "a2"}));
    EXPECT_EQ(fromSecond, (std::vector<std::string>{"b1", "b2"}));
}

TEST(TqExecutorTest, MainThreadIsTheInstalledTestLoop) {
    auto& loop = TqTestMainLoop::shared();
    EXPECT_TRUE(TqMainThread::isMainThread());
    auto queue = std::make_shared<TqSerialQueue>("bg");
    std::atomic<bool> ranOnMain{false};
    queue->post([&] {
        EXPECT_FALSE(TqMainThread::isMainThread());
        TqMainThread::executor()->post([&] { ranOnMain = TqMainThread::isMainThread(); });
    });
    EXPECT_TRUE(loop.runUntil([&] { return ranOnMain.load(); }));
}

}  // namespace
