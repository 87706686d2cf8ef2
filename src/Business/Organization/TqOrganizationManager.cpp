/*
 * Keeps the signed-in organisations in a dictionary keyed by domain, together with the current
 * one, all guarded by one mutex. The server's list is merged into the dictionary, and lookups hand
 * out shared pointers, so an organisation a caller holds survives its removal here. Choosing the
 * current organisation goes through the same lookup, then informs the settings and the shell.
 */
#include "Business/Organization/TqOrganizationManager.h"

#include <set>

#include "Business/Organization/LocalOrganization.h"
#include "Business/ShellHooks.h"
#include "Business/TqGlobalSettingsBus.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Util/QrLog.h"

TqOrganizationManager::TqOrganizationManager(TqGlobalSettingsBus& settings,
                                             std::shared_ptr<ShellHooks> shell)
    : settings_(settings), shell_(std::move(shell)) {}

TqOrganizationManager::~TqOrganizationManager() = default;

std::shared_ptr<LocalOrganization> TqOrganizationManager::getLocalOrganizaton(
    const std::string& domain) const {
    if (domain.empty()) {
        return nullptr;
    }
    std::lock_guard lock(mutex_);
    const auto found = organizationDictionary_.find(domain);
    return found == organizationDictionary_.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<LocalOrganization>> TqOrganizationManager::allOrganizations() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<LocalOrganization>> accounts;
    accounts.reserve(organizationDictionary_.size());
    for (const auto& [domain, account] : organizationDictionary_) {
        accounts.push_back(account);
    }
    return accounts;
}

// Makes the dictionary match the list while keeping known objects. With a and b stored and b and c
// in the list, b is updated in place, c is created, and a, left in notSeen, is erased. An empty
// list removes everything.
void TqOrganizationManager::setOrganizations(
    const std::vector<std::shared_ptr<TqOrganization>>& serverList) {
    std::lock_guard lock(mutex_);
    std::set<std::string> notSeen;
    for (const auto& [domain, account] : organizationDictionary_) {
        notSeen.insert(domain);
    }
    for (const auto& profile : serverList) {
        const std::string domain = profile ? profile->domain() : std::string();
        if (domain.empty()) {
            TQLOG_ERROR("server list entry without domain skipped");
            continue;
        }
        // The index operator inserts a null pointer for an unknown domain, which tells new from
        // known. A domain listed twice updates the object its first entry created.
        auto& account = organizationDictionary_[domain];
        if (account) {
            account->updateTqOrganization(profile);
        } else {
            account = std::make_shared<LocalOrganization>(profile);
        }
        notSeen.erase(domain);
    }
    for (const auto& domain : notSeen) {
        organizationDictionary_.erase(domain);
    }
}

void TqOrganizationManager::removeAllOrgs() {
    std::lock_guard lock(mutex_);
    organizationDictionary_.clear();
    currentOrganization_.reset();
}

std::shared_ptr<LocalOrganization> TqOrganizationManager::setCurrentOrganizationWithDomain(
    const std::string& domain) {
    // The lookup locks the mutex itself, so it runs before the lock below is taken.
    auto current = getLocalOrganizaton(domain);
    {
        std::lock_guard lock(mutex_);
        currentOrganization_ = current;
    }
    // An unknown or empty domain clears the current organisation but leaves the remembered last
    // domain alone; the shell is then given null.
    if (current) {
        settings_.setLastDomain(domain);
    }
    if (shell_) {
        shell_->setLoggerSerInfo(current ? current->organization() : nullptr);
    }
    return current;
}

std::shared_ptr<LocalOrganization> TqOrganizationManager::currentOrganization() const {
    std::lock_guard lock(mutex_);
    return currentOrganization_;
}
