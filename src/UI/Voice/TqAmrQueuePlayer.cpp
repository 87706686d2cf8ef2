/*
 * Streams a voice file through a sink that asks for more sound as it plays. Start opens the file,
 * fills the buffers and starts the queue; HandleOutputBuffer then refills each returned buffer
 * until the frames run out and asks the sink to drain. The sink's running change travels through
 * OnRunningChanged to handleRunningChanged, which closes the file, decoder and queue and reports
 * the end. Stop takes the same closing path directly. generation_ discards changes from older
 * queues, and endPending_ keeps the report to one per playback.
 */
#include "UI/Voice/TqAmrQueuePlayer.h"

#include <opencore-amrnb/interf_dec.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

#include "Platform/TqExecutor.h"
#include "TqProtocol/Util/QrLog.h"
#include "UI/Voice/TqAmrCodec.h"

TqAmrQueuePlayer::TqAmrQueuePlayer(TqAudioSinkFactory& sinks, std::shared_ptr<TqExecutor> main)
    : sinks_(sinks), main_(std::move(main)) {}

TqAmrQueuePlayer::~TqAmrQueuePlayer() {
    owner_ = nullptr;
    CloseAmrSource(true);
    DisposeQueue();
}

bool TqAmrQueuePlayer::OpenAmrFile(const std::string& path) {
    amrFile_ = tq::amr::openVoiceInput(path.c_str());
    if (amrFile_ == nullptr) {
        // Start goes on with no buffers, so its first FillBuffer fails and the end is reported;
        // the false below makes it return before a report is due.
        return true;
    }
    char magic[tq::amr::kNbMagicLength] = {};
    if (std::fread(magic, 1, sizeof magic, amrFile_) != sizeof magic ||
        std::memcmp(magic, tq::amr::kNbMagic, sizeof magic) != 0) {
        std::fclose(amrFile_);
        amrFile_ = nullptr;
        TQLOG_WARN("voice: not an AMR-NB recording; it does not play");
        return false;
    }
    frameSize_ = 0;
    toc_ = 0;
    unsigned char frame[tq::amr::kNbMaxFrameBytes];
    amrNbReadFirstFrame(amrFile_, frame, &frameSize_, &toc_);
    // Back to the first frame: every frame is read by its own header byte.
    std::fseek(amrFile_, static_cast<long>(tq::amr::kNbMagicLength), SEEK_SET);
    // Decoder and format are set before the queue, since makeSink takes the format.
    decoder_ = Decoder_Interface_init();
    dataFormat_ = TqAudioFormat{8000, 1, 16};
    SetupNewQueue();
    return true;
}

void TqAmrQueuePlayer::SetupNewQueue() {
    // A sink that throws (out of memory) is a failed step too.
    try {
        setupQueueSteps();
    } catch (const std::exception&) {
        TQLOG_ERROR("TqAmrQueuePlayer::SetupNewQueue - unknown error");
    }
}

void TqAmrQueuePlayer::setupQueueSteps() {
    const auto failed = [](const char* step, TqAudioStatus status) {
        // The sink factory says once that the machine has no sound output.
        if (status != kTqAudioNoDevice) {
            TQLOG_ERROR("Error: %s (%s)", step, tqAudioStatusText(status).c_str());
        }
    };
    std::unique_ptr<TqAudioSink> queue;
    TqAudioStatus status = sinks_.makeSink(
        dataFormat_, [this](TqAudioBuffer* buffer) { HandleOutputBuffer(buffer); }, &queue);
    if (status != kTqAudioOk || !queue) {
        failed("AudioQueueNew failed", status != kTqAudioOk ? status : kTqAudioNoDevice);
        return;
    }
    queue_ = std::move(queue);
    // A new number for the new queue; changes posted under earlier numbers no longer match.
    ++generation_;
    framesPerBuffer_ = kFramesPerBuffer;
    if ((status = queue_->setRunningListener([this] { OnRunningChanged(); })) != kTqAudioOk) {
        failed("adding property listener", status);
        return;
    }
    // 25 frames of 320 bytes make 8000 bytes, half a second, so three full buffers hold 1.5
    // seconds. After a failure the remaining pointers stay null, which FillBuffer turns down; with
    // the first one null, Start ends the playback.
    for (TqAudioBuffer*& buffer : buffers_) {
        if ((status = queue_->allocateBuffer(kBufferBytes, &buffer)) != kTqAudioOk) {
            buffer = nullptr;
            failed("AudioQueueAllocateBuffer failed", status);
            return;
        }
    }
    if ((status = queue_->setVolume(1.0F)) != kTqAudioOk) {
        failed("set queue volume", status);
    }
}

// Decodes from the file's current position, so successive calls continue where the last one ended.
// A file of 60 frames fills the three buffers with 25, 25 and 10 frames, the last with a byteSize
// of 3200.
bool TqAmrQueuePlayer::FillBuffer(TqAudioBuffer* buffer) {
    if (buffer == nullptr) {
        return false;
    }
    buffer->byteSize = 0;
    const auto room = std::min<std::uint32_t>(framesPerBuffer_, buffer->data.size() / kFrameBytes);
    std::uint32_t frames = 0;
    unsigned char frame[tq::amr::kNbMaxFrameBytes];
    short samples[tq::amr::kNbFrameSamples];
    for (; frames < room; ++frames) {
        std::memset(samples, 0, sizeof samples);
        if (amrFile_ == nullptr || decoder_ == nullptr ||
            amrReadNextFrame(amrFile_, frame, nullptr, nullptr) == 0) {
            break;
        }
        Decoder_Interface_Decode(decoder_, frame, samples, 0);
        std::memcpy(buffer->data.data() + frames * kFrameBytes, samples, kFrameBytes);
        buffer->byteSize += kFrameBytes;
    }
    buffer->packetCount = frames;
    if (queue_) {
        // An empty buffer is refused, and so stays out of the queue.
        queue_->enqueue(buffer);
    }
    return frames > 0;
}

