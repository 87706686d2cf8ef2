/*
 * Checks the organization object: its server description as read from and written to JSON, its
 * session and configuration, what one organization takes over from another, and what it supplies
 * for signing addresses. Changes go through updateInfo, setCacheServer, setSession, loadOrgConfig
 * and copyFrom, while readers fetch the description with info(). The last test runs a writer
 * against a reader thread to show that related fields change together.
 */
#include "TqProtocol/Base/TqOrganization.h"

#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "TqProtocol/Util/URLHelper.h"

namespace {

using Json = nlohmann::ordered_json;

// A server-list entry as the directory server sends it.
const char* kServerEntry = R"({
  "orgId": 9007199254740993,
  "orgName": "示例公司",
  "tuqoraDomain": "corp.example",
  "serverIdentity": "sid-1",
  "serverName": "main",
  "orgLogoUrl": "https://corp.example/logo.png",
  "orgColor": "#336699",
  "serverIp": "im.corp.example",
  "serverPort": 62800,
  "backupAddrs": "10.0.0.2:62801,backup.corp.example:62802",
  "cacheSerIp": "10.0.0.9",
  "cacheSerPort": 62800,
  "userRegistered": 1,
  "serverAttr": {
    "advanceSelect": true, "virtualOrganization": false, "EnableKnowledgeBase": true,
    "EnableYunpanBase": false, "statFlag": true, "statUrl": "https://stat.corp.example",
    "encryptType": 3, "knowledgeBaseServer": "https://kb.corp.example",
    "openApiServer": "https://open.corp.example", "yunpanServer": "https://pan.corp.example",
    "logReportServer": "https://log.corp.example", "webBaseUrl": "https://web.corp.example",
    "tuqoraWebServer": "https://www.corp.example", "downloadServer": "https://dl.corp.example",
    "bizchartServer": "https://chart.corp.example", "bizchartServerIp": "10.0.0.7",
    "bizchartServerPort": 8443, "tuqoraCloudWebServer": "https://cloud.corp.example",
    "resourceMaxSize": 4294967296, "isLegacy": 0, "legacyDownloadUrl": "https://old.corp.example",
    "legacyDownloadDesc": "旧版", "resDownloadServer": "https://res.corp.example",
    "EnableFullTextSearch": true, "clientWorkbenchVersion": 2, "enableSSL": 1,
    "sslIP": "tls.corp.example", "sslPort": 62443, "enableVPN": 0, "vpnIP": "10.8.0.1",
    "vpnPort": 1194, "tuqoraServerVersion": 410
  }
})";

TEST(TqOrganizationTest, JsonFormRoundTripsWithRenamedKeys) {
    // The orgId in this entry is 2^53 + 1, which a double cannot hold exactly, so a detour through
    // floating point would show up in the checks below.
    const Json entry = Json::parse(kServerEntry);
    auto org = TqOrganization::fromJson(entry);
    const auto info = org->info();
    EXPECT_EQ(org->domain(), "corp.example");
    EXPECT_EQ(info->orgId, 9007199254740993);
    // Several members have other names than their keys: statFlag is read here, openApiServer
    // becomes publicPlatformBaseUrl and downloadServer becomes inviteUrl. Renaming a member must
    // leave the key alone.
    EXPECT_EQ(info->serverAttr.isCollectBehaviorData, true);
    EXPECT_EQ(info->serverAttr.publicPlatformBaseUrl, "https://open.corp.example");
    EXPECT_EQ(info->serverAttr.knowledgeBaseUrl, "https://kb.corp.example");
    EXPECT_EQ(info->serverAttr.yunpanBaseUrl, "https://pan.corp.example");
    EXPECT_EQ(info->serverAttr.inviteUrl, "https://dl.corp.example");
    EXPECT_TRUE(info->serverAttr.isEnableFullTextSearch());
    // This is 2^32, one more than an unsigned 32-bit number can hold.
    EXPECT_EQ(info->serverAttr.resourceMaxSize, 4294967296);
    // The port came as a number but is held as text. Packing still has to give the number back.
    EXPECT_EQ(info->serverAttr.bizchartServerPort, "8443");
    EXPECT_EQ(org->encryptType(), 3);
    EXPECT_EQ(info->backupAddrs,
              (std::vector<TqSocketAddress>{{"10.0.0.2", 62801}, {"backup.corp.example", 62802}}));

    // Packing gives back the same form: every key, flags as booleans.
    EXPECT_EQ(nlohmann::json::parse(org->packJsonData().dump()),
              nlohmann::json::parse(kServerEntry));
    // …and reading the packed form gives the same description again.
    auto again = TqOrganization::fromJson(org->packJsonData());
    // Both sides are ordered JSON, where key order is part of equality. The comparison with the
    // entry above goes through the sorted type and leaves the order open.
    EXPECT_EQ(again->packJsonData(), org->packJsonData());
}

