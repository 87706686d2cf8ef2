/*
 * Replaces the member picker's services so that a test decides when and how each request is
 * answered. A request is stored with its callback and nothing is called back on its own; the test
 * later answers through the helpers or by taking the callback from the queue. The count of started
 * sends is shared by sendMessage and hideMultiSelectTools, which lets a test check where in a run
 * of sends multi-select was left.
 */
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
#include "UI/Platform/TqAppShell.h"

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

    // Hands out the same object on each call, so what a test prepares in sources is what the
    // picker's lists use.
    std::shared_ptr<TqContactsServices> sourceServices() override { return sources; }
    void queryMemberOrgAuthority(const std::optional<std::string>& qunDialogId, const Org&,
                                 AuthorityCallback cb) override {
        authorities.push_back({qunDialogId, std::move(cb)});
    }
    void queryMyPayAccount(const Org&, PayAccountCallback cb) override {
        payAccounts.push_back(std::move(cb));
    }
    void queryModifiedStruct(const Org&) override { ++modifiedQueries; }
    // The cached count and the request are independent: with a callback, the request is recorded
    // even if a cached count is returned at once, and without one this is only a look into the
    // cache. A cached 0 is returned as 0, distinct from not cached.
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

    // What OK asks, kept for the test to answer.
    struct CreateAsk {
        TqParamGroupCreateQun param;
        CreateCallback cb;
    };
    struct AddAsk {
        std::vector<std::string> userUniIds;
        std::vector<TqModelQunInvitedGroup> invitedGroups;
        std::string dialogId;
        AddCallback cb;
    };
    struct SendAsk {
        TqModelUserMessage message;
        TqModelConversation conversation;
        SendCallback cb;
    };
    void createGroup(const TqParamGroupCreateQun& param, const Org&, CreateCallback cb) override {
        creates.push_back({param, std::move(cb)});
    }
    void addGroupMembers(std::vector<std::string> userUniIds,
                         std::vector<TqModelQunInvitedGroup> invitedGroups,
                         const std::string& groupDialogId, const Org&, AddCallback cb) override {
        adds.push_back(
            {std::move(userUniIds), std::move(invitedGroups), groupDialogId, std::move(cb)});
    }
    void sendMessage(TqModelUserMessage message, const TqModelConversation& conversation,
                     const Org&, SendCallback cb) override {
        sends.push_back({std::move(message), conversation, std::move(cb)});
        // Unlike the size of sends, this does not drop when a send is answered, so it tells how
        // many were ever started.
        ++sendsStarted;
    }
    void openChatWithInfo(const TqOpenConversationEvent& info, const Org&) override {
        opened.push_back(info);
    }
    // Stores the running count, not just the event: a request made after the first of three sends
    // adds 1, one made after the third adds 3.
    void hideMultiSelectTools(const Org&) override { hideEvents.push_back(sendsStarted); }
    std::optional<std::uint64_t> fileSize(const std::string&) override { return std::nullopt; }
    // Answers the oldest send still waiting.
    void answerSend(std::int32_t stateCode = 0) {
        auto ask = std::move(sends.front());
        sends.pop_front();
        ask.cb(stateCode);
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
    // No helper answers these; a test takes the callback from the queue and calls it directly.
    std::deque<PayAccountCallback> payAccounts;
    std::deque<CountAsk> counts;
    // Filled by the test beforehand; countOrgMembersByStruct only reads it, and answering a count
    // does not add to it.
    std::map<std::int64_t, std::int32_t> cachedCounts;
    int modifiedQueries = 0;
    std::deque<CreateAsk> creates;
    std::deque<AddAsk> adds;
    std::deque<SendAsk> sends;
    int sendsStarted = 0;
    std::vector<TqOpenConversationEvent> opened;
    // How many sends had started at each request to leave multi-select.
    std::vector<int> hideEvents;
};
