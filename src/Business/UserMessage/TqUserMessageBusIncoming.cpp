// Incoming batches of messages: stored (TqIncomingMessages), then the
// desktop notifications (TqMessageAlerts) and the posts.

#include <nlohmann/json.hpp>

#include <map>
#include <utility>

#include "Business/Organization/LocalOrganization.h"
#include "Business/TqBuzEvents.h"
#include "Business/UserMessage/TqIncomingMessages.h"
#include "Business/UserMessage/TqMentionScanner.h"
#include "Business/UserMessage/TqMessageAlerts.h"
#include "Business/UserMessage/TqUserMessageBusState.h"
#include "TqDB/Group/TqDBGroup.h"
#include "TqProtocol/UserMessage/TqUserMessageResponses.h"
#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqNotification.h"
#include "TqProtocol/Util/TqQueue.h"

// --- Mentions ----------------------------------------------------------------------------

std::optional<std::array<std::string, 2>> TqUserMessageBus::atMeReplyMeStrByDialogId(
    std::string_view dialogId, std::string_view userUniId, TqDBGroup& groups) {
    auto member = groups.getGroupMemberByUserUniId(userUniId, dialogId);
    // Both strings are derived from the user's name as a member of this dialog, so without a
    // member record or a name there is nothing to search for.
    if (!member || !member->name) {
        return std::nullopt;
    }
    return TqMentionScanner::mentionsOf(*member->name);
}

std::optional<TqTextRange> TqUserMessageBus::includeAtMeStrInText(std::string_view text,
                                                                  std::string_view atMeStr) {
    return TqMentionScanner::find(text, atMeStr);
}

// --- A batch -----------------------------------------------------------------------------

bool TqUserMessageBus::State::dealInnerAddMessages(std::vector<TqModelUserMessage> messages,
                                                   const std::string& domain, std::int32_t mute,
                                                   bool fromSync) {
    if (messages.empty()) {
        return true;
    }
    auto stores = storesOf(domain, "dealInnerAddMessages");
    if (!stores) {
        return false;
    }
    auto org = organization(domain);
    // A missing organization does not stop the batch: the messages are stored with an empty user
    // id.
    const std::string userUniId = org ? org->userUniId().value_or("") : "";
    // Taken now because messages is moved into the store call, and the error log still needs the
    // size.
    const std::size_t count = messages.size();
    auto batch =
        TqIncomingMessages::store({*stores->messages, *stores->groups, *stores->conversations},
                                  std::move(messages), userUniId, mute, fromSync);
    if (!batch) {
        TQLOG_ERROR("dealInnerAddMessages rolled back, domain:%s, count:%zu", domain.c_str(),
                    count);
        return false;
    }

    // Live batches notify each dialog's newest message that may be told
    // about; the synchronisation's raise one summary.
    std::vector<TqModelUserMessage> candidates;
    if (!fromSync) {
        // Must run before the events below, which move the messages and conversations out of the
        // batch.
        candidates = TqMessageAlerts::liveCandidates(batch->messages, mute, batch->conversations);
    }
    // Also asked for a synchronised batch, where candidates is empty and the answer raises no
    // notification.
    if (!batch->nameless.empty()) {
        queryNamelessDialogs(batch->nameless, domain, mute, fromSync, batch->conversations,
                             candidates);
    }
    if (fromSync) {
        if (auto summary = TqMessageAlerts::syncSummary(batch->fresh, batch->conversations,
                                                        serverVersion(domain))) {
            // at() throws for an unknown key, so the summary must name a dialog of this batch. The
            // same holds for the live candidates below.
            pushpushLocalNotificationSyncMsgs(summary->count, domain,
                                              batch->conversations.at(summary->dialogId));
        }
    } else {
        // Candidates in nameless dialogs are notified here as well, without waiting for the name;
        // the query's answer pushes them again with kNotifyNamed.
        for (const auto& candidate : candidates) {
            pushLocalNotificationMsg(candidate, domain, mute,
                                     batch->conversations.at(candidate.dialogId.value_or("")),
                                     kNotifyFirst);
        }
    }

    std::vector<TqModelConversation> conversations;
    conversations.reserve(batch->conversations.size());
    // Empties the map's values, so this has to follow every use of batch->conversations above.
    for (auto& [dialogId, conversation] : batch->conversations) {
        conversations.push_back(std::move(conversation));
    }
    // The conversation update is posted ahead of the messages that belong to it.
    TqNotification::post(domain, TqUpdateConversationEvent{std::move(conversations),
                                                           TqConversationUpdate::newMessages});
    TqNotification::post(
        domain, TqAddMessagesEvent{std::move(batch->messages), mute, std::move(batch->atReplys)});
    return true;
}

