#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Platform/TqExport.h"

class TqConversationMgr;
class TqJsVerifyManager;

// One holder of a kind per organisation domain, made on first request by
// the factory its layer installed and kept for the life of the process (also
// after the organisation logged out). Main thread only.
template <class Holder>
class TqDomainHolders {
public:
    using Factory = std::function<std::shared_ptr<Holder>(const std::string& domain)>;

    void setFactory(Factory factory) { factory_ = std::move(factory); }

    // Null for an empty domain and while no factory is installed.
    std::shared_ptr<Holder> get(const std::string& domain) {
        if (domain.empty()) {
            return nullptr;
        }
        if (auto found = holders_.find(domain); found != holders_.end()) {
            return found->second;
        }
        auto holder = factory_ ? factory_(domain) : nullptr;
        if (holder) {
            holders_.emplace(domain, holder);
        }
        return holder;
    }
    // The domain's holder when one was made; never makes one.
    std::shared_ptr<Holder> existing(const std::string& domain) const {
        const auto found = holders_.find(domain);
        return found != holders_.end() ? found->second : nullptr;
    }

private:
    Factory factory_;
    std::map<std::string, std::shared_ptr<Holder>> holders_;
};

// The per-domain holders that windows share: the conversation-list holder
// of the conversation list and the trusted-page holder of the web bridge.
// The conversation-list holder's class belongs to the windows, which
// install its factory at start-up. The trusted-page holder is this layer's
// own (TqJsVerifyManager) from the start, since the synchronisation fills
// it before any window exists; the web layer may install a factory of a
// subclass before its first use. One of each per domain. Main thread only.
class TQ_PROGRAM_EXPORT TqDataManager {
public:
    static TqDataManager& instance();

    TqDataManager();
    TqDataManager(const TqDataManager&) = delete;
    TqDataManager& operator=(const TqDataManager&) = delete;

    // The domain's holder; null for an empty domain.
    std::shared_ptr<TqConversationMgr> getConversationMgr(const std::string& domain) {
        return dicConversation_.get(domain);
    }
    std::shared_ptr<TqJsVerifyManager> getJsVerifyManager(const std::string& domain) {
        return dicJsVerifyInfo_.get(domain);
    }

    void setConversationMgrFactory(TqDomainHolders<TqConversationMgr>::Factory factory) {
        dicConversation_.setFactory(std::move(factory));
    }
    // Null: this layer's own holder again.
    void setJsVerifyManagerFactory(TqDomainHolders<TqJsVerifyManager>::Factory factory);
    // The domain's trusted pages and workbench apps dropped (its logout);
    // nothing when no holder was made for it.
    void dropJsVerifyLists(const std::string& domain);

private:
    TqDomainHolders<TqConversationMgr> dicConversation_;
    TqDomainHolders<TqJsVerifyManager> dicJsVerifyInfo_;
};
