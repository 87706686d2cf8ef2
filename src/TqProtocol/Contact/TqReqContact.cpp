/*
 * Turns calls about contacts and invitations into protocol requests. A typed operation builds its
 * packet, copies the arguments into it and hands packet, domain and callback to request(). The two
 * overloads at the end take a base-class callback, wrap it and go through the typed operations, so
 * a query's packet is built in one place. No state is kept between calls.
 */
#include "TqProtocol/Contact/TqReqContact.h"

#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Contact/TqContactPackets.h"

TqReqContact::TqReqContact(std::shared_ptr<TqServiceTransport> transport)
    : TqService(std::move(transport)) {}

TqReqContact::~TqReqContact() = default;

void TqReqContact::registerWith(TqServiceManager& manager) {
    // The service works over the manager's own transport, and the manager is given a shared
    // pointer to the service, so no caller has to keep it alive.
    manager.addService(std::make_shared<TqReqContact>(manager.transport()));
}

void TqReqContact::queryContactList(const std::string& domain,
                                    TqRespCallback<TqRespQueryContactList> cb) {
    request(std::make_shared<TqPtclQueryContactList>(), domain, std::move(cb));
}

void TqReqContact::inviteContactByMobile(const std::string& domain, const std::string& mobile,
                                         const std::string& name, const std::string& message,
                                         TqRespCallback<TqRespInviteContactByMobile> cb) {
    // messgae has to keep this spelling: the member's name is the key the message travels under.
    auto package = std::make_shared<TqPtclInviteContactByMobile>();
    package->mobile = mobile;
    package->name = name;
    package->messgae = message;
    request(std::move(package), domain, std::move(cb));
}

void TqReqContact::inviteContactByUserUniId(const std::string& domain, const std::string& name,
                                            const std::string& photoResId,
                                            const std::string& userUniId,
                                            const std::string& message,
                                            TqRespCallback<TqRespInviteContactByUserUniId> cb) {
    auto package = std::make_shared<TqPtclInviteContactByUserUniId>();
    package->name = name;
    package->photoResId = photoResId;
    package->userUniId = userUniId;
    package->messgae = message;
    request(std::move(package), domain, std::move(cb));
}

void TqReqContact::deleteContact(const std::string& domain, std::uint64_t contactId,
                                 TqRespCallback<TqRespDeleteContact> cb) {
    // contactId is handed over as it is, unlike the invitation ids below, which are cast to a
    // signed type first.
    auto package = std::make_shared<TqPtclDeleteContact>();
    package->contactId = contactId;
    request(std::move(package), domain, std::move(cb));
}

void TqReqContact::queryContactInvitationList(const std::string& domain,
                                              TqRespCallback<TqRespQueryContactInvitationList> cb) {
    request(std::make_shared<TqPtclQueryContactInvitationList>(), domain, std::move(cb));
}

// The invitation packets carry the id as a signed number, bit for bit.
void TqReqContact::deleteContactInvitation(const std::string& domain, std::uint64_t invitationId,
                                           TqRespCallback<TqRespDeleteContactInvitation> cb) {
    // An id above 9223372036854775807 turns negative on the way: 18446744073709551615 is sent as
    // -1. Smaller ids keep their value.
    auto package = std::make_shared<TqPtclDeleteContactInvitation>();
    package->invitationId = static_cast<std::int64_t>(invitationId);
    request(std::move(package), domain, std::move(cb));
}

void TqReqContact::acceptContactInvitation(const std::string& domain, std::uint64_t invitationId,
                                           TqRespCallback<TqRespAcceptContactInvitation> cb) {
    auto package = std::make_shared<TqPtclAcceptContactInvitation>();
    package->invitationId = static_cast<std::int64_t>(invitationId);
    request(std::move(package), domain, std::move(cb));
}

void TqReqContact::markInvitationsBeenRead(const std::string& domain, std::uint64_t maxModifyTime,
                                           TqRespCallback<TqRespMarkInvitationsBeenRead> cb) {
    // The time goes through the same signed cast, which leaves any value up to 9223372036854775807
    // unchanged.
    auto package = std::make_shared<TqPtclMarkInvitationsBeenRead>();
    package->maxModifyTime = static_cast<std::int64_t>(maxModifyTime);
    request(std::move(package), domain, std::move(cb));
}

// The synchronisation's view: the same operations, their answers handed on
// as the base class it reads.
void TqReqContact::queryContactList(const std::string& domain, TqRespCallback<TqRespDataBase> cb) {
    // Naming the typed callback selects the typed overload; passing cb unchanged would pick this
    // very function again and recurse without end.
    queryContactList(domain, TqRespCallback<TqRespQueryContactList>(std::move(cb)));
}

void TqReqContact::queryContactInvitationList(const std::string& domain,
                                              TqRespCallback<TqRespDataBase> cb) {
    // As above, the conversion of the callback is what steers the call to the other overload.
    queryContactInvitationList(domain,
                               TqRespCallback<TqRespQueryContactInvitationList>(std::move(cb)));
}
