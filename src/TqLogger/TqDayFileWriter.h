#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Platform/TqExport.h"
#include "TqLogger/TqLogRecord.h"

// Writes log lines into day files (<prefix>_YYYYMMDD.xlog): blocks of raw
// deflate, one sync flush per line, each block behind a 73-byte header.
// A log call formats its line and copies it into the buffer file, a
// memory-mapped file, and returns: it never waits for the disk. A thread of
// the writer compresses the lines into the block being filled, in the same
// file; the file queue appends the block to the day file when it holds a
// third of the buffer, on a fatal line, on flush, every fifteen minutes and
// at close. After a crash the next writer on the same folders writes what
// the buffer file still holds, between "begin of mmap" and "end of mmap"
// lines. Any thread.
class TQ_EXPORT TqDayFileWriter {
public:
    struct Options {
        std::filesystem::path logDir;  // the day files
        std::filesystem::path
            cacheDir;  // the buffer file; day files while logDir cannot be written
        std::string prefix = "log";
        // For tests: runs before each write-out takes the block, on the
        // thread that writes it, so that a test can hold the disk back
        // while callers go on logging.
        std::function<void()> beforeWriteOut = {};
    };

    // Opens: makes both folders, removes expired files, maps the buffer
    // file, writes what a crashed run left in it, starts the threads and
    // writes the start lines.
    explicit TqDayFileWriter(Options options);
    // close().
    ~TqDayFileWriter();
    TqDayFileWriter(const TqDayFileWriter&) = delete;
    TqDayFileWriter& operator=(const TqDayFileWriter&) = delete;

    // Formats the line and hands it to the buffer. Waits only while the
    // compression thread catches up with a full buffer, never for the disk.
    void write(const TqLogRecord& record, std::string_view message);
    // Appends one of the writer's own lines, without prefix.
    void writeOwnLine(std::string_view text);

    // Has the block written out on the file queue; returns at once.
    void flush();
    // Writes the block out before it returns.
    void flushSync();
    // Waits until every line handed in so far is compressed into the buffer.
    void drain();
    // Keeps lines handed in from now on staged in the buffer file, as they
    // are between a write and the compressor's turn; close() lets them go.
    void holdCompressionForTesting(bool hold);
    // Writes the closing line and the last block, stops the threads and
    // empties the buffer file. Lines after it are dropped.
    void close();

    // Whether the buffer is a mapped file (false: memory, lost in a crash).
    bool usesMmap() const;
    const Options& options() const;

    // The buffer's block limits.
    static constexpr std::size_t kWakeLength = 51199;  // above it the block is written out
    // At it lines are replaced by a warning; where even the warning finds
    // no room, the lost lines are counted in a line of the next block.
    static constexpr std::size_t kDropLength = 122880;
    static constexpr auto kWakeInterval = std::chrono::milliseconds(900000);
    static constexpr auto kCacheMoveDelay = std::chrono::milliseconds(180000);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};
