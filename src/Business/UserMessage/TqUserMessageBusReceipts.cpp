// Read receipts, the read detail of a group message, media pages, merged
// chat records, the JSON behind rich messages and the deletion of group
// messages of TqUserMessageBus.

#include <limits>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "Business/Organization/LocalOrganization.h"
#include "Business/UserMessage/TqUserMessageRequests.h"
#include "TqDB/Group/TqDBGroup.h"
#include "TqDB/TqPlatform.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Group/TqGroupResponses.h"
#include "TqProtocol/Group/TqModelGroupMember.h"
#include "TqProtocol/Group/TqReqGroup.h"
#include "TqProtocol/UserMessage/TqReqUserMessage.h"
#include "TqProtocol/UserMessage/TqUserMessageResponses.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/URLHelper.h"

namespace {

// Report states of a received message that asks for a receipt.
constexpr std::int32_t kReceiptSent = 1;
// Both states are written to allCount, the field that queryMessageUnreadCount later fills with a
// real count, while readedCount stays 0.
constexpr std::int32_t kReceiptAccepted = 3;
// The server keeps no read detail of the message.
constexpr std::int32_t kNoReadDetail = 11;
// The content URL is missing.
constexpr std::int32_t kNoContentUrl = 1;

// Keeps the order of the messages and repeats an id that occurs twice.
std::vector<std::uint64_t> serverIdsOf(const std::vector<TqModelUserMessage>& messages) {
    std::vector<std::uint64_t> ids;
    ids.reserve(messages.size());
    for (const auto& message : messages) {
        ids.push_back(message.serverId);
    }
    return ids;
}

// Stores each message's receipt counters in one transaction.
void storeCounts(const TqUserMessageBus::Requests& requests, const std::string& domain,
                 const std::vector<TqModelUserMessage>& messages, const char* operation) {
    auto stores = requests.storesOf(domain, operation);
    if (!stores) {
        return;
    }
    // Rows are found by msgId, while the server's answers name messages by serverId. The callers
    // therefore pass whole messages that carry both. An empty list updates nothing.
    stores->messages->inTransactionCatchException([&](TqDBConnection&) {
        for (const auto& message : messages) {
            stores->messages->updateMsgId(static_cast<std::int64_t>(message.msgId),
                                          message.allCount, message.readedCount);
        }
    });
}

// The answer for a service that could not be had, with the same state and text for each response
// type, so callers handle it like a failed request.
template <class Response>
std::shared_ptr<Response> noService() {
    return TqRespDataBase::createResp<Response>(tq::kStateNetworkError, tq::kStateNetworkErrorText);
}

}  // namespace

// --- Receipts --------------------------------------------------------------------------

void TqUserMessageBus::modifyMessageBeenReadList(std::vector<TqModelUserMessage> messages,
                                                 const std::string& dialogId,
                                                 const std::shared_ptr<LocalOrganization>& org,
                                                 TqRespCallback<TqRespDataBase> cb) {
    // The callback is answered here too, with the answer for requests that were not sent, and
    // nothing is stored.
    if (withoutOrganization(org, "modifyMessageBeenReadList")) {
        answerOnMain(cb, notSent<TqRespDataBase>());
        return;
    }
    dispatchService([requests = requests_, messages = std::move(messages), dialogId, org,
                     cb = answerOnMainQueue(std::move(cb))]() mutable {
        const std::string domain = org->domain();
        // Collected before the request is built, because the callback's capture moves the messages
        // away.
        const auto serverIds = serverIdsOf(messages);
        // The sent state is stored before the request goes out. If the service is missing or the
        // answer fails, the message keeps 1, which differs from the 3 of an accepted receipt.
        for (auto& message : messages) {
            message.allCount = kReceiptSent;
            message.readedCount = 0;
        }
        storeCounts(*requests, domain, messages, "modifyMessageBeenReadList");
        auto service = requests->messageService("modifyMessageBeenReadList");
        if (!service) {
            if (cb) {
                cb(noService<TqRespDataBase>());
            }
            return;
        }
        // The messages move into the callback, which needs them for the second write; serverIds
        // was taken from them beforehand.
        service->modifyMessageBeenReadIdList(
            serverIds, dialogId, tqRecordDomainOfDialog(dialogId, domain), domain,
            [requests, messages = std::move(messages), domain,
             cb](std::shared_ptr<TqRespDataBase> answer) mutable {
                // Only success raises the state from 1 to 3; readedCount is still 0 from the first
                // write. Any other answer leaves the stored row as it is and goes straight to the
                // caller.
                if (answer->stateCode == tq::kStateSuccess) {
                    for (auto& message : messages) {
                        message.allCount = kReceiptAccepted;
                    }
                    storeCounts(*requests, domain, messages, "modifyMessageBeenReadList");
                }
                if (cb) {
                    cb(std::move(answer));
                }
            });
    });
}

