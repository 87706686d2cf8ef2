#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Business/TqBaseBus.h"
#include "TqProtocol/Org/TqOrgRecordModels.h"
#include "TqProtocol/Org/TqOrgResponses.h"

class LocalOrganization;
class TqPlatMgr;
class TqDBOrg;
class TqReqOrg;
class TqServiceManager;

// The business object of the organisation directory: the tree (the
// organisation entity, nodes by id, the root, the children and member
// counts of a node, the chain of a node, the nodes changed on the server)
// and the cards, business cards, remarks, pay accounts and member
// authority. Created fifth by the business manager; it holds no state.
//
// Reads are local first: each looks in the organisation's store and answers
// from it at once where it can; the server is asked only when the data are
// missing or marked stale, and its answer is stored before it is handed
// on. Several operations therefore answer twice (stored data, then
// refreshed data), always in that order. Work runs on the service queue,
// answers are stored on the queue the service answers on, and every
// completion runs on the main queue.
//
// Nodes are taken by value: the caller's object is never changed from
// another thread; the store holds the refresh marks and counts, so a caller
// that wants the newest passes a node freshly read.
class TqOrgBus final : public TqBaseBus {
public:
    using Org = std::shared_ptr<LocalOrganization>;
    using EntityCallback = std::function<void(std::optional<TqModelOrganization> entity)>;
    using StructCallback = std::function<void(std::optional<TqModelOrgStruct> node)>;
    using ChildrenCallback = std::function<void(
        std::vector<TqModelOrgStruct> members, std::vector<TqModelOrgStruct> nodes,
        std::int32_t stateCode, std::optional<std::string> stateDesc)>;
    using CountCallback = std::function<void(std::int32_t count, std::int32_t stateCode,
                                             std::optional<std::string> stateDesc)>;
    using VisibleCountCallback =
        std::function<void(std::int32_t memberCount, std::int32_t unregisteredCount)>;
    using ChainCallback = std::function<void(std::optional<std::vector<TqModelOrgStruct>> chain)>;
    using CardCallback = std::function<void(std::optional<TqModelOrgCard> card)>;
    using BizcardCallback = std::function<void(std::optional<TqModelBizcardDetail> detail)>;
    using PayAccountCallback = std::function<void(std::optional<TqModelPayAccount> account)>;

    // How long the organisation entity stays fresh after it was fetched.
    static constexpr std::uint64_t kOrgEntityFreshMillis = 3600000;

    TqOrgBus(TqServiceManager& serviceManager, TqPlatMgr& platMgr);
    ~TqOrgBus() override;

    // --- The tree ---
    // The stored entity (or nothing) at once; when there is none or it is
    // older than kOrgEntityFreshMillis, the server's first entity again
    // once it answered with some.
    void queryOrgEntityWithOrg(const Org& org, EntityCallback cb);
    // The node (0: the user's own department); the organisation's default
    // data are loaded when it is not stored, and it is looked up again.
    void getOrganizationStructById(std::int64_t structId, const Org& org, StructCallback cb);
    void getRootOrgStructWithOrg(const Org& org, StructCallback cb);
    // The member entries and departments below the node: the stored ones
    // at once when there are some or the node is fresh, then, for a stale
    // node, the server's once stored (or, when nothing was answered yet,
    // its failure with empty lists).
    void childrenOrgStructWithParent(const TqModelOrgStruct& parent, const Org& org,
                                     ChildrenCallback cb);
    // The node's cached member count at once; for a stale node or one
    // without a cache the server is asked, and a changed count is cached and
    // handed to `cb` (which may be empty); a failure too.
    std::int32_t countOrgMembersByStruct(const TqModelOrgStruct& node, const Org& org,
                                         CountCallback cb);
    // The same count with the unregistered members beside it: `cb` hears the
    // cached pair at once, on the calling thread (-1 for a count not cached),
    // then, when the node is stale or has no cache, the server's pair once it
    // differs from the cached one (it is cached first). A failure is logged
    // and answers nothing more.
    void countVisableOrgMembersByStruct(const TqModelOrgStruct& node, const Org& org,
                                        VisibleCountCallback cb);
    // The user's placement in the stored tree (of several, the one whose
    // member changed last); answered only when there is one.
    void getOrgStructByUserUniId(const std::string& userUniId, const Org& org, StructCallback cb);
    // The nodes from the root to the node (shortest path first), stored or
    // from the server; nothing after a failure.
    void orgStructChainWithOrgStruct(const TqModelOrgStruct& node, const Org& org,
                                     ChainCallback cb);
    // Marks the nodes changed on the server since the last such query as
    // stale, then hands on the server's response (also a failure).
    void queryModifiedStruct(const Org& org, TqRespCallback<TqRespQueryModifiedStruct> cb);

    // --- Cards, pay accounts, authority ---
    // The stored card however old, else the server's (nothing on failure).
    void getOrgCard(const std::string& userUniId, const Org& org, CardCallback cb);
    // The stored detail; with `bForceNet` (or none stored) also the
    // server's, so twice when forced and stored.
    void getBizcardDetail(const std::string& userUniId, const Org& org, bool bForceNet,
                          BizcardCallback cb);
    // Sends the stored card with both values changed; null and nothing sent
    // without a stored card. A success with a card stores it and posts
    // "NFCQueryOrgCard".
    void modifyCard(const std::string& userUniId, const Org& org, const std::string& sign,
                    const std::string& photoResId, TqRespCallback<TqRespModifyCard> cb);
    void createModifyRemark(const std::string& userUniId, const Org& org,
                            const std::string& remarkName, const std::string& remarkDescr,
                            TqRespCallback<TqRespCreateModifyRemark> cb);
    // The user's rights for the group of the dialog id (none: group 0 of the
    // organisation's own domain).
    void queryMemberOrgAuthorityWithQunDialogId(const std::optional<std::string>& qunDialogId,
                                                const Org& org,
                                                TqRespCallback<TqRespQueryMemberOrgAuthority> cb);
    // The first own pay account, stored or from the server; nothing when
    // neither has one.
    void queryMyPayAccountWithOrg(const Org& org, PayAccountCallback cb);

    // --- What the synchronisation stores of the tree (also after the
    // bus's own requests). Any queue; one transaction each. ---
    // The default data: the entities, the nodes (keeping the marks of
    // stored ones) and the members, with the modified-structure time 1. A
    // failed answer is logged and stores nothing. True when committed.
    static bool storeOrgDefaultData(TqPlatMgr& platMgr, const std::string& domain,
                                    const TqRespQueryOrgDefaultData& response);
    // The changed nodes marked stale, with the answer's server time. True
    // when committed or there was nothing to mark.
    static bool storeModifiedStructs(TqPlatMgr& platMgr, const std::string& domain,
                                     const TqRespQueryModifiedStruct& response);

private:
    std::shared_ptr<TqReqOrg> service() const;
    using StructLookup = std::function<std::optional<TqModelOrgStruct>(TqDBOrg& table)>;
    // The node `lookup` finds in the store; when it finds none, the
    // organisation's default data are loaded and it looks again.
    void lookUpOrLoad(std::shared_ptr<TqReqOrg> service, TqPlatMgr& platMgr,
                      const std::string& domain, StructLookup lookup, StructCallback cb);
    static void loadDefaultDataThen(const std::shared_ptr<TqReqOrg>& service, TqPlatMgr& platMgr,
                                    const std::string& domain, StructLookup lookup,
                                    StructCallback cb);

    TqServiceManager& serviceManager_;
    TqPlatMgr& platMgr_;
};
