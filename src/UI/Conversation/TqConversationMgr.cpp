/*
 * Keeps one organisation's conversation entries and refills them through a replaceable fetch
 * function. forDomain() puts the factory in place before it asks TqDataManager for a holder. The
 * list object stays the same across fetches, so references to it remain good while its entries are
 * replaced.
 */
#include "UI/Conversation/TqConversationMgr.h"

#include "Business/Conversation/TqConversationBus.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqDataManager.h"
#include "Business/TqBuzManager.h"
#include "UI/Contacts/TqContactsServices.h"

TqConversationMgr::TqConversationMgr(Fetch fetch) : fetch_(std::move(fetch)) {
    if (!fetch_) {
        fetch_ = [](const std::shared_ptr<LocalOrganization>& org,
                    std::function<void(std::vector<TqModelConversation>)> cb) {
            TqBuzManager::share().conversationBuz().getConversationList(org, std::move(cb));
        };
    }
}

void TqConversationMgr::installFactory() {
    // The static's initialiser runs once, however often this is called.
    static const bool installed = [] {
        TqDataManager::instance().setConversationMgrFactory(
            [](const std::string&) { return std::make_shared<TqConversationMgr>(); });
        // The member picker's recent conversations are this list.
        TqContactsServices::setConversationReader(
            [](const std::shared_ptr<LocalOrganization>& org) {
                std::vector<TqModelConversation> conversations;
                // Without an organisation the domain is empty, there is no holder and the reader
                // answers with no conversations.
                const auto holder = forDomain(org ? org->domain() : std::string());
                if (!holder) {
                    return conversations;
                }
                conversations.reserve(holder->getConversation().size());
                for (const TqConversationItem& item : holder->getConversation()) {
                    if (item) {
                        // Copies the model, so the reader's caller cannot alter the live entries.
                        conversations.push_back(item->conversationModel);
                    }
                }
                return conversations;
            });
        return true;
    }();
    (void)installed;
}

std::shared_ptr<TqConversationMgr> TqConversationMgr::forDomain(const std::string& domain) {
    installFactory();
    return TqDataManager::instance().getConversationMgr(domain);
}

void TqConversationMgr::fetchConversationsWithOrg(const std::shared_ptr<LocalOrganization>& org,
                                                  std::function<void()> cb) {
    conversionList_.clear();
    // With fetches 1 and 2 both running, answer 1 finds generation_ at 2 and leaves the list
    // alone.
    const std::uint64_t generation = ++generation_;
    std::weak_ptr<bool> alive = alive_;
    fetch_(org, [this, alive, generation,
                 cb = std::move(cb)](std::vector<TqModelConversation> conversations) {
        // Checked before any member is touched: `this` is a bare pointer here, and the token
        // expires with the holder. `cb` is not called then.
        if (alive.expired()) {
            return;
        }
        if (generation == generation_) {
            // Cleared again, since the shared list may have been given entries while the fetch
            // ran.
            conversionList_.clear();
            conversionList_.reserve(conversations.size());
            for (auto& conversation : conversations) {
                conversionList_.push_back(
                    std::make_shared<TqConversationItemUIModel>(std::move(conversation)));
            }
        }
        // Outside the generation check, so the caller of an overtaken fetch is answered too.
        if (cb) {
            cb();
        }
    });
}
