// Sending a message of TqUserMessageBus: stamped and announced on the
// caller's thread, stored, its attachments uploaded side by side, sent, and
// the server's answer applied and stored.

#include <mutex>

#include "Business/Organization/LocalOrganization.h"
#include "Business/TqBuzEvents.h"
#include "Business/UserMessage/TqUserMessageRequests.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "TqDB/Group/TqDBGroup.h"
#include "TqDB/TqPlatform.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/UserMessage/TqReqUserMessage.h"
#include "TqProtocol/UserMessage/TqUserMessageResponses.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqNotification.h"
#include "TqProtocol/Util/TqSecurityScopedBookmarks.h"

namespace {

// A send runs in two stages. sendMessage fills in the caller's message and posts it as sending,
// then queues a task that works on its own copy: it stores the row, uploads the attachments and
// passes the message on to the service. Whether the answer comes from the server, a missing
// service or a failed upload, it goes through respSendUserMsg, so the stored state, the callback
// and the events are handled in one place. Later stages hold copies of the message and share only
// the SendUploads counter, which decides when the send may go on.
constexpr std::int32_t kSending = 1;
constexpr std::int32_t kSent = 0;
constexpr std::int32_t kFailed = -2;
// The business layer leaves the choice of a text-message copy to the
// server.
constexpr std::int32_t kSendMode = -1;

using SendCallback = TqRespCallback<TqRespSendInstantMessage>;

// Without a source conversation the type, name and photo keep their defaults, so the event then
// carries little more than the dialog id and the last message. lastMsg gets its own copy, which
// later changes to the message cannot reach.
TqModelConversation announcedConversation(const TqModelUserMessage& message,
                                          const std::optional<TqModelConversation>& from) {
    TqModelConversation conversation;
    conversation.dialogId = message.dialogId;
    conversation.lastMsg = std::make_shared<const TqModelUserMessage>(message);
    conversation.unReadCount = -1;
    if (from) {
        conversation.dialogType = from->dialogType;
        conversation.name = from->name;
        conversation.photoResId = from->photoResId;
    }
    return conversation;
}

void postConversation(const std::string& domain, TqModelConversation conversation) {
    TqNotification::post(domain, TqUpdateConversationEvent{{std::move(conversation)},
                                                           TqConversationUpdate::newMessages});
}

void postMessage(const std::string& domain, const TqModelUserMessage& message) {
    TqNotification::post(domain,
                         TqUpdateMessagesEvent{{{message.dialogId.value_or(""), {message}}}, 1});
}

// The answer applied and stored; the caller's block first, then the
// announcements. On the queue the answer arrived on.
void respSendUserMsg(const TqUserMessageBus::Requests& requests, TqModelUserMessage message,
                     const std::string& domain, const SendCallback& cb,
                     std::shared_ptr<TqRespSendInstantMessage> resp) {
    // A null answer counts as a failure. This flag also guards the later use of resp, which is not
    // checked for null again there.
    const bool sent = resp && resp->stateCode == tq::kStateSuccess;
    if (resp) {
        // Zero means the answer brought no value. With serverTime 0, for example, the message
        // keeps the time stamped in sendMessage.
        if (resp->userMessageId != 0) {
            message.serverId = resp->userMessageId;
        }
        if (resp->serverTime != 0) {
            message.sendTime = resp->serverTime;
        }
        if (resp->userMessage && resp->userMessage->extraProp) {
            message.extraProp = resp->userMessage->extraProp;
        }
        if (resp->userMessage && resp->userMessage->readStatus != 0) {
            message.readStatus = resp->userMessage->readStatus;
        }
    }
    // Set before the row is updated, so that the stored message leaves the sending state on
    // failure as well as on success.
    message.sendingState = sent ? kSent : kFailed;
    auto stores = requests.storesOf(domain, "sendMessage");
    // Without stores only the database writes are skipped; the callback and both events still go
    // out.
    if (stores) {
        stores->messages->updateMessage(message);
    }
    if (sent && resp->userMessage && resp->userMessage->readStatus != 0) {
        // The starting read counts: a group of 5 members gets allCount 5 and readedCount 1, a
        // single dialog gets 1 and 0. If the stores are missing, a group's allCount is 0.
        if (message.messageType == TqModelUserMessage::kMessageGroup) {
            message.allCount = static_cast<std::int32_t>(
                stores ? stores->groups->getGroupMemberCount(message.dialogId.value_or("")) : 0);
            message.readedCount = 1;
        } else {
            message.allCount = 1;
            message.readedCount = 0;
        }
        if (stores) {
            stores->messages->updateMsgId(static_cast<std::int64_t>(message.msgId),
                                          message.allCount, message.readedCount);
        }
    }
    TQLOG_INFO("send message done msg:%llu server:%llu code:%d",
               static_cast<unsigned long long>(message.msgId),
               static_cast<unsigned long long>(message.serverId), resp ? resp->stateCode : -1);
    // The answer is handed on as it came, so the callback has to cope with a null resp.
    if (cb) {
        TqQueue::dispatchOnMainQueue([cb, resp] { cb(resp); });
    }
    postConversation(domain, announcedConversation(message, std::nullopt));
    postMessage(domain, message);
}

void sendUserMsgInner(const std::shared_ptr<TqUserMessageBus::Requests>& requests,
                      const TqModelUserMessage& message, const std::string& domain,
                      const SendCallback& cb) {
    auto service = requests->messageService("sendMessage");
    if (!service) {
        // Answered on the calling thread through the usual path, so the message is marked failed
        // and announced instead of staying in the sending state.
        respSendUserMsg(*requests, message, domain, cb,
                        TqRespDataBase::createResp<TqRespSendInstantMessage>(
                            tq::kStateNetworkError, tq::kStateNetworkErrorText));
        return;
    }
    // The callback owns copies of all it needs, and its shared pointer keeps requests alive until
    // the answer arrives.
    service->sendMessage(message, kSendMode, domain, [requests, message, domain, cb](auto resp) {
        respSendUserMsg(*requests, message, domain, cb, std::move(resp));
    });
}

// The uploads of one send: it is sent once every upload succeeded, and
// fails once, at the first failed upload.
struct SendUploads {
    // Guards succeeded and failed, which the finish callbacks of different uploads change. total
    // is set before the first upload starts and only read afterwards.
    std::mutex mutex;
    std::size_t succeeded = 0;
    std::size_t total = 0;
    bool failed = false;
};

}  // namespace

