// The decryption of downloaded files and the SM4 block routines.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <utility>

#include "TqProtocol/Util/EncryptUtils.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqCryptoInternal.h"
#include "TqProtocol/Util/TqRc4.h"

namespace fs = std::filesystem;

namespace {

// Deciphers a file on disk with SM4 or RC4, and offers the same SM4 step for data held in memory.
// decryptFile checks the key, opens the source, then opens a temporary output, and hands both to
// one of two loops that read 2048 bytes at a time and write the plain text. The output takes the
// destination's name only through commit, called after the loop has succeeded; on every earlier
// return the destructors close the descriptors and remove the temporary file.
constexpr std::size_t kChunk = EncryptUtils::kFileChunkLength;
// The 2048-byte chunk is 128 blocks of 16, so a full chunk never splits a block; decryptSm4
// depends on this.
constexpr std::size_t kBlock = 16;
constexpr std::size_t kSm4KeyLength = 16;

// Reads until `size` bytes or the end of the file; nothing on a read error.
std::optional<std::size_t> readFull(int fd, std::uint8_t* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size - done);
        // A signal that interrupts the call before any byte arrives is not a read error, so the
        // same read is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        // End of file is the one way to return fewer bytes than asked for, and both cipher loops
        // use a short or zero count to recognise the end.
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// Owns the descriptor, hence no copies: a second owner would close it twice. A failed open leaves
// it negative, which the caller must test before reading.
class InputFile {
public:
    explicit InputFile(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~InputFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    int fd() const { return fd_; }

private:
    int fd_;
};

// The plain text goes to a temporary file beside the destination, which takes
// the destination's name only once everything is written: a failure never
// leaves a partial file under that name, nor destroys what was there.
class PendingOutput {
public:
    explicit PendingOutput(const fs::path& destination) : destination_(destination) {
        thread_local std::mt19937_64 random{std::random_device{}()};
        // Appended piece by piece: GCC 12 at -O3 warns falsely on a chain of "+".
        std::string name = ".";
        name += destination.filename().string();
        name += ".tmp";
        name += std::to_string(random());
        // For a destination d/a.bin this gives d/.a.bin.tmp followed by a random number. Staying
        // in the same directory keeps the later rename within one file system, where it can
        // replace the destination in one step.
        temp_ = destination.parent_path() / name;
        // O_EXCL makes the open fail if the name is already taken, so an existing file is never
        // overwritten.
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
    ~PendingOutput() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (!committed_) {
            ::unlink(temp_.c_str());
        }
    }
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    bool isOpen() const { return fd_ >= 0; }

