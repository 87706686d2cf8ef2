/*
 * Serves the organisation's tree, its entity and its member counts from the domain's store, and
 * asks the server when the store has no answer or the data count as stale. Work runs on the
 * service queue, server answers are written to the store, and results go to the main queue. A
 * callback may therefore run twice (stored data, then fresh), once, or for some methods not at
 * all, so callers must not count on one call. Queued work carries the domain and looks the tables
 * up again after each server answer, since a store can close in between.
 */
#include "Business/Organization/TqOrgBus.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "Business/Organization/LocalOrganization.h"
#include "Business/TqBuzEvents.h"
#include "Business/TqStoreTable.h"
#include "Catalog/TqUtf16.h"
#include "TqDB/Base/TqDBSettings.h"
#include "TqDB/Org/TqDBOrg.h"
#include "TqDB/Org/TqDBPayAccount.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Org/TqReqOrg.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqNotification.h"
#include "TqProtocol/Util/TqQueue.h"

namespace {

using Json = nlohmann::ordered_json;

// A count of the node's cache; `none` when it holds none.
std::int32_t cachedCount(const TqModelOrgStruct& node, const char* key, std::int32_t none = 0) {
    // No cache, a cache that is no object, a missing key and a value of another kind all give
    // `none`, so the caller chooses what "unknown" looks like.
    if (!node.cachedJsonData || !node.cachedJsonData->is_object()) {
        return none;
    }
    const auto found = node.cachedJsonData->find(key);
    if (found == node.cachedJsonData->end()) {
        return none;
    }
    if (found->is_number_integer()) {
        return found->get<std::int32_t>();
    }
    if (found->is_string()) {
        try {
            // Text counts are read by their leading number: "12" and "12 x" give 12. Text without
            // a number, or with one too large for an int, throws and ends as `none`.
            return std::stoi(found->get<std::string>());
        } catch (const std::exception&) {
            return none;
        }
    }
    return none;
}

// The node with its counts as the cache holds them.
TqModelOrgStruct withCachedCounts(const TqModelOrgStruct& node, std::int32_t memberCount,
                                  std::int32_t unregisteredCount) {
    // Works on a copy and replaces its whole cache: the new object holds these two keys, and other
    // keys of the old cache are not carried over.
    auto cached = node;
    cached.cachedJsonData = std::make_shared<const Json>(
        Json{{"memberCount", memberCount}, {"unregisteredCount", unregisteredCount}});
    return cached;
}

}  // namespace

TqOrgBus::TqOrgBus(TqServiceManager& serviceManager, TqPlatMgr& platMgr)
    : serviceManager_(serviceManager), platMgr_(platMgr) {}

TqOrgBus::~TqOrgBus() = default;

std::shared_ptr<TqReqOrg> TqOrgBus::service() const {
    // Looked up at each call and null when no such service is found, which is why the public
    // methods that need it test it first.
    return serviceManager_.findService<TqReqOrg>();
}

// --- The tree ---------------------------------------------------------------

