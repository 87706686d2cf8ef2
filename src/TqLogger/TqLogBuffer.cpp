/*
 * Holds the log writer's block and line ring in one region of fixed size, either a locked,
 * memory-mapped file or plain memory, and reads back what an earlier run left there. The region is
 * a control area with the layout mark and positions, then the block, then the ring, all reached as
 * offsets from one base pointer. The caller writes bytes through block and stage, and they count
 * only once publishHead or commit stores the new positions. takeLeftover has to come before reset,
 * which zeroes everything.
 */
#include "TqLogger/TqLogBuffer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <boost/iostreams/device/mapped_file.hpp>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <vector>

#include "TqLogger/TqLogFormat.h"

namespace {

// The layout mark at the start of the file, then the positions.
constexpr char kMagic[8] = {'T', 'q', 'L', 'o', 'g', 'B', 'u', 'f'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kVersionOffset = 8;
constexpr std::size_t kBlockCapacityOffset = 12;
constexpr std::size_t kStageCapacityOffset = 16;
constexpr std::size_t kHeadOffset = 20;
// A multiple of eight, as the 64-bit atomic access to this field requires.
constexpr std::size_t kCommitOffset = 24;
constexpr std::size_t kControlSize = 64;
constexpr std::size_t kTotalSize =
    kControlSize + TqLogBuffer::kBlockCapacity + TqLogBuffer::kStageCapacity;

}  // namespace

struct TqLogBuffer::Impl {
    ~Impl() {
        if (lockFd >= 0) {
            ::close(lockFd);
        }
    }

    // Held for the buffer's life: one process per buffer file. Two
    // processes sharing the mapping would overwrite each other's lines.
    int lockFd = -1;
    boost::iostreams::mapped_file file;
    // 64-bit elements give the fallback the alignment that the atomic fields need.
    std::vector<std::uint64_t> memory;  // when mapping failed
    std::uint8_t* base = nullptr;

