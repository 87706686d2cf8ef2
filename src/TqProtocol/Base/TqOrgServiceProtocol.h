#pragma once

#include <cstdint>
#include <string>

#include "TqProtocol/Base/TqRespDataBase.h"
#include "TqProtocol/Base/TqService.h"

// The organisation-directory service's operations that the protocol layer
// calls (the synchronisation). The directory service implements it and
// registers under "TqReqOrg"; the service pattern as for
// TqUserMsgServiceProtocol, and each answer is an object of the
// operation's own response class.
class TqOrgServiceProtocol {
public:
    static constexpr std::string_view kServiceName = "TqReqOrg";

    virtual ~TqOrgServiceProtocol() = default;

    // The card of the user `userUniId`.
    virtual void queryOrgCard(const std::string& userUniId, const std::string& domain,
                              TqRespCallback<TqRespDataBase> cb) = 0;
    virtual void queryOrgConfigWithOrg(const std::string& domain,
                                       TqRespCallback<TqRespDataBase> cb) = 0;
    // The whole organisation tree, from its root.
    virtual void queryOrgDefaultDataWithOrg(const std::string& domain,
                                            TqRespCallback<TqRespDataBase> cb) = 0;
    // The structure nodes changed since the server time of the last such query.
    virtual void queryModifiedStructWithServerTime(std::int64_t serverTime,
                                                   const std::string& domain,
                                                   TqRespCallback<TqRespDataBase> cb) = 0;
};
