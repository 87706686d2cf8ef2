/*
 * Runs helper programs as child processes and keeps the one opener the process shares. The shared
 * pointer is read and replaced under a mutex. Opening and revealing both go through spawn, which
 * returns once the child has started and leaves the waiting to a detached thread. That thread also
 * runs the exit callback, which is how revealing falls back to opening the folder after its first
 * helper has failed.
 */
#include "TqProtocol/Util/TqDesktopOpener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "TqProtocol/Util/QrLog.h"

extern char** environ;

namespace {

std::mutex g_openerMutex;
std::shared_ptr<TqDesktopOpener> g_opener;

// Starts a program found on PATH; `exited` gets its exit status (-1 when it
// did not exit normally) on a reaper thread.
bool spawn(const std::vector<std::string>& arguments,
           std::function<void(int)> exited = std::function<void(int)>()) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    // The pointers borrow the caller's strings, which stay alive until posix_spawnp returns; the
    // list must end with a null pointer.
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // The helpers' chatter stays out of our standard output.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself instead of setting errno.
    if (error != 0) {
        TQLOG_WARN("spawn %s failed:%d", arguments[0].c_str(), error);
        return false;
    }
    std::thread([pid, exited = std::move(exited)] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (exited) {
            exited(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        }
    }).detach();
    return true;
}

}  // namespace

TqDesktopOpener::~TqDesktopOpener() = default;

TqDesktopOpener& TqDesktopOpener::shared() {
    std::lock_guard lock(g_openerMutex);
    // Also true after install was given null: the next call then makes a new xdg opener.
    if (!g_opener) {
        g_opener = std::make_shared<TqXdgOpener>();
    }
    return *g_opener;
}

std::shared_ptr<TqDesktopOpener> TqDesktopOpener::install(std::shared_ptr<TqDesktopOpener> opener) {
    std::lock_guard lock(g_openerMutex);
    std::swap(g_opener, opener);
    return opener;
}

bool TqXdgOpener::open(const std::string& target) { return spawn({"xdg-open", target}); }

bool TqXdgOpener::reveal(const std::filesystem::path& item) {
    const std::filesystem::path absolute = std::filesystem::absolute(item);
    const std::string folder = absolute.parent_path().string();
    // File managers that speak the freedesktop interface select the item;
    // otherwise its folder is opened.
    const bool started =
        spawn({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.FileManager1",
               "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems",
               "array:string:" + tq::fileUri(absolute), "string:"},
              [folder](int status) {
                  // Runs on the reaper thread, possibly after reveal has returned, hence the
                  // folder captured by value. With --print-reply dbus-send waits for the answer,
                  // so a refused call shows here as a non-zero status.
                  if (status != 0) {
                      spawn({"xdg-open", folder});
                  }
              });
    return started || spawn({"xdg-open", folder});
}

std::string tq::fileUri(const std::filesystem::path& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "file://";
    // Unsigned, so that the shift below gives an index from 0 to 15 for bytes above 0x7F too: 0xC3
    // becomes %C3, a space %20.
    for (const unsigned char c : path.string()) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}
