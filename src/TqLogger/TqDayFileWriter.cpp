#include "TqLogger/TqDayFileWriter.h"

#include <pthread.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/TqClock.h"
#include "Platform/TqExecutor.h"
#include "Platform/TqMainBundle.h"
#include "Platform/TqPaths.h"
#include "TqLogger/TqLogBuffer.h"
#include "TqLogger/TqLogFileStore.h"
#include "TqLogger/TqLogFormat.h"
#include "TqLogger/TqSystemLog.h"

namespace fs = std::filesystem;
namespace lf = tq::logfile;

namespace {

constexpr std::size_t kStageCapacity = TqLogBuffer::kStageCapacity;
constexpr std::size_t kEntryHeader = TqLogBuffer::kEntryHeader;
// A producer that found the ring full resumes once this much is free, so
// that a fast producer and the compressor do not wake each other per line.
constexpr std::size_t kResumeSpace = kStageCapacity / 4;
// Beyond deflateBound(): the sync flush's empty stored block.
constexpr std::size_t kFlushReserve = 16;
// How long closing waits for the compressor to finish the buffer.
constexpr auto kCloseLimit = std::chrono::seconds(5);

int hourNow() { return lf::localTime(TqClock::shared().wallNow()).hour; }

std::int64_t millisSince(TqClock::TimePoint start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(TqClock::shared().now() - start)
        .count();
}

}  // namespace

struct TqDayFileWriter::Impl : std::enable_shared_from_this<Impl> {
    explicit Impl(Options options)
        : options(std::move(options)),
          store(this->options.logDir, this->options.cacheDir, this->options.prefix) {}

    ~Impl() {
        if (zlibReady) {
            deflateEnd(&zstream);
        }
    }

    Options options;
    TqLogFileStore store;
    std::unique_ptr<TqLogBuffer> buffer;
    std::shared_ptr<TqSerialQueue> fileQueue;
    std::thread compressor;

    // The ring of lines not yet compressed. Callers write it under
    // stageMutex; the compressor reads it without, moving the tail, and
    // takes the mutex only to sleep or to wake waiters.
    std::mutex stageMutex;
    std::condition_variable dataReady;
    std::condition_variable spaceFreed;
    std::condition_variable drained;
    // Callers' and compressor's positions on cache lines of their own.
    alignas(64) std::atomic<std::uint32_t> head{0};
    alignas(64) std::atomic<std::uint32_t> tail{0};
    std::uint64_t handedIn = 0;                            // lines put into the ring
    alignas(64) std::atomic<std::uint64_t> compressed{0};  // lines the compressor has finished
    bool compressorWaiting = false;
    bool compressorRunning = false;
    std::atomic<int> spaceWaiters{0};
    std::atomic<int> drainWaiters{0};
    bool stopping = false;
    // Set by tests that need lines to stay staged; guarded by stageMutex,
    // read without it on the compressor's fast path.
    std::atomic<bool> held{false};
    std::atomic<bool> closed{false};
    std::atomic<bool> closing{false};
    bool abandoned = false;  // the compressor was left running at close

    // The block being filled, guarded by blockMutex.
    std::mutex blockMutex;
    z_stream zstream{};
    bool zlibReady = false;
    std::uint32_t blockLength = 0;
    std::uint32_t committedTail = 0;
    std::uint16_t nextSeq = 1;
    std::uint64_t lostLines = 0;  // not even a warning found room for them
    bool writeOutWanted = false;  // a line asked for the block to go out
    bool writeOutQueued = false;  // and a task for it is on the file queue

    std::mutex writeOutMutex;

    std::mutex timerMutex;
    TqTimerHandle wakeTimer;
    TqTimerHandle cacheMoveTimer;

    // --- handing lines in -------------------------------------------------

    static std::size_t freeSpaceAt(std::uint32_t writeAt, std::uint32_t readAt) {
        return kStageCapacity - 1 - (writeAt + kStageCapacity - readAt) % kStageCapacity;
    }

    std::size_t freeSpace() const {
        const std::uint32_t used = (head.load(std::memory_order_relaxed) + kStageCapacity -
                                    tail.load(std::memory_order_acquire)) %
                                   kStageCapacity;
        return kStageCapacity - 1 - used;
    }

