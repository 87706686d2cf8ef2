/*
 * Turns each group operation into one request package and hands it to the base service, which
 * finds the organisation's route, sends the package and delivers the typed answer. Operations
 * given a group id fill the package and go through request(); those given a dialog id go through
 * sendForDialog(), which first extracts the id and domain from it. Registration adds the service
 * and its notification types to the manager. Nothing is remembered between calls, so callers keep
 * paging positions and results themselves.
 */
#include "TqProtocol/Group/TqReqGroup.h"

#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Group/TqGroupNotifications.h"
#include "TqProtocol/Group/TqGroupPackets.h"
#include "TqProtocol/ProtocolNotify/TqPtclNotifyDispatch.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/ObjectFastJson.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

// The group's domain goes with the package; an empty one leaves the
// organisation's to the socket pool.
void setGroupDomain(TqRequestPackage& package, const std::string& groupDomain) {
    // Left unset rather than set to an empty string, so that the fallback can apply.
    if (!groupDomain.empty()) {
        package.recordDomain = groupDomain;
    }
}

// Builds the package for operations that consist of a group and a list of users. It fits package
// types that have both qunId and userUniIdList; the silencing request names its list differently
// and is therefore filled by hand.
template <class Package>
std::shared_ptr<Package> groupUsers(std::vector<std::string> userUniIds, std::int64_t groupId,
                                    const std::string& groupDomain) {
    auto package = std::make_shared<Package>();
    package->qunId = static_cast<std::uint64_t>(groupId);
    package->userUniIdList = std::move(userUniIds);
    setGroupDomain(*package, groupDomain);
    return package;
}

}  // namespace

TqReqGroup::TqReqGroup(std::shared_ptr<TqServiceTransport> transport)
    : TqService(std::move(transport)) {}

TqReqGroup::~TqReqGroup() = default;

// The service shares the manager's transport. Each notification class is registered under its own
// kNotifyType, so the dispatcher can pick the class to build from the type of an incoming
// notification; a new notification class needs a line here too.
void TqReqGroup::registerWith(TqServiceManager& manager) {
    manager.addService(std::make_shared<TqReqGroup>(manager.transport()));
    auto& dispatch = manager.notifyDispatch();
    dispatch.registerNotifyType<TqPtclNotifyCreateQun>(TqPtclNotifyCreateQun::kNotifyType);
    dispatch.registerNotifyType<TqPtclNotifAddQunMember>(TqPtclNotifAddQunMember::kNotifyType);
    dispatch.registerNotifyType<TqPtclNotifyMemberExitQun>(TqPtclNotifyMemberExitQun::kNotifyType);
    dispatch.registerNotifyType<TqPtclNotifyRemoveQunMember>(
        TqPtclNotifyRemoveQunMember::kNotifyType);
    dispatch.registerNotifyType<TqPtclNotifyModifyQun>(TqPtclNotifyModifyQun::kNotifyType);
    dispatch.registerNotifyType<TqPtclNotifyDismissQun>(TqPtclNotifyDismissQun::kNotifyType);
    dispatch.registerNotifyType<TqPtclNotifyModifyQunMember>(
        TqPtclNotifyModifyQunMember::kNotifyType);
    dispatch.registerNotifyType<TqPtclNotifyModifyQunMembers>(
        TqPtclNotifyModifyQunMembers::kNotifyType);
}

// Common path of the mute, dismiss and exit operations. The package arrives with its own data
// filled in, if it has any; the group id and domain are added here.
template <class Package>
void TqReqGroup::sendForDialog(std::shared_ptr<Package> package, const std::string& dialogId,
                               const std::string& org, TqRespCallback<TqRespDataBase> cb) {
    // The route is looked up before the dialog id is examined, so when both are bad the caller
    // hears about the route. routeOrFail gets the callback to report that failure itself, which is
    // why the code below just returns and gives no second answer.
    auto organization = routeOrFail(org, cb);
    if (!organization) {
        return;
    }
    std::string domain;
    // Yields two results: the id as return value and the domain through the reference.
    // "Qun-42@example" stands for group 42 in domain "example".
    const std::uint64_t groupId = CoreUtils::groupIdFromDialogId(dialogId, domain);
    if (groupId == 0) {
        // Group 0 would reach the server as a request about no group.
        TQLOG_ERROR("req group on a dialog that is no group's:%s, %s", dialogId.c_str(),
                    package->jsonObject().cls->name());
        // The callback is optional, so it is tested before the call. It is still intact here
        // because it is moved only into the final send.
        if (cb) {
            cb(TqRespDataBase::createResp<TqRespDataBase>(kStateNotGroupDialog,
                                                          kStateNotGroupDialogText));
        }
        return;
    }
    package->qunId = groupId;
    setGroupDomain(*package, domain);
    // Uses send() with the route already found, where the other operations leave the lookup to
    // request().
    send(std::move(package), organization, std::move(cb));
}

