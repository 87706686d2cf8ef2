/*
 * Takes the place of an audio device in tests, keeping a log of calls and queued buffers. The
 * factory passes each sink the player's output callback and owns the serial queue on which buffers
 * are handed back. The player allocates, fills and enqueues buffers; playOne returns the front one
 * on that queue, where the player may refill and enqueue it again. The factory must outlive its
 * sinks, since they read its failure settings and write to it when destroyed. The mutex is
 * released before calling out to the player, because the player can call straight back into the
 * sink.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "Platform/TqExecutor.h"
#include "UI/Voice/TqAudioSink.h"

// Declared early because the sink refers to its factory, while makeSink needs the complete sink
// type.
class TqFakeAudioSinkFactory;

// A sink that plays nothing and records what the player asks of it; the
// test plays its queued buffers one at a time, on the sink's own thread.
class TqFakeAudioSink final : public TqAudioSink {
public:
    TqFakeAudioSink(TqFakeAudioSinkFactory& factory, TqAudioSinkFactory::Output output);
    ~TqFakeAudioSink() override;

    TqAudioStatus setRunningListener(std::function<void()> listener) override {
        std::lock_guard lock(mutex_);
        listener_ = std::move(listener);
        return kTqAudioOk;
    }
    TqAudioStatus allocateBuffer(std::uint32_t capacity, TqAudioBuffer** buffer) override;
    TqAudioStatus setVolume(float volume) override {
        record("volume " + std::to_string(volume));
        return kTqAudioOk;
    }
    TqAudioStatus enqueue(TqAudioBuffer* buffer) override {
        std::lock_guard lock(mutex_);
        // A refused buffer is counted but neither queued nor logged, so enqueued() lists accepted
        // buffers alone.
        if (buffer->byteSize == 0) {
            ++refused_;
            return kTqAudioBadBuffer;
        }
        queued_.push_back(buffer);
        // The sizes are copied now, because a refill later overwrites them in the same buffer.
        enqueued_.push_back({buffer->packetCount, buffer->byteSize, std::this_thread::get_id()});
        return kTqAudioOk;
    }
    TqAudioStatus start() override;
    TqAudioStatus pause() override {
        record("pause");
        return kTqAudioOk;
    }
    TqAudioStatus stop(bool immediate) override;
    bool isRunning() const override { return running_; }

    // Hands the first queued buffer back on the sink's thread (a sink told
    // to stop after its sound then stops running once none is left);
    // answers once that is done. False when none was queued.
    bool playOne();

    struct Enqueued {
        std::uint32_t frames;
        std::uint32_t bytes;
        std::thread::id thread;
    };
    std::vector<Enqueued> enqueued() const {
        std::lock_guard lock(mutex_);
        return enqueued_;
    }
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    int refused() const {
        std::lock_guard lock(mutex_);
        return refused_;
    }

private:
    void record(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    void setRunning(bool running);

    TqFakeAudioSinkFactory& factory_;
    TqAudioSinkFactory::Output output_;
    mutable std::mutex mutex_;
    std::function<void()> listener_;
    // Owns the buffers for the sink's whole life. The queue and the player hold plain pointers,
    // which stay valid as this vector grows because the buffers themselves do not move.
    std::vector<std::unique_ptr<TqAudioBuffer>> buffers_;
    std::deque<TqAudioBuffer*> queued_;
    std::vector<Enqueued> enqueued_;
    std::vector<std::string> calls_;
    int refused_ = 0;
    // Set by a stop that lets the queued sound finish; playOne acts on it.
    bool draining_ = false;
    // Atomic, so isRunning() needs no lock.
    std::atomic<bool> running_{false};
};

class TqFakeAudioSinkFactory final : public TqAudioSinkFactory {
public:
    TqAudioStatus makeSink(const TqAudioFormat& format, Output output,
                           std::unique_ptr<TqAudioSink>* sink) override {
        // Recorded even when making the sink then fails.
        formats.push_back(format);
        if (failMake != kTqAudioOk) {
            return failMake;
        }
        auto made = std::make_unique<TqFakeAudioSink>(*this, std::move(output));
        current = made.get();
        ++madeCount;
        *sink = std::move(made);
        return kTqAudioOk;
    }

    // Asks the queue itself: the posted job stores its thread's id, and the drain waits for that
    // job before the local is read.
    std::thread::id threadId() {
        std::thread::id id;
        thread->post([&id] { id = std::this_thread::get_id(); });
        thread->drain(std::chrono::seconds(10));
        return id;
    }

    // Shared by the sinks of this factory, so their buffers come back one at a time on one thread.
    std::shared_ptr<TqExecutor> thread = std::make_shared<TqSerialQueue>("TqFakeAudioSink");
    std::vector<TqAudioFormat> formats;
    TqAudioStatus failMake = kTqAudioOk;
    TqAudioStatus failAllocate = kTqAudioOk;
    // An allocation that runs out of memory.
    bool throwOnAllocate = false;
    // The last sink made while it lives.
    TqFakeAudioSink* current = nullptr;
    int madeCount = 0;
    // The call log of the sink destroyed last, for checks after the player has let it go.
    std::vector<std::string> disposedCalls;
};

inline TqFakeAudioSink::TqFakeAudioSink(TqFakeAudioSinkFactory& factory,
                                        TqAudioSinkFactory::Output output)
    : factory_(factory), output_(std::move(output)) {}

inline TqFakeAudioSink::~TqFakeAudioSink() {
    // A buffer being handed back finishes first, as the sinks promise.
    factory_.thread->drain(std::chrono::seconds(10));
    factory_.disposedCalls = calls();
    // A newer sink may already have taken this place, and then it stays.
    if (factory_.current == this) {
        factory_.current = nullptr;
    }
}

inline TqAudioStatus TqFakeAudioSink::allocateBuffer(std::uint32_t capacity,
                                                     TqAudioBuffer** buffer) {
    // Both failures come before a buffer is made, so the caller's pointer is left untouched.
    if (factory_.failAllocate != kTqAudioOk) {
        return factory_.failAllocate;
    }
    if (factory_.throwOnAllocate) {
        throw std::bad_alloc();
    }
    auto made = std::make_unique<TqAudioBuffer>();
    made->data.resize(capacity);
    std::lock_guard lock(mutex_);
    *buffer = made.get();
    // The pointer was handed out first, since the local is empty after this move.
    buffers_.push_back(std::move(made));
    return kTqAudioOk;
}

inline TqAudioStatus TqFakeAudioSink::start() {
    record("start");
    // Pausing leaves the sink running, so a start that resumes changes nothing here and the
    // listener stays silent.
    setRunning(true);
    return kTqAudioOk;
}

inline TqAudioStatus TqFakeAudioSink::stop(bool immediate) {
    record(immediate ? "stop now" : "stop after");
    if (immediate) {
        {
            std::lock_guard lock(mutex_);
            // Dropped buffers are not handed back to the player. The inner scope frees the mutex
            // before setRunning, which locks it again.
            queued_.clear();
        }
        setRunning(false);
        return kTqAudioOk;
    }
    std::lock_guard lock(mutex_);
    draining_ = true;
    return kTqAudioOk;
}

inline bool TqFakeAudioSink::playOne() {
    // Written on the sink's thread and read by the caller after the drain.
    std::atomic<bool> played{false};
    factory_.thread->post([this, &played] {
        TqAudioBuffer* buffer = nullptr;
        {
            std::lock_guard lock(mutex_);
            // A stopped sink hands nothing back, even with buffers queued.
            if (queued_.empty() || !running_) {
                return;
            }
            buffer = queued_.front();
            queued_.pop_front();
        }
        played = true;
        output_(buffer);
        bool ended = false;
        {
            std::lock_guard lock(mutex_);
            // Looked at after the callback, because the player may have enqueued a refill or asked
            // for the stop during it.
            ended = draining_ && queued_.empty();
        }
        if (ended) {
            setRunning(false);
        }
    });
    factory_.thread->drain(std::chrono::seconds(10));
    return played;
}

inline void TqFakeAudioSink::setRunning(bool running) {
    // The exchange gives the old state, so the listener hears changes and not repeated starts or
    // stops.
    if (running_.exchange(running) == running) {
        return;
    }
    std::function<void()> listener;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock and called without it, so the listener may use the sink.
        listener = listener_;
    }
    if (listener) {
        listener();
    }
}
