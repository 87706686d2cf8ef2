#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "Platform/TqTypes.h"
#include "TqProtocol/Util/TqImageSize.h"

struct TqModelResourceInfo;

// A picture as the business layer hands it to the windows: where it lies,
// its encoded bytes and its pixel size. The windows decode it themselves.
struct TqResourceImage {
    std::string path;
    std::shared_ptr<const tq::Bytes> bytes;
    tq::TqImageSize size;

    // The file at `path` when its header is that of a picture of a known
    // format; nothing when it cannot be read, is larger than `maxBytes` or is
    // no picture.
    static std::optional<TqResourceImage> open(const std::string& path, std::size_t maxBytes);
};

// The pictures read lately, by key (a resource id or a local path), least
// recently used dropped first once the bytes held pass the budget. A
// picture larger than the whole budget is not kept. Any thread.
class TqResourceImageCache {
public:
    explicit TqResourceImageCache(std::size_t budgetBytes);

    std::optional<TqResourceImage> get(const std::string& key);
    void put(const std::string& key, TqResourceImage image);

    std::size_t size() const;
    std::size_t bytesHeld() const;

private:
    using Entry = std::pair<std::string, TqResourceImage>;

    const std::size_t budget_;
    mutable std::mutex mutex_;
    std::list<Entry> order_;  // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
    std::size_t held_ = 0;
};

// Which local copies were found whole: a path whose length and MD5 matched a
// record, with the file's identity at that moment (device, inode, length,
// modification and change times). While the file keeps that identity and
// the record asks for the same length and digest, a copy is valid at the
// cost of one stat() instead of a digest of the whole file. Any change to
// the file (rewritten, replaced, truncated, touched) changes its change time
// and sends it to a full check again. Any thread.
class TqResourceValidity {
public:
    // TqModelResourceInfo::checkResFileExist, remembered.
    bool isValidCopy(const TqModelResourceInfo& info, const std::string& path);
    // The same with the size and digest of the download itself
    // (checkDownloadFileExist).
    bool isValidDownload(const TqModelResourceInfo& info, const std::string& path);

private:
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::uint64_t length = 0;
        std::int64_t modified = 0;
        std::int64_t changed = 0;
        std::string md5;
        bool operator==(const Identity&) const = default;
    };
    static std::optional<Identity> identityOf(const std::string& path, std::string md5);
    bool check(const std::string& path, std::uint64_t size, const std::string& md5,
               bool (*full)(const TqModelResourceInfo&, const std::string&),
               const TqModelResourceInfo& info);

    std::mutex mutex_;
    std::unordered_map<std::string, Identity> known_;
};
