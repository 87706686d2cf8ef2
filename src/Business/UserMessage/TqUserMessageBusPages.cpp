// Pages of a dialog's messages, drafts, the last message, pins, read marks,
// revokes and the URL helpers of TqUserMessageBus.

#include <limits>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Resource/TqResourceBus.h"
#include "Business/TqBuzEvents.h"
#include "Business/UserMessage/TqUserMessageRequests.h"
#include "TqDB/Conversation/TqDBConversation.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "TqDB/Group/TqDBGroup.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqProtocol/UserMessage/TqReqUserMessage.h"
#include "TqProtocol/UserMessage/TqUserMessageResponses.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqNotification.h"

namespace {

// The largest 64-bit value, used by callers as a marker instead of a real id. queryServerPage
// replaces it with the smallest server id stored for the dialog, so the request continues from the
// oldest message held locally.
constexpr std::uint64_t kOldestStored = std::numeric_limits<std::uint64_t>::max();

// Gives stored messages the same form as a server answer, with the success state, so a caller
// handles both alike and tells them apart by the fromStore flag alone.
std::shared_ptr<TqRespQueryHistoryMsgs> storedPage(std::vector<TqModelUserMessage> messages) {
    auto page = TqRespDataBase::createResp<TqRespQueryHistoryMsgs>(tq::kStateSuccess, "");
    page->userMessages = std::move(messages);
    return page;
}

// The callback is tested inside the posted job, so callers may pass an empty one. The page is
// moved along, not copied, which is why the job is mutable.
void answerPage(const TqUserMessageBus::PageCallback& cb,
                std::shared_ptr<TqRespQueryHistoryMsgs> page, bool fromStore) {
    TqQueue::dispatchOnMainQueue([cb, page = std::move(page), fromStore]() mutable {
        if (cb) {
            cb(std::move(page), fromStore);
        }
    });
}

// A page of the server's, stored as read; its first message announced as
// the dialog's last one.
void storeServerPage(const TqUserMessageBus::Requests& requests, const std::string& dialogId,
                     const std::string& domain, std::vector<TqModelUserMessage>& messages) {
    auto stores = requests.storesOf(domain, "queryHistoryMsgs");
    if (!stores) {
        return;
    }
    // One transaction for the whole page. Its result decides whether the conversation is announced
    // at all: after a failure the function only logs, so listeners hear nothing of messages that
    // were not stored.
    const bool committed = stores->messages->inTransactionCatchException([&](TqDBConnection& db) {
        for (auto& message : messages) {
            // The vector is the answer's own, so the read flag is not only stored but also seen by
            // the caller who receives the page afterwards.
            message.beenRead = 1;
            (void)stores->messages->insertMessageDB(db, message);
        }
    });
    if (!committed) {
        TQLOG_ERROR("queryHistoryMsgs page not stored:%s, count:%zu", dialogId.c_str(),
                    messages.size());
        return;
    }
    TqModelConversation conversation;
    conversation.dialogId = dialogId;
    // front() needs at least one message; queryServerPage calls this function for non-empty pages
    // only. The event gets its own copy, because the page itself goes on to the caller.
    conversation.lastMsg = std::make_shared<const TqModelUserMessage>(messages.front());
    TqNotification::post(domain, TqUpdateConversationEvent{{std::move(conversation)},
                                                           TqConversationUpdate::historyPage});
}

// The server's page on the service queue; `cb` already moved to the main
// queue.
void queryServerPage(const std::shared_ptr<TqUserMessageBus::Requests>& requests,
                     const std::string& dialogId, std::uint64_t serverId, std::int32_t count,
                     const std::shared_ptr<LocalOrganization>& org,
                     TqRespCallback<TqRespQueryHistoryMsgs> cb) {
    // The domain is copied out here so that the answer's callback does not have to hold the
    // organisation.
    const std::string domain = org->domain();
    // The marker has to be resolved before the request, as it is no id of a message. Without
    // stores the id becomes 0. Any other value is sent as the caller gave it.
    if (serverId == kOldestStored) {
        auto stores = requests->storesOf(domain, "queryHistoryMsgs");
        serverId = stores ? stores->messages->getMinMessageServerIdByDialogId(dialogId) : 0;
    }
    auto service = requests->messageService("queryHistoryMsgs");
    if (!service) {
        if (cb) {
            // Called directly although this is the service queue: the callback given to this
            // function does the move to the main queue itself.
            cb(TqRespDataBase::createResp<TqRespQueryHistoryMsgs>(tq::kStateNetworkError,
                                                                  tq::kStateNetworkErrorText));
        }
        return;
    }
    service->queryHistoryMsgs(
        dialogId, serverId, count, domain,
        [requests, dialogId, domain, cb](std::shared_ptr<TqRespQueryHistoryMsgs> page) {
            // Only a successful page with messages is stored. The caller gets the answer in either
            // case, failures and empty pages included, and gets it after the storing, so a read of
            // the store from the callback finds the new messages.
            if (page->stateCode == tq::kStateSuccess && !page->userMessages.empty()) {
                storeServerPage(*requests, dialogId, domain, page->userMessages);
            }
            if (cb) {
                cb(std::move(page));
            }
        });
}

}  // namespace

