#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The sound output of voice playback: an output queue of buffers that the
// player fills and the sink plays in order, handing each played buffer
// back on the sink's own thread to be filled again. Implementations: Qt's
// audio sink (in the sound module beside the program), a device-less sink
// that consumes the samples at their real pace (TqPacedAudioSink), and the
// tests' recording fake.

// Signed 16-bit samples in the machine's order.
struct TqAudioFormat {
    int sampleRate = 8000;
    int channels = 1;
    int bitsPerSample = 16;

    int bytesPerSecond() const { return sampleRate * channels * (bitsPerSample / 8); }
};

// Memory of the queue: `data` is its capacity, `byteSize` the bytes filled,
// `packetCount` the frames they hold. The player writes a buffer only while
// the sink does not hold it (before it is queued, or once handed back).
struct TqAudioBuffer {
    std::vector<std::uint8_t> data;
    std::uint32_t byteSize = 0;
    std::uint32_t packetCount = 0;
};

// Status codes: 0 for success; failures are four characters packed into an
// int, most significant first, as the platform's audio errors are.
using TqAudioStatus = std::int32_t;
constexpr TqAudioStatus tqAudioCode(const char (&code)[5]) {
    return static_cast<TqAudioStatus>(
        static_cast<std::uint32_t>(code[0]) << 24 | static_cast<std::uint32_t>(code[1]) << 16 |
        static_cast<std::uint32_t>(code[2]) << 8 | static_cast<std::uint32_t>(code[3]));
}
inline constexpr TqAudioStatus kTqAudioOk = 0;
// No sound output on this machine.
inline constexpr TqAudioStatus kTqAudioNoDevice = tqAudioCode("nodv");
// The output cannot play this format.
inline constexpr TqAudioStatus kTqAudioBadFormat = tqAudioCode("fmt?");
// An empty buffer, or one of another sink.
inline constexpr TqAudioStatus kTqAudioBadBuffer = tqAudioCode("qbuf");
// A buffer asked for of no size.
inline constexpr TqAudioStatus kTqAudioBadSize = tqAudioCode("size");
// The first buffer got no sound (the platform's "buffer empty").
inline constexpr TqAudioStatus kTqAudioBufferEmpty = -66686;

// A status as the log shows it: its four characters in single quotes when
// all are printable, else the number (-199999 to 199999), else hexadecimal.
std::string tqAudioStatusText(TqAudioStatus status);

// One output queue. Destroying it disposes of it at once: when the
// destructor returns, no callback of it runs any more.
class TqAudioSink {
public:
    virtual ~TqAudioSink() = default;

    // Called after the running state changed (it may have changed again
    // by then: ask isRunning()), on any thread. Empty removes it.
    virtual TqAudioStatus setRunningListener(std::function<void()> listener) = 0;
    // A buffer of `capacity` bytes, owned by the sink.
    virtual TqAudioStatus allocateBuffer(std::uint32_t capacity, TqAudioBuffer** buffer) = 0;
    virtual TqAudioStatus setVolume(float volume) = 0;
    // Queues a filled buffer behind the others; an empty one is refused.
    virtual TqAudioStatus enqueue(TqAudioBuffer* buffer) = 0;
    // Starts playing, or plays on after pause().
    virtual TqAudioStatus start() = 0;
    // Holds the sound where it is; the sink stays running.
    virtual TqAudioStatus pause() = 0;
    // At once: the sound ends now and no buffer is handed back after the
    // call returns. Otherwise the queued buffers play out, then the sink
    // stops running. Either way the running listener hears it.
    virtual TqAudioStatus stop(bool immediate) = 0;
    virtual bool isRunning() const = 0;
};

// Makes output queues of one kind.
class TqAudioSinkFactory {
public:
    // Receives each played buffer, on the sink's thread.
    using Output = std::function<void(TqAudioBuffer*)>;

    virtual ~TqAudioSinkFactory() = default;
    virtual TqAudioStatus makeSink(const TqAudioFormat& format, Output output,
                                   std::unique_ptr<TqAudioSink>* sink) = 0;
};

namespace tq {

// The program's sound output: the device-less sink where the test rig
// asks for it (TQ_PACED_AUDIO in the environment), else Qt's audio sink
// from the sound module, loaded at the first use. Without a device (or the
// module) every sink is refused with kTqAudioNoDevice, which is logged
// once.
TqAudioSinkFactory& standardAudioSinkFactory();

}  // namespace tq