    void stage(const char* text, std::size_t length, std::int32_t level) {
        const std::size_t need = kEntryHeader + length;
        std::unique_lock lock(stageMutex);
        if (closed) {
            return;
        }
        if (freeSpace() < need) {
            ++spaceWaiters;
            spaceFreed.wait(lock,
                            [&] { return closed || freeSpace() >= std::max(need, kResumeSpace); });
            --spaceWaiters;
            if (closed) {
                return;
            }
        }
        std::uint8_t* ring = buffer->stage();
        const std::uint32_t word =
            static_cast<std::uint32_t>(length) | (static_cast<std::uint32_t>(level & 0xFF) << 24);
        std::uint8_t entryHeader[kEntryHeader];
        std::memcpy(entryHeader, &word, sizeof word);
        std::uint32_t at = head.load(std::memory_order_relaxed);
        auto put = [&](const std::uint8_t* bytes, std::size_t size) {
            const std::size_t first = std::min(size, kStageCapacity - at);
            std::memcpy(ring + at, bytes, first);
            std::memcpy(ring, bytes + first, size - first);
            at = static_cast<std::uint32_t>((at + size) % kStageCapacity);
        };
        put(entryHeader, kEntryHeader);
        put(reinterpret_cast<const std::uint8_t*>(text), length);
        // Published after the bytes: from here on a crash keeps the line.
        buffer->publishHead(at);
        head.store(at, std::memory_order_release);
        ++handedIn;
        if (compressorWaiting) {
            dataReady.notify_one();
        }
    }

    // --- compressing --------------------------------------------------------

    void compressLoop() {
        ::pthread_setname_np(::pthread_self(), "TqLogCompress");
        std::vector<char> line(lf::kLineBufferSize + kEntryHeader);
        const std::uint8_t* ring = buffer->stage();
        for (;;) {
            const std::uint32_t end = head.load(std::memory_order_acquire);
            std::uint32_t at = tail.load(std::memory_order_relaxed);
            if (at == end || held.load(std::memory_order_relaxed)) {
                std::unique_lock lock(stageMutex);
                // Callers move the head under the mutex: checked again here,
                // a line cannot slip in unseen before the wait.
                while ((head.load() == tail.load() || held.load()) && !stopping) {
                    compressorWaiting = true;
                    dataReady.wait(lock);
                    compressorWaiting = false;
                }
                if (head.load() == tail.load()) {
                    compressorRunning = false;
                    drained.notify_all();
                    return;
                }
                continue;
            }
            std::uint64_t done = 0;
            while (at != end) {
                const std::uint32_t entryStart = at;
                auto take = [&](char* out, std::size_t size) {
                    const std::size_t first = std::min(size, kStageCapacity - at);
                    std::memcpy(out, ring + at, first);
                    std::memcpy(out + first, ring, size - first);
                    at = static_cast<std::uint32_t>((at + size) % kStageCapacity);
                };
                std::uint32_t word;
                take(reinterpret_cast<char*>(&word), sizeof word);
                const std::size_t length = word & 0x00FFFFFFu;
                if (length > lf::kLineBufferSize ||
                    length > (end + kStageCapacity - at) % kStageCapacity) {
                    // Only our callers write the ring; a length they cannot
                    // have written means the buffer was overwritten. What is
                    // in it cannot be trusted: drop it rather than read past.
                    tqSystemLog("TqDayFileWriter: damaged line buffer, lines dropped");
                    at = end;
                    tail.store(at);
                    break;
                }
                take(line.data(), length);
                // Measured against the head seen at the start of the batch:
                // callers' lines do not cost the compressor a cache miss each.
                const std::size_t freeBefore = freeSpaceAt(end, entryStart);
                const bool queueWriteOut = compressLine(static_cast<std::int32_t>(word >> 24),
                                                        std::string_view(line.data(), length), at);
                tail.store(at);
                ++done;
                if (queueWriteOut) {
                    postWriteOut();
                }
                // Waiting callers wake once, when enough room has come free.
                if (freeBefore < kResumeSpace && freeSpaceAt(end, at) >= kResumeSpace &&
                    spaceWaiters.load() > 0) {
                    std::lock_guard lock(stageMutex);
                    spaceFreed.notify_all();
                }
            }
            compressed.fetch_add(done);
            if (drainWaiters.load() > 0 || spaceWaiters.load() > 0) {
                std::lock_guard lock(stageMutex);
                drained.notify_all();
                spaceFreed.notify_all();
            }
        }
    }

