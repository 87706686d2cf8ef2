#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TqDB/Base/TqDBBase.h"
#include "TqProtocol/Org/TqModelBizcardDetail.h"
#include "TqProtocol/Org/TqModelOrgCard.h"
#include "TqProtocol/Org/TqModelOrgMember.h"
#include "TqProtocol/Org/TqModelOrgStruct.h"
#include "TqProtocol/Org/TqModelOrganization.h"

// An organisation's directory in its store: the organisation entities
// (table organization), the tree (organizationTree: departments, type 0,
// and the placements of members in them, type 1), the members
// (organizationMember), and the card tables (card, biz_card). Five further
// tables belong to the schema that nothing reads or writes.
//
// The tree is read one level at a time through the parentId index and is
// never loaded whole. A member goes with its last placement: a trigger
// deletes the member row when the last type-1 node naming it is deleted
// (a REPLACE of a node does not fire it).
//
// Every operation is synchronous; reads run on the read queue, writes on
// the write queue, and inside a caller's transaction (inTransactionCatchException)
// both run there, so the operations compose: the two sequences below are
// built that way. Failed statements are logged with ids only (never a
// card's or member's data) and the operation goes on.
//
// Node codes ("1-5-23", the chain of ids from the root) come from the
// server: they are parsed into integers or compared as bound text, never
// formatted into a statement.
class TqDBOrg final : public TqDBBase {
public:
    static constexpr std::string_view getName() { return "TqDBOrg"; }

    explicit TqDBOrg(std::shared_ptr<TqDBQueue> dbQueue);
    std::string_view tableClassName() const override { return getName(); }

    // Creates the twenty schema objects when the table organization is
    // missing (and nothing when it exists).
    void createTable(TqDBConnection& db) override;
    // From schema version 2 or less: adds searchUnvisibleMember.
    void updateTable(TqDBConnection& db, std::int64_t oldVersion, std::int64_t newVersion) override;

    // --- Queries -----------------------------------------------------------

    // Nothing for orgId 0.
    std::optional<TqModelOrganization> getOrgEntity(std::int64_t orgId);
    // The first node without a parent.
    std::optional<TqModelOrgStruct> getRootNode();
    // Nothing for structId 0; a member entry comes with its member.
    std::optional<TqModelOrgStruct> getOrganizationStructById(std::int64_t structId);
    std::optional<TqModelOrgMember> getOrganizationMemberById(std::int64_t memberId);
    // The most recently changed member of the user.
    std::optional<TqModelOrgMember> getOrganizationMemberByUserUniId(const std::string& userUniId);
    // One placement of the user (the last of the user's rows, newest member
    // first), with its member.
    std::optional<TqModelOrgStruct> getOrganizationStructByUserUniId(const std::string& userUniId);
    // Every placement of the user, each with its member.
    std::vector<TqModelOrgStruct> getAllOrganizationStructsByUserUniId(
        const std::string& userUniId);
    // The member entries below a department whose members may be listed
    // (flag NULL, below 2, or 1000 and above), with their members, by code,
    // seq and pinyin.
    std::vector<TqModelOrgStruct> childrenOrgMemberWithParentId(std::int64_t parentId);
    // The departments below a department, by seq.
    std::vector<TqModelOrgStruct> childrenOrgNodeWithParentId(std::int64_t parentId);
    // The nodes of the node's code, shortest path first (root to node),
    // without members; nothing for no node, an empty list for a code that
    // is not a chain of ids.
    std::optional<std::vector<TqModelOrgStruct>> orgStructChainByOrgStruct(
        const TqModelOrgStruct* node);

    // --- Writes --------------------------------------------------------------

    void updateOrganization(const TqModelOrganization& organization);
    // Deletes the entity and its nodes; nothing for orgId 0.
    void removeOrganization(std::int64_t orgId);
    // Replaces the node: it starts again with needRefresh 1 and no cached JSON.
    void addOrganizationStruct(const TqModelOrgStruct& node);
    // Updates the node, keeping its refresh mark and cached JSON, or inserts
    // it with needRefresh 1; `node` leaves with the row's needRefresh. The
    // parent has no effect.
    void updateOrganizationStruct(TqModelOrgStruct& node, const TqModelOrgStruct* parent = nullptr);
    // Deletes the node and, for a department, everything in and below it
    // (by code: the entries placed in it share its code).
    void removeOrganizationStruct(const TqModelOrgStruct& node);
    void updateModifiedFlagWithStructId(std::int64_t structId, bool needRefresh);
    void markChildStructsToBeDeletedWithParentId(std::int64_t parentId);
    // Deletes the marked nodes and everything in and below a marked department.
    void removeNeedDeletedStruct();
    // The roots of one organisation, or of all for orgId 0.
    void removeRootStructOfOrgId(std::int64_t orgId);
    // Stores the node's cachedJsonData as its JSON text.
    void updateCachedJsonDataForStructNode(const TqModelOrgStruct& node);
    // Replaces the member row. The flag has no effect.
    void updateOrganizationMember(const TqModelOrgMember& member, bool withPrivacy = false);
    // Deletes the member and its placements.
    void removeOrganizationMemberWithId(std::int64_t memberId);

    // --- Sequences, each one transaction (false: nothing changed) -----------

    // The organisation's default data at start-up: the old roots go, then
    // the entities, the nodes (keeping the refresh marks of those already
    // stored) and the members are stored.
    bool storeOrgDefaultData(const std::vector<TqModelOrganization>& entities,
                             const std::vector<TqModelOrgStruct>& nodes,
                             const std::vector<TqModelOrgMember>& members);
    // The children of a department as the server sent them: the department
    // is marked fresh, the members and nodes received are stored, and the
    // former children not received go with everything below them.
    bool refreshChildrenOfStruct(std::int64_t parentId, const std::vector<TqModelOrgStruct>& nodes,
                                 const std::vector<TqModelOrgMember>& members);
    // The nodes the server reports as changed are fetched again when opened.
    bool markStructsModified(const std::vector<std::int64_t>& structIds);

    // --- Cards ---------------------------------------------------------------

    std::optional<TqModelOrgCard> findOrgCard(const std::string& userUniId);
    // Replaces the user's card (one per user and per card id).
    void addOrgCard(const TqModelOrgCard& card);
    // Partial updates of a stored card; they insert nothing.
    void updateSummary(const TqModelOrgCard& card);
    void updateCareerAndEducation(const TqModelOrgCard& card);
    void updateSign(const std::string& sign, const std::string& userUniId);
    void updateCardPhoto(const std::string& photoResId, const std::string& userUniId);
    // The stored detail; a user id inside its JSON wins over the column's.
    std::optional<TqModelBizcardDetail> findBizcardDetail(const std::string& userUniId);
    void addBizcardDetail(const TqModelBizcardDetail& detail);

private:
    void createCardTables(TqDBConnection& db);
};
