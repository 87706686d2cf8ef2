// 200 files dropped onto a library folder, one of them of 1 GB: the checks
// and digests run on the stage queue while the main loop keeps a heartbeat;
// `main_busy_max_ms` is the longest the main thread went without a beat
// (goal: at most 16 ms), until every row is in and its upload started.
// The main thread's busy stretch is its own processor time between two
// beats, so that a loaded machine's preemption does not count as work; the
// longest wall gap between beats is reported beside it (`beat_gap_max_ms`).
// Then the digest of the large file beside OpenSSL's MD5 alone over the
// same file read the same way (4096 bytes a read): `ratio` is the time of
// ours over the floor's (goal: at most 1/0.9, about 1.11). The large file
// is sparse: its reads cost no disk. Offscreen.

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <fcntl.h>
#include <openssl/evp.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchHome.h"
#include "BenchQtMain.h"
#include "BenchSideBySide.h"
#include "BenchSmoke.h"
#include "Business/Organization/LocalOrganization.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/TqQueue.h"
#include "UI/ChatHistory/TqChatDocTableCellView.h"
#include "UI/ChatHistory/TqFavDocTableViewModel.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/Platform/TqQtMainThread.h"

namespace {

// The wait loop in the drop benchmark compares its upload count with this number, so dropPaths()
// must return exactly this many paths.
constexpr int kDropFiles = 200;
// The two sizes are 1 GiB and 8 MiB, so the `large_mb` and `mb` counters read 1024 or 8. 1 << 30
// is the largest power of two a 32-bit int holds; a larger file needs a wider literal before the
// cast.
const std::uint64_t kDropLargeBytes =
    static_cast<std::uint64_t>(tqbench::smokeSize(1 << 30, 8 << 20));

// The clock belongs to the calling thread, so two readings can be subtracted only when both were
// taken on the same thread. 2 s and 500000 ns give 2000.5 ms.
double dropThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

std::filesystem::path dropLargeFile() {
    // The static initialiser makes the file on the first call only; both benchmarks then share
    // that one file within a process.
    static const std::filesystem::path path = [] {
        const auto made = tqbench::benchHome() / "drop" / "录像-1GB.mov";
        std::filesystem::create_directories(made.parent_path());
        // resize_file needs an existing file, so one byte is written first. The temporary stream
        // closes at the end of the statement, before the resize; the rest of the file is then a
        // hole that reads as zeros.
        std::ofstream(made, std::ios::binary).put('x');
        std::filesystem::resize_file(made, kDropLargeBytes);
        return made;
    }();
    return path;
}

std::vector<std::string> dropPaths() {
    std::vector<std::string> paths;
    const auto folder = tqbench::benchHome() / "drop";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < kDropFiles; ++i) {
        // The large file takes index 100 in place of a small one, so 199 small files and this one
        // make 200, with small files queued both before and after it.
        if (i == kDropFiles / 2) {
            paths.push_back(dropLargeFile().string());
            continue;
        }
        const auto path = folder / ("资料 " + std::to_string(i) + ".docx");
        // The length grows with the index, from 4096 bytes at 0 to 4295 at 199, so no two small
        // files have the same content or digest.
        std::ofstream(path, std::ios::binary) << std::string(4096 + i, 'd');
        paths.push_back(path.string());
    }
    return paths;
}

// The stage queue is the real one; uploads are only counted.
class DropFavDocServices final : public TqFavDocServices {
public:
    // A plain int without locking: the wait loop reads it on the main thread, so the upload call
    // has to arrive on that thread too.
    int uploads = 0;

