#include "Business/UserMessage/TqUserMessageBus.h"

#include "Business/Organization/TqOrganizationManager.h"
#include "Business/UserMessage/TqUserMessageBusState.h"
#include "Business/UserMessage/TqUserMessageRequests.h"
#include "TqDB/Conversation/TqDBConversation.h"
#include "TqDB/Group/TqDBGroup.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/ProtocolNotify/TqPtclNotifyProtocol.h"
#include "TqProtocol/UserMessage/TqReqUserMessage.h"
#include "TqProtocol/UserMessage/TqUserMessageNotifications.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"

bool tqIsGroupDialog(std::string_view dialogId) { return dialogId.starts_with("Qun-"); }

std::string tqRecordDomainOfDialog(const std::string& dialogId, std::string domain) {
    CoreUtils::groupIdFromDialogId(dialogId, domain);
    return domain;
}

TqUserMessageBus::TqUserMessageBus(TqServiceManager& serviceManager, TqPlatMgr& platMgr,
                                   TqOrganizationManager& organizations,
                                   TqGlobalSettingsBus& settings,
                                   std::shared_ptr<UserNotifier> notifier, Peers peers)
    : state_(std::make_shared<State>(serviceManager, platMgr, organizations, settings,
                                     std::move(notifier), std::move(peers))),
      requests_(std::make_shared<Requests>(state_)) {
    registNotifyBlock(serviceManager);
}

TqUserMessageBus::~TqUserMessageBus() { state_->detach(); }

TqUserMessageBus::State::Entry TqUserMessageBus::State::enter(const std::weak_ptr<State>& weak) {
    Entry entry;
    entry.state_ = weak.lock();
    if (entry.state_) {
        entry.lock_ = std::shared_lock(entry.state_->life_);
        if (entry.state_->detached_) {
            entry.lock_.unlock();
        }
    }
    return entry;
}

void TqUserMessageBus::State::detach() {
    std::unique_lock lock(life_);
    detached_ = true;
}

void TqUserMessageBus::registNotifyBlock(TqServiceManager& serviceManager) {
    auto& dispatcher = serviceManager.getPtclNotifyProtocol();
    const std::weak_ptr<State> weak = state_;
    // A push that was not stored stays unacknowledged: the server sends it
    // again.
    dispatcher.registerPtclNotifyBlock<TqPtclNotifyInstantMessage>(
        [weak](const std::string& domain, const auto& notification) {
            auto state = State::enter(weak);
            if (!state || !notification->userMessage) {
                return;
            }
            notification->withholdAcknowledgement = !state->dealInnerAddMessages(
                {*notification->userMessage}, domain, notification->mute, false);
        });
    dispatcher.registerPtclNotifyBlock<TqPtclNotifyInstantMessages>(
        [weak](const std::string& domain, const auto& notification) {
            if (auto state = State::enter(weak)) {
                notification->withholdAcknowledgement =
                    !state->dealInnerAddMessages(notification->userMessages, domain, 0, false);
            }
        });
    dispatcher.registerPtclNotifyBlock<TqPtclNotifyDialogBeenRead>(
        [weak](const std::string& domain, const auto& notification) {
            if (auto state = State::enter(weak)) {
                TqModelDialogBeedReadInfo position;
                position.dialogId = notification->dialogId;
                position.lastReadMessageId =
                    static_cast<std::uint64_t>(notification->lastReadMessageId);
                notification->withholdAcknowledgement =
                    !state->dealSyncDialogBeenReads({position}, domain);
            }
        });
    dispatcher.registerPtclNotifyBlock<TqPtclNotifyRevokeMessage>(
        [weak](const std::string& domain, const auto& notification) {
            if (auto state = State::enter(weak)) {
                TqModelUserMessage revoked;
                revoked.serverId = notification->messageId;
                revoked.recordDomain = notification->recordDomain;
                notification->withholdAcknowledgement =
                    !state->dealInnerRemoveMessages({std::move(revoked)}, domain, true);
            }
        });
    dispatcher.registerPtclNotifyBlock<TqPtclNotifyMessageUnreadCount>(
        [weak](const std::string& domain, const auto& notification) {
            if (auto state = State::enter(weak)) {
                notification->withholdAcknowledgement =
                    !state->dealMessageUnreadCount(notification->messageReadItemList, domain);
            }
        });
}

std::optional<TqUserMessageBus::State::Stores> TqUserMessageBus::State::storesOf(
    const std::string& domain, const char* operation) const {
    Stores stores;
    stores.platform = platMgr.platformWithDomain(domain);
    if (stores.platform) {
        stores.messages = stores.platform->dbWithClass<TqDBUserMessage>();
        stores.groups = stores.platform->dbWithClass<TqDBGroup>();
        stores.conversations = stores.platform->dbWithClass<TqDBConversation>();
    }
    if (!stores.messages || !stores.groups || !stores.conversations) {
        TQLOG_ERROR("%s without an open store:%s", operation, domain.c_str());
        return std::nullopt;
    }
    return stores;
}

