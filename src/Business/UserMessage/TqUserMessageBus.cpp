#include "Business/UserMessage/TqUserMessageBus.h"

#include <map>

#include "Business/TqBuzNotificationNames.h"
#include "Business/UserMessage/TqUserMessageRequests.h"
#include "TqDB/Conversation/TqDBConversation.h"
#include "TqDB/Group/TqDBGroup.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/UserMessage/TqReqUserMessage.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqNotification.h"

bool tqIsGroupMessageDialog(std::string_view dialogId) { return dialogId.rfind("Qun-", 0) == 0; }

std::string tqRecordDomainOfDialog(const std::string& dialogId, std::string domain) {
    CoreUtils::groupIdFromDialogId(dialogId, domain);
    return domain;
}

TqUserMessageBus::TqUserMessageBus(TqServiceManager& serviceManager, TqPlatMgr& platMgr,
                                   RequestPeers peers)
    : requests_(std::make_shared<Requests>(serviceManager, platMgr, std::move(peers))) {}

TqUserMessageBus::~TqUserMessageBus() = default;

std::optional<TqUserMessageBus::Requests::Stores> TqUserMessageBus::Requests::storesOf(
    const std::string& domain, const char* operation) const {
    Stores stores;
    stores.platform = platMgr.platformWithDomain(domain);
    if (stores.platform) {
        stores.messages = stores.platform->dbWithClass<TqDBUserMessage>();
        stores.groups = stores.platform->dbWithClass<TqDBGroup>();
        stores.conversations = stores.platform->dbWithClass<TqDBConversation>();
    }
    if (!stores.messages || !stores.groups || !stores.conversations) {
        TQLOG_ERROR("%s without store:%s", operation, domain.c_str());
        return std::nullopt;
    }
    return stores;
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
    if (peers.removeMessages) {
        peers.removeMessages(std::move(messages), domain, notifyRead);
        return;
    }
    auto stores = storesOf(domain, "removeMessages");
    if (!stores || messages.empty()) {
        return;
    }
    std::map<std::string, std::vector<TqModelUserMessage>> removed;
    const bool stored = stores->messages->inTransactionCatchException([&](TqDBConnection& db) {
        for (const auto& message : messages) {
            std::optional<TqModelUserMessage> gone;
            if (message.msgId != 0) {
                if (stores->messages->removeMessageById(db,
                                                        static_cast<std::int64_t>(message.msgId))) {
                    gone = message;
                }
            } else {
                gone = stores->messages->removeMessageDB(db, message.serverId,
                                                         message.recordDomain.value_or(domain));
            }
            if (!gone) {
                continue;
            }
            if (gone->serverId != 0) {
                stores->messages->removeMediabyServerId(gone->serverId,
                                                        gone->recordDomain.value_or(domain));
            }
            removed[gone->dialogId.value_or("")].push_back(std::move(*gone));
        }
    });
    if (stored && !removed.empty()) {
        TqNotification::postOnMainThread(kNFCRemoveMessages, domain,
                                         {{"messages", std::move(removed)}});
    }
}