    void queryPreDocuments(const Org&, std::int64_t, std::int32_t,
                           TqRespCallback<TqRespQueryPreDocuments>) override {}
    void deleteDocument(const Org&, std::int64_t, TqRespCallback<TqRespDeleteDocument>) override {}
    void uploadLocalFileToMyDocument(const Org&, TqModelResourceInfo,
                                     TqRespCallback<TqRespCreateDocument>) override {}
    void uploadLocalFileToWorkDocument(const Org&, TqModelResourceInfo, const std::string&,
                                       TqDocumentBus::LibraryCallback) override {
        // The callback is never called, so an upload counts when it starts and no completion work
        // enters the figures.
        ++uploads;
    }
    void removeFile(const Org&, std::int64_t, const std::string&,
                    TqDocumentBus::LibraryCallback) override {}
    void loginLibbaseAuth(const Org&, TqDocumentBus::LibraryCallback) override {}
    void queryWorkDocFileList(const Org&, const std::string&, TqQueryParams,
                              TqDocumentBus::LibraryCallback) override {}
    std::shared_ptr<TqSearchTask> newSearchTask() override { return nullptr; }
    void queryResourceInfo(const std::string&, const Org&, RecordCallback) override {}
    void confirm(const QString&, const QString&, QWidget*, Confirmed) override {}
    void alertInfo(const QString&, const QString&) override {}
    void toast(const QString&, QWidget*) override {}
    void onStage(TqTask task) override { TqQueue::dispatchOnStageQueue(std::move(task)); }
};

class DropRowServices final : public TqChatDocServices {
public:
    // Answers before it returns, with no info, so a row asking for its resource waits for nothing.
    void getResourceInfo(const std::string&, const Org&, InfoCallback cb) override {
        cb(std::nullopt, false);
    }
    void downloadResource(const std::string&, std::int32_t, std::optional<std::string>, const Org&,
                          TransferCallback, DownloadProgress) override {}
    void cancelDownload(const std::string&, const Org&) override {}
    void cancelUpload(const std::string&, const Org&) override {}
    void createFavorite(std::int64_t, const std::string&, const Org&, StateCallback) override {}
    void groupMemberByUserUniId(const std::string&, const std::string&, const Org&,
                                MemberCallback) override {}
    void getNewMedia(const std::string&, const std::string&, std::uint64_t, std::int32_t,
                     const Org&, PageCallback) override {}
    void getHistoryMedia(const std::string&, const std::string&, std::uint64_t, std::int32_t,
                         const Org&, PageCallback) override {}
    void forwardMessage(const TqModelUserMessage&, const Org&, QWidget*) override {}
    void chooseSavePath(const QString&, QWidget*, std::function<void(std::string)>) override {}
    bool showInFinder(const std::filesystem::path&) override { return false; }
    void toast(const QString&, QWidget*, bool) override {}
};

