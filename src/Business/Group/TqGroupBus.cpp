/*
 * Keeps the local group tables in step with the server. An operation sends its request and, on
 * success, most of them write the outcome through State; the pushes registered by the constructor
 * write through the same store. Work that outlasts a call holds the shared State, not the bus.
 * Local reads run on the service queue and answer on the main queue. Two lookups go further: a
 * member that is not stored is asked of the server, and the group-list query stores the groups it
 * gets and removes those that a complete answer leaves out.
 */
#include "Business/Group/TqGroupBus.h"

#include <algorithm>
#include <mutex>
#include <numeric>
#include <set>
#include <utility>

#include "Business/Organization/LocalOrganization.h"
#include "Business/TqBusStoredRequest.h"
#include "Business/TqBuzEvents.h"
#include "TqDB/Group/TqDBGroup.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Categories/StringCompare.h"
#include "TqProtocol/Group/TqGroupNotifications.h"
#include "TqProtocol/Group/TqReqGroup.h"
#include "TqProtocol/ProtocolNotify/TqPtclNotifyProtocol.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqNotification.h"
#include "TqProtocol/Util/TqQueue.h"

namespace {

// Lists in pushes and answers may be unset; an empty one lets the callers go on without a case of
// their own.
template <class T>
std::vector<T> orEmpty(const std::optional<std::vector<T>>& values) {
    return values.value_or(std::vector<T>{});
}

// Pushes name a group by number and record domain, while the store works on dialog ids; this makes
// the one from the other. In addGroupMembers a parameter of the same name hides this function.
std::string groupDialogId(std::uint64_t qunId, const std::optional<std::string>& recordDomain) {
    return CoreUtils::dialogIdWithGroupId(qunId, recordDomain.value_or(""));
}

// The group domain a dialog id names ("" for none).
std::string groupDomainOf(const std::string& dialogId, std::uint64_t* groupId = nullptr) {
    std::string domain;
    const auto id = CoreUtils::groupIdFromDialogId(dialogId, domain);
    if (groupId) {
        *groupId = id;
    }
    // Id 0 means the dialog is no group. The domain is then blanked whatever the parser left in
    // it, and `groupId`, if asked for, is 0, so callers can test either one.
    return id == 0 ? std::string() : domain;
}

}  // namespace

// What outlives a call: the registry and the service manager (both live as
// long as the process) and the store, shared with the push handlers.
struct TqGroupBus::State {
    TqServiceManager& serviceManager;
    TqPlatMgr& platMgr;
    TqGroupStore store;

    // The result can be null, so queryMember and queryQunList test it before use.
    std::shared_ptr<TqReqGroup> service() const { return serviceManager.findService<TqReqGroup>(); }

    // The open store's group table of the domain and its platform (held
    // while the table is used), or nothing.
    std::pair<std::shared_ptr<TqPlatform>, TqDBGroup*> groups(const std::string& domain) const {
        // The table comes as a raw pointer. Callers therefore bind both halves, as in `auto
        // [platform, groups]`, even when they use only the second: dropping the platform would
        // give up the hold on it while the table is in use.
        auto platform = platMgr.platformWithDomain(domain);
        auto* table = platform ? platform->dbWithClass<TqDBGroup>() : nullptr;
        // A domain without a platform and a platform without the table end alike, with a null
        // second half, which is what callers must test.
        if (!table) {
            TQLOG_WARN("group table of %s not open", domain.c_str());
        }
        return {std::move(platform), table};
    }

    // A server operation through the group service: `store(state,
    // response, domain)` on a successful answer (see tqBusStoredRequest).
    template <class Response, class Call, class Store>
    static void request(const std::shared_ptr<State>& self,
                        const std::shared_ptr<LocalOrganization>& org, const char* operation,
                        TqRespCallback<Response> cb, Call call, Store store) {
        // The closure owns a share of the State, so the store step still has a valid one when the
        // answer comes after the bus is gone.
        tqBusStoredRequest(
            self->service(), org, operation, std::move(cb), std::move(call),
            [self, store = std::move(store)](const Response& response, const std::string& domain) {
                store(*self, response, domain);
            });
    }

    // The server's record of one member, stored when it comes (on the
    // caller's queue).
    static void queryMember(const std::shared_ptr<State>& self, const std::string& userUniId,
                            const std::string& dialogId,
                            const std::shared_ptr<LocalOrganization>& org, QueryMemberCallback cb);
    // The group list of one call (see queryQunListWithDialogIds).
    static void queryQunList(const std::shared_ptr<State>& self,
                             const std::vector<std::string>& dialogIds,
                             const std::shared_ptr<LocalOrganization>& org,
                             TqRespCallback<TqRespQueryQunListRequest> cb);
    // Removes the asked groups of `groupDomain` that a well-formed answer
    // left out.
    void pruneGroups(const TqRespQueryQunListRequest& response,
                     const std::vector<std::int64_t>& asked, const std::string& groupDomain,
                     const std::string& domain) const;

