#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "Platform/TqClock.h"
#include "UI/Voice/TqAudioBufferQueue.h"
#include "UI/Voice/TqAudioSink.h"

class TqExecutor;

// A sink without a device: it plays nothing but consumes the queued
// samples at their real pace on a thread of its own (ticks on the clock
// seam), so that a recording lasts as long as it would sound. For machines
// without sound output: CI and the demo tour.
class TqPacedAudioSink final : public TqAudioSink {
public:
    // One tick's worth of sound.
    static constexpr std::chrono::milliseconds kTick{20};

    TqPacedAudioSink(const TqAudioFormat& format, TqAudioSinkFactory::Output output);
    ~TqPacedAudioSink() override;

    TqAudioStatus setRunningListener(std::function<void()> listener) override;
    TqAudioStatus allocateBuffer(std::uint32_t capacity, TqAudioBuffer** buffer) override;
    TqAudioStatus setVolume(float volume) override;
    TqAudioStatus enqueue(TqAudioBuffer* buffer) override;
    TqAudioStatus start() override;
    TqAudioStatus pause() override;
    TqAudioStatus stop(bool immediate) override;
    bool isRunning() const override;

    // The factory of these sinks.
    static TqAudioSinkFactory& factory();

private:
    void scheduleTick();
    void tick();
    // Sets the running state and tells the listener when it changed.
    void setRunning(bool running);

    TqAudioFormat format_;
    TqAudioBufferQueue queue_;
    std::shared_ptr<TqExecutor> thread_;
    // Held by a tick while it runs: an immediate stop waits for it.
    std::mutex tickMutex_;
    mutable std::mutex stateMutex_;
    std::function<void()> listener_;
    TqTimerHandle timer_;
    TqClock::TimePoint nextTick_{};
    bool paused_ = false;
    std::atomic<bool> running_{false};
};