void TqOrgBus::queryOrgEntityWithOrg(const Org& org, EntityCallback cb) {
    auto service = this->service();
    if (!service || !org) {
        TQLOG_ERROR("queryOrgEntityWithOrg without %s", service ? "organisation" : "service");
        // This is the sole answer on this path: an empty entity.
        answerOnMain(cb, std::optional<TqModelOrganization>());
        return;
    }
    // The registry lives as long as the process.
    dispatchService([service, platMgr = &platMgr_, domain = org->domain(),
                     orgId = org->organization()->orgId(), cb] {
        auto* table = tqStoreTable<TqDBOrg>(*platMgr, domain);
        auto* settings = tqStoreTable<TqDBSettings>(*platMgr, domain);
        const auto local = table ? table->getOrgEntity(orgId) : std::nullopt;
        // Taken before the request and stored later as the query time, so the time spent waiting
        // for the server counts towards the age of the data.
        const auto now = static_cast<std::uint64_t>(CoreUtils::getLongFormatWithNowDate());
        // Without a settings table the last query is 0, which makes the entity stale and asks the
        // server.
        const std::uint64_t last = settings ? settings->orgEntityLastQueryTime() : 0;
        // Unsigned: a last query "in the future" counts as stale.
        const bool stale = !local || now - last > kOrgEntityFreshMillis;
        // The stored answer goes first, so that it arrives first.
        answerOnMain(cb, local);
        if (!stale) {
            return;
        }
        service->queryOrgEntityWithOrg(
            domain, static_cast<std::int64_t>(last),
            [platMgr, domain, now, cb](std::shared_ptr<TqRespQueryOrgEntity> response) {
                // A failed or empty answer is logged and not reported: the caller already has the
                // stored entity, or nothing, from the first answer. The query time stays as it
                // was, so the next call asks again.
                if (response->stateCode != tq::kStateSuccess || !response->orgEntitys ||
                    response->orgEntitys->empty()) {
                    TQLOG_ERROR("queryOrgEntityWithOrg domain:%s, error:%d, %s", domain.c_str(),
                                response->stateCode, response->stateDesc.value_or("").c_str());
                    return;
                }
                auto* table = tqStoreTable<TqDBOrg>(*platMgr, domain);
                auto* settings = tqStoreTable<TqDBSettings>(*platMgr, domain);
                if (table && settings) {
                    // The entities are written inside the call that takes the new query time, and
                    // both tables are needed. If either is missing, nothing is stored, but the
                    // caller still gets the fresh entity.
                    settings->storeWithTime(TqDBSettings::kOrgEntityLastQuery, now,
                                            [&](TqDBConnection&) {
                                                for (const auto& entity : *response->orgEntitys) {
                                                    table->updateOrganization(entity);
                                                }
                                            });
                }
                // The list was found non-empty above, so front() is valid. All entities are
                // stored, while the caller gets the first.
                answerOnMain(cb, std::optional(response->orgEntitys->front()));
            });
    });
}

namespace {

// The node of the id; for 0 the department of the user's own placement.
std::optional<TqModelOrgStruct> lookupStruct(TqDBOrg& table, std::int64_t structId,
                                             const std::string& userUniId) {
    // Id 5 reads node 5 directly. Id 0 takes two steps: the user's placement, then the node its
    // parentId names. A user without a placement, or one whose parentId is 0, gives nothing, which
    // lookUpOrLoad takes as a reason to load the default data.
    if (structId != 0) {
        return table.getOrganizationStructById(structId);
    }
    const auto placement = table.getOrganizationStructByUserUniId(userUniId);
    if (!placement || placement->parentId == 0) {
        return std::nullopt;
    }
    return table.getOrganizationStructById(placement->parentId);
}

}  // namespace

// The second half of lookUpOrLoad: stores the server's default data, then runs the same lookup
// once more. A second miss is the final answer, so an id that doesn't exist can't cause a loop of
// loads.
void TqOrgBus::loadDefaultDataThen(const std::shared_ptr<TqReqOrg>& service, TqPlatMgr& platMgr,
                                   const std::string& domain, StructLookup lookup,
                                   StructCallback cb) {
    service->queryOrgDefaultDataWithOrg(
        domain, [platMgr = &platMgr, domain, lookup = std::move(lookup),
                 cb](std::shared_ptr<TqRespQueryOrgDefaultData> response) {
            // Called for a failed answer too, as it logs the failure and stores nothing. Its
            // result is not used: the lookup below decides by what the store holds.
            storeOrgDefaultData(*platMgr, domain, *response);
            // The store may have closed meanwhile: it is looked up again.
            auto* table = response->stateCode == tq::kStateSuccess
                              ? tqStoreTable<TqDBOrg>(*platMgr, domain)
                              : nullptr;
            answerOnMain(cb, table ? lookup(*table) : std::optional<TqModelOrgStruct>());
        });
}

// The common path of the single-node queries: store first, server second. Each branch hands `cb`
// one answer, and the lookup must be repeatable, since it can run twice against different states
// of the table.
void TqOrgBus::lookUpOrLoad(std::shared_ptr<TqReqOrg> service, TqPlatMgr& platMgr,
                            const std::string& domain, StructLookup lookup, StructCallback cb) {
    dispatchService([service = std::move(service), platMgr = &platMgr, domain,
                     lookup = std::move(lookup), cb = std::move(cb)] {
        auto* table = tqStoreTable<TqDBOrg>(*platMgr, domain);
        // A closed store ends the query without a request, as there would be no table to load the
        // data into.
        if (!table) {
            answerOnMain(cb, std::optional<TqModelOrgStruct>());
            return;
        }
        // A hit is final, even when the node is marked for refresh; that mark matters to the
        // children and count queries.
        if (auto found = lookup(*table)) {
            answerOnMain(cb, std::move(found));
            return;
        }
        loadDefaultDataThen(service, *platMgr, domain, lookup, cb);
    });
}

