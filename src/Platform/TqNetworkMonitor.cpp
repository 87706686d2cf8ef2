/*
 * Tracks which interface carries the default route and tells observers when the answer changes. A
 * background thread sleeps until the kernel announces a link, address or route change over
 * netlink, then looks afresh at /proc and /sys instead of parsing the message. A result that
 * differs from the stored status replaces it and goes to the observers on that thread. The process
 * shares one replaceable monitor, made at first use.
 */
#include "Platform/TqNetworkMonitor.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "Platform/TqFileIO.h"
#include "Platform/TqPlatformLog.h"
#include "Platform/TqThreadName.h"

// Held by shared pointer so that a subscription can refer to it weakly: one that outlives the
// monitor finds nothing to remove. Ids count up and are not reused, so an old subscription cannot
// remove a newer observer.
struct TqNetworkMonitor::Observers {
    std::mutex mutex;
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, Observer> entries;
};

TqNetworkMonitor::TqNetworkMonitor() : observers_(std::make_shared<Observers>()) {}

TqNetworkMonitor::~TqNetworkMonitor() = default;

TqSubscription TqNetworkMonitor::observe(Observer observer) {
    std::lock_guard lock(observers_->mutex);
    const auto id = observers_->nextId++;
    observers_->entries.emplace(id, std::move(observer));
    return TqSubscription([weak = std::weak_ptr<Observers>(observers_), id] {
        if (auto observers = weak.lock()) {
            std::lock_guard lock(observers->mutex);
            observers->entries.erase(id);
        }
    });
}

void TqNetworkMonitor::notify(const TqNetworkStatus& status) {
    // The observers are copied under the lock and called without it, so one may subscribe or
    // unsubscribe from inside its call. An observer removed after the copy was made is still
    // called this once.
    std::vector<Observer> snapshot;
    {
        std::lock_guard lock(observers_->mutex);
        for (const auto& [id, observer] : observers_->entries) {
            snapshot.push_back(observer);
        }
    }
    for (const auto& observer : snapshot) {
        observer(status);
    }
}

namespace {

std::mutex g_monitorMutex;
std::shared_ptr<TqNetworkMonitor> g_monitor;

}  // namespace

TqNetworkMonitor& TqNetworkMonitor::shared() {
    std::lock_guard lock(g_monitorMutex);
    if (!g_monitor) {
        g_monitor = std::make_shared<TqNetlinkMonitor>();
    }
    return *g_monitor;
}

void TqNetworkMonitor::install(std::shared_ptr<TqNetworkMonitor> monitor) {
    std::lock_guard lock(g_monitorMutex);
    // Installing null makes the next shared() create a netlink monitor again.
    g_monitor = std::move(monitor);
}

// ---------------------------------------------------------------------------

namespace {

// The file's text ends in a newline, so only its start is compared. An interface that has vanished
// has no file and counts as down.
bool interfaceIsUp(const std::string& name) {
    const auto state = tq::readSmallFile("/sys/class/net/" + name + "/operstate", 64);
    // Virtual interfaces often say "unknown" while they carry traffic.
    return state && (state->rfind("up", 0) == 0 || state->rfind("unknown", 0) == 0);
}

bool interfaceIsWireless(const std::string& name) {
    std::error_code error;
    // The error_code form answers false on failure instead of throwing.
    return std::filesystem::exists("/sys/class/net/" + name + "/wireless", error);
}

// The interface of the first default route, IPv4 first, then IPv6.
std::string defaultRouteInterface() {
    if (auto table = tq::readSmallFile("/proc/net/route", 1 << 20)) {
        std::istringstream in(*table);
        std::string line;
        std::getline(in, line);  // header
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string name, destination, gateway, flags, refCount, use, metric, mask;
            fields >> name >> destination >> gateway >> flags >> refCount >> use >> metric >> mask;
            if (destination == "00000000" && mask == "00000000" && interfaceIsUp(name)) {
                return name;
            }
        }
    }
    if (auto table = tq::readSmallFile("/proc/net/ipv6_route", 1 << 20)) {
        std::istringstream in(*table);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string destination, prefix, source, sourcePrefix, nextHop, metric, refCount, use,
                flags, name;
            fields >> destination >> prefix >> source >> sourcePrefix >> nextHop >> metric >>
                refCount >> use >> flags >> name;
            // Addresses are 32 hex digits without colons here, and the prefix length is hex too.
            // The loopback interface is left out because the kernel can list a default entry on it
            // that leads nowhere.
            if (destination == std::string(32, '0') && prefix == "00" && name != "lo" &&
                interfaceIsUp(name)) {
                return name;
            }
        }
    }
    return {};
}

}  // namespace