void TqUserMessageBus::queryMessageUnreadCount(std::vector<TqModelUserMessage> messages,
                                               const std::string& dialogId,
                                               const std::shared_ptr<LocalOrganization>& org,
                                               TqRespCallback<TqRespQueryMessageUnreadCount> cb) {
    if (withoutOrganization(org, "queryMessageUnreadCount")) {
        answerOnMain(cb, notSent<TqRespQueryMessageUnreadCount>());
        return;
    }
    dispatchService([requests = requests_, messages = std::move(messages), dialogId, org,
                     cb = answerOnMainQueue(std::move(cb))]() mutable {
        const std::string domain = org->domain();
        auto service = requests->messageService("queryMessageUnreadCount");
        // Nothing was written up to here, so a missing service leaves the stored counters as they
        // were.
        if (!service) {
            if (cb) {
                cb(noService<TqRespQueryMessageUnreadCount>());
            }
            return;
        }
        service->queryMessageUnreadCount(
            serverIdsOf(messages), dialogId, tqRecordDomainOfDialog(dialogId, domain), domain,
            [requests, messages = std::move(messages), domain,
             cb](std::shared_ptr<TqRespQueryMessageUnreadCount> answer) mutable {
                if (answer->stateCode == tq::kStateSuccess) {
                    // Only messages the server named are written back; the others keep their
                    // stored counters.
                    std::vector<TqModelUserMessage> changed;
                    for (const auto& item : answer->dataItemList) {
                        for (auto& message : messages) {
                            // The cast brings the unsigned id to the signed type of the answer.
                            // With messages 10 and 11 and one item for 11 holding 5 and 2, only
                            // message 11 is changed, to allCount 5 and readedCount 2.
                            if (static_cast<std::int64_t>(message.serverId) == item.serverId) {
                                message.allCount = item.allCount;
                                message.readedCount = item.readedCount;
                                changed.push_back(message);
                                // At most one message is updated for an item. An item that matches
                                // none of them is passed over.
                                break;
                            }
                        }
                    }
                    // Stored before the callback is called, so the caller finds the new counters
                    // in the store.
                    storeCounts(*requests, domain, changed, "queryMessageUnreadCount");
                }
                if (cb) {
                    cb(std::move(answer));
                }
            });
    });
}

// --- Read detail -----------------------------------------------------------------------

namespace {

// The counting of one read detail: the answer's records sorted into lists,
// the members not stored locally fetched. Shared by the answer's queue and
// the main queue (the fetches' answers), hence the lock.
struct ReadDetail {
    // Guards the two lists, readCount, pending and finished. The fields further down are set
    // before the first fetch starts.
    std::mutex mutex;
    std::vector<TqModelGroupMember> unread;
    std::vector<TqModelGroupMember> read;
    std::int32_t readCount = 0;
    // Fetches still to be answered. It is set to the full number before the first one starts and
    // goes down by one with each answer, found or not.
    std::size_t pending = 0;
    // Makes the end happen once. Both the last fetch and the check after the loop may find pending
    // at 0, and the second of them has to do nothing.
    bool finished = false;

    // Holds the requests object for as long as fetches are under way, as the counts are stored
    // through it at the end.
    std::shared_ptr<TqUserMessageBus::Requests> requests;
    TqModelUserMessage message;
    std::string domain;
    // The number of records in the answer, not of members found, so the total stays right when a
    // member cannot be fetched.
    std::int32_t allCount = 0;
    std::int32_t stateCode = 0;
    std::string description;
    TqUserMessageBus::ReadDetailCallback cb;