std::shared_ptr<LocalOrganization> TqUserMessageBus::State::organization(
    const std::string& domain) const {
    return organizations.getLocalOrganizaton(domain);
}

// --- The operations, on the shared inside ----------------------------------------------

bool TqUserMessageBus::dealAddMessages(std::vector<TqModelUserMessage> messages,
                                       const std::string& domain) {
    return state_->dealInnerAddMessages(std::move(messages), domain, 0, true);
}

bool TqUserMessageBus::dealInnerAddMessages(std::vector<TqModelUserMessage> messages,
                                            const std::string& domain, std::int32_t mute,
                                            bool fromSync) {
    return state_->dealInnerAddMessages(std::move(messages), domain, mute, fromSync);
}

std::int32_t TqUserMessageBus::isPushableConversation(const TqModelConversation& conversation,
                                                      const std::string& domain) const {
    return state_->isPushableConversation(conversation, domain);
}

void TqUserMessageBus::pushLocalNotificationMsg(TqModelUserMessage message, std::string domain,
                                                std::int32_t mute, TqModelConversation conversation,
                                                std::int32_t type) {
    state_->pushLocalNotificationMsg(std::move(message), std::move(domain), mute,
                                     std::move(conversation), type);
}

void TqUserMessageBus::pushpushLocalNotificationSyncMsgs(std::int32_t count,
                                                         const std::string& domain,
                                                         const TqModelConversation& conversation) {
    state_->pushpushLocalNotificationSyncMsgs(count, domain, conversation);
}

void TqUserMessageBus::removePushNotification(const std::string& dialogId, std::uint64_t serverId) {
    state_->removePushNotification(dialogId, serverId);
}

bool TqUserMessageBus::dealUpdateMessages(std::vector<TqModelUserMessage> messages,
                                          const std::string& domain) {
    return state_->dealUpdateMessages(std::move(messages), domain);
}

bool TqUserMessageBus::dealRemoveMessages(std::vector<TqModelUserMessage> messages,
                                          const std::string& domain) {
    return state_->dealInnerRemoveMessages(std::move(messages), domain, true);
}

bool TqUserMessageBus::dealInnerRemoveMessages(std::vector<TqModelUserMessage> messages,
                                               const std::string& domain, bool notifyRead) {
    return state_->dealInnerRemoveMessages(std::move(messages), domain, notifyRead);
}

bool TqUserMessageBus::dealSyncDialogBeenReads(
    const std::vector<TqModelDialogBeedReadInfo>& positions, const std::string& domain) {
    return state_->dealSyncDialogBeenReads(positions, domain);
}

bool TqUserMessageBus::dealMessageUnreadCount(
    const std::vector<TqModelMessageReadNotifyItem>& items, const std::string& domain) {
    return state_->dealMessageUnreadCount(items, domain);
}

ClientServerSyncTask::MessageWriter TqUserMessageBus::syncMessageWriter() const {
    const std::weak_ptr<State> weak = state_;
    ClientServerSyncTask::MessageWriter writer;
    // All three lists are tried, also after one failed: what did commit is
    // announced, and the failure keeps the run's time where it was.
    writer.batch = [weak](std::vector<TqModelUserMessage> added,
                          std::vector<TqModelUserMessage> changed,
                          std::vector<TqModelUserMessage> removed, const std::string& domain) {
        auto state = State::enter(weak);
        if (!state) {
            TQLOG_ERROR("synchronised messages after the message bus went:%s", domain.c_str());
            return false;
        }
        const bool stored = state->dealInnerAddMessages(std::move(added), domain, 0, true);
        const bool updated = state->dealUpdateMessages(std::move(changed), domain);
        return state->dealInnerRemoveMessages(std::move(removed), domain, true) && stored &&
               updated;
    };
    writer.reads = [weak](const std::vector<TqModelDialogBeedReadInfo>& positions,
                          const std::string& domain) {
        auto state = State::enter(weak);
        if (!state) {
            TQLOG_ERROR("read positions after the message bus went:%s", domain.c_str());
            return false;
        }
        return state->dealSyncDialogBeenReads(positions, domain);
    };
    return writer;
}

void TqUserMessageBus::busLoginSuccessOrg(const std::shared_ptr<LocalOrganization>& org) {
    if (withoutOrganization(org, "busLoginSuccessOrg")) {
        return;
    }
    state_->resendReadReceipts(org);
}

// --- The requests' inside ----------------------------------------------------------

std::optional<TqUserMessageBus::Requests::Stores> TqUserMessageBus::Requests::storesOf(
    const std::string& domain, const char* operation) const {
    return state->storesOf(domain, operation);
}

std::shared_ptr<TqReqUserMessage> TqUserMessageBus::Requests::messageService(
    const char* operation) const {
    auto service = serviceManager.findService<TqReqUserMessage>();
    if (!service) {
        TQLOG_ERROR("%s without message service", operation);
    }
    return service;
}

void TqUserMessageBus::Requests::removeMessages(std::vector<TqModelUserMessage> messages,
                                                const std::string& domain, bool notifyRead) const {
    (void)state->dealInnerRemoveMessages(std::move(messages), domain, notifyRead);
}
