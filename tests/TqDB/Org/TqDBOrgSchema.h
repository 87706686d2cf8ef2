/*
 * Holds the expected schema of the directory and card database as pairs of object name and SQL
 * text, for tests to compare with what SQLite reports. One function returns the whole list, the
 * other filters it down to the tables by looking at how the SQL begins. The comparison is on exact
 * text, so spacing, letter case and column order in the strings all count, and a change to the
 * real statements has to be repeated here.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

// Every schema object of the directory and card tables (TqDBOrg), by name,
// as the engine keeps its text (the first two keywords in capitals, "if not exists" gone).
inline const std::vector<std::pair<std::string, std::string>>& tqDBOrgSchemaObjects() {
    // Adjacent literals are joined with nothing between them, so a space at the end of a piece is
    // part of the expected text: "orgId " and "INTEGER" give "orgId INTEGER". sqlite_sequence is
    // listed because SQLite creates it by itself for the AUTOINCREMENT column of
    // organizationAdmin. SQLite takes the quoted names in the index lists as columns, so
    // card_index allows one card per userUniId. The delete trigger sits on organizationTree and
    // removes a member once no tree row refers to it. The list is built once, on the first call.
    static const std::vector<std::pair<std::string, std::string>> objects = {
        {"biz_card", "CREATE TABLE biz_card (userUniId text PRIMARY KEY, bizcard text)"},
        {"card",
         "CREATE TABLE card (cardId INTEGER PRIMARY KEY,userId integer, userUniId TEXT, orgId "
         "INTEGER, name text,mobile TEXT, photoResId TEXT,sign text,registered integer,status "
         "INTEGER,firstSynchTime INTEGER,synchTime INTEGER,remark text,summaryJson "
         "text,careerListJson text,educationListJson text, recordDomain text, sex integer)"},
        {"card_index", "CREATE UNIQUE INDEX card_index ON card('userUniId' ASC)"},
        {"orgConfig",
         "CREATE TABLE orgConfig (orgId integer PRIMARY KEY, orgName text, enable_knowlidge_base "
         "integer DEFAULT 0)"},
        {"orgManager",
         "CREATE TABLE orgManager (structId integer, memberId integer, primary key(structId, "
         "memberId))"},
        {"organization",
         "CREATE TABLE organization (orgId integer PRIMARY KEY, userId integer, loginName text, "
         "name "
         "text, contact text, contactMobile text, email text, homepage text, photoResId text, "
         "orgInfoUrl text, description text, status integer, createTime integer, modifyTime "
         "integer, "
         "searchUnvisibleMember integer)"},
        {"organizationAdmin",
         "CREATE TABLE organizationAdmin (id integer PRIMARY KEY AUTOINCREMENT, loginName text, "
         "name "
         "text, photoResId text)"},
        {"organizationAdmin_index",
         "CREATE INDEX organizationAdmin_index ON organizationAdmin('loginName' ASC)"},
        {"organizationMember",
         "CREATE TABLE organizationMember (memberId integer PRIMARY KEY, userId integer, userUniId "
         "text, orgId integer, name text, company text, path text, position text, mobile text, "
         "telephone text, email text, fax text, address text, photoResId text, roleCode text, seq "
         "integer, registered integer, createTime integer, modifyTime integer, busiTags text, "
         "posiTags text, contactExs text, visibleFlag integer, secondPosition text, serialNumber "
         "text, recordDomain text, status integer, privateMessage integer DEFAULT -2, nation text, "
         "birthday integer, politicsStatus text, pinyinOfName text, pinyinJsonOfName text)"},
        {"organizationMember_index",
         "CREATE INDEX organizationMember_index ON organizationMember('memberId' ASC)"},
        {"organizationMember_mobile_index",
         "CREATE INDEX organizationMember_mobile_index ON organizationMember('mobile' ASC)"},
        {"organizationMember_trigger_delete",
         "CREATE TRIGGER organizationMember_trigger_delete AFTER DELETE ON organizationTree FOR "
         "EACH "
         "ROW WHEN old.type = 1 BEGIN DELETE FROM organizationMember WHERE memberId = old.memberId "
         "AND NOT EXISTS(SELECT null FROM organizationTree WHERE memberId = old.memberId); END"},
        {"organizationTree",
         "CREATE TABLE organizationTree (structId integer PRIMARY KEY, parentId integer, orgId "
         "integer, name text, code text, status integer, type integer, memberId integer, seq "
         "integer, createTime integer, modifyTime integer, level integer, selected integer DEFAULT "
         "0, path text, needRefresh integer DEFAULT 1, needDelete integer DEFAULT 0, nameGroup "
         "integer, cachedJsonData text DEFAULT NULL)"},
        {"organizationTree_index",
         "CREATE INDEX organizationTree_index ON organizationTree('structId' ASC)"},
        {"organizationTree_memberid_index",
         "CREATE INDEX organizationTree_memberid_index ON organizationTree('memberId' ASC)"},
        {"organizationTree_parentid_index",
         "CREATE INDEX organizationTree_parentid_index ON organizationTree('parentId' ASC)"},
        {"organization_index", "CREATE INDEX organization_index ON organization('orgId' ASC)"},
        {"sqlite_sequence", "CREATE TABLE sqlite_sequence(name,seq)"},
        {"virtualOrganization",
         "CREATE TABLE virtualOrganization (orgId integer PRIMARY KEY, sourceOrgId integer, "
         "structId "
         "integer, name text, creatorLoginName text, creatorUserId text, createTime integer, "
         "modifyTime integer, level integer DEFAULT 9223372036854775807, seq integer DEFAULT "
         "9223372036854775807)"},
        {"virtualOrganizationStruct",
         "CREATE TABLE virtualOrganizationStruct (structId integer, virtualOrgId integer, parentId "
         "integer, needRefresh integer DEFAULT 1, needDelete integer DEFAULT 0, selected integer "
         "DEFAULT 0)"},
        {"virtualOrganizationStruct_structId_index",
         "CREATE UNIQUE INDEX virtualOrganizationStruct_structId_index ON "
         "virtualOrganizationStruct('structId' ASC, 'virtualOrgId' ASC)"},
    };
    // The reference is to the one shared list and stays valid until the program ends. A caller
    // that wants to sort or change it must take a copy, as TqDBOrgTest does.
    return objects;
}

// The tables among them (those the store's schema listing shows).
inline std::vector<std::pair<std::string, std::string>> tqDBOrgSchemaTables() {
    // Collects copies, so the result belongs to the caller and later changes to it leave the
    // shared list as it was.
    std::vector<std::pair<std::string, std::string>> tables;
    for (const auto& object : tqDBOrgSchemaObjects()) {
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test. "CREATE INDEX", "CREATE UNIQUE INDEX" and "CREATE TRIGGER" entries drop
        // out, also when their text mentions a table later on. sqlite_sequence passes, since its
        // text begins like that of the other tables.
        if (object.second.rfind("CREATE TABLE", 0) == 0) {
            tables.push_back(object);
        }
    }
    // The tables keep the order of the full list, which is by name in byte order: capitals come
    // before the underscore, and the underscore before small letters.
    return tables;
}