    // Runs `read` on the group table and answers with its result. `fallback` takes its place when
    // there is no organisation or the table is not open, so the caller cannot tell that from a
    // read that found nothing. Callers spell out T because it cannot be deduced from a braced
    // fallback such as {}.
    template <class T, class Read>
    static void read(const std::shared_ptr<State>& self,
                     const std::shared_ptr<LocalOrganization>& org, std::function<void(T)> cb,
                     T fallback, Read read) {
        if (!org) {
            answerOnMain(cb, std::move(fallback));
            return;
        }
        // Only the domain is taken along, not the organisation. The closure is mutable so that the
        // fallback can be moved out and a reader may change its own captures, as
        // countGroupMembersByGroups does.
        TqQueue::dispatchOnServiceQueue([self, domain = org->domain(), cb = std::move(cb),
                                         fallback = std::move(fallback),
                                         read = std::move(read)]() mutable {
            auto [platform, table] = self->groups(domain);
            // The read happens here on the service queue, with `platform` still in scope; only the
            // delivery goes to the main queue.
            answerOnMain(cb, table ? read(*table) : std::move(fallback));
        });
    }
};

TqGroupBus::TqGroupBus(TqServiceManager& serviceManager, TqPlatMgr& platMgr,
                       TqGroupStore::OwnUserLookup ownUser)
    : state_(std::make_shared<State>(
          State{serviceManager, platMgr, TqGroupStore(platMgr, std::move(ownUser))})) {
    // Comes last because the handlers copy `state_`, which must exist by then.
    registNotifyBlock(serviceManager);
}

TqGroupBus::~TqGroupBus() = default;

// --- Pushes ------------------------------------------------------------------------

void TqGroupBus::registNotifyBlock(TqServiceManager& serviceManager) {
    auto& dispatcher = serviceManager.getPtclNotifyProtocol();
    // The handlers hold the state, not the bus: the dispatcher may outlive it.
    const std::shared_ptr<State> state = state_;
    // Each works on the domain the push arrived on, not the group's. A push
    // whose store failed stays unacknowledged: the server sends it again.
    dispatcher.registerPtclNotifyBlock<TqPtclNotifyCreateQun>(
        [state](const std::string& domain, const auto& push) {
            // A push without a group leaves the flag untouched, as there is nothing to store that
            // could fail.
            if (push->qun) {
                push->withholdAcknowledgement = !state->store.dealAddGroups({*push->qun}, domain);
            }
        });
    dispatcher.registerPtclNotifyBlock<TqPtclNotifAddQunMember>(
        [state](const std::string& domain, const auto& push) {
            // The store methods return true on success, hence the negation: a false result sets
            // the flag that holds back the acknowledgement. Added and changed members take this
            // same path.
            push->withholdAcknowledgement = !state->store.dealModifyQunMembers(
                orEmpty(push->qunMembers), groupDialogId(push->qunId, push->recordDomain), domain);
        });
    dispatcher.registerPtclNotifyBlock<TqPtclNotifyMemberExitQun>(
        [state](const std::string& domain, const auto& push) {
            // A member who left and one who was removed are the same to the store; the two pushes
            // differ only in the field that lists the ids.
            push->withholdAcknowledgement = !state->store.dealRemoveQunMembers(
                orEmpty(push->userUniIds), groupDialogId(push->qunId, push->recordDomain), domain);
        });
    dispatcher.registerPtclNotifyBlock<TqPtclNotifyRemoveQunMember>(
        [state](const std::string& domain, const auto& push) {
            push->withholdAcknowledgement = !state->store.dealRemoveQunMembers(
                orEmpty(push->removedUserUniIds), groupDialogId(push->qunId, push->recordDomain),
                domain);
        });
    dispatcher.registerPtclNotifyBlock<TqPtclNotifyModifyQun>([state](const std::string& domain,
                                                                      const auto& push) {
        if (push->qun) {
            // No setting type is given here, while modifyGroupInfo passes kGroupSettingType.
            push->withholdAcknowledgement = !state->store.dealUpdateGroup(*push->qun, domain, {});
        }
    });
    dispatcher.registerPtclNotifyBlock<TqPtclNotifyDismissQun>(
        [state](const std::string& domain, const auto& push) {
            // The same local step as after the user's own dismissGroup or exitGroup: the whole
            // group goes.
            push->withholdAcknowledgement = !state->store.dealRemoveGroups(
                {groupDialogId(push->qunId, push->recordDomain)}, domain);
        });
    dispatcher.registerPtclNotifyBlock<TqPtclNotifyModifyQunMember>(
        [state](const std::string& domain, const auto& push) {
            // The single member is wrapped in a list, so one store method serves both forms of
            // this push.
            push->withholdAcknowledgement = !state->store.dealModifyQunMembers(
                {push->qunMember}, groupDialogId(push->qunId, push->recordDomain), domain);
        });
    dispatcher.registerPtclNotifyBlock<TqPtclNotifyModifyQunMembers>(
        [state](const std::string& domain, const auto& push) {
            push->withholdAcknowledgement = !state->store.dealModifyQunMembers(
                orEmpty(push->qunMembers), groupDialogId(push->qunId, push->recordDomain), domain);
        });
}

