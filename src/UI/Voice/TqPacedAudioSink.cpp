/*
 * Uses up queued sound at playing speed without a device. start() arms a timer, and each tick on
 * the sink's own thread reads 20 ms of bytes, which hands finished buffers back, then arms the
 * next tick until the sink drains, pauses or stops. tickMutex_ is held for a whole tick, while
 * stateMutex_ covers the listener, the timer and the pause flag; a tick takes them in that order.
 */
#include "UI/Voice/TqPacedAudioSink.h"

#include <vector>

#include "Platform/TqExecutor.h"

namespace {

class TqPacedAudioSinkFactory final : public TqAudioSinkFactory {
public:
    TqAudioStatus makeSink(const TqAudioFormat& format, Output output,
                           std::unique_ptr<TqAudioSink>* sink) override {
        // Bits are divided by 8 as integers, so a format below 8 bits gives 0 here. At that rate
        // ticks would read nothing and the queue would never empty.
        if (format.bytesPerSecond() <= 0) {
            return kTqAudioBadFormat;
        }
        *sink = std::make_unique<TqPacedAudioSink>(format, std::move(output));
        return kTqAudioOk;
    }
};

}  // namespace

TqPacedAudioSink::TqPacedAudioSink(const TqAudioFormat& format, TqAudioSinkFactory::Output output)
    : format_(format),
      queue_(std::move(output)),
      thread_(std::make_shared<TqSerialQueue>("TqPacedAudio")) {}

TqPacedAudioSink::~TqPacedAudioSink() {
    // Runs before the listener is removed, so a sink destroyed while running still reports its
    // end.
    stop(true);
    {
        std::lock_guard lock(stateMutex_);
        listener_ = nullptr;
    }
    // The thread runs what it holds (ticks that find the sink stopped) and
    // ends before the queue it reads goes.
    thread_.reset();
}

TqAudioSinkFactory& TqPacedAudioSink::factory() {
    static TqPacedAudioSinkFactory made;
    return made;
}

TqAudioStatus TqPacedAudioSink::setRunningListener(std::function<void()> listener) {
    std::lock_guard lock(stateMutex_);
    listener_ = std::move(listener);
    return kTqAudioOk;
}

TqAudioStatus TqPacedAudioSink::allocateBuffer(std::uint32_t capacity, TqAudioBuffer** buffer) {
    return queue_.allocate(capacity, buffer);
}

TqAudioStatus TqPacedAudioSink::setVolume(float /*volume*/) { return kTqAudioOk; }

TqAudioStatus TqPacedAudioSink::enqueue(TqAudioBuffer* buffer) { return queue_.enqueue(buffer); }

TqAudioStatus TqPacedAudioSink::start() {
    {
        std::lock_guard lock(stateMutex_);
        paused_ = false;
        // The schedule restarts from the present, so time spent paused is not caught up. The
        // draining flag is left alone, and a drain begun before the pause still finishes.
        if (running_) {
            // Playing on after a pause.
            nextTick_ = TqClock::shared().now();
            scheduleTick();
            return kTqAudioOk;
        }
        // An earlier stop(false) leaves the flag set; without this reset, the first tick to find
        // the queue empty would end the new playback.
        queue_.setDraining(false);
        nextTick_ = TqClock::shared().now();
        scheduleTick();
    }
    setRunning(true);
    return kTqAudioOk;
}

TqAudioStatus TqPacedAudioSink::pause() {
    std::lock_guard lock(stateMutex_);
    paused_ = true;
    timer_.cancel();
    return kTqAudioOk;
}

TqAudioStatus TqPacedAudioSink::stop(bool immediate) {
    if (!immediate) {
        queue_.setDraining(true);
        return kTqAudioOk;
    }
    {
        std::lock_guard lock(stateMutex_);
        timer_.cancel();
    }
    // A stop called from the output callback is already inside a tick that holds tickMutex_, and
    // locking it again on the same thread would deadlock.
    if (thread_ && !thread_->isCurrent()) {
        // A tick that runs now hands its buffers back before this returns.
        std::lock_guard tick(tickMutex_);
        queue_.clear();
    } else {
        queue_.clear();
    }
    setRunning(false);
    return kTqAudioOk;
}

bool TqPacedAudioSink::isRunning() const { return running_; }

void TqPacedAudioSink::scheduleTick() {
    // Must be called with stateMutex_ held. The step is added to the planned time, not to the
    // present, so delays do not add up: a tick due at 20 ms that runs at 23 ms is still followed
    // by one at 40 ms.
    nextTick_ += kTick;
    timer_ = TqClock::shared().scheduleAt(nextTick_, thread_, [this] { tick(); });
}

void TqPacedAudioSink::tick() {
    bool ended = false;
    {
        std::lock_guard tickLock(tickMutex_);
        if (!running_) {
            return;
        }
        {
            std::lock_guard lock(stateMutex_);
            if (paused_) {
                return;
            }
        }
        // For 8000 Hz, one channel and 16 bits: 16000 bytes per second * 20 / 1000 = 320 bytes a
        // tick.
        const auto bytes = static_cast<std::size_t>(
            format_.bytesPerSecond() * std::chrono::milliseconds(kTick).count() / 1000);
        queue_.read(nullptr, bytes);
        ended = queue_.drained();
        if (!ended) {
            std::lock_guard lock(stateMutex_);
            // Checked again because the output callback, or another thread, may have paused or
            // stopped the sink during the read.
            if (running_ && !paused_) {
                scheduleTick();
            }
        }
    }
    if (ended) {
        setRunning(false);
    }
}

void TqPacedAudioSink::setRunning(bool running) {
    // When two callers set the same state at once, only the one that changed it goes on to notify.
    if (running_.exchange(running) == running) {
        return;
    }
    // The listener is copied and then called with the lock released, so it may call pause() or
    // replace itself without deadlock.
    std::function<void()> listener;
    {
        std::lock_guard lock(stateMutex_);
        listener = listener_;
    }
    if (listener) {
        listener();
    }
}
