// Changed and removed messages, read positions and read counts from the
// server, and the read receipts still pending after a login.

#include <map>
#include <stdexcept>
#include <utility>

#include "Business/Organization/LocalOrganization.h"
#include "Business/TqBuzEvents.h"
#include "Business/UserMessage/TqReadState.h"
#include "Business/UserMessage/TqUserMessageBusState.h"
#include "TqDB/Group/TqDBGroup.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/UserMessage/TqMessageContentModels.h"
#include "TqProtocol/UserMessage/TqMessageSyncModels.h"
#include "TqProtocol/UserMessage/TqReqUserMessage.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqNotification.h"
#include "TqProtocol/Util/TqQueue.h"

namespace {

using ByDialog = TqMessagesByDialog;

// A received message's receipt once the server took it.
constexpr std::int32_t kReceiptAcknowledged = 3;

}  // namespace

// Stores the batch in one transaction, then posts a single event with the messages grouped by
// dialog. An empty batch counts as success. Missing stores or a rollback return false and post
// nothing, so listeners hear only of changes that were committed.
bool TqUserMessageBus::State::dealUpdateMessages(std::vector<TqModelUserMessage> messages,
                                                 const std::string& domain) {
    if (messages.empty()) {
        return true;
    }
    auto stores = storesOf(domain, "dealUpdateMessages");
    if (!stores) {
        return false;
    }
    ByDialog changed;
    const bool committed = stores->messages->inTransactionCatchException([&](TqDBConnection& db) {
        // Starting from an empty map keeps the result right should the transaction body ever run
        // again; a half-filled map would list messages twice.
        changed.clear();
        for (auto& message : messages) {
            // Throwing is how the body asks for a rollback: the wrapper catches it and returns
            // false. Only kFailed does so; with any other result the message goes into the event.
            if (stores->messages->insertMessageDB(db, message) ==
                TqDBUserMessage::StoreResult::kFailed) {
                throw std::runtime_error("a changed message was not stored");
            }
            // Copied after the insert, so anything insertMessageDB writes into the message reaches
            // the listeners too. A message without a dialog id is filed under the empty key.
            changed[message.dialogId.value_or("")].push_back(message);
        }
    });
    if (!committed) {
        TQLOG_ERROR("dealUpdateMessages rolled back, domain:%s, count:%zu", domain.c_str(),
                    messages.size());
        return false;
    }
    TqNotification::post(domain, TqUpdateMessagesEvent{std::move(changed)});
    return true;
}

