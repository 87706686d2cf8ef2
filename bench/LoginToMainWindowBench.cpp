// A password login up to the first paint of the main window, with the demo
// data of a dev server in this process over loopback TLS. Each run is a
// client process of its own with a fresh profile (this executable again,
// in its client mode, the application's own start-up path): it types the
// number of 张伟 into the login window, waits for his organisations, types
// the password and presses Return; the time runs from that key press to the
// first paint of the main window. Its parts, as counters:
//   answer_ms  to the server's login answer (the server's frame log)
//   store_ms   from the answer to the main window being asked for: the
//              organisation's store opened, the login's settings written
//              and the hop to the main thread
//   build_ms   the main window built
//   paint_ms   from built to its first paint
// Then, in the same client runs, the moment the main window is usable: its
// conversation list shows its rows, each row in view painted with its
// avatar, and neither the list's rows nor the layout of the window changed
// for 100 ms (BM_LoginToUsableMainWindow; goal under 300 ms with the demo
// data); the moment is the last change before that quiet, and `rows_ms` the
// first paint of the list with rows. With TQ_BENCH_TIMELINE set (and
// TQ_BENCH_CHILD_STDERR) the client prints every change it saw, and the
// benchmark the server's frames of the same login, on one time line.
// Beside them the floor of the start-up benchmark: a bare Qt Widgets program
// from its spawn to the first paint of its one window. Then the memory of
// the idle client one minute after such a login (resident and proportional
// set size, from /proc). Figures are reported, not judged.
// Without a display of its own the benchmark runs itself again under the
// Xvfb and session-bus rig of the tests (scripts/with-display-and-bus).

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "App/AppDelegate.h"
#include "App/TqApplicationLaunch.h"
#include "BenchProcess.h"
#include "BenchSmoke.h"
#include "Controls/TqKit.h"
#include "Controls/TqKitLineEdit.h"
#include "Platform/TqClock.h"
#include "TqDevServer.h"
#include "UI/Conversation/TqConversationListModel.h"
#include "UI/Conversation/TqConversationRowDelegate.h"
#include "UI/Main/TqShellWindows.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

constexpr const char* kChildFlag = "--login-client";
constexpr const char* kMobile = "13800000001";
constexpr const char* kPassword = "demo1234";
// A smoke run starts each once.
const int kRuns = tqbench::smokeSize(11, 1);
constexpr std::chrono::seconds kStageTimeout{60};

// --- The client process --------------------------------------------------

// Runs the Qt loop until `done` holds; false when `timeout` passes first.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    // Sleeps between events as the application's own loop does (a tick
    // wakes it to look again): a loop polling without waiting kept one of
    // the client's cores busy and slowed every other thread of the login.
    QTimer tick;
    tick.start(2);
    while (!done()) {
        if (timer.elapsed() > timeout.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The visible line edit of the login window whose placeholder is `title`.
TqKitLineEdit* loginField(const char* title) {
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* field = qobject_cast<TqKitLineEdit*>(widget);
        if (field != nullptr && field->isVisible() &&
            field->placeholderTitle() == tq::uiText(title)) {
            return field;
        }
    }
    return nullptr;
}

// A key pressed and released on `target`, as typing delivers it.
void press(QWidget* target, int key, const QString& text = {}) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &up);
}

void type(QWidget* target, const char* text) {
    for (const char* c = text; *c != '\0'; ++c) {
        press(target, *c >= 'a' && *c <= 'z' ? Qt::Key_A + (*c - 'a') : Qt::Key_0 + (*c - '0'),
              QString(QChar(*c)));
    }
}

// Marks the first paint of one window.
class FirstPaintWatch : public QObject {
public:
    explicit FirstPaintWatch(QWidget* window) : window_(window) {
        window->installEventFilter(this);
    }
    QWidget* window() const { return window_; }
    std::optional<Clock::time_point> painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!painted && watched == window_ && event->type() == QEvent::Paint) {
            painted = Clock::now();
        }
        return false;
    }