// --- The store ---------------------------------------------------------------------

const TqGroupStore& TqGroupBus::store() const { return state_->store; }

// --- Server operations -------------------------------------------------------------

void TqGroupBus::modifyGroupMute(std::int64_t mute, const std::string& dialogId,
                                 const std::shared_ptr<LocalOrganization>& org,
                                 TqRespCallback<TqRespDataBase> cb) {
    // Read now rather than when the answer comes, so the change is applied to the account that
    // asked.
    const auto own = org ? org->userUniId() : std::nullopt;
    State::request(
        state_, org, "modifyGroupMute", std::move(cb),
        [=](TqReqGroup& service, const std::string& domain, auto answer) {
            service.modifyGroupMute(mute, dialogId, domain, std::move(answer));
        },
        [=](State& state, const TqRespDataBase&, const std::string& domain) {
            // Without an open table the row is skipped, but the event below is still posted. The
            // row is written before the event, so a listener that reads the table in response
            // finds the new value.
            if (auto [platform, groups] = state.groups(domain); groups) {
                groups->updateGroupMemberForbidSmsDown(static_cast<std::int32_t>(mute),
                                                       own.value_or(""), dialogId);
            }
            // Only the three fields set here have meaning; listeners must not take this for the
            // member's full record.
            TqModelGroupMember member;
            member.forbidSmsDown = static_cast<std::int32_t>(mute);
            member.dialogId = dialogId;
            member.userUniId = own;
            TqNotification::post(domain, TqModifyGroupMembersEvent{dialogId, {std::move(member)}});
        });
}

void TqGroupBus::dismissGroup(const std::string& dialogId,
                              const std::shared_ptr<LocalOrganization>& org,
                              TqRespCallback<TqRespDataBase> cb) {
    State::request(
        state_, org, "dismissGroup", std::move(cb),
        [=](TqReqGroup& service, const std::string& domain, auto answer) {
            service.dismissGroup(dialogId, domain, std::move(answer));
        },
        [=](State& state, const TqRespDataBase&, const std::string& domain) {
            // The result is not used, unlike in the push handlers: there is no acknowledgement to
            // hold back. The group is removed only after the server agreed, so a failed request
            // leaves it in place.
            state.store.dealRemoveGroups({dialogId}, domain);
        });
}

void TqGroupBus::exitGroup(const std::string& dialogId,
                           const std::shared_ptr<LocalOrganization>& org,
                           TqRespCallback<TqRespDataBase> cb) {
    State::request(
        state_, org, "exitGroup", std::move(cb),
        [=](TqReqGroup& service, const std::string& domain, auto answer) {
            service.exitGroup(dialogId, domain, std::move(answer));
        },
        [=](State& state, const TqRespDataBase&, const std::string& domain) {
            // Leaving has the same local effect as dismissing, since the group is no longer the
            // user's either way; only the server operation differs.
            state.store.dealRemoveGroups({dialogId}, domain);
        });
}

void TqGroupBus::createGroupByParam(const TqParamGroupCreateQun& param,
                                    const std::shared_ptr<LocalOrganization>& org,
                                    TqRespCallback<TqRespGroupCreateQun> cb) {
    State::request(
        state_, org, "createGroupByParam", std::move(cb),
        [=](TqReqGroup& service, const std::string& domain, auto answer) {
            service.createGroupByParam(param, domain, std::move(answer));
        },
        [](State& state, const TqRespGroupCreateQun& response, const std::string& domain) {
            // What is stored is the group the server describes, not the caller's parameters. A
            // successful answer without one stores nothing.
            if (response.qun) {
                state.store.dealAddGroups({*response.qun}, domain);
            }
        });
}

void TqGroupBus::addGroupMembers(std::vector<std::string> userUniIds,
                                 std::optional<std::vector<TqModelQunInvitedGroup>> invitedGroups,
                                 const std::string& groupDialogId,
                                 std::optional<std::vector<std::string>> orgMemberSearchConditions,
                                 const std::shared_ptr<LocalOrganization>& org,
                                 TqRespCallback<TqRespGroupAddMember> cb) {
    std::uint64_t groupId = 0;
    // Two domains are in play: `groupDomain` is the one in the dialog id and tells the server
    // which group is meant, while `domain` is the account's and selects the local store. A dialog
    // id that names no group is sent as group 0 with an empty domain. The other member operations
    // follow the same scheme.
    const std::string groupDomain = groupDomainOf(groupDialogId, &groupId);
    State::request(
        state_, org, "addGroupMembers", std::move(cb),
        [=](TqReqGroup& service, const std::string& domain, auto answer) {
            service.addGroupMembers(userUniIds, invitedGroups, static_cast<std::int64_t>(groupId),
                                    groupDomain, orgMemberSearchConditions, domain,
                                    std::move(answer));
        },
        [=](State& state, const TqRespGroupAddMember& response, const std::string& domain) {
            // The members come from the answer, not from `userUniIds`: invited groups and search
            // conditions are sent as well, so the request alone does not tell who joined.
            state.store.dealModifyQunMembers(orEmpty(response.qunMembers), groupDialogId, domain);
        });
}

