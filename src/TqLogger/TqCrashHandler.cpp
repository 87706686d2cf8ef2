#include "TqLogger/TqCrashHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
constexpr std::size_t kAltStackSize = 128 * 1024;
constexpr int kMaxFrames = 128;

// What the handler reads: filled before it is published and never written
// again, since a crash on another thread may be reading it at any moment.
// New values get a setup of their own; the old one stays (they change
// rarely, if ever: the timer installs the same values again and again).
struct Setup {
    char pendingPath[PATH_MAX];
    char header[3 * PATH_MAX];
};

std::mutex g_installMutex;
std::atomic<bool> g_installed{false};
std::atomic<const Setup*> g_setup{nullptr};
static_assert(std::atomic<const Setup*>::is_always_lock_free);

// Every setup ever published, kept for the life of the process.
std::vector<std::unique_ptr<Setup>>& publishedSetups() {
    static auto* setups = new std::vector<std::unique_ptr<Setup>>();
    return *setups;
}

// The thread that is writing a report, 0 while none is.
std::atomic<long> g_crashingThread{0};

// Formats into a fixed buffer and writes it out with write(2): no locale,
// no allocation, nothing that is unsafe in a signal handler.
class SignalSafeWriter {
public:
    explicit SignalSafeWriter(int fd) : fd_(fd) {}
    ~SignalSafeWriter() { flush(); }

    SignalSafeWriter& text(const char* s) {
        while (*s) {
            put(*s++);
        }
        return *this;
    }
    SignalSafeWriter& bytes(const char* s, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            put(s[i]);
        }
        return *this;
    }
    SignalSafeWriter& dec(long long value) {
        char digits[24];
        int n = 0;
        unsigned long long v = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                         : static_cast<unsigned long long>(value);
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        if (value < 0) {
            put('-');
        }
        while (n > 0) {
            put(digits[--n]);
        }
        return *this;
    }
    SignalSafeWriter& hex(unsigned long long value) {
        text("0x");
        for (int shift = 60; shift >= 0; shift -= 4) {
            put("0123456789abcdef"[(value >> shift) & 0xF]);
        }
        return *this;
    }
    void flush() {
        std::size_t done = 0;
        while (done < used_) {
            const ssize_t n = ::write(fd_, buffer_ + done, used_ - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        used_ = 0;
    }

private:
    void put(char c) {
        if (used_ == sizeof(buffer_)) {
            flush();
        }
        buffer_[used_++] = c;
    }

    int fd_;
    std::size_t used_ = 0;
    char buffer_[2048];
};

unsigned long long programCounter(void* context) {
    const auto* uc = static_cast<const ucontext_t*>(context);
    if (!uc) {
        return 0;
    }
#if defined(__x86_64__)
    return static_cast<unsigned long long>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<unsigned long long>(uc->uc_mcontext.pc);
#else
    return 0;
#endif
}

void copyFile(const char* path, SignalSafeWriter& out) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    char chunk[1024];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof(chunk));
        if (n <= 0) {
            break;
        }
        out.bytes(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
}

void writeReport(const Setup& setup, int signal, const siginfo_t* info, void* context, long tid) {
    const int fd = ::open(setup.pendingPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    SignalSafeWriter out(fd);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    char threadName[17] = {};
    ::prctl(PR_GET_NAME, threadName, 0, 0, 0);

    out.text(TqCrashHandler::kReportTag).text("\n");
    out.text("signal ").dec(signal).text("\n");
    out.text("code ").dec(info ? info->si_code : 0).text("\n");
    out.text("address ").hex(info ? reinterpret_cast<unsigned long long>(info->si_addr) : 0);
    out.text("\npid ").dec(::getpid()).text("\nppid ").dec(::getppid());
    out.text("\ntid ").dec(tid).text("\nthread ").text(threadName);
    out.text("\ntime ").dec(now.tv_sec).text(".").dec(now.tv_nsec / 1000000).text("\n");
    out.text(setup.header);
    out.text("pc ").hex(programCounter(context)).text("\n");
    void* frames[kMaxFrames];
    // backtrace() was called once at installation, so its unwinder is loaded
    // and it does not allocate here.
    const int count = ::backtrace(frames, kMaxFrames);
    for (int i = 0; i < count; ++i) {
        out.text("frame ").hex(reinterpret_cast<unsigned long long>(frames[i])).text("\n");
    }
    out.text("maps\n");
    copyFile("/proc/self/maps", out);
    out.flush();
    ::fsync(fd);
    ::close(fd);
}

void endWithSignal(int signal) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    // The signal is blocked while its handler runs: it arrives, with the
    // default action, as soon as the handler returns. A faulting instruction
    // faults again anyway.
    ::raise(signal);
}

void onFatalSignal(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    const long tid = ::syscall(SYS_gettid);
    long expected = 0;
    if (!g_crashingThread.compare_exchange_strong(expected, tid)) {
        if (expected != tid) {
            // Another thread is writing the report and will end the process.
            for (;;) {
                ::pause();
            }
        }
        // The handler itself faulted: give up on the report.
        endWithSignal(signal);
        return;
    }
    if (const Setup* setup = g_setup.load(std::memory_order_acquire)) {
        writeReport(*setup, signal, info, context, tid);
    }
    errno = savedErrno;
    endWithSignal(signal);
}

bool ensureAlternateStack() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
        current.ss_size >= kAltStackSize) {
        return true;
    }
    // Mapped, not static: other runtimes unmap the alternate stack they find
    // when a thread ends.
    void* memory = ::mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) {
        return false;
    }
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kAltStackSize;
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::munmap(memory, kAltStackSize);
        return false;
    }
    return true;
}

bool copyText(char* target, std::size_t capacity, const std::string& text) {
    if (text.size() + 1 > capacity) {
        return false;
    }
    std::memcpy(target, text.c_str(), text.size() + 1);
    return true;
}

std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

}  // namespace

bool TqCrashHandler::install(const std::filesystem::path& pendingFile, const Process& process) {
    std::lock_guard lock(g_installMutex);
    char exe[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    const std::string header = "exe " + oneLine(length > 0 ? std::string(exe, length) : "") +
                               "\nidentifier " + oneLine(process.identifier) + "\nversion " +
                               oneLine(process.version) + "\n";
    const Setup* current = g_setup.load(std::memory_order_acquire);
    if (!current || pendingFile.string() != current->pendingPath || header != current->header) {
        auto next = std::make_unique<Setup>();
        if (!copyText(next->pendingPath, sizeof(next->pendingPath), pendingFile.string()) ||
            !copyText(next->header, sizeof(next->header), header)) {
            return false;
        }
        // Published whole; the one it replaces may still be read, so it stays.
        publishedSetups().push_back(std::move(next));
        g_setup.store(publishedSetups().back().get(), std::memory_order_release);
    }
    if (g_installed.load()) {
        return true;
    }
    void* warm[2];
    ::backtrace(warm, 2);
    if (!ensureAlternateStack()) {
        return false;
    }
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals) {
        if (::sigaction(signal, &action, nullptr) != 0) {
            return false;
        }
    }
    g_installed.store(true);
    return true;
}

bool TqCrashHandler::isInstalled() { return g_installed.load(); }

std::string_view TqCrashHandler::pendingFileInUse() {
    const Setup* setup = g_setup.load(std::memory_order_acquire);
    return setup ? std::string_view(setup->pendingPath) : std::string_view();
}