private:
    QWidget* window_;
};

// Watches the main window until it is usable: its conversation list shows
// rows, each row in view painted with its avatar, and neither the list's
// rows nor the layout of the window changed for kQuiet. The moment is the
// last change before that quiet (a row inserted, moved or redrawn, a widget
// of the window shown, hidden, moved or resized, the list painted).
class UsableWatch : public QObject {
public:
    static constexpr std::chrono::milliseconds kQuiet{100};

    UsableWatch(QWidget* window, Clock::time_point pressed) : window_(window), pressed_(pressed) {
        qApp->installEventFilter(this);
    }

    // Whether the window has been usable for kQuiet now.
    bool settled() {
        if (list_ == nullptr) {
            findList();
        }
        if (list_ == nullptr || list_->model()->rowCount() == 0 || !lastListPaint_ ||
            *lastListPaint_ < lastChange_) {
            return false;
        }
        return Clock::now() - lastChange_ >= kQuiet && avatarsShown();
    }
    Clock::time_point lastChange() const { return lastChange_; }
    std::optional<Clock::time_point> firstRows() const { return firstRows_; }
    const std::string& timeline() const { return timeline_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || widget->window() != window_) {
            return false;
        }
        switch (event->type()) {
            case QEvent::Paint:
                if (list_ != nullptr && widget == list_->viewport()) {
                    lastListPaint_ = Clock::now();
                    if (!firstRows_ && list_->model()->rowCount() > 0) {
                        firstRows_ = lastListPaint_;
                    }
                    changed("list painted", false);
                }
                break;
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::Move:
            case QEvent::Resize:
                if (widget->isVisible() || event->type() == QEvent::Hide) {
                    changed(std::string("layout ") + widget->metaObject()->className(), true);
                }
                break;
            default:
                break;
        }
        return false;
    }

private:
    void findList() {
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* list = qobject_cast<QListView*>(widget);
            if (list != nullptr && list->isVisible() && list->window() == window_ &&
                qobject_cast<TqConversationRowDelegate*>(list->itemDelegate()) != nullptr) {
                list_ = list;
                QAbstractItemModel* model = list->model();
                const auto rows = [this] { changed("rows", true); };
                connect(model, &QAbstractItemModel::rowsInserted, this, rows);
                connect(model, &QAbstractItemModel::rowsRemoved, this, rows);
                connect(model, &QAbstractItemModel::rowsMoved, this, rows);
                connect(model, &QAbstractItemModel::modelReset, this, rows);
                connect(model, &QAbstractItemModel::layoutChanged, this, rows);
                connect(model, &QAbstractItemModel::dataChanged, this,
                        [this] { changed("row redrawn", true); });
                changed("list found", true);
                return;
            }
        }
    }

    // Every row in view shows the avatar its conversation names.
    bool avatarsShown() const {
        auto* model = qobject_cast<TqConversationListModel*>(list_->model());
        const QRect view = list_->viewport()->rect();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (!list_->visualRect(model->index(row)).intersects(view)) {
                continue;
            }
            const auto& photo = model->entryAt(row)->conversationModel.photoResId;
            if (photo && !photo->empty() && model->avatar(photo).isNull()) {
                return false;
            }
        }
        return true;
    }

    void changed(const std::string& what, bool change) {
        const auto now = Clock::now();
        if (change) {
            lastChange_ = now;
        }
        if (std::getenv("TQ_BENCH_TIMELINE") != nullptr) {
            timeline_ +=
                std::to_string(
                    std::chrono::duration_cast<std::chrono::microseconds>(now - pressed_).count() /
                    1000.0) +
                " " + what + "\n";
        }
    }

    QWidget* window_;
    Clock::time_point pressed_;
    QListView* list_ = nullptr;
    Clock::time_point lastChange_ = Clock::now();
    std::optional<Clock::time_point> lastListPaint_;
    std::optional<Clock::time_point> firstRows_;
    std::string timeline_;
};