// --- Pages -----------------------------------------------------------------------------

void TqUserMessageBus::getHistoryMsgs(const std::string& dialogId, std::int64_t sendTime,
                                      std::uint64_t serverId, std::int32_t count,
                                      const std::shared_ptr<LocalOrganization>& org,
                                      PageCallback cb) {
    // The request ends here but is still answered, on the main queue, so a caller waiting for a
    // page is not left waiting.
    if (withoutOrganization(org, "getHistoryMsgs")) {
        answerOnMain(cb, notSent<TqRespQueryHistoryMsgs>(), false);
        return;
    }
    // The job holds the shared requests object and not the bus itself, so it does not reach into
    // the bus when it runs later. The organisation is held as well, for its domain.
    dispatchService([requests = requests_, dialogId, sendTime, serverId, count, org,
                     cb = std::move(cb)]() mutable {
        std::vector<TqModelUserMessage> messages;
        // The store is searched by send time, the server further down by server id, which is why
        // the caller passes both.
        if (auto stores = requests->storesOf(org->domain(), "getHistoryMsgs")) {
            messages = stores->messages->getHistoryMsgs(dialogId, sendTime, count);
        }
        // Any stored message is enough: with count 20 and 3 messages stored, the caller gets those
        // 3 and the server is not asked. Only an empty result, or missing stores, leads to the
        // server.
        if (!messages.empty()) {
            answerPage(cb, storedPage(std::move(messages)), true);
            return;
        }
        // Wraps the page callback into the one-argument form queryServerPage expects and adds
        // fromStore = false. A network error found locally arrives with that flag too.
        queryServerPage(requests, dialogId, serverId, count, org,
                        answerOnMainQueue<TqRespQueryHistoryMsgs>(
                            [cb = std::move(cb)](std::shared_ptr<TqRespQueryHistoryMsgs> page) {
                                cb(std::move(page), false);
                            }));
    });
}

void TqUserMessageBus::queryHistoryMsgs(const std::string& dialogId, std::uint64_t serverId,
                                        std::int32_t count,
                                        const std::shared_ptr<LocalOrganization>& org,
                                        TqRespCallback<TqRespQueryHistoryMsgs> cb) {
    if (withoutOrganization(org, "queryHistoryMsgs")) {
        answerOnMain(cb, notSent<TqRespQueryHistoryMsgs>());
        return;
    }
    // Goes to the server without looking for a stored page first, unlike getHistoryMsgs. The
    // callback is wrapped before it is queued, so each answer, the missing service included,
    // reaches the caller on the main queue.
    dispatchService([requests = requests_, dialogId, serverId, count, org,
                     cb = answerOnMainQueue(std::move(cb))]() mutable {
        queryServerPage(requests, dialogId, serverId, count, org, std::move(cb));
    });
}

void TqUserMessageBus::getNewMsgs(const std::string& dialogId, std::int64_t sendTime,
                                  std::uint64_t /*serverId*/, std::int32_t count,
                                  const std::shared_ptr<LocalOrganization>& org, PageCallback cb) {
    if (withoutOrganization(org, "getNewMsgs")) {
        answerOnMain(cb, notSent<TqRespQueryHistoryMsgs>(), false);
        return;
    }
    // Reads the store alone; the server is not asked even when nothing is found. No newer messages
    // and missing stores both give an empty page with the success state and fromStore set.
    dispatchService(
        [requests = requests_, dialogId, sendTime, count, org, cb = std::move(cb)]() mutable {
            std::vector<TqModelUserMessage> messages;
            if (auto stores = requests->storesOf(org->domain(), "getNewMsgs")) {
                messages = stores->messages->getNewMsgs(dialogId, sendTime, count);
            }
            answerPage(cb, storedPage(std::move(messages)), true);
        });
}

