/*
 * Tests the step from an organisation's server settings to the ordered list of addresses to dial,
 * together with the cache of resolved IPs it draws on and the registry of organisations by domain.
 * The address tests build on the cache fixture, so they share its virtual clock and the settings
 * store in which the cache keeps its entries. Building a list is not a pure read: it can forget a
 * last good address and drop cache entries, so the tests check the organisation and the store
 * afterwards as well.
 */
#include "TqProtocol/Network/TqSocketAddressList.h"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "Platform/TqClock.h"
#include "Platform/TqUserDefaults.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Network/TqDNSCache.h"
#include "TqProtocol/Network/TqOrganizationHub.h"
#include "support/TqTestHome.h"

using namespace std::chrono_literals;

namespace {

class TqDNSCacheTest : public TqTestHome {
protected:
    // Lets a test pass the twelve hours by advancing the time instead of waiting.
    TqScopedVirtualClock clock;
};

TEST_F(TqDNSCacheTest, EntriesLiveTwelveHoursAndPersistInTheSettingsStore) {
    TqDNSCache cache(TqUserDefaults::standard());
    cache.storeIPAddress("10.0.0.7", "im.example.org");
    // An empty address or an empty name must store nothing. The size check below proves it: the
    // one valid entry takes two keys, its name with "_ip" and with "_time", so the total stays 2.
    cache.storeIPAddress("", "ignored.example.org");
    cache.storeIPAddress("10.0.0.8", "");
    EXPECT_EQ(cache.ipAddressForUrl("im.example.org"), "10.0.0.7");
    EXPECT_FALSE(cache.ipAddressForUrl("ignored.example.org"));
    EXPECT_FALSE(cache.ipAddressForUrl(""));

    const auto stored = TqUserDefaults::standard().objectForKey("TqDNSCache");
    EXPECT_EQ(stored["im.example.org_ip"], "10.0.0.7");
    EXPECT_TRUE(stored["im.example.org_time"].is_number());
    EXPECT_EQ(stored.size(), 2u);
    // Another cache object (the next launch) reads the same entries.
    TqDNSCache reloaded(TqUserDefaults::standard());
    EXPECT_EQ(reloaded.ipAddressForUrl("im.example.org"), "10.0.0.7");

    // 43200 seconds are 12 hours. The limit itself still counts as fresh, and one second more
    // makes the entry stale.
    clock->advance(std::chrono::seconds(43200));
    EXPECT_EQ(cache.ipAddressForUrl("im.example.org"), "10.0.0.7")
        << "exactly 12 hours still holds";
    clock->advance(1s);
    EXPECT_FALSE(cache.ipAddressForUrl("im.example.org"));
    EXPECT_TRUE(TqUserDefaults::standard().objectForKey("TqDNSCache").empty())
        << "the stale entry is removed at the lookup";
}

TEST_F(TqDNSCacheTest, RemovingAnEntryLeavesTheOthers) {
    TqDNSCache cache(TqUserDefaults::standard());
    cache.storeIPAddress("10.0.0.1", "a.example.org");
    cache.storeIPAddress("10.0.0.2", "b.example.org");
    cache.removeIPAddressForUrl("a.example.org");
    // Removing a name that was not stored must leave the other entries as they are.
    cache.removeIPAddressForUrl("never.example.org");
    EXPECT_FALSE(cache.ipAddressForUrl("a.example.org"));
    EXPECT_EQ(cache.ipAddressForUrl("b.example.org"), "10.0.0.2");
}

// The profile of the examples: main address A (a name) port P, a backup B
// (an IP) port Q, and a fresh cache entry giving C for A.
class TqSocketAddressListTest : public TqDNSCacheTest {
protected:
    static constexpr const char* A = "im.example.org";
    static constexpr int P = 7001;
    static constexpr const char* B = "192.0.2.20";
    static constexpr int Q = 7002;
    static constexpr const char* C = "192.0.2.10";

    // An address to dial and the name its certificate must show.
    static TqDialAddress dial(std::string host, int port, std::string serverName) {
        TqDialAddress address;
        address.addressUrl = std::move(host);
        address.addressPort = port;
        address.serverName = std::move(serverName);
        return address;
    }

    void SetUp() override {
        TqDNSCacheTest::SetUp();
        cache = std::make_shared<TqDNSCache>(TqUserDefaults::standard());
        // Stored at the current virtual time, so C stands in for A until a test moves the clock
        // past the limit.
        cache->storeIPAddress(C, A);
        org->updateInfo([](TqOrgServerInfo& info) {
            info.serverIp = A;
            info.serverPort = P;
            info.backupAddrs = {{B, Q}};
        });
    }

    // Sets the last good address anew before each build, because the build itself clears one that
    // matches no address.
    std::vector<TqDialAddress> list(std::optional<std::string> lastGood, int port) {
        org->setCacheServer(std::move(lastGood), port);
        return tq::buildSocketAddresses(*org, *cache);
    }

