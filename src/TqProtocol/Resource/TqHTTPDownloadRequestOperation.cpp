/*
 * Fetches one range of a file and writes it into place in a temp file that must already exist. The
 * head check compares the answer with the request before any byte is taken, then write() stores
 * each block and advances currentLength_, and finish() settles the result. The HTTP callbacks,
 * cancel() and the result getters share the write handle, the closed flag and the result under one
 * mutex. currentLength_ is atomic, so status() and remaining() read it without that lock.
 */
#include "TqProtocol/Resource/TqHTTPDownloadRequestOperation.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string_view>

namespace {

// "bytes <first>-<last>/<size>" read into its three numbers.
struct ContentRange {
    std::uint64_t first = 0;
    // Inclusive: "bytes 0-99/500" covers 100 bytes.
    std::uint64_t last = 0;
    std::uint64_t size = 0;
};

std::optional<ContentRange> parseContentRange(std::string_view value) {
    constexpr std::string_view kUnit = "bytes ";
    if (value.substr(0, kUnit.size()) != kUnit) {
        return std::nullopt;
    }
    value.remove_prefix(kUnit.size());
    ContentRange range;
    // Reads the digits up to `stop` and drops them together with the stop character; '\0' means up
    // to the end. From "100-199/1000" the first call takes 100 and leaves "199/1000". An empty
    // field, a stray character or a number too large for 64 bits fails.
    auto number = [&](char stop, std::uint64_t& out) {
        const auto at = stop == '\0' ? value.size() : value.find(stop);
        if (at == std::string_view::npos || at == 0) {
            return false;
        }
        const auto [end, ec] = std::from_chars(value.data(), value.data() + at, out);
        if (ec != std::errc() || end != value.data() + at) {
            return false;
        }
        value.remove_prefix(stop == '\0' ? at : at + 1);
        return true;
    };
    // The order matters, since each call consumes the front of what the next one reads.
    if (!number('-', range.first) || !number('/', range.last) || !number('\0', range.size)) {
        return std::nullopt;
    }
    return range;
}

}  // namespace

TqHttpRequest TqHTTPDownloadRequestOperation::requestWithURL(const std::string& url,
                                                             std::uint64_t begin, std::uint64_t end,
                                                             std::uint64_t currentLength) {
    TqNetFileWorkerStatus range;
    range.begin = begin;
    range.end = end;
    range.currentLength = currentLength;
    return TqHttpRequest{url, {"Range: " + range.rangeValue()}};
}

// requestedFrom_ stays fixed while currentLength_ grows. With begin 1000 and 200 bytes already
// stored, the request starts at offset 1200.
TqHTTPDownloadRequestOperation::TqHTTPDownloadRequestOperation(std::string url,
                                                               const TqNetFileWorkerStatus& status,
                                                               std::uint64_t fileSize,
                                                               std::filesystem::path destPath)
    : url_(std::move(url)),
      begin_(status.begin),
      end_(status.end),
      fileSize_(fileSize),
      length_(status.length(fileSize)),
      requestedFrom_(status.begin + status.currentLength),
      destPath_(std::move(destPath)),
      currentLength_(status.currentLength) {}

TqHTTPDownloadRequestOperation::~TqHTTPDownloadRequestOperation() {
    if (writeHandle_ >= 0) {
        ::close(writeHandle_);
    }
}

// The body and completion callbacks own the range, while the range refers back to the operation
// only weakly, so the two do not keep each other alive. The operation drops these callbacks when
// it finishes.
std::shared_ptr<TqHttpOperation> TqHTTPDownloadRequestOperation::start(
    const std::shared_ptr<TqHTTPDownloadRequestOperation>& range, Progress progress, Done done) {
    auto operation = std::make_shared<TqHttpOperation>(
        requestWithURL(range->url_, range->begin_, range->end_, range->currentLength_),
        [range, progress = std::move(progress)](const std::uint8_t* data, std::size_t size) {
            if (!range->write(data, size)) {
                return false;
            }
            // Reported only after write() has succeeded, so progress never counts a refused block.
            if (progress) {
                progress(size);
            }
            return true;
        },
        [range, done = std::move(done)](const TqHttpOutcome& outcome) {
            // Runs before `done`, so that the callback already finds result() and failureReason()
            // set.
            range->finish(outcome);
            if (done) {
                done();
            }
        });
    operation->setHeadCheck(
        [weak = std::weak_ptr(range)](const TqHttpOutcome& head) -> std::optional<std::string> {
            auto range = weak.lock();
            return range ? range->checkHead(head) : std::optional<std::string>("range gone");
        });
    std::lock_guard lock(range->mutex_);
    range->operation_ = operation;
    return operation;
}

