// Cost of writing log lines: the day-file writer against the bare zlib loop
// its file layout demands (raw deflate, level 9, a sync flush per line) and
// against an asynchronous file logger people know. Every case writes the
// same 120-byte messages.
#include <benchmark/benchmark.h>
#include <spdlog/async_logger.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/sinks/base_sink.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchHome.h"
#include "TqLogger/TqLoggerConfiguration.h"
#include "TqLogger/TqOutputLogger.h"

namespace fs = std::filesystem;

namespace {

constexpr int kBatch = 20000;  // lines per measured iteration
constexpr std::size_t kMessageSize = 120;

using tqbench::benchHome;

// Messages that read like a client's log: words, ids and numbers.
const std::vector<std::string>& messages() {
    static const std::vector<std::string> pool = [] {
        static const char* kWords[] = {"send",    "packet", "seq",     "cmd",   "domain",
                                       "resp",    "state",  "socket",  "sync",  "dialog",
                                       "message", "group",  "member",  "retry", "timeout",
                                       "org",     "user",   "connect", "read",  "bytes"};
        std::mt19937 random(42);
        std::vector<std::string> out;
        for (int n = 0; n < 4096; ++n) {
            std::string text;
            while (text.size() < kMessageSize) {
                text += kWords[random() % 20];
                if (random() % 3 == 0) {
                    text += '=';
                    text += std::to_string(random() % 100000);
                }
                text += ' ';
            }
            text.resize(kMessageSize);
            out.push_back(text);
        }
        return out;
    }();
    return pool;
}

// The lines as the day files hold them: prefix, message, line feed.
const std::vector<std::string>& fullLines() {
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> out;
        int n = 0;
        for (const auto& message : messages()) {
            char prefix[160];
            std::snprintf(prefix, sizeof prefix,
                          "[I][2024-05-01 +8.0 13:04:%02d.%03d][%d, %d*][TqLog][LoggerBench.cpp, "
                          "writeBatch, 42][",
                          n % 60, n % 1000, 123456, 123456);
            out.push_back(prefix + message + "\n");
            ++n;
        }
        return out;
    }();
    return lines;
}

// --- the floor: zlib alone ---------------------------------------------------

void BM_ZlibLevel9SyncFlushFloor(benchmark::State& state) {
    const auto& lines = fullLines();
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> block(153600);
    std::size_t used = 0;
    std::size_t next = 0;
    for (auto _ : state) {
        for (int n = 0; n < kBatch; ++n) {
            const std::string& line = lines[next++ % lines.size()];
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(line.data()));
            stream.avail_in = static_cast<uInt>(line.size());
            stream.next_out = block.data() + used;
            stream.avail_out = static_cast<uInt>(block.size() - used);
            deflate(&stream, Z_SYNC_FLUSH);
            used = block.size() - stream.avail_out;
            if (used > 51199) {  // a block goes out: a fresh stream
                benchmark::DoNotOptimize(block.data());
                deflateReset(&stream);
                used = 0;
            }
        }
    }
    deflateEnd(&stream);
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_ZlibLevel9SyncFlushFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- the day-file writer through the output logger ---------------------------------

struct LoggerUnderTest {
    LoggerUnderTest() {
        benchHome();
        config.setOutputLogLevel(3);
        logger = std::make_unique<TqOutputLogger>(
            config, TqDayFileWriter::Options{benchHome() / "Log", benchHome() / "Log/cache", "log"},
            [] {});
    }
    TqLoggerConfiguration config;
    std::unique_ptr<TqOutputLogger> logger;
};

void writeLines(TqOutputLogger& logger, int count, std::size_t first) {
    const auto& pool = messages();
    for (int n = 0; n < count; ++n) {
        logger.module("TqLog", 3, __FILE__, __func__, 42, "%s",
                      pool[(first + static_cast<std::size_t>(n)) % pool.size()].c_str());
    }
}

// CPU time the threads of that name have used so far, in nanoseconds: the
// compressor's cost per line, whatever else the machine is busy with.
std::uint64_t threadCpuNanos(const std::string& name) {
    std::uint64_t total = 0;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string taskName;
        std::getline(comm, taskName);
        if (taskName != name) {
            continue;
        }
        std::ifstream schedstat(task.path() / "schedstat");
        std::uint64_t onCpu = 0;
        schedstat >> onCpu;
        total += onCpu;
    }
    return total;
}

// Lines per second until they are in the day file, from `threads` callers.
void BM_DayFileWriterSustained(benchmark::State& state) {
    LoggerUnderTest under;
    const int threads = static_cast<int>(state.range(0));
    const std::uint64_t compressorStart = threadCpuNanos("TqLogCompress");
    for (auto _ : state) {
        std::vector<std::thread> callers;
        for (int t = 0; t < threads; ++t) {
            callers.emplace_back([&, t] {
                writeLines(*under.logger, kBatch / threads, static_cast<std::size_t>(t) * 1000);
            });
        }
        for (auto& caller : callers) {
            caller.join();
        }
        under.logger->writer().flushSync();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    // Lines per second of compressor CPU: the rate once it has a core to itself.
    const double compressorSeconds =
        static_cast<double>(threadCpuNanos("TqLogCompress") - compressorStart) / 1e9;
    if (compressorSeconds > 0) {
        state.counters["lines_per_compressor_cpu_s"] =
            static_cast<double>(state.iterations() * kBatch) / compressorSeconds;
    }
}
BENCHMARK(BM_DayFileWriterSustained)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// What one log call costs its caller while the buffer has room: bursts of
// lines, the compression between bursts not counted.
void BM_DayFileWriterCallerCost(benchmark::State& state) {
    LoggerUnderTest under;
    constexpr int kBurst = 500;
    std::size_t first = 0;
    for (auto _ : state) {
        writeLines(*under.logger, kBurst, first);
        first += kBurst;
        state.PauseTiming();
        under.logger->writer().drain();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_DayFileWriterCallerCost)->Unit(benchmark::kMicrosecond);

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
    const int threads = static_cast<int>(state.range(0));
    const auto& messagePool = messages();
    std::int64_t expected = 0;
    for (auto _ : state) {
        std::vector<std::thread> callers;
        for (int t = 0; t < threads; ++t) {
            callers.emplace_back([&, t] {
                for (int n = 0; n < kBatch / threads; ++n) {
                    logger->log(
                        spdlog::source_loc{__FILE__, 42, "writeBatch"}, spdlog::level::info, "{}",
                        messagePool[(static_cast<std::size_t>(t) * 1000 + n) % messagePool.size()]);
                }
            });
        }
        for (auto& caller : callers) {
            caller.join();
        }
        expected += kBatch;
        while (sink->written.load(std::memory_order_acquire) < expected) {
            std::this_thread::yield();
        }
        logger->flush();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_SpdlogAsyncFileReference)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
