/*
 * Keeps one running instance per profile and passes launch URLs to it. claimPrimary() decides by a
 * file lock: the winner listens on a local socket, while a process that finds the lock taken sends
 * its arguments there and is told not to run. On the listening side accept() gives each connection
 * to readFrom(), which waits for a whole frame, acknowledges it and passes the arguments to
 * deliver(). They queue there until setReceiver() supplies a receiver. release() undoes the claim
 * and also runs on destruction.
 */
#include "UI/Platform/TqLocalUrlIngress.h"

#include <QtCore/QByteArray>
#include <QtCore/QTimer>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "Platform/TqPaths.h"
#include "TqProtocol/Util/QrLog.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kReopen = "reopen";
constexpr std::string_view kUrlPrefix = "url\n";
// A client that sends nothing (or half a message) is let go after this.
constexpr int kIdleMilliseconds = 5000;
// Limits the connections waiting for accept(), not those already being read.
constexpr int kMaxConnections = 16;

std::string hashText(const std::string& text) {
    // FNV-1a: stable across builds and runs, which the name must be.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    // Sixteen hex digits and the closing null.
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
    return out;
}

// The folder exists, is a real folder of this user and no one else may
// enter it (tightened when it was looser).
bool makePrivateFolder(const fs::path& folder) {
    // mkdir makes only the last part of the path, so the parent has to exist. A folder already
    // there is accepted here and checked below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        TQLOG_WARN("single instance: cannot make its folder (errno %d)", errno);
        return false;
    }
    struct stat info {};
    // lstat does not follow a symbolic link, so a link to a folder fails the S_ISDIR test.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid()) {
        TQLOG_WARN("single instance: its folder is not a folder of this user; not used");
        return false;
    }
    // 077 covers group and others: mode 0755 leaves 055, so the folder is set to 0700.
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        TQLOG_WARN("single instance: cannot make its folder private (errno %d)", errno);
        return false;
    }
    return true;
}

// A size of 300 is written as 00 00 01 2c, the order lengthOf() reads.
QByteArray frameOf(const std::string& message) {
    QByteArray frame;
    const auto size = static_cast<std::uint32_t>(message.size());
    frame.append(static_cast<char>((size >> 24) & 0xff));
    frame.append(static_cast<char>((size >> 16) & 0xff));
    frame.append(static_cast<char>((size >> 8) & 0xff));
    frame.append(static_cast<char>(size & 0xff));
    frame.append(message.data(), static_cast<qsizetype>(message.size()));
    return frame;
}

// Needs at least four bytes in the buffer. Going through unsigned char keeps a byte such as 0x80
// from being sign-extended over the higher ones.
std::uint32_t lengthOf(const QByteArray& buffer) {
    const auto byte = [&buffer](int i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(buffer[i]));
    };
    return (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
}

}  // namespace

fs::path TqLocalUrlIngress::socketPath(const fs::path& runtimeFolder,
                                       const fs::path& temporaryFolder,
                                       const fs::path& configFolder) {
    std::error_code error;
    // Resolved so that two spellings of one folder, or a link to it, give the same name; parts
    // that do not exist yet are allowed.
    fs::path key = fs::weakly_canonical(configFolder, error);
    if (error) {
        key = configFolder.lexically_normal();
    }
    // For user 1000 with no runtime folder, /tmp gives /tmp/tuqora-1000. The number keeps users of
    // a shared temporary folder apart.
    const fs::path folder = runtimeFolder.empty()
                                ? temporaryFolder / ("tuqora-" + std::to_string(::getuid()))
                                : runtimeFolder / "tuqora";
    return folder / ("instance-" + hashText(key.string()));
}

