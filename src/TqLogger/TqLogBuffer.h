#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

// The log-file writer's buffer: the one block being filled (header, then
// the compressed lines) and, after it, a ring of lines handed in but not yet
// compressed. It lives in a memory-mapped file, so that what a crash leaves
// in it reaches the next start; where mapping fails, or another process
// already writes through the same file, ordinary memory of the same size
// stands in. Not thread-safe: the writer guards it.
class TqLogBuffer {
public:
    static constexpr std::size_t kBlockCapacity = 153600;
    static constexpr std::size_t kStageCapacity = 262144;
    // A staged line: 4 bytes (length, then the level in the top byte) and the text.
    static constexpr std::size_t kEntryHeader = 4;

    explicit TqLogBuffer(const std::filesystem::path& file);
    ~TqLogBuffer();
    TqLogBuffer(const TqLogBuffer&) = delete;
    TqLogBuffer& operator=(const TqLogBuffer&) = delete;

    bool mapped() const;

    // What a previous run left in the file: its block, closed (end hour,
    // length, tailer) and ready for a day file, and the text of the lines it
    // had not compressed yet. Either may be empty.
    struct Leftover {
        std::string block;
        std::string stagedText;
    };
    Leftover takeLeftover(int hourNow) const;

    // Empties the buffer: zero bytes, then the layout mark.
    void reset();
    // Zero bytes throughout, as a clean close leaves it.
    void wipe();

    std::uint8_t* block();
    std::uint8_t* stage();

    // The ring's read position and the block's length, committed together,
    // so a line is found in the block or in the ring, never in both.
    void commit(std::uint32_t stageTail, std::uint32_t blockLength);
    // The ring's write position, stored after the line's bytes.
    void publishHead(std::uint32_t stageHead);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