void TqAmrQueuePlayer::HandleOutputBuffer(TqAudioBuffer* buffer) {
    // End of file is flagged only once a read has run into it. After exactly 75 frames the flag is
    // still clear at the first refill, and FillBuffer's false leads to the stop instead.
    if (amrFile_ != nullptr && running_ != 0 && std::feof(amrFile_) == 0 && FillBuffer(buffer)) {
        return;
    }
    // Nothing more: the sink stops once what is queued has played.
    if (queue_) {
        queue_->stop(false);
    }
}

void TqAmrQueuePlayer::OnRunningChanged() {
    const std::uint64_t generation = generation_;
    std::shared_ptr<TqExecutor> main = main_ ? main_ : TqMainThread::executor();
    // The weak pointer expires with the player, so a task run after its destruction does not touch
    // it. The number is taken now, not when the task runs, to name the queue that changed.
    main->post([this, alive = std::weak_ptr<Alive>(alive_), generation] {
        if (alive.lock()) {
            handleRunningChanged(generation);
        }
    });
}

void TqAmrQueuePlayer::handleRunningChanged(std::uint64_t generation) {
    // A queue disposed of since (stopped, or a playback after it) is no
    // longer this player's to end.
    if (generation != generation_ || !queue_) {
        return;
    }
    running_ = queue_->isRunning() ? 1 : 0;
    if (running_ != 0) {
        return;
    }
    // Closed before the report, so an owner that starts another file from playFinish finds nothing
    // open.
    CloseAmrSource(true);
    reportEnd();
}

// Each step checks what is still open, so calling this again does no harm. It reports nothing;
// callers follow it with reportEnd where an end is due.
void TqAmrQueuePlayer::CloseAmrSource(bool /*disposeImmediately*/) {
    running_ = 0;
    // The queue goes first (every sink disposes at once): no refill then
    // reads a closed file or a freed decoder.
    DisposeQueue();
    if (amrFile_ != nullptr) {
        std::fclose(amrFile_);
        amrFile_ = nullptr;
    }
    if (decoder_ != nullptr) {
        Decoder_Interface_exit(decoder_);
        decoder_ = nullptr;
    }
    frameSize_ = 0;
    toc_ = 0;
}

TqAudioStatus TqAmrQueuePlayer::Start(bool restart, const std::string& path) {
    if (restart) {
        return queue_ ? queue_->start() : kTqAudioBadBuffer;
    }
    if (queue_ || amrFile_ != nullptr) {
        // A playback still open ends, and says so, before the next.
        Stop();
    }
    if (!OpenAmrFile(path)) {
        return kNotAmrNb;
    }
    // Both are set before the first fill: refills need running_, and reportEnd stays silent
    // without endPending_.
    running_ = 1;
    endPending_ = true;
    if (!FillBuffer(buffers_[0])) {
        CloseAmrSource(true);
        reportEnd();
        return kTqAudioBufferEmpty;
    }
    FillBuffer(buffers_[1]);
    FillBuffer(buffers_[2]);
    // queue_ is set here: buffers_[0] is only allocated from an existing queue, and DisposeQueue
    // clears both.
    const TqAudioStatus status = queue_->start();
    if (status != kTqAudioOk) {
        // Nothing would ever end this playback.
        TQLOG_ERROR("Error: %s (%s)", "AudioQueueStart failed", tqAudioStatusText(status).c_str());
        CloseAmrSource(true);
        reportEnd();
    }
    return status;
}

// Reports before it returns. A running change the sink posts meanwhile is dropped later, because
// closing the queue advances generation_.
TqAudioStatus TqAmrQueuePlayer::Stop() {
    running_ = 0;
    if (queue_) {
        queue_->stop(true);
    }
    CloseAmrSource(true);
    reportEnd();
    return kTqAudioOk;
}

void TqAmrQueuePlayer::Pause() {
    if (queue_) {
        queue_->pause();
    }
}

void TqAmrQueuePlayer::Resume() {
    if (queue_) {
        queue_->start();
    }
}

void TqAmrQueuePlayer::DisposeQueue() {
    if (!queue_) {
        return;
    }
    // The listener is detached before the queue goes, so its destruction is not announced as an
    // end. The buffer pointers came from the queue and are cleared with it.
    queue_->setRunningListener(nullptr);
    ++generation_;
    queue_.reset();
    buffers_ = {};
}

void TqAmrQueuePlayer::reportEnd() {
    // The flag is cleared before the owner is called, so a Start made inside playFinish can set it
    // again for its own playback.
    if (!std::exchange(endPending_, false)) {
        return;
    }
    if (owner_ != nullptr) {
        owner_->playFinish(1);
    }
}