// Asks for a single batch. To continue, the caller calls again with the begin time and highest id
// reached so far; no position is kept here. The unsigned arguments are converted to the signed
// fields of the package, so they must fit into 63 bits.
void TqReqGroup::querySyncGroup(std::uint64_t lastSynchTime, std::int32_t batchSize,
                                std::uint64_t beginTime, std::uint64_t maxId,
                                const std::string& org, TqRespCallback<TqRespSyncGroup> cb) {
    auto package = std::make_shared<TqPtclSyncGroup>();
    package->lastSynchTime = static_cast<std::int64_t>(lastSynchTime);
    package->batchSize = batchSize;
    package->synchBeginTime = static_cast<std::int64_t>(beginTime);
    package->maxServerRecId = static_cast<std::int64_t>(maxId);
    package->serverBatchSize = 1;
    request(std::move(package), org, std::move(cb));
}

// The setting travels as a generic name and value pair whose value is text: mute 1 is sent as "1".
// The number is passed on without a range check.
void TqReqGroup::modifyGroupMute(std::int64_t mute, const std::string& dialogId,
                                 const std::string& org, TqRespCallback<TqRespDataBase> cb) {
    auto package = std::make_shared<TqPtclGroupUpdateData>();
    TqModelDataItem item;
    item.name = "mute";
    item.value = std::to_string(mute);
    package->dataItemList.push_back(std::move(item));
    sendForDialog(std::move(package), dialogId, org, std::move(cb));
}

// The package needs no data of its own; the dialog id supplies everything.
void TqReqGroup::dismissGroup(const std::string& dialogId, const std::string& org,
                              TqRespCallback<TqRespDataBase> cb) {
    sendForDialog(std::make_shared<TqPtclGroupDismiss>(), dialogId, org, std::move(cb));
}

// Built like the dismissal; the package type alone tells the server that just this user leaves.
void TqReqGroup::exitGroup(const std::string& dialogId, const std::string& org,
                           TqRespCallback<TqRespDataBase> cb) {
    sendForDialog(std::make_shared<TqPtclGroupExit>(), dialogId, org, std::move(cb));
}

// No group domain is set, since the group does not exist yet and is created in the organisation's
// own. The parameters are copied, so the caller may reuse its record.
void TqReqGroup::createGroupByParam(const TqParamGroupCreateQun& param, const std::string& org,
                                    TqRespCallback<TqRespGroupCreateQun> cb) {
    auto package = std::make_shared<TqPtclGroupCreateQun>();
    package->name = param.name;
    package->accountType = param.accountType;
    package->payAccount = param.payAccount;
    package->mode = param.mode;
    package->invitedGroups = param.invitedGroups;
    package->userUniIdList = param.userUniIdList;
    request(std::move(package), org, std::move(cb));
}

// The group id goes out as given, because the check for group 0 belongs to the dialog path only.
// Callers must pass the id of a real group. An absent list of units or conditions stays absent in
// the package and is not turned into an empty one.
void TqReqGroup::addGroupMembers(std::vector<std::string> userUniIds,
                                 std::optional<std::vector<TqModelQunInvitedGroup>> invitedGroups,
                                 std::int64_t groupId, const std::string& groupDomain,
                                 std::optional<std::vector<std::string>> orgMemberSearchConditions,
                                 const std::string& org, TqRespCallback<TqRespGroupAddMember> cb) {
    auto package = std::make_shared<TqPtclGroupAddMember>();
    package->qunId = static_cast<std::uint64_t>(groupId);
    package->userUniIdList = std::move(userUniIds);
    package->invitedGroups = std::move(invitedGroups);
    package->orgMemberSearchConditions = std::move(orgMemberSearchConditions);
    setGroupDomain(*package, groupDomain);
    request(std::move(package), org, std::move(cb));
}

void TqReqGroup::removeGroupMembers(std::vector<std::string> userUniIds, std::int64_t groupId,
                                    const std::string& groupDomain, const std::string& org,
                                    TqRespCallback<TqRespGroupRemoveMember> cb) {
    request(groupUsers<TqPtclGroupRemoveMember>(std::move(userUniIds), groupId, groupDomain), org,
            std::move(cb));
}

