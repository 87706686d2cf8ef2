#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Business/TqBaseBus.h"

class LocalOrganization;
class TqModelConversation;
class TqPlatMgr;
class TqRespQueryUserDialog;
class TqServiceManager;

// A request kept for a later retry: whose account it belongs to.
class TqBusCmdBase {
public:
    virtual ~TqBusCmdBase() = default;
    // The very account object; a retry waits for its own next login.
    std::shared_ptr<LocalOrganization> svrOrg;
};

// A dialog fetch the server refused, sent again after the account's next
// login. Its caller has had its answer (the refusal); the retry answers
// nobody.
class TqBusCmdUserDialog : public TqBusCmdBase {
public:
    std::vector<std::string> dialogIdArr;
};

// The business object of the conversation list: an organisation's
// conversations from its store (each with its last message, draft, unread
// count and group), sorted for display; the dialog records (names, photos) the
// store lacks, fetched from the server and stored; refused fetches held and
// sent again after the organisation's next login. Created third by the
// business manager.
//
// The store is read and the held fetches are touched on the service queue
// only; completions run on the main queue, once.
class TqConversationBus final : public TqBaseBus {
public:
    using ListCallback = std::function<void(std::vector<TqModelConversation> conversations)>;

    // The group bus, which the business manager makes later; empty members
    // leave their work undone (logged).
    struct Peers {
        // Fetches the groups of group dialogs and stores them.
        std::function<void(std::vector<std::string> dialogIds,
                           std::shared_ptr<LocalOrganization> org)>
            queryQunList;
        // Removes dialogs with everything stored for them (group, members,
        // conversation, messages, media) in one transaction and announces
        // it ("NFCRemoveConversation"); true when it committed. Blocking.
        std::function<bool(const std::vector<std::string>& dialogIds, const std::string& domain)>
            removeDialogs;
    };

    TqConversationBus(TqServiceManager& serviceManager, TqPlatMgr& platMgr, Peers peers = {});
    ~TqConversationBus() override;

    // The organisation's conversations, pinned first, then the newest (equal
    // entries keep the store's order), a group conversation with its stored
    // group, muted when the user's own member row says so. Afterwards the
    // dialogs without a name are fetched, and so are the groups of group
    // dialogs whose group is not stored; a dialog of type 0 whose id is no
    // group dialog id is delivered as type -2 and fetches nothing. An
    // organisation without an open store gets an empty list. While the
    // organisation's first synchronisation holds the list
    // (LocalOrganization::holdConversationList) it is read at the release.
    void getConversationList(const std::shared_ptr<LocalOrganization>& org, ListCallback cb);

    // Removes the conversation with everything stored for it, off the
    // calling thread; "NFCRemoveConversation" once it committed.
    void removeConversationWithDialogId(const std::string& dialogId,
                                        const std::shared_ptr<LocalOrganization>& org);

    // Fetches the dialog records of the ids and stores them: a one-to-one
    // dialog is added or updated, any other only updated where its
    // conversation exists; records without a name are skipped. The stored
    // ones are announced as "NFCUpdateConversation" (update 4). A fetch the
    // server refused is sent again after the organisation's next login; the
    // completion (optional) hears the first answer only.
    void queryUserDialog(std::vector<std::string> dialogIds,
                         const std::shared_ptr<LocalOrganization>& org,
                         std::function<void(std::shared_ptr<TqRespQueryUserDialog>)> cb = {});

    // Sends again the refused fetches of this account object (newest first).
    void busLoginSuccessOrg(const std::shared_ptr<LocalOrganization>& org) override;

private:
    struct State;

    std::shared_ptr<State> state_;
};