// --- Drafts and the last message -------------------------------------------------------

void TqUserMessageBus::resetDraftMessage(std::optional<TqModelUserMessage> draft,
                                         const std::string& dialogId,
                                         const std::shared_ptr<LocalOrganization>& org,
                                         std::function<void()> cb) {
    if (withoutOrganization(org, "resetDraftMessage")) {
        answerOnMain(cb);
        return;
    }
    // Missing fields are filled in on the caller's thread, before the job takes the draft over.
    // Only empty ones are filled, so a draft saved again keeps its time, record id and sender.
    if (draft) {
        if (draft->sendTime == 0) {
            draft->sendTime = static_cast<std::uint64_t>(CoreUtils::getLongFormatWithNowDate());
        }
        // An absent id and an empty one are treated alike; the same holds for the sender below.
        if (draft->clientRecordId.value_or("").empty()) {
            draft->clientRecordId = CoreUtils::getUUID();
        }
        if (draft->sender.value_or("").empty()) {
            draft->sender = org->userUniId();
        }
        // These two are set whatever the caller passed: a draft does not count as unread, and its
        // state tells it from messages that are being sent.
        draft->beenRead = 1;
        draft->sendingState = TqDBUserMessage::kDraftState;
    }
    dispatchService([requests = requests_, draft = std::move(draft), dialogId, org,
                     cb = std::move(cb)]() mutable {
        const std::string domain = org->domain();
        TqModelConversation conversation;
        conversation.dialogId = dialogId;
        if (draft) {
            // A copy, because the draft itself is still needed for the store below. Without a
            // draft the event carries none, and the absent value is passed to the store as well.
            conversation.draftMsg = std::make_shared<const TqModelUserMessage>(*draft);
        }
        // Posted before the draft is written, and also when no stores are found. A listener has to
        // take the draft from the event and not read it back from the store.
        TqNotification::post(domain, TqUpdateConversationEvent{{std::move(conversation)},
                                                               TqConversationUpdate::draft});
        if (auto stores = requests->storesOf(domain, "resetDraftMessage")) {
            stores->messages->resetDraftMessage(draft, dialogId);
        }
        // Posted after the write, so a caller that reads the draft from the callback meets the new
        // state.
        if (cb) {
            TqQueue::dispatchOnMainQueue(std::move(cb));
        }
    });
}

void TqUserMessageBus::lastMessageByDialogId(
    const std::string& dialogId, const std::shared_ptr<LocalOrganization>& org,
    std::function<void(std::optional<TqModelUserMessage>)> cb) {
    if (withoutOrganization(org, "lastMessageByDialogId")) {
        answerOnMain(cb, std::optional<TqModelUserMessage>());
        return;
    }
    // The caller gets an empty optional in three cases it cannot tell apart: no organisation, no
    // stores, or no message in the dialog.
    dispatchService([requests = requests_, dialogId, org, cb = std::move(cb)]() mutable {
        std::optional<TqModelUserMessage> message;
        if (auto stores = requests->storesOf(org->domain(), "lastMessageByDialogId")) {
            message = stores->messages->getLastMessageByDialogId(dialogId);
        }
        if (cb) {
            TqQueue::dispatchOnMainQueue(
                [cb = std::move(cb), message = std::move(message)]() mutable {
                    cb(std::move(message));
                });
        }
    });
}

void TqUserMessageBus::removeMessage(const TqModelUserMessage& message,
                                     const std::shared_ptr<LocalOrganization>& org) {
    if (withoutOrganization(org, "removeMessage")) {
        return;
    }
    // The message is copied, as the caller's reference may be gone when the job runs. There is no
    // callback, and nothing is sent from here; revokeMessage is the way that asks the server
    // first.
    dispatchService([requests = requests_, message, domain = org->domain()] {
        requests->removeMessages({message}, domain, false);
    });
}