    // Once every fetch answered: the counts stored, the lists handed on.
    void finishIfDone(std::unique_lock<std::mutex>& lock) {
        // The caller holds the lock on entry. On this early return it stays held and the caller's
        // own lock object releases it; on the way to the end it is released below.
        if (pending != 0 || finished) {
            return;
        }
        finished = true;
        message.allCount = allCount;
        message.readedCount = readCount;
        // The lists are moved out while the lock is still held; afterwards only these local ones
        // are used.
        auto unreadMembers = std::move(unread);
        auto readMembers = std::move(read);
        // The store is written without the lock, so the database work does not block an answer
        // that waits for it.
        lock.unlock();
        storeCounts(*requests, domain, {message}, "queryMessageReadStatusDetail");
        // The callback can be moved away because finished lets nobody come here twice. It is
        // posted after the counts were stored.
        TqQueue::dispatchOnMainQueue([cb = std::move(cb), unreadMembers = std::move(unreadMembers),
                                      readMembers = std::move(readMembers), code = stateCode,
                                      desc = description]() mutable {
            if (cb) {
                cb(std::move(unreadMembers), std::move(readMembers), code, std::move(desc));
            }
        });
    }
};

}  // namespace

void TqUserMessageBus::queryMessageReadStatusDetail(const TqModelUserMessage& message,
                                                    const std::shared_ptr<LocalOrganization>& org,
                                                    ReadDetailCallback cb) {
    if (withoutOrganization(org, "queryMessageReadStatusDetail")) {
        // Absent lists, not empty ones, stand for a failure; empty lists are a valid result of a
        // successful query.
        answerOnMain(cb, std::optional<std::vector<TqModelGroupMember>>(),
                     std::optional<std::vector<TqModelGroupMember>>(), tq::kStateNetworkError,
                     std::string(tq::kStateNetworkErrorText));
        return;
    }
    dispatchService([requests = requests_, message, org, cb = std::move(cb)]() mutable {
        const std::string domain = org->domain();
        const std::string dialogId = message.dialogId.value_or("");
        // Takes the name of the bus's own helper inside this job and is for failures only: both
        // lists are absent. It keeps a copy of the callback, so the original is still there for
        // the success path.
        auto answerOnMain = [cb](std::int32_t code, std::string desc) {
            TqQueue::dispatchOnMainQueue([cb, code, desc = std::move(desc)] {
                if (cb) {
                    cb(std::nullopt, std::nullopt, code, desc);
                }
            });
        };
        // The detail comes from the group service, not from the message service the other requests
        // here use.
        auto service = requests->serviceManager.findService<TqReqGroup>();
        if (!service) {
            TQLOG_ERROR("queryMessageReadStatusDetail without group service");
            answerOnMain(tq::kStateNetworkError, tq::kStateNetworkErrorText);
            return;
        }
        std::string groupDomain;
        // Called for its second parameter, which receives the group's domain; the returned value
        // is not used.
        CoreUtils::groupIdFromDialogId(dialogId, groupDomain);
        service->queryMessageReadStatusDetail(
            static_cast<std::int64_t>(message.serverId), groupDomain, domain,
            [requests, message, org, domain, dialogId, cb,
             answerOnMain](std::shared_ptr<TqRespQueryMessageReadStatusDetail> answer) mutable {
                const std::int32_t code = answer->stateCode;
                const std::string desc = answer->stateDesc.value_or("");
                // An allCount of -1 is stored so that the message can be told from one with a real
                // count. The function then goes on to the next test, so the caller receives this
                // code as well.
                if (code == kNoReadDetail) {
                    auto withoutDetail = message;
                    withoutDetail.allCount = -1;
                    withoutDetail.readedCount = 0;
                    storeCounts(*requests, domain, {withoutDetail}, "queryMessageReadStatusDetail");
                }
                if (code != tq::kStateSuccess) {
                    // Every answer completes the request, not only 0 and 11.
                    answerOnMain(code, desc);
                    return;
                }
                // A missing record list is treated as an empty one: the total is 0, nothing is
                // fetched, and the check at the end completes the request at once.
                const auto records = answer->messageReadRecordList.value_or(
                    std::vector<TqModelMessageReadStatusDetail>{});
                auto detail = std::make_shared<ReadDetail>();
                detail->requests = requests;
                detail->message = message;
                detail->domain = domain;
                detail->allCount = static_cast<std::int32_t>(records.size());
                detail->stateCode = code;
                detail->description = desc;
                detail->cb = std::move(cb);
                const std::string own = org->userUniId().value_or("");
                auto stores = requests->storesOf(domain, "queryMessageReadStatusDetail");
                std::vector<TqModelMessageReadStatusDetail> lookups;
                for (const auto& record : records) {
                    const std::string userUniId = record.userUniId.value_or("");
                    // The user's own record counts as read whatever its time says, and is put in
                    // neither list. The test for an empty own id keeps records without a user from
                    // being taken for the own one.
                    if (!own.empty() && userUniId == own) {
                        ++detail->readCount;
                        continue;
                    }
                    auto member =
                        stores ? stores->groups->getGroupMemberByUserUniId(userUniId, dialogId)
                               : std::nullopt;
                    // Members the local store does not know are set aside and fetched below. Of
                    // five records, say the own one, two stored readers, one stored non-reader and
                    // one unknown reader, readCount is 3 after this loop and 4 after the fetch,
                    // with allCount 5.
                    if (!member) {
                        lookups.push_back(record);
                    } else if (record.readTimeInterval != 0) {
                        ++detail->readCount;
                        detail->read.push_back(std::move(*member));
                    } else {
                        detail->unread.push_back(std::move(*member));
                    }
                }
                std::unique_lock lock(detail->mutex);
                // Set to the full number before any fetch. Counting up inside the loop could reach
                // 0 too early when an answer comes at once, and the request would end with members
                // missing.
                detail->pending = lookups.size();
                const auto query = requests->peers.queryQunMember;
                if (!query && !lookups.empty()) {
                    TQLOG_ERROR("queryMessageReadStatusDetail cannot fetch %lu members",
                                static_cast<unsigned long>(lookups.size()));
                }
                // Has to be released before the loop: onMember takes the same mutex and may run
                // within the call, which would lock it twice on one thread.
                lock.unlock();
                for (const auto& record : lookups) {
                    auto onMember = [detail, hasRead = record.readTimeInterval != 0](
                                        std::optional<TqModelGroupMember> member, std::int32_t,
                                        std::string) {
                        std::unique_lock guard(detail->mutex);
                        // The read state comes from the record, not from the fetched member. A
                        // reader who could not be fetched still counts, so readCount can be
                        // greater than the read list plus the own user.
                        if (hasRead) {
                            ++detail->readCount;
                        }
                        if (member) {
                            (hasRead ? detail->read : detail->unread).push_back(std::move(*member));
                        }
                        // Lowered under the same lock that protects the lists, so whoever sees 0
                        // also sees every member that was added.
                        --detail->pending;
                        detail->finishIfDone(guard);
                    };
                    if (query) {
                        query(record.userUniId.value_or(""), dialogId, org, std::move(onMember));
                    } else {
                        // Without a way to fetch, each lookup is answered here with no member.
                        // Pending still gets to 0 and the caller receives the members that were
                        // found.
                        onMember(std::nullopt, tq::kStateNetworkError, "");
                    }
                }
                // Needed when nothing had to be fetched, as no onMember runs then. While fetches
                // are still open this does nothing, and the last of them ends the request.
                std::unique_lock done(detail->mutex);
                detail->finishIfDone(done);
            });
    });
}

