// Cost of handing work to a queue, the path every response and notification takes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <future>

#include "Platform/TqExecutor.h"
#include "TqProtocol/Util/TqQueue.h"

// Times two hand-offs of a tiny task: posting to a queue from outside it, and dispatching to the
// service queue from within a task dispatched there.
static void BM_SerialQueuePostAndRun(benchmark::State& state) {
    auto queue = std::make_shared<TqSerialQueue>("bench");
    std::atomic<std::int64_t> ran{0};
    for (auto _ : state) {
        queue->post([&] { ran.fetch_add(1, std::memory_order_relaxed); });
    }
    // The timed loop has ended by now, so waiting for the backlog is not measured; the wait keeps
    // the captured locals alive until this last task has run.
    std::promise<void> done;
    queue->post([&] { done.set_value(); });
    done.get_future().wait();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SerialQueuePostAndRun);

static void BM_ServiceQueueInlineDispatch(benchmark::State& state) {
    std::promise<void> done;
    // The tasks capture locals by reference, so the function must not return before done is set.
    TqQueue::dispatchOnServiceQueue([&] {
        std::int64_t count = 0;
        for (auto _ : state) {
            TqQueue::dispatchOnServiceQueue([&] { ++count; });
        }
        benchmark::DoNotOptimize(count);
        done.set_value();
    });
    done.get_future().wait();
}
BENCHMARK(BM_ServiceQueueInlineDispatch);
