#pragma once

#include <string>
#include <vector>

#include "TqProtocol/Base/TqOrgServerInfo.h"

class TqDNSCache;
class TqOrganization;

// One address to dial, and the server name whose certificate must answer
// there: the address itself, or the name a cached IP stands for.
struct TqDialAddress : TqSocketAddress {
    std::string serverName;

    bool operator==(const TqDialAddress&) const = default;
};

namespace tq {

// The organisation's addresses in the order a connection tries them: the
// address that connected last first (preceded by its cached IP when it is
// a name), then the main address (TLS or plain by the profile's switch)
// and the backups in profile order, each name preceded by the IP it last
// connected to. When the last good address is no longer among them, it is
// forgotten (profile and cache).
std::vector<TqDialAddress> buildSocketAddresses(TqOrganization& org, TqDNSCache& cache);

}  // namespace tq