void TqGroupBus::removeGroupMembers(std::vector<std::string> userUniIds,
                                    const std::string& dialogId,
                                    const std::shared_ptr<LocalOrganization>& org,
                                    TqRespCallback<TqRespGroupRemoveMember> cb) {
    std::uint64_t groupId = 0;
    const std::string groupDomain = groupDomainOf(dialogId, &groupId);
    State::request(
        state_, org, "removeGroupMembers", std::move(cb),
        [=](TqReqGroup& service, const std::string& domain, auto answer) {
            service.removeGroupMembers(userUniIds, static_cast<std::int64_t>(groupId), groupDomain,
                                       domain, std::move(answer));
        },
        [=](State& state, const TqRespGroupRemoveMember&, const std::string& domain) {
            // The answer itself is not read; the rows of the ids that were asked are removed one
            // by one. If the table is not open, nothing is removed.
            if (auto [platform, groups] = state.groups(domain); groups) {
                for (const auto& userUniId : userUniIds) {
                    groups->removeGroupMemberByUserUniId(userUniId, dialogId);
                }
            }
        });
}

void TqGroupBus::modifyGroupInfo(const TqModelGroup& group,
                                 const std::shared_ptr<LocalOrganization>& org,
                                 TqRespCallback<TqRespGroupModifyInfo> cb) {
    const std::string groupDomain = groupDomainOf(group.dialogId.value_or(""));
    State::request(
        state_, org, "modifyGroupInfo", std::move(cb),
        [=](TqReqGroup& service, const std::string& domain, auto answer) {
            service.ModifyGroupInfo(group, groupDomain, domain, std::move(answer));
        },
        [=](State& state, const TqRespGroupModifyInfo&, const std::string& domain) {
            // Writes the caller's group, not one from the answer, so the fields sent and the
            // fields stored come from the same object. kGroupSettingType marks the update as one
            // of settings.
            state.store.dealUpdateGroup(group, domain, kGroupSettingType);
        });
}

void TqGroupBus::setQunManager(const std::string& dialogId, std::vector<std::string> userUniIdList,
                               const std::shared_ptr<LocalOrganization>& org,
                               TqRespCallback<TqRespGroupSetManager> cb) {
    std::uint64_t groupId = 0;
    const std::string groupDomain = groupDomainOf(dialogId, &groupId);
    State::request(
        state_, org, "setQunManager", std::move(cb),
        [=](TqReqGroup& service, const std::string& domain, auto answer) {
            service.setQunManager(userUniIdList, static_cast<std::int64_t>(groupId), groupDomain,
                                  domain, std::move(answer));
        },
        [=](State& state, const TqRespGroupSetManager&, const std::string& domain) {
            if (auto [platform, groups] = state.groups(domain); groups) {
                // `userUniIdList` is written as the complete set of managers, not as an addition.
                // The clearing must come first, or it could undo the roles just written. For the
                // list {b, c} it clears once and then sets kRoleManager for b and for c; an empty
                // list only clears.
                groups->clearGroupAssistByDialogId(dialogId);
                for (const auto& userUniId : userUniIdList) {
                    groups->updateGroupMemberRoleCode(TqModelGroupMember::kRoleManager, userUniId,
                                                      dialogId);
                }
            }
        });
}

// A success writes nothing locally: the store step is empty, so stored rows stay as they are until
// some other path changes them.
void TqGroupBus::gagQunMembers(const std::string& dialogId, std::vector<std::string> userUniIds,
                               const std::shared_ptr<LocalOrganization>& org,
                               TqRespCallback<TqRespGroupGagMembers> cb) {
    std::uint64_t groupId = 0;
    const std::string groupDomain = groupDomainOf(dialogId, &groupId);
    State::request(
        state_, org, "gagQunMembers", std::move(cb),
        [=](TqReqGroup& service, const std::string& domain, auto answer) {
            service.gagQunMembers(userUniIds, static_cast<std::int64_t>(groupId), groupDomain,
                                  domain, std::move(answer));
        },
        [](State&, const TqRespGroupGagMembers&, const std::string&) {});
}

// As with gagQunMembers, the store step is empty: a successful transfer does not change the
// creator or any role in the local rows here.
void TqGroupBus::transferQunOwner(const std::string& dialogId, const std::string& newOwnerUserUniId,
                                  const std::shared_ptr<LocalOrganization>& org,
                                  TqRespCallback<TqRespGroupTransferOwner> cb) {
    std::uint64_t groupId = 0;
    const std::string groupDomain = groupDomainOf(dialogId, &groupId);
    State::request(
        state_, org, "transferQunOwner", std::move(cb),
        [=](TqReqGroup& service, const std::string& domain, auto answer) {
            service.transferQunOwner(newOwnerUserUniId, static_cast<std::int64_t>(groupId),
                                     groupDomain, domain, std::move(answer));
        },
        [](State&, const TqRespGroupTransferOwner&, const std::string&) {});
}

