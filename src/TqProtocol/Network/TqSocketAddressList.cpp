/*
 * Builds the ordered list of addresses to dial: the main address, then the backups, each preceded
 * by its cached IP if there is one, with the last good address moved to the front. A last good
 * address that matches no candidate is forgotten.
 */
#include "TqProtocol/Network/TqSocketAddressList.h"

#include <deque>

#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Network/TqDNSCache.h"

namespace tq {

std::vector<TqDialAddress> buildSocketAddresses(TqOrganization& org, TqDNSCache& cache) {
    const auto info = org.info();
    std::vector<TqSocketAddress> candidates;
    const bool tls = info->serverAttr.enableSSL > 0;
    TqSocketAddress main{tls ? info->serverAttr.sslIP.value_or("") : info->serverIp.value_or(""),
                         tls ? info->serverAttr.sslPort : info->serverPort};
    // A missing main host is skipped, leaving only the backups.
    if (!main.addressUrl.empty()) {
        candidates.push_back(std::move(main));
    }
    candidates.insert(candidates.end(), info->backupAddrs.begin(), info->backupAddrs.end());

    const std::string lastGood = info->cacheSerIp.value_or("");
    const std::int32_t lastGoodPort = info->cacheSerPort;
    auto isLastGood = [&](const std::string& host, std::int32_t port) {
        return !lastGood.empty() && host == lastGood && port == lastGoodPort;
    };

    std::deque<TqDialAddress> result;
    bool found = false;
    for (const auto& candidate : candidates) {
        const TqDialAddress named{candidate, candidate.addressUrl};
        if (!found && isLastGood(candidate.addressUrl, candidate.addressPort)) {
            // The name is pushed first so that its IP lands ahead of it. With A queued and B last
            // good, cached as b1, the list becomes B, A and then b1, B, A.
            result.push_front(named);
            if (auto ip = cache.ipAddressForUrl(lastGood)) {
                result.push_front(TqDialAddress{{*ip, lastGoodPort}, lastGood});
            }
            found = true;
            continue;
        }
        auto ip = cache.ipAddressForUrl(candidate.addressUrl);
        if (!ip) {
            result.push_back(named);
            continue;
        }
        // The IP stands for the name: its certificate must still name it.
        TqDialAddress resolved{{*ip, candidate.addressPort}, candidate.addressUrl};
        // The last good host may itself be an IP. Then only the IP form moves to the front, and
        // the name keeps its usual place as a fallback.
        if (!found && isLastGood(*ip, candidate.addressPort)) {
            result.push_front(std::move(resolved));
            found = true;
        } else {
            result.push_back(std::move(resolved));
        }
        result.push_back(named);
    }
    if (!found && (!lastGood.empty() || lastGoodPort != 0)) {
        cache.removeIPAddressForUrl(lastGood);
        org.setCacheServer(std::nullopt, 0);
    }
    return {result.begin(), result.end()};
}

}  // namespace tq