void TqOrgBus::getOrganizationStructById(std::int64_t structId, const Org& org, StructCallback cb) {
    if (!service() || !org) {
        TQLOG_ERROR("getOrganizationStructById without service or organisation");
        answerOnMain(cb, std::optional<TqModelOrgStruct>());
        return;
    }
    // The user id is copied now, so the lookup doesn't need the account when it runs later on
    // another queue; a missing id becomes an empty text.
    StructLookup lookup = [structId, userUniId = org->userUniId().value_or("")](TqDBOrg& table) {
        return lookupStruct(table, structId, userUniId);
    };
    lookUpOrLoad(service(), platMgr_, org->domain(), std::move(lookup), std::move(cb));
}

void TqOrgBus::getRootOrgStructWithOrg(const Org& org, StructCallback cb) {
    if (!service() || !org) {
        TQLOG_ERROR("getRootOrgStructWithOrg without service or organisation");
        answerOnMain(cb, std::optional<TqModelOrgStruct>());
        return;
    }
    // A store without a root node is taken as one whose default data were not loaded yet.
    lookUpOrLoad(
        service(), platMgr_, org->domain(), [](TqDBOrg& table) { return table.getRootNode(); },
        std::move(cb));
}

// Answers from the store, then refreshes a stale parent. Fresh parent: one answer, even if both
// lists are empty. Stale parent with stored children: the stored lists at once, the refreshed ones
// later. Stale parent without children: nothing until the server has answered, so that an unloaded
// department is not shown as an empty one.
void TqOrgBus::childrenOrgStructWithParent(const TqModelOrgStruct& parent, const Org& org,
                                           ChildrenCallback cb) {
    using Nodes = std::vector<TqModelOrgStruct>;
    auto service = this->service();
    if (!service || !org) {
        TQLOG_ERROR("childrenOrgStructWithParent without service or organisation");
        answerOnMain(cb, Nodes(), Nodes(), tq::kStateNetworkError, std::optional<std::string>());
        return;
    }
    // Staleness comes from the caller's copy of the parent and is not read again from the store,
    // so an old copy can cause another request.
    dispatchService([service, platMgr = &platMgr_, domain = org->domain(),
                     parentId = parent.structId, stale = parent.needRefresh != 0, cb] {
        auto* table = tqStoreTable<TqDBOrg>(*platMgr, domain);
        if (!table) {
            answerOnMain(cb, Nodes(), Nodes(), tq::kStateNetworkError,
                         std::optional<std::string>("the organisation's store is not open"));
            return;
        }
        auto members = table->childrenOrgMemberWithParentId(parentId);
        auto nodes = table->childrenOrgNodeWithParentId(parentId);
        // Also remembered for the server's answer, where it decides whether a failure has to be
        // reported.
        const bool answered = !members.empty() || !nodes.empty() || !stale;
        if (answered) {
            answerOnMain(cb, std::move(members), std::move(nodes), tq::kStateSuccess,
                         std::optional<std::string>());
        }
        if (!stale) {
            return;
        }
        service->queryOrgDataByStructId(
            parentId, domain,
            [platMgr, domain, parentId, answered,
             cb](std::shared_ptr<TqRespQueryOrgDataByStructIdList> response) {
                auto* table = response->stateCode == tq::kStateSuccess
                                  ? tqStoreTable<TqDBOrg>(*platMgr, domain)
                                  : nullptr;
                if (!table) {
                    // Without a first answer the caller is still waiting and gets the server's
                    // code with empty lists. With one, the failure stays silent and the stored
                    // children stand.
                    if (!answered) {
                        answerOnMain(cb, Nodes(), Nodes(), response->stateCode,
                                     response->stateDesc);
                    }
                    return;
                }
                // A list missing from the answer is passed as an empty one. The caller then gets
                // the children as read back from the table, not the server's lists, so both
                // answers come from the same queries.
                table->refreshChildrenOfStruct(
                    parentId, response->orgStructList.value_or(Nodes()),
                    response->orgMemberList.value_or(std::vector<TqModelOrgMember>()));
                answerOnMain(cb, table->childrenOrgMemberWithParentId(parentId),
                             table->childrenOrgNodeWithParentId(parentId), tq::kStateSuccess,
                             std::optional<std::string>());
            });
    });
}

