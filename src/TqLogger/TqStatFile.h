#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Platform/TqExport.h"
#include "Platform/TqTypes.h"
#include "TqLogger/TqModelStatDataEvent.h"

class TqExecutor;
class TqUserDefaults;

// The statistics file: events are buffered 20 at a time and appended as one
// record to the file of the current day (statistics folder, "yyyy-MM-dd.txt.tmp");
// at upload time the day files are closed (".tmp" dropped), read back and
// packed into the upload document. A record is nine decimal digits of the
// data's length followed by the data under RC4 with the statistics key: an
// obfuscation the file format fixes, not protection. Without a key nothing
// is kept at all, so events are never written in the clear.
class TQ_EXPORT TqStatFile {
public:
    // What the upload document says about the device, read when a file is read.
    struct Device {
        std::string clientNativeId;
        std::string appVersionCode;
    };
    using DeviceSource = std::function<Device()>;
    // Called on the statistics queue when a day file has grown past the
    // upload threshold.
    using SizeAlarm = std::function<void()>;
    using FileCallback = std::function<bool(const std::string& path)>;

    // The key is bytes (64 of them when derived): see deriveKey().
    TqStatFile(std::optional<std::string> cryptoKey, std::string folder, DeviceSource device,
               SizeAlarm sizeAlarm);
    ~TqStatFile();
    TqStatFile(const TqStatFile&) = delete;
    TqStatFile& operator=(const TqStatFile&) = delete;

    // The statistics key of this installation for a native id: the stored
    // random value ("logger.StoreKey", created when missing) encrypted under
    // the native id's digest. Nothing for an empty native id.
    static std::optional<std::string> deriveKey(const std::string& nativeId,
                                                TqUserDefaults& defaults);

    bool hasKey() const { return cryptoKey_.has_value(); }

    // Buffers the event; at 20 events the buffer is written. Dropped when
    // there is no key. Any thread.
    void appendStatAgentEvent(const TqModelStatDataEvent& event);
    // Writes the buffered events as one record, on the statistics queue.
    void flush();
    // The record data of the buffered events: each event's JSON object
    // followed by a line feed and a zero byte.
    tq::Bytes jsonData() const;

    // On the statistics queue, as one task: closes the day files, then calls
    // `callback` with each closed file until it answers false.
    void collectFiles(FileCallback callback);
    // The upload document of a closed file, or nothing when the file is
    // empty, unreadable or cannot be decoded. Runs on the statistics queue
    // (inline when called there; otherwise the caller waits).
    std::optional<nlohmann::json> readFile(const std::string& path);

    // Today's writing file, created empty when missing (statistics queue).
    std::string logFileName();
    // The statistics folder ("…/StatData/"), created when missing.
    std::string getLogPath();

    std::shared_ptr<TqExecutor> statQueue() const { return statQueue_; }

    static constexpr std::size_t kBufferedEvents = 20;

private:
    // The file side, shared with the tasks of the statistics queue so that
    // a queued write still happens after the owner is gone.
    struct Files;

    const std::optional<std::string> cryptoKey_;
    const std::shared_ptr<const Files> files_;
    const std::shared_ptr<TqExecutor> statQueue_;
    mutable std::mutex mutex_;
    std::vector<TqModelStatDataEvent> statArray_;
};
