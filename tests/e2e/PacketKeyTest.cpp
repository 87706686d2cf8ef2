#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "Business/TqCore.h"
#include "TqProtocol/Account/TqReqAccount.h"
#include "TqProtocol/Base/ProtocolGlobal.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "e2e/TqE2eCompletion.h"
#include "e2e/TqNetworkE2eFixture.h"

namespace {

// Two organisation servers, each sealing its packet key with a certificate
// of its own, reached from one process: every organisation's profile keeps
// the key made for its server, so a second login does not inherit the
// first server's.
class PacketKeyTest : public TqNetworkE2eTest {
protected:
    static std::string packetCertificateFile(const TqDevServerProcess& server) {
        return server.clientConfig().value("TqPacketCertificateFile", std::string());
    }

    static std::string contentOf(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // The encrypted (not TLS) connection of the demo organisation on `server`.
    static std::shared_ptr<TqOrganization> alphaOn(const TqDevServerProcess& server) {
        auto org = TqOrganization::organizationWithDomain(kAlpha);
        org->updateInfo([&](TqOrgServerInfo& info) {
            info.orgId = 1001;
            info.serverIp = "127.0.0.1";
            info.serverPort = server.port(std::string(kAlpha) + ".plain");
            info.serverAttr.encryptType = 3;
            info.serverIdentity = "alpha-01";
        });
        return org;
    }

    static std::int32_t login(TqCore& core, const std::shared_ptr<TqOrganization>& org) {
        TqE2eCompletion<TqRespLoginMobilePassword> answer;
        core.serviceManager().getAccountService()->loginWithMobile(
            "13800000001", "demo1234", std::nullopt, std::nullopt, std::nullopt, org,
            answer.callback());
        return answer.get()->stateCode;
    }

    static std::int32_t roundTrip(TqCore& core) {
        TqE2eCompletion<TqRespQueryOnlineStatusByUserUniId> answer;
        core.serviceManager().getAccountService()->queryOnlineStatusByUserUniId(
            kAlpha, "u20001@alpha.tuqora.test", answer.callback());
        return answer.get()->stateCode;
    }

    std::unique_ptr<TqCore> core() const {
        TqCore::Options options;
        options.delegate = delegate_;
        options.installShared = false;
        return std::make_unique<TqCore>(options);
    }
};

TEST_F(PacketKeyTest, EachServerGetsTheKeyMadeForItsOwnCertificate) {
    // A first start of its own: a copy of the seeded state would carry the
    // same certificates.
    TqDevServerProcess::Options fresh;
    fresh.fresh = true;
    TqDevServerProcess other(fresh);
    std::string error;
    ASSERT_TRUE(other.start(error)) << error;
    ASSERT_NE(contentOf(packetCertificateFile(server_)), contentOf(packetCertificateFile(other)))
        << "two servers, two packet certificates";

    // The deployment's certificate is the one configured when a profile
    // first needs its key.
    auto first = core();
    auto firstAlpha = alphaOn(server_);
    ASSERT_EQ(login(*first, firstAlpha), 0);

    ::setenv("TQ_SERVER_CERT", packetCertificateFile(other).c_str(), 1);
    auto second = core();
    auto secondAlpha = alphaOn(other);
    ASSERT_EQ(login(*second, secondAlpha), 0);
    EXPECT_NE(firstAlpha->packetKey()->encryptSeedRSA(),
              secondAlpha->packetKey()->encryptSeedRSA());

    // Both go on under their own keys.
    EXPECT_EQ(roundTrip(*first), 0);
    EXPECT_EQ(roundTrip(*second), 0);
    second.reset();
    first.reset();
}

}  // namespace
