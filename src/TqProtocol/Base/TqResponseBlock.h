#pragma once

#include <functional>
#include <memory>

class TqResponsePackage;

// A caller's response block that is answered exactly once, always on the
// protocol-response queue, never inline. Copies share one answer: whichever
// copy answers first runs the block, later answers are refused. When the
// last copy goes without an answer (its request lost with its connection
// or its socket), the block is answered -12 "网络超时" then, so no caller
// waits for ever.
class TqResponseBlock {
public:
    using Function = std::function<void(std::shared_ptr<TqResponsePackage>)>;

    TqResponseBlock() = default;
    // An empty function makes an empty block.
    TqResponseBlock(Function function);  // NOLINT(google-explicit-constructor)

    // True while the block waits for its answer.
    explicit operator bool() const;

    // Runs the block with the frame on the protocol-response queue. False
    // when the block is empty or has been answered already.
    bool answer(std::shared_ptr<TqResponsePackage> frame) const;

    // Lets the block go unanswered, for a caller answered another way.
    void release() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};
