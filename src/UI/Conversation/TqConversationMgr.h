#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UI/Chat/Table/TqChatJumpButton.h"
#include "UI/Conversation/TqConversationItemUIModel.h"

class LocalOrganization;

// The per-organisation holder of the live conversation list and of the jump
// state of the conversation being opened. The list view takes the holder's
// list as its own (the same object, never a copy), so a row moved there is
// moved for every reader; the chat pane's message table reads and writes
// the jump fields. One per domain, made by TqDataManager through the
// factory installFactory() puts there. Main thread only.
class TqConversationMgr : public TqChatJumpState {
public:
    using List = std::vector<TqConversationItem>;
    // Reads the organisation's conversations, sorted for display, and
    // answers once on the main thread.
    using Fetch = std::function<void(const std::shared_ptr<LocalOrganization>& org,
                                     std::function<void(std::vector<TqModelConversation>)> cb)>;

    // `fetch` empty: the business manager's conversation bus.
    explicit TqConversationMgr(Fetch fetch = {});

    // Makes TqDataManager hand out holders of this class (idempotent).
    static void installFactory();
    // The domain's holder (installing the factory first); null for "".
    static std::shared_ptr<TqConversationMgr> forDomain(const std::string& domain);

    // Empties the list (the same object stays), then refills it from the
    // store, one new entry per conversation in the order given, and calls
    // `cb` (also for an organisation without conversations).
    void fetchConversationsWithOrg(const std::shared_ptr<LocalOrganization>& org,
                                   std::function<void()> cb);

    // The list itself.
    List& getConversation() { return conversionList_; }

private:
    Fetch fetch_;
    List conversionList_;
    // Drops the answer of an earlier fetch that a newer one overtook.
    std::uint64_t generation_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