// Returns the cached count at once, 0 when there is none, and uses `cb` for a later correction or
// a failure. If the cache is current or the server confirms it, `cb` doesn't run, so the caller
// has to use the returned value.
std::int32_t TqOrgBus::countOrgMembersByStruct(const TqModelOrgStruct& node, const Org& org,
                                               CountCallback cb) {
    const std::int32_t memberCount = cachedCount(node, "memberCount");
    const std::int32_t unregisteredCount = cachedCount(node, "unregisteredCount");
    // Both conditions are needed: a node not marked for refresh but without a cache still has to
    // be counted by the server.
    if (node.needRefresh == 0 && node.cachedJsonData) {
        return memberCount;
    }
    auto service = this->service();
    if (!service || !org) {
        TQLOG_ERROR("countOrgMembersByStruct without service or organisation");
        answerOnMain(cb, memberCount, tq::kStateNetworkError,
                     std::optional<std::string>(tq::kStateNetworkErrorText));
        return memberCount;
    }
    // The whole node is captured, not just its id, because the cache update below writes a copy of
    // it with new counts.
    dispatchService([service, platMgr = &platMgr_, domain = org->domain(), node, memberCount,
                     unregisteredCount, cb] {
        service->queryCountVisableOrgMembersByStructIdList(
            {node.structId}, domain,
            [platMgr, domain, node, memberCount, unregisteredCount,
             cb](std::shared_ptr<TqRespCountVisableOrgMembersByStructIdList> response) {
                if (response->stateCode != tq::kStateSuccess) {
                    answerOnMain(cb, response->count, response->stateCode, response->stateDesc);
                    return;
                }
                // Both counts are compared. With 12 and 3 cached, an answer of 12 and 3 ends here
                // without a write or a call; 12 and 4 updates the cache and calls `cb` with 12,
                // although that number is unchanged.
                if (response->count == memberCount &&
                    response->unregisteredCount == unregisteredCount) {
                    return;
                }
                if (auto* table = tqStoreTable<TqDBOrg>(*platMgr, domain)) {
                    table->updateCachedJsonDataForStructNode(
                        withCachedCounts(node, response->count, response->unregisteredCount));
                }
                answerOnMain(cb, response->count, tq::kStateSuccess, response->stateDesc);
            });
    });
    return memberCount;
}

// Differs from countOrgMembersByStruct in handing over both counts, and in giving the cached ones
// through `cb` instead of a return value. A second call follows if the server's counts differ.
void TqOrgBus::countVisableOrgMembersByStruct(const TqModelOrgStruct& node, const Org& org,
                                              VisibleCountCallback cb) {
    // Keeps "not cached" apart from a real 0: a server answer of 0 and 0 differs from -1 and -1,
    // so it is stored and reported. With 0 as the default it would pass for unchanged.
    constexpr std::int32_t kNotCached = -1;
    const std::int32_t memberCount = cachedCount(node, "memberCount", kNotCached);
    const std::int32_t unregisteredCount = cachedCount(node, "unregisteredCount", kNotCached);
    if (cb) {
        // Runs directly on the caller's thread before this method returns, unlike the later answer
        // on the main queue, so the caller must be ready for it and must expect -1.
        cb(memberCount, unregisteredCount);
    }
    if (node.needRefresh == 0 && node.cachedJsonData) {
        return;
    }
    auto service = this->service();
    if (!service || !org) {
        TQLOG_ERROR("countVisableOrgMembersByStruct without service or organisation");
        return;
    }
    dispatchService([service, platMgr = &platMgr_, domain = org->domain(), node, memberCount,
                     unregisteredCount, cb] {
        service->queryCountVisableOrgMembersByStructIdList(
            {node.structId}, domain,
            [platMgr, domain, node, memberCount, unregisteredCount,
             cb](std::shared_ptr<TqRespCountVisableOrgMembersByStructIdList> response) {
                // `cb` carries no state code, so a failure is logged and the counts of the first
                // call stand.
                if (response->stateCode != tq::kStateSuccess) {
                    TQLOG_ERROR("countVisableOrgMembersByStruct domain:%s, struct:%lld, error:%d",
                                domain.c_str(), static_cast<long long>(node.structId),
                                response->stateCode);
                    return;
                }
                if (response->count == memberCount &&
                    response->unregisteredCount == unregisteredCount) {
                    return;
                }
                if (auto* table = tqStoreTable<TqDBOrg>(*platMgr, domain)) {
                    table->updateCachedJsonDataForStructNode(
                        withCachedCounts(node, response->count, response->unregisteredCount));
                }
                answerOnMain(cb, response->count, response->unregisteredCount);
            });
    });
}

