#pragma once

// The inside of TqUserMessageBus's requests, shared by their source files
// only. Queued work and answers hold it by a shared pointer: it lives as
// long as the bus or the longest request.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Business/UserMessage/TqUserMessageBus.h"
#include "TqProtocol/Resource/TqModelResourceInfo.h"

class TqDBConversation;
class TqDBGroup;
class TqDBUserMessage;
class TqPlatform;
class TqReqUserMessage;

struct TqUserMessageBus::Requests {
    Requests(TqServiceManager& serviceManager, TqPlatMgr& platMgr, RequestPeers peers)
        : serviceManager(serviceManager), platMgr(platMgr), peers(std::move(peers)) {}

    TqServiceManager& serviceManager;
    TqPlatMgr& platMgr;
    RequestPeers peers;

    // The tables of one organisation's open store.
    struct Stores {
        std::shared_ptr<TqPlatform> platform;  // keeps the tables alive
        TqDBUserMessage* messages = nullptr;
        TqDBGroup* groups = nullptr;
        TqDBConversation* conversations = nullptr;
    };
    // Nothing (logged with the operation) when the domain has no open store.
    std::optional<Stores> storesOf(const std::string& domain, const char* operation) const;
    // The message service; null (logged) before its layer registered it.
    std::shared_ptr<TqReqUserMessage> messageService(const char* operation) const;

    // The removal of messages through the peer, or the bus's own.
    void removeMessages(std::vector<TqModelUserMessage> messages, const std::string& domain,
                        bool notifyRead) const;
    // An attachment's upload through the peer, or the resource service's
    // transfer manager; `finish` and `progress` run on the main queue.
    void upload(TqModelResourceInfo info, const std::shared_ptr<LocalOrganization>& org,
                std::int32_t resType, UploadFinish finish, UploadProgress progress) const;
    // The dialog's read mark; on the caller's thread.
    void markDialogBeenRead(const std::string& dialogId,
                            const std::shared_ptr<LocalOrganization>& org) const;
};

// A dialog whose id begins so is a group's.
bool tqIsGroupMessageDialog(std::string_view dialogId);
// The record domain of a dialog: the group's domain for a group dialog id,
// else `domain`.
std::string tqRecordDomainOfDialog(const std::string& dialogId, std::string domain);
