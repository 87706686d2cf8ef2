// Cost of writing log lines: the day-file writer against the bare zlib loop
// its file layout demands (raw deflate, level 9, a sync flush per line, a
// fresh stream for every block at the writer's own block size) and against
// an asynchronous file logger people know. Every case runs with lines of
// 120 and of 213 bytes in all (prefix, message and line feed), the first
// argument.
//
//   wall_ns_per_line    elapsed time per line until it is in the file
//   cpu_ns_per_line     CPU time of every thread of the process per line:
//                       what the lines cost the machine, wherever it was spent
//
// Our writer's lines are counted in its day files afterwards (tq-logread's
// reader): a line it replaced or dropped while its buffer was full does
// not count, so that dropping lines never looks fast.
#include <benchmark/benchmark.h>
#include <spdlog/async_logger.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/sinks/base_sink.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchHome.h"
#include "TqLogReader.h"
#include "TqLogger/TqDayFileWriter.h"
#include "TqLogger/TqLogFormat.h"
#include "TqLogger/TqLogRecord.h"
#include "TqLogger/TqLoggerConfiguration.h"
#include "TqLogger/TqOutputLogger.h"

namespace fs = std::filesystem;

namespace {

constexpr int kBatch = 20000;  // lines per measured iteration

using tqbench::benchHome;

// The record the writer makes for a line of this benchmark, `n` lines
// after the first, written five microseconds apart.
TqLogRecord recordOf(int n) {
    static const auto start = std::chrono::system_clock::now();
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(start.time_since_epoch()).count() +
        std::int64_t{n} * 5;
    TqLogRecord record;
    record.level = kTqKitInfo;
    record.tag = "TqLog";
    record.fileName = __FILE__;
    record.funcName = "writeLines";
    record.line = 42;
    record.seconds = micros / 1000000;
    record.microseconds = static_cast<std::int32_t>(micros % 1000000);
    record.pid = ::getpid();
    record.tid = tq::logfile::currentThreadId();
    record.maintid = record.tid;
    return record;
}

// A line as the writer lays it out, made by its own formatter.
std::string lineOf(int n, std::string_view message) {
    static char buffer[tq::logfile::kLineBufferSize];
    const std::size_t size = tq::logfile::formatLine(recordOf(n), message, buffer);
    return std::string(buffer, size);
}

// Messages that read like a client's log (words, ids and numbers), sized
// so that with their prefix and line feed the lines are `lineSize` bytes.
const std::vector<std::string>& messages(std::size_t lineSize) {
    static std::map<std::size_t, std::vector<std::string>> pools;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    auto& pool = pools[lineSize];
    if (!pool.empty()) {
        return pool;
    }
    static const char* kWords[] = {"send",    "packet", "seq",     "cmd",   "domain",
                                   "resp",    "state",  "socket",  "sync",  "dialog",
                                   "message", "group",  "member",  "retry", "timeout",
                                   "org",     "user",   "connect", "read",  "bytes"};
    const std::size_t prefix = lineOf(0, "").size() - 1;
    const std::size_t size = lineSize > prefix + 1 ? lineSize - prefix - 1 : 1;
    std::mt19937 random(42);
    for (int n = 0; n < 4096; ++n) {
        std::string text;
        while (text.size() < size) {
            text += kWords[random() % 20];
            if (random() % 3 == 0) {
                text += '=';
                text += std::to_string(random() % 100000);
            }
            text += ' ';
        }
        text.resize(size);
        pool.push_back(text);
    }
    return pool;
}

// The lines as the day files hold them: prefix, message, line feed.
std::vector<std::string> fullLines(std::size_t lineSize) {
    std::vector<std::string> out;
    int n = 0;
    for (const auto& message : messages(lineSize)) {
        out.push_back(lineOf(n++, message));
    }
    return out;
}

// CPU time of the whole process so far, in nanoseconds.
std::uint64_t processCpuNanos() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto nanos = [](const timeval& t) {
        return static_cast<std::uint64_t>(t.tv_sec) * 1000000000ull +
               static_cast<std::uint64_t>(t.tv_usec) * 1000ull;
    };
    return nanos(usage.ru_utime) + nanos(usage.ru_stime);
}

