#pragma once

#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

class TqUserDefaults;

// The IP address each server name last connected to, valid for 12 hours,
// kept in the settings store under "TqDNSCache" so that it outlives the
// process. Sockets store an entry when a name resolves and drop it when
// the connection ends with an error; the address list puts the cached IP
// ahead of its name. Safe from any thread.
class TqDNSCache {
public:
    static constexpr const char* kDefaultsKey = "TqDNSCache";
    // Seconds an entry stays valid.
    static constexpr double kLifetime = 43200;

    // The cache of the process's TqCore; in a program that made none, a
    // cache on the standard settings store.
    static std::shared_ptr<TqDNSCache> sharedDNSCache();
    // What sharedDNSCache() answers while installed (null: none).
    static void installShared(std::shared_ptr<TqDNSCache> cache);

    // Loads what the store keeps under "TqDNSCache".
    explicit TqDNSCache(TqUserDefaults& defaults);
    ~TqDNSCache();
    TqDNSCache(const TqDNSCache&) = delete;
    TqDNSCache& operator=(const TqDNSCache&) = delete;

    // The IP stored for the name, if it is younger than 12 hours; an older
    // entry is removed.
    std::optional<std::string> ipAddressForUrl(const std::string& url);
    // Nothing when either is empty.
    void storeIPAddress(const std::string& ip, const std::string& url);
    void removeIPAddressForUrl(const std::string& url);

    static std::string keyUrlIp(const std::string& url) { return url + "_ip"; }
    static std::string keyUrlTime(const std::string& url) { return url + "_time"; }

private:
    void writeBackLocked();

    TqUserDefaults& defaults_;
    std::mutex mutex_;
    std::unique_ptr<nlohmann::json> dictDNSCaches_;
};