// --- Local reads -------------------------------------------------------------------

std::vector<TqModelGroupMember> TqGroupBus::displayOrder(std::vector<TqModelGroupMember> members,
                                                         const std::optional<std::string>& own) {
    const tq::LocalizedStandardOrder byName;
    // The sort keys are worked out once per member, because the sort compares each name many
    // times. A member without a name gets the key of an empty string.
    std::vector<std::string> keys;
    keys.reserve(members.size());
    for (const auto& member : members) {
        keys.push_back(byName.sortKey(member.name.value_or("")));
    }
    // Indexes are sorted instead of members, so `members` and `keys` stay aligned while the
    // comparison reads both.
    std::vector<std::size_t> sorted(members.size());
    std::iota(sorted.begin(), sorted.end(), std::size_t{0});
    std::stable_sort(sorted.begin(), sorted.end(), [&](std::size_t i, std::size_t j) {
        const auto a = members[i].sequence;
        const auto b = members[j].sequence;
        // Set sequences come first in rising order, then the members with sequence 0 by name;
        // equal sequences are also ordered by name. Ann 0, Bob 2, Cid 1 and Abe 0 become Cid, Bob,
        // Abe, Ann. Full ties keep the order they came in, because the sort is stable.
        if (a != 0 && b != 0 && a != b) {
            return a < b;
        }
        if ((a != 0) != (b != 0)) {
            return a != 0;
        }
        return keys[i] < keys[j];
    });
    // One pass: the own member to the front, the first creator right after
    // it (or to the front when the user is no member).
    std::vector<TqModelGroupMember> ordered;
    ordered.reserve(members.size());
    bool ownPlaced = false;
    bool creatorPlaced = false;
    for (const std::size_t index : sorted) {
        // Each index occurs once, so moving the member out below is sound, and the sort that
        // needed it has finished.
        auto& member = members[index];
        // This test comes before the creator's, so a user who is the creator is placed once, at
        // the front.
        if (own && !ownPlaced && member.userUniId == own) {
            ordered.insert(ordered.begin(), std::move(member));
            ownPlaced = true;
        } else if (!creatorPlaced && member.isCreator()) {
            // The result does not depend on who is met first. From X, creator, own the list grows
            // as X; creator, X; own, creator, X. From X, own, creator it grows as X; own, X; own,
            // creator, X. Later creators, if there are more, stay in sorted order.
            ordered.insert(ordered.begin() + (ownPlaced ? 1 : 0), std::move(member));
            creatorPlaced = true;
        } else {
            ordered.push_back(std::move(member));
        }
    }
    return ordered;
}

void TqGroupBus::groupMembersByDialogId(const std::string& dialogId,
                                        const std::shared_ptr<LocalOrganization>& org,
                                        MembersCallback cb) {
    const auto own = org ? org->userUniId() : std::nullopt;
    State::read<std::vector<TqModelGroupMember>>(
        state_, org, std::move(cb), {}, [=](TqDBGroup& groups) {
            // The ordering is done on the service queue too, so a large group does not hold up the
            // main queue. Without an organisation or an open table the caller gets an empty list.
            return displayOrder(groups.getGroupMembersByDialogId(dialogId), own);
        });
}

void TqGroupBus::countGroupMembersByGroup(const std::shared_ptr<TqModelGroup>& group,
                                          const std::string& dialogId,
                                          const std::shared_ptr<LocalOrganization>& org,
                                          ValueCallback<std::int64_t> cb) {
    // Answered without the table, so this branch works with no organisation as well.
    if (group && (group->mode == 1 || group->mode == 2)) {
        // Broadcast groups keep no member rows: the server's figure is it.
        answerOnMain(cb, static_cast<std::int64_t>(group->memberCount));
        return;
    }
    State::read<std::int64_t>(
        state_, org,
        [group, cb = std::move(cb)](std::int64_t count) {
            // Runs on the main queue and updates the caller's own group object before `cb` hears
            // the count. This also happens with the fallback 0 when there is no organisation or no
            // open table.
            if (group) {
                group->memberCount = static_cast<std::int32_t>(count);
            }
            if (cb) {
                cb(count);
            }
        },
        0, [=](TqDBGroup& groups) { return groups.getGroupMemberCount(dialogId); });
}

