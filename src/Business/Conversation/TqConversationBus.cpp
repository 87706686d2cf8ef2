/*
 * Reads an organisation's conversation list from its store, removes conversations, and fetches
 * dialog records from the server. Work is queued on the service queue over a shared State, and
 * list results go to the caller on the main queue. A list load hands out what the store has at
 * once, then asks for the names and groups it found missing. Fetched names are written in one
 * transaction and announced by an event after the commit. Fetches the server refused wait in State
 * until busLoginSuccessOrg sends them again for that organisation.
 */
#include "Business/Conversation/TqConversationBus.h"

#include <algorithm>
#include <map>

#include "Business/Organization/LocalOrganization.h"
#include "Business/TqBuzEvents.h"
#include "TqDB/Conversation/TqDBConversation.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "TqDB/Group/TqDBGroup.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/UserMessage/TqReqUserMessage.h"
#include "TqProtocol/UserMessage/TqUserMessageResponses.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqNotification.h"
#include "TqProtocol/Util/TqQueue.h"

namespace {

// Gives a pointer into the map, or null when the key is unset or absent, so a conversation without
// a dialog id needs no check of its own. The pointer holds only while that entry stays in the map.
template <class T>
const T* found(const std::map<std::string, T>& map, const std::optional<std::string>& key) {
    if (!key) {
        return nullptr;
    }
    const auto it = map.find(*key);
    return it == map.end() ? nullptr : &it->second;
}

// The conversations in the list's order (TqModelConversation::listOrder,
// equal ones as they came). The keys are sorted, not the conversations:
// each is moved once, and no comparison reaches for its messages.
std::vector<TqModelConversation> sortedForDisplay(std::vector<TqModelConversation> conversations) {
    // The index leads from a sorted key back to its conversation. If the keys end up with indices
    // 2, 0, 1, the result takes conversations[2], then [0], then [1].
    struct Key {
        std::int32_t topFlag;
        std::uint64_t updateTime;
        std::size_t index;
    };
    std::vector<Key> keys;
    keys.reserve(conversations.size());
    for (std::size_t i = 0; i < conversations.size(); ++i) {
        keys.push_back({conversations[i].topFlag, conversations[i].updateTime(), i});
    }
    // The sort has to be stable: conversations with equal flag and time keep the order the store
    // returned them in.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return TqModelConversation::listOrderOfKeys(a.topFlag, a.updateTime, b.topFlag,
                                                    b.updateTime);
    });
    std::vector<TqModelConversation> sorted;
    sorted.reserve(conversations.size());
    // Each index occurs in exactly one key, so no conversation is moved from twice.
    for (const Key& key : keys) {
        sorted.push_back(std::move(conversations[key.index]));
    }
    return sorted;
}