// Wall and CPU time per line between construction and stop() (or report()).
class PerLine {
public:
    PerLine() : wall_(std::chrono::steady_clock::now()), cpu_(processCpuNanos()) {}

    // Ends the measured time: what comes after it (counting the lines in
    // the files) is not counted.
    void stop() {
        if (!stopped_) {
            wallNanos_ =
                std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - wall_)
                    .count();
            cpuNanos_ = processCpuNanos() - cpu_;
            stopped_ = true;
        }
    }

    void report(benchmark::State& state, std::int64_t lines) {
        stop();
        if (lines <= 0) {
            state.SkipWithError("no line was written");
            return;
        }
        state.counters["wall_ns_per_line"] = wallNanos_ / static_cast<double>(lines);
        state.counters["cpu_ns_per_line"] =
            static_cast<double>(cpuNanos_) / static_cast<double>(lines);
        state.SetItemsProcessed(lines);
    }

private:
    std::chrono::steady_clock::time_point wall_;
    std::uint64_t cpu_;
    bool stopped_ = false;
    double wallNanos_ = 0;
    std::uint64_t cpuNanos_ = 0;
};

// --- the floor: zlib alone ---------------------------------------------------

void BM_ZlibLevel9SyncFlushFloor(benchmark::State& state) {
    const auto lines = fullLines(static_cast<std::size_t>(state.range(0)));
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> block(153600);
    // The writer's block: its header, then the lines it holds until it
    // passes the size at which it is written out.
    const std::size_t header = tq::logfile::kHeaderSize;
    std::size_t used = header;
    std::size_t next = 0;
    PerLine cost;
    for (auto _ : state) {
        for (int n = 0; n < kBatch; ++n) {
            const std::string& line = lines[next++ % lines.size()];
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(line.data()));
            stream.avail_in = static_cast<uInt>(line.size());
            stream.next_out = block.data() + used;
            stream.avail_out = static_cast<uInt>(block.size() - used);
            deflate(&stream, Z_SYNC_FLUSH);
            used = block.size() - stream.avail_out;
            if (used > TqDayFileWriter::kWakeLength) {  // a block goes out: a fresh stream
                benchmark::DoNotOptimize(block.data());
                deflateReset(&stream);
                used = header;
            }
        }
    }
    deflateEnd(&stream);
    cost.report(state, state.iterations() * kBatch);
}
BENCHMARK(BM_ZlibLevel9SyncFlushFloor)
    ->ArgName("line")
    ->Arg(120)
    ->Arg(213)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// --- the day-file writer through the output logger ---------------------------------

// The output logger on folders of its own, so that the lines it wrote can
// be counted in its day files afterwards.
struct LoggerUnderTest {
    LoggerUnderTest() {
        static int made = 0;
        folder = benchHome() / ("Log-" + std::to_string(++made));
        config.setOutputLogLevel(3);
        logger = std::make_unique<TqOutputLogger>(
            config, TqDayFileWriter::Options{folder, folder / "cache", "log"}, [] {});
    }

    // The lines of writeLines() that reached the day files: a line the
    // writer replaced or dropped while its buffer was full is not one. Closes
    // the logger.
    std::int64_t writtenLines() {
        logger.reset();
        std::int64_t written = 0;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.path().extension() != ".xlog") {
                continue;
            }
            for (const auto& line : tqReadLogFilePath(entry.path().string()).lines()) {
                written += line.find(", writeLines, 42][") != std::string::npos ? 1 : 0;
            }
        }
        return written;
    }

    fs::path folder;
    TqLoggerConfiguration config;
    std::unique_ptr<TqOutputLogger> logger;
};

void writeLines(TqOutputLogger& logger, const std::vector<std::string>& pool, int count,
                std::size_t first) {
    for (int n = 0; n < count; ++n) {
        logger.module("TqLog", 3, __FILE__, "writeLines", 42, "%s",
                      pool[(first + static_cast<std::size_t>(n)) % pool.size()].c_str());
    }
}

