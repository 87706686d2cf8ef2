#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "Platform/TqBase64.h"
#include "Platform/TqClock.h"
#include "TqDevCrypto.h"
#include "e2e/TqE2eClient.h"
#include "testing/TqDevServerProcess.h"

// A dev server of its own for every test, and the client steps the tests share.
class TqE2eTest : public ::testing::Test {
protected:
    using json = nlohmann::ordered_json;

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server_.start(error)) << error;
    }

    void TearDown() override {
        if (HasFailure()) {
            std::cerr << "dev server log:\n" << server_.log();
        }
    }

    std::string packetCertificate() const {
        return server_.clientConfig().value("TqPacketCertificate", std::string());
    }

    // A connection to a listener, past its key handshake; verified TLS on
    // the ".tls" listeners.
    void connectSecure(TqE2eClient& client, const std::string& listener) {
        const bool tls = listener.size() > 4 && listener.substr(listener.size() - 4) == ".tls";
        ASSERT_TRUE(client.connect(server_.port(listener), tls, server_.caFile()))
            << client.error();
        ASSERT_EQ(client.handshake(packetCertificate()), 0) << client.error();
        client.setEncrypt(3);
    }

    static json base(const std::string& domain, json fields) {
        fields["clientInfo"] = TqE2eClient::clientInfo();
        fields["recordDomain"] = domain;
        fields["orgId"] = 0;
        fields["intervals"] = json::array({45});
        return fields;
    }

    // The password login body as the client builds it, from the server random.
    static json loginBody(const std::string& domain, const std::string& mobile,
                          const std::string& password, const std::string& svalue,
                          const std::string& serverIdentity) {
        const auto hash = tqdev::passwordHash(password);
        const std::string form =
            svalue.empty() ? tq::base64Encode(hash) : tqdev::saltedPasswordForm(svalue, hash);
        const std::string random = tqdev::randomHex(18);
        const auto timestamp = static_cast<std::uint64_t>(TqClock::shared().wallMillis());
        return base(domain,
                    {{"loginName", mobile},
                     {"random", random},
                     {"allowPush", 1},
                     {"timestamp", timestamp},
                     {"authToken", tqdev::authToken(random, timestamp, form)},
                     {"isSecLogin", svalue.empty() ? 0 : 1},
                     {"serverIdentity", serverIdentity},
                     {"pwdMD5WithSValue", form},
                     {"sessionKey", tq::base64Encode(tqdev::sessionKeyFor(
                                        tq::base64Decode(form).value_or(tq::Bytes()), random))}});
    }

    // Server random, then login; answers the login answer's body.
    json passwordLogin(TqE2eClient& client, const std::string& domain, const std::string& mobile,
                       const std::string& password, const std::string& serverIdentity) {
        auto random = client.request(7101, base(domain, {{"loginName", mobile}}));
        if (!random || !random->body || (*random->body)["stateCode"] != 0) {
            return random && random->body ? *random->body : json();
        }
        auto answer = client.request(
            3106, loginBody(domain, mobile, password, (*random->body)["svalue"], serverIdentity));
        return answer && answer->body ? *answer->body : json();
    }

    TqDevServerProcess server_;
};