TqNetFileWorkerStatus TqHTTPDownloadRequestOperation::status() const {
    TqNetFileWorkerStatus status;
    status.begin = begin_;
    status.end = end_;
    status.currentLength = currentLength_;
    return status;
}

std::uint64_t TqHTTPDownloadRequestOperation::remaining() const { return length_ - currentLength_; }

std::optional<std::int32_t> TqHTTPDownloadRequestOperation::result() const {
    std::lock_guard lock(mutex_);
    return result_;
}

std::string TqHTTPDownloadRequestOperation::failureReason() const {
    std::lock_guard lock(mutex_);
    return reason_;
}

// Taking the mutex waits for a block that is being written. Later blocks find closed_ set and are
// refused, and the file is not opened again.
void TqHTTPDownloadRequestOperation::cancel() {
    std::shared_ptr<TqHttpOperation> operation;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        if (writeHandle_ >= 0) {
            ::close(writeHandle_);
            writeHandle_ = -1;
        }
        operation = operation_.lock();
    }
    // Called without the mutex, because finish() takes it too and would deadlock if the
    // cancellation reached it on this thread.
    if (operation) {
        operation->cancel();
    }
}

// A server that ignores the range, answers another one or describes another
// file would put wrong bytes at these offsets: only the exact range is taken.
std::optional<std::string> TqHTTPDownloadRequestOperation::checkHead(
    const TqHttpOutcome& head) const {
    if (head.status != 206) {
        return "HTTP status " + std::to_string(head.status) + " instead of 206 for a range";
    }
    const auto value = head.header("content-range");
    const auto range = value ? parseContentRange(*value) : std::nullopt;
    // The last offset is inclusive. With begin 1000, length 500, 200 bytes stored and a file of
    // 4000, only "bytes 1200-1499/4000" passes.
    const std::uint64_t last = begin_ + length_ - 1;
    if (!range || range->first != requestedFrom_ || range->last != last ||
        range->size != fileSize_) {
        return "Content-Range \"" + value.value_or("") + "\" is not bytes " +
               std::to_string(requestedFrom_) + "-" + std::to_string(last) + "/" +
               std::to_string(fileSize_);
    }
    return std::nullopt;
}

bool TqHTTPDownloadRequestOperation::write(const std::uint8_t* data, std::size_t size) {
    std::lock_guard lock(mutex_);
    const std::uint64_t current = currentLength_;
    // Comparing with the space left avoids an overflowing sum. With 450 of 500 bytes stored, a
    // block of 60 is refused whole and none of it is written.
    if (closed_ || size > length_ - current) {
        reason_ = closed_ ? "cancelled" : "the answer runs past its range";
        return false;
    }
    // Opened at the first block and without truncation, so the bytes of other ranges stay as they
    // are.
    if (writeHandle_ < 0) {
        writeHandle_ = ::open(destPath_.c_str(), O_WRONLY | O_CLOEXEC);
        if (writeHandle_ < 0) {
            reason_ = "cannot open the temp file";
            return false;
        }
    }
    std::size_t done = 0;
    // pwrite may store less than asked, so the loop continues from `done`. It names its own offset
    // and moves no file position. A return of 0 counts as a failure, which keeps the loop from
    // spinning.
    while (done < size) {
        const ssize_t n = ::pwrite(writeHandle_, data + done, size - done,
                                   static_cast<off_t>(begin_ + current + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            reason_ = "cannot write the temp file";
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // Reached only when the whole block is stored. After a partial failure the old count stands,
    // and a resumed range fetches those bytes again.
    currentLength_ = current + size;
    return true;
}

void TqHTTPDownloadRequestOperation::finish(const TqHttpOutcome& outcome) {
    std::lock_guard lock(mutex_);
    if (writeHandle_ >= 0) {
        ::close(writeHandle_);
        writeHandle_ = -1;
    }
    std::int32_t code = outcome.code;
    std::string reason = outcome.reason;
    // A transfer can succeed and still leave the range incomplete. The message counts this
    // request's bytes only: with 200 stored before and 350 now, it says 150.
    if (code == 0 && currentLength_ != length_) {
        code = TqHttpOperation::kNetworkConnectionLost;
        reason = "the range ended after " +
                 std::to_string(currentLength_ - (requestedFrom_ - begin_)) + " bytes";
    }
    // This code says only that a block was refused; write() recorded why, so its reason wins.
    if (code == TqHttpOperation::kCannotWriteToFile && !reason_.empty()) {
        reason = reason_;
    }
    result_ = code;
    reason_ = std::move(reason);
}