// Deletes each message by its local id if it has one, otherwise by server id and record domain,
// and has TqReadState work out what that does to the dialog. With notifyRead false the removals
// are still posted, but no conversation update is.
bool TqUserMessageBus::State::dealInnerRemoveMessages(std::vector<TqModelUserMessage> messages,
                                                      const std::string& domain, bool notifyRead) {
    if (messages.empty()) {
        return true;
    }
    auto stores = storesOf(domain, "dealInnerRemoveMessages");
    if (!stores) {
        return false;
    }
    ByDialog removed;
    std::map<std::string, TqModelConversation> conversations;
    TqReadState readState(*stores->messages, *stores->groups);
    const bool committed = stores->messages->inTransactionCatchException([&](TqDBConnection& db) {
        removed.clear();
        conversations.clear();
        for (const auto& message : messages) {
            // The message's own record domain wins over the batch's. With domain "a" and a message
            // recorded on "b", the delete by server id looks under "b", while the events still go
            // to "a".
            const std::string recordDomain = message.recordDomain.value_or(domain);
            // A failed statement fails the whole transaction.
            (void)stores->messages->removeMediabyServerId(message.serverId, recordDomain);
            std::optional<TqModelUserMessage> gone;
            if (message.msgId != 0) {
                // A false result alone is no failure. Only together with an error on the
                // connection does it undo the batch; otherwise the message is still announced as
                // removed.
                if (!stores->messages->removeMessageById(
                        db, static_cast<std::int64_t>(message.msgId)) &&
                    db.hadError()) {
                    throw std::runtime_error("a removed message stays");
                }
                // On this path the caller's copy stands in for the deleted row, so it must already
                // carry the dialog id, or the check below skips it.
                gone = message;
            } else {
                // The delete hands back the removed message, whose dialog id the incoming one may
                // lack. Nothing returned and no error means there is nothing to announce.
                gone = stores->messages->removeMessageDB(db, message.serverId, recordDomain);
                if (!gone && db.hadError()) {
                    throw std::runtime_error("a removed message stays");
                }
            }
            // Without a dialog there is no conversation to update and no key to file under. Only
            // the announcement is skipped; the transaction goes on.
            if (!gone || !gone->dialogId || gone->dialogId->empty()) {
                continue;
            }
            const std::string dialogId = *gone->dialogId;
            if (auto conversation = readState.removed(dialogId, gone->serverId, notifyRead)) {
                // One entry is kept per dialog, and later removals overwrite its count. If two
                // removals in a dialog yield unread counts 4 and then 3, the first inserts 4 and
                // the second, finding the entry, sets 3. The value is copied in, so conversation
                // can still be read below.
                auto [entry, made] = conversations.try_emplace(dialogId, *conversation);
                if (!made) {
                    // Marks from an earlier removal stay unless these changed them.
                    entry->second.unReadCount = conversation->unReadCount;
                    if (conversation->group) {
                        entry->second.group = std::move(conversation->group);
                    }
                }
            }
            // Moved last, because the server id is still needed for the read state above.
            removed[dialogId].push_back(std::move(*gone));
        }
    });
    if (!committed) {
        TQLOG_ERROR("dealInnerRemoveMessages rolled back, domain:%s, count:%zu", domain.c_str(),
                    messages.size());
        return false;
    }
    // Every message may have been skipped, in which case no removal is posted. The conversation
    // update below depends on notifyRead alone.
    if (!removed.empty()) {
        TqNotification::post(domain, TqRemoveMessagesEvent{std::move(removed)});
    }
    if (notifyRead) {
        std::vector<TqModelConversation> partial;
        for (auto& [dialogId, conversation] : conversations) {
            partial.push_back(std::move(conversation));
        }
        TqNotification::post(domain, TqUpdateConversationEvent{std::move(partial),
                                                               TqConversationUpdate::unreadCounts});
    }
    return true;
}

// Applies all read positions in one transaction, so one that cannot be stored undoes the whole
// batch. Notifications are withdrawn and the event is posted only after the commit.
bool TqUserMessageBus::State::dealSyncDialogBeenReads(
    const std::vector<TqModelDialogBeedReadInfo>& positions, const std::string& domain) {
    if (positions.empty()) {
        return true;
    }
    auto stores = storesOf(domain, "dealSyncDialogBeenReads");
    if (!stores) {
        return false;
    }
    std::vector<TqModelConversation> partial;
    TqReadState readState(*stores->messages, *stores->groups);
    const bool committed = stores->messages->inTransactionCatchException([&](TqDBConnection&) {
        partial.clear();
        for (const auto& position : positions) {
            auto conversation =
                readState.readUpTo(position.dialogId.value_or(""), position.lastReadMessageId);
            // Here an empty result is a failure, unlike in dealInnerRemoveMessages, where it just
            // means there is no conversation to update.
            if (!conversation) {
                throw std::runtime_error("a read position was not stored");
            }
            partial.push_back(std::move(*conversation));
        }
    });
    if (!committed) {
        TQLOG_ERROR("dealSyncDialogBeenReads rolled back, domain:%s, count:%zu", domain.c_str(),
                    positions.size());
        return false;
    }
    // Only what was read for good takes its desktop notifications away.
    for (const auto& position : positions) {
        removePushNotification(position.dialogId.value_or(""), position.lastReadMessageId);
    }
    TqNotification::post(
        domain, TqUpdateConversationEvent{std::move(partial), TqConversationUpdate::unreadCounts});
    return true;
}