// The mutex guards the status, which the thread writes and callers read. The descriptors need no
// lock: they are set before the thread starts and closed after it has ended.
struct TqNetlinkMonitor::Impl {
    mutable std::mutex mutex;
    TqNetworkStatus status;
    int socket = -1;
    int stopEvent = -1;
    std::thread thread;
};

TqNetworkStatus TqNetlinkMonitor::probe() {
    TqNetworkStatus status;
    status.interfaceName = defaultRouteInterface();
    // An empty name means that no usable default route was found.
    status.reachable = !status.interfaceName.empty();
    status.wifi = status.reachable && interfaceIsWireless(status.interfaceName);
    return status;
}

TqNetlinkMonitor::TqNetlinkMonitor() : impl_(std::make_unique<Impl>()) {
    impl_->status = probe();
    impl_->socket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    // Routes, addresses and link states can each change the answer, for IPv4 as for IPv6.
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE |
                        RTMGRP_IPV6_ROUTE;
    if (impl_->socket < 0 ||
        ::bind(impl_->socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // Without netlink the status stays what it was at start.
        TQ_PLATFORM_LOG(tq::kLogWarning, "network monitor: netlink unavailable");
        if (impl_->socket >= 0) {
            ::close(impl_->socket);
            // Reset so that the destructor does not close the descriptor a second time.
            impl_->socket = -1;
        }
        return;
    }
    // poll() below waits without a timeout, so the destructor needs a descriptor of its own to
    // wake it.
    impl_->stopEvent = ::eventfd(0, EFD_CLOEXEC);
    impl_->thread = std::thread([this] {
        tq::setCurrentThreadName("TqNetMonitor");
        std::vector<char> buffer(16384);
        for (;;) {
            pollfd fds[2] = {{impl_->socket, POLLIN, 0}, {impl_->stopEvent, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                continue;
            }
            // Looked at before the socket, so that waiting messages do not delay the end.
            if (fds[1].revents) {
                return;
            }
            // Drain the burst of messages one change produces, then look once.
            while (::recv(impl_->socket, buffer.data(), buffer.size(), MSG_DONTWAIT) > 0) {
            }
            const TqNetworkStatus now = probe();
            {
                std::lock_guard lock(impl_->mutex);
                // Many kernel messages leave the default route as it was; observers hear only of a
                // real difference.
                if (now == impl_->status) {
                    continue;
                }
                impl_->status = now;
            }
            // Called after the lock is released: an observer may ask status(), which takes the
            // same mutex.
            notify(now);
        }
    });
}

TqNetlinkMonitor::~TqNetlinkMonitor() {
    // No thread runs when netlink was unavailable. Otherwise the order matters: wake, join, then
    // close, since the thread polls both descriptors until it returns. Joining here also ends its
    // calls to notify() before the base class lets go of the observers.
    if (impl_->thread.joinable()) {
        const std::uint64_t one = 1;
        (void)!::write(impl_->stopEvent, &one, sizeof one);
        impl_->thread.join();
    }
    if (impl_->socket >= 0) {
        ::close(impl_->socket);
    }
    if (impl_->stopEvent >= 0) {
        ::close(impl_->stopEvent);
    }
}

// Answers the last stored result without probing, so it is cheap to call from any thread.
TqNetworkStatus TqNetlinkMonitor::status() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->status;
}