    // Compresses one line into the block and commits it together with the
    // ring position after it. Answers whether a write-out task must be queued.
    bool compressLine(std::int32_t level, std::string_view text, std::uint32_t nextTail) {
        std::lock_guard lock(blockMutex);
        startBlock();
        noteLostLines();
        char warning[128];
        if (blockLength >= kDropLength) {
            // The file queue is behind: the line is lost, a warning takes its place.
            const int size =
                std::snprintf(warning, sizeof warning, "[F][ log buffer 4/5 full, len: %d\n",
                              static_cast<int>(blockLength));
            text = std::string_view(warning, static_cast<std::size_t>(size));
        }
        if (!deflateLine(text)) {
            ++lostLines;
        }
        committedTail = nextTail;
        commitBlock();
        if (blockLength <= kWakeLength && level != kTqKitFatal) {
            return false;
        }
        writeOutWanted = true;
        return !std::exchange(writeOutQueued, true);
    }

    void startBlock() {
        if (blockLength == 0) {
            lf::writeHeader(buffer->block(), lf::kMagicCompressed, nextSeq, hourNow());
            nextSeq = nextSeq == 65535 ? 1 : static_cast<std::uint16_t>(nextSeq + 1);
            deflateReset(&zstream);
            blockLength = static_cast<std::uint32_t>(lf::kHeaderSize);
        }
    }

    void commitBlock() {
        const std::uint32_t payload = blockLength - static_cast<std::uint32_t>(lf::kHeaderSize);
        std::memcpy(buffer->block() + lf::kLengthOffset, &payload,
                    sizeof payload);  // little-endian host
        buffer->commit(committedTail, blockLength);
    }

    // Once there is room again, the lines that found none are accounted for.
    void noteLostLines() {
        if (lostLines == 0 || blockLength >= kDropLength) {
            return;
        }
        startBlock();
        char note[96];
        const int size =
            std::snprintf(note, sizeof note, "[F][ log buffer full, lost lines: %llu\n",
                          static_cast<unsigned long long>(lostLines));
        if (deflateLine(std::string_view(note, static_cast<std::size_t>(size)))) {
            lostLines = 0;
        }
    }

    // Appends `text` to the block as one sync-flushed piece of the deflate
    // stream, whole or not at all: answers false when the block has no room.
    bool deflateLine(std::string_view text) {
        const std::size_t room = TqLogBuffer::kBlockCapacity - blockLength;
        if (room < deflateBound(&zstream, static_cast<uLong>(text.size())) + kFlushReserve) {
            return false;
        }
        zstream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        zstream.avail_in = static_cast<uInt>(text.size());
        zstream.next_out = buffer->block() + blockLength;
        zstream.avail_out = static_cast<uInt>(room);
        const int result = deflate(&zstream, Z_SYNC_FLUSH);
        if (result != Z_OK || zstream.avail_in != 0 || zstream.avail_out == 0) {
            // Cut off: the block ends where the previous line ended, and the
            // stream starts afresh so that nothing refers to the lost bytes.
            deflateReset(&zstream);
            return false;
        }
        blockLength = static_cast<std::uint32_t>(TqLogBuffer::kBlockCapacity - zstream.avail_out);
        return true;
    }

    // --- writing out ----------------------------------------------------------

    // `forWakeUp`: taken by the queued write-out task, which finds nothing
    // to do when a flush took the block first.
    std::string takeBlock(bool forWakeUp = false) {
        std::lock_guard lock(blockMutex);
        if (forWakeUp) {
            writeOutQueued = false;
            if (!writeOutWanted) {
                return {};
            }
        }
        writeOutWanted = false;
        if (blockLength == 0) {
            return {};
        }
        std::string block(reinterpret_cast<const char*>(buffer->block()), blockLength);
        block[lf::kEndHourOffset] = static_cast<char>(hourNow());
        block.push_back(static_cast<char>(lf::kTailer));
        blockLength = 0;
        buffer->commit(committedTail, 0);
        // The count of lost lines opens the next block at once: no later
        // line may come to carry it.
        noteLostLines();
        if (blockLength > 0) {
            commitBlock();
        }
        return block;
    }

