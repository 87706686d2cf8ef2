/*
 * Sends the requests of the organisation directory and the cards. Each operation builds a packet,
 * fills its fields and passes it with the organisation and the callback to the inherited
 * request(), which carries the answer back through that callback. No operation stores anything in
 * this class, so calls don't depend on one another here. A second set of overloads at the end
 * serves callers that want the answer as the base response type; these forward to the typed
 * operations.
 */
#include "TqProtocol/Org/TqReqOrg.h"

#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Org/TqOrgPackets.h"

TqReqOrg::TqReqOrg(std::shared_ptr<TqServiceTransport> transport)
    : TqService(std::move(transport)) {}

TqReqOrg::~TqReqOrg() = default;

// Builds the service on the manager's own transport, so its requests share that connection layer
// with the manager. No reference is kept here; the service lives on through the one handed to the
// manager.
void TqReqOrg::registerWith(TqServiceManager& manager) {
    manager.addService(std::make_shared<TqReqOrg>(manager.transport()));
}

void TqReqOrg::queryOrgCard(const std::string& userUniId, const std::string& org,
                            TqRespCallback<TqRespQueryCard> cb) {
    auto package = std::make_shared<TqPtclQueryCard>();
    package->userUniId = userUniId;
    // The packet pointer is moved away, so every field has to be set before this call. The same
    // holds for the operations below.
    request(std::move(package), org, std::move(cb));
}

void TqReqOrg::queryOrgConfigWithOrg(const std::string& org,
                                     TqRespCallback<TqRespQueryOrgConfig> cb) {
    request(std::make_shared<TqPtclQueryOrgConfig>(), org, std::move(cb));
}

// lastQueryTime is sent as given; a 0 is written into the body too, not left out.
void TqReqOrg::queryOrgEntityWithOrg(const std::string& org, std::int64_t lastQueryTime,
                                     TqRespCallback<TqRespQueryOrgEntity> cb) {
    auto package = std::make_shared<TqPtclQueryOrgEntity>();
    package->lastQueryTime = lastQueryTime;
    request(std::move(package), org, std::move(cb));
}

void TqReqOrg::queryOrgDefaultDataWithOrg(const std::string& org,
                                          TqRespCallback<TqRespQueryOrgDefaultData> cb) {
    // The packet's own default for isLoadToRoot is 0, so the 1 has to be set here for each
    // request.
    auto package = std::make_shared<TqPtclQueryOrgDefaultData>();
    package->isLoadToRoot = 1;
    request(std::move(package), org, std::move(cb));
}

void TqReqOrg::queryModifiedStructWithServerTime(std::int64_t serverTime, const std::string& org,
                                                 TqRespCallback<TqRespQueryModifiedStruct> cb) {
    // The time goes out under the name lastQueryTime. Pass the serverTime of the previous answer,
    // not the local clock, so that both ends of the interval come from the server.
    auto package = std::make_shared<TqPtclQueryModifiedStruct>();
    package->lastQueryTime = serverTime;
    request(std::move(package), org, std::move(cb));
}

void TqReqOrg::queryOrgDataByStructId(std::int64_t structId, const std::string& org,
                                      TqRespCallback<TqRespQueryOrgDataByStructIdList> cb) {
    // The request takes a list, and the braces make a list with one element: id 42 is sent as
    // [42]. The two zeros equal the packet's defaults and are written to the body all the same.
    auto package = std::make_shared<TqPtclQueryOrgDataByStructIdList>();
    package->structIdList = {structId};
    package->orgType = 0;
    package->isCascade = 0;
    request(std::move(package), org, std::move(cb));
}

void TqReqOrg::queryCountVisableOrgMembersByStructIdList(
    std::vector<std::int64_t> structIds, const std::string& org,
    TqRespCallback<TqRespCountVisableOrgMembersByStructIdList> cb) {
    // Takes the list by value and moves it into the packet, so a caller that no longer needs its
    // list can move it in without a copy. The answer holds one pair of totals for the whole list,
    // not a count per node; for separate counts, ask node by node.
    auto package = std::make_shared<TqPtclCountVisableOrgMembersByStructIdList>();
    package->orgType = 0;
    package->structIdList = std::move(structIds);
    request(std::move(package), org, std::move(cb));
}

