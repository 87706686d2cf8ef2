#pragma once

#include <QtCore/QObject>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UI/Platform/TqUrlIngress.h"

class QLocalServer;
class QLocalSocket;

// One instance per user and profile over a local socket. The first process
// holds a lock file beside the socket for its whole life (the kernel lets go
// of it when the process dies, so a socket left by a crash never blocks a
// start) and listens; a later one finds the lock taken, connects, sends
// each of its URLs (or "reopen" when it has none) and waits for a one-byte
// acknowledgement. The folder is ours and 0700 and the socket user-only;
// messages are bounded and only those two kinds are taken. A URL that
// arrives here is as untrusted as any other: the receiver validates it.
//
// Wire: a 4-byte big-endian length, then that many bytes: "reopen", or
// "url\n" followed by the URL. Answer: the byte 'A'.
class TqLocalUrlIngress final : public QObject, public TqUrlIngress {
    Q_OBJECT
public:
    static constexpr std::size_t kMaxMessageBytes = 4096;
    static constexpr char kAcknowledgement = 'A';

    // The socket of a profile: in `runtimeFolder`/tuqora, or without one in
    // `temporaryFolder`/tuqora-<uid>, named by a hash of the profile's
    // config folder, so that a run with folders of its own never reaches an
    // installed client.
    static std::filesystem::path socketPath(const std::filesystem::path& runtimeFolder,
                                            const std::filesystem::path& temporaryFolder,
                                            const std::filesystem::path& configFolder);
    // The process's: $XDG_RUNTIME_DIR (else $TMPDIR or /tmp) and the
    // application's config folder.
    static std::shared_ptr<TqLocalUrlIngress> standard();

    explicit TqLocalUrlIngress(std::filesystem::path socketPath,
                               std::chrono::milliseconds handOverLimit = std::chrono::seconds(3));
    ~TqLocalUrlIngress() override;

    bool claimPrimary(const Arguments& arguments) override;
    void setReceiver(std::function<void(const Arguments&)> receiver) override;

    // Stops listening and lets go of the lock, so that another process can
    // become the one instance (a relaunch calls it first).
    void release();
    bool isListening() const;
    const std::filesystem::path& path() const { return socketPath_; }

    // The message of one launch argument list, in order: a "url\n…" per
    // argument that holds "://", else one "reopen".
    static std::vector<std::string> messagesOf(const Arguments& arguments);
    // The arguments a message stands for (none for "reopen"); nothing for a
    // message of another kind.
    static std::optional<Arguments> argumentsOf(const std::string& message);

private:
    bool handOver(const Arguments& arguments);
    bool sendOne(const std::string& message, std::chrono::steady_clock::time_point deadline);
    void accept();
    void readFrom(QLocalSocket* socket);
    void deliver(const Arguments& arguments);

    std::filesystem::path socketPath_;
    std::chrono::milliseconds handOverLimit_;
    int lockFd_ = -1;
    QLocalServer* server_ = nullptr;
    std::function<void(const Arguments&)> receiver_;
    std::vector<Arguments> waiting_;
};
