#pragma once

// Inside the directory tables only: their CREATE texts and the readers and
// writers of their rows. Rows are read by column position, since the joins
// of the tree and the members repeat column names (name, path, seq, …):
// `SELECT *` yields a table's columns in the order of its CREATE text, the
// tree's before the member's in a join.

#include <cstdint>

#include "TqDB/Base/TqDBResultSet.h"
#include "TqProtocol/Org/TqModelOrgMember.h"
#include "TqProtocol/Org/TqModelOrgStruct.h"
#include "TqProtocol/Org/TqModelOrganization.h"

class TqDBConnection;

namespace tqdborg {

inline constexpr const char* kCreateOrganization =
    "CREATE TABLE organization (orgId integer PRIMARY KEY, userId integer, loginName text, "
    "name text, contact text, contactMobile text, email text, homepage text, photoResId text, "
    "orgInfoUrl text, description text, status integer, createTime integer, modifyTime integer, "
    "searchUnvisibleMember integer)";
inline constexpr const char* kCreateTree =
    "CREATE TABLE organizationTree (structId integer PRIMARY KEY, parentId integer, orgId "
    "integer, name text, code text, status integer, type integer, memberId integer, seq integer, "
    "createTime integer, modifyTime integer, level integer, selected integer DEFAULT 0, path "
    "text, needRefresh integer DEFAULT 1, needDelete integer DEFAULT 0, nameGroup integer, "
    "cachedJsonData text DEFAULT NULL)";
inline constexpr const char* kCreateMember =
    "CREATE TABLE organizationMember (memberId integer PRIMARY KEY, userId integer, userUniId "
    "text, orgId integer, name text, company text, path text, position text, mobile text, "
    "telephone text, email text, fax text, address text, photoResId text, roleCode text, seq "
    "integer, registered integer, createTime integer, modifyTime integer, busiTags text, "
    "posiTags text, contactExs text, visibleFlag integer, secondPosition text, serialNumber text, "
    "recordDomain text, status integer, privateMessage integer DEFAULT -2, nation text, birthday "
    "integer, politicsStatus text, pinyinOfName text, pinyinJsonOfName text)";

// The column positions of organizationTree.
enum TreeColumn : int {
    kTreeStructId,
    kTreeParentId,
    kTreeOrgId,
    kTreeName,
    kTreeCode,
    kTreeStatus,
    kTreeType,
    kTreeMemberId,
    kTreeSeq,
    kTreeCreateTime,
    kTreeModifyTime,
    kTreeLevel,
    kTreeSelected,
    kTreePath,
    kTreeNeedRefresh,
    kTreeNeedDelete,
    kTreeNameGroup,
    kTreeCachedJsonData,
    kTreeColumns,
};

TqModelOrganization readOrganization(const TqDBResultSet& row);
// The node of the row's first kTreeColumns columns, with its query code.
TqModelOrgStruct readStruct(const TqDBResultSet& row);
// The member whose columns begin at `first`.
TqModelOrgMember readMember(const TqDBResultSet& row, int first = 0);

// REPLACE INTO organizationMember of all 33 columns.
bool writeMember(TqDBConnection& db, const TqModelOrgMember& member);

}  // namespace tqdborg
