#pragma once

// The inside of TqUserMessageBus, shared by its source files only. Server
// handlers and queued work hold it weakly: they outlive nothing.

#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Business/UserMessage/TqUserMessageBus.h"
#include "TqDB/Conversation/TqModelConversation.h"

class LocalOrganization;
class TqDBConversation;
class TqDBGroup;
class TqDBUserMessage;
class TqPlatform;

// A dialog whose id begins so is a group's.
bool tqIsGroupDialog(std::string_view dialogId);

struct TqUserMessageBus::State : std::enable_shared_from_this<TqUserMessageBus::State> {
    State(TqServiceManager& serviceManager, TqPlatMgr& platMgr,
          TqOrganizationManager& organizations, TqGlobalSettingsBus& settings,
          std::shared_ptr<UserNotifier> notifier, Peers peers)
        : serviceManager(serviceManager),
          platMgr(platMgr),
          organizations(organizations),
          settings(settings),
          notifier(std::move(notifier)),
          peers(std::move(peers)) {}

    // The tables of one organisation's open store.
    struct Stores {
        std::shared_ptr<TqPlatform> platform;  // keeps the tables alive
        TqDBUserMessage* messages = nullptr;
        TqDBGroup* groups = nullptr;
        TqDBConversation* conversations = nullptr;
    };
    // Nothing (logged with the operation) when the domain has no open store.
    std::optional<Stores> storesOf(const std::string& domain, const char* operation) const;

    std::shared_ptr<LocalOrganization> organization(const std::string& domain) const;

    // The bus's operations (see TqUserMessageBus).
    bool dealInnerAddMessages(std::vector<TqModelUserMessage> messages, const std::string& domain,
                              std::int32_t mute, bool fromSync);
    std::int32_t isPushableConversation(const TqModelConversation& conversation,
                                        const std::string& domain) const;
    // The organisation's server version; 0 when unknown.
    std::int64_t serverVersion(const std::string& domain) const;
    void pushLocalNotificationMsg(TqModelUserMessage message, std::string domain, std::int32_t mute,
                                  TqModelConversation conversation, std::int32_t type);
    void pushpushLocalNotificationSyncMsgs(std::int32_t count, const std::string& domain,
                                           const TqModelConversation& conversation);
    void removePushNotification(const std::string& dialogId, std::uint64_t serverId);
    bool dealUpdateMessages(std::vector<TqModelUserMessage> messages, const std::string& domain);
    bool dealInnerRemoveMessages(std::vector<TqModelUserMessage> messages,
                                 const std::string& domain, bool notifyRead);
    bool dealSyncDialogBeenReads(const std::vector<TqModelDialogBeedReadInfo>& positions,
                                 const std::string& domain);
    bool dealMessageUnreadCount(const std::vector<TqModelMessageReadNotifyItem>& items,
                                const std::string& domain);
    void resendReadReceipts(const std::shared_ptr<LocalOrganization>& org);

    // Live batches notify their candidates once the names came.
    void queryNamelessDialogs(const std::vector<std::string>& dialogIds, const std::string& domain,
                              std::int32_t mute, bool fromSync,
                              const std::map<std::string, TqModelConversation>& conversations,
                              const std::vector<TqModelUserMessage>& candidates);

    // The notification of one message, on the service queue.
    void notifyMessage(const TqModelUserMessage& message, const std::string& domain,
                       std::int32_t mute, const TqModelConversation& conversation,
                       std::int32_t type);
    // The summary of a message for its notification.
    std::string abstractMessage(const TqModelUserMessage& message) const;

    TqServiceManager& serviceManager;
    TqPlatMgr& platMgr;
    TqOrganizationManager& organizations;
    TqGlobalSettingsBus& settings;
    const std::shared_ptr<UserNotifier> notifier;
    const Peers peers;

    // The inside referred to the organisations and settings of the bus's
    // owner, which go with the bus. Work arriving from other threads (pushes,
    // a synchronisation run's stores) enters through here: the bus's
    // destructor waits for calls under way and later ones find it gone.
    class Entry {
    public:
        explicit operator bool() const { return lock_.owns_lock(); }
        State* operator->() const { return state_.get(); }

    private:
        friend struct State;
        std::shared_ptr<State> state_;
        std::shared_lock<std::shared_mutex> lock_;
    };
    static Entry enter(const std::weak_ptr<State>& weak);
    // Called by the bus's destructor.
    void detach();

private:
    std::shared_mutex life_;
    bool detached_ = false;  // under life_
};
