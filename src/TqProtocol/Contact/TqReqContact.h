#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "TqProtocol/Base/TqContactServiceProtocol.h"
#include "TqProtocol/Base/TqService.h"
#include "TqProtocol/Contact/TqContactResponses.h"

class TqServiceManager;

// The protocol service of personal contacts and contact invitations: eight
// operations, each one request of TqContactPackets.h on the organisation's
// session connection and its typed answer (see TqService for the pattern:
// -13 at once without a route, otherwise exactly once on the
// protocol-response queue). It keeps no state; storing the answers is its
// callers' work. There are no contact notifications: changes made
// elsewhere reach the client through the synchronisation.
//
// The first argument of each operation is the organisation's domain.
class TqReqContact final : public TqService, public TqContactServiceProtocol {
public:
    static constexpr std::string_view getName() { return "TqReqContact"; }
    std::string_view serviceName() const override { return getName(); }

    explicit TqReqContact(std::shared_ptr<TqServiceTransport> transport);
    ~TqReqContact() override;

    // Makes the service over the manager's transport and registers it.
    static void registerWith(TqServiceManager& manager);

    // 2115.
    void queryContactList(const std::string& domain, TqRespCallback<TqRespQueryContactList> cb);
    // 2121: the message travels as "messgae".
    void inviteContactByMobile(const std::string& domain, const std::string& mobile,
                               const std::string& name, const std::string& message,
                               TqRespCallback<TqRespInviteContactByMobile> cb);
    // 2122.
    void inviteContactByUserUniId(const std::string& domain, const std::string& name,
                                  const std::string& photoResId, const std::string& userUniId,
                                  const std::string& message,
                                  TqRespCallback<TqRespInviteContactByUserUniId> cb);
    // 2119.
    void deleteContact(const std::string& domain, std::uint64_t contactId,
                       TqRespCallback<TqRespDeleteContact> cb);
    // 2126.
    void queryContactInvitationList(const std::string& domain,
                                    TqRespCallback<TqRespQueryContactInvitationList> cb);
    // 2127.
    void deleteContactInvitation(const std::string& domain, std::uint64_t invitationId,
                                 TqRespCallback<TqRespDeleteContactInvitation> cb);
    // 2123.
    void acceptContactInvitation(const std::string& domain, std::uint64_t invitationId,
                                 TqRespCallback<TqRespAcceptContactInvitation> cb);
    // 2130: the newest change time of the stored invitations.
    void markInvitationsBeenRead(const std::string& domain, std::uint64_t maxModifyTime,
                                 TqRespCallback<TqRespMarkInvitationsBeenRead> cb);

    // What the synchronisation asks, answered with the same classes.
    void queryContactList(const std::string& domain, TqRespCallback<TqRespDataBase> cb) override;
    void queryContactInvitationList(const std::string& domain,
                                    TqRespCallback<TqRespDataBase> cb) override;
};