    void writeOut(bool forWakeUp = false) {
        if (options.beforeWriteOut) {
            options.beforeWriteOut();
        }
        {
            // Taken and appended as one step, so blocks reach the file in order.
            std::lock_guard lock(writeOutMutex);
            if (std::string block = takeBlock(forWakeUp); !block.empty()) {
                store.append(block);
            }
        }
        scheduleWake();
    }

    void postWriteOut() {
        fileQueue->post([weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->writeOut(true);
            }
        });
    }

    void drain() { drainFor(std::chrono::hours(24 * 365)); }

    void holdCompression(bool hold) {
        std::lock_guard lock(stageMutex);
        held = hold;
        if (!hold) {
            dataReady.notify_all();
        }
    }

    // Answers false when the compressor did not catch up in time.
    bool drainFor(std::chrono::milliseconds limit) {
        std::unique_lock lock(stageMutex);
        const std::uint64_t target = handedIn;
        ++drainWaiters;
        const bool done = drained.wait_for(
            lock, limit, [&] { return compressed.load() >= target || !compressorRunning; });
        --drainWaiters;
        return done;
    }

    void scheduleWake() {
        std::lock_guard lock(timerMutex);
        if (closed) {
            return;
        }
        wakeTimer =
            TqClock::shared().scheduleAfter(kWakeInterval, fileQueue, [weak = weak_from_this()] {
                if (auto self = weak.lock()) {
                    self->writeOut();
                }
            });
    }

    // --- opening and closing ---------------------------------------------------

    void open() {
        const auto start = TqClock::shared().now();
        // Private folders: the lines say what the user did.
        TqPaths::ensureDirectory(options.logDir);
        TqPaths::ensureDirectory(options.cacheDir);
        // What a crashed run left is written out before anything expires:
        // those lines tell why it crashed, however long it had run.
        const fs::path bufferFile = options.cacheDir / (options.prefix + ".mmap2");
        buffer = std::make_unique<TqLogBuffer>(bufferFile);
        const std::int64_t mapMillis = millisSince(start);
        writeLeftover();
        buffer->reset();

        const auto expiryStart = TqClock::shared().now();
        store.removeExpired(bufferFile);
        const std::int64_t expiryMillis = millisSince(expiryStart);

        zlibReady = deflateInit2(&zstream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) == Z_OK;
        fileQueue = std::make_shared<TqSerialQueue>("TqLogWriter");
        if (zlibReady) {
            compressorRunning = true;
            compressor = std::thread([this] { compressLoop(); });
        } else {
            closed = true;
        }

        const std::string mark = lf::mark(TqClock::shared().wallNow());
        writeOwnLine(std::string(10, '^') + __DATE__ + "^^^" + __TIME__ + std::string(10, '^') +
                     mark);
        char text[128];
        std::snprintf(text, sizeof text, "del time out files time: %llu",
                      static_cast<unsigned long long>(expiryMillis));
        writeOwnLine(text);
        std::snprintf(text, sizeof text, "get mmap time: %llu",
                      static_cast<unsigned long long>(mapMillis));
        writeOwnLine(text);
        writeOwnLine("LOG_URL: TqLoggerMac day-file writer");
        writeOwnLine("LOG_PATH: src/TqLogger");
        writeOwnLine("LOG_REVISION: " + TqMainBundle::shortVersionString());
        writeOwnLine(std::string("LOG_BUILD_TIME: ") + __DATE__ + " " + __TIME__);
        writeOwnLine("LOG_BUILD_JOB: local");
        std::snprintf(text, sizeof text, "log writer mode:%d, mmap:%d", 0,
                      buffer->mapped() ? 1 : 0);
        writeOwnLine(text);

        scheduleWake();
        std::lock_guard lock(timerMutex);
        cacheMoveTimer =
            TqClock::shared().scheduleAfter(kCacheMoveDelay, fileQueue, [weak = weak_from_this()] {
                if (auto self = weak.lock()) {
                    self->store.moveCacheFiles();
                }
            });
    }

    // A crashed run's block and uncompressed lines, framed by two lines of
    // the writer's own.
    void writeLeftover() {
        const int hour = hourNow();
        const TqLogBuffer::Leftover leftover = buffer->takeLeftover(hour);
        if (leftover.block.empty() && leftover.stagedText.empty()) {
            return;
        }
        std::string blocks = lf::plainBlock("~~~~~ begin of mmap ~~~~~\n", hour);
        blocks += leftover.block;
        if (!leftover.stagedText.empty()) {
            blocks += lf::plainBlock(leftover.stagedText, hour);
        }
        blocks += lf::plainBlock(
            "~~~~~ end of mmap ~~~~~" + lf::mark(TqClock::shared().wallNow()) + "\n", hour);
        store.append(blocks);
    }

    void writeOwnLine(std::string_view text) {
        std::string line(text.substr(0, lf::kLineBufferSize - 1));
        if (line.empty() || line.back() != '\n') {
            line.push_back('\n');
        }
        stage(line.data(), line.size(), kTqKitInfo);
    }

    void close() {
        if (closing.exchange(true) || closed) {
            return;
        }
        writeOwnLine(std::string(10, '$') + __DATE__ + "$$$" + __TIME__ + std::string(10, '$') +
                     lf::mark(TqClock::shared().wallNow()) + "\n");
        holdCompression(false);
        // Bounded: closing runs at process exit, which must not hang on us.
        const bool drainedInTime = drainFor(kCloseLimit);
        {
            std::lock_guard lock(stageMutex);
            stopping = true;
            closed = true;
            dataReady.notify_all();
            spaceFreed.notify_all();
        }
        if (!drainedInTime) {
            // What is still in the buffer file reaches the next start.
            tqSystemLog("TqDayFileWriter: compression did not finish at close");
            compressor.detach();
            abandoned = true;
            return;
        }
        if (compressor.joinable()) {
            compressor.join();
        }
        {
            std::lock_guard lock(timerMutex);
            wakeTimer.cancel();
            cacheMoveTimer.cancel();
        }
        {
            std::lock_guard lock(writeOutMutex);
            // Twice when the last block lost lines: their count follows it.
            for (std::string block; !(block = takeBlock()).empty();) {
                store.append(block);
            }
        }
        std::lock_guard lock(blockMutex);
        buffer->wipe();
    }
};

