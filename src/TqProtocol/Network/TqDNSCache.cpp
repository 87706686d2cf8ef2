/*
 * Keeps name-to-address entries in one JSON object that mirrors a value in the settings store.
 * Each name takes two flat keys, address and time, which are written and erased together under the
 * instance's lock, and each change hands the whole object to the store. Expiry is checked only on
 * lookup, so an old entry stays until its name is asked for, removed or stored again.
 */
#include "TqProtocol/Network/TqDNSCache.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "Platform/TqClock.h"
#include "Platform/TqUserDefaults.h"

namespace {

double secondsSince1970() {
    return std::chrono::duration<double>(TqClock::shared().wallNow().time_since_epoch()).count();
}

}  // namespace

namespace {

std::mutex g_installedMutex;
std::shared_ptr<TqDNSCache> g_installedCache;

}  // namespace

std::shared_ptr<TqDNSCache> TqDNSCache::sharedDNSCache() {
    {
        std::lock_guard lock(g_installedMutex);
        if (g_installedCache) {
            return g_installedCache;
        }
    }
    // Built on the first call that finds no installed cache, and kept from then on; a cache
    // installed later still takes precedence.
    static const auto cache = std::make_shared<TqDNSCache>(TqUserDefaults::standard());
    return cache;
}

void TqDNSCache::installShared(std::shared_ptr<TqDNSCache> cache) {
    std::lock_guard lock(g_installedMutex);
    g_installedCache = std::move(cache);
}

TqDNSCache::TqDNSCache(TqUserDefaults& defaults)
    : defaults_(defaults),
      dictDNSCaches_(std::make_unique<nlohmann::json>(nlohmann::json::object())) {
    auto stored = defaults_.objectForKey(kDefaultsKey);
    // A value of another type is ignored, leaving the empty object that the lookups and writes
    // below rely on.
    if (stored.is_object()) {
        *dictDNSCaches_ = std::move(stored);
    }
}

TqDNSCache::~TqDNSCache() = default;

void TqDNSCache::writeBackLocked() {
    // The store writes behind on a thread of its own: no file work here,
    // on the sockets' loop.
    defaults_.setObject(kDefaultsKey, *dictDNSCaches_);
}

std::optional<std::string> TqDNSCache::ipAddressForUrl(const std::string& url) {
    if (url.empty()) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    auto& dict = *dictDNSCaches_;
    const auto ip = dict.find(keyUrlIp(url));
    if (ip == dict.end() || !ip->is_string()) {
        return std::nullopt;
    }
    // An entry without a numeric time counts as stored in 1970 and so expires at once.
    double stored = 0;
    if (const auto time = dict.find(keyUrlTime(url)); time != dict.end() && time->is_number()) {
        stored = time->get<double>();
    }
    // Stored at 1000000, an entry is still answered at 1043200 and dropped at 1043201.
    if (secondsSince1970() - stored > kLifetime) {
        dict.erase(keyUrlIp(url));
        dict.erase(keyUrlTime(url));
        writeBackLocked();
        return std::nullopt;
    }
    return ip->get<std::string>();
}

void TqDNSCache::storeIPAddress(const std::string& ip, const std::string& url) {
    if (ip.empty() || url.empty()) {
        return;
    }
    std::lock_guard lock(mutex_);
    auto& dict = *dictDNSCaches_;
    dict[keyUrlIp(url)] = ip;
    dict[keyUrlTime(url)] = secondsSince1970();
    writeBackLocked();
}

void TqDNSCache::removeIPAddressForUrl(const std::string& url) {
    if (url.empty()) {
        return;
    }
    std::lock_guard lock(mutex_);
    auto& dict = *dictDNSCaches_;
    if (!dict.contains(keyUrlIp(url))) {
        return;
    }
    dict.erase(keyUrlIp(url));
    dict.erase(keyUrlTime(url));
    writeBackLocked();
}