// message is changed in place: on return the caller sees the new time, ids, type and sending
// state. What the queued task sets later, such as recordDomain or the server's id, stays in the
// task's copies.
void TqUserMessageBus::sendMessage(TqModelUserMessage& message,
                                   const std::optional<TqModelConversation>& conversation,
                                   const std::shared_ptr<LocalOrganization>& org,
                                   TqRespCallback<TqRespSendInstantMessage> cb) {
    // Checked before anything is changed: the message stays untouched, and nothing is stored or
    // announced.
    if (withoutOrganization(org, "sendMessage")) {
        answerOnMain(cb, notSent<TqRespSendInstantMessage>());
        return;
    }
    message.sendTime = static_cast<std::uint64_t>(CoreUtils::getLongFormatWithNowDate());
    // An id already present is kept, so a resend can be matched with its stored row further down.
    // The send time, by contrast, is renewed on every call.
    if (message.clientRecordId.value_or("").empty()) {
        message.clientRecordId = CoreUtils::getUUID();
    }
    if (message.sender.value_or("").empty()) {
        message.sender = org->userUniId();
    }
    message.beenRead = 1;
    const std::string dialogId = message.dialogId.value_or("");
    const bool group = tqIsGroupDialog(dialogId);
    // The dialog id decides over the type passed in. The type has to be right from here on,
    // because recordDomain and the read counts are chosen by it.
    if (group != (message.messageType == TqModelUserMessage::kMessageGroup)) {
        TQLOG_ERROR("msg type:%d, dialogId:%s, name:%s, dialogType:%d", message.messageType,
                    dialogId.c_str(), conversation ? conversation->name.value_or("").c_str() : "",
                    conversation ? conversation->dialogType : 0);
        message.messageType =
            group ? TqModelUserMessage::kMessageGroup : TqModelUserMessage::kMessageSingle;
    }
    // Must be read before the next line overwrites the state. A message passed in as failed (-2)
    // is announced here; one already marked sending (1) is left to the check in the queued task.
    const bool announceMessage = message.sendingState != kSending;
    message.sendingState = kSending;
    const std::string domain = org->domain();
    postConversation(domain, announcedConversation(message, conversation));
    if (announceMessage) {
        postMessage(domain, message);
    }

    // The message is captured after all the stamping above, and the lambda is mutable so that
    // recordDomain can be set on that copy.
    dispatchService([requests = requests_, message, org, domain, announceMessage,
                     cb = std::move(cb)]() mutable {
        message.recordDomain =
            message.messageType == TqModelUserMessage::kMessageGroup
                ? CoreUtils::recordDomainFromDialogId(message.dialogId.value_or(""))
                : domain;
        const auto attachments =
            message.attachmentFileList().value_or(std::vector<TqModelAttachmentFile>{});
        // The files stay reachable for the upload and for a later resend.
        for (const auto& attachment : attachments) {
            if (auto path = attachment.filePath(); path && !path->empty()) {
                (void)TqSecurityScopedBookmarks::instance().saveOpenFileToBookmarkWithFilePath(
                    *path);
            }
        }
        if (auto stores = requests->storesOf(domain, "sendMessage")) {
            // A resend is judged by its stored row, whatever copy the caller
            // passed: a window resending its own stale copy (still marked
            // sending) is told of the resend all the same.
            if (!announceMessage) {
                // Read before insertMessage stores this message as sending. A row at -2 leads to
                // an announcement; a row at 1, or no row, does not.
                const auto stored = stores->messages->sendingStateByClientRecordId(
                    message.clientRecordId.value_or(""));
                if (stored && *stored != kSending) {
                    postMessage(domain, message);
                }
            }
            // A failed store is only logged; the message is still sent.
            if (stores->messages->insertMessage(message) == TqDBUserMessage::StoreResult::kFailed) {
                TQLOG_ERROR("send message not stored:%s",
                            message.clientRecordId.value_or("").c_str());
            }
        }
        // Needed as its own case: with no uploads no finish callback would ever run, and the
        // message would never be sent.
        if (attachments.empty()) {
            sendUserMsgInner(requests, message, domain, cb);
            return;
        }
        auto uploads = std::make_shared<SendUploads>();
        // The full count is set before any upload starts. If it grew inside the loop, a quick
        // first upload could see 1 of 1 and send the message before the others were done.
        uploads->total = attachments.size();
        for (const auto& attachment : attachments) {
            TqModelResourceInfo info;
            info.resourceId = attachment.resourceId;
            info.mimeType = attachment.mimeType;
            info.fileName = attachment.displayFileName();
            info.localPath = attachment.filePath();
            const std::string resId = attachment.resourceId.value_or("");
            auto progress = [domain, resId](double percent) {
                TqNotification::post(domain, TqResourceStateEvent{resId, percent});
            };
            auto finish = [requests, message, domain, cb, uploads](
                              std::int32_t code, std::optional<std::string> desc) {
                std::unique_lock lock(uploads->mutex);
                // Once one upload has failed, the rest are not stopped, but their results are
                // dropped here.
                if (uploads->failed) {
                    return;
                }
                if (code != tq::kStateSuccess) {
                    // The first failure ends the send; later ones are not
                    // told again.
                    uploads->failed = true;
                    // Released first, so that the storing and posting below do not hold up the
                    // other uploads' callbacks.
                    lock.unlock();
                    respSendUserMsg(*requests, message, domain, cb,
                                    TqRespDataBase::createResp<TqRespSendInstantMessage>(
                                        code, std::move(desc)));
                    return;
                }
                // Counted under the lock, so exactly one callback reaches the total: with three
                // attachments the third success sends the message, whatever order they finish in.
                if (++uploads->succeeded == uploads->total) {
                    lock.unlock();
                    sendUserMsgInner(requests, message, domain, cb);
                }
            };
            requests->upload(std::move(info), org, std::move(finish), std::move(progress));
        }
    });
}

// finish must be called once per upload, as the caller counts successes by its calls.
void TqUserMessageBus::Requests::upload(TqModelResourceInfo info,
                                        const std::shared_ptr<LocalOrganization>& org,
                                        UploadFinish finish, UploadProgress progress) const {
    if (peers.uploadResourceInfo) {
        peers.uploadResourceInfo(std::move(info), org, std::move(finish), std::move(progress));
        return;
    }
    TQLOG_ERROR("upload without the resource bus, resId:%s", info.resourceId.value_or("").c_str());
    // Queued instead of called directly, so finish does not run inside the caller's loop. progress
    // is not called in this case.
    TqQueue::dispatchOnMainQueue([finish = std::move(finish)] {
        finish(tq::kStateNetworkError, std::string(tq::kStateNetworkErrorText));
    });
}