// The conversations of the open store with their last message, draft,
// unread count and group (muted as the user's own member row of `userUniId`
// says), sorted for display; `missingNames` receives the dialogs without a
// name. Blocking: on the service queue.
std::vector<TqModelConversation> conversationList(TqPlatform& platform,
                                                  const std::optional<std::string>& userUniId,
                                                  std::vector<std::string>& missingNames,
                                                  std::vector<std::string>& missingGroups) {
    auto* conversationTable = platform.dbWithClass<TqDBConversation>();
    auto* messageTable = platform.dbWithClass<TqDBUserMessage>();
    // Both tables are required, and without either the list is empty. The group table below is
    // optional: without it group conversations are still listed, but none gets its group attached.
    if (!conversationTable || !messageTable) {
        return {};
    }
    std::vector<TqModelConversation> conversations = conversationTable->getAllConversationList();
    const auto unread = messageTable->getUnreadMessageCountDict();
    auto lastMessages = messageTable->getLastMessageDict();
    auto drafts = messageTable->getDraftMessageDict();
    std::map<std::string, TqModelGroup> groups;
    std::map<std::string, TqModelGroupMember> memberships;
    if (auto* groupTable = platform.dbWithClass<TqDBGroup>()) {
        groups = groupTable->allGroupDictionary();
        // Without a user id the memberships stay empty, and each group then counts as not muted.
        if (userUniId) {
            memberships = groupTable->allGroupMembersByUserUniId(*userUniId);
        }
    }

    for (auto& conversation : conversations) {
        // A dialog missing from the unread counts keeps the value its row was loaded with.
        if (const auto* count = found(unread, conversation.dialogId)) {
            conversation.unReadCount = static_cast<std::int32_t>(*count);
        }
        if (conversation.dialogId) {
            // Each dialog's message is taken once: moved, not copied.
            if (auto it = lastMessages.find(*conversation.dialogId); it != lastMessages.end()) {
                conversation.lastMsg =
                    std::make_shared<const TqModelUserMessage>(std::move(it->second));
            }
            if (auto it = drafts.find(*conversation.dialogId); it != drafts.end()) {
                conversation.draftMsg =
                    std::make_shared<const TqModelUserMessage>(std::move(it->second));
            }
        }
        if (conversation.dialogType == TqModelConversation::kGroup) {
            std::string groupDomain;
            if (conversation.dialogId && groups.count(*conversation.dialogId) != 0) {
                auto group = std::move(groups.at(*conversation.dialogId));
                const auto* member = found(memberships, conversation.dialogId);
                // Muted needs both a member row of the user and forbidSmsDown equal to 1; a
                // missing row or any other value gives 0.
                group.isForbidSMS = member && member->forbidSmsDown == 1 ? 1 : 0;
                conversation.group = std::make_shared<const TqModelGroup>(std::move(group));
            } else if (CoreUtils::groupIdFromDialogId(conversation.dialogId.value_or(""),
                                                      groupDomain) == 0) {
                // The dialog id yields no group id, so there is no group to ask the server for.
                // The conversation stays in the list under the placeholder type.
                conversation.dialogType = TqModelConversation::kPlaceholder;
            } else {
                // The id names a group the store lacks. The conversation keeps its group type with
                // no group attached, so readers of the list must expect a null group here.
                missingGroups.push_back(*conversation.dialogId);
            }
        }
        // Runs for every dialog type, so a group can be reported both here and in missingGroups.
        if (conversation.name.value_or("").empty() && conversation.dialogId) {
            missingNames.push_back(*conversation.dialogId);
        }
    }
    // Sorting comes last, after the messages and drafts are attached, because the sort keys are
    // read from the finished conversations.
    return sortedForDisplay(std::move(conversations));
}

}  // namespace

// What outlives a call: the registry and the service manager (both live as
// long as the process) and the held fetches, touched on the service queue
// only.
struct TqConversationBus::State {
    TqServiceManager& serviceManager;
    TqPlatMgr& platMgr;
    // Functions of the other buses. Either may be unset, so each is tested before it is called.
    Peers peers;
    // Created with the first refused fetch; oldest first.
    std::unique_ptr<std::vector<TqBusCmdUserDialog>> failedCmds;

    // On the service queue.
    void queryUserDialog(const std::shared_ptr<State>& self, std::vector<std::string> dialogIds,
                         const std::shared_ptr<LocalOrganization>& org,
                         std::function<void(std::shared_ptr<TqRespQueryUserDialog>)> cb);
    // On the queue of the answer.
    void storeUserDialogs(const std::shared_ptr<LocalOrganization>& org,
                          const TqRespQueryUserDialog& answer);
};

// Queued tasks capture state_ and not the bus, so the bus may be destroyed while work is pending;
// State then lives until the last task holding it is gone.
TqConversationBus::TqConversationBus(TqServiceManager& serviceManager, TqPlatMgr& platMgr,
                                     Peers peers)
    : state_(std::make_shared<State>(State{serviceManager, platMgr, std::move(peers), nullptr})) {}

TqConversationBus::~TqConversationBus() = default;

// --- The list ------------------------------------------------------------------------

