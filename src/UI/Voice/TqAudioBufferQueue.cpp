/*
 * Hands out buffers it owns and lets a reader draw the queued ones as one run of bytes. A buffer
 * comes from allocate(), is filled by the caller, goes to the back with enqueue() and is used up
 * from the front by read(), which passes it to output_ when finished. One mutex guards both lists,
 * the read offset and the draining flag.
 */
#include "UI/Voice/TqAudioBufferQueue.h"

#include <algorithm>
#include <cstring>
#include <utility>

TqAudioBufferQueue::TqAudioBufferQueue(TqAudioSinkFactory::Output output)
    : output_(std::move(output)) {}

TqAudioStatus TqAudioBufferQueue::allocate(std::uint32_t capacity, TqAudioBuffer** buffer) {
    if (capacity == 0 || buffer == nullptr) {
        return kTqAudioBadSize;
    }
    auto made = std::make_unique<TqAudioBuffer>();
    made->data.resize(capacity);
    std::lock_guard lock(mutex_);
    *buffer = made.get();
    owned_.push_back(std::move(made));
    return kTqAudioOk;
}

TqAudioStatus TqAudioBufferQueue::enqueue(TqAudioBuffer* buffer) {
    std::lock_guard lock(mutex_);
    // Only addresses are compared, and the test below stops at a foreign or null pointer before it
    // reads byteSize.
    const bool ours = std::any_of(owned_.begin(), owned_.end(),
                                  [buffer](const auto& owned) { return owned.get() == buffer; });
    if (!ours || buffer->byteSize == 0 || buffer->byteSize > buffer->data.size()) {
        return kTqAudioBadBuffer;
    }
    queued_.push_back(buffer);
    return kTqAudioOk;
}

std::size_t TqAudioBufferQueue::read(std::uint8_t* out, std::size_t length) {
    std::size_t taken = 0;
    while (taken < length) {
        TqAudioBuffer* played = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (queued_.empty()) {
                break;
            }
            TqAudioBuffer* front = queued_.front();
            // Takes what is left of the front buffer or what is still wanted, whichever is less.
            // With 320 bytes at offset 300 and 100 wanted, this pass takes 20 and the next takes
            // 80 from the following buffer.
            const std::size_t n = std::min<std::size_t>(front->byteSize - offset_, length - taken);
            if (out != nullptr) {
                std::memcpy(out + taken, front->data.data() + offset_, n);
            }
            taken += n;
            offset_ += n;
            if (offset_ == front->byteSize) {
                queued_.pop_front();
                offset_ = 0;
                played = front;
            }
        }
        // The mutex is not recursive, so enqueue() called from output_ would deadlock if the lock
        // were still held. A buffer queued again here may be read by the next pass of this loop.
        if (played != nullptr && output_) {
            output_(played);
        }
    }
    return taken;
}

void TqAudioBufferQueue::clear() {
    std::lock_guard lock(mutex_);
    // Only the play order is emptied. The buffers stay in owned_, so the player's pointers remain
    // valid and can be queued again.
    queued_.clear();
    offset_ = 0;
}

void TqAudioBufferQueue::setDraining(bool draining) {
    std::lock_guard lock(mutex_);
    draining_ = draining;
}

bool TqAudioBufferQueue::draining() const {
    std::lock_guard lock(mutex_);
    return draining_;
}

bool TqAudioBufferQueue::drained() const {
    std::lock_guard lock(mutex_);
    return draining_ && queued_.empty();
}

std::size_t TqAudioBufferQueue::queuedBytes() const {
    std::lock_guard lock(mutex_);
    std::size_t bytes = 0;
    for (const TqAudioBuffer* buffer : queued_) {
        bytes += buffer->byteSize;
    }
    // The offset counts bytes already read from the front buffer and is 0 when the queue is empty,
    // so the difference stays at or above zero as long as byteSize is not changed while a buffer
    // is queued.
    return bytes - offset_;
}
