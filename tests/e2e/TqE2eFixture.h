#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "Platform/TqBase64.h"
#include "Platform/TqClock.h"
#include "TqDevCrypto.h"
#include "e2e/TqE2eClient.h"
#include "testing/TqDevServerProcess.h"

// A heartbeat frame: four zero bytes, which the server echoes as they came.
inline const tq::Bytes kHeartbeat(4, 0);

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
        return TqE2eClient::requestBody(domain, std::move(fields));
    }

    // The password login body as the client builds it, from the server random.
    static json loginBody(const std::string& domain, const std::string& mobile,
                          const std::string& password, const std::string& svalue,
                          const std::string& serverIdentity) {
        return TqE2eClient::passwordLoginBody(domain, mobile, password, svalue, serverIdentity);
    }

    // Server random, then login; answers the login answer's body.
    json passwordLogin(TqE2eClient& client, const std::string& domain, const std::string& mobile,
                       const std::string& password, const std::string& serverIdentity) {
        return client.passwordLogin(domain, mobile, password, serverIdentity);
    }

    TqDevServerProcess server_;
};