void TqGroupBus::countGroupMembersByGroups(const std::vector<TqModelGroup>& groups,
                                           const std::shared_ptr<LocalOrganization>& org,
                                           ValueCallback<std::map<std::string, std::int64_t>> cb) {
    std::map<std::string, std::int64_t> counts;
    std::vector<std::string> stored;
    for (const TqModelGroup& group : groups) {
        // Groups without a dialog id share the entry under the empty string.
        const std::string dialogId = group.dialogId.value_or(std::string());
        if (group.mode == 1 || group.mode == 2) {
            // Broadcast groups keep no member rows: the server's figure is it.
            counts[dialogId] = group.memberCount;
        } else {
            // Entered at once, so each group asked for has an entry in the answer even if the
            // table cannot be read.
            counts[dialogId] = 0;
            stored.push_back(dialogId);
        }
    }
    if (stored.empty()) {
        answerOnMain(cb, std::move(counts));
        return;
    }
    // `counts` is copied twice: once as the fallback, which still delivers the broadcast figures
    // when the table is not open, and once into the reader, which fills in the rest.
    State::read<std::map<std::string, std::int64_t>>(
        state_, org, std::move(cb), counts,
        [counts, stored = std::move(stored)](TqDBGroup& table) mutable {
            // One query fetches the counts of all groups, and only those asked for are copied.
            // With a broadcast group a of 500, a group b with 12 rows and a group c with none, the
            // answer is a 500, b 12, c 0.
            const auto all = table.getGroupMemberCounts();
            for (const std::string& dialogId : stored) {
                const auto found = all.find(dialogId);
                counts[dialogId] = found != all.end() ? found->second : 0;
            }
            return std::move(counts);
        });
}

void TqGroupBus::searchGroupMembers(const std::string& dialogId, const std::string& keyword,
                                    const std::shared_ptr<LocalOrganization>& org,
                                    MembersCallback cb) {
    State::read<std::vector<TqModelGroupMember>>(
        state_, org, std::move(cb), {}, [=](TqDBGroup& groups) {
            // Only stored rows are searched, not the server. A keyword that isChineseString
            // accepts is matched against names, any other against the pinyin form.
            return CoreUtils::isChineseString(keyword)
                       ? groups.getGroupMemberByNameLike(keyword, dialogId)
                       : groups.getGroupMemberByPinyinNameLike(keyword, dialogId);
        });
}

void TqGroupBus::groupInfoByDialogId(const std::string& dialogId,
                                     const std::shared_ptr<LocalOrganization>& org,
                                     ValueCallback<std::optional<TqModelGroup>> cb) {
    // An empty result means either that the group is not stored or that the table could not be
    // read.
    State::read<std::optional<TqModelGroup>>(
        state_, org, std::move(cb), std::nullopt,
        [=](TqDBGroup& groups) { return groups.getGroupInfoByDialogId(dialogId); });
}

// --- Member lookups ----------------------------------------------------------------

void TqGroupBus::groupMemberByUserUniId(const std::string& userUniId, const std::string& dialogId,
                                        const std::shared_ptr<LocalOrganization>& org,
                                        MemberCallback cb) {
    // Without an id or an organisation neither the table nor the server can be asked, so the
    // answer is no member.
    if (userUniId.empty() || !org) {
        answerOnMain(cb, std::optional<TqModelGroupMember>());
        return;
    }
    dispatchService([state = state_, userUniId, dialogId, org, cb = std::move(cb)]() mutable {
        std::optional<TqModelGroupMember> member;
        // The platform is held only within this block and is let go before the server is asked.
        if (auto [platform, groups] = state->groups(org->domain()); groups) {
            // Whatever its status: a former member is still named.
            member = groups->getGroupMemberByUserUniId(userUniId, dialogId);
        }
        if (member) {
            answerOnMain(cb, std::move(member));
            return;
        }
        // Reached only when no row exists. queryMember stores what it finds, so the next lookup
        // can be answered from the table. The code and text are dropped here: a failed request and
        // an unknown member look the same to this caller, and queryQunMember is the way to tell
        // them apart. It answers on the main queue itself, so `cb` is called directly.
        State::queryMember(state, userUniId, dialogId, org,
                           [cb = std::move(cb)](std::optional<TqModelGroupMember> found,
                                                std::int32_t, std::optional<std::string>) {
                               if (cb) {
                                   cb(std::move(found));
                               }
                           });
    });
}