std::shared_ptr<TqLocalUrlIngress> TqLocalUrlIngress::standard() {
    fs::path runtime;
    // A relative value is ignored: it would mean another place for each working directory.
    if (const char* value = std::getenv("XDG_RUNTIME_DIR"); value && *value == '/') {
        runtime = value;
    }
    fs::path temporary = "/tmp";
    if (const char* value = std::getenv("TMPDIR"); value && *value == '/') {
        temporary = value;
    }
    return std::make_shared<TqLocalUrlIngress>(
        socketPath(runtime, temporary, TqPaths::appConfigDir()));
}

TqLocalUrlIngress::TqLocalUrlIngress(fs::path socketPath, std::chrono::milliseconds handOverLimit)
    : socketPath_(std::move(socketPath)), handOverLimit_(handOverLimit) {}

TqLocalUrlIngress::~TqLocalUrlIngress() { release(); }

std::vector<std::string> TqLocalUrlIngress::messagesOf(const Arguments& arguments) {
    std::vector<std::string> messages;
    for (const auto& argument : arguments) {
        if (argument.find("://") != std::string::npos) {
            messages.push_back(std::string(kUrlPrefix) + argument);
        }
    }
    if (messages.empty()) {
        messages.emplace_back(kReopen);
    }
    return messages;
}

std::optional<TqUrlIngress::Arguments> TqLocalUrlIngress::argumentsOf(const std::string& message) {
    if (message == kReopen) {
        return Arguments{};
    }
    if (message.starts_with(kUrlPrefix)) {
        std::string url = message.substr(kUrlPrefix.size());
        // The same "://" test as in messagesOf(); a URL with a null byte inside is refused as
        // well.
        if (url.find("://") != std::string::npos && url.find('\0') == std::string::npos) {
            return Arguments{std::move(url)};
        }
    }
    return std::nullopt;
}

// True means this process should run, false that another one holds the lock. Failures to set up
// the folder or the lock answer true, so they never stop a start.
bool TqLocalUrlIngress::claimPrimary(const Arguments& arguments) {
    if (server_ || lockFd_ >= 0) {
        return true;
    }
    // Without a private place this process runs alone rather than not at
    // all: nothing is handed over to it, and it hands nothing over.
    if (!makePrivateFolder(socketPath_.parent_path())) {
        return true;
    }
    const fs::path lockPath = socketPath_.string() + ".lock";
    // O_CLOEXEC matters for the lock: a program started from here would otherwise inherit the
    // descriptor and could hold the lock after this process ended.
    lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) {
        TQLOG_WARN("single instance: cannot open its lock (errno %d)", errno);
        return true;
    }
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close() may change errno.
        const int error = errno;
        ::close(lockFd_);
        lockFd_ = -1;
        if (error != EWOULDBLOCK) {
            TQLOG_WARN("single instance: cannot take its lock (errno %d)", error);
            return true;
        }
        if (!handOver(arguments)) {
            TQLOG_WARN("single instance: the running instance did not answer");
        }
        // False even when the hand-over failed, since the held lock already speaks for another
        // instance.
        return false;
    }
    // The lock is ours: whatever socket is there was left by a process that
    // ended without removing it.
    QLocalServer::removeServer(QString::fromStdString(socketPath_.string()));
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->setMaxPendingConnections(kMaxConnections);
    connect(server_, &QLocalServer::newConnection, this, &TqLocalUrlIngress::accept);
    // The lock is kept when this fails, so this process remains the one instance.
    if (!server_->listen(QString::fromStdString(socketPath_.string()))) {
        TQLOG_WARN("single instance: cannot listen: %s",
                   server_->errorString().toStdString().c_str());
    }
    return true;
}

bool TqLocalUrlIngress::handOver(const Arguments& arguments) {
    // The running instance may be starting and not listen yet: retried
    // until the limit.
    const auto deadline = std::chrono::steady_clock::now() + handOverLimit_;
    bool all = true;
    for (const auto& message : messagesOf(arguments)) {
        // The prefix counts too: of 4096 bytes, 4092 are left for the URL.
        if (message.size() > kMaxMessageBytes) {
            TQLOG_WARN("single instance: an argument of %zu bytes is too long to hand over",
                       message.size());
            all = false;
            continue;
        }
        // sendOne() stands before the && so that this message is tried even after an earlier one
        // failed. All messages share one deadline.
        all = sendOne(message, deadline) && all;
    }
    return all;
}