// Stores read counts and posts them as sparse messages: only the ids and the two counts are filled
// in from the item, so listeners must not take them for complete messages.
bool TqUserMessageBus::State::dealMessageUnreadCount(
    const std::vector<TqModelMessageReadNotifyItem>& items, const std::string& domain) {
    if (items.empty()) {
        return true;
    }
    auto stores = storesOf(domain, "dealMessageUnreadCount");
    if (!stores) {
        return false;
    }
    ByDialog counted;
    const bool committed = stores->messages->inTransactionCatchException([&](TqDBConnection& db) {
        counted.clear();
        for (const auto& item : items) {
            const std::string dialogId = item.dialogId.value_or("");
            TqModelUserMessage message;
            message.serverId = static_cast<std::uint64_t>(item.serverId);
            message.dialogId = item.dialogId;
            message.allCount = item.allCount;
            message.readedCount = item.readedCount;
            // The store's result becomes the local id. A 0 rolls back only if the connection also
            // reports an error; otherwise the counts are still posted, with msgId 0.
            message.msgId = static_cast<std::uint64_t>(stores->messages->updateServerId(
                message.serverId, dialogId, item.allCount, item.readedCount));
            if (message.msgId == 0 && db.hadError()) {
                throw std::runtime_error("a read count was not stored");
            }
            counted[dialogId].push_back(std::move(message));
        }
    });
    if (!committed) {
        TQLOG_ERROR("dealMessageUnreadCount rolled back, domain:%s, count:%zu", domain.c_str(),
                    items.size());
        return false;
    }
    TqNotification::post(domain, TqUpdateMessageUnreadEvent{std::move(counted)});
    return true;
}

// Runs on the service queue: collects the pending receipts, sends one request per dialog and marks
// a dialog's messages once its request succeeds. The job and the callbacks hold the state weakly,
// so an outstanding request does not keep it alive.
void TqUserMessageBus::State::resendReadReceipts(const std::shared_ptr<LocalOrganization>& org) {
    if (!org) {
        return;
    }
    TqQueue::dispatchOnServiceQueue([weak = weak_from_this(), org] {
        const std::string domain = org->domain();
        ByDialog pending;
        std::shared_ptr<TqReqUserMessage> service;
        {
            // The stores belong to the bus's owner: read while the bus is
            // entered, and left before the requests, whose answers enter
            // again.
            auto state = State::enter(weak);
            if (!state) {
                return;
            }
            auto stores = state->storesOf(domain, "busLoginSuccessOrg");
            if (!stores) {
                return;
            }
            for (auto& message : stores->messages->getNeedModifyBeenRead()) {
                pending[message.dialogId.value_or("")].push_back(std::move(message));
            }
            // Held as a shared pointer, so the service stays usable after the bus has been left at
            // the end of this block.
            service = state->serviceManager.findService<TqReqUserMessage>();
        }
        if (pending.empty() || !service) {
            return;
        }
        for (auto& [dialogId, messages] : pending) {
            std::vector<std::uint64_t> serverIds;
            // The ids are collected first because the messages themselves move into the callback,
            // which needs their local ids later.
            for (const auto& message : messages) {
                serverIds.push_back(message.serverId);
            }
            // A group's messages live on the domain its id names.
            std::string recordDomain = domain;
            // Called for its effect on recordDomain, which starts as the organization's domain and
            // keeps that value unless the call replaces it.
            CoreUtils::groupIdFromDialogId(dialogId, recordDomain);
            service->modifyMessageBeenReadIdList(
                std::move(serverIds), dialogId, recordDomain, domain,
                [weak, domain,
                 messages = std::move(messages)](std::shared_ptr<TqRespDataBase> response) {
                    // A failed request changes nothing in the store, so its receipts stay pending.
                    if (!response || response->stateCode != tq::kStateSuccess) {
                        return;
                    }
                    auto state = State::enter(weak);
                    if (!state) {
                        return;
                    }
                    // Looked up afresh rather than captured, since the stores may be gone by the
                    // time the answer arrives.
                    auto stores = state->storesOf(domain, "modifyMessageBeenReadIdList");
                    if (!stores) {
                        return;
                    }
                    const bool committed =
                        stores->messages->inTransactionCatchException([&](TqDBConnection&) {
                            for (const auto& message : messages) {
                                // Each dialog's answer has its own transaction. If the third of
                                // three updates fails, the first two are undone as well and all
                                // three stay pending, while other dialogs are unaffected.
                                if (!stores->messages->updateMsgId(
                                        static_cast<std::int64_t>(message.msgId),
                                        kReceiptAcknowledged, 0)) {
                                    throw std::runtime_error("a receipt stays pending");
                                }
                            }
                        });
                    if (!committed) {
                        TQLOG_ERROR("receipts stay pending, domain:%s", domain.c_str());
                    }
                });
        }
    });
}
