#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

class TqDevStore;

// One entry of a user's contact list in one organisation.
struct TqDevContact {
    std::int64_t contactId = 0;
    std::int64_t orgId = 0;
    std::int64_t ownerId = 0;
    std::int64_t userId = 0;
    std::int32_t sourceType = 0;
    std::string remarks;
    std::int64_t created = 0;
    std::int64_t modified = 0;
};

// One contact invitation. The invitee is a user, or (id 0) a mobile
// number without an account.
struct TqDevInvitation {
    std::int64_t invitationId = 0;
    std::int64_t orgId = 0;
    std::int64_t inviterId = 0;
    std::int64_t inviteeId = 0;
    std::string inviteeMobile;
    std::string inviteeName;
    std::string message;
    std::int32_t status = 0;  // 0 pending, 2 accepted
    std::int64_t created = 0;
    std::int64_t modified = 0;
    std::int64_t accepted = 0;
    // The last change each side made.
    std::int64_t byInviter = 0;
    std::int64_t byInvitee = 0;
    // Removed from that side's list.
    bool hiddenForInviter = false;
    bool hiddenForInvitee = false;
};

// The contact area's lasting state, in tables of its own beside the
// server's store: contact lists, invitations and each user's invitation
// read time. Seeded once from the fixtures' "contacts" section. State
// queue only.
class TqDevContactStore {
public:
    static std::unique_ptr<TqDevContactStore> open(TqDevStore& store,
                                                   const std::filesystem::path& fixtures,
                                                   std::string& error);

    std::vector<TqDevContact> contactsOf(std::int64_t orgId, std::int64_t ownerId);
    std::optional<TqDevContact> contactOf(std::int64_t orgId, std::int64_t ownerId,
                                          std::int64_t userId);
    // The entry, made now unless it exists.
    TqDevContact addContact(std::int64_t orgId, std::int64_t ownerId, std::int64_t userId,
                            std::int32_t sourceType, std::int64_t now);
    // False when the owner has no such entry.
    bool removeContact(std::int64_t orgId, std::int64_t ownerId, std::int64_t contactId);

    // Stores a new invitation; its id is given back in it.
    void addInvitation(TqDevInvitation& invitation);
    std::optional<TqDevInvitation> invitation(std::int64_t invitationId);
    void updateInvitation(const TqDevInvitation& invitation);
    // Those the user sent or received (by id, or by the user's mobile
    // number while it had no account) and has not removed, the latest
    // change first.
    std::vector<TqDevInvitation> invitationsOf(std::int64_t orgId, std::int64_t userId,
                                               const std::string& mobile);

    std::int64_t readTime(std::int64_t orgId, std::int64_t userId);
    void setReadTime(std::int64_t orgId, std::int64_t userId, std::int64_t time);

private:
    explicit TqDevContactStore(TqDevStore& store) : store_(store) {}
    void seed(const nlohmann::ordered_json& section);

    TqDevStore& store_;
};
