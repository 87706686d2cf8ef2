#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Business/Group/TqGroupStore.h"
#include "Business/TqBaseBus.h"
#include "TqProtocol/Group/TqGroupResponses.h"
#include "TqProtocol/Group/TqModelGroup.h"

class LocalOrganization;
class TqPlatMgr;
class TqServiceManager;
struct TqParamGroupCreateQun;

// The business object of groups. Created eighth by the business manager.
//
// Its store side (TqGroupStore, reached through store()) keeps
// each organisation's group tables in step with the server: the eight group
// pushes, registered with the dispatcher when the bus is made, write
// through it, as do the answers of the requests below, the synchronisation
// of groups and the removal of a group conversation.
//
// Its request side: the group operations of the windows, each on the
// service queue through the group service with the organisation's domain;
// a successful answer's change is stored on the answer's queue before the
// caller's completion runs, once, on the main queue, whatever the state
// code. The member reads are local, on the service queue.
class TqGroupBus final : public TqBaseBus {
public:
    template <class T>
    using ValueCallback = std::function<void(T)>;
    using MembersCallback = ValueCallback<std::vector<TqModelGroupMember>>;
    using MemberCallback = ValueCallback<std::optional<TqModelGroupMember>>;
    using QueryMemberCallback =
        std::function<void(std::optional<TqModelGroupMember> member, std::int32_t stateCode,
                           std::optional<std::string> stateDesc)>;

    TqGroupBus(TqServiceManager& serviceManager, TqPlatMgr& platMgr,
               TqGroupStore::OwnUserLookup ownUser);
    ~TqGroupBus() override;

    // The store side: the one road by which group data reaches the store
    // (synchronous; see TqGroupStore).
    const TqGroupStore& store() const;

    // --- Server operations ---
    // The own member's do-not-disturb value (1 on, 0 off), then
    // "NFCModifyGroupMembers" with a member holding only it.
    void modifyGroupMute(std::int64_t mute, const std::string& dialogId,
                         const std::shared_ptr<LocalOrganization>& org,
                         TqRespCallback<TqRespDataBase> cb);
    // Both remove the group locally on success.
    void dismissGroup(const std::string& dialogId, const std::shared_ptr<LocalOrganization>& org,
                      TqRespCallback<TqRespDataBase> cb);
    void exitGroup(const std::string& dialogId, const std::shared_ptr<LocalOrganization>& org,
                   TqRespCallback<TqRespDataBase> cb);
    void createGroupByParam(const TqParamGroupCreateQun& param,
                            const std::shared_ptr<LocalOrganization>& org,
                            TqRespCallback<TqRespGroupCreateQun> cb);
    void addGroupMembers(std::vector<std::string> userUniIds,
                         std::optional<std::vector<TqModelQunInvitedGroup>> invitedGroups,
                         const std::string& groupDialogId,
                         std::optional<std::vector<std::string>> orgMemberSearchConditions,
                         const std::shared_ptr<LocalOrganization>& org,
                         TqRespCallback<TqRespGroupAddMember> cb);
    // Marks each removed member's row; posts nothing.
    void removeGroupMembers(std::vector<std::string> userUniIds, const std::string& dialogId,
                            const std::shared_ptr<LocalOrganization>& org,
                            TqRespCallback<TqRespGroupRemoveMember> cb);
    // Stored with type "groupSetting".
    void modifyGroupInfo(const TqModelGroup& group, const std::shared_ptr<LocalOrganization>& org,
                         TqRespCallback<TqRespGroupModifyInfo> cb);
    // `userUniIdList` is the complete set of managers afterwards.
    void setQunManager(const std::string& dialogId, std::vector<std::string> userUniIdList,
                       const std::shared_ptr<LocalOrganization>& org,
                       TqRespCallback<TqRespGroupSetManager> cb);
    void gagQunMembers(const std::string& dialogId, std::vector<std::string> userUniIds,
                       const std::shared_ptr<LocalOrganization>& org,
                       TqRespCallback<TqRespGroupGagMembers> cb);
    void transferQunOwner(const std::string& dialogId, const std::string& newOwnerUserUniId,
                          const std::shared_ptr<LocalOrganization>& org,
                          TqRespCallback<TqRespGroupTransferOwner> cb);

    // --- Local reads ---
    // The current members in display order: the own member first, the
    // creator next, then by sequence (non-zero first, smaller first) and by
    // name as a file browser orders names.
    void groupMembersByDialogId(const std::string& dialogId,
                                const std::shared_ptr<LocalOrganization>& org, MembersCallback cb);
    // Broadcast groups (mode 1 or 2) answer the server's figure at once;
    // any other group is counted in the store and the count is written into
    // `group` (on the main queue, before `cb`).
    void countGroupMembersByGroup(const std::shared_ptr<TqModelGroup>& group,
                                  const std::string& dialogId,
                                  const std::shared_ptr<LocalOrganization>& org,
                                  ValueCallback<std::int64_t> cb);
    // The counts of several groups at once, by dialog id: broadcast groups
    // their own figure, every other group its stored members (0 without
    // any) from one grouped read of the store. Nothing of the groups is
    // written.
    void countGroupMembersByGroups(const std::vector<TqModelGroup>& groups,
                                   const std::shared_ptr<LocalOrganization>& org,
                                   ValueCallback<std::map<std::string, std::int64_t>> cb);
    // By name for a Chinese keyword, else by pinyin.
    void searchGroupMembers(const std::string& dialogId, const std::string& keyword,
                            const std::shared_ptr<LocalOrganization>& org, MembersCallback cb);
    void groupInfoByDialogId(const std::string& dialogId,
                             const std::shared_ptr<LocalOrganization>& org,
                             ValueCallback<std::optional<TqModelGroup>> cb);

    // --- Member lookups and the group list ---
    // From the store when stored (a former member too), else from the server.
    void groupMemberByUserUniId(const std::string& userUniId, const std::string& dialogId,
                                const std::shared_ptr<LocalOrganization>& org, MemberCallback cb);
    // Asks the server from the caller's queue; a member that comes back is
    // stored.
    void queryQunMember(const std::string& userUniId, const std::string& dialogId,
                        const std::shared_ptr<LocalOrganization>& org, QueryMemberCallback cb);
    // Fetches and stores the groups of the dialog ids, one request per
    // group domain. A group a well-formed answer leaves out is removed
    // locally (see the .cpp for when). `cb` may be empty; given, it runs
    // once: with the single domain's answer, or with the groups of every
    // domain once all have answered.
    void queryQunListWithDialogIds(const std::vector<std::string>& dialogIds,
                                   const std::shared_ptr<LocalOrganization>& org,
                                   TqRespCallback<TqRespQueryQunListRequest> cb = {});

    // The member order of groupMembersByDialogId, for `ownUserUniId`.
    static std::vector<TqModelGroupMember> displayOrder(std::vector<TqModelGroupMember> members,
                                                        const std::optional<std::string>& own);

private:
    struct State;
    void registNotifyBlock(TqServiceManager& serviceManager);

    std::shared_ptr<State> state_;
};