// --- Media pages -----------------------------------------------------------------------

namespace {

using MediaQuery = void (TqReqUserMessage::*)(const std::string&, const std::string&, std::uint64_t,
                                              std::int32_t, const std::string&,
                                              TqRespCallback<TqRespQueryHistoryMsgs>);
using MediaRead = std::vector<TqModelUserMessage> (TqDBUserMessage::*)(std::string_view,
                                                                       std::uint64_t, std::int32_t,
                                                                       std::string_view);

// One path for both directions. The two member pointers have to belong together: read searches the
// local media, query asks the server for the same direction.
void mediaPage(const std::shared_ptr<TqUserMessageBus::Requests>& requests,
               const std::string& dialogId, const std::string& type, std::uint64_t serverId,
               std::int32_t count, const std::shared_ptr<LocalOrganization>& org,
               TqUserMessageBus::PageCallback cb, MediaRead read, MediaQuery query) {
    // Capturing by value copies what the reference parameters refer to, so the job does not depend
    // on the caller's strings. The id is captured by name and the lambda is mutable because the
    // marker value is replaced below.
    TqQueue::dispatchOnServiceQueue([=, serverId = serverId]() mutable {
        const std::string domain = org->domain();
        // All bits set: older than the oldest listing of the dialog held
        // locally (the history search's server steps), so that each such
        // step reaches further back.
        if (serverId == std::numeric_limits<std::uint64_t>::max()) {
            auto stores = requests->storesOf(domain, "mediaPage");
            // The smallest id is looked up for this media type alone, as each type has its own
            // listing. Without stores it is 0.
            serverId = stores ? stores->messages->getMinMediaServerId(dialogId, type) : 0;
        }
        auto answer = [cb](std::shared_ptr<TqRespQueryHistoryMsgs> page, bool fromStore) {
            TqQueue::dispatchOnMainQueue([cb, page, fromStore] {
                if (cb) {
                    cb(page, fromStore);
                }
            });
        };
        auto stores = requests->storesOf(domain, "mediaPage");
        // As with messages, any stored entry is enough: a short local page is returned as it is,
        // and the server is asked only when the page is empty or there are no stores.
        if (stores) {
            auto local = ((*stores->messages).*read)(dialogId, serverId, count, type);
            if (!local.empty()) {
                auto page =
                    TqRespDataBase::createResp<TqRespQueryHistoryMsgs>(tq::kStateSuccess, "");
                page->userMessages = std::move(local);
                answer(std::move(page), true);
                return;
            }
        }
        auto service = requests->messageService("mediaPage");
        if (!service) {
            // The flag is false although no server was reached; it says only that the page is not
            // from the local store.
            answer(noService<TqRespQueryHistoryMsgs>(), false);
            return;
        }
        ((*service).*query)(
            dialogId, type, serverId, count, domain,
            [requests, dialogId, type, serverId, count, domain, read,
             answer](std::shared_ptr<TqRespQueryHistoryMsgs> page) {
                // The stores are asked for again, because this runs later, when the server has
                // answered.
                auto stores = requests->storesOf(domain, "mediaPage");
                // Without stores, or with a failed or empty answer, the page is passed on just as
                // the server sent it.
                if (stores && page->stateCode == tq::kStateSuccess && !page->userMessages.empty()) {
                    stores->messages->inTransactionCatchException([&](TqDBConnection&) {
                        for (auto& message : page->userMessages) {
                            stores->messages->addMedia(message, type);
                        }
                    });
                    // The caller gets the stored form, in the table's order.
                    page->userMessages =
                        ((*stores->messages).*read)(dialogId, serverId, count, type);
                }
                // The flag stays false even after the page was read back from the table, since the
                // entries came from the server with this request.
                answer(std::move(page), false);
            });
    });
}

}  // namespace