// --- Pins ------------------------------------------------------------------------------

namespace {

// Pinning and unpinning differ in the response type, the service call and the flag: Send makes the
// call, and topFlag is the value stored afterwards, 1 for pinned and 0 for not pinned.
template <class Response, class Send>
void pinDialog(const std::shared_ptr<TqUserMessageBus::Requests>& requests,
               const std::string& dialogId, const std::shared_ptr<LocalOrganization>& org,
               std::int32_t topFlag, TqRespCallback<Response> cb, Send send) {
    TqQueue::dispatchOnServiceQueue([requests, dialogId, org, topFlag, cb = std::move(cb), send] {
        const std::string domain = org->domain();
        auto service = requests->messageService("pinDialog");
        // Built before the service is tested, so the server's answer and a local network error
        // take the same way to the caller.
        auto answer = [requests, dialogId, domain, topFlag,
                       cb](std::shared_ptr<Response> response) {
            // The local flag follows the server: it changes only after success, so a refused or
            // failed request leaves the dialog where it was. The write comes before the callback
            // is posted.
            if (response && response->stateCode == tq::kStateSuccess) {
                if (auto stores = requests->storesOf(domain, "pinDialog")) {
                    stores->conversations->updateDialog(dialogId, topFlag);
                }
            }
            if (cb) {
                TqQueue::dispatchOnMainQueue([cb, response] { cb(response); });
            }
        };
        if (!service) {
            // This state is not success, so the answer leaves the store untouched and only informs
            // the caller.
            answer(TqRespDataBase::createResp<Response>(tq::kStateNetworkError,
                                                        tq::kStateNetworkErrorText));
            return;
        }
        send(*service, dialogId, domain, std::move(answer));
    });
}

}  // namespace

void TqUserMessageBus::addTopDialog(const std::string& dialogId,
                                    const std::shared_ptr<LocalOrganization>& org,
                                    TqRespCallback<TqRespAddTopDialog> cb) {
    if (withoutOrganization(org, "addTopDialog")) {
        answerOnMain(cb, notSent<TqRespAddTopDialog>());
        return;
    }
    // The 1 is what the conversation table gets once the server agreed. The lambda captures
    // nothing and only picks the service call that matches the response type.
    pinDialog<TqRespAddTopDialog>(
        requests_, dialogId, org, 1, std::move(cb),
        [](TqReqUserMessage& service, const std::string& id, const std::string& domain,
           TqRespCallback<TqRespAddTopDialog> answer) {
            service.addTopDialog(id, domain, std::move(answer));
        });
}

void TqUserMessageBus::deleteTopDialog(const std::string& dialogId,
                                       const std::shared_ptr<LocalOrganization>& org,
                                       TqRespCallback<TqRespDeleteTopDialog> cb) {
    if (withoutOrganization(org, "deleteTopDialog")) {
        answerOnMain(cb, notSent<TqRespDeleteTopDialog>());
        return;
    }
    // The same path as addTopDialog with the flag 0, so the pin is taken away locally only after
    // the server did so.
    pinDialog<TqRespDeleteTopDialog>(
        requests_, dialogId, org, 0, std::move(cb),
        [](TqReqUserMessage& service, const std::string& id, const std::string& domain,
           TqRespCallback<TqRespDeleteTopDialog> answer) {
            service.deleteTopDialog(id, domain, std::move(answer));
        });
}

// --- Read marks and revoke -------------------------------------------------------------

void TqUserMessageBus::markDialogBeenRead(const std::string& dialogId,
                                          const std::shared_ptr<LocalOrganization>& org,
                                          bool sync) {
    if (withoutOrganization(org, "markDialogBeenRead")) {
        return;
    }
    // With sync the store is up to date when this returns, at the price of doing the work on the
    // caller's thread. Otherwise the same steps run later on the service queue.
    if (sync) {
        requests_->markDialogBeenRead(dialogId, org);
        return;
    }
    dispatchService(
        [requests = requests_, dialogId, org] { requests->markDialogBeenRead(dialogId, org); });
}

