#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "e2e/TqE2eServiceClient.h"
#include "e2e/TqNetworkE2eFixture.h"

// The end-to-end fixture of the services: clients with the service layer
// registered, each logged in to the dev server's demo organisation, and the
// notifications the server pushed.
class TqServiceE2eTest : public TqNetworkE2eTest {
protected:
    // A client logged in to the demo organisation as `mobile`.
    std::unique_ptr<TqE2eServiceClient> client(const char* mobile) {
        auto made = std::make_unique<TqE2eServiceClient>(dnsCache_);
        auto alpha = profile(kAlpha, true);
        alpha->updateInfo([](TqOrgServerInfo& info) { info.serverIdentity = "alpha-01"; });
        EXPECT_EQ(made->login(mobile, alpha), 0) << mobile;
        return made;
    }
    nlohmann::ordered_json pushes() const {
        return server_.control("GET", "/pushes").body["pushes"];
    }
    // The pushes of one command, in order.
    std::vector<nlohmann::ordered_json> pushesOf(std::uint32_t command) const {
        std::vector<nlohmann::ordered_json> out;
        for (const auto& push : pushes()) {
            if (push["command"] == command) {
                out.push_back(push);
            }
        }
        return out;
    }
};