// Asks for the details of dialogs that have no name yet and, for a live batch, repeats their
// notifications once the names arrive. The answer is used only for notifying; nothing is stored
// here.
void TqUserMessageBus::State::queryNamelessDialogs(
    const std::vector<std::string>& dialogIds, const std::string& domain, std::int32_t mute,
    bool fromSync, const std::map<std::string, TqModelConversation>& conversations,
    const std::vector<TqModelUserMessage>& candidates) {
    auto org = organization(domain);
    // The query is an optional hook and needs the organization as an argument, so without either
    // one the names are not requested.
    if (!org || !peers.queryUserDialog) {
        TQLOG_ERROR("queryUserDialog not asked, domain:%s", domain.c_str());
        return;
    }
    // The callback's own copies of what it may notify.
    std::map<std::string, TqModelConversation> named;
    std::vector<TqModelUserMessage> waiting;
    if (!fromSync) {
        for (const auto& dialogId : dialogIds) {
            // Copied because the caller moves the conversations away soon after this call. Each id
            // must be a key of conversations, or at() throws.
            named.emplace(dialogId, conversations.at(dialogId));
        }
        for (const auto& candidate : candidates) {
            // Keeps only candidates whose dialog is being asked about. With candidates in A and B
            // and only B nameless, waiting holds just B's.
            if (named.contains(candidate.dialogId.value_or(""))) {
                waiting.push_back(candidate);
            }
        }
    }
    // The lambda is mutable because it writes the received details into its own copies in named.
    peers.queryUserDialog(
        dialogIds, org,
        [weak = weak_from_this(), dialogIds, domain, mute, fromSync, named = std::move(named),
         waiting = std::move(waiting)](std::shared_ptr<TqRespQueryUserDialog> response) mutable {
            if (!response || response->userDialogList.empty()) {
                nlohmann::ordered_json ids = nlohmann::ordered_json::array();
                for (const auto& id : dialogIds) {
                    ids.push_back(id);
                }
                TQLOG_ERROR("queryUserDialog:%s", tq::JSONRepresentation(ids).value_or("").c_str());
                return;
            }
            // The lock keeps the state alive while the notifications are pushed. A synchronised
            // batch stops here, as its summary was already handled.
            auto self = weak.lock();
            if (fromSync || !self) {
                return;
            }
            for (const auto& dialog : response->userDialogList) {
                const std::string dialogId = dialog.dialogId.value_or("");
                // A dialog that still has no name gets no second notification; the others in the
                // answer go on.
                if (!dialog.name || dialog.name->empty()) {
                    TQLOG_ERROR("UserDialog name empty:%s", dialogId.c_str());
                    continue;
                }
                auto conversation = named.find(dialogId);
                // Skips dialogs in the answer that were not asked about.
                if (conversation == named.end()) {
                    continue;
                }
                // Only type, name and photo are replaced; the rest of the copy stays as it was in
                // the batch.
                conversation->second.dialogType = dialog.dialogType;
                conversation->second.name = dialog.name;
                conversation->second.photoResId = dialog.photoResId;
                for (const auto& candidate : waiting) {
                    // waiting mixes the candidates of all nameless dialogs, so each is matched to
                    // the dialog at hand.
                    if (candidate.dialogId == dialog.dialogId) {
                        self->pushLocalNotificationMsg(candidate, domain, mute,
                                                       conversation->second, kNotifyNamed);
                    }
                }
            }
        });
}