TEST(TqOrganizationTest, AbsentKeysGiveDefaults) {
    auto org = TqOrganization::fromJson(
        Json::parse(R"({"tuqoraDomain":"d.example","serverIp":"1.2.3.4"})"));
    const auto info = org->info();
    EXPECT_EQ(info->serverPort, 62715);
    EXPECT_EQ(info->serverAttr.encryptType, 0);
    EXPECT_FALSE(info->serverAttr.isCollectBehaviorData);
    EXPECT_TRUE(info->backupAddrs.empty());
    EXPECT_EQ(info->orgName, std::nullopt);

    const Json packed = org->packJsonData();
    // Absent values are left out when packing, but the default port is written, so a description
    // that is read and packed gains a serverPort.
    EXPECT_FALSE(packed.contains("backupAddrs"));
    EXPECT_FALSE(packed.contains("orgName"));
    EXPECT_EQ(packed["serverPort"], 62715);
    // A port that does not read as a number becomes the default too.
    auto unreadable = TqOrganization::fromJson(Json::parse(R"({"serverPort":"x"})"));
    EXPECT_EQ(unreadable->info()->serverPort, 62715);
}

TEST(TqOrganizationTest, BackupAddressParsing) {
    struct Case {
        const char* text;
        std::vector<TqSocketAddress> expected;
    };
    // Loaded before each parse to tell a list that was left alone from one that was replaced by an
    // empty list.
    const std::vector<TqSocketAddress> earlier = {{"old.example", 1}};
    // An entry without a colon, host or port is dropped and its neighbours are kept. Empty text
    // leaves the earlier list untouched, while a single comma counts as a list with no usable
    // entry and clears it.
    const Case cases[] = {
        {"a.example:100,10.1.1.1:200", {{"a.example", 100}, {"10.1.1.1", 200}}},
        {"a.example:100,,nocolon", {{"a.example", 100}}},
        {":100,host:,b.example:7", {{"b.example", 7}}},
        {"", earlier},
        {",", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TqOrgServerInfo info;
        info.backupAddrs = earlier;
        info.parseBackupIpsString(c.text);
        EXPECT_EQ(info.backupAddrs, c.expected);
    }

    TqOrgServerInfo two;
    two.parseBackupIpsString("a.example:100,10.1.1.1:200");
    // The list is packed in the same text form that the parser reads, so it survives a round trip.
    const Json packed = two.packJsonData();
    EXPECT_EQ(packed["backupAddrs"], "a.example:100,10.1.1.1:200");
    TqOrgServerInfo back;
    back.parseJsonData(packed);
    EXPECT_EQ(back.backupAddrs, two.backupAddrs);
}

TEST(TqOrganizationTest, ServerAttributesAndTheValuesTheyKeep) {
    TqOrgServerInfo info;
    // The flag arrives as the number 1 and is taken as true.
    info.parseJsonData(Json::parse(R"({"serverAttr":{"statFlag":1,"encryptType":3}})"));
    EXPECT_TRUE(info.serverAttr.isCollectBehaviorData);
    EXPECT_EQ(info.serverAttr.encryptType, 3);

    info.serverAttr.advanceSelect = true;
    info.serverAttr.EnableYunpanBase = true;
    info.serverAttr.statUrl = "https://stat.example";
    info.serverAttr.webBaseUrl = "https://web.example";
    // The attributes are present but empty, which resets the members they do not name, apart from
    // the four set by hand above that are listed below.
    info.parseJsonData(Json::parse(R"({"serverAttr":{}})"));
    EXPECT_FALSE(info.serverAttr.isCollectBehaviorData);
    EXPECT_EQ(info.serverAttr.encryptType, 0);
    // These four keep their values when the attributes do not name them…
    EXPECT_TRUE(info.serverAttr.advanceSelect);
    EXPECT_TRUE(info.serverAttr.EnableYunpanBase);
    EXPECT_EQ(info.serverAttr.statUrl, "https://stat.example");
    // …the others are cleared.
    EXPECT_EQ(info.serverAttr.webBaseUrl, std::nullopt);

    // Here the attributes are missing altogether, and the kept value survives that as well.
    info.parseJsonData(Json::parse(R"({"orgId":1})"));
    EXPECT_TRUE(info.serverAttr.advanceSelect);
    // A kept value lasts until the attributes name it: an explicit 0 turns the flag off, and a new
    // address replaces the old one.
    info.parseJsonData(Json::parse(R"({"serverAttr":{"advanceSelect":0,"statUrl":"u"}})"));
    EXPECT_FALSE(info.serverAttr.advanceSelect);
    EXPECT_EQ(info.serverAttr.statUrl, "u");

    // A value of an unexpected type is not taken.
    info.parseJsonData(Json::parse(R"({"serverAttr":"oops","orgName":{"a":1}})"));
    EXPECT_EQ(info.serverAttr.encryptType, 0);
    EXPECT_EQ(info.orgName, std::nullopt);
}

TEST(TqOrganizationTest, BizchartPortIsWrittenAsItArrived) {
    // The first port is a JSON number, the second a JSON string with its quotes. The text is
    // pasted into the document as it is, and packing must write the same kind again.
    for (const char* port : {"8443", R"("8443")"}) {
        SCOPED_TRACE(port);
        TqOrgServerInfo info;
        info.parseJsonData(
            Json::parse(std::string(R"({"serverAttr":{"bizchartServerPort":)") + port + "}}"));
        EXPECT_EQ(info.packJsonData()["serverAttr"]["bizchartServerPort"].dump(), port);
    }
}

TEST(TqOrganizationTest, CopyFromKeepsDomainSessionConfigurationAndOwnAddress) {
    // This object plays the long-lived organization with a user logged in; the other one plays a
    // new description of the server. The values set here differ from the new ones where the test
    // has to tell which side won.
    auto held = TqOrganization::organizationWithDomain("corp.example");
    held->updateInfo([](TqOrgServerInfo& info) {
        info.orgColor = "#111111";
        info.userRegistered = 1;
        info.cacheSerIp = "10.0.0.1";
        info.cacheSerPort = 100;
    });
    held->setSession({"u-1", "s-1", tq::Bytes(16, 7), {{"tuqora-server", 410}}});
    held->loadOrgConfig(Json::parse(R"({"OuterContactLimit":5})"));

    auto fresh = TqOrganization::fromJson(Json::parse(kServerEntry));
    fresh->updateInfo([](TqOrgServerInfo& info) {
        info.tuqoraDomain = "other.example";
        info.cacheSerPort = 0;  // no last good address of its own
    });
    held->copyFrom(*fresh);

    const auto info = held->info();
    EXPECT_EQ(held->domain(), "corp.example");
    // The new description carries #336699, so this shows that the colour of the held organization
    // was kept.
    EXPECT_EQ(info->orgColor, "#111111");
    EXPECT_EQ(info->userRegistered, 1);
    EXPECT_EQ(info->cacheSerIp, "10.0.0.1");
    EXPECT_EQ(info->cacheSerPort, 100);
    EXPECT_EQ(held->sessionId(), "s-1");
    EXPECT_EQ(held->config()->OuterContactLimit, 5);
    // The server description is the fresh one.
    EXPECT_EQ(info->orgId, 9007199254740993);
    EXPECT_EQ(info->serverIp, "im.corp.example");
    EXPECT_EQ(info->backupAddrs.size(), 2u);
    EXPECT_EQ(info->serverAttr.encryptType, 3);
    EXPECT_EQ(info->serverAttr.sslPort, 62443);

    // A source with a last good address passes it on.
    fresh->setCacheServer("10.0.0.9", 62800);
    held->copyFrom(*fresh);
    EXPECT_EQ(held->info()->cacheSerIp, "10.0.0.9");
}

TEST(TqOrganizationTest, SessionIsClearedOnExitButVersionsStay) {
    auto org = TqOrganization::organizationWithDomain("d");
    org->setSession({"u-1", "s-1", tq::Bytes(16, 1), {{"tuqora-server", 410}}});
    EXPECT_EQ(org->serverVersionFromInfo(), 410);
    // Clearing drops the user id, the session id and the key. The server version survives because
    // the version table handed over with the session is not dropped with them.
    org->clearSession();
    EXPECT_EQ(org->session()->userUniId, std::nullopt);
    EXPECT_EQ(org->sessionId(), std::nullopt);
    EXPECT_TRUE(org->session()->sessionKey.empty());
    EXPECT_EQ(org->serverVersionFromInfo(), 410);

    auto plain = TqOrganization::organizationWithDomain("d");
    // Without a version table the number falls back to the one in the server attributes.
    plain->updateInfo([](TqOrgServerInfo& info) { info.serverAttr.tuqoraServerVersion = 399; });
    EXPECT_EQ(plain->serverVersionFromInfo(), 399);
}

TEST(TqOrganizationTest, ConfigurationFromADictionary) {
    auto org = TqOrganization::organizationWithDomain("d");
    // An empty dictionary is a valid configuration. Three switches are on by default, so code that
    // treats an absent key as off would disable them.
    org->loadOrgConfig(Json::object());
    auto config = org->config();
    EXPECT_TRUE(config->EnableAudioConClientSwitch);
    EXPECT_TRUE(config->EnableUserOnlineSwitch);
    EXPECT_TRUE(config->EnableUserRegisteredSwitch);
    EXPECT_FALSE(config->EnableGlobalWaterMark);
    EXPECT_EQ(config->FirstScreenTitle, std::nullopt);
    EXPECT_EQ(config->OuterContactLimit, 0);

    // Switches accept "1", "true" and the number 1 as on and "0" as off. EnableKnowledgeBase is
    // read as a number, not a switch, so "2" keeps its value, and "200" becomes 200.
    org->loadOrgConfig(Json::parse(R"({
        "IsHideOrgMemberCount": "1", "EnableDataSearch": "true", "EnableRemindCall": 1,
        "EnableAudioConClientSwitch": "0", "EnableKnowledgeBase": "2",
        "OuterContactLimit": "200", "FirstScreenTitle": "欢迎"})"));
    config = org->config();
    EXPECT_TRUE(config->IsHideOrgMemberCount);
    EXPECT_TRUE(config->EnableDataSearch);
    EXPECT_TRUE(config->EnableRemindCall);
    EXPECT_FALSE(config->EnableAudioConClientSwitch);
    EXPECT_EQ(config->configEnableKnowledgeBase, 2);
    EXPECT_EQ(config->OuterContactLimit, 200);
    EXPECT_EQ(config->FirstScreenTitle, "欢迎");
    // Absent keys go back to their defaults with every new dictionary.
    EXPECT_TRUE(config->EnableUserOnlineSwitch);
}

TEST(TqOrganizationTest, UrlSigningTrustsOnlyTheProfilesOwnServers) {
    auto org = TqOrganization::organizationWithDomain("alpha.example");
    // The list of own servers is derived from these addresses. The first one loses its path and
    // its capitals, the second has no port and gets 80 from http, and the third cannot be read as
    // an address and adds no entry.
    org->updateInfo([](TqOrgServerInfo& info) {
        info.serverAttr.publicPlatformBaseUrl = "https://Open.Alpha.example:8443/api";
        info.serverAttr.webBaseUrl = "http://web.alpha.example";
        info.serverAttr.resDownloadServer = "not a url";
    });
    auto before = org->urlSigningInfo();
    EXPECT_EQ(before.domain, "alpha.example");
    // Before a login the session id and the key are absent, not empty, so a caller can tell that
    // there is nothing to sign with.
    EXPECT_FALSE(before.sessionId);
    EXPECT_FALSE(before.sessionKey) << "no key before a login";
    EXPECT_EQ(before.ownServers, (std::vector<TqUrlOrigin>{{"https", "open.alpha.example", 8443},
                                                           {"http", "web.alpha.example", 80}}));

    TqOrgSession session;
    session.sessionId = "S-1";
    session.sessionKey = tq::Bytes(16, 7);
    org->setSession(session);
    const auto signing = org->urlSigningInfo();
    EXPECT_EQ(signing.sessionId, "S-1");
    EXPECT_EQ(signing.sessionKey, tq::Bytes(16, 7));
    TqQueryParams own;
    // Scheme, host and port all match the first configured server, so a signature is added to the
    // parameters.
    URLHelper::TuqoraSecureUrl(own, "https://open.alpha.example:8443/api/x?", signing);
    EXPECT_EQ(own.count("signature"), 1u);
    // Each address misses in one way: another host, the default https port instead of 8443, or
    // http instead of https. A match on the host alone would hand the session to the last two.
    for (const char* url : {"https://elsewhere.example/x?", "https://open.alpha.example/x?",
                            "http://open.alpha.example:8443/x?"}) {
        TqQueryParams foreign;
        URLHelper::TuqoraSecureUrl(foreign, url, signing);
        EXPECT_EQ(foreign.count("signature"), 0u) << url;
        EXPECT_EQ(foreign.count("sessionId"), 0u) << url;
    }
    TqQueryParams plain;
    // Plain http is accepted here because the configured address is itself http, and both sides
    // resolve to port 80.
    URLHelper::TuqoraSecureUrl(plain, "http://web.alpha.example/x", signing);
    EXPECT_EQ(plain.count("signature"), 1u) << "the configured plain address itself";
}

TEST(TqOrganizationTest, ReadersAlwaysSeeAWholeSnapshot) {
    auto org = TqOrganization::organizationWithDomain("d");
    // Set before the thread starts. Otherwise the reader could see the initial values, which match
    // neither pair, and count them as torn.
    org->setCacheServer("a", 1);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop) {
            // Both fields are read from one snapshot. Calling info() once per field could mix two
            // states even when each snapshot is whole.
            const auto info = org->info();
            const bool a = info->cacheSerIp == "a" && info->cacheSerPort == 1;
            const bool b = info->cacheSerIp == "b" && info->cacheSerPort == 2;
            // A mix such as "a" with port 2 matches neither pair and adds one.
            torn += (a || b) ? 0 : 1;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        // Even rounds write "a" with 1 and odd rounds "b" with 2, so each call changes both fields
        // at once.
        org->setCacheServer(i % 2 ? "b" : "a", i % 2 ? 2 : 1);
    }
    stop = true;
    // The thread uses local variables by reference, so it must end before they go out of scope.
    // Joining also makes the final count complete before it is checked.
    reader.join();
    EXPECT_EQ(torn, 0);
}

}  // namespace
