#pragma once

#include <string>

#include "TqProtocol/Base/TqRespDataBase.h"
#include "TqProtocol/Base/TqService.h"

// The contact service's operations that the protocol layer calls (the
// synchronisation). The contact service implements it and registers under
// "TqReqContact"; the service pattern as for TqUserMsgServiceProtocol, and
// each answer is an object of the operation's own response class.
class TqContactServiceProtocol {
public:
    static constexpr std::string_view kServiceName = "TqReqContact";

    virtual ~TqContactServiceProtocol() = default;

    virtual void queryContactList(const std::string& domain, TqRespCallback<TqRespDataBase> cb) = 0;
    virtual void queryContactInvitationList(const std::string& domain,
                                            TqRespCallback<TqRespDataBase> cb) = 0;
};