void TqUserMessageBus::getNewMedia(const std::string& dialogId, const std::string& type,
                                   std::uint64_t serverId, std::int32_t count,
                                   const std::shared_ptr<LocalOrganization>& org, PageCallback cb) {
    if (withoutOrganization(org, "getNewMedia")) {
        answerOnMain(cb, notSent<TqRespQueryHistoryMsgs>(), false);
        return;
    }
    // Both pointers name the newer direction: the local read and the server query have to search
    // the same way from serverId.
    mediaPage(requests_, dialogId, type, serverId, count, org, std::move(cb),
              &TqDBUserMessage::getNewMedia, &TqReqUserMessage::queryNewMedia);
}

void TqUserMessageBus::getHistoryMedia(const std::string& dialogId, const std::string& type,
                                       std::uint64_t serverId, std::int32_t count,
                                       const std::shared_ptr<LocalOrganization>& org,
                                       PageCallback cb) {
    if (withoutOrganization(org, "getHistoryMedia")) {
        answerOnMain(cb, notSent<TqRespQueryHistoryMsgs>(), false);
        return;
    }
    // The same call as in getNewMedia with the pair for older entries. Here the largest id serves
    // as the marker for going on from the oldest stored one.
    mediaPage(requests_, dialogId, type, serverId, count, org, std::move(cb),
              &TqDBUserMessage::getHistoryMedia, &TqReqUserMessage::queryHistoryMedia);
}

// --- Merged records --------------------------------------------------------------------