void report(const std::string& line) {
    const std::string text = line + "\n";
    (void)!::write(tqbench::kReportFd, text.data(), text.size());
}

// The memory of this process: "Rss" and "Pss" in kB.
std::pair<long, long> residentAndProportional() {
    std::ifstream rollup("/proc/self/smaps_rollup");
    std::string heading;  // the address range the figures sum up
    std::getline(rollup, heading);
    long rss = -1;
    long pss = -1;
    std::string key;
    long value = 0;
    std::string unit;
    while (rollup >> key >> value >> unit) {
        if (key == "Rss:") {
            rss = value;
        } else if (key == "Pss:") {
            pss = value;
        }
    }
    return {rss, pss};
}

int clientMain(int argc, char** argv, int idleSeconds) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    std::shared_ptr<TqShellBusiness> business;
    std::optional<Clock::time_point> buildStart;
    std::optional<Clock::time_point> built;
    std::unique_ptr<FirstPaintWatch> watch;
    TqApplicationLaunch::Options options;
    options.adjustEnvironment = [&](AppDelegate::Environment& environment) {
        business = environment.business;
        environment.makeMainWindow = [make = environment.makeMainWindow, &buildStart, &built,
                                      &watch] {
            buildStart = Clock::now();
            auto window = make();
            built = Clock::now();
            watch = std::make_unique<FirstPaintWatch>(window->window());
            return window;
        };
    };
    const auto launch = TqApplicationLaunch::start({}, std::move(options));
    if (!launch) {
        report("fail another client of this profile runs");
        return 1;
    }

    TqKitLineEdit* mobile = nullptr;
    if (!runUntil([&] { return (mobile = loginField("请输入手机号")) != nullptr; },
                  kStageTimeout)) {
        report("fail no login window");
        return 1;
    }
    type(mobile, kMobile);
    if (!runUntil([&] { return !business->knownDomains().empty(); }, kStageTimeout)) {
        report("fail no organisations listed");
        return 1;
    }
    TqKitLineEdit* password = loginField("请输入密码");
    if (password == nullptr) {
        report("fail no password field");
        return 1;
    }
    type(password, kPassword);
    runUntil([] { return false; }, std::chrono::milliseconds(200));

    const auto wallMs = TqClock::shared().wallMillis();
    const auto pressed = Clock::now();
    press(password, Qt::Key_Return, QStringLiteral("\r"));
    if (!runUntil([&] { return watch && watch->painted; }, kStageTimeout)) {
        report("fail no main window");
        return 1;
    }
    UsableWatch usable(watch->window(), pressed);
    if (!runUntil([&] { return usable.settled(); }, kStageTimeout)) {
        report("fail the main window never settled");
        return 1;
    }
    const auto micros = [&](Clock::time_point at) {
        return std::chrono::duration_cast<std::chrono::microseconds>(at - pressed).count();
    };
    std::ostringstream line;
    line << "ok " << wallMs << ' ' << micros(*buildStart) << ' ' << micros(*built) << ' '
         << micros(*watch->painted) << ' ' << micros(usable.firstRows().value_or(pressed)) << ' '
         << micros(usable.lastChange());
    // Before the report: the parent kills this process once it has it.
    std::fputs(usable.timeline().c_str(), stderr);
    report(line.str());
    if (idleSeconds > 0) {
        runUntil([] { return false; }, std::chrono::seconds(idleSeconds));
        const auto [rss, pss] = residentAndProportional();
        report("memory " + std::to_string(rss) + ' ' + std::to_string(pss));
    }
    // The measurement is over: the parent kills this process.
    runUntil([] { return false; }, std::chrono::hours(1));
    return 0;
}

// --- The benchmark process ------------------------------------------------

// A GET of the dev server's control API; the body as JSON (null on failure).
json controlGet(std::uint16_t port, const std::string& path) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return nullptr;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request =
            "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        (void)!::write(fd, request.data(), request.size());
        char buffer[65536];
        for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
            reply.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    const auto body = reply.find("\r\n\r\n");
    return body == std::string::npos ? json(nullptr)
                                     : json::parse(reply.substr(body + 4), nullptr, false);
}

