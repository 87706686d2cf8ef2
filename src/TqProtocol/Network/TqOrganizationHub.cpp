/*
 * Keeps organisations in a list searched by the domain each one reports at that moment, with no
 * separate key stored. Lookups hand out shared pointers, so an organisation that is removed or
 * replaced lives on for callers still holding it.
 */
#include "TqProtocol/Network/TqOrganizationHub.h"

#include <algorithm>

#include "TqProtocol/Base/TqOrganization.h"

TqOrganizationHub::TqOrganizationHub() = default;
TqOrganizationHub::~TqOrganizationHub() = default;

bool TqOrganizationHub::addRoute(std::shared_ptr<TqOrganization> organization) {
    // A null organisation changes nothing, yet the answer is still true.
    if (!organization) {
        return true;
    }
    const std::string domain = organization->domain();
    std::lock_guard lock(mutex_);
    auto found = std::find_if(allRoute_.begin(), allRoute_.end(),
                              [&](const auto& route) { return route->domain() == domain; });
    // Assigning into the slot keeps the order: with a, b, c listed, a new b stays second.
    if (found != allRoute_.end()) {
        *found = std::move(organization);
    } else {
        allRoute_.push_back(std::move(organization));
    }
    return true;
}

std::shared_ptr<TqOrganization> TqOrganizationHub::findOrganization(
    const std::string& domain) const {
    if (domain.empty()) {
        return nullptr;
    }
    std::lock_guard lock(mutex_);
    for (const auto& route : allRoute_) {
        if (route->domain() == domain) {
            return route;
        }
    }
    return nullptr;
}

void TqOrganizationHub::removeOrganization(const std::string& domain) {
    std::lock_guard lock(mutex_);
    auto found = std::find_if(allRoute_.begin(), allRoute_.end(),
                              [&](const auto& route) { return route->domain() == domain; });
    if (found != allRoute_.end()) {
        allRoute_.erase(found);
    }
}

std::vector<std::shared_ptr<TqOrganization>> TqOrganizationHub::allRoute() const {
    std::lock_guard lock(mutex_);
    return allRoute_;
}
