#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TqProtocol/Base/TqFrameworkTransport.h"
#include "TqProtocol/Base/TqResponseRegistry.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Network/SocketConnection.h"
#include "TqProtocol/Network/TqProtocolFramework.h"
#include "TqProtocol/Network/TqPtclNotifySink.h"
#include "TqProtocol/ProtocolNotify/TqPtclNotifyDispatch.h"
#include "e2e/TqNetworkE2eFixture.h"

class TqDNSCache;
class TqOrganization;

// Where a test's connections hand their notifications: the dispatcher,
// counting each one it has finished with (handled and, where due,
// acknowledged).
class TqE2eCountingSink final : public TqPtclNotifySink {
public:
    void dispatchPtclNotify(const std::shared_ptr<TqResponsePackage>& package,
                            const std::string& domain) override;
    std::shared_ptr<TqPtclNotifyDispatch> dispatch;  // set before anything connects
    std::atomic<int> finished{0};

    // The connections' way to it, held weakly, and to the delegate that
    // hears their states.
    static SocketConnection::Environment environment(
        std::shared_ptr<TqDNSCache> dnsCache, const std::shared_ptr<TqE2eCountingSink>& sink,
        std::function<std::shared_ptr<TqServiceManagerDelegate>()> delegate = {});
};

// One client of an end-to-end test: a protocol framework of its own (hub,
// pool, connections), a dispatcher and a service manager with the service
// layer registered, as the composition root sets them up. Several in one
// test are several devices or users talking to one dev server.
class TqE2eServiceClient {
public:
    explicit TqE2eServiceClient(std::shared_ptr<TqDNSCache> dnsCache);
    ~TqE2eServiceClient();
    TqE2eServiceClient(const TqE2eServiceClient&) = delete;
    TqE2eServiceClient& operator=(const TqE2eServiceClient&) = delete;

    // The service manager's delegate: the connections' states and the
    // folders of the transfers.
    void setDelegate(std::weak_ptr<TqServiceManagerDelegate> delegate) {
        manager_->setDelegate(std::move(delegate));
    }

    // Logs in with the demo password; the login's state code.
    std::int32_t login(const std::string& mobile, const std::shared_ptr<TqOrganization>& org);

    TqServiceManager& manager() { return *manager_; }
    TqPtclNotifyProtocol& notifications() { return manager_->getPtclNotifyProtocol(); }
    // How many notifications the dispatcher has finished with (handled and,
    // where due, acknowledged).
    int notificationsDone() const { return sink_->finished; }

private:
    TqResponseRegistry registry_;
    std::shared_ptr<TqE2eCountingSink> sink_;
    // The manager's delegate, for connections made before the manager.
    std::shared_ptr<std::function<std::shared_ptr<TqServiceManagerDelegate>()>> delegate_;
    std::unique_ptr<TqProtocolFramework> framework_;
    std::shared_ptr<TqFrameworkTransport> transport_;
    std::shared_ptr<TqPtclNotifyDispatch> dispatch_;
    std::unique_ptr<TqServiceManager> manager_;
};

// What one client's handlers received, in order.
class TqReceived {
public:
    template <class Notification>
    void listen(TqE2eServiceClient& client) {
        client.notifications().registerPtclNotifyBlock<Notification>(
            [this](const std::string&, const std::shared_ptr<Notification>& notification) {
                std::lock_guard lock(mutex_);
                all_.push_back(notification);
            });
    }
    template <class Notification>
    std::vector<std::shared_ptr<Notification>> of() const {
        std::lock_guard lock(mutex_);
        std::vector<std::shared_ptr<Notification>> out;
        for (const auto& any : all_) {
            if (auto typed = std::dynamic_pointer_cast<Notification>(any)) {
                out.push_back(typed);
            }
        }
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<TqPtclNotifyDataBase>> all_;
};

// The fixture of the services' end-to-end tests: clients logged in to the
// dev server's demo organisation.
class TqServiceE2eTest : public TqNetworkE2eTest {
protected:
    // A client logged in to the demo organisation as `mobile`.
    std::unique_ptr<TqE2eServiceClient> client(const char* mobile) {
        auto made = std::make_unique<TqE2eServiceClient>(dnsCache_);
        made->setDelegate(delegate_);
        auto alpha = profile(kAlpha, true);
        alpha->updateInfo([](TqOrgServerInfo& info) { info.serverIdentity = "alpha-01"; });
        EXPECT_EQ(made->login(mobile, alpha), 0) << mobile;
        return made;
    }
    // Every notification the server pushed, with its acknowledgement.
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
