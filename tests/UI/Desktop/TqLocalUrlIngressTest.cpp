/*
 * Starts a primary instance on a Unix socket in a private runtime folder and checks what reaches
 * it from later launches, raw socket clients and leftovers on disk. The fixture points
 * XDG_RUNTIME_DIR at a fresh folder and collects warning lines; primary() then claims the socket
 * and records deliveries in received_. Programs started by runWhileServing() and the primary
 * depend on each other, so waiting is done by turning the event loop of the test thread. Further
 * tests check the folder and socket modes, how socket paths derive from the config folder, and the
 * text form of the messages.
 */
#include <gtest/gtest.h>

#include <QtCore/QProcess>
#include <QtNetwork/QLocalSocket>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/TqPaths.h"
#include "TqProtocol/Util/QrLog.h"
#include "UI/Platform/TqLocalUrlIngress.h"
#include "support/TqTestHome.h"
#include "uisupport/TqUiTestLoop.h"

namespace fs = std::filesystem;
using Arguments = TqUrlIngress::Arguments;

namespace {

// Each test has a runtime folder of its own, which the processes it starts
// inherit.
class UrlIngressTest : public ::testing::Test {
protected:
    // The environment must be in place before a test calls primary() or starts a program, since
    // both look for the socket under the runtime folder.
    void SetUp() override {
        runtime_ = tqMakeTempDir("tq-runtime-");
        fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        {
            // The list is static and outlives a test, so lines from the test before would
            // otherwise count as this one's.
            std::lock_guard lock(warningsMutex());
            allWarnings().clear();
        }
        // The sink captures nothing, so it reaches the list through static functions. The message
        // is a view, and emplace_back copies its text into a string that stays valid after the
        // call.
        QrLog::setLineSink([](int level, const char*, int, const char*, std::string_view message) {
            if (level == 2) {
                std::lock_guard lock(warningsMutex());
                allWarnings().emplace_back(message);
            }
        });
    }
    void TearDown() override {
        QrLog::setLineSink(nullptr);
        ::unsetenv("XDG_RUNTIME_DIR");
        // With an error code the removal does not throw, so a leftover file cannot turn a finished
        // test into a failure.
        std::error_code error;
        fs::remove_all(runtime_, error);
    }

    // The receiver keeps a pointer to the fixture, so the returned ingress must not outlive the
    // test. The tests hold it in a local variable, which goes before TearDown runs.
    std::shared_ptr<TqLocalUrlIngress> primary() {
        auto ingress = TqLocalUrlIngress::standard();
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return one.
        EXPECT_TRUE(ingress->claimPrimary({}));
        ingress->setReceiver(
            [this](const Arguments& arguments) { received_.push_back(arguments); });
        return ingress;
    }

