// The transfer manager's own overhead: 1,000 small downloads queued at
// once and run by three workers that finish each transfer as soon as their
// (immediate) answer comes back, from the first request to the last
// completion. Beside it, the same scheduling written with the libraries
// alone: one Asio thread, a map and a queue, three worker slots.
#include <benchmark/benchmark.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "Platform/TqExecutor.h"
#include "TqProtocol/Resource/TqNetFileProcessInfo.h"
#include "TqProtocol/Resource/TqResNetMgr.h"
#include "TqProtocol/Resource/TqResNetWorker.h"

namespace {

constexpr int kTransfers = 1000;

// Counts completions and wakes the benchmark at the last one.
class Finish {
public:
    void reset() {
        std::lock_guard lock(mutex_);
        count_ = 0;
    }
    void one() {
        std::lock_guard lock(mutex_);
        if (++count_ == kTransfers) {
            done_.notify_one();
        }
    }
    void wait() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return count_ == kTransfers; });
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    int count_ = 0;
};

// The resource ids of one round, new in every round.
std::vector<std::string> nextIds(std::uint64_t round) {
    std::vector<std::string> ids;
    ids.reserve(kTransfers);
    for (int i = 0; i < kTransfers; ++i) {
        ids.push_back("res-" + std::to_string(round) + "-" + std::to_string(i));
    }
    return ids;
}

// A download worker whose transfer "arrives" at once: its answer is queued
// back on the manager's queue, where it reports success and takes the next.
class InstantWorker final : public TqResNetWorker {
public:
    InstantWorker(const TqResNetWorkerContext& context,
                  std::weak_ptr<TqResNetDownloadWorkerDelegate> delegate)
        : TqResNetWorker(context.domain, context.maintainerQueue), delegate_(std::move(delegate)) {}

    void startWork() override {
        if (!info()) {
            next();
        }
    }
    void cancelWork() override { setInfo(nullptr); }

private:
    void next() {
        auto delegate = delegate_.lock();
        auto record = delegate ? delegate->getNextDownloadFile() : nullptr;
        setInfo(record);
        if (!record) {
            return;
        }
        maintainerQueue()->post([self = std::static_pointer_cast<InstantWorker>(
                                     shared_from_this())] { self->answered(); });
    }
    void answered() {
        auto record = info();
        auto delegate = delegate_.lock();
        if (!record || !delegate) {
            return;
        }
        if (delegate->onFileDownloadFinish(record->resourceId(), 0, std::nullopt)) {
            record->callFinish(0, std::nullopt);
        }
        setInfo(nullptr);
        next();
    }

    std::weak_ptr<TqResNetDownloadWorkerDelegate> delegate_;
};

class InstantWorkers final : public TqResNetWorkerFactory {
public:
    std::shared_ptr<TqResNetWorker> makeDownloadWorker(
        const TqResNetWorkerContext& context,
        std::weak_ptr<TqResNetDownloadWorkerDelegate> delegate) override {
        return std::make_shared<InstantWorker>(context, std::move(delegate));
    }
    std::shared_ptr<TqResNetWorker> makeUploadWorker(
        const TqResNetWorkerContext&, std::weak_ptr<TqResNetUploadWorkerDelegate>) override {
        return nullptr;
    }
};

// Rounds of 1,000 new transfers: `start(id, finish)` asks for one; a round
// ends at the last completion.
template <class Start>
void runRounds(benchmark::State& state, Start start) {
    Finish finish;
    std::uint64_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto ids = nextIds(round++);
        finish.reset();
        state.ResumeTiming();
        for (const auto& id : ids) {
            start(id, finish);
        }
        finish.wait();
    }
    state.SetItemsProcessed(state.iterations() * kTransfers);
}

void BM_ManagerQueuedTransfers(benchmark::State& state) {
    auto manager = TqResNetMgr::initWithDomain("alpha.example", std::make_shared<InstantWorkers>());
    // The last round's workers may still be on the queue when the manager goes,
    // and the last of them to let go of the queue would end it on its own
    // thread, left running detached while the process exits. Holding the
    // queue here until its tasks are done ends it on this thread instead.
    const auto queue = manager->maintainerQueue();
    runRounds(state, [&](const std::string& id, Finish& finish) {
        TqResLoadInfo request;
        request.resouceInfo.resourceId = id;
        request.finishBlock = [&finish](const TqModelResourceInfo&, std::int64_t,
                                        const std::optional<std::string>&) { finish.one(); };
        manager->startDownload(std::move(request));
    });
    manager.reset();
    queue->settle("the transfer manager's queue");
}
BENCHMARK(BM_ManagerQueuedTransfers)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The floor: one Asio thread owns a table of transfers and the order they
// are taken in; three slots take the newest waiting one, each transfer's
// answer comes back as a posted task that drops it, calls its completion
// and takes the next.
class FloorScheduler {
public:
    using Done = std::function<void()>;

    FloorScheduler() : work_(context_.get_executor()), thread_([this] { context_.run(); }) {}
    ~FloorScheduler() {
        work_.reset();
        thread_.join();
    }

    void start(std::string id, Done done) {
        boost::asio::post(context_, [this, id = std::move(id), done = std::move(done)]() mutable {
            auto [entry, added] = table_.try_emplace(id, Transfer{std::move(done), false});
            if (added) {
                order_.push_front(id);
            }
            for (int slot = 0; slot < 3; ++slot) {
                if (busy_[slot].empty()) {
                    take(slot);
                }
            }
        });
    }

private:
    struct Transfer {
        Done done;
        bool running = false;
    };

    void take(int slot) {
        for (const auto& id : order_) {
            auto& transfer = table_.at(id);
            if (!transfer.running) {
                transfer.running = true;
                busy_[slot] = id;
                boost::asio::post(context_, [this, slot] { answered(slot); });
                return;
            }
        }
    }
    void answered(int slot) {
        const std::string id = std::move(busy_[slot]);
        busy_[slot].clear();
        Done done = std::move(table_.at(id).done);
        table_.erase(id);
        std::erase(order_, id);
        done();
        take(slot);
    }

    boost::asio::io_context context_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::unordered_map<std::string, Transfer> table_;
    std::deque<std::string> order_;
    std::string busy_[3];
    std::thread thread_;
};

void BM_FloorQueuedTransfers(benchmark::State& state) {
    FloorScheduler scheduler;
    runRounds(state, [&](const std::string& id, Finish& finish) {
        scheduler.start(id, [&finish] { finish.one(); });
    });
}
BENCHMARK(BM_FloorQueuedTransfers)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
