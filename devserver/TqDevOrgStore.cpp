/*
 * Keeps the directory of each organisation in SQLite and answers from it. Departments and the
 * places where members sit are rows of one table, told apart by type, while a person's data is a
 * row of another. The tree readers append nodes to a TqDevOrgAnswer, which takes a member once
 * however many nodes name them. A node's code chains the ids down from the root, so a subtree is
 * found by the start of that text, and a move or rename has to rewrite everything below. Changes
 * to nodes and members run in a transaction and log the departments they touch.
 */
#include "TqDevOrgStore.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>

#include "Platform/TqClock.h"
#include "TqDevArea.h"
#include "TqDevOrgSeed.h"
#include "TqDevSql.h"
#include "TqDevStore.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// Struct ids are unique within an organisation over departments (type 0) and member entries (type
// 1) together, as both are rows of org_nodes. An entry points to its person by member_id, so a
// person can sit in several departments. org_changes has no key and collects a row per logged
// change. IF NOT EXISTS lets the script run again on a database that has the tables.
constexpr const char* kOrgSchema = R"sql(
CREATE TABLE IF NOT EXISTS org_entities (
  org_id INTEGER PRIMARY KEY, name TEXT NOT NULL, login_name TEXT NOT NULL,
  contact TEXT NOT NULL, contact_way TEXT NOT NULL, email TEXT NOT NULL, homepage TEXT NOT NULL,
  description TEXT NOT NULL, search_unvisible INTEGER NOT NULL, conf_attr TEXT NOT NULL,
  authority TEXT NOT NULL, create_time INTEGER NOT NULL, modify_time INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS org_nodes (
  org_id INTEGER NOT NULL, struct_id INTEGER NOT NULL, parent_id INTEGER NOT NULL,
  type INTEGER NOT NULL, name TEXT NOT NULL, code TEXT NOT NULL, path TEXT NOT NULL,
  member_id INTEGER NOT NULL, seq INTEGER NOT NULL, create_time INTEGER NOT NULL,
  modify_time INTEGER NOT NULL, PRIMARY KEY (org_id, struct_id));
CREATE INDEX IF NOT EXISTS org_nodes_parent ON org_nodes (org_id, parent_id, seq);
CREATE INDEX IF NOT EXISTS org_nodes_member ON org_nodes (org_id, member_id);
CREATE TABLE IF NOT EXISTS org_members (
  org_id INTEGER NOT NULL, member_id INTEGER NOT NULL, user_id INTEGER NOT NULL,
  user_uni_id TEXT NOT NULL, name TEXT NOT NULL, pinyin TEXT NOT NULL, mobile TEXT NOT NULL,
  telephone TEXT NOT NULL, email TEXT NOT NULL, position TEXT NOT NULL, company TEXT NOT NULL,
  path TEXT NOT NULL, registered INTEGER NOT NULL, visible_flag INTEGER NOT NULL,
  private_message INTEGER NOT NULL, busi_tags TEXT NOT NULL, posi_tags TEXT NOT NULL,
  contact_exs TEXT NOT NULL, seq INTEGER NOT NULL, create_time INTEGER NOT NULL,
  modify_time INTEGER NOT NULL, PRIMARY KEY (org_id, member_id));
CREATE INDEX IF NOT EXISTS org_members_user ON org_members (org_id, user_uni_id);
CREATE TABLE IF NOT EXISTS org_changes (
  org_id INTEGER NOT NULL, struct_id INTEGER NOT NULL, time INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS org_changes_time ON org_changes (org_id, time);
CREATE TABLE IF NOT EXISTS org_cards (
  org_id INTEGER NOT NULL, user_uni_id TEXT NOT NULL, card TEXT NOT NULL,
  PRIMARY KEY (org_id, user_uni_id));
CREATE TABLE IF NOT EXISTS org_remarks (
  org_id INTEGER NOT NULL, owner_id INTEGER NOT NULL, user_uni_id TEXT NOT NULL,
  name TEXT NOT NULL, description TEXT NOT NULL, create_time INTEGER NOT NULL,
  modify_time INTEGER NOT NULL, PRIMARY KEY (org_id, owner_id, user_uni_id));
CREATE TABLE IF NOT EXISTS org_pay_accounts (
  org_id INTEGER NOT NULL, user_id INTEGER NOT NULL, pay_account TEXT NOT NULL,
  name TEXT NOT NULL, type INTEGER NOT NULL, balance INTEGER NOT NULL,
  PRIMARY KEY (org_id, user_id, pay_account));
)sql";

// nodeJson, addRows and changeNode read these columns by number, 0 for struct_id to 9 for
// modify_time, so a new column belongs at the end. The text stops before WHERE, which the callers
// append.
constexpr const char* kNodeColumns =
    "SELECT struct_id, parent_id, type, name, code, path, member_id, seq, create_time, "
    "modify_time FROM org_nodes";
constexpr const char* kOrgMemberColumns =
    "SELECT member_id, user_id, user_uni_id, name, mobile, telephone, email, position, company, "
    "path, registered, visible_flag, private_message, busi_tags, posi_tags, contact_exs, seq, "
    "create_time, modify_time FROM org_members";

// BEGIN … COMMIT, rolled back when left without a commit: a refused change,
// or a statement that throws.
class Transaction {
public:
    // SQLite does not nest BEGIN, so no other transaction may be open on this connection when one
    // of these is made.
    explicit Transaction(TqDevStore& store) : store_(store) { run("BEGIN"); }
    // Covers the early return of changeNode as well: leaving the scope without a commit undoes
    // what was written, the change log included.
    ~Transaction() {
        if (!done_) {
            run("ROLLBACK");
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // Commits when `ok`; answers whether the change is kept.
    bool commit(bool ok) {
        if (!ok) {
            return false;
        }
        done_ = true;
        return run("COMMIT");
    }

private:
    bool run(const char* sql) {
        std::string ignored;
        return tqDevExec(store_.db(), sql, ignored);
    }
    TqDevStore& store_;
    bool done_ = false;
};

// Reads a stored tag or contact list. With exceptions off, broken text parses to a discarded
// value, which is no array and so becomes an empty one, as does any other JSON type.
json parsedArray(const std::string& text) {
    json value = json::parse(text, nullptr, false);
    return value.is_array() ? value : json::array();
}

// The node's place code: one segment of kPlaceCodeWidth digits per
// department of its chain (a member entry adds its own), so that every
// descendant's code begins with its department's.
constexpr int kPlaceCodeWidth = 10;

// Pads each id of the chain to ten digits and joins them without dashes. The chain "1-23" with
// member entry 100007 gives 0000000001, 0000000023 and 0000100007 in one string. Empty segments
// add nothing, and an id longer than ten digits goes in unpadded.
std::string placeCode(const std::string& chain, std::int64_t structId, bool memberEntry) {
    std::string out;
    auto add = [&out](const std::string& id) {
        if (!id.empty()) {
            out += std::string(id.size() < kPlaceCodeWidth ? kPlaceCodeWidth - id.size() : 0, '0');
            out += id;
        }
    };
    std::string::size_type from = 0;
    while (from <= chain.size()) {
        const auto dash = chain.find('-', from);
        add(chain.substr(from, dash == std::string::npos ? std::string::npos : dash - from));
        if (dash == std::string::npos) {
            break;
        }
        from = dash + 1;
    }
    // An entry's code is that of its department, so without its own id all entries of a department
    // would share one place code.
    if (memberEntry) {
        add(std::to_string(structId));
    }
    return out;
}

// Turns the current row of a kNodeColumns statement into the answer's form; the statement must
// stand on a row. orgMemberId appears on member entries alone, where it names the person's row.
json nodeJson(TqDevStatement& s, std::int64_t orgId, const std::string& domain) {
    json node = {{"id", s.integer(0)},       {"orgId", orgId},    {"name", s.text(3)},
                 {"parentId", s.integer(1)}, {"code", s.text(4)}, {"path", s.text(5)},
                 {"type", s.integer(2)}};
    node["queryCode"] = placeCode(s.text(4), s.integer(0), s.integer(2) == 1);
    if (s.integer(2) == 1) {
        node["orgMemberId"] = s.integer(6);
    }
    node["createTime"] = s.integer(8);
    node["modifyTime"] = s.integer(9);
    node["seq"] = s.integer(7);
    node["companyId"] = orgId;
    node["recordDomain"] = domain;
    return node;
}

// Does for kOrgMemberColumns what nodeJson does for nodes, again by column number. The tag and
// contact columns hold JSON as text and are parsed, so the answer carries arrays and not strings.
json memberJson(TqDevStatement& s, std::int64_t orgId, const std::string& domain) {
    return {{"id", s.integer(0)},
            {"userId", s.integer(1)},
            {"userUniId", s.text(2)},
            {"orgId", orgId},
            {"name", s.text(3)},
            {"company", s.text(8)},
            {"path", s.text(9)},
            {"position", s.text(7)},
            {"mobile", s.text(4)},
            {"telephone", s.text(5)},
            {"contactExs", parsedArray(s.text(15))},
            {"email", s.text(6)},
            {"seq", s.integer(16)},
            {"registered", s.integer(10)},
            {"status", 0},
            {"visibleFlag", s.integer(11)},
            {"sendPrivateMessage", s.integer(12)},
            {"busiTags", parsedArray(s.text(13))},
            {"posiTags", parsedArray(s.text(14))},
            {"birthday", 0},
            {"createTime", s.integer(17)},
            {"modifyTime", s.integer(18)},
            {"recordDomain", domain}};
}

}  // namespace

TqDevOrgStore::TqDevOrgStore(TqDevStore& store) : store_(store) {}

TqDevOrgStore::~TqDevOrgStore() = default;

std::unique_ptr<TqDevOrgStore> TqDevOrgStore::open(TqDevStore& store, const fs::path& fixtures,
                                                   std::string& error) {
    // The object is built first because the callback calls seed() on it; on failure it is dropped
    // and null is returned.
    std::unique_ptr<TqDevOrgStore> orgs(new TqDevOrgStore(store));
    const bool opened = tqDevOpenAreaTables(
        store, fixtures, kOrgSchema, "organisations", [&](const json& part) { orgs->seed(part); },
        error);
    return opened ? std::move(orgs) : nullptr;
}

// Returns the organisation's data when it changed at or after since. An unknown organisation and
// an unchanged one both give nullopt, so the caller cannot tell them apart.
std::optional<json> TqDevOrgStore::entity(std::int64_t orgId, const std::string& domain,
                                          std::int64_t since) {
    TqDevStatement s(store_.db(),
                     "SELECT name, login_name, contact, contact_way, email, homepage, "
                     "description, search_unvisible, create_time, modify_time FROM org_entities "
                     "WHERE org_id = ? AND modify_time >= ?");
    s.bind(1, orgId).bind(2, since);
    if (!s.step()) {
        return std::nullopt;
    }
    return json{{"id", orgId},
                {"userId", 0},
                {"loginName", s.text(1)},
                {"name", s.text(0)},
                {"contact", s.text(2)},
                {"contactWay", s.text(3)},
                {"email", s.text(4)},
                {"homepage", s.text(5)},
                {"orgInfoUrl", "https://www." + domain + "/about"},
                {"descr", s.text(6)},
                {"status", 0},
                {"createTime", s.integer(8)},
                {"modifyTime", s.integer(9)},
                {"recordDomain", domain},
                {"searchUnvisibleMember", s.integer(7)}};
}

// An unknown organisation gives two empty objects. Text that does not parse comes back as a
// discarded value, not as an object, so callers have to check the type, as setAuthorityItem does.
json TqDevOrgStore::configuration(std::int64_t orgId) {
    TqDevStatement s(store_.db(), "SELECT conf_attr, authority FROM org_entities WHERE org_id = ?");
    s.bind(1, orgId);
    json out = {{"confAttr", json::object()}, {"authority", json::object()}};
    if (s.step()) {
        out["confAttr"] = json::parse(s.text(0), nullptr, false);
        out["authority"] = json::parse(s.text(1), nullptr, false);
    }
    return out;
}

void TqDevOrgStore::setAuthorityItem(std::int64_t orgId, const std::string& name,
                                     const std::string& value) {
    // The column holds one JSON object, so a single item is changed by reading the whole, setting
    // the key and writing the whole back. Other items survive; a value that is no object is
    // replaced by a fresh one.
    json authority = configuration(orgId)["authority"];
    if (!authority.is_object()) {
        authority = json::object();
    }
    authority[name] = value;
    TqDevStatement s(store_.db(), "UPDATE org_entities SET authority = ? WHERE org_id = ?");
    s.bind(1, authority.dump()).bind(2, orgId).run();
}

namespace {

// Adds the member of a placement once.
void addMemberOf(sqlite3* db, std::int64_t orgId, std::int64_t memberId, const std::string& domain,
                 TqDevOrgAnswer& out) {
    // Recording the id first makes the second placement of the same person end here: the answer
    // then has two nodes but one member. The set belongs to the answer, so this holds across
    // several add calls on it.
    if (!out.memberIds.insert(memberId).second) {
        return;
    }
    TqDevStatement m(
        db, (std::string(kOrgMemberColumns) + " WHERE org_id = ? AND member_id = ?").c_str());
    m.bind(1, orgId).bind(2, memberId);
    if (m.step()) {
        out.members.push_back(memberJson(m, orgId, domain));
    }
}

void addRows(sqlite3* db, TqDevStatement& s, std::int64_t orgId, const std::string& domain,
             TqDevOrgAnswer& out) {
    // Expects a bound statement on kNodeColumns and runs it to its end. Nodes are appended as they
    // come, duplicates included; members go through addMemberOf, which filters.
    while (s.step()) {
        out.structs.push_back(nodeJson(s, orgId, domain));
        if (s.integer(2) == 1) {
            addMemberOf(db, orgId, s.integer(6), domain, out);
        }
    }
}

}  // namespace

bool TqDevOrgStore::addNode(std::int64_t orgId, std::int64_t structId, const std::string& domain,
                            TqDevOrgAnswer& out) {
    TqDevStatement s(store_.db(),
                     (std::string(kNodeColumns) + " WHERE org_id = ? AND struct_id = ?").c_str());
    s.bind(1, orgId).bind(2, structId);
    const auto before = out.structs.size();
    addRows(store_.db(), s, orgId, domain, out);
    return out.structs.size() > before;
}

// Adds what lies below a node, but not the node itself: the direct children by parent_id, or with
// cascade the whole subtree by the start of the code. An unknown parent adds nothing.
void TqDevOrgStore::addChildren(std::int64_t orgId, std::int64_t parentId, bool cascade,
                                const std::string& domain, TqDevOrgAnswer& out) {
    if (cascade) {
        TqDevStatement code(store_.db(),
                            "SELECT code FROM org_nodes WHERE org_id = ? AND struct_id = ?");
        code.bind(1, orgId).bind(2, parentId);
        if (!code.step()) {
            return;
        }
        const std::string prefix = code.text(0);
        // With the prefix "1-5" this takes the entries whose code is "1-5", the members sitting in
        // the department itself, and the codes that start with "1-5-". The dash keeps "1-50" out.
        // The department has the code "1-5" too and is left out by its struct_id.
        TqDevStatement s(store_.db(), (std::string(kNodeColumns) +
                                       " WHERE org_id = ?1 AND struct_id != ?4 AND (code = ?2 OR "
                                       "substr(code, 1, length(?3)) = ?3) ORDER BY code, seq")
                                          .c_str());
        s.bind(1, orgId).bind(2, prefix).bind(3, prefix + "-").bind(4, parentId);
        addRows(store_.db(), s, orgId, domain, out);
        return;
    }
    TqDevStatement s(store_.db(), (std::string(kNodeColumns) +
                                   " WHERE org_id = ? AND parent_id = ? ORDER BY type, seq")
                                      .c_str());
    s.bind(1, orgId).bind(2, parentId);
    addRows(store_.db(), s, orgId, domain, out);
}

// Adds the roots with their children, then each department on the way to the user's own placements
// with its children. For a user in "1-5-12" that opens 1, 5 and 12; siblings along the way are
// listed but not opened.
void TqDevOrgStore::addDefaultData(std::int64_t orgId, std::int64_t userId,
                                   const std::string& domain, TqDevOrgAnswer& out) {
    std::set<std::int64_t> shown;
    auto withChildren = [&](std::int64_t id) {
        if (shown.insert(id).second) {
            addChildren(orgId, id, false, domain, out);
        }
    };
    std::vector<std::int64_t> roots;
    {
        TqDevStatement s(store_.db(),
                         "SELECT struct_id FROM org_nodes WHERE org_id = ? AND parent_id = 0");
        s.bind(1, orgId);
        while (s.step()) {
            roots.push_back(s.integer(0));
        }
    }
    for (const auto root : roots) {
        addNode(orgId, root, domain, out);
        withChildren(root);
    }
    // The user's own departments, down from the root.
    std::vector<std::string> codes;
    {
        // The test against 0 matters because members without an account have user_id 0, and a call
        // with userId 0 would otherwise match them all. An entry's code is its department's, so
        // the chain ends with that department.
        TqDevStatement s(store_.db(),
                         "SELECT n.code FROM org_nodes n JOIN org_members m ON m.org_id = n.org_id "
                         "AND m.member_id = n.member_id WHERE n.org_id = ? AND n.type = 1 AND "
                         "m.user_id = ? AND m.user_id != 0");
        s.bind(1, orgId).bind(2, userId);
        while (s.step()) {
            codes.push_back(s.text(0));
        }
    }
    for (const auto& code : codes) {
        std::size_t start = 0;
        while (start <= code.size()) {
            const auto dash = code.find('-', start);
            // After the last dash find gives npos; npos - start is still longer than the rest, so
            // substr takes everything left.
            const std::string part = code.substr(start, dash - start);
            const std::int64_t id = std::strtoll(part.c_str(), nullptr, 10);
            if (shown.count(id) == 0) {
                addNode(orgId, id, domain, out);
            }
            withChildren(id);
            if (dash == std::string::npos) {
                break;
            }
            start = dash + 1;
        }
    }
    // A node listed twice (a root's child that is also on a chain) only once.
    std::set<std::int64_t> seen;
    json unique = json::array();
    for (auto& node : out.structs) {
        // Keeps the first of equal ids and the order. On the chain "1-5-12" department 5 arrives
        // as a child of 1 and again by addNode. Nodes that were in the answer before the call are
        // filtered too.
        if (seen.insert(node["id"].get<std::int64_t>()).second) {
            unique.push_back(std::move(node));
        }
    }
    out.structs = std::move(unique);
}

// Adds the departments from the root down to the given node, in that order. For a department the
// last one is the node itself; for a member entry the chain stops at its department, because the
// entry's id is not part of its code. An unknown id adds nothing.
void TqDevOrgStore::addChain(std::int64_t orgId, std::int64_t structId, const std::string& domain,
                             TqDevOrgAnswer& out) {
    TqDevStatement code(store_.db(),
                        "SELECT code FROM org_nodes WHERE org_id = ? AND struct_id = ?");
    code.bind(1, orgId).bind(2, structId);
    if (!code.step()) {
        return;
    }
    const std::string text = code.text(0);
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto dash = text.find('-', start);
        addNode(orgId, std::strtoll(text.substr(start, dash - start).c_str(), nullptr, 10), domain,
                out);
        if (dash == std::string::npos) {
            break;
        }
        start = dash + 1;
    }
}

// Adds every placement of the given members. A member without a placement does not appear, since
// members enter the answer through their nodes.
void TqDevOrgStore::addMembers(std::int64_t orgId, const std::vector<std::int64_t>& memberIds,
                               const std::string& domain, TqDevOrgAnswer& out) {
    for (const auto memberId : memberIds) {
        TqDevStatement s(store_.db(), (std::string(kNodeColumns) +
                                       " WHERE org_id = ? AND member_id = ? AND type = 1")
                                          .c_str());
        s.bind(1, orgId).bind(2, memberId);
        addRows(store_.db(), s, orgId, domain, out);
    }
}

void TqDevOrgStore::addMembersOfUser(std::int64_t orgId, const std::string& userUniId,
                                     const std::string& domain, TqDevOrgAnswer& out) {
    // One user id can belong to several member rows, as the index on it is not unique, so the ids
    // are gathered in a list.
    std::vector<std::int64_t> ids;
    TqDevStatement s(store_.db(),
                     "SELECT member_id FROM org_members WHERE org_id = ? AND user_uni_id = ?");
    s.bind(1, orgId).bind(2, userUniId);
    while (s.step()) {
        ids.push_back(s.integer(0));
    }
    addMembers(orgId, ids, domain, out);
}

void TqDevOrgStore::search(std::int64_t orgId, const std::string& keyword,
                           const std::string& domain, TqDevOrgAnswer& out) {
    // SQLite's instr finds an empty text at position 1, so an empty keyword would match everybody.
    if (keyword.empty()) {
        return;
    }
    std::vector<std::int64_t> ids;
    // The keyword may sit anywhere in the name or the pinyin text but has to begin the mobile
    // number. It is lowered for the pinyin, so "ZW" finds "zhangwei,zw". The limit counts people;
    // a person with two placements still brings two nodes.
    TqDevStatement s(store_.db(),
                     "SELECT member_id FROM org_members WHERE org_id = ?1 AND (instr(name, ?2) > 0 "
                     "OR instr(pinyin, lower(?2)) > 0 OR instr(mobile, ?2) = 1) ORDER BY "
                     "member_id LIMIT 50");
    s.bind(1, orgId).bind(2, keyword);
    while (s.step()) {
        ids.push_back(s.integer(0));
    }
    addMembers(orgId, ids, domain, out);
}

// Unlike search, this returns people without nodes, page by page, does not look at the pinyin and
// accepts the keyword anywhere in the mobile number. The total counts all hits, whatever the page
// holds.
TqDevOrgStore::MemberPage TqDevOrgStore::searchMembers(std::int64_t orgId,
                                                       const std::string& keyword,
                                                       std::int64_t start, std::int64_t count,
                                                       const std::string& domain) {
    MemberPage page;
    if (keyword.empty()) {
        return page;
    }
    // Shared by the count and the page, so that both see the same hits. The numbered parameters
    // stay ?1 and ?2 in either text, and the page adds ?3 and ?4.
    constexpr const char* kHolds =
        " WHERE org_id = ?1 AND (instr(name, ?2) > 0 OR instr(mobile, ?2) > 0)";
    TqDevStatement total(store_.db(),
                         (std::string("SELECT COUNT(*) FROM org_members") + kHolds).c_str());
    total.bind(1, orgId).bind(2, keyword);
    page.total = total.step() ? total.integer(0) : 0;
    TqDevStatement s(store_.db(), (std::string(kOrgMemberColumns) + kHolds +
                                   " ORDER BY member_id LIMIT ?3 OFFSET ?4")
                                      .c_str());
    // A negative start becomes 0; a negative count means no limit to SQLite.
    s.bind(1, orgId).bind(2, keyword).bind(3, count).bind(4, std::max<std::int64_t>(start, 0));
    while (s.step()) {
        page.members.push_back(memberJson(s, orgId, domain));
    }
    return page;
}

// Counts the people in and below each node and sums the results; the second number is the part of
// them that is not registered. Within one node a person placed twice counts once, but nodes that
// overlap, such as a department and its parent, count their shared people again. Unknown nodes add
// nothing.
std::pair<std::int64_t, std::int64_t> TqDevOrgStore::countVisible(
    std::int64_t orgId, const std::vector<std::int64_t>& nodes) {
    std::int64_t visible = 0;
    std::int64_t unregistered = 0;
    for (const auto node : nodes) {
        TqDevStatement code(store_.db(),
                            "SELECT code FROM org_nodes WHERE org_id = ? AND struct_id = ?");
        code.bind(1, orgId).bind(2, node);
        if (!code.step()) {
            continue;
        }
        const std::string prefix = code.text(0);
        // The flag test lets 0, 1 and everything from 1000 up through and stops 2 to 999. CASE
        // without ELSE gives NULL for the registered, and COUNT passes over NULL.
        TqDevStatement s(
            store_.db(),
            "SELECT COUNT(DISTINCT m.member_id), COUNT(DISTINCT CASE WHEN m.registered = 0 THEN "
            "m.member_id END) FROM org_nodes n JOIN org_members m ON m.org_id = n.org_id AND "
            "m.member_id = n.member_id WHERE n.org_id = ?1 AND n.type = 1 AND (n.code = ?2 OR "
            "substr(n.code, 1, length(?3)) = ?3) AND (m.visible_flag < 2 OR m.visible_flag >= "
            "1000)");
        s.bind(1, orgId).bind(2, prefix).bind(3, prefix + "-");
        if (s.step()) {
            visible += s.integer(0);
            unregistered += s.integer(1);
        }
    }
    return {visible, unregistered};
}

// A change in the same millisecond as since is included. A department changed several times has
// several rows, which DISTINCT folds. The list can hold 0, the parent id logged when a root is
// changed.
std::vector<std::int64_t> TqDevOrgStore::changedSince(std::int64_t orgId, std::int64_t since) {
    TqDevStatement s(store_.db(),
                     "SELECT DISTINCT struct_id FROM org_changes WHERE org_id = ? AND time >= ? "
                     "ORDER BY struct_id");
    s.bind(1, orgId).bind(2, since);
    std::vector<std::int64_t> out;
    while (s.step()) {
        out.push_back(s.integer(0));
    }
    return out;
}

bool TqDevOrgStore::isKnownUser(std::int64_t orgId, const std::string& userUniId) {
    TqDevStatement s(store_.db(), "SELECT 1 FROM org_members WHERE org_id = ? AND user_uni_id = ?");
    s.bind(1, orgId).bind(2, userUniId);
    return s.step();
}

// Builds a person's card in two layers: the basic fields from org_members, then the stored card on
// top. The stored fields win, so a card with its own name or synchTime hides the member row's.
// nullopt means that the organisation has no such person.
std::optional<json> TqDevOrgStore::card(std::int64_t orgId, const std::string& userUniId,
                                        const std::string& domain) {
    // Several member rows can carry the user id; the one changed last is used.
    TqDevStatement m(store_.db(),
                     "SELECT member_id, user_id, name, mobile, registered, create_time, "
                     "modify_time FROM org_members WHERE org_id = ? AND user_uni_id = ? "
                     "ORDER BY modify_time DESC");
    m.bind(1, orgId).bind(2, userUniId);
    if (!m.step()) {
        return std::nullopt;
    }
    json card = {{"id", m.integer(0)},
                 {"userId", m.integer(1)},
                 {"userUniId", userUniId},
                 {"orgId", orgId},
                 {"name", m.text(2)},
                 {"mobile", m.text(3)},
                 {"sign", ""},
                 {"registered", m.integer(4)},
                 {"status", 0},
                 {"firstSynchTime", m.integer(5)},
                 {"synchTime", m.integer(6)},
                 {"recordDomain", domain},
                 {"sex", 0}};
    TqDevStatement stored(store_.db(),
                          "SELECT card FROM org_cards WHERE org_id = ? AND user_uni_id = ?");
    stored.bind(1, orgId).bind(2, userUniId);
    if (stored.step()) {
        const json changes = json::parse(stored.text(0), nullptr, false);
        if (changes.is_object()) {
            for (const auto& [key, value] : changes.items()) {
                if (key != "cardMember") {
                    card[key] = value;
                }
            }
        }
    }
    return card;
}

std::optional<json> TqDevOrgStore::cardMemberExtra(std::int64_t orgId,
                                                   const std::string& userUniId) {
    TqDevStatement s(store_.db(),
                     "SELECT card FROM org_cards WHERE org_id = ? AND user_uni_id = ?");
    s.bind(1, orgId).bind(2, userUniId);
    if (!s.step()) {
        return std::nullopt;
    }
    const json stored = json::parse(s.text(0), nullptr, false);
    // The seed stores an empty object for a card fixture without member fields, so such a person
    // gives an empty object here and not nullopt.
    if (!stored.is_object() || !stored.contains("cardMember") ||
        !stored["cardMember"].is_object()) {
        return std::nullopt;
    }
    return stored["cardMember"];
}

// Merges the permitted fields into the stored card and returns the card as it reads afterwards.
// Fields not in the list, say mobile or registered, are ignored without an error.
std::optional<json> TqDevOrgStore::modifyCard(std::int64_t orgId, const std::string& userUniId,
                                              const json& changes, const std::string& domain) {
    // Stops a card from being stored for someone who is not in the directory.
    if (!card(orgId, userUniId, domain)) {
        return std::nullopt;
    }
    // Starts from what is stored, since REPLACE writes the whole text; a fresh object would lose
    // cardMember and the fields not changed now.
    json stored = json::object();
    {
        TqDevStatement s(store_.db(),
                         "SELECT card FROM org_cards WHERE org_id = ? AND user_uni_id = ?");
        s.bind(1, orgId).bind(2, userUniId);
        if (s.step()) {
            stored = json::parse(s.text(0), nullptr, false);
            if (!stored.is_object()) {
                stored = json::object();
            }
        }
    }
    // What a user may change of their own card.
    for (const char* key :
         {"sign", "photoResId", "summary", "careerList", "educationList", "sex", "remark"}) {
        // A missing key keeps the stored value, while a key given as null is stored as null.
        if (changes.contains(key)) {
            stored[key] = changes[key];
        }
    }
    stored["synchTime"] = TqClock::shared().wallMillis();
    TqDevStatement s(store_.db(),
                     "REPLACE INTO org_cards (org_id, user_uni_id, card) VALUES (?,?,?)");
    if (!s.bind(1, orgId).bind(2, userUniId).bind(3, stored.dump()).run()) {
        return std::nullopt;
    }
    return card(orgId, userUniId, domain);
}

std::optional<json> TqDevOrgStore::remark(std::int64_t orgId, std::int64_t ownerId,
                                          const std::string& userUniId) {
    TqDevStatement s(store_.db(),
                     "SELECT name, description, create_time, modify_time FROM org_remarks WHERE "
                     "org_id = ? AND owner_id = ? AND user_uni_id = ?");
    s.bind(1, orgId).bind(2, ownerId).bind(3, userUniId);
    if (!s.step()) {
        return std::nullopt;
    }
    return json{{"remarkName", s.text(0)},
                {"remarkDescr", s.text(1)},
                {"createTime", s.integer(2)},
                {"modifyTime", s.integer(3)}};
}

bool TqDevOrgStore::setRemark(std::int64_t orgId, std::int64_t ownerId,
                              const std::string& userUniId, const std::string& name,
                              const std::string& description) {
    const std::int64_t time = TqClock::shared().wallMillis();
    // REPLACE deletes the old row, so its create_time is fetched first and written back. A remark
    // made at 100 and changed at 250 keeps 100 and gets 250 as modify_time.
    const auto before = remark(orgId, ownerId, userUniId);
    TqDevStatement s(store_.db(),
                     "REPLACE INTO org_remarks (org_id, owner_id, user_uni_id, name, description, "
                     "create_time, modify_time) VALUES (?,?,?,?,?,?,?)");
    return s.bind(1, orgId)
        .bind(2, ownerId)
        .bind(3, userUniId)
        .bind(4, name)
        .bind(5, description)
        .bind(6, before ? (*before)["createTime"].get<std::int64_t>() : time)
        .bind(7, time)
        .run();
}

json TqDevOrgStore::payAccounts(std::int64_t orgId, std::int64_t userId) {
    TqDevStatement s(store_.db(),
                     "SELECT pay_account, name, type, balance FROM org_pay_accounts WHERE org_id = "
                     "? AND user_id = ? ORDER BY pay_account");
    s.bind(1, orgId).bind(2, userId);
    json out = json::array();
    while (s.step()) {
        out.push_back({{"payAccount", s.text(0)},
                       {"payAccountName", s.text(1)},
                       {"type", s.integer(2)},
                       {"balance", s.integer(3)}});
    }
    return out;
}

// Within changeNode and changeMember the row belongs to their transaction, and a rollback removes
// it with the change.
void TqDevOrgStore::recordChange(std::int64_t orgId, std::int64_t structId, std::int64_t time) {
    TqDevStatement s(store_.db(),
                     "INSERT INTO org_changes (org_id, struct_id, time) VALUES (?,?,?)");
    s.bind(1, orgId).bind(2, structId).bind(3, time).run();
}

// Removes, moves, renames or reorders one node. The old code and path are read first, because the
// later steps find and rewrite the subtree by them. With remove set, the other fields of the
// change are ignored. An unknown node or a target that is refused gives false with nothing kept.
bool TqDevOrgStore::changeNode(std::int64_t orgId, std::int64_t structId,
                               const TqDevOrgChange& change) {
    sqlite3* db = store_.db();
    TqDevStatement s(db,
                     (std::string(kNodeColumns) + " WHERE org_id = ? AND struct_id = ?").c_str());
    s.bind(1, orgId).bind(2, structId);
    if (!s.step()) {
        return false;
    }
    const std::int64_t parent = s.integer(1);
    const bool department = s.integer(2) == 0;
    const std::string code = s.text(4);
    const std::string path = s.text(5);
    const std::string below = code + "-";
    const std::int64_t time = TqClock::shared().wallMillis();
    Transaction transaction(store_);
    bool ok = true;
    if (change.remove) {
        // For a department this takes its row, the member entries in it, whose code is equal, and
        // all that lies below. For an entry the struct id alone decides, since its code is shared
        // with the whole department.
        TqDevStatement del(db, department
                                   ? "DELETE FROM org_nodes WHERE org_id = ?1 AND (struct_id = "
                                     "?2 OR code = ?3 OR substr(code, 1, length(?4)) = ?4)"
                                   : "DELETE FROM org_nodes WHERE org_id = ?1 AND struct_id = ?2");
        del.bind(1, orgId).bind(2, structId);
        if (department) {
            del.bind(3, code).bind(4, below);
        }
        ok = del.run();
        // Runs after the nodes are gone: a person whose last placement went goes as well, one who
        // is still placed elsewhere stays.
        TqDevStatement orphans(db,
                               "DELETE FROM org_members WHERE org_id = ?1 AND member_id NOT IN "
                               "(SELECT member_id FROM org_nodes WHERE org_id = ?1 AND type = 1)");
        ok = ok && orphans.bind(1, orgId).run();
        recordChange(orgId, parent, time);
        return transaction.commit(ok);
    }
    std::string newCode = code;
    std::string newPath = path;
    std::int64_t newParent = parent;
    if (change.parentId && *change.parentId != parent) {
        TqDevStatement target(db,
                              "SELECT code, path, type FROM org_nodes WHERE org_id = ? AND "
                              "struct_id = ?");
        target.bind(1, orgId).bind(2, *change.parentId);
        // The new parent has to exist and be a department. A department may not go into itself or
        // below itself, because that would cut the subtree off from the root. The return leaves
        // the transaction uncommitted, so it is rolled back.
        if (!target.step() || target.integer(2) != 0 ||
            (department && (target.text(0) == code || target.text(0).rfind(below, 0) == 0))) {
            return false;
        }
        newParent = *change.parentId;
        // Department 5 with the code "1-5", moved below "1-8", becomes "1-8-5"; a member entry
        // takes "1-8" as it is. The path is built alike, with the last segment of the old path as
        // the department's name.
        newCode = department ? target.text(0) + "-" + std::to_string(structId) : target.text(0);
        const auto last = path.rfind('-');
        newPath = department ? target.text(1) + "-" +
                                   (last == std::string::npos ? path : path.substr(last + 1))
                             : target.text(1);
        recordChange(orgId, parent, time);
        recordChange(orgId, newParent, time);
    }
    // Works on newPath, so a move and a rename in one call add up. Entries are left out because
    // their path ends with the department's name, not their own.
    if (change.name && department) {
        const auto last = newPath.rfind('-');
        newPath = (last == std::string::npos ? std::string() : newPath.substr(0, last + 1)) +
                  *change.name;
    }
    TqDevStatement update(db,
                          "UPDATE org_nodes SET parent_id = ?, code = ?, path = ?, name = "
                          "coalesce(?, name), seq = coalesce(?, seq), modify_time = ? WHERE "
                          "org_id = ? AND struct_id = ?");
    update.bind(1, newParent).bind(2, newCode).bind(3, newPath);
    // Parameters left unbound are NULL in SQLite, and coalesce then keeps the old name or seq.
    if (change.name) {
        update.bind(4, *change.name);
    }
    if (change.seq) {
        update.bind(5, *change.seq);
    }
    ok = update.bind(6, time).bind(7, orgId).bind(8, structId).run();
    // Replaces the old beginning and keeps the rest: going from "1-5" to "1-8-5", the code
    // "1-5-12" becomes "1-8-5" plus "-12". The node itself is excluded, since the update above has
    // set it already and after a mere rename its unchanged code would match again.
    if (ok && department && (newCode != code || newPath != path)) {
        // Everything in and below the department follows its code and path.
        TqDevStatement nodes(
            db,
            "UPDATE org_nodes SET code = ?1 || substr(code, length(?2) + 1), path = ?3 || "
            "substr(path, length(?4) + 1), modify_time = ?5 WHERE org_id = ?6 AND struct_id != ?7 "
            "AND (code = ?2 OR substr(code, 1, length(?2) + 1) = ?2 || '-')");
        ok = nodes.bind(1, newCode)
                 .bind(2, code)
                 .bind(3, newPath)
                 .bind(4, path)
                 .bind(5, time)
                 .bind(6, orgId)
                 .bind(7, structId)
                 .run();
        // org_members has no code, so its rows are matched by the old path and the dash after it.
        TqDevStatement members(
            db,
            "UPDATE org_members SET path = ?1 || substr(path, length(?2) + 1), modify_time = ?3 "
            "WHERE org_id = ?4 AND (path = ?2 OR substr(path, 1, length(?2) + 1) = ?2 || '-')");
        ok = ok && members.bind(1, newPath).bind(2, path).bind(3, time).bind(4, orgId).run();
        recordChange(orgId, structId, time);
    }
    // A moved entry takes the person's path along. Column 6 is still read from s, the first
    // statement, which therefore must not be reset or stepped before this point.
    if (!department && change.parentId) {
        TqDevStatement member(db,
                              "UPDATE org_members SET path = ?, modify_time = ? WHERE org_id = ? "
                              "AND member_id = ?");
        ok = ok && member.bind(1, newPath).bind(2, time).bind(3, orgId).bind(4, s.integer(6)).run();
    }
    recordChange(orgId, newParent, time);
    return transaction.commit(ok);
}

// Changes a person's row and the copies of the name in the tree, then logs the departments
// concerned. Fields that the change leaves out stay unbound, so coalesce keeps their columns.
bool TqDevOrgStore::changeMember(std::int64_t orgId, std::int64_t memberId,
                                 const TqDevOrgChange& change) {
    sqlite3* db = store_.db();
    const std::int64_t time = TqClock::shared().wallMillis();
    Transaction transaction(store_);
    TqDevStatement update(
        db,
        "UPDATE org_members SET name = coalesce(?1, name), pinyin = coalesce(?2, pinyin), "
        "position = coalesce(?3, position), mobile = coalesce(?4, mobile), visible_flag = "
        "coalesce(?5, visible_flag), registered = coalesce(?6, registered), modify_time = ?7 "
        "WHERE org_id = ?8 AND member_id = ?9");
    // The pinyin is worked out from the name, so the two have to change together or searches would
    // go by the old name.
    if (change.name) {
        update.bind(1, *change.name).bind(2, tqDevSearchPinyin(*change.name));
    }
    if (change.position) {
        update.bind(3, *change.position);
    }
    if (change.mobile) {
        update.bind(4, *change.mobile);
    }
    if (change.visibleFlag) {
        update.bind(5, *change.visibleFlag);
    }
    if (change.registered) {
        update.bind(6, *change.registered);
    }
    // An UPDATE that matches no row still succeeds; the count of changed rows is what tells an
    // unknown member. It has to be read before another statement writes.
    bool ok =
        update.bind(7, time).bind(8, orgId).bind(9, memberId).run() && sqlite3_changes(db) == 1;
    if (ok && change.name) {
        TqDevStatement nodes(db,
                             "UPDATE org_nodes SET name = ?, modify_time = ? WHERE org_id = ? AND "
                             "member_id = ? AND type = 1");
        ok = nodes.bind(1, *change.name).bind(2, time).bind(3, orgId).bind(4, memberId).run();
    }
    if (ok) {
        // Every department that lists the member shows it anew.
        TqDevStatement parents(db,
                               "SELECT DISTINCT parent_id FROM org_nodes WHERE org_id = ? AND "
                               "member_id = ? AND type = 1");
        parents.bind(1, orgId).bind(2, memberId);
        // The parents are collected before the first log row is written, so the read is finished
        // by then.
        std::vector<std::int64_t> ids;
        while (parents.step()) {
            ids.push_back(parents.integer(0));
        }
        for (const auto id : ids) {
            recordChange(orgId, id, time);
        }
    }
    return transaction.commit(ok);
}

// The placements outnumber the members where people sit in several departments. A SELECT of three
// subqueries gives one row even for an unknown organisation, whose counts are then 0.
json TqDevOrgStore::summary(std::int64_t orgId) {
    TqDevStatement s(store_.db(),
                     "SELECT (SELECT COUNT(*) FROM org_nodes WHERE org_id = ?1 AND type = 0), "
                     "(SELECT COUNT(*) FROM org_nodes WHERE org_id = ?1 AND type = 1), "
                     "(SELECT COUNT(*) FROM org_members WHERE org_id = ?1)");
    s.bind(1, orgId);
    s.step();
    return {{"departments", s.integer(0)}, {"placements", s.integer(1)}, {"members", s.integer(2)}};
}
