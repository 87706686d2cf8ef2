/*
 * Turns each directory query into a free-form request: a command code and a small JSON object of
 * fields go to ask(), which looks up a route for the domain, wraps both in a TqE2eRequest and
 * sends it with the caller's callback. Without a route ask() returns before anything is sent. The
 * body is built from the stored fields when genBody() runs.
 */
#include "e2e/TqE2eSyncServices.h"

#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqE2eRequest);

using json = nlohmann::ordered_json;

json TqE2eRequest::genBody() { return createBaseBodyWithChild(fields_); }

void TqE2eOrgService::queryOrgCard(const std::string& userUniId, const std::string& domain,
                                   TqRespCallback<TqRespDataBase> cb) {
    ask(2109, {{"userUniId", userUniId}}, domain, std::move(cb));
}

void TqE2eOrgService::queryOrgConfigWithOrg(const std::string& domain,
                                            TqRespCallback<TqRespDataBase> cb) {
    // An empty object, since this command has no fields of its own.
    ask(14142, json::object(), domain, std::move(cb));
}

void TqE2eOrgService::queryOrgDefaultDataWithOrg(const std::string& domain,
                                                 TqRespCallback<TqRespDataBase> cb) {
    ask(14127, {{"isLoadToRoot", 1}}, domain, std::move(cb));
}

void TqE2eOrgService::queryModifiedStructWithServerTime(std::int64_t serverTime,
                                                        const std::string& domain,
                                                        TqRespCallback<TqRespDataBase> cb) {
    ask(14128, {{"lastQueryTime", serverTime}}, domain, std::move(cb));
}

void tqE2eAddSyncServices(TqServiceManager& manager,
                          const std::shared_ptr<TqServiceTransport>& transport) {
    manager.addService(std::make_shared<TqE2eOrgService>(transport));
}
