#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One block of a day log file as found on disk.
struct TqLogReadBlock {
    std::size_t offset = 0;  // of its header in the file
    std::uint8_t magic = 0;  // 9 compressed lines, 8 plain text
    std::uint16_t seq = 0;
    std::uint8_t beginHour = 0;
    std::uint8_t endHour = 0;
    std::uint32_t length = 0;  // of the payload
    bool keyIsZero = true;     // the 64-byte key field
    std::string text;          // the lines, inflated for compressed blocks
    // In a buffer file: the lines handed in but not compressed yet (no header).
    bool staged = false;
};

// A whole day file: its blocks, and what was wrong, if anything (a reader
// stops at the first block it cannot trust).
struct TqLogReadResult {
    std::vector<TqLogReadBlock> blocks;
    std::string error;  // empty when every byte was accounted for

    // The text of every block, in file order.
    std::string text() const;
    // That text cut at line feeds (the line feeds dropped).
    std::vector<std::string> lines() const;
};

// Walks the bytes of a day file block by block: checks each header and
// tailer and inflates the payload of compressed blocks.
TqLogReadResult tqReadLogFile(std::string_view bytes);
// Reads the writer's buffer file (log.mmap2): the block being filled, then
// the lines not yet compressed. What a run that ended before its lines
// reached a day file left behind; a cleanly closed buffer holds none.
TqLogReadResult tqReadLogBuffer(std::string_view bytes);
// A day file or a buffer file at `path`, told apart by their bytes.
TqLogReadResult tqReadLogFilePath(const std::string& path);
