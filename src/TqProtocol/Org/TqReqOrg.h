#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "TqProtocol/Base/TqOrgServiceProtocol.h"
#include "TqProtocol/Base/TqService.h"
#include "TqProtocol/Org/TqOrgResponses.h"

class TqServiceManager;

// The protocol service of the organisation directory and the cards:
// thirteen operations, each one request of TqOrgPackets.h on the
// organisation's session connection and its typed answer (see TqService
// for the pattern: -13 at once without a route, otherwise exactly once on
// the protocol-response queue). It keeps no state: storing and lazy
// refreshing are its callers' work.
//
// `org` is the organisation's domain; node and member ids are 64-bit.
class TqReqOrg final : public TqService, public TqOrgServiceProtocol {
public:
    static constexpr std::string_view getName() { return "TqReqOrg"; }
    std::string_view serviceName() const override { return getName(); }

    explicit TqReqOrg(std::shared_ptr<TqServiceTransport> transport);
    ~TqReqOrg() override;

    // Makes the service over the manager's transport and registers it.
    static void registerWith(TqServiceManager& manager);

    // 2109: the card of a user.
    void queryOrgCard(const std::string& userUniId, const std::string& org,
                      TqRespCallback<TqRespQueryCard> cb);
    // 14142.
    void queryOrgConfigWithOrg(const std::string& org, TqRespCallback<TqRespQueryOrgConfig> cb);
    // 14103: the entities changed since the time.
    void queryOrgEntityWithOrg(const std::string& org, std::int64_t lastQueryTime,
                               TqRespCallback<TqRespQueryOrgEntity> cb);
    // 14127: the entities and the tree from the root.
    void queryOrgDefaultDataWithOrg(const std::string& org,
                                    TqRespCallback<TqRespQueryOrgDefaultData> cb);
    // 14128: the nodes changed since the server time of the last such query.
    void queryModifiedStructWithServerTime(std::int64_t serverTime, const std::string& org,
                                           TqRespCallback<TqRespQueryModifiedStruct> cb);
    // 14129: the children of one node, with their members.
    void queryOrgDataByStructId(std::int64_t structId, const std::string& org,
                                TqRespCallback<TqRespQueryOrgDataByStructIdList> cb);
    // 14148: how many visible members lie below the nodes.
    void queryCountVisableOrgMembersByStructIdList(
        std::vector<std::int64_t> structIds, const std::string& org,
        TqRespCallback<TqRespCountVisableOrgMembersByStructIdList> cb);
    // 14131.
    void queryMyPayAccountListWithOrg(const std::string& org,
                                      TqRespCallback<TqRespQueryMyPayAccountList> cb);
    // 14149: the chain of nodes from the root to the node.
    void queryOrgStructChainWithStructId(std::int64_t structId, const std::string& org,
                                         TqRespCallback<TqRespQueryOrgStructChain> cb);
    // 14151: the user's rights for a group of `qunDomain` (empty: the
    // organisation's own domain). The organisation id on the wire is always
    // the profile's, whatever `orgId` says.
    void queryMemberOrgAuthorityWithOrgId(std::int64_t orgId, std::int64_t qunId,
                                          const std::string& qunDomain, const std::string& org,
                                          TqRespCallback<TqRespQueryMemberOrgAuthority> cb);
    // 2128: a user's business card as the user sees it.
    void getBizcardDetail(const std::string& org, const std::string& userUniId,
                          TqRespCallback<TqRespGetBizcardDetail> cb);
    // 2110: changes the user's own card.
    void modifyCard(const std::string& org, const TqModelOrgCard& card,
                    TqRespCallback<TqRespModifyCard> cb);
    // 2131: the user's remark about another user.
    void createModifyRemark(const std::string& org, const std::string& userUniId,
                            const std::string& remarkName, const std::string& remarkDescr,
                            TqRespCallback<TqRespCreateModifyRemark> cb);

    // What the synchronisation asks, answered with the same classes.
    void queryOrgCard(const std::string& userUniId, const std::string& domain,
                      TqRespCallback<TqRespDataBase> cb) override;
    void queryOrgConfigWithOrg(const std::string& domain,
                               TqRespCallback<TqRespDataBase> cb) override;
    void queryOrgDefaultDataWithOrg(const std::string& domain,
                                    TqRespCallback<TqRespDataBase> cb) override;
    void queryModifiedStructWithServerTime(std::int64_t serverTime, const std::string& domain,
                                           TqRespCallback<TqRespDataBase> cb) override;
};