void TqUserMessageBus::QueryCombinedMessage(std::uint64_t combinedMessageId, std::int32_t pageNo,
                                            std::int32_t pageSize,
                                            const std::shared_ptr<LocalOrganization>& org,
                                            TqRespCallback<TqRespQueryCombinedMessage> cb) {
    if (withoutOrganization(org, "QueryCombinedMessage")) {
        answerOnMain(cb, notSent<TqRespQueryCombinedMessage>());
        return;
    }
    dispatchService([requests = requests_, combinedMessageId, pageNo, pageSize, org,
                     cb = answerOnMainQueue(std::move(cb))]() mutable {
        auto service = requests->messageService("QueryCombinedMessage");
        if (!service) {
            if (cb) {
                cb(noService<TqRespQueryCombinedMessage>());
            }
            return;
        }
        // Nothing of the merged record is stored: the server's answer goes to the caller as it
        // came, and each page is a new request.
        service->QueryCombinedMessage(combinedMessageId, pageNo, pageSize, org->domain(),
                                      [cb](std::shared_ptr<TqRespQueryCombinedMessage> answer) {
                                          if (cb) {
                                              cb(std::move(answer));
                                          }
                                      });
    });
}

// --- The JSON of rich messages ---------------------------------------------------------

bool TqUserMessageBus::isOrganizationContentUrl(const std::string& url,
                                                const std::shared_ptr<LocalOrganization>& org) {
    // A missing organisation or one without a profile gives false, since there is then no server
    // list to compare with.
    auto profile = org ? org->organization() : nullptr;
    return profile && URLHelper::isFetchableOwnUrl(url, profile->urlSigningInfo().ownServers);
}

void TqUserMessageBus::getUrlFromMessage(
    const TqModelUserMessage& message, const std::shared_ptr<LocalOrganization>& org,
    std::function<void(std::int32_t code, std::optional<std::string> json)> cb) {
    // Tested before the organisation, so a message of another type is answered with kNoContentUrl
    // even when no organisation is given.
    if (message.contentType != TqModelUserMessage::kContentRichMedia &&
        message.contentType != TqModelUserMessage::kContentMail) {
        answerOnMain(cb, kNoContentUrl, std::optional<std::string>());
        return;
    }
    if (withoutOrganization(org, "getUrlFromMessage")) {
        answerOnMain(cb, tq::kStateNetworkError, std::optional<std::string>());
        return;
    }
    dispatchService([requests = requests_, message, org, cb = std::move(cb)]() mutable {
        // Used for each end of this job and by the fetch's answer, which may come on another
        // queue: the caller hears on the main queue in all cases.
        auto answer = [cb](std::int32_t code, std::optional<std::string> text) {
            TqQueue::dispatchOnMainQueue([cb, code, text = std::move(text)]() mutable {
                if (cb) {
                    cb(code, std::move(text));
                }
            });
        };
        const auto url = contentUrlForCurrentMessage(message);
        if (!url || url->empty()) {
            answer(kNoContentUrl, std::nullopt);
            return;
        }
        // Tests the link after its conversion, so the address that is checked is the very one
        // fetched below. The log names the message and not the link.
        if (!isOrganizationContentUrl(*url, org)) {
            TQLOG_ERROR("getUrlFromMessage refused a link outside the organisation, msg:%llu",
                        static_cast<unsigned long long>(message.msgId));
            answer(kNoContentUrl, std::nullopt);
            return;
        }
        if (!requests->peers.responseFromUrl) {
            TQLOG_ERROR("getUrlFromMessage without the resource bus, msg:%llu",
                        static_cast<unsigned long long>(message.msgId));
            answer(tq::kStateNetworkError, std::nullopt);
            return;
        }
        const std::string domain = org->domain();
        // Only the message's id is kept for the answer, as the cache is written by that id and the
        // rest of the message is no longer needed.
        requests->peers.responseFromUrl(
            *url, org,
            [requests, msgId = message.msgId, domain, answer](
                std::int32_t code, std::optional<std::string>,
                std::shared_ptr<const nlohmann::ordered_json> object) {
                // The fetch's own code is handed on unchanged, and the cache is not touched.
                if (code != tq::kStateSuccess) {
                    answer(code, std::nullopt);
                    return;
                }
                // A JSON value written out is at least one character long, such as "{}", so an
                // empty text means that there was no object.
                const std::string text = object ? object->dump() : std::string();
                if (text.empty()) {
                    // Still an answer: the caller offers a retry instead of
                    // loading for ever.
                    answer(tq::kStateNotParsed, std::nullopt);
                    return;
                }
                // The text is kept with the message's stored row. Without stores it is not cached,
                // but the caller still gets it.
                if (auto stores = requests->storesOf(domain, "getUrlFromMessage")) {
                    stores->messages->updateMsgExtraCache(static_cast<std::int64_t>(msgId), text);
                }
                answer(tq::kStateSuccess, text);
            });
    });
}