// Lines until they are in the day file, from `threads` callers.
void BM_DayFileWriterSustained(benchmark::State& state) {
    LoggerUnderTest under;
    const auto& pool = messages(static_cast<std::size_t>(state.range(0)));
    const int threads = static_cast<int>(state.range(1));
    PerLine cost;
    for (auto _ : state) {
        std::vector<std::thread> callers;
        for (int t = 0; t < threads; ++t) {
            callers.emplace_back([&, t] {
                writeLines(*under.logger, pool, kBatch / threads,
                           static_cast<std::size_t>(t) * 1000);
            });
        }
        for (auto& caller : callers) {
            caller.join();
        }
        under.logger->writer().flushSync();
    }
    cost.stop();
    cost.report(state, under.writtenLines());
}
BENCHMARK(BM_DayFileWriterSustained)
    ->ArgNames({"line", "threads"})
    ->ArgsProduct({{120, 213}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What one log call costs its caller while the buffer has room: bursts of
// lines, the compression between bursts not counted.
void BM_DayFileWriterCallerCost(benchmark::State& state) {
    LoggerUnderTest under;
    const auto& pool = messages(static_cast<std::size_t>(state.range(0)));
    constexpr int kBurst = 500;
    std::size_t first = 0;
    for (auto _ : state) {
        writeLines(*under.logger, pool, kBurst, first);
        first += kBurst;
        state.PauseTiming();
        under.logger->writer().drain();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(under.writtenLines());
}
BENCHMARK(BM_DayFileWriterCallerCost)
    ->ArgName("line")
    ->Arg(120)
    ->Arg(213)
    ->Unit(benchmark::kMicrosecond);

// --- the reference: an asynchronous file logger ---------------------------------------

// A plain file sink that counts what it wrote, so the benchmark can wait
// for the lines to reach the file.
class CountingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit CountingFileSink(const fs::path& path) : file_(std::fopen(path.c_str(), "ab")) {}
    ~CountingFileSink() override {
        if (file_) {
            std::fclose(file_);
        }
    }
    std::atomic<std::int64_t> written{0};

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        std::fwrite(formatted.data(), 1, formatted.size(), file_);
        written.fetch_add(1, std::memory_order_release);
    }
    void flush_() override { std::fflush(file_); }

private:
    std::FILE* file_;
};

void BM_SpdlogAsyncFileReference(benchmark::State& state) {
    auto sink = std::make_shared<CountingFileSink>(benchHome() / "spdlog.txt");
    auto pool = std::make_shared<spdlog::details::thread_pool>(8192, 1);
    auto logger = std::make_shared<spdlog::async_logger>("bench", sink, pool,
                                                         spdlog::async_overflow_policy::block);
    logger->set_pattern("[%L][%Y-%m-%d %z %H:%M:%S.%e][%P, %t][TqLog][%s, %!, %#][%v");
    const auto& messagePool = messages(static_cast<std::size_t>(state.range(0)));
    const int threads = static_cast<int>(state.range(1));
    std::int64_t expected = 0;
    PerLine cost;
    for (auto _ : state) {
        std::vector<std::thread> callers;
        for (int t = 0; t < threads; ++t) {
            callers.emplace_back([&, t] {
                for (int n = 0; n < kBatch / threads; ++n) {
                    logger->log(
                        spdlog::source_loc{__FILE__, 42, "writeLines"}, spdlog::level::info, "{}",
                        messagePool[(static_cast<std::size_t>(t) * 1000 + n) % messagePool.size()]);
                }
            });
        }
        for (auto& caller : callers) {
            caller.join();
        }
        expected += kBatch;
        // Waiting sleeps, so that it adds nothing to the CPU time counted.
        while (sink->written.load(std::memory_order_acquire) < expected) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        logger->flush();
    }
    cost.report(state, state.iterations() * kBatch);
}
BENCHMARK(BM_SpdlogAsyncFileReference)
    ->ArgNames({"line", "threads"})
    ->ArgsProduct({{120, 213}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
