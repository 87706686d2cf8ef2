#include "Platform/TqExecutor.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <boost/asio/post.hpp>
#include <future>
#include <latch>
#include <map>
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

TEST(TqExecutorTest, ASerialQueueReleasedByItsOwnTaskStillRunsWhatWasQueued) {
    // A worker holding the last reference to the queue it runs on lets go
    // from one of its tasks: the tasks behind it run on without touching
    // the freed queue object (the address sanitizer build checks that).
    std::atomic<int> ran{0};
    std::promise<void> last;
    auto queue = std::make_shared<TqSerialQueue>("released");
    auto* raw = queue.get();
    std::latch queued(1);
    raw->post([&queued, holder = std::move(queue)]() mutable {
        queued.wait();
        holder.reset();
    });
    for (int i = 0; i < 20; ++i) {
        raw->post([&ran] { ++ran; });
    }
    raw->post([&last, &ran] {
        ++ran;
        EXPECT_EQ(TqExecutor::current(), nullptr);
        last.set_value();
    });
    queued.count_down();
    ASSERT_EQ(last.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(ran, 21);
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

// A drain returns only once every task queued before it has finished, on
// whichever thread it ran; from a task of the pool itself it cannot wait.
TEST(TqExecutorTest, ADrainOfAConcurrentQueueWaitsForWhatWasQueuedBefore) {
    TqConcurrentQueue pool("pool", 3);
    std::atomic<int> finished{0};
    for (int i = 0; i < 12; ++i) {
        pool.post([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++finished;
        });
    }
    EXPECT_TRUE(pool.drain(std::chrono::seconds(30)));
    EXPECT_EQ(finished.load(), 12);

    std::promise<bool> inside;
    pool.post([&] { inside.set_value(pool.drain(std::chrono::seconds(30))); });
    EXPECT_FALSE(inside.get_future().get());
    EXPECT_TRUE(pool.drain(std::chrono::seconds(30))) << "the pool still runs";
}

// A teardown frees what the queued tasks use: settling outlasts any grace,
// on every kind of executor and on the io loop's threads, where a drain
// would have returned with the work still running.
TEST(TqExecutorTest, SettleWaitsPastItsPatienceUntilTheQueuedWorkHasRun) {
    TqIoLoop loop("settle", 2);
    std::vector<std::shared_ptr<TqExecutor>> executors = {
        std::make_shared<TqSerialQueue>("serial"),
        std::make_shared<TqConcurrentQueue>("pool", 3),
        std::make_shared<TqStrandQueue>("strand", loop),
    };
    for (const auto& executor : executors) {
        std::atomic<int> finished{0};
        for (int i = 0; i < 3; ++i) {
            executor->post([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                ++finished;
            });
        }
        executor->settle("the test's work", std::chrono::milliseconds(1));
        EXPECT_EQ(finished.load(), 3) << executor->label();
    }

    std::atomic<int> finished{0};
    for (int i = 0; i < 4; ++i) {
        boost::asio::post(loop.nextContext(), [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ++finished;
        });
    }
    loop.settle("the test's loop");
    EXPECT_EQ(finished.load(), 4);
    loop.shutdown(std::chrono::seconds(5));
}

// A timer's task may hold a connection's queue after the network loop has
// ended: what it posts then is dropped, and what it held is let go.
TEST(TqExecutorTest, AStrandQueueOutlivingItsLoopDropsWhatItIsHanded) {
    std::shared_ptr<TqStrandQueue> strand;
    {
        TqIoLoop loop("ended", 1);
        strand = std::make_shared<TqStrandQueue>("late", loop);
    }
    auto held = std::make_shared<int>(0);
    strand->post([held] { ++*held; });
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_EQ(*held, 0);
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
    const std::vector<std::shared_ptr<TqExecutor>> queues = {
        std::make_shared<TqSerialQueue>("batch-a"), std::make_shared<TqSerialQueue>("batch-b"),
        std::make_shared<TqSerialQueue>("batch-c")};
    std::mutex mutex;
    std::vector<std::string> seen;
    auto record = [&](std::string what) {
        return [&, what] {
            std::lock_guard lock(mutex);
            seen.push_back(what);
            if (what == "b1") {
                throw std::runtime_error("one task fails, the others run");
            }
        };
    };
    std::promise<void> allDone;
    std::atomic<int> done{0};
    {
        TqExecutor::PostBatch batch;
        for (const char* round : {"1", "2"}) {
            for (std::size_t i = 0; i < queues.size(); ++i) {
                queues[i]->post(record(std::string(1, static_cast<char>('a' + i)) + round));
            }
        }
        for (const auto& queue : queues) {
            queue->post([&] {
                if (++done == 3) {
                    allDone.set_value();
                }
            });
        }
        // Nothing has been handed over yet.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::lock_guard lock(mutex);
        EXPECT_TRUE(seen.empty());
    }
    allDone.get_future().wait();
    std::map<char, std::vector<std::string>> byQueue;
    for (const auto& what : seen) {
        byQueue[what[0]].push_back(what);
    }
    EXPECT_EQ(byQueue['a'], (std::vector<std::string>{"a1", "a2"}));
    EXPECT_EQ(byQueue['b'], (std::vector<std::string>{"b1", "b2"}));
    EXPECT_EQ(byQueue['c'], (std::vector<std::string>{"c1", "c2"}));
}

// Tasks keep small captures in place and larger ones on the heap; either
// way they copy, move and run like std::function.
TEST(TqExecutorTest, TasksCopyMoveAndRunLikeFunctions) {
    auto counter = std::make_shared<int>(0);
    std::array<char, 200> large{};
    large[0] = 3;
    TqTask small([counter] { ++*counter; });
    TqTask big([counter, large] { *counter += large[0]; });
    TqTask copies[] = {small, big};
    TqTask moved = std::move(big);
    EXPECT_FALSE(big);
    for (const auto& task : copies) {
        task();
    }
    moved();
    small();
    EXPECT_EQ(*counter, 1 + 3 + 3 + 1);
    EXPECT_EQ(counter.use_count(), 5);  // itself, small, copies[0], copies[1], moved
    small = nullptr;
    moved = TqTask();
    EXPECT_EQ(counter.use_count(), 3);

    EXPECT_FALSE(TqTask(std::function<void()>()));
    EXPECT_TRUE(TqTask(std::function<void()>([] {})));
    EXPECT_THROW(TqTask()(), std::bad_function_call);
    TqTask mutating([n = 0]() mutable { EXPECT_EQ(++n, 1); });
    TqTask copy = mutating;
    copy();
    mutating();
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