// --- Deleting group messages -----------------------------------------------------------

void TqUserMessageBus::deleteQunMessages(std::vector<TqModelUserMessage> messages,
                                         const std::shared_ptr<LocalOrganization>& org,
                                         TqRespCallback<TqRespDataBase> cb) {
    // Nothing is sent and the callback is not called for an empty list. From here on there is at
    // least one message, so at least one dialog and one answer to wait for.
    if (messages.empty()) {
        return;
    }
    if (withoutOrganization(org, "deleteQunMessages")) {
        answerOnMain(cb, notSent<TqRespDataBase>());
        return;
    }
    dispatchService([requests = requests_, messages = std::move(messages), org,
                     cb = answerOnMainQueue(std::move(cb))]() mutable {
        const std::string domain = org->domain();
        // Each dialog is its own request: the server deletes within one.
        std::map<std::string, std::vector<TqModelUserMessage>> byDialog;
        // The map sorts its keys; this list keeps the dialogs in the order of their first message.
        // Messages of a, b and a give the order a, b with groups of 2 and 1.
        std::vector<std::string> order;
        for (auto& message : messages) {
            // Copied before the message is moved into its group at the end of this step.
            const std::string dialogId = message.dialogId.value_or("");
            if (byDialog.count(dialogId) == 0) {
                order.push_back(dialogId);
            }
            byDialog[dialogId].push_back(std::move(message));
        }
        auto service = requests->messageService("deleteQunMessages");
        // Answered once for all dialogs, before any request was counted.
        if (!service) {
            if (cb) {
                cb(noService<TqRespDataBase>());
            }
            return;
        }
        // Shared by the answers of all dialogs, which come separately. The mutex guards both the
        // number still open and the answer to be reported.
        struct Outcome {
            std::mutex mutex;
            std::size_t pending = 0;
            std::shared_ptr<TqRespDataBase> reported;
        };
        auto outcome = std::make_shared<Outcome>();
        // The full number is set before the first request, so an early answer cannot take it to 0
        // while other dialogs are still to be sent.
        outcome->pending = order.size();
        for (const auto& dialogId : order) {
            // Each dialog stands once in the order, so its group is moved out once. It holds at
            // least one message, which front() below relies on.
            auto group = std::move(byDialog[dialogId]);
            const auto& first = group.front();
            // The first message's record domain is used for the whole group; the organisation's
            // domain stands in when it has none.
            const std::string recordDomain = first.recordDomain.value_or(domain);
            service->deleteQunMessages(
                serverIdsOf(group), dialogId, recordDomain, domain,
                [requests, group, domain, outcome, cb](std::shared_ptr<TqRespDataBase> answer) {
                    // Each dialog is handled by itself: its messages go locally once its own
                    // request succeeded, even if that of another dialog fails.
                    if (answer && answer->stateCode == tq::kStateSuccess) {
                        requests->removeMessages(group, domain, false);
                    }
                    std::shared_ptr<TqRespDataBase> reported;
                    {
                        std::lock_guard lock(outcome->mutex);
                        // A success gives way to the next answer, a failure stays. The answers
                        // success, failure, success therefore report the failure, and the caller
                        // hears of success only when no dialog failed.
                        if (!outcome->reported ||
                            outcome->reported->stateCode == tq::kStateSuccess) {
                            outcome->reported = answer;
                        }
                        // Counted down under the lock, so exactly one answer reaches 0 and calls
                        // the callback; the others return here.
                        if (--outcome->pending != 0) {
                            return;
                        }
                        // Taken out under the lock and used after it, so the callback does not run
                        // while the mutex is held.
                        reported = outcome->reported;
                    }
                    if (cb) {
                        cb(std::move(reported));
                    }
                });
        }
    });
}
