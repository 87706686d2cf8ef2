#pragma once

// The inside of TqUserMessageBus's requests, shared by their source files
// only. Queued work and answers hold it by a shared pointer: it lives as
// long as the bus or the longest request.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Business/UserMessage/TqUserMessageBusState.h"
#include "TqProtocol/Resource/TqModelResourceInfo.h"

class TqReqUserMessage;

struct TqUserMessageBus::Requests {
    explicit Requests(std::shared_ptr<State> state)
        : state(std::move(state)),
          serviceManager(this->state->serviceManager),
          platMgr(this->state->platMgr),
          peers(this->state->peers) {}

    // The incoming side: its store access, removals and notifications.
    const std::shared_ptr<State> state;
    TqServiceManager& serviceManager;
    TqPlatMgr& platMgr;
    const Peers& peers;

    using Stores = State::Stores;
    // Nothing (logged with the operation) when the domain has no open store.
    std::optional<Stores> storesOf(const std::string& domain, const char* operation) const;
    // The message service; null (logged) before its layer registered it.
    std::shared_ptr<TqReqUserMessage> messageService(const char* operation) const;

    // The bus's removal of messages, posted with the incoming side's.
    void removeMessages(std::vector<TqModelUserMessage> messages, const std::string& domain,
                        bool notifyRead) const;
    // An attachment's upload through the resource bus (none: it fails with
    // -13); `finish` and `progress` run on the main queue.
    void upload(TqModelResourceInfo info, const std::shared_ptr<LocalOrganization>& org,
                UploadFinish finish, UploadProgress progress) const;
    // The dialog's read mark; on the caller's thread.
    void markDialogBeenRead(const std::string& dialogId,
                            const std::shared_ptr<LocalOrganization>& org) const;
};

// The record domain of a dialog: the group's domain for a group dialog id,
// else `domain`.
std::string tqRecordDomainOfDialog(const std::string& dialogId, std::string domain);
