#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "UI/Voice/TqAudioSink.h"

// The queue behind a sink: the buffers the player queued, read as one
// stream of bytes by whatever plays them; each buffer read to its end is
// handed back to the player (outside the queue's lock, so that the player
// may queue it again from there). Safe from any thread.
class TqAudioBufferQueue {
public:
    explicit TqAudioBufferQueue(TqAudioSinkFactory::Output output);

    TqAudioStatus allocate(std::uint32_t capacity, TqAudioBuffer** buffer);
    TqAudioStatus enqueue(TqAudioBuffer* buffer);
    // Copies up to `length` bytes of queued sound to `out` (which may be
    // null: the bytes are consumed unseen); answers the bytes taken.
    std::size_t read(std::uint8_t* out, std::size_t length);
    // Drops what is queued; nothing is handed back.
    void clear();
    // The queued buffers play out, then nothing more is wanted.
    void setDraining(bool draining);
    bool draining() const;
    // Draining and nothing left.
    bool drained() const;
    std::size_t queuedBytes() const;

private:
    TqAudioSinkFactory::Output output_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<TqAudioBuffer>> owned_;
    std::deque<TqAudioBuffer*> queued_;
    std::size_t offset_ = 0;
    bool draining_ = false;
};
