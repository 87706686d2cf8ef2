/*
 * Installs the default maker of trusted-page holders and empties a domain's holder at logout; a
 * holder already made stays when the factory changes.
 */
#include "Business/Organization/TqDataManager.h"

#include "Business/Organization/TqJsVerifyManager.h"

TqDataManager& TqDataManager::instance() {
    // Thread-safe creation; never destroyed, as windows may ask until exit.
    static auto* manager = new TqDataManager();
    return *manager;
}

TqDataManager::TqDataManager() { setJsVerifyManagerFactory(nullptr); }

void TqDataManager::setJsVerifyManagerFactory(TqDomainHolders<TqJsVerifyManager>::Factory factory) {
    if (!factory) {
        factory = [](const std::string& domain) {
            return std::make_shared<TqJsVerifyManager>(domain);
        };
    }
    dicJsVerifyInfo_.setFactory(std::move(factory));
}

void TqDataManager::dropJsVerifyLists(const std::string& domain) {
    // Looked up with existing() instead of get(), so that a logout makes no holder.
    if (auto holder = dicJsVerifyInfo_.existing(domain)) {
        holder->dropLists();
    }
}
