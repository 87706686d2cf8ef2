#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TqOrganization;

// The routes: the server profiles of the organisations the client is
// logged into or logging into, one per domain, in order of first
// addition. Every service looks its organisation up here first; no route
// means no request. Read from any thread, changed by the account service:
// every operation holds the hub's lock.
class TqOrganizationHub {
public:
    TqOrganizationHub();
    ~TqOrganizationHub();
    TqOrganizationHub(const TqOrganizationHub&) = delete;
    TqOrganizationHub& operator=(const TqOrganizationHub&) = delete;

    // Replaces the route of the same domain in its place, or appends.
    // Always true.
    bool addRoute(std::shared_ptr<TqOrganization> organization);
    // Null for an empty domain or one without route.
    std::shared_ptr<TqOrganization> findOrganization(const std::string& domain) const;
    void removeOrganization(const std::string& domain);
    // A copy of the routes, in order.
    std::vector<std::shared_ptr<TqOrganization>> allRoute() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<TqOrganization>> allRoute_;
};
