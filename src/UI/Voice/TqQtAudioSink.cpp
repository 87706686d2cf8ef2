// Qt's audio sink behind the voice player's sink interface. Built into the
// sound module beside the program (not into the client), which the player
// loads at its first playback: the audio stack costs a start-up that plays
// nothing. The sink lives on a thread of its own, where it pulls the queued
// buffers through a device of ours and the player refills them.

#include <QtCore/QIODevice>
#include <QtCore/QMetaObject>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtMultimedia/QAudioDevice>
#include <QtMultimedia/QAudioFormat>
#include <QtMultimedia/QAudioSink>
#include <QtMultimedia/QMediaDevices>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "UI/Voice/TqAudioBufferQueue.h"
#include "UI/Voice/TqAudioSinkModule.h"

namespace {

constexpr TqAudioStatus kQtAudioStartFailed = tqAudioCode("strt");

// The queued buffers as the stream the sink pulls.
class TqQtAudioQueueDevice final : public QIODevice {
public:
    TqQtAudioQueueDevice(TqAudioBufferQueue& queue, std::function<void()> drained)
        : queue_(queue), drained_(std::move(drained)) {}

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override {
        return static_cast<qint64>(queue_.queuedBytes()) + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const std::size_t taken =
            queue_.read(reinterpret_cast<std::uint8_t*>(data),
                        static_cast<std::size_t>(std::max<qint64>(maxSize, 0)));
        if (taken == 0 && queue_.drained()) {
            drained_();
        }
        return static_cast<qint64>(taken);
    }
    qint64 writeData(const char* /*data*/, qint64 /*size*/) override { return -1; }

private:
    TqAudioBufferQueue& queue_;
    std::function<void()> drained_;
};

class TqQtAudioSink final : public TqAudioSink {
public:
    TqQtAudioSink(const QAudioDevice& output, const QAudioFormat& format,
                  TqAudioSinkFactory::Output played)
        : queue_(std::move(played)) {
        thread_.setObjectName(QStringLiteral("TqVoiceSink"));
        worker_ = new QObject;
        worker_->moveToThread(&thread_);
        thread_.start();
        onThread([&] {
            sink_ = new QAudioSink(output, format);
            device_ = new TqQtAudioQueueDevice(queue_, [this] {
                QMetaObject::invokeMethod(
                    worker_, [this] { finishDraining(); }, Qt::QueuedConnection);
            });
            device_->open(QIODevice::ReadOnly);
            QObject::connect(sink_, &QAudioSink::stateChanged, worker_,
                             [this](QAudio::State state) {
                                 // A device lost or failing ends the playback too.
                                 if (state == QAudio::StoppedState) {
                                     setRunning(false);
                                 }
                             });
        });
    }

    ~TqQtAudioSink() override {
        onThread([this] {
            queue_.clear();
            sink_->stop();
            delete sink_;
            delete device_;
            // A drain's timer that fires before the thread ends finds none.
            sink_ = nullptr;
            device_ = nullptr;
        });
        {
            std::lock_guard lock(mutex_);
            listener_ = nullptr;
        }
        thread_.quit();
        thread_.wait();
        delete worker_;
    }