// The dev server with the demo fixtures, and what points a client at it.
struct Server {
    std::unique_ptr<TqDevServer> server;
    std::vector<std::string> clientVariables;
    std::uint16_t controlPort = 0;
    std::uint64_t framesSeen = 0;

    Server() {
        TqDevOptions options;
        options.stateDir = tqbench::benchHome() / "devserver";
        options.fixtures = TQ_BENCH_FIXTURES;
        server = std::make_unique<TqDevServer>(options);
        std::string error;
        if (!server->start(error)) {
            std::fprintf(stderr, "dev server: %s\n", error.c_str());
            std::abort();
        }
        const json status = server->status();
        const std::string config = status.value("clientConfig", std::string());
        std::ifstream configFile(config);
        const json values = json::parse(configFile, nullptr, false);
        clientVariables = {
            "TQ_EXTRA_INFO=" + config, "TQ_CA_FILE=" + status.value("caFile", std::string()),
            "TQ_SERVER_CERT=" + (values.is_object()
                                     ? values.value("TqPacketCertificateFile", std::string())
                                     : std::string())};
        const std::string url = status.value("controlUrl", std::string());
        controlPort = static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
    }

    // The wall time (ms) at which the server logged its last login answer
    // since the previous call; -1 when none.
    long long lastLoginAnswerMs() {
        const json frames =
            controlGet(controlPort, "/frames?since=" + std::to_string(framesSeen + 1));
        long long at = -1;
        if (!frames.is_object() || !frames["frames"].is_array()) {
            return at;
        }
        for (const auto& frame : frames["frames"]) {
            framesSeen = std::max(framesSeen, frame.value("index", std::uint64_t{0}));
            if (frame.value("direction", "") == "out" && frame.value("command", 0) == 3106) {
                at = frame.value("loggedAt", -1LL);
            }
        }
        return at;
    }

    // The frames the server logged since the previous call, each on stderr
    // as "<ms after pressedWallMs> server in|out <command>" with
    // TQ_BENCH_TIMELINE set: beside the client's timeline they show where a
    // login waits (the first synchronisation's batches asked and answered).
    void printFrames(long long pressedWallMs) {
        const json frames =
            controlGet(controlPort, "/frames?since=" + std::to_string(framesSeen + 1));
        if (!frames.is_object() || !frames["frames"].is_array()) {
            return;
        }
        for (const auto& frame : frames["frames"]) {
            framesSeen = std::max(framesSeen, frame.value("index", std::uint64_t{0}));
            if (std::getenv("TQ_BENCH_TIMELINE") != nullptr && frame.value("kind", "") == "frame") {
                std::fprintf(stderr, "%lld server %s %d\n",
                             frame.value("loggedAt", 0LL) - pressedWallMs,
                             frame.value("direction", "").c_str(), frame.value("command", 0));
            }
        }
    }
};

Server& server() {
    static Server instance;
    return instance;
}

struct Login {
    bool ok = false;
    std::string failure;
    long long pressedWallMs = 0;
    double buildStartMs = 0, builtMs = 0, paintedMs = 0, rowsMs = 0, usableMs = 0;
    long rssKb = -1, pssKb = -1;
};

// This executable, wherever it lies (a copy kept beside a newer build runs
// its own client), else the path it was built at.
std::string selfPath() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string(TQ_BENCH_SELF) : self.string();
}