void TqGroupBus::State::queryMember(const std::shared_ptr<State>& self,
                                    const std::string& userUniId, const std::string& dialogId,
                                    const std::shared_ptr<LocalOrganization>& org,
                                    QueryMemberCallback cb) {
    auto service = self->service();
    // Tested before the service, so an empty id counts as a success without a member and not as an
    // error, even when the service is missing.
    if (userUniId.empty()) {
        answerOnMain(cb, std::optional<TqModelGroupMember>(), tq::kStateSuccess,
                     std::optional<std::string>());
        return;
    }
    // The log names the service if that is missing, otherwise the organisation.
    if (!service || !org) {
        TQLOG_ERROR("queryQunMember without %s", service ? "organisation" : "service");
        answerOnMain(cb, std::optional<TqModelGroupMember>(), tq::kStateNetworkError,
                     std::optional<std::string>());
        return;
    }
    std::uint64_t groupId = 0;
    const std::string groupDomain = groupDomainOf(dialogId, &groupId);
    service->queryQunMembers(
        {userUniId}, static_cast<std::int64_t>(groupId), groupDomain, org->domain(),
        [state = self, dialogId, domain = org->domain(),
         cb = std::move(cb)](std::shared_ptr<TqRespQueryQunMembers> response) mutable {
            std::optional<TqModelGroupMember> member;
            // Each test guards the next, down to front(). One id was asked, so only the first
            // member of the answer is used.
            if (response && response->stateCode == tq::kStateSuccess && response->qunMembers &&
                !response->qunMembers->empty()) {
                member = response->qunMembers->front();
                // The dialog id ties the row to its group, so it is filled in before the row is
                // stored if the server left it out.
                if (!member->dialogId) {
                    member->dialogId = dialogId;
                    TQLOG_ERROR("queryqunmember dialogId:%s, member:%s", dialogId.c_str(),
                                member->name.value_or("").c_str());
                }
                // The table is looked up when the answer comes, not held since the request,
                // because the platform may have been closed in between. If it is not open, the
                // member is still handed to the caller, only not stored.
                if (auto [platform, groups] = state->groups(domain); groups) {
                    groups->addGroupMember(*member);
                }
            }
            // A missing response is reported as a network error. Success with no member is
            // possible too, so callers should look at both values.
            answerOnMain(cb, std::move(member),
                         response ? response->stateCode : tq::kStateNetworkError,
                         response ? response->stateDesc : std::nullopt);
        });
}

void TqGroupBus::queryQunMember(const std::string& userUniId, const std::string& dialogId,
                                const std::shared_ptr<LocalOrganization>& org,
                                QueryMemberCallback cb) {
    State::queryMember(state_, userUniId, dialogId, org, std::move(cb));
}

// --- The group list ----------------------------------------------------------------

namespace {

// The replies of one group-list call for several domains, which arrive
// side by side on the concurrent response queue.
struct QunListCall {
    // Guards `answered` and `collected`. `domainCount` needs no lock: it is set before the first
    // request goes out and only read afterwards.
    std::mutex mutex;
    std::size_t domainCount = 0;
    std::size_t answered = 0;
    std::vector<TqModelGroup> collected;
};

// The group domain of a returned group: its dialog id's, else its record
// domain.
std::string returnedDomain(const TqModelGroup& group) {
    // The dialog id is preferred because the request was grouped by the domain in it, and the
    // answer is compared with that domain.
    const std::string fromDialog = groupDomainOf(group.dialogId.value_or(""));
    return fromDialog.empty() ? group.recordDomain.value_or("") : fromDialog;
}

}  // namespace

void TqGroupBus::queryQunListWithDialogIds(const std::vector<std::string>& dialogIds,
                                           const std::shared_ptr<LocalOrganization>& org,
                                           TqRespCallback<TqRespQueryQunListRequest> cb) {
    State::queryQunList(state_, dialogIds, org, std::move(cb));
}

