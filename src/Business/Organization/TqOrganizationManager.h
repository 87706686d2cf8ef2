#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class LocalOrganization;
class ShellHooks;
class TqGlobalSettingsBus;
class TqOrganization;

// The user's organisation accounts by domain, and the organisation the main
// window shows (the current one). The list is rebuilt at every launch from
// server lists (the stored one, then the directory server's), merged in by
// setOrganizations. Safe from any thread; the current organisation is set
// on the main thread.
class TqOrganizationManager {
public:
    // `settings` keeps the last current domain; `shell` hands the current
    // profile to the logging set-up.
    TqOrganizationManager(TqGlobalSettingsBus& settings, std::shared_ptr<ShellHooks> shell);
    ~TqOrganizationManager();
    TqOrganizationManager(const TqOrganizationManager&) = delete;
    TqOrganizationManager& operator=(const TqOrganizationManager&) = delete;

    // The account of the domain; null for an empty domain.
    std::shared_ptr<LocalOrganization> getLocalOrganizaton(const std::string& domain) const;
    // A snapshot of the accounts, ordered by domain.
    std::vector<std::shared_ptr<LocalOrganization>> allOrganizations() const;

    // Merges a server list: a known domain keeps its account (object, state,
    // counts and flags) and takes the new profile values; a new domain gets
    // a new account in state 0; a domain the list no longer holds is
    // dropped. The current organisation stays as it is, also when dropped.
    // Profiles without a domain are skipped.
    void setOrganizations(const std::vector<std::shared_ptr<TqOrganization>>& serverList);
    // Drops every account and clears the current organisation.
    void removeAllOrgs();

    // Makes the domain's account current (none when the domain has no
    // account), remembers the domain as the last one when it has one, and
    // hands the current profile (or none) to the logging set-up. Main thread.
    std::shared_ptr<LocalOrganization> setCurrentOrganizationWithDomain(const std::string& domain);
    std::shared_ptr<LocalOrganization> currentOrganization() const;

private:
    TqGlobalSettingsBus& settings_;
    const std::shared_ptr<ShellHooks> shell_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<LocalOrganization>> organizationDictionary_;
    std::shared_ptr<LocalOrganization> currentOrganization_;
};
