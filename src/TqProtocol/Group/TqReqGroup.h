#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TqProtocol/Base/TqGroupServiceProtocol.h"
#include "TqProtocol/Base/TqService.h"
#include "TqProtocol/Group/TqGroupResponses.h"
#include "TqProtocol/Group/TqModelGroup.h"

class TqServiceManager;

// What a new group is made of; a record of its own, never sent as it is.
struct TqParamGroupCreateQun {
    std::optional<std::string> name;
    // The paid account the group is created under, if any.
    std::int32_t accountType = 0;
    std::optional<std::string> payAccount;
    // 3: shown as an ordinary group.
    std::int32_t mode = 3;
    std::optional<std::vector<TqModelQunInvitedGroup>> invitedGroups;
    // The members' user ids (the creator's own among them).
    std::optional<std::vector<std::string>> userUniIdList;
};

// The protocol service of the group area: fourteen operations, each one
// request of TqGroupPackets.h on the organisation's session connection and
// its typed answer (see TqService for the pattern: -13 at once without a
// route, otherwise exactly once on the protocol-response queue). It keeps
// no state: batching and storing are its callers' work.
//
// `org` is the domain of the organisation whose connection carries the
// request; `groupDomain` the domain that keeps the group (where it is
// empty the organisation's own goes). An operation on a group dialog id
// refuses a dialog id that names no group at once, on the caller's
// thread, with kStateNotGroupDialog, and sends nothing.
class TqReqGroup final : public TqService, public TqGroupServiceProtocol {
public:
    static constexpr std::string_view getName() { return "TqReqGroup"; }
    std::string_view serviceName() const override { return getName(); }

    static constexpr std::int32_t kStateNotGroupDialog = -30;
    static constexpr const char* kStateNotGroupDialogText = "不是群会话";

    explicit TqReqGroup(std::shared_ptr<TqServiceTransport> transport);
    ~TqReqGroup() override;

    // Makes the service over the manager's transport and registers it and
    // the eight group notification classes under their command codes.
    static void registerWith(TqServiceManager& manager);

    // 4106: one batch of at most `batchSize` groups changed since
    // `lastSynchTime`, continuing after `beginTime` and `maxId`; the server
    // may decide the end (serverBatchSize 1).
    void querySyncGroup(std::uint64_t lastSynchTime, std::int32_t batchSize,
                        std::uint64_t beginTime, std::uint64_t maxId, const std::string& org,
                        TqRespCallback<TqRespSyncGroup> cb);
    // 9109: the user's mute setting of the group (1 muted, 0 not).
    void modifyGroupMute(std::int64_t mute, const std::string& dialogId, const std::string& org,
                         TqRespCallback<TqRespDataBase> cb);
    // 9106 and 9103.
    void dismissGroup(const std::string& dialogId, const std::string& org,
                      TqRespCallback<TqRespDataBase> cb);
    void exitGroup(const std::string& dialogId, const std::string& org,
                   TqRespCallback<TqRespDataBase> cb);
    // 9101, in the organisation's own domain.
    void createGroupByParam(const TqParamGroupCreateQun& param, const std::string& org,
                            TqRespCallback<TqRespGroupCreateQun> cb);
    // 9102: users and whole units join; the search conditions are passed on
    // as given (callers give none).
    void addGroupMembers(std::vector<std::string> userUniIds,
                         std::optional<std::vector<TqModelQunInvitedGroup>> invitedGroups,
                         std::int64_t groupId, const std::string& groupDomain,
                         std::optional<std::vector<std::string>> orgMemberSearchConditions,
                         const std::string& org, TqRespCallback<TqRespGroupAddMember> cb);
    // 9104.
    void removeGroupMembers(std::vector<std::string> userUniIds, std::int64_t groupId,
                            const std::string& groupDomain, const std::string& org,
                            TqRespCallback<TqRespGroupRemoveMember> cb);
    // 9105: the group's new data (a copySimpleGroup copy: no members).
    void ModifyGroupInfo(const TqModelGroup& group, const std::string& groupDomain,
                         const std::string& org, TqRespCallback<TqRespGroupModifyInfo> cb);
    // 9112.
    void queryQunMembers(std::vector<std::string> userUniIds, std::int64_t groupId,
                         const std::string& groupDomain, const std::string& org,
                         TqRespCallback<TqRespQueryQunMembers> cb);
    // 9110: the complete set of assistants after the change.
    void setQunManager(std::vector<std::string> userUniIds, std::int64_t groupId,
                       const std::string& groupDomain, const std::string& org,
                       TqRespCallback<TqRespGroupSetManager> cb);
    // 9118: the members to silence.
    void gagQunMembers(std::vector<std::string> userUniIds, std::int64_t groupId,
                       const std::string& groupDomain, const std::string& org,
                       TqRespCallback<TqRespGroupGagMembers> cb);
    // 9120.
    void transferQunOwner(const std::string& newOwnerUserUniId, std::int64_t groupId,
                          const std::string& groupDomain, const std::string& org,
                          TqRespCallback<TqRespGroupTransferOwner> cb);
    // 9130: the readers of a group message.
    void queryMessageReadStatusDetail(std::int64_t serverId, const std::string& groupDomain,
                                      const std::string& org,
                                      TqRespCallback<TqRespQueryMessageReadStatusDetail> cb);
    // 9123: groups of one domain by id.
    void queryQunListWithIds(std::vector<std::int64_t> groupIds, const std::string& groupDomain,
                             const std::string& org, TqRespCallback<TqRespQueryQunListRequest> cb);

    // What the synchronisation asks, answered with TqRespSyncGroup.
    void querySyncGroup(std::uint64_t lastSynchTime, std::int32_t batchSize,
                        std::uint64_t beginTime, std::uint64_t maxId, const std::string& domain,
                        TqRespCallback<TqRespSyncGroupBase> cb) override;

private:
    // Sends a package that names the group of a dialog id.
    template <class Package>
    void sendForDialog(std::shared_ptr<Package> package, const std::string& dialogId,
                       const std::string& org, TqRespCallback<TqRespDataBase> cb);
};