TqDayFileWriter::TqDayFileWriter(Options options)
    : impl_(std::make_shared<Impl>(std::move(options))) {
    impl_->open();
}

TqDayFileWriter::~TqDayFileWriter() {
    impl_->close();
    if (impl_->abandoned) {
        // The compressor still uses the state: it stays for the process.
        new std::shared_ptr<Impl>(impl_);
        return;
    }
    // Joined while the state is still alive: queued tasks may still use it.
    auto queue = std::move(impl_->fileQueue);
    queue.reset();
}

void TqDayFileWriter::write(const TqLogRecord& record, std::string_view message) {
    thread_local char line[lf::kLineBufferSize];
    const std::size_t length = lf::formatLine(record, message, line);
    impl_->stage(line, length, record.level);
}

void TqDayFileWriter::writeOwnLine(std::string_view text) { impl_->writeOwnLine(text); }

void TqDayFileWriter::flush() {
    impl_->fileQueue->post([weak = std::weak_ptr<Impl>(impl_)] {
        if (auto self = weak.lock()) {
            self->drain();
            self->writeOut();
        }
    });
}

void TqDayFileWriter::flushSync() {
    impl_->drain();
    impl_->writeOut();
}

void TqDayFileWriter::drain() { impl_->drain(); }

void TqDayFileWriter::holdCompressionForTesting(bool hold) { impl_->holdCompression(hold); }

void TqDayFileWriter::close() { impl_->close(); }

bool TqDayFileWriter::usesMmap() const { return impl_->buffer->mapped(); }

const TqDayFileWriter::Options& TqDayFileWriter::options() const { return impl_->options; }