// Reads the store and doesn't ask the server. `cb` runs if a placement was found; an unknown user,
// a closed store or a missing organisation gives no call, so a caller must not wait for one.
void TqOrgBus::getOrgStructByUserUniId(const std::string& userUniId, const Org& org,
                                       StructCallback cb) {
    if (!org) {
        TQLOG_ERROR("getOrgStructByUserUniId without organisation");
        return;
    }
    dispatchService([platMgr = &platMgr_, domain = org->domain(), userUniId, cb = std::move(cb)] {
        auto* table = tqStoreTable<TqDBOrg>(*platMgr, domain);
        if (auto found =
                table ? table->getOrganizationStructByUserUniId(userUniId) : std::nullopt) {
            answerOnMain(cb, std::move(found));
        }
    });
}

namespace {

// Root first: by the length of the path, in characters.
void sortByPathLength(std::vector<TqModelOrgStruct>& chain) {
    // Relies on an ancestor having a shorter path than its descendants: lengths 9, 2 and 5 come
    // out as 2, 5 and 9. Equal lengths keep the server's order, and a node without a path counts
    // as length 0 and goes to the front.
    std::stable_sort(
        chain.begin(), chain.end(), [](const TqModelOrgStruct& a, const TqModelOrgStruct& b) {
            return tq::utf16Length(a.path.value_or("")) < tq::utf16Length(b.path.value_or(""));
        });
}

}  // namespace

void TqOrgBus::orgStructChainWithOrgStruct(const TqModelOrgStruct& node, const Org& org,
                                           ChainCallback cb) {
    using Chain = std::optional<std::vector<TqModelOrgStruct>>;
    auto service = this->service();
    if (!service || !org) {
        TQLOG_ERROR("orgStructChainWithOrgStruct without service or organisation");
        answerOnMain(cb, Chain());
        return;
    }
    dispatchService([service, platMgr = &platMgr_, domain = org->domain(), node, cb] {
        auto* table = tqStoreTable<TqDBOrg>(*platMgr, domain);
        if (!table) {
            answerOnMain(cb, Chain());
            return;
        }
        // An empty stored chain counts as missing and leads to the server. A stored one is handed
        // on in the table's order, without the sort below.
        if (auto local = table->orgStructChainByOrgStruct(&node); local && !local->empty()) {
            answerOnMain(cb, std::move(local));
            return;
        }
        service->queryOrgStructChainWithStructId(
            node.structId, domain,
            [platMgr, domain, cb](std::shared_ptr<TqRespQueryOrgStructChain> response) {
                if (response->stateCode != tq::kStateSuccess) {
                    answerOnMain(cb, Chain());
                    return;
                }
                auto chain = response->orgStructList.value_or(std::vector<TqModelOrgStruct>());
                // Storing is a side step: with the store closed meanwhile, the caller still gets
                // the chain from the answer.
                if (auto* table = tqStoreTable<TqDBOrg>(*platMgr, domain)) {
                    table->inTransactionCatchException([&](TqDBConnection&) {
                        // Each node is copied for the table, so the chain returned below keeps the
                        // server's values whatever the update does to its argument.
                        for (auto stored : chain) {
                            table->updateOrganizationStruct(stored);
                        }
                    });
                }
                sortByPathLength(chain);
                answerOnMain(cb, Chain(std::move(chain)));
            });
    });
}