    TqAudioStatus setRunningListener(std::function<void()> listener) override {
        std::lock_guard lock(mutex_);
        listener_ = std::move(listener);
        return kTqAudioOk;
    }
    TqAudioStatus allocateBuffer(std::uint32_t capacity, TqAudioBuffer** buffer) override {
        return queue_.allocate(capacity, buffer);
    }
    TqAudioStatus setVolume(float volume) override {
        onThread([&] { sink_->setVolume(volume); });
        return kTqAudioOk;
    }
    TqAudioStatus enqueue(TqAudioBuffer* buffer) override {
        const TqAudioStatus status = queue_.enqueue(buffer);
        if (status == kTqAudioOk) {
            // An output that ran dry waits for the stream to say it has more.
            QMetaObject::invokeMethod(
                worker_,
                [this] {
                    if (sink_ != nullptr && sink_->state() == QAudio::IdleState) {
                        emit device_->readyRead();
                    }
                },
                Qt::QueuedConnection);
        }
        return status;
    }
    TqAudioStatus start() override {
        bool started = false;
        onThread([&] {
            if (sink_->state() == QAudio::SuspendedState) {
                sink_->resume();
            } else if (sink_->state() == QAudio::StoppedState) {
                queue_.setDraining(false);
                sink_->start(device_);
            }
            started = sink_->state() != QAudio::StoppedState && sink_->error() == QAudio::NoError;
        });
        if (!started) {
            return kQtAudioStartFailed;
        }
        setRunning(true);
        return kTqAudioOk;
    }
    TqAudioStatus pause() override {
        onThread([&] { sink_->suspend(); });
        return kTqAudioOk;
    }
    TqAudioStatus stop(bool immediate) override {
        if (!immediate) {
            queue_.setDraining(true);
            if (queue_.queuedBytes() == 0) {
                QMetaObject::invokeMethod(
                    worker_, [this] { finishDraining(); }, Qt::QueuedConnection);
            }
            return kTqAudioOk;
        }
        onThread([this] {
            queue_.clear();
            sink_->stop();
        });
        setRunning(false);
        return kTqAudioOk;
    }
    bool isRunning() const override { return running_; }

private:
    // Runs `work` on the sink's thread and waits for it.
    template <class Work>
    void onThread(Work work) {
        if (QThread::currentThread() == &thread_) {
            work();
            return;
        }
        QMetaObject::invokeMethod(worker_, std::move(work), Qt::BlockingQueuedConnection);
    }

    // The queue ran dry after the last buffer: what the output still holds
    // plays out, then the sink stops.
    void finishDraining() {
        if (sink_ == nullptr || !running_ || !queue_.drained() || draining_) {
            return;
        }
        draining_ = true;
        const qsizetype held = std::max<qsizetype>(sink_->bufferSize() - sink_->bytesFree(), 0);
        const int bytesPerSecond = sink_->format().bytesForDuration(1000000);
        const int ms = bytesPerSecond > 0 ? static_cast<int>(held * 1000 / bytesPerSecond) : 0;
        QTimer::singleShot(ms, worker_, [this] {
            draining_ = false;
            if (sink_ != nullptr && queue_.drained()) {
                sink_->stop();
                setRunning(false);
            }
        });
    }

    void setRunning(bool running) {
        if (running_.exchange(running) == running) {
            return;
        }
        std::function<void()> listener;
        {
            std::lock_guard lock(mutex_);
            listener = listener_;
        }
        if (listener) {
            listener();
        }
    }

    TqAudioBufferQueue queue_;
    QThread thread_;
    QObject* worker_ = nullptr;
    // On the sink's thread.
    QAudioSink* sink_ = nullptr;
    TqQtAudioQueueDevice* device_ = nullptr;
    bool draining_ = false;
    std::mutex mutex_;
    std::function<void()> listener_;
    std::atomic<bool> running_{false};
};

class TqQtAudioSinkFactory final : public TqAudioSinkFactory {
public:
    TqAudioStatus makeSink(const TqAudioFormat& format, Output output,
                           std::unique_ptr<TqAudioSink>* sink) override {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) {
            return kTqAudioNoDevice;
        }
        QAudioFormat qtFormat;
        qtFormat.setSampleRate(format.sampleRate);
        qtFormat.setChannelCount(format.channels);
        qtFormat.setSampleFormat(QAudioFormat::Int16);
        // A format the output cannot take fails at the start.
        if (format.bitsPerSample != 16) {
            return kTqAudioBadFormat;
        }
        *sink = std::make_unique<TqQtAudioSink>(device, qtFormat, std::move(output));
        return kTqAudioOk;
    }
};

}  // namespace

extern "C" TqAudioSinkFactory* tqAudioSinkFactory() {
    static TqQtAudioSinkFactory made;
    return &made;
}
