#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Platform/TqExport.h"
#include "Platform/TqSubscription.h"

// What the computer's network looks like right now.
struct TqNetworkStatus {
    bool reachable = false;     // a default route on an interface that is up
    bool wifi = false;          // that interface is a wireless one
    std::string interfaceName;  // that interface, "" when unreachable

    bool operator==(const TqNetworkStatus&) const = default;
};

// Watches the network and tells observers when its status changes (network
// lost or found, or the route moved to another interface). Observers are
// called on the monitor's own thread; they hop to their queue themselves.
class TQ_EXPORT TqNetworkMonitor {
public:
    using Observer = std::function<void(const TqNetworkStatus&)>;

    virtual ~TqNetworkMonitor();
    virtual TqNetworkStatus status() const = 0;

    // Registered until the subscription is destroyed.
    [[nodiscard]] TqSubscription observe(Observer observer);

    // The process's monitor: a netlink one unless a test installed a fake.
    static TqNetworkMonitor& shared();
    static void install(std::shared_ptr<TqNetworkMonitor> monitor);

protected:
    TqNetworkMonitor();
    // Calls every observer with the new status.
    void notify(const TqNetworkStatus& status);

private:
    struct Observers;
    std::shared_ptr<Observers> observers_;
};

// Follows the kernel's link, address and route changes over a netlink socket.
class TQ_EXPORT TqNetlinkMonitor final : public TqNetworkMonitor {
public:
    TqNetlinkMonitor();
    ~TqNetlinkMonitor() override;

    TqNetworkStatus status() const override;

    // The status read from /proc and /sys right now.
    static TqNetworkStatus probe();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