void TqOrgBus::queryModifiedStruct(const Org& org, TqRespCallback<TqRespQueryModifiedStruct> cb) {
    // Wrapped before the checks, so that the error answer below takes the same way to the main
    // queue as the server's. It can be empty, hence the tests before each use.
    auto answer = answerOnMainQueue(std::move(cb));
    auto service = this->service();
    if (!service || !org) {
        TQLOG_ERROR("queryModifiedStruct without service or organisation");
        if (answer) {
            answer(TqRespDataBase::createResp<TqRespQueryModifiedStruct>(tq::kStateNetworkError,
                                                                         std::nullopt));
        }
        return;
    }
    dispatchService([service, platMgr = &platMgr_, domain = org->domain(), answer] {
        auto* settings = tqStoreTable<TqDBSettings>(*platMgr, domain);
        // 0 when there is no settings table, 1 after storeOrgDefaultData, and later the server
        // time of the last change list that held ids.
        const std::uint64_t since = settings ? settings->syncOrgModifiedStructTime() : 0;
        service->queryModifiedStructWithServerTime(
            static_cast<std::int64_t>(since), domain,
            [platMgr, domain, answer](std::shared_ptr<TqRespQueryModifiedStruct> response) {
                // Checked here because storeModifiedStructs doesn't look at the state code.
                // Storing comes before the answer, so a caller that reads the tree on being told
                // finds the marks set; a failed store doesn't alter the answer.
                if (response->stateCode == tq::kStateSuccess) {
                    storeModifiedStructs(*platMgr, domain, *response);
                }
                if (answer) {
                    answer(std::move(response));
                }
            });
    });
}

// Returns false for a failed answer, a closed store or a failed write. Needs no bus object, so
// other code can store such an answer by passing the registry and the domain.
bool TqOrgBus::storeOrgDefaultData(TqPlatMgr& platMgr, const std::string& domain,
                                   const TqRespQueryOrgDefaultData& response) {
    if (response.stateCode != tq::kStateSuccess) {
        TQLOG_ERROR("onSyncOrgDefaultData failed, domain:%s, error:%d", domain.c_str(),
                    response.stateCode);
        return false;
    }
    const auto entities = response.orgEntityList.value_or(std::vector<TqModelOrganization>());
    const auto nodes = response.orgStructList.value_or(std::vector<TqModelOrgStruct>());
    const auto members = response.orgMemberList.value_or(std::vector<TqModelOrgMember>());
    TQLOG_INFO("orgdefault sync Entity:%zu, struct:%zu, member:%zu, domain:%s", entities.size(),
               nodes.size(), members.size(), domain.c_str());
    auto* table = tqStoreTable<TqDBOrg>(platMgr, domain);
    auto* settings = tqStoreTable<TqDBSettings>(platMgr, domain);
    // Both tables or nothing: rows without the recorded time would leave the next change query
    // starting from the old time.
    if (!table || !settings) {
        return false;
    }
    // 1 marks the default data as loaded: the next run asks for changes.
    return settings->storeWithTime(TqDBSettings::kOrgModifiedStruct, 1, [&](TqDBConnection&) {
        // The lambda returns nothing, so throwing is its way to tell storeWithTime that the rows
        // were not written and the time must not stand alone.
        if (!table->storeOrgDefaultData(entities, nodes, members)) {
            throw std::runtime_error("the organisation's default data were not stored");
        }
    });
}

// Marks the nodes the server names as changed; the answer brings ids and no new contents. Expects
// a successful answer, which the caller has to check.
bool TqOrgBus::storeModifiedStructs(TqPlatMgr& platMgr, const std::string& domain,
                                    const TqRespQueryModifiedStruct& response) {
    const auto ids = response.orgStructIdList.value_or(std::vector<std::int64_t>());
    TQLOG_INFO("orgmodify sync:%zu, time:%lld, domain:%s", ids.size(),
               static_cast<long long>(response.serverTime), domain.c_str());
    // Nothing changed counts as success. The stored time isn't moved, so the next query asks from
    // the same point again.
    if (ids.empty()) {
        return true;
    }
    auto* table = tqStoreTable<TqDBOrg>(platMgr, domain);
    auto* settings = tqStoreTable<TqDBSettings>(platMgr, domain);
    if (!table || !settings) {
        return false;
    }
    // The time stored is the server's, not this machine's, because queryModifiedStruct sends it
    // back as the start of the next query; a local clock that is ahead would skip changes.
    return settings->storeWithTime(
        TqDBSettings::kOrgModifiedStruct, static_cast<std::uint64_t>(response.serverTime),
        [&](TqDBConnection&) {
            // As with the default data, a refusal becomes an exception, so that the new time is
            // not kept for nodes that were not marked.
            if (!table->markStructsModified(ids)) {
                throw std::runtime_error("the changed nodes were not marked");
            }
        });
}