void TqConversationBus::getConversationList(const std::shared_ptr<LocalOrganization>& org,
                                            ListCallback cb) {
    if (!org) {
        TQLOG_ERROR("getConversationList without organisation skipped");
        TqQueue::dispatchOnMainQueue([cb = std::move(cb)] {
            if (cb) {
                cb({});
            }
        });
        return;
    }
    // Held by a shared_ptr so that the small lambda handed to the organisation below stays
    // copyable although the task is moved out of it. That move allows one call only.
    auto load = std::make_shared<TqTask>([state = state_, org, cb = std::move(cb)]() mutable {
        const std::string domain = org->domain();
        std::vector<std::string> missingNames;
        std::vector<std::string> missingGroups;
        std::vector<TqModelConversation> conversations;
        // Without a store the callback still runs, with an empty list. The caller can't tell this
        // from an organisation that has no conversations.
        if (auto platform = state->platMgr.platformWithDomain(domain)) {
            conversations =
                conversationList(*platform, org->userUniId(), missingNames, missingGroups);
        } else {
            TQLOG_ERROR("getConversationList without store:%s", domain.c_str());
        }
        TQLOG_INFO("chatlist count:%lu domain:%s", static_cast<unsigned long>(conversations.size()),
                   domain.c_str());
        // The list goes out before the missing names are asked for, so it may hold nameless
        // conversations. Their names arrive later through the event that storeUserDialogs posts.
        TqQueue::dispatchOnMainQueue(
            [cb = std::move(cb), conversations = std::move(conversations)]() mutable {
                if (cb) {
                    cb(std::move(conversations));
                }
            });
        if (!missingNames.empty()) {
            state->queryUserDialog(state, std::move(missingNames), org, {});
        }
        if (!missingGroups.empty()) {
            if (state->peers.queryQunList) {
                state->peers.queryQunList(std::move(missingGroups), org);
            } else {
                TQLOG_ERROR("chatlist: %zu groups not stored, no group bus to ask",
                            missingGroups.size());
            }
        }
    });
    // Read once the organisation's first synchronisation has stored its
    // messages, never from a store still being written oldest first.
    org->whenConversationListMayLoad([load] { dispatchService(std::move(*load)); });
}

void TqConversationBus::removeConversationWithDialogId(
    const std::string& dialogId, const std::shared_ptr<LocalOrganization>& org) {
    if (!org || dialogId.empty()) {
        TQLOG_ERROR("removeConversation without %s skipped", org ? "dialog" : "organisation");
        return;
    }
    dispatchService([state = state_, dialogId, domain = org->domain()] {
        if (!state->peers.removeDialogs) {
            TQLOG_ERROR("removeConversation without the group bus:%s", dialogId.c_str());
            return;
        }
        // The removal itself is the peer's work. There is no callback, so a failure shows up in
        // the log only.
        if (!state->peers.removeDialogs({dialogId}, domain)) {
            TQLOG_ERROR("removeConversation not stored:%s, domain:%s", dialogId.c_str(),
                        domain.c_str());
        }
    });
}

// --- Dialog records ----------------------------------------------------------------------

void TqConversationBus::queryUserDialog(
    std::vector<std::string> dialogIds, const std::shared_ptr<LocalOrganization>& org,
    std::function<void(std::shared_ptr<TqRespQueryUserDialog>)> cb) {
    // The callback is wrapped before it is queued, because the State method calls it directly on
    // whichever queue it happens to be.
    dispatchService([state = state_, dialogIds = std::move(dialogIds), org,
                     cb = answerOnMainQueue(std::move(cb))]() mutable {
        state->queryUserDialog(state, std::move(dialogIds), org, std::move(cb));
    });
}

// Takes its own shared_ptr as `self` because the answer's callback needs a weak reference to the
// State. When the organisation or the service is missing, the callback gets a network error answer
// at once and nothing is held for a later login.
void TqConversationBus::State::queryUserDialog(
    const std::shared_ptr<State>& self, std::vector<std::string> dialogIds,
    const std::shared_ptr<LocalOrganization>& org,
    std::function<void(std::shared_ptr<TqRespQueryUserDialog>)> cb) {
    auto service = serviceManager.findService<TqReqUserMessage>();
    if (!org || !service) {
        TQLOG_ERROR("queryUserDialog without %s skipped", org ? "service" : "organisation");
        if (cb) {
            cb(TqRespDataBase::createResp<TqRespQueryUserDialog>(tq::kStateNetworkError,
                                                                 std::nullopt));
        }
        return;
    }
    // The ids are copied into the callback, not moved: they are also an argument of the same call,
    // and the order in which arguments are evaluated is not fixed.
    service->queryUserDialog(
        dialogIds, org->domain(),
        [weak = std::weak_ptr<State>(self), dialogIds, org,
         cb = std::move(cb)](std::shared_ptr<TqRespQueryUserDialog> answer) {
            // A pending request does not keep the State alive. If it is gone, the answer is
            // neither stored nor held, but the caller's callback still gets it.
            auto state = weak.lock();
            // Storing happens before the callback, so a caller that hears success can already read
            // the stored names. Codes that are neither success nor positive are passed on without
            // being held.
            if (state && answer->stateCode == tq::kStateSuccess) {
                state->storeUserDialogs(org, *answer);
            } else if (state && answer->stateCode > 0) {
                // Refused: asked again after the account's next login.
                TqQueue::dispatchOnServiceQueue([state, dialogIds, org] {
                    // The answer may arrive on another queue; the list of held fetches is touched
                    // only after this hop to the service queue, which is why it has no lock.
                    if (!state->failedCmds) {
                        state->failedCmds = std::make_unique<std::vector<TqBusCmdUserDialog>>();
                    }
                    TqBusCmdUserDialog command;
                    command.svrOrg = org;
                    command.dialogIdArr = dialogIds;
                    state->failedCmds->push_back(std::move(command));
                });
            }
            if (cb) {
                cb(std::move(answer));
            }
        });
}

