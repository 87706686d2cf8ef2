#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Business/TqBaseBus.h"
#include "TqProtocol/Contact/TqContactResponses.h"
#include "TqProtocol/Contact/TqModelContact.h"
#include "TqProtocol/Contact/TqModelContactInvitation.h"

class ClientServerSyncTask;
class LocalOrganization;
class TqPlatMgr;
class TqServiceManager;

// The business object of the user's personal contacts and contact
// invitations, per organisation. Created tenth by the business manager.
//
// Reads come from the organisation's store on the service queue; the
// operations that ask the contact service store what a successful answer
// implies on the answer's queue, then hand the answer, unchanged, to the
// caller on the main queue. Every callback runs exactly once.
class TqContactBus final : public TqBaseBus {
public:
    template <class T>
    using ValueCallback = std::function<void(T)>;
    // A new synchronisation task; the refresh after an invitation hands it
    // the fresh contact list.
    using SyncTaskFactory = std::function<std::shared_ptr<ClientServerSyncTask>()>;

    TqContactBus(TqServiceManager& serviceManager, TqPlatMgr& platMgr,
                 SyncTaskFactory makeSyncTask);
    ~TqContactBus() override;

    // Sorted by name as a file browser sorts names.
    void allContactsWithOrg(const std::shared_ptr<LocalOrganization>& org,
                            ValueCallback<std::vector<TqModelContact>> cb);
    // Nothing for an empty user id.
    void getContactByUserUniId(const std::shared_ptr<LocalOrganization>& org,
                               const std::string& userUniId,
                               ValueCallback<std::optional<TqModelContact>> cb);
    // State 0 with an invitation stores it; 1101 (the person is a contact
    // already) refreshes the contact list.
    void inviteContactByMobile(const std::shared_ptr<LocalOrganization>& org,
                               const std::string& mobile, const std::string& name,
                               const std::string& message,
                               TqRespCallback<TqRespInviteContactByMobile> cb);
    // As above; 1103 refreshes the list too.
    void inviteContactByUserUniId(const std::shared_ptr<LocalOrganization>& org,
                                  const std::string& name, const std::string& photoResId,
                                  const std::string& userUniId, const std::string& message,
                                  TqRespCallback<TqRespInviteContactByUserUniId> cb);
    // On success the stored contact goes; a contact from another
    // organisation takes its one-to-one conversation with it.
    void deleteContact(const std::shared_ptr<LocalOrganization>& org, std::uint64_t contactId,
                       TqRespCallback<TqRespDeleteContact> cb);
    // Newest change first; hidden ones (status 1) left out.
    void allContactInvitationsWithOrg(const std::shared_ptr<LocalOrganization>& org,
                                      ValueCallback<std::vector<TqModelContactInvitation>> cb);
    // Pending invitations the other side changed after the read time.
    void getContactInvitationUnreadCount(const std::shared_ptr<LocalOrganization>& org,
                                         ValueCallback<std::int32_t> cb);
    // On success the stored invitation of that id goes (id 0 names none).
    void deleteContactInvitation(const std::shared_ptr<LocalOrganization>& org,
                                 std::uint64_t invitationId,
                                 TqRespCallback<TqRespDeleteContactInvitation> cb);
    // 0: accepted, and the answer's contact stored; 1102 (the person has
    // left their organisation): the invitation is void and goes.
    void acceptContactInvitation(const std::shared_ptr<LocalOrganization>& org,
                                 std::uint64_t invitationId,
                                 TqRespCallback<TqRespAcceptContactInvitation> cb);
    // Moves the read time to the newest invitation change before telling
    // the server. With nothing newer than the read time nothing is stored
    // or sent and `cb` gets a local answer of state 0.
    void markAllInvitationsBeenRead(const std::shared_ptr<LocalOrganization>& org,
                                    TqRespCallback<TqRespMarkInvitationsBeenRead> cb);

    // The one-to-one conversation with that user goes with its messages
    // and media; "NFCRemoveConversation" follows. Synchronous.
    void dealRemoveContact(const std::string& dialogId, const std::string& domain) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};