void TqReqOrg::queryMyPayAccountListWithOrg(const std::string& org,
                                            TqRespCallback<TqRespQueryMyPayAccountList> cb) {
    request(std::make_shared<TqPtclQueryMyPayAccountList>(), org, std::move(cb));
}

void TqReqOrg::queryOrgStructChainWithStructId(std::int64_t structId, const std::string& org,
                                               TqRespCallback<TqRespQueryOrgStructChain> cb) {
    // The packet's field is unsigned while ids are signed elsewhere. Positive ids pass unchanged,
    // but a negative one would wrap: -1 becomes 18446744073709551615.
    auto package = std::make_shared<TqPtclQueryOrgStructChain>();
    package->structId = static_cast<std::uint64_t>(structId);
    request(std::move(package), org, std::move(cb));
}

// org chooses the organisation the request is sent for, while orgId, qunId and qunDomain only fill
// the packet.
void TqReqOrg::queryMemberOrgAuthorityWithOrgId(std::int64_t orgId, std::int64_t qunId,
                                                const std::string& qunDomain,
                                                const std::string& org,
                                                TqRespCallback<TqRespQueryMemberOrgAuthority> cb) {
    auto package = std::make_shared<TqPtclQueryMemberOrgAuthority>();
    // The pool writes the profile's organisation id over this one.
    package->orgId = static_cast<std::uint64_t>(orgId);
    package->qunId = qunId;
    // The group's domain travels as the record domain; without one the pool
    // fills in the organisation's.
    if (!qunDomain.empty()) {
        package->recordDomain = qunDomain;
    }
    request(std::move(package), org, std::move(cb));
}

void TqReqOrg::getBizcardDetail(const std::string& org, const std::string& userUniId,
                                TqRespCallback<TqRespGetBizcardDetail> cb) {
    auto package = std::make_shared<TqPtclGetBizcardDetail>();
    package->userUniId = userUniId;
    request(std::move(package), org, std::move(cb));
}

void TqReqOrg::modifyCard(const std::string& org, const TqModelOrgCard& card,
                          TqRespCallback<TqRespModifyCard> cb) {
    // The card is copied into the packet, so the caller may change or drop its own as soon as this
    // returns.
    auto package = std::make_shared<TqPtclModifyCard>();
    package->card = card;
    request(std::move(package), org, std::move(cb));
}

void TqReqOrg::createModifyRemark(const std::string& org, const std::string& userUniId,
                                  const std::string& remarkName, const std::string& remarkDescr,
                                  TqRespCallback<TqRespCreateModifyRemark> cb) {
    // The three texts are set even when empty, so an empty remark name is an empty string in the
    // packet, not an absent field.
    auto package = std::make_shared<TqPtclCreateModifyRemark>();
    package->userUniId = userUniId;
    package->remarkName = remarkName;
    package->remarkDescr = remarkDescr;
    request(std::move(package), org, std::move(cb));
}

// The synchronisation's view: the same operations, their answers handed on
// as the base class it reads.
void TqReqOrg::queryOrgCard(const std::string& userUniId, const std::string& domain,
                            TqRespCallback<TqRespDataBase> cb) {
    // Naming the typed callback is what selects the typed overload. Passing cb on as it is would
    // match this same function again and recurse without end. The wrapping works because a
    // callback that accepts the base response can also take the derived one. The three overloads
    // below depend on the same conversion.
    queryOrgCard(userUniId, domain, TqRespCallback<TqRespQueryCard>(std::move(cb)));
}

void TqReqOrg::queryOrgConfigWithOrg(const std::string& domain, TqRespCallback<TqRespDataBase> cb) {
    queryOrgConfigWithOrg(domain, TqRespCallback<TqRespQueryOrgConfig>(std::move(cb)));
}

void TqReqOrg::queryOrgDefaultDataWithOrg(const std::string& domain,
                                          TqRespCallback<TqRespDataBase> cb) {
    queryOrgDefaultDataWithOrg(domain, TqRespCallback<TqRespQueryOrgDefaultData>(std::move(cb)));
}

void TqReqOrg::queryModifiedStructWithServerTime(std::int64_t serverTime, const std::string& domain,
                                                 TqRespCallback<TqRespDataBase> cb) {
    queryModifiedStructWithServerTime(serverTime, domain,
                                      TqRespCallback<TqRespQueryModifiedStruct>(std::move(cb)));
}