void TqConversationBus::State::storeUserDialogs(const std::shared_ptr<LocalOrganization>& org,
                                                const TqRespQueryUserDialog& answer) {
    if (answer.userDialogList.empty()) {
        return;
    }
    auto profile = org->organization();
    const std::string domain = profile ? profile->domain() : org->domain();
    auto platform = platMgr.platformWithDomain(domain);
    auto* table = platform ? platform->dbWithClass<TqDBConversation>() : nullptr;
    if (!table) {
        TQLOG_ERROR("query user dialog without store:%s", domain.c_str());
        return;
    }
    std::vector<TqModelConversation> stored;
    const bool committed = table->inTransactionCatchException([&](TqDBConnection& db) {
        // Starts over with each run of the body, so that a repeated run could not announce a
        // dialog twice.
        stored.clear();
        for (const auto& dialog : answer.userDialogList) {
            const std::string dialogId = dialog.dialogId.value_or("");
            // An answer without a name is skipped and the row left alone; the next list load finds
            // it nameless and asks again.
            if (dialog.name.value_or("").empty()) {
                TQLOG_ERROR("query user dialog empty:%s", dialogId.c_str());
                continue;
            }
            // Only single-person dialogs may add a row; other types just update one that exists.
            // For an answer with a named person, a nameless dialog and a group without a row,
            // `stored` ends up with one entry.
            if (dialog.dialogType == TqModelConversation::kSinglePerson) {
                table->addConversationUserDialog(db, dialog);
            } else if (!table->updateConversationUserDialog(db, dialog)) {
                TQLOG_ERROR("query user dialog not exist name:%s, dialog:%s", dialog.name->c_str(),
                            dialogId.c_str());
                continue;
            }
            stored.emplace_back(dialog);
        }
    });
    // Without a commit nothing is announced, even though `stored` may already be filled.
    if (!committed) {
        TQLOG_ERROR("query user dialog not stored:%s, count:%zu", domain.c_str(),
                    answer.userDialogList.size());
        return;
    }
    if (!stored.empty()) {
        TqNotification::post(domain, TqUpdateConversationEvent{
                                         std::move(stored), TqConversationUpdate::dialogRecords});
    }
}

void TqConversationBus::busLoginSuccessOrg(const std::shared_ptr<LocalOrganization>& org) {
    dispatchService([state = state_, org] {
        if (!state->failedCmds) {
            return;
        }
        auto& commands = *state->failedCmds;
        std::vector<TqBusCmdUserDialog> again;
        // Walks backwards so that an erase shifts only entries already visited. With held fetches
        // for A, B, A and a login of A, indices 2 and 0 are taken and B remains; `again` then
        // holds the newest first. An empty list never enters the loop, as the test precedes the
        // decrement.
        for (std::size_t i = commands.size(); i-- > 0;) {
            // Compares the object, not the domain: a fetch is repeated only when the login passes
            // the same LocalOrganization it was made with.
            if (commands[i].svrOrg == org) {
                again.push_back(std::move(commands[i]));
                commands.erase(commands.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        // Sent after the walk is over. A fetch refused again is appended by a later task on this
        // queue and waits for the next login.
        for (auto& command : again) {
            state->queryUserDialog(state, std::move(command.dialogIdArr), command.svrOrg, {});
        }
    });
}