void TqUserMessageBus::Requests::markDialogBeenRead(
    const std::string& dialogId, const std::shared_ptr<LocalOrganization>& org) const {
    const std::string domain = org->domain();
    auto stores = storesOf(domain, "markDialogBeenRead");
    if (!stores) {
        return;
    }
    // The newest stored message sets one limit for all the steps below, so store, marks, server
    // and notifications agree on what was read. A result of 0 means there is no message with a
    // server id, hence nothing to mark.
    const std::uint64_t serverId = stores->messages->getMaxMessageServerIdByDialogId(dialogId);
    if (serverId == 0) {
        return;
    }
    stores->messages->setTheMsgAndBeforeToReaded(serverId, dialogId);
    // Marks of mentions and replies belong to groups. They are dropped up to the same limit, and
    // the id is cast because that list holds signed numbers.
    if (tqIsGroupDialog(dialogId)) {
        stores->groups->removeAtReplyMeWithDialogId(dialogId, static_cast<std::int64_t>(serverId),
                                                    true);
    }
    if (auto service = messageService("markDialogBeenRead")) {
        // The answer is not waited for: the local read state stays.
        service->markDialogBeenRead(dialogId, serverId, domain, {});
    }
    // Compares with the same id, so the notification of a message that came in after the limit was
    // read, and so has a higher id, stays visible.
    state->removePushNotification(dialogId, serverId);
}

void TqUserMessageBus::revokeMessage(const TqModelUserMessage& message,
                                     const std::shared_ptr<LocalOrganization>& org,
                                     TqRespCallback<TqRespDataBase> cb) {
    if (withoutOrganization(org, "revokeMessage")) {
        answerOnMain(cb, notSent<TqRespDataBase>());
        return;
    }
    // The message is copied into the job and from there into the answer's callback, which still
    // needs it to remove the local record after the server has replied.
    dispatchService(
        [requests = requests_, message, org, cb = answerOnMainQueue(std::move(cb))]() mutable {
            const std::string domain = org->domain();
            auto service = requests->messageService("revokeMessage");
            if (!service) {
                if (cb) {
                    cb(TqRespDataBase::createResp<TqRespDataBase>(tq::kStateNetworkError,
                                                                  tq::kStateNetworkErrorText));
                }
                return;
            }
            service->revokeMessageWithServerId(
                message.serverId, message.recordDomain.value_or(""), domain,
                [requests, message, domain, cb](std::shared_ptr<TqRespDataBase> answer) {
                    // The local message goes only after the server revoked it. After a failure or
                    // an absent answer it stays, and the caller learns of it from the answer
                    // passed on below.
                    if (answer && answer->stateCode == tq::kStateSuccess) {
                        requests->removeMessages({message}, domain, false);
                    }
                    if (cb) {
                        cb(std::move(answer));
                    }
                });
        });
}

// --- URL helpers -----------------------------------------------------------------------

std::optional<std::string> TqUserMessageBus::contentUrlForCurrentMessage(
    const TqModelUserMessage& message) {
    // Both branches together give a temporary string, a copy of the text or an empty one; binding
    // it to the const reference keeps it alive to the end of the function.
    const std::string& text = message.message ? *message.message : std::string();
    // The search runs backwards, so of several such links the last one counts. "https:" does not
    // contain "http:" and needs its own search, made only when the first finds nothing.
    std::size_t start = text.rfind("http:");
    if (start == std::string::npos) {
        start = text.rfind("https:");
    }
    if (start == std::string::npos) {
        return std::nullopt;
    }
    // The link ends at white space: what a writer put after it is no part
    // of it.
    const std::size_t end = text.find_first_of(" \t\r\n\f\v", start);
    // For a link that begins at 4 and is followed by a space at 16, 12 characters are taken.
    // Without white space after it the link runs to the end of the text.
    std::string url =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // A link already in this form is returned unchanged, so converting a converted link does no
    // further harm to its path.
    if (url.find("/json/") != std::string::npos) {
        return url;
    }
    // Puts the segment before the last part of the path: one that ends in "/a/b" then ends in
    // "/a/json/b".
    if (const std::size_t slash = url.rfind('/'); slash != std::string::npos) {
        url.replace(slash, 1, "/json/");
    }
    return url;
}

std::optional<std::string> TqUserMessageBus::filePathForURL(const std::string& url,
                                                            const std::string& /*domain*/) const {
    // The path follows from the URL and the platform's image folder alone; the domain has no part
    // in it.
    return TqResourceBus::filePathForURL(url, requests_->platMgr.imagePath());
}