// Both maxima run over all iterations, while `drop_s` is their mean. The window, table and listed
// rows are set up inside the timed loop, so the library's own time includes them; `drop_s` starts
// only at clock.start().
void BM_LibraryDropMainThreadBusy(benchmark::State& state) {
    const std::vector<std::string> paths = dropPaths();
    double worstBeat = 0;
    double worstBusy = 0;
    double seconds = 0;
    for (auto _ : state) {
        QWidget window;
        window.resize(600, 600);
        // The window owns the table as its parent, so there is no delete here.
        auto* table = new TqTableView(&window);
        table->setGeometry(window.rect());
        DropFavDocServices services;
        DropRowServices rowServices;
        auto model = std::make_unique<TqFavDocTableViewModel>(table, tq::favdoc::kModeWorkDocuments,
                                                              services, rowServices);
        // A reference, so that the folder added below lands in the model's own path; its id 7 is
        // the one then made current.
        auto& path = model->currentFolderPaths();
        path.emplace_back(7, "项目资料", "folder");
        path.back().actions[tq::favdoc::kUploadFileAction] = "https://kb.bench.test/upload.do";
        model->setCurrentFolderId(7);
        // The folder as the user sees it before the drop: its page listed
        // and painted (the list's first cells made).
        std::vector<tq::favdoc::Row> listed;
        for (int i = 0; i < 30; ++i) {
            listed.push_back(
                tq::favdoc::libraryRow({"/library/报告 " + std::to_string(i) + ".pdf", 52000,
                                        "lib-" + std::to_string(i), "application/pdf"},
                                       0, tq::favdoc::kStatusListed));
        }
        model->dealInsertWorkDocuments(listed);
        window.show();
        // An empty task gives the stage queue its first use before the clock starts.
        TqQueue::dispatchOnStageQueue([] {});
        // Lets the show and paint events, and those they post in turn, run before anything is
        // measured.
        for (int turn = 0; turn < 20; ++turn) {
            QCoreApplication::processEvents();
        }

        QElapsedTimer clock;
        clock.start();
        qint64 lastBeat = clock.nsecsElapsed();
        qint64 longest = 0;
        double lastCpu = dropThreadCpuMs();
        double busiest = 0;
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        heartbeat.setInterval(1);
        // With beats at 10 and 40 ms and processor readings of 5 and 11 ms, the gap is 30 ms and
        // the busy stretch 6 ms. The lambda holds references to the locals above, which outlive
        // the timer because they are declared before it.
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - lastBeat);
            lastBeat = now;
            const double cpu = dropThreadCpuMs();
            busiest = std::max(busiest, cpu - lastCpu);
            lastCpu = cpu;
        });
        heartbeat.start();
        // The heartbeat already runs, but cannot fire during this call, so whatever the call does
        // on the main thread falls into the first gap.
        model->uploadLocalFiles(paths);
        // Ends only once every path has reached uploadLocalFileToWorkDocument.
        while (services.uploads < kDropFiles) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        heartbeat.stop();
        seconds += static_cast<double>(clock.nsecsElapsed()) / 1e9;
        worstBeat = std::max(worstBeat, static_cast<double>(longest) / 1e6);
        worstBusy = std::max(worstBusy, busiest);
        // The model goes first, while the table and both services it was built with still exist.
        model.reset();
    }
    state.counters["main_busy_max_ms"] = worstBusy;
    state.counters["beat_gap_max_ms"] = worstBeat;
    state.counters["drop_s"] = seconds / static_cast<double>(state.iterations());
    state.counters["files"] = kDropFiles;
    state.counters["large_mb"] = static_cast<double>(kDropLargeBytes >> 20);
}

// OpenSSL's MD5 alone over the file, read 4096 bytes at a time.
std::string dropFloorMd5(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_md5(), nullptr);
    std::vector<unsigned char> chunk(4096);
    for (;;) {
        // 1 GiB takes 262144 full reads. Zero at the end of the file and a negative result on
        // error both end the loop.
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n <= 0) {
            break;
        }
        // Hashes the n bytes just read, since a read may fill only part of the chunk.
        EVP_DigestUpdate(context, chunk.data(), static_cast<std::size_t>(n));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(context);
    ::close(fd);
    // The 16 raw bytes of the digest, not hex text.
    return std::string(reinterpret_cast<const char*>(digest), length);
}

void BM_LargeFileDigestBesideOpenSSL(benchmark::State& state) {
    // Fetched before the run, so that making the file is not timed.
    const auto path = dropLargeFile();
    // Ours comes first and the floor second; DoNotOptimize keeps the compiler from dropping
    // digests nobody reads.
    tqbench::SideBySide().run(
        state, [&] { benchmark::DoNotOptimize(CoreUtils::getMD5WithFilePath(path)); },
        [&] { benchmark::DoNotOptimize(dropFloorMd5(path)); });
    state.counters["mb"] = static_cast<double>(kDropLargeBytes >> 20);
}

}  // namespace

BENCHMARK(BM_LibraryDropMainThreadBusy)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeFileDigestBesideOpenSSL)->Iterations(4)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return tqbench::qtBenchMain(argc, argv, [] { return TqQtMainExecutor::install(); });
}