    // Runs `program` with `arguments` while the event loop turns (the
    // primary answers meanwhile); its exit code, -1 when it did not end in
    // time or crashed.
    // The program's exit status; -1 when it does not end by itself (a
    // sanitizer build starts slowly on a loaded machine: the bound is only
    // there to end a hang).
    int runWhileServing(const QString& program, const QStringList& arguments) {
        QProcess process;
        // The child's output goes straight to the test's own, so its messages appear in the test
        // log.
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(program, arguments);
        // Polls the state instead of calling waitForFinished(), which would stop this thread's
        // event loop and leave the child without an answer.
        const bool ended =
            tqUiRunUntil([&process] { return process.state() == QProcess::NotRunning; },
                         std::chrono::seconds(50));
        if (!ended) {
            process.kill();
            // The killed child is waited for, so the QProcess is not destroyed while it still
            // runs.
            process.waitForFinished();
            return -1;
        }
        // After a crash the exit code has no meaning, so it is replaced by -1 and cannot pass for
        // a 0.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // Returns a copy made under the lock, so the caller can walk through it while the sink goes on
    // adding lines.
    std::vector<std::string> warnings() {
        std::lock_guard lock(warningsMutex());
        return allWarnings();
    }
    static std::mutex& warningsMutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::string>& allWarnings() {
        static std::vector<std::string> lines;
        return lines;
    }

    fs::path runtime_;
    std::vector<Arguments> received_;
};

// Puts a four-byte length, highest byte first, before the body: frame(5, "hello") gives 00 00 00
// 05 and then the five letters. The length is a parameter of its own so that a test can announce
// more than it sends.
QByteArray frame(std::uint32_t length, const QByteArray& body) {
    QByteArray out;
    out.append(static_cast<char>(length >> 24));
    out.append(static_cast<char>((length >> 16) & 0xff));
    out.append(static_cast<char>((length >> 8) & 0xff));
    out.append(static_cast<char>(length & 0xff));
    return out + body;
}

}  // namespace

TEST_F(UrlIngressTest, ASecondLaunchHandsItsArgumentsOverOnceAndExitsZero) {
    struct Case {
        QStringList arguments;
        std::vector<Arguments> expected;
    };
    const std::string url = "tuqora://dialogId=Qun-7@org.example";
    // In the second case the expected value is one delivery with an empty argument list, which
    // differs from no delivery at all.
    const Case cases[] = {
        {{QString::fromStdString(url)}, {{url}}},
        // No URL: the running instance is asked to come forward.
        {{}, {{}}},
    };
    const auto ingress = primary();
    for (const auto& test : cases) {
        received_.clear();
        EXPECT_EQ(runWhileServing(QStringLiteral(TQ_PROGRAM), test.arguments), 0);
        // The result is not checked here: if nothing arrives, the comparison below fails and names
        // the case.
        tqUiRunUntil([this] { return !received_.empty(); });
        // The loop turns for another 200 ms so that a second delivery of the same arguments would
        // show up in received_.
        tqUiRunUntil([] { return false; }, std::chrono::milliseconds(200));
        EXPECT_EQ(received_, test.expected) << test.arguments.join(' ').toStdString();
    }
}

TEST_F(UrlIngressTest, ASocketLeftByACrashedInstanceDoesNotBlockAStart) {
    const fs::path path = TqLocalUrlIngress::standard()->path();
    fs::create_directories(path.parent_path());
    fs::permissions(path.parent_path(), fs::perms::owner_all, fs::perm_options::replace);
    // A bound socket whose process is gone: the file stays, nobody listens.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // The address starts zeroed and at most size minus one bytes are copied, so the path stays
    // null-terminated.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    // Closing a Unix socket does not remove its file. This confirms that the leftover is really
    // there before the primary starts.
    ASSERT_TRUE(fs::exists(path));

    const auto ingress = primary();
    EXPECT_TRUE(ingress->isListening());
    const fs::path out = runtime_ / "probe.txt";
    ::setenv("TQ_PROBE_OUT", out.c_str(), 1);
    // The probe is a second process with a URL. A line starting with "handed " shows that it found
    // the new primary listening and did not become the instance itself.
    EXPECT_EQ(runWhileServing(QStringLiteral(TQ_INGRESS_PROBE), {QStringLiteral("tq://x")}), 0);
    ::unsetenv("TQ_PROBE_OUT");
    ASSERT_EQ(tqFileLines(out).size(), 1u);
    EXPECT_TRUE(tqFileLines(out)[0].starts_with("handed "));
    tqUiRunUntil([this] { return !received_.empty(); });
    EXPECT_EQ(received_, (std::vector<Arguments>{{"tq://x"}}));
}

TEST_F(UrlIngressTest, ItsFolderAndSocketAreReachableByTheUserAlone) {
    const fs::path temporary = tqMakeTempDir("tq-tmp-");
    struct Case {
        const char* name;
        fs::path socket;
    };
    // The same checks run for a socket below the runtime folder and for the fallback below the
    // temporary folder, used when the runtime folder is empty.
    const Case cases[] = {
        {"runtime folder", TqLocalUrlIngress::socketPath(runtime_, temporary, "/p")},
        {"no runtime folder", TqLocalUrlIngress::socketPath({}, temporary, "/p")},
    };
    for (const auto& test : cases) {
        // A folder already there with a looser mode is tightened.
        fs::create_directories(test.socket.parent_path());
        // This is mode 0755, so the 0700 expected below can only come from claimPrimary().
        fs::permissions(test.socket.parent_path(),
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
        TqLocalUrlIngress ingress(test.socket);
        ASSERT_TRUE(ingress.claimPrimary({})) << test.name;
        ASSERT_TRUE(ingress.isListening()) << test.name;
        struct stat folder {};
        struct stat socket {};
        ASSERT_EQ(::stat(test.socket.parent_path().c_str(), &folder), 0);
        ASSERT_EQ(::stat(test.socket.c_str(), &socket), 0);
        EXPECT_EQ(folder.st_mode & 0777, 0700u) << test.name;
        EXPECT_TRUE(S_ISSOCK(socket.st_mode)) << test.name;
        // The mask 077 keeps the group and other bits, all of which must be clear; the owner's
        // bits are left open.
        EXPECT_EQ(socket.st_mode & 077, 0u) << test.name;
    }
    // The fallback folder carries the user id, for example tuqora-1000 for user 1000, so users who
    // share a temporary folder get separate ones.
    EXPECT_EQ(cases[1].socket.parent_path(), temporary / ("tuqora-" + std::to_string(::getuid())));
    std::error_code error;
    fs::remove_all(temporary, error);
}

TEST_F(UrlIngressTest, AFolderOfAnotherKindIsNotUsed) {
    // A link planted where the folder belongs could lead the socket
    // anywhere: this process runs alone rather than listen there.
    const fs::path elsewhere = runtime_ / "elsewhere";
    fs::create_directory(elsewhere);
    // The link takes the name "tuqora", the folder in which socketPath() places the socket below a
    // runtime folder.
    fs::create_directory_symlink(elsewhere, runtime_ / "tuqora");
    TqLocalUrlIngress ingress(TqLocalUrlIngress::socketPath(runtime_, "/tmp", "/p"));
    // The claim still succeeds, so the program can start; it just does not listen. The empty
    // target shows that nothing was created through the link.
    EXPECT_TRUE(ingress.claimPrimary({}));
    EXPECT_FALSE(ingress.isListening());
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(UrlIngressTest, OversizedAndUnknownMessagesAreDroppedAndLogged) {
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* logged;
    };
    // The oversized case announces one byte above the limit but sends only 64, so the refusal has
    // to come from the length alone. The other two have correct lengths, 5 and 3 + 1 + 3 = 7, and
    // fail on their content.
    const Case cases[] = {
        {"oversized", frame(TqLocalUrlIngress::kMaxMessageBytes + 1, QByteArray(64, 'x')),
         "bytes dropped"},
        {"unknown kind", frame(5, "hello"), "unknown kind"},
        {"url without scheme", frame(7, "url\nabc"), "unknown kind"},
    };
    // One primary serves all the cases, so it must still accept connections after it has dropped a
    // message.
    const auto ingress = primary();
    for (const auto& test : cases) {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(ingress->path().string()));
        ASSERT_TRUE(
            tqUiRunUntil([&socket] { return socket.state() == QLocalSocket::ConnectedState; }));
        socket.write(test.bytes);
        // The written bytes leave while the loop turns; the wait ends when the primary closes the
        // connection.
        EXPECT_TRUE(tqUiRunUntil([&socket] {
            return socket.state() == QLocalSocket::UnconnectedState;
        })) << test.name;
        EXPECT_EQ(socket.bytesAvailable(), 0) << test.name << ": no acknowledgement";
        EXPECT_TRUE(received_.empty()) << test.name;
        const auto lines = warnings();
        ASSERT_FALSE(lines.empty()) << test.name;
        // Warnings add up over the cases, so the newest line is the one compared.
        EXPECT_NE(lines.back().find(test.logged), std::string::npos)
            << test.name << ": " << lines.back();
    }
}

TEST_F(UrlIngressTest, ProfilesOfDifferentConfigFoldersNeverMeet) {
    const fs::path config = tqMakeTempDir("tq-config-");
    fs::create_directories(config / "a");
    const auto place = [](const fs::path& folder) {
        return TqLocalUrlIngress::socketPath("/run/user/1", "/tmp", folder);
    };
    // Two spellings of one folder must lead to one socket, or two launches with the same profile
    // would miss each other.
    EXPECT_EQ(place(config / "a"), place(config / "a" / ".." / "a"));
    EXPECT_NE(place(config / "a"), place(config / "b"));
    EXPECT_EQ(place(config / "a").parent_path(), fs::path("/run/user/1/tuqora"));
    std::error_code error;
    fs::remove_all(config, error);
}

TEST(UrlIngressMessages, EveryUrlIsOneMessageAndNoUrlIsReopen) {
    struct Case {
        Arguments arguments;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {{}, {"reopen"}},
        {{"--verbose"}, {"reopen"}},
        {{"tuqora://dialogId=a@b"}, {"url\ntuqora://dialogId=a@b"}},
        {{"x://1", "plain", "y://2"}, {"url\nx://1", "url\ny://2"}},
    };
    for (const auto& test : cases) {
        const auto messages = TqLocalUrlIngress::messagesOf(test.arguments);
        EXPECT_EQ(messages, test.messages);
        for (const auto& message : messages) {
            // Each message is read back: "reopen" becomes an empty list, a URL message a list that
            // is not empty.
            const auto back = TqLocalUrlIngress::argumentsOf(message);
            ASSERT_TRUE(back.has_value()) << message;
            EXPECT_EQ(back->empty(), message == "reopen");
        }
    }
    // An empty list already means "reopen", so a refused message has to come back as no value. The
    // kind is case-sensitive, and "url" needs a URL with a scheme after it.
    for (const std::string unknown : {"", "REOPEN", "url\n", "url\nno-scheme", "open\nx://y"}) {
        EXPECT_FALSE(TqLocalUrlIngress::argumentsOf(unknown).has_value()) << unknown;
    }
}