    std::shared_ptr<TqDNSCache> cache;
    std::shared_ptr<TqOrganization> org = TqOrganization::organizationWithDomain("example.org");
};

TEST_F(TqSocketAddressListTest, LastGoodAddressLeadsAndCachedIpsPrecedeTheirNames) {
    // A cached IP keeps the name it stands for, which its certificate must show.
    const std::vector<TqDialAddress> expected = {dial(C, P, A), dial(A, P, A), dial(B, Q, B)};
    struct Case {
        // `kept` tells whether the last good address must still be set in the organisation after
        // the list is built.
        const char* name;
        std::optional<std::string> lastGood;
        int port;
        bool kept;
    };
    for (const Case& c :
         {Case{"last good is the name", A, P, true}, Case{"last good is its cached IP", C, P, true},
          Case{"last good is the backup", B, Q, true},
          Case{"last good matches nothing", "192.0.2.99", P, false},
          Case{"no last good", std::nullopt, 0, false}}) {
        SCOPED_TRACE(c.name);
        // Gives the address that matches nothing a cache entry of its own, so that its removal can
        // be seen.
        cache->storeIPAddress("192.0.2.1", "192.0.2.99");
        auto addresses = list(c.lastGood, c.port);
        // One side is made a std::string because comparing two character pointers would compare
        // addresses, not text.
        if (c.name == std::string("last good is the backup")) {
            const std::vector<TqDialAddress> backupFirst = {dial(B, Q, B), dial(C, P, A),
                                                            dial(A, P, A)};
            EXPECT_EQ(addresses, backupFirst);
        } else {
            EXPECT_EQ(addresses, expected);
        }
        const auto info = org->info();
        EXPECT_EQ(info->cacheSerIp.has_value(), c.kept);
        if (c.lastGood && !c.kept) {
            EXPECT_FALSE(cache->ipAddressForUrl(*c.lastGood)) << "its cache entry goes too";
            EXPECT_EQ(info->cacheSerPort, 0);
        }
    }
}

TEST_F(TqSocketAddressListTest, StaleCacheEntryLeavesTheNameAlone) {
    // One second past the limit: C drops out, A is dialled by name, and the lookup during the
    // build also empties the store.
    clock->advance(std::chrono::seconds(43201));
    const std::vector<TqDialAddress> expected = {dial(A, P, A), dial(B, Q, B)};
    EXPECT_EQ(list(A, P), expected);
    EXPECT_TRUE(TqUserDefaults::standard().objectForKey("TqDNSCache").empty());
}

TEST_F(TqSocketAddressListTest, TlsSwitchPicksTheTlsAddressAndAnEmptyOneLeavesTheBackups) {
    // With the switch on, the TLS address and port replace the main ones, so neither
    // im.example.org nor its cached IP is in the list. The backup follows unchanged.
    org->updateInfo([](TqOrgServerInfo& info) {
        info.serverAttr.enableSSL = 1;
        info.serverAttr.sslIP = "tls.example.org";
        info.serverAttr.sslPort = 443;
    });
    EXPECT_EQ(list(std::nullopt, 0),
              (std::vector<TqDialAddress>{dial("tls.example.org", 443, "tls.example.org"),
                                          dial(B, Q, B)}));
    // An empty TLS address does not bring back the plain main address; only the backup is left,
    // and once that is cleared too the list is empty.
    org->updateInfo([](TqOrgServerInfo& info) { info.serverAttr.sslIP = ""; });
    EXPECT_EQ(list(std::nullopt, 0), (std::vector<TqDialAddress>{dial(B, Q, B)}));
    org->updateInfo([](TqOrgServerInfo& info) { info.backupAddrs.clear(); });
    EXPECT_TRUE(list(std::nullopt, 0).empty());
}

TEST(TqOrganizationHubTest, RoutesByDomainReplacingInPlace) {
    TqOrganizationHub hub;
    auto a = TqOrganization::organizationWithDomain("a.example.org");
    auto b = TqOrganization::organizationWithDomain("b.example.org");
    auto newerA = TqOrganization::organizationWithDomain("a.example.org");
    EXPECT_TRUE(hub.addRoute(a));
    EXPECT_TRUE(hub.addRoute(b));
    EXPECT_TRUE(hub.addRoute(newerA));
    // The newer organisation takes the place of the one with the same domain, ahead of b, instead
    // of joining the end. The pointers are compared by identity, so the older object would not
    // pass even though its domain is equal.
    EXPECT_EQ(hub.allRoute(), (std::vector<std::shared_ptr<TqOrganization>>{newerA, b}));
    EXPECT_EQ(hub.findOrganization("a.example.org"), newerA);
    EXPECT_EQ(hub.findOrganization(""), nullptr);
    EXPECT_EQ(hub.findOrganization("c.example.org"), nullptr);
    hub.removeOrganization("a.example.org");
    // An unknown domain is ignored, so b stays the only entry.
    hub.removeOrganization("c.example.org");
    EXPECT_EQ(hub.allRoute(), (std::vector<std::shared_ptr<TqOrganization>>{b}));
}

}  // namespace