void TqGroupBus::State::queryQunList(const std::shared_ptr<State>& self,
                                     const std::vector<std::string>& dialogIds,
                                     const std::shared_ptr<LocalOrganization>& org,
                                     TqRespCallback<TqRespQueryQunListRequest> cb) {
    auto service = self->service();
    // Tested before anything is queued, because the closure below uses both without asking again.
    if (!service || !org) {
        TQLOG_ERROR("queryQunListWithDialogIds without %s", service ? "organisation" : "service");
        answerOnMain(cb, TqRespDataBase::createResp<TqRespQueryQunListRequest>(
                             tq::kStateNetworkError, std::nullopt));
        return;
    }
    TqQueue::dispatchOnServiceQueue([self, service = std::move(service), dialogIds,
                                     domain = org->domain(), cb = std::move(cb)]() mutable {
        // Group ids by group domain, both in the order first met.
        std::vector<std::pair<std::string, std::vector<std::int64_t>>> byDomain;
        for (const auto& dialogId : dialogIds) {
            std::uint64_t groupId = 0;
            const std::string groupDomain = groupDomainOf(dialogId, &groupId);
            // Dialog ids that name no group are left out without a message. Repeated ids are kept
            // and sent; pruneGroups deals with them.
            if (groupId == 0) {
                continue;
            }
            // A linear search in a vector keeps the order of first appearance, which a map would
            // lose. Groups 1 and 3 of domain a and group 2 of domain b, given as 1, 2, 3, become
            // a: {1, 3} and b: {2}.
            auto it = std::find_if(byDomain.begin(), byDomain.end(),
                                   [&](const auto& entry) { return entry.first == groupDomain; });
            if (it == byDomain.end()) {
                byDomain.emplace_back(groupDomain, std::vector<std::int64_t>{});
                it = std::prev(byDomain.end());
            }
            it->second.push_back(static_cast<std::int64_t>(groupId));
        }
        if (byDomain.empty()) {
            // Nothing to ask: the caller still hears once, of no groups.
            auto none = TqRespDataBase::createResp<TqRespQueryQunListRequest>(tq::kStateSuccess,
                                                                              std::nullopt);
            // Makes the list present but empty, which is different from an unset one: a caller can
            // tell "no groups" from an answer without a list.
            none->qunList.emplace();
            answerOnMain(cb, std::move(none));
            return;
        }
        auto call = std::make_shared<QunListCall>();
        // Set before the first request, because a quick reply may be counted while the loop is
        // still sending.
        call->domainCount = byDomain.size();
        const bool single = byDomain.size() == 1;
        // One request goes out per group domain. The closure copies the domain and the ids under
        // its own names, since the vector is gone by the time the replies come.
        for (auto& [groupDomain, groupIds] : byDomain) {
            service->queryQunListWithIds(
                groupIds, groupDomain, domain,
                [self, call, single, cb, domain, groupDomain = groupDomain,
                 asked = groupIds](std::shared_ptr<TqRespQueryQunListRequest> response) {
                    // Replaced by an error response so that the code below can read it and the
                    // reply still counts towards the total.
                    if (!response) {
                        response = TqRespDataBase::createResp<TqRespQueryQunListRequest>(
                            tq::kStateNetworkError, std::nullopt);
                    }
                    const auto returned = orEmpty(response->qunList);
                    // An empty list passes this test. A failed reply thus takes the storing branch
                    // with nothing to add, and pruneGroups stops at its state code; a successful
                    // empty list, however, means that all the groups asked for are gone. A single
                    // group of another domain discards the whole reply, for storing as well as for
                    // removing.
                    const bool sameDomain = std::all_of(
                        returned.begin(), returned.end(),
                        [&](const TqModelGroup& g) { return returnedDomain(g) == groupDomain; });
                    if (!sameDomain) {
                        TQLOG_WARN("queryQunList answer for another domain than %s ignored",
                                   groupDomain.c_str());
                    } else {
                        // Groups present in the answer are stored first, then the missing ones are
                        // removed, both in the store of the account's domain.
                        self->store.dealAddGroups(returned, domain);
                        self->pruneGroups(*response, asked, groupDomain, domain);
                    }
                    if (single) {
                        // With one domain the caller gets the server's response unchanged, with
                        // its own code and text, even if its groups were not stored.
                        answerOnMain(cb, std::move(response));
                        return;
                    }
                    std::shared_ptr<TqRespQueryQunListRequest> all;
                    {
                        // Held only for merging and counting; the store work above and the answer
                        // below stay outside it.
                        std::lock_guard lock(call->mutex);
                        if (sameDomain) {
                            call->collected.insert(call->collected.end(), returned.begin(),
                                                   returned.end());
                        }
                        // Failed and discarded replies are counted too, otherwise the caller would
                        // not hear at all. With two domains the first reply makes 1 of 2 and
                        // leaves `all` null; the second makes 2 of 2 and builds the answer. The
                        // merged answer carries the success code even if a domain failed, and such
                        // a failure shows only as missing groups.
                        if (++call->answered == call->domainCount) {
                            all = TqRespDataBase::createResp<TqRespQueryQunListRequest>(
                                tq::kStateSuccess, std::nullopt);
                            all->qunList = std::move(call->collected);
                        }
                    }
                    if (all) {
                        answerOnMain(cb, std::move(all));
                    }
                });
        }
    });
}

void TqGroupBus::State::pruneGroups(const TqRespQueryQunListRequest& response,
                                    const std::vector<std::int64_t>& asked,
                                    const std::string& groupDomain,
                                    const std::string& domain) const {
    // Only an answer that read as a whole, of this domain's groups, all of
    // them asked, tells that the groups it lacks are gone; a failed or
    // partial answer tells nothing.
    if (response.stateCode != tq::kStateSuccess || !response.qunList) {
        return;
    }
    std::set<std::int64_t> returned;
    for (const auto& group : *response.qunList) {
        // One group that was not asked for makes the whole answer doubtful, so the method leaves
        // before anything is collected for removal.
        if (std::find(asked.begin(), asked.end(), group.groupId) == asked.end()) {
            TQLOG_WARN("queryQunList answered group %lld not asked; nothing removed",
                       static_cast<long long>(group.groupId));
            return;
        }
        returned.insert(group.groupId);
    }
    std::vector<std::string> gone;
    std::set<std::int64_t> seen;
    for (const auto groupId : asked) {
        // `seen` keeps an id that was asked twice from being removed twice. Asked 5, 7, 7, 9 and
        // returned 5, the groups 7 and 9 are each listed once.
        if (returned.count(groupId) == 0 && seen.insert(groupId).second) {
            // The dialog id is rebuilt from the group's domain, the same one it was split from in
            // queryQunList, so it matches the stored group. `domain` only selects the account's
            // store.
            gone.push_back(
                CoreUtils::dialogIdWithGroupId(static_cast<std::uint64_t>(groupId), groupDomain));
            TQLOG_ERROR("queryQun:%s, domain:%s", gone.back().c_str(), domain.c_str());
        }
    }
    if (!gone.empty()) {
        store.dealRemoveGroups(gone, domain);
    }
}