    bool write(const std::uint8_t* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(fd_, data, size);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // A result of zero counts as failure too, since retrying it could loop forever. A
            // partial write moves on to the remaining bytes.
            if (n <= 0) {
                return false;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    bool commit() {
        // The data is flushed before the rename, so the destination's name is not given to
        // contents still waiting to reach the disk.
        const bool synced = ::fsync(fd_) == 0;
        const bool closed = ::close(fd_) == 0;
        // Cleared whatever close returned, so that the destructor does not close the same number
        // again.
        fd_ = -1;
        committed_ = synced && closed && ::rename(temp_.c_str(), destination_.c_str()) == 0;
        return committed_;
    }

private:
    fs::path destination_;
    fs::path temp_;
    int fd_ = -1;
    bool committed_ = false;
};

std::optional<tq::Bytes> sm4Decrypt(const tq::Bytes& data, const tq::Bytes& key, bool padded) {
    if (key.size() != kSm4KeyLength || data.empty() || data.size() % kBlock != 0) {
        TQLOG_ERROR("SM4: %zu bytes under a key of %zu bytes refused", data.size(), key.size());
        return std::nullopt;
    }
    tq::crypto::CipherContext context(EVP_CIPHER_CTX_new());
    // OpenSSL may need up to one block more than the input while deciphering; the surplus is cut
    // off once the real length is known.
    tq::Bytes out(data.size() + kBlock);
    tq::crypto::CipherFailure failure{};
    const auto written =
        context ? tq::crypto::runEcb(context.get(), tq::crypto::sm4Ecb(), key.data(), false, padded,
                                     data.data(), data.size(), out.data(), &failure)
                : std::nullopt;
    if (!written) {
        TQLOG_ERROR("SM4 deciphering failed (%s)",
                    failure == tq::crypto::CipherFailure::Final ? "bad padding" : "cipher");
        return std::nullopt;
    }
    out.resize(*written);
    return out;
}

// SM4-ECB over the whole file; only the last chunk carries padding. ECB has no
// state between blocks, so deciphering chunk by chunk equals the whole file.
bool decryptSm4(int in, PendingOutput& out, const tq::Bytes& key) {
    tq::crypto::CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) {
        return false;
    }
    tq::Bytes current(kChunk);
    tq::Bytes next(kChunk);
    tq::Bytes plain(kChunk + kBlock);
    auto size = readFull(in, current.data(), kChunk);
    if (!size || *size == 0) {
        TQLOG_ERROR("SM4 file is empty or unreadable");
        return false;
    }
    for (;;) {
        // Reads one chunk ahead, because padding may be removed only from the last chunk. With
        // 4096 bytes, the first pass sees 2048 more and keeps its output whole; the second sees 0
        // and strips the padding.
        const auto nextSize = readFull(in, next.data(), kChunk);
        if (!nextSize) {
            TQLOG_ERROR("SM4 file read failed");
            return false;
        }
        const bool last = *nextSize == 0;
        if (*size % kBlock != 0) {
            TQLOG_ERROR("SM4 file is not whole blocks");
            return false;
        }
        tq::crypto::CipherFailure failure{};
        const auto written =
            tq::crypto::runEcb(context.get(), tq::crypto::sm4Ecb(), key.data(), false, last,
                               current.data(), *size, plain.data(), &failure);
        if (!written) {
            TQLOG_ERROR("SM4 file deciphering failed (%s)",
                        failure == tq::crypto::CipherFailure::Final ? "bad padding" : "cipher");
            return false;
        }
        if (!out.write(plain.data(), *written)) {
            TQLOG_ERROR("SM4 file write failed");
            return false;
        }
        if (last) {
            return true;
        }
        // Swaps the buffers instead of copying; size must follow, as it describes what current now
        // holds.
        std::swap(current, next);
        size = nextSize;
    }
}

// RC4 that starts its keystream afresh at every 2048-byte chunk: the same
// keystream serves every chunk, so it is made once.
bool decryptRc4(int in, PendingOutput& out, std::string_view key) {
    // RC4 XORs its keystream into the data, so processing zero bytes leaves the keystream itself.
    tq::Bytes keystream(kChunk, 0);
    TqRc4(reinterpret_cast<const std::uint8_t*>(key.data()), key.size())
        .process(keystream.data(), keystream.size());
    tq::Bytes chunk(kChunk);
    for (;;) {
        const auto size = readFull(in, chunk.data(), kChunk);
        if (!size) {
            TQLOG_ERROR("RC4 file read failed");
            return false;
        }
        for (std::size_t k = 0; k < *size; ++k) {
            chunk[k] ^= keystream[k];
        }
        if (!out.write(chunk.data(), *size)) {
            TQLOG_ERROR("RC4 file write failed");
            return false;
        }
        // A file of exactly 2048 bytes takes a second pass that reads 0 and ends here; an empty
        // file gives an empty output and succeeds.
        if (*size < kChunk) {
            return true;
        }
    }
}

}  // namespace

bool EncryptUtils::decryptFile(const fs::path& source, const fs::path& destination,
                               std::string_view key, std::int32_t encryType) {
    const bool sm4 = encryType == kEncryptTypeSM4;
    // The key text ends at its first zero byte, as a C string would.
    key = key.substr(0, key.find('\0'));
    // With a key of 20 bytes, SM4 uses the first 16 and RC4 all 20.
    if (sm4 ? key.size() < kSm4KeyLength : key.empty()) {
        TQLOG_ERROR("decryptFile: key of %zu bytes too short for type %d", key.size(), encryType);
        return false;
    }
    InputFile in(source);
    if (in.fd() < 0) {
        TQLOG_ERROR("decryptFile: cannot open %s", source.c_str());
        return false;
    }
    PendingOutput out(destination);
    if (!out.isOpen()) {
        TQLOG_ERROR("decryptFile: cannot write beside %s", destination.c_str());
        return false;
    }
    const bool deciphered =
        sm4 ? decryptSm4(in.fd(), out, tq::Bytes(key.begin(), key.begin() + kSm4KeyLength))
            : decryptRc4(in.fd(), out, key);
    // The order matters: commit is not reached after a failed loop, so chunks written before bad
    // padding was found vanish with the temporary file.
    if (!deciphered || !out.commit()) {
        TQLOG_ERROR("decryptFile: %s not deciphered", source.c_str());
        return false;
    }
    return true;
}

// Leaves any padding bytes in the result for the caller to handle.
std::optional<tq::Bytes> EncryptUtils::sm4DecryptRaw(const tq::Bytes& data, const tq::Bytes& key) {
    return sm4Decrypt(data, key, false);
}

// A ciphertext holding nothing but a padding block gives an empty result, which differs from the
// nothing returned on failure.
std::optional<tq::Bytes> EncryptUtils::sm4DecryptPadded(const tq::Bytes& data,
                                                        const tq::Bytes& key) {
    return sm4Decrypt(data, key, true);
}
