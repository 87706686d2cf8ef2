/*
 * Turns POSIX descriptors into whole-file operations: replacing, reading and appending.
 * Replacement and the appender send their bytes through one write loop, which leaves the cause of
 * a failure in errno. Replacement prepares a second file and touches the target only by the final
 * rename. The appender works on the target itself, so it remembers the size it found and cuts back
 * to it; its first failure or a cancel stays in its state and closes it to further pieces.
 */
#include "Platform/TqFileIO.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace tq {

bool writeAll(int fd, std::string_view content) {
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A write of 0 bytes with bytes left would repeat without end, so it counts as a failure.
        // It sets no errno of its own, hence EIO.
        if (written <= 0) {
            if (written == 0) {
                errno = EIO;
            }
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

bool writeFileAtomically(const std::filesystem::path& path, std::string_view content,
                         unsigned mode) {
    // One generator per thread, so that concurrent callers need no lock to draw a name.
    thread_local std::mt19937_64 random{std::random_device{}()};
    // Appended piece by piece: GCC 12 at -O3 warns falsely on a chain of "+".
    std::string name = ".";
    name += path.filename().string();
    name += ".tmp";
    name += std::to_string(random());
    const std::filesystem::path temp = path.parent_path() / name;
    // The temporary file lies in the target's folder because rename() works only within one
    // filesystem. O_EXCL makes a name that is already taken fail instead of overwriting another
    // writer's file.
    const int fd =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) {
        return false;
    }
    const bool ok = writeAll(fd, content) && ::fsync(fd) == 0;
    // close() comes first in the condition so that the descriptor is released even when writing
    // failed. The rename is reached only after the content was written, flushed and closed.
    if (::close(fd) != 0 || !ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder's entry.
    const int dir = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

std::optional<std::string> readSmallFile(const std::filesystem::path& path, std::size_t maxSize) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    // The check asks the open descriptor, not the path, so it judges the very file that is read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // The size is a first guess only: the kernel's files say 0 (/proc) or a
    // page (/sys) whatever they hold. What is read decides, within `maxSize`.
    const auto guess = static_cast<std::size_t>(std::max<off_t>(info.st_size, 0));
    std::string content;
    // One byte more than allowed tells a file that just fits from one too large: with a `maxSize`
    // of 64 the buffer ends at 65 bytes, and a 65th byte read means too large.
    content.resize(std::min(maxSize, guess > 0 ? guess : std::size_t{4096}) + 1);
    std::size_t done = 0;
    for (;;) {
        if (done == content.size()) {
            if (done > maxSize) {
                break;
            }
            content.resize(std::min(maxSize + 1, content.size() * 2));
        }
        const ssize_t n = ::read(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (done > maxSize) {
        return std::nullopt;
    }
    content.resize(done);
    return content;
}

}  // namespace tq

TqFileAppend::TqFileAppend(const std::filesystem::path& path, bool create, unsigned mode) {
    const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | (create ? O_CREAT : 0);
    fd_ = ::open(path.c_str(), flags, static_cast<mode_t>(mode));
    struct stat info {};
    if (fd_ < 0) {
        error_ = errno;
    } else if (::fstat(fd_, &info) != 0) {
        // Kept before close(), which may change errno.
        error_ = errno;
        ::close(fd_);
        fd_ = -1;
    } else {
        before_ = static_cast<std::uint64_t>(info.st_size);
    }
}

TqFileAppend::~TqFileAppend() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool TqFileAppend::write(std::string_view piece) {
    if (fd_ < 0 || error_ != 0) {
        return false;
    }
    if (!tq::writeAll(fd_, piece)) {
        // errno is taken before ftruncate() can replace it. With 100 bytes at first, a piece of 50
        // written and 10 bytes of the next, the cut goes from 160 back to 100.
        error_ = errno != 0 ? errno : EIO;
        (void)!::ftruncate(fd_, static_cast<off_t>(before_));
        return false;
    }
    return true;
}

void TqFileAppend::cancel() {
    // After a failure or an earlier cancel this does nothing, so error() keeps the first cause.
    if (fd_ >= 0 && error_ == 0) {
        error_ = ECANCELED;
        (void)!::ftruncate(fd_, static_cast<off_t>(before_));
    }
}
