#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "UI/Contacts/TqContactsFakes.h"
#include "UI/Contacts/TqGroupCreateServices.h"

// The member picker's business calls recorded, each answered by the test
// when it chooses; its sources' calls go to `sources`. A department's
// cached count is `cachedCounts` by structId (none: not cached).
class TqFakeGroupCreateServices final : public TqGroupCreateServices {
public:
    struct AuthorityAsk {
        std::optional<std::string> qunDialogId;
        AuthorityCallback cb;
    };
    struct CountAsk {
        TqModelOrgStruct node;
        CountCallback cb;
    };

    std::shared_ptr<TqContactsServices> sourceServices() override { return sources; }
    void queryMemberOrgAuthority(const std::optional<std::string>& qunDialogId, const Org&,
                                 AuthorityCallback cb) override {
        authorities.push_back({qunDialogId, std::move(cb)});
    }
    void queryMyPayAccount(const Org&, PayAccountCallback cb) override {
        payAccounts.push_back(std::move(cb));
    }
    void queryModifiedStruct(const Org&) override { ++modifiedQueries; }
    std::optional<std::int32_t> countOrgMembersByStruct(const TqModelOrgStruct& node, const Org&,
                                                        CountCallback cb) override {
        if (cb) {
            counts.push_back({node, std::move(cb)});
        }
        const auto found = cachedCounts.find(node.structId);
        if (found == cachedCounts.end()) {
            return std::nullopt;
        }
        return found->second;
    }

    // Answers the authority query with that capacity (none: no item).
    void answerLimit(std::optional<std::string> capacity, std::int32_t stateCode = 0) {
        auto ask = std::move(authorities.front());
        authorities.pop_front();
        std::vector<TqModelDataItem> items;
        if (capacity) {
            TqModelDataItem item;
            item.name = "qunChatCapacity";
            item.value = *capacity;
            items.push_back(item);
        }
        ask.cb(stateCode, std::move(items));
    }
    // The newest count request of that department.
    CountCallback countFor(std::int64_t structId) {
        for (auto it = counts.rbegin(); it != counts.rend(); ++it) {
            if (it->node.structId == structId) {
                return it->cb;
            }
        }
        return nullptr;
    }

    std::shared_ptr<TqFakeContactsServices> sources = std::make_shared<TqFakeContactsServices>();
    std::deque<AuthorityAsk> authorities;
    std::deque<PayAccountCallback> payAccounts;
    std::deque<CountAsk> counts;
    std::map<std::int64_t, std::int32_t> cachedCounts;
    int modifiedQueries = 0;
};