    template <class T>
    std::atomic_ref<T> field(std::size_t offset) const {
        return std::atomic_ref<T>(*reinterpret_cast<T*>(base + offset));
    }
};

TqLogBuffer::TqLogBuffer(const std::filesystem::path& path) : impl_(std::make_unique<Impl>()) {
    // Creates a missing file empty, so a new file fails the size check below and is given its full
    // size. The descriptor is kept open because the lock lasts only as long as it does.
    impl_->lockFd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const bool owner = impl_->lockFd >= 0 && ::flock(impl_->lockFd, LOCK_EX | LOCK_NB) == 0;
    try {
        if (!owner) {
            // Caught below, so a buffer file in use ends in plain memory just as a failed mapping
            // does.
            throw std::runtime_error("buffer file in use");
        }
        boost::iostreams::mapped_file_params params(path.string());
        params.flags = boost::iostreams::mapped_file::readwrite;
        std::error_code error;
        if (std::filesystem::file_size(path, error) != kTotalSize || error) {
            // Missing, or not of our size: another writer's layout, which
            // need not be understood. It starts again zero-filled.
            params.new_file_size = static_cast<boost::iostreams::stream_offset>(kTotalSize);
        }
        impl_->file.open(params);
        if (impl_->file.is_open() && impl_->file.size() == kTotalSize) {
            impl_->base = reinterpret_cast<std::uint8_t*>(impl_->file.data());
            ::chmod(path.c_str(), 0600);
        }
    } catch (const std::exception&) {
        impl_->base = nullptr;
    }
    if (!impl_->base) {
        if (impl_->file.is_open()) {
            impl_->file.close();
        }
        // Zeroed memory carries no layout mark, so takeLeftover finds nothing in it.
        impl_->memory.assign(kTotalSize / sizeof(std::uint64_t) + 1, 0);
        impl_->base = reinterpret_cast<std::uint8_t*>(impl_->memory.data());
    }
}

TqLogBuffer::~TqLogBuffer() = default;

// The vector is filled only when mapping failed.
bool TqLogBuffer::mapped() const { return impl_->memory.empty(); }

std::uint8_t* TqLogBuffer::block() { return impl_->base + kControlSize; }

std::uint8_t* TqLogBuffer::stage() { return impl_->base + kControlSize + kBlockCapacity; }

// One 64-bit store carries both values, the ring position in the upper half: tail 2 and length 100
// give 0x0000000200000064. With two stores, a crash in between could leave a line in both places
// or in neither.
void TqLogBuffer::commit(std::uint32_t stageTail, std::uint32_t blockLength) {
    impl_->field<std::uint64_t>(kCommitOffset)
        .store((static_cast<std::uint64_t>(stageTail) << 32) | blockLength,
               std::memory_order_release);
}

// Release order keeps the line's bytes ahead of the position, so a head that can be seen covers
// only bytes already written.
void TqLogBuffer::publishHead(std::uint32_t stageHead) {
    impl_->field<std::uint32_t>(kHeadOffset).store(stageHead, std::memory_order_release);
}

void TqLogBuffer::wipe() { std::memset(impl_->base, 0, kTotalSize); }

void TqLogBuffer::reset() {
    // Zero positions also mean an empty ring and an empty block, so they need no values of their
    // own.
    wipe();
    std::memcpy(impl_->base, kMagic, sizeof kMagic);
    auto put = [&](std::size_t offset, std::uint32_t value) {
        std::memcpy(impl_->base + offset, &value, sizeof value);
    };
    put(kVersionOffset, kVersion);
    put(kBlockCapacityOffset, static_cast<std::uint32_t>(kBlockCapacity));
    put(kStageCapacityOffset, static_cast<std::uint32_t>(kStageCapacity));
}

// Copies and changes nothing in the buffer; the same leftover is found again until reset or wipe.
TqLogBuffer::Leftover TqLogBuffer::takeLeftover(int hourNow) const {
    Leftover leftover;
    const std::uint8_t* base = impl_->base;
    auto get = [&](std::size_t offset) {
        std::uint32_t value;
        std::memcpy(&value, base + offset, sizeof value);
        return value;
    };
    if (std::memcmp(base, kMagic, sizeof kMagic) != 0 || get(kVersionOffset) != kVersion ||
        get(kBlockCapacityOffset) != kBlockCapacity ||
        get(kStageCapacityOffset) != kStageCapacity) {
        return leftover;
    }
    const std::uint64_t committed = impl_->field<std::uint64_t>(kCommitOffset).load();
    const auto blockLength = static_cast<std::uint32_t>(committed & 0xFFFFFFFFu);
    const auto tail = static_cast<std::uint32_t>(committed >> 32);
    const std::uint32_t head = impl_->field<std::uint32_t>(kHeadOffset).load();

    namespace lf = tq::logfile;
    const std::uint8_t* blockStart = base + kControlSize;
    // The committed length includes the header, so a block of just the header holds no lines and
    // is left out.
    if (blockLength > lf::kHeaderSize && blockLength <= kBlockCapacity &&
        blockStart[0] == lf::kMagicCompressed) {
        leftover.block.assign(reinterpret_cast<const char*>(blockStart), blockLength);
        // The payload length is worked out from the committed length, the one value stored
        // together with the ring position. It goes in low byte first: 300 becomes 2C 01 00 00.
        const std::uint32_t payload = blockLength - static_cast<std::uint32_t>(lf::kHeaderSize);
        for (int n = 0; n < 4; ++n) {
            leftover.block[lf::kLengthOffset + n] = static_cast<char>((payload >> (8 * n)) & 0xFF);
        }
        leftover.block[lf::kEndHourOffset] = static_cast<char>(hourNow);
        // The tailer is not counted in the payload length.
        leftover.block.push_back(static_cast<char>(lf::kTailer));
    }

    // A position outside the ring rules out the staged lines only; the block found above is still
    // returned.
    if (head >= kStageCapacity || tail >= kStageCapacity) {
        return leftover;
    }
    const std::uint8_t* ring = base + kControlSize + kBlockCapacity;
    auto copyOut = [&](std::uint32_t from, std::size_t size, std::string& out) {
        for (std::size_t n = 0; n < size; ++n) {
            out.push_back(static_cast<char>(ring[(from + n) % kStageCapacity]));
        }
    };
    std::uint32_t at = tail;
    while (at != head) {
        // Bytes between read and write position, across the wrap: with at 262140 and head 10 it is
        // 14, an entry header of 4 and up to 10 bytes of text.
        const std::size_t used = (head + kStageCapacity - at) % kStageCapacity;
        if (used < kEntryHeader) {
            break;
        }
        std::string header;
        copyOut(at, kEntryHeader, header);
        std::uint32_t word;
        std::memcpy(&word, header.data(), sizeof word);
        // Drops the level in the top byte.
        const std::uint32_t length = word & 0x00FFFFFFu;
        // A length the writer could not have written ends the reading.
        if (length > lf::kLineBufferSize || length > used - kEntryHeader) {
            break;
        }
        copyOut((at + kEntryHeader) % kStageCapacity, length, leftover.stagedText);
        // Cannot step over head, since the length was held to what is left, and moves at least the
        // entry header, so the loop ends.
        at = static_cast<std::uint32_t>((at + kEntryHeader + length) % kStageCapacity);
    }
    return leftover;
}
