#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "UI/Voice/TqAudioSink.h"

class TqExecutor;

// Hears that a playback ended (by itself, or stopped); every report
// passes 1.
class TqAmrPlayerDelegate {
public:
    virtual ~TqAmrPlayerDelegate() = default;
    virtual void playFinish(std::int32_t flag) = 0;
};

// Plays one AMR-NB file at a time: its frames decoded, 25 at a time, into
// the three buffers of an output queue of 8000 Hz mono 16-bit sound, each
// buffer refilled on the sink's thread as it comes back. The end of a
// playback is handled on the main thread (closed, reported to the owner
// once). Start, Stop, Pause and Resume run on the caller's thread; the
// owner (TqAmrPlayer) serialises them.
class TqAmrQueuePlayer {
public:
    static constexpr int kBufferCount = 3;
    static constexpr std::uint32_t kFramesPerBuffer = 25;
    static constexpr std::uint32_t kFrameBytes = 320;
    static constexpr std::uint32_t kBufferBytes = kFramesPerBuffer * kFrameBytes;
    // Start's answer for a file that is refused (not AMR-NB).
    static constexpr TqAudioStatus kNotAmrNb = tqAudioCode("!amr");

    // `main`: where the end is handled (the main thread by default).
    explicit TqAmrQueuePlayer(TqAudioSinkFactory& sinks, std::shared_ptr<TqExecutor> main = {});
    ~TqAmrQueuePlayer();
    TqAmrQueuePlayer(const TqAmrQueuePlayer&) = delete;
    TqAmrQueuePlayer& operator=(const TqAmrQueuePlayer&) = delete;

    // From the beginning of `path` (restart: only starts the queue again).
    // 0 when playing; kTqAudioBufferEmpty when there was nothing to play
    // (the end is reported); kNotAmrNb for a file refused (nothing is
    // reported); the sink's failure otherwise (the end is reported).
    TqAudioStatus Start(bool restart, const std::string& path);
    // False for a file that is not AMR-NB; true otherwise, also when the
    // file cannot be opened (nothing is open then).
    bool OpenAmrFile(const std::string& path);
    // The queue and its buffers; a failing step (or a sink that throws) is
    // logged and ends it.
    void SetupNewQueue();
    // Up to 25 frames into the buffer; false when it got none.
    bool FillBuffer(TqAudioBuffer* buffer);
    // A played buffer (on the sink's thread): refilled, or the sink told
    // to stop once the queued sound has played.
    void HandleOutputBuffer(TqAudioBuffer* buffer);
    // The sink's running state changed: handed to the main thread.
    void OnRunningChanged();
    void CloseAmrSource(bool disposeImmediately);
    // Sound ends at once; closed; the end reported when a playback was
    // started since the last report. 0.
    TqAudioStatus Stop();
    void Pause();
    void Resume();
    void DisposeQueue();

    // From the start until the end was handled on the main thread or Stop
    // ran; any thread.
    bool isRunning() const { return running_ != 0; }
    TqAmrPlayerDelegate* owner() const { return owner_; }
    void setOwner(TqAmrPlayerDelegate* owner) { owner_ = owner; }

private:
    struct Alive {};

    void setupQueueSteps();
    void reportEnd();
    void handleRunningChanged(std::uint64_t generation);

    TqAudioSinkFactory& sinks_;
    std::shared_ptr<TqExecutor> main_;

    std::unique_ptr<TqAudioSink> queue_;
    std::array<TqAudioBuffer*, kBufferCount> buffers_{};
    TqAudioFormat dataFormat_{};
    std::uint32_t framesPerBuffer_ = 0;
    std::atomic<std::uint32_t> running_{0};
    TqAmrPlayerDelegate* owner_ = nullptr;
    std::FILE* amrFile_ = nullptr;
    void* decoder_ = nullptr;
    int frameSize_ = 0;
    unsigned char toc_ = 0;

    // The queue's number: a running change handed over for a queue since
    // disposed of is dropped.
    std::atomic<std::uint64_t> generation_{0};
    // A playback was started and its end not reported yet.
    bool endPending_ = false;
    std::shared_ptr<Alive> alive_ = std::make_shared<Alive>();
};