// The package takes a copy of the whole group, so later changes to the caller's object do not
// reach the request. The group is identified by the id inside that record, which must therefore be
// filled in.
void TqReqGroup::ModifyGroupInfo(const TqModelGroup& group, const std::string& groupDomain,
                                 const std::string& org, TqRespCallback<TqRespGroupModifyInfo> cb) {
    auto package = std::make_shared<TqPtclGroupModifyInfo>();
    package->qun = group;
    setGroupDomain(*package, groupDomain);
    request(std::move(package), org, std::move(cb));
}

void TqReqGroup::queryQunMembers(std::vector<std::string> userUniIds, std::int64_t groupId,
                                 const std::string& groupDomain, const std::string& org,
                                 TqRespCallback<TqRespQueryQunMembers> cb) {
    request(groupUsers<TqPtclQueryQunMembers>(std::move(userUniIds), groupId, groupDomain), org,
            std::move(cb));
}

// The list replaces the present assistants and is not added to them: to add C where A and B are
// assistants, pass A, B and C. Passing C alone would drop the other two.
void TqReqGroup::setQunManager(std::vector<std::string> userUniIds, std::int64_t groupId,
                               const std::string& groupDomain, const std::string& org,
                               TqRespCallback<TqRespGroupSetManager> cb) {
    request(groupUsers<TqPtclGroupSetManager>(std::move(userUniIds), groupId, groupDomain), org,
            std::move(cb));
}

// The list goes into qunMemberUserUniIdList, not the userUniIdList that groupUsers fills.
void TqReqGroup::gagQunMembers(std::vector<std::string> userUniIds, std::int64_t groupId,
                               const std::string& groupDomain, const std::string& org,
                               TqRespCallback<TqRespGroupGagMembers> cb) {
    auto package = std::make_shared<TqPtclGroupGagMembers>();
    package->qunId = static_cast<std::uint64_t>(groupId);
    package->qunMemberUserUniIdList = std::move(userUniIds);
    setGroupDomain(*package, groupDomain);
    request(std::move(package), org, std::move(cb));
}

// Takes exactly one user, the next owner; the present one is not named in the request.
void TqReqGroup::transferQunOwner(const std::string& newOwnerUserUniId, std::int64_t groupId,
                                  const std::string& groupDomain, const std::string& org,
                                  TqRespCallback<TqRespGroupTransferOwner> cb) {
    auto package = std::make_shared<TqPtclGroupTransferOwner>();
    package->qunId = static_cast<std::uint64_t>(groupId);
    package->ownerUserUniId = newOwnerUserUniId;
    setGroupDomain(*package, groupDomain);
    request(std::move(package), org, std::move(cb));
}

// The message is found by its server id alone, without a group id, so the domain has to be that of
// the group the message was sent in.
void TqReqGroup::queryMessageReadStatusDetail(
    std::int64_t serverId, const std::string& groupDomain, const std::string& org,
    TqRespCallback<TqRespQueryMessageReadStatusDetail> cb) {
    auto package = std::make_shared<TqPtclQueryMessageReadStatusDetail>();
    package->userMessageId = serverId;
    setGroupDomain(*package, groupDomain);
    request(std::move(package), org, std::move(cb));
}

// One domain covers the whole list. Groups kept in different domains need one call per domain.
void TqReqGroup::queryQunListWithIds(std::vector<std::int64_t> groupIds,
                                     const std::string& groupDomain, const std::string& org,
                                     TqRespCallback<TqRespQueryQunListRequest> cb) {
    auto package = std::make_shared<TqPtclQueryQunListRequest>();
    package->qunIdList = std::move(groupIds);
    package->type = 0;
    setGroupDomain(*package, groupDomain);
    request(std::move(package), org, std::move(cb));
}

// The synchronisation's view: the same operation, its answer handed on as
// the base class it reads.
void TqReqGroup::querySyncGroup(std::uint64_t lastSynchTime, std::int32_t batchSize,
                                std::uint64_t beginTime, std::uint64_t maxId,
                                const std::string& domain, TqRespCallback<TqRespSyncGroupBase> cb) {
    // The explicit callback type selects the other overload. Passing cb as it is would match this
    // function again and recurse without end. The wrapping works because a TqRespSyncGroup answer
    // can be handed to a callback that expects its base class.
    querySyncGroup(lastSynchTime, batchSize, beginTime, maxId, domain,
                   TqRespCallback<TqRespSyncGroup>(std::move(cb)));
}
