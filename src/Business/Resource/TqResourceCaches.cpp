/*
 * Reads encoded pictures from disk, keeps recent ones in memory within a byte budget, and
 * remembers which local files have already passed a full digest check. The picture cache pairs a
 * list in order of use with a map of iterators into it, and both change under one mutex together
 * with the byte count. The validity memory compares a file's present identity with the remembered
 * one and runs the costly check only when they differ.
 */
#include "Business/Resource/TqResourceCaches.h"

#include <sys/stat.h>

#include <fstream>
#include <utility>

#include "TqProtocol/Resource/TqModelResourceInfo.h"

namespace {

// The validity memory forgets everything past this many paths: a chat
// window needs a few hundred, and a full check is only slower.
constexpr std::size_t kMaxKnownPaths = 8192;

}  // namespace

std::optional<TqResourceImage> TqResourceImage::open(const std::string& path,
                                                     std::size_t maxBytes) {
    if (path.empty()) {
        return std::nullopt;
    }
    // Opening at the end makes tellg() give the length; a failed tellg() gives -1, which the test
    // below refuses along with an empty file.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return std::nullopt;
    }
    const std::streamoff length = in.tellg();
    if (length <= 0 || static_cast<std::uint64_t>(length) > maxBytes) {
        return std::nullopt;
    }
    auto bytes = std::make_shared<tq::Bytes>(static_cast<std::size_t>(length));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes->data()), length)) {
        return std::nullopt;
    }
    const auto size = tq::imageSizeOfBytes(bytes->data(), bytes->size());
    if (!size) {
        return std::nullopt;
    }
    return TqResourceImage{path, std::move(bytes), *size};
}

TqResourceImageCache::TqResourceImageCache(std::size_t budgetBytes) : budget_(budgetBytes) {}

std::optional<TqResourceImage> TqResourceImageCache::get(const std::string& key) {
    std::lock_guard lock(mutex_);
    const auto found = index_.find(key);
    if (found == index_.end()) {
        return std::nullopt;
    }
    // Splicing moves the node without invalidating its iterator, so the index needs no update.
    order_.splice(order_.begin(), order_, found->second);
    return found->second->second;
}

void TqResourceImageCache::put(const std::string& key, TqResourceImage image) {
    const std::size_t bytes = image.bytes ? image.bytes->size() : 0;
    std::lock_guard lock(mutex_);
    // The old entry goes first, even when the new picture turns out too large to keep, so a key
    // never answers with a replaced picture.
    if (const auto found = index_.find(key); found != index_.end()) {
        held_ -= found->second->second.bytes ? found->second->second.bytes->size() : 0;
        order_.erase(found->second);
        index_.erase(found);
    }
    if (bytes > budget_) {
        return;
    }
    order_.emplace_front(key, std::move(image));
    index_[key] = order_.begin();
    held_ += bytes;
    // With a budget of 100 and 90 held, adding 30 gives 120; dropping an oldest entry of 50 leaves
    // 70 and ends the loop.
    while (held_ > budget_ && !order_.empty()) {
        const auto& oldest = order_.back();
        held_ -= oldest.second.bytes ? oldest.second.bytes->size() : 0;
        // The key is a reference into the list node, so the index entry must go before pop_back()
        // destroys it.
        index_.erase(oldest.first);
        order_.pop_back();
    }
}

std::size_t TqResourceImageCache::size() const {
    std::lock_guard lock(mutex_);
    return order_.size();
}

std::size_t TqResourceImageCache::bytesHeld() const {
    std::lock_guard lock(mutex_);
    return held_;
}

std::optional<TqResourceValidity::Identity> TqResourceValidity::identityOf(const std::string& path,
                                                                           std::string md5) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    constexpr std::int64_t kNanos = 1000000000;
    return Identity{static_cast<std::uint64_t>(st.st_dev),
                    static_cast<std::uint64_t>(st.st_ino),
                    static_cast<std::uint64_t>(st.st_size),
                    static_cast<std::int64_t>(st.st_mtim.tv_sec) * kNanos + st.st_mtim.tv_nsec,
                    static_cast<std::int64_t>(st.st_ctim.tv_sec) * kNanos + st.st_ctim.tv_nsec,
                    std::move(md5)};
}

bool TqResourceValidity::check(const std::string& path, std::uint64_t size, const std::string& md5,
                               bool (*full)(const TqModelResourceInfo&, const std::string&),
                               const TqModelResourceInfo& info) {
    const auto identity = identityOf(path, md5);
    if (!identity || identity->length != size || md5.empty()) {
        return false;
    }
    {
        // The lock ends with this block, so a long digest does not hold up other threads; two
        // threads may then check the same path at once, which costs time but not correctness.
        std::lock_guard lock(mutex_);
        const auto found = known_.find(path);
        if (found != known_.end() && found->second == *identity) {
            return true;
        }
    }
    if (!full(info, path)) {
        std::lock_guard lock(mutex_);
        known_.erase(path);
        return false;
    }
    // The identity from before the digest: a change while it was read makes
    // the next call check again.
    std::lock_guard lock(mutex_);
    if (known_.size() >= kMaxKnownPaths) {
        known_.clear();
    }
    known_[path] = *identity;
    return true;
}

bool TqResourceValidity::isValidCopy(const TqModelResourceInfo& info, const std::string& path) {
    return check(
        path, info.size, info.md5.value_or(""),
        [](const TqModelResourceInfo& i, const std::string& p) { return i.checkResFileExist(p); },
        info);
}

// Shares the memory with isValidCopy, one entry per path. The digest is part of the identity, so a
// path proved against one digest is checked again when asked about another.
bool TqResourceValidity::isValidDownload(const TqModelResourceInfo& info, const std::string& path) {
    return check(
        path, info.downloadSize(), info.downloadMd5(),
        [](const TqModelResourceInfo& i, const std::string& p) {
            return i.checkDownloadFileExist(p);
        },
        info);
}