bool TqLocalUrlIngress::sendOne(const std::string& message,
                                std::chrono::steady_clock::time_point deadline) {
    const auto remaining = [deadline] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Never negative, because Qt's waitFor functions take -1 as no time limit.
        return static_cast<int>(std::max<std::int64_t>(left.count(), 0));
    };
    const QByteArray frame = frameOf(message);
    // Only connecting is retried. Once the frame is written a failure ends the attempt, so a
    // message is not sent twice.
    while (remaining() > 0) {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(socketPath_.string()));
        if (!socket.waitForConnected(std::min(remaining(), 500))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        socket.write(frame);
        if (!socket.waitForBytesWritten(remaining())) {
            return false;
        }
        while (socket.bytesAvailable() < 1 && socket.waitForReadyRead(remaining())) {
        }
        char answer = 0;
        // A peer that drops the message closes without a byte, and getChar() then fails.
        return socket.getChar(&answer) && answer == kAcknowledgement;
    }
    return false;
}

void TqLocalUrlIngress::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Runs from the moment of acceptance and is not restarted by data. With the socket as its
        // context, the call is dropped when the socket is deleted first.
        QTimer::singleShot(kIdleMilliseconds, socket, [socket] { socket->abort(); });
        // Bytes may have arrived before readyRead was connected.
        readFrom(socket);
    }
}

void TqLocalUrlIngress::readFrom(QLocalSocket* socket) {
    // What arrived so far stays in the socket's buffer until a whole
    // message is there; the length is checked before its bytes are read.
    if (socket->bytesAvailable() < 4) {
        return;
    }
    // Peeked, not read, so that a later call finds the length again.
    const std::uint32_t length = lengthOf(socket->peek(4));
    if (length > kMaxMessageBytes) {
        TQLOG_WARN("single instance: a message of %u bytes dropped", length);
        socket->abort();
        return;
    }
    // "reopen" needs 4 + 6 = 10 bytes; with fewer, the next readyRead tries again.
    if (socket->bytesAvailable() < 4 + static_cast<qint64>(length)) {
        return;
    }
    socket->read(4);
    const QByteArray body = socket->read(length);
    const auto arguments = argumentsOf(body.toStdString());
    if (!arguments) {
        TQLOG_WARN("single instance: a message of an unknown kind dropped (%u bytes)", length);
        socket->abort();
        return;
    }
    // Answered before delivery, so that the sender does not wait for the receiver's work.
    socket->putChar(kAcknowledgement);
    socket->flush();
    socket->disconnectFromServer();
    deliver(*arguments);
}

void TqLocalUrlIngress::setReceiver(std::function<void(const Arguments&)> receiver) {
    receiver_ = std::move(receiver);
    // What came before there was a receiver.
    auto waiting = std::move(waiting_);
    waiting_.clear();
    // Walks a local list because deliver() puts arguments back into waiting_ when the new receiver
    // is empty.
    for (const auto& arguments : waiting) {
        deliver(arguments);
    }
}

void TqLocalUrlIngress::deliver(const Arguments& arguments) {
    if (!receiver_) {
        waiting_.push_back(arguments);
        return;
    }
    receiver_(arguments);
}

// The socket goes first, while the lock is still held; in the other order a new instance could
// take the lock and lose its own socket file to this close. The reset members make a second call
// do nothing and let claimPrimary() start afresh.
void TqLocalUrlIngress::release() {
    if (server_) {
        // Closing removes the socket file.
        server_->close();
        delete server_;
        server_ = nullptr;
    }
    if (lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
}

bool TqLocalUrlIngress::isListening() const { return server_ && server_->isListening(); }

#include "moc_TqLocalUrlIngress.cpp"
