#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "TqDevStore.h"

// One group as the server keeps it. Its other data (mode, switches,
// introduction, picture …) is held as the JSON the client sends and reads.
struct TqDevGroup {
    std::int64_t orgId = 0;
    std::int64_t qunId = 0;
    std::string name;
    std::int64_t creatorId = 0;
    std::int64_t createTime = 0;
    // The stamp of the group's last change (see TqDevGroupStore::stamp).
    std::int64_t changed = 0;
    bool dismissed = false;
    nlohmann::ordered_json attributes = nlohmann::ordered_json::object();
};

// One membership. A member who left or was removed stays, with status 1.
// Members made for the fixtures' large group are no users of the server:
// their user ids lie beyond the users'.
struct TqDevGroupMember {
    std::int64_t orgId = 0;
    std::int64_t qunId = 0;
    std::string userUniId;
    std::int64_t userId = 0;
    std::string name;
    std::string roleCode = "QUN-MEMBER";
    std::int32_t status = 0;
    std::string inviter;
    std::int32_t forbidSmsDown = 0;
    std::int32_t gagged = 0;
    std::int32_t sequence = 0;
    std::int64_t enterTime = 0;
    std::int64_t changed = 0;
    std::string company;
    std::string position;
    std::string branchPath;
};

// An organisation unit invited into a group as a whole.
struct TqDevInvitedUnit {
    std::int64_t invitedId = 0;
    std::int64_t unitId = 0;
    std::string name;
    std::int32_t type = 0;
    std::int32_t orgType = 0;
    std::int64_t createTime = 0;
};

// The group area's lasting state, in tables of its own beside the server's
// store (qun_groups, qun_members, qun_invited): the groups of every
// organisation, their members and invited units. The message area reads
// the current members of a group from here. Seeded once from the fixtures'
// "groups" section. State queue only.
//
// Every change is stamped with a time no other change has (later than every
// stamp before it): a user's groups are synchronised in stamp order, so one
// number says where a batch ends.
class TqDevGroupStore {
public:
    // The user ids of the members made up for the fixtures' large groups:
    // beyond every user's, as they are no users of the server.
    static constexpr std::int64_t kMadeUpUserIds = 900000;

    // Creates the tables when they are missing and, then, seeds them.
    static std::unique_ptr<TqDevGroupStore> open(TqDevStore& store,
                                                 const std::filesystem::path& fixtures,
                                                 std::string& error);
    ~TqDevGroupStore();

    // A new change stamp: now, or just after the last one.
    std::int64_t stamp();
    // Makes sure later stamps lie after `time`.
    void reserveUntil(std::int64_t time);
    std::int64_t lastStamp() const { return lastStamp_; }

    std::optional<TqDevGroup> group(std::int64_t orgId, std::int64_t qunId);
    std::vector<TqDevGroup> groups(std::int64_t orgId);
    std::int64_t nextQunId(std::int64_t orgId);
    bool putGroup(const TqDevGroup& group);

    // In list order (sequence, then entry); removed ones only when asked.
    std::vector<TqDevGroupMember> members(std::int64_t orgId, std::int64_t qunId,
                                          bool withRemoved = false);
    std::optional<TqDevGroupMember> member(std::int64_t orgId, std::int64_t qunId,
                                           const std::string& userUniId);
    std::int64_t memberCount(std::int64_t orgId, std::int64_t qunId);
    bool putMember(const TqDevGroupMember& member);

    std::vector<TqDevInvitedUnit> invited(std::int64_t orgId, std::int64_t qunId);
    bool addInvited(std::int64_t orgId, std::int64_t qunId, const TqDevInvitedUnit& unit);

    // One change of a user's groups for the synchronisation.
    struct Change {
        std::int64_t qunId = 0;
        std::int64_t changed = 0;
        bool removed = false;  // left, removed or dismissed
        std::int64_t enterTime = 0;
    };
    // The user's groups changed after `after`, in stamp order, at most `limit`.
    std::vector<Change> changesFor(std::int64_t orgId, std::int64_t userId, std::int64_t after,
                                   std::int64_t limit);

private:
    explicit TqDevGroupStore(TqDevStore& store);
    // Throws on a bad fixture.
    void seed(const nlohmann::ordered_json& groups);

    TqDevStore& store_;
    std::int64_t lastStamp_ = 0;
};

// A user of the organisation as a group member: name, company, position and
// department path from the organisation tree; nothing for someone outside it.
std::optional<TqDevGroupMember> tqDevMemberOf(TqDevStore& store, const TqDevOrg& org,
                                              std::int64_t userId);
// The users of an organisation unit and of the units below it.
std::vector<std::int64_t> tqDevUsersInUnit(TqDevStore& store, const TqDevOrg& org,
                                           std::int64_t unitId);