Login loginOnce(int idleSeconds) {
    const tqbench::BenchProfile profile;
    auto variables = profile.variables();
    for (const auto& variable : server().clientVariables) {
        variables.push_back(variable);
    }
    tqbench::BenchChild child({selfPath(), kChildFlag, std::to_string(idleSeconds)},
                              std::move(variables));
    Login login;
    std::string text = child.read(std::chrono::seconds(180));
    std::istringstream first(text);
    std::string word;
    first >> word;
    if (word != "ok") {
        login.failure = text.empty() ? "the client reported nothing" : text;
        return login;
    }
    first >> login.pressedWallMs >> login.buildStartMs >> login.builtMs >> login.paintedMs >>
        login.rowsMs >> login.usableMs;
    for (double* micros :
         {&login.buildStartMs, &login.builtMs, &login.paintedMs, &login.rowsMs, &login.usableMs}) {
        *micros /= 1000;
    }
    login.ok = true;
    if (idleSeconds > 0) {
        if (text.find("memory") == std::string::npos) {
            text += child.read(std::chrono::seconds(idleSeconds + 60));
        }
        const auto at = text.find("memory");
        if (at != std::string::npos) {
            std::istringstream(text.substr(at + 6)) >> login.rssKb >> login.pssKb;
        }
    }
    child.finish();
    return login;
}

void BM_BareWindowColdStartFloor(benchmark::State& state) {
    for (auto _ : state) {
        const auto run = tqbench::startToFirstPaint(TQ_BENCH_BARE_WINDOW);
        if (run.seconds < 0) {
            state.SkipWithError("no first paint");
            break;
        }
        state.SetIterationTime(run.seconds);
    }
}

void BM_LoginToMainWindowFirstPaint(benchmark::State& state) {
    server();
    for (auto _ : state) {
        const Login login = loginOnce(0);
        if (!login.ok) {
            state.SkipWithError(login.failure.c_str());
            break;
        }
        const long long answerAt = server().lastLoginAnswerMs();
        const double answerMs = answerAt < 0 ? -1 : double(answerAt - login.pressedWallMs);
        state.SetIterationTime(login.paintedMs / 1000);
        state.counters["answer_ms"] = answerMs;
        state.counters["store_ms"] = answerAt < 0 ? -1 : login.buildStartMs - answerMs;
        state.counters["build_ms"] = login.builtMs - login.buildStartMs;
        state.counters["paint_ms"] = login.paintedMs - login.builtMs;
    }
}

void BM_LoginToUsableMainWindow(benchmark::State& state) {
    server();
    for (auto _ : state) {
        const Login login = loginOnce(0);
        if (!login.ok) {
            state.SkipWithError(login.failure.c_str());
            break;
        }
        server().printFrames(login.pressedWallMs);
        state.SetIterationTime(login.usableMs / 1000);
        state.counters["first_paint_ms"] = login.paintedMs;
        state.counters["rows_ms"] = login.rowsMs;
    }
}

void BM_IdleClientMemoryAfterOneMinute(benchmark::State& state) {
    server();
    const char* override = std::getenv("TQ_BENCH_IDLE_SECONDS");
    const int idle = override != nullptr ? std::atoi(override) : 60;
    for (auto _ : state) {
        const Login login = loginOnce(idle);
        if (!login.ok || login.rssKb < 0) {
            state.SkipWithError(login.ok ? "no memory figures" : login.failure.c_str());
            break;
        }
        state.SetIterationTime(login.paintedMs / 1000);
        state.counters["rss_mb"] = double(login.rssKb) / 1024;
        state.counters["pss_mb"] = double(login.pssKb) / 1024;
    }
}

// One run per repetition: the median of the repetitions is the figure.
BENCHMARK(BM_BareWindowColdStartFloor)
    ->Iterations(1)
    ->Repetitions(kRuns)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoginToMainWindowFirstPaint)
    ->Iterations(1)
    ->Repetitions(kRuns)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoginToUsableMainWindow)
    ->Iterations(1)
    ->Repetitions(kRuns)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleClientMemoryAfterOneMinute)
    ->Iterations(1)
    ->Repetitions(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == kChildFlag) {
        return clientMain(argc, argv, std::atoi(argv[2]));
    }
    if (int exitCode = 0; !tqbench::runInsideRig(argc, argv, TQ_BENCH_RIG, exitCode)) {
        return exitCode;
    }
    return tqbench::runBenchmarks(argc, argv);
}
