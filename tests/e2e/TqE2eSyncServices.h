#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "TqProtocol/Base/TqOrgServiceProtocol.h"
#include "TqProtocol/Base/TqRequestPackage.h"
#include "TqProtocol/Base/TqService.h"

class TqServiceManager;

// A request with a free-form body, for the neighbouring services below
// until their own packet classes exist.
class TqE2eRequest : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqE2eRequest, TqRequestPackage);
    TqE2eRequest(std::int32_t commandCode, nlohmann::ordered_json fields)
        : TqRequestPackage(commandCode), fields_(std::move(fields)) {}

    nlohmann::ordered_json genBody() override;

private:
    nlohmann::ordered_json fields_;
};

// The service pattern with a free-form request.
class TqE2eServiceBase : public TqService {
public:
    using TqService::TqService;

protected:
    template <class Response>
    void ask(std::int32_t code, nlohmann::ordered_json fields, const std::string& domain,
             TqRespCallback<Response> cb) const {
        auto org = routeOrFail(domain, cb);
        if (!org) {
            return;
        }
        send(std::make_shared<TqE2eRequest>(code, std::move(fields)), org, std::move(cb));
    }
};

// A stand-in of the directory service that speaks to the dev server over
// the real hub and pool, with the command codes and body fields that service
// uses, following the service pattern, until the service itself exists (the
// message, group and contact services are the real ones).
class TqE2eOrgService final : public TqE2eServiceBase, public TqOrgServiceProtocol {
public:
    static constexpr std::string_view getName() { return "TqReqOrg"; }
    std::string_view serviceName() const override { return getName(); }
    using TqE2eServiceBase::TqE2eServiceBase;

    void queryOrgCard(const std::string& userUniId, const std::string& domain,
                      TqRespCallback<TqRespDataBase> cb) override;
    void queryOrgConfigWithOrg(const std::string& domain,
                               TqRespCallback<TqRespDataBase> cb) override;
    void queryOrgDefaultDataWithOrg(const std::string& domain,
                                    TqRespCallback<TqRespDataBase> cb) override;
    void queryModifiedStructWithServerTime(std::int64_t serverTime, const std::string& domain,
                                           TqRespCallback<TqRespDataBase> cb) override;
};

// Registers the stand-in with the manager, over its transport.
void tqE2eAddSyncServices(TqServiceManager& manager,
                          const std::shared_ptr<TqServiceTransport>& transport);
