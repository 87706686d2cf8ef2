/*
 * Keeps chat groups, their members and the units invited to them in three tables of the dev
 * store's database, and fills them from fixtures. open() sets up the tables and then lifts
 * `lastStamp_` to the highest `changed` time stored. stamp() hands out rising times from there,
 * and changesFor() compares them to tell a user what is new. The put methods store the `changed`
 * they are given, so a caller must take a stamp and set it before writing a change that users
 * should see.
 */
#include "TqDevGroupStore.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "Platform/TqClock.h"
#include "TqDevArea.h"
#include "TqDevSql.h"
#include "TqProtocol/Util/QrLog.h"

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// Members are keyed by user_uni_id, not user_id: a guest is stored under the group's organisation
// with the user id of the home organisation, which may equal that of a local member. IF NOT EXISTS
// leaves existing tables as they are, so a column added here does not reach a database made
// earlier. The index serves the search by user in changesFor().
constexpr const char* kGroupSchema = R"sql(
CREATE TABLE IF NOT EXISTS qun_groups (
  org_id INTEGER NOT NULL, qun_id INTEGER NOT NULL, name TEXT NOT NULL,
  creator_id INTEGER NOT NULL, create_time INTEGER NOT NULL, changed INTEGER NOT NULL,
  dismissed INTEGER NOT NULL DEFAULT 0, attributes TEXT NOT NULL,
  PRIMARY KEY (org_id, qun_id));
CREATE TABLE IF NOT EXISTS qun_members (
  org_id INTEGER NOT NULL, qun_id INTEGER NOT NULL, user_uni_id TEXT NOT NULL,
  user_id INTEGER NOT NULL, name TEXT NOT NULL, role_code TEXT NOT NULL,
  status INTEGER NOT NULL, inviter TEXT NOT NULL, forbid_sms_down INTEGER NOT NULL,
  gagged INTEGER NOT NULL, sequence INTEGER NOT NULL, enter_time INTEGER NOT NULL,
  changed INTEGER NOT NULL, company TEXT NOT NULL, position TEXT NOT NULL,
  branch_path TEXT NOT NULL, PRIMARY KEY (org_id, qun_id, user_uni_id));
CREATE INDEX IF NOT EXISTS qun_members_user ON qun_members (org_id, user_id);
CREATE TABLE IF NOT EXISTS qun_invited (
  invited_id INTEGER PRIMARY KEY, org_id INTEGER NOT NULL, qun_id INTEGER NOT NULL,
  unit_id INTEGER NOT NULL, name TEXT NOT NULL, type INTEGER NOT NULL,
  org_type INTEGER NOT NULL, create_time INTEGER NOT NULL, UNIQUE (org_id, qun_id, unit_id));
)sql";

// readMember() takes these columns by position, 0 to 15, so the two must change together. Callers
// append their own WHERE.
constexpr const char* kGroupMemberColumns =
    "SELECT org_id, qun_id, user_uni_id, user_id, name, role_code, status, inviter, "
    "forbid_sms_down, gagged, sequence, enter_time, changed, company, position, branch_path "
    "FROM qun_members";

TqDevGroupMember readMember(TqDevStatement& s) {
    TqDevGroupMember m;
    m.orgId = s.integer(0);
    m.qunId = s.integer(1);
    m.userUniId = s.text(2);
    m.userId = s.integer(3);
    m.name = s.text(4);
    m.roleCode = s.text(5);
    m.status = static_cast<std::int32_t>(s.integer(6));
    m.inviter = s.text(7);
    m.forbidSmsDown = static_cast<std::int32_t>(s.integer(8));
    m.gagged = static_cast<std::int32_t>(s.integer(9));
    m.sequence = static_cast<std::int32_t>(s.integer(10));
    m.enterTime = s.integer(11);
    m.changed = s.integer(12);
    m.company = s.text(13);
    m.position = s.text(14);
    m.branchPath = s.text(15);
    return m;
}

TqDevGroup readGroup(TqDevStatement& s) {
    TqDevGroup g;
    g.orgId = s.integer(0);
    g.qunId = s.integer(1);
    g.name = s.text(2);
    g.creatorId = s.integer(3);
    g.createTime = s.integer(4);
    g.changed = s.integer(5);
    g.dismissed = s.integer(6) != 0;
    g.attributes = json::parse(s.text(7), nullptr, false);
    // Text that does not parse yields a discarded value instead of an exception. It is replaced by
    // an empty object, so callers can always look up members in `attributes`.
    if (!g.attributes.is_object()) {
        g.attributes = json::object();
    }
    return g;
}

// readGroup() takes these columns by position, 0 to 7.
constexpr const char* kGroupColumns =
    "SELECT org_id, qun_id, name, creator_id, create_time, changed, dismissed, attributes FROM "
    "qun_groups";

// --- The large demo group's made-up members ----------------------------------

constexpr std::array<const char*, 24> kMadeUpSurnames = {
    "王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙",
    "马", "朱", "胡", "郭", "何", "高", "林", "罗", "郑", "梁", "谢", "宋"};
constexpr std::array<const char*, 40> kMadeUpGivenNames = {
    "伟",   "芳",   "娜",   "敏",   "静",   "丽",   "强",   "磊",   "军",   "洋",
    "勇",   "艳",   "杰",   "娟",   "涛",   "明",   "超",   "秀英", "霞",   "平",
    "刚",   "桂英", "建华", "文",   "华",   "金凤", "志强", "晓东", "海燕", "红梅",
    "子涵", "雨欣", "浩然", "梓轩", "思远", "嘉怡", "一鸣", "欣怡", "俊杰", "佳琪"};
constexpr std::array<const char*, 8> kMadeUpDepartments = {
    "研发部", "市场部", "销售部", "财务部", "人力资源部", "客服中心", "运营部", "法务部"};
constexpr std::array<const char*, 8> kMadeUpPositions = {"工程师", "高级工程师", "经理", "专员",
                                                         "主管",   "助理",       "总监", "实习生"};

// The organisation tree: each user's unit and title, each unit's parent and name.
struct Tree {
    std::map<std::int64_t, std::pair<std::int64_t, std::string>> units;  // id -> parent, name
    std::map<std::int64_t, json> users;                                  // user id -> record
};

// Loads the whole organisation and indexes it by id, so that walking up the units costs only map
// lookups. The result is a snapshot and is built anew on each call; for many users of one
// organisation, build it once and use memberFrom(), as seed() does.
Tree treeOf(TqDevStore& store, const TqDevOrg& org) {
    Tree tree;
    const json whole = store.tree(org.orgId);
    for (const auto& unit : whole.value("structs", json::array())) {
        tree.units[unit.value("structId", std::int64_t{0})] = {
            unit.value("parentId", std::int64_t{0}), unit.value("name", std::string())};
    }
    for (const auto& user : whole.value("members", json::array())) {
        tree.users[user.value("userId", std::int64_t{0})] = user;
    }
    return tree;
}

// The names from the tree's top to the unit, joined by "/".
std::string pathOf(const Tree& tree, std::int64_t unitId) {
    std::vector<std::string> names;
    std::set<std::int64_t> seen;
    // Climbs from the unit to its parents until a parent is not in the tree. `seen` ends the walk
    // if the parents form a loop. For unit 5 "Dev" under unit 1 "HQ" the names gathered are Dev,
    // HQ, and the path is "HQ/Dev"; an unknown unit gives an empty path.
    for (auto at = tree.units.find(unitId); at != tree.units.end() && seen.insert(at->first).second;
         at = tree.units.find(at->second.first)) {
        names.push_back(at->second.second);
    }
    std::string path;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        path += (path.empty() ? "" : "/") + *name;
    }
    return path;
}

// Fills in who the user is within the organisation. The group, the sequence and the times are left
// for the caller to set before the member is stored.
std::optional<TqDevGroupMember> memberFrom(const Tree& tree, const TqDevOrg& org,
                                           std::int64_t userId) {
    const auto user = tree.users.find(userId);
    if (user == tree.users.end()) {
        return std::nullopt;
    }
    TqDevGroupMember m;
    m.orgId = org.orgId;
    m.userId = userId;
    m.userUniId = user->second.value("userUniId", std::string());
    m.name = user->second.value("name", std::string());
    m.company = org.name;
    m.position = user->second.value("title", std::string());
    m.branchPath = pathOf(tree, user->second.value("structId", std::int64_t{0}));
    return m;
}

}  // namespace

std::optional<TqDevGroupMember> tqDevMemberOf(TqDevStore& store, const TqDevOrg& org,
                                              std::int64_t userId) {
    return memberFrom(treeOf(store, org), org, userId);
}

// Finds the users of a unit and of all units below it by climbing from each user's own unit. With
// unit 5 under unit 1, a user in 5 is found for both 5 and 1. The ids come out in ascending order,
// as the map holds them.
std::vector<std::int64_t> tqDevUsersInUnit(TqDevStore& store, const TqDevOrg& org,
                                           std::int64_t unitId) {
    const Tree tree = treeOf(store, org);
    std::vector<std::int64_t> out;
    for (const auto& [userId, user] : tree.users) {
        std::set<std::int64_t> seen;
        // Unit 0 ends the climb, so asking for unit 0 finds nobody. The comparison comes before
        // the lookup, so a user still matches their own unit id when the tree has no record of it.
        for (std::int64_t at = user.value("structId", std::int64_t{0});
             at != 0 && seen.insert(at).second;) {
            if (at == unitId) {
                out.push_back(userId);
                break;
            }
            const auto unit = tree.units.find(at);
            at = unit == tree.units.end() ? 0 : unit->second.first;
        }
    }
    return out;
}

TqDevGroupStore::TqDevGroupStore(TqDevStore& store) : store_(store) {}

TqDevGroupStore::~TqDevGroupStore() = default;

std::unique_ptr<TqDevGroupStore> TqDevGroupStore::open(TqDevStore& store, const fs::path& fixtures,
                                                       std::string& error) {
    std::unique_ptr<TqDevGroupStore> groups(new TqDevGroupStore(store));
    if (!tqDevOpenAreaTables(
            store, fixtures, kGroupSchema, "groups", [&](const json& list) { groups->seed(list); },
            error)) {
        return nullptr;
    }
    // Stored times can be ahead of the clock, since stamp() counts on by one when the clock has
    // not moved. Starting from the clock alone could then repeat a time or go below it. COALESCE
    // is needed on both sides: an empty table gives NULL, and SQLite's two-argument MAX is NULL as
    // soon as one argument is.
    TqDevStatement last(store.db(),
                        "SELECT MAX(COALESCE((SELECT MAX(changed) FROM qun_groups), 0), "
                        "COALESCE((SELECT MAX(changed) FROM qun_members), 0))");
    // The maximum also keeps any higher value that seeding has already reached.
    groups->lastStamp_ = std::max(groups->lastStamp_, last.step() ? last.integer(0) : 0);
    return groups;
}

void TqDevGroupStore::seed(const json& list) {
    // Bad fixture fields throw from the JSON accessors.
    if (!list.is_array() && !(list.is_object() && list.empty())) {
        throw std::runtime_error("\"groups\" is a list");
    }
    const std::int64_t now = TqClock::shared().wallMillis();
    // Counts over all groups of the list, not per group, so two groups never get the same made-up
    // user id.
    std::int64_t made = 0;
    for (const auto& g : list) {
        const auto org = store_.organisation(g.at("domain").get<std::string>());
        if (!org) {
            throw std::runtime_error("group of an unknown organisation");
        }
        // Read once per group and used for all its local members; guests need the tree of their
        // own organisation.
        const Tree tree = treeOf(store_, *org);
        TqDevGroup group;
        group.orgId = org->orgId;
        group.qunId = g.at("qunId").get<std::int64_t>();
        group.name = g.at("name").get<std::string>();
        group.creatorId = g.at("creator").get<std::int64_t>();
        // Thirty days are 2,592,000,000 ms, more than a 32-bit int holds, so the product starts
        // from a long long.
        group.createTime = now - 30LL * 24 * 3600 * 1000;
        // One stamp for the group, which its members take over below, so each seeded group has a
        // change time of its own.
        group.changed = stamp();
        group.attributes = {{"mode", g.value("mode", 3)},
                            {"type", 0},
                            {"maintainType", g.value("maintainType", 0)},
                            {"privacyFlag", 0},
                            {"locationShareFlag", 0},
                            {"openFlag", g.value("openFlag", 0)},
                            {"confirmFlag", 0},
                            {"introduction", g.value("introduction", std::string())}};
        // Groups of mode 1 and 2 answer the count their record holds rather
        // than their stored members'.
        const std::int32_t mode = group.attributes["mode"].get<std::int32_t>();
        if ((mode == 1 || mode == 2) && g.contains("memberCount")) {
            group.attributes["memberCount"] = g.at("memberCount").get<std::int64_t>();
        }
        if (!putGroup(group)) {
            throw std::runtime_error("group " + std::to_string(group.qunId));
        }
        const auto managers = g.value("managers", std::vector<std::int64_t>{});
        const auto unsequenced = g.value("unsequenced", std::vector<std::int64_t>{});
        const auto silenced = g.value("silenced", std::vector<std::int64_t>{});
        const auto listed = [](const std::vector<std::int64_t>& ids, std::int64_t id) {
            return std::find(ids.begin(), ids.end(), id) != ids.end();
        };
        // Listed members are numbered from 1; 0 is a member without a place.
        std::int32_t sequence = 1;
        const auto add = [&](TqDevGroupMember m) {
            m.qunId = group.qunId;
            // The number advances only for members that get one: of 11, 12 and 13 with 12
            // unsequenced, the sequences are 1, 0 and 2. The same count runs on through guests and
            // made-up members.
            m.sequence = listed(unsequenced, m.userId) ? 0 : sequence++;
            m.enterTime = group.createTime;
            m.changed = group.changed;
            // The creator is tested first and so keeps that role even when also listed as a
            // manager. Others keep the role code that a new TqDevGroupMember starts with.
            if (m.userId == group.creatorId) {
                m.roleCode = "QUN-CREATOR";
            } else if (listed(managers, m.userId)) {
                m.roleCode = "QUN-MANAGER";
            }
            if (listed(silenced, m.userId)) {
                // Covers the creator as well as managers: only a plain member may be silenced, and
                // a fixture that says otherwise stops the seeding.
                if (m.roleCode != "QUN-MEMBER") {
                    throw std::runtime_error("a manager of group " + std::to_string(group.qunId) +
                                             " silenced");
                }
                m.gagged = 1;
            }
            if (!putMember(m)) {
                throw std::runtime_error("member of group " + std::to_string(group.qunId));
            }
        };
        for (const auto& user : g.at("members")) {
            auto m = memberFrom(tree, *org, user.get<std::int64_t>());
            if (!m) {
                throw std::runtime_error("member of group " + std::to_string(group.qunId) +
                                         " outside its organisation");
            }
            add(std::move(*m));
        }
        // Members from another organisation of this server, with their own
        // user ids and company.
        for (const auto& guest : g.value("guests", json::array())) {
            const auto home = store_.organisation(guest.at("domain").get<std::string>());
            if (!home) {
                throw std::runtime_error("guest of group " + std::to_string(group.qunId) +
                                         " from an unknown organisation");
            }
            // The record is built from the home organisation, which supplies the user ids, the
            // company and the unit path.
            auto m =
                memberFrom(treeOf(store_, *home), *home, guest.at("userId").get<std::int64_t>());
            if (!m) {
                throw std::runtime_error("guest of group " + std::to_string(group.qunId) +
                                         " outside its organisation");
            }
            // The row must belong to the group's organisation, because members() and the other
            // queries search by it.
            m->orgId = org->orgId;
            add(std::move(*m));
        }
        // A negative count makes no members, and a larger one is cut at 100,000.
        const auto count = std::clamp<std::int64_t>(g.value("madeUpMembers", 0), 0, 100000);
        for (std::int64_t i = 0; i < count; ++i, ++made) {
            TqDevGroupMember m;
            m.orgId = org->orgId;
            // Ids run upwards from kMadeUpUserIds + 1.
            m.userId = kMadeUpUserIds + made + 1;
            m.userUniId = tqDevUserUniId("u" + std::to_string(m.userId), org->domain);
            const auto n = static_cast<std::size_t>(made);
            // Number 0 is 王伟, 1 is 李磊 (given name 0 + 7) and 24 is 王洋 (1 + 168 = 169, and 169 % 40
            // = 9). Without the quotient the names would repeat after 120 members, the common
            // multiple of 24 and 40. With it, one surname moves on 9 given names per round, and as
            // 9 and 40 share no factor, all 960 pairs come up before one repeats. Changing the
            // length of either list can break this.
            m.name =
                std::string(kMadeUpSurnames[n % kMadeUpSurnames.size()]) +
                kMadeUpGivenNames[(n / kMadeUpSurnames.size() + n * 7) % kMadeUpGivenNames.size()];
            m.company = org->name;
            // Three members in a row share a position and five a department, so the two do not
            // change in step.
            m.position = kMadeUpPositions[(n / 3) % kMadeUpPositions.size()];
            m.branchPath =
                org->name + "/" + kMadeUpDepartments[(n / 5) % kMadeUpDepartments.size()];
            add(std::move(m));
        }
    }
    TQLOG_INFO("seeded %zu demo groups", list.size());
}

// Gives a time later than every stamp before it, even when the clock stands still or is set back.
// After 1000, a clock still at 1000 gives 1001, while a clock at 5000 gives 5000. Two changes in
// the same millisecond therefore stay in order.
std::int64_t TqDevGroupStore::stamp() {
    lastStamp_ = std::max(TqClock::shared().wallMillis(), lastStamp_ + 1);
    return lastStamp_;
}

// Makes the next stamp later than `time`; an earlier `time` changes nothing.
void TqDevGroupStore::reserveUntil(std::int64_t time) { lastStamp_ = std::max(lastStamp_, time); }

// Dismissed groups are returned too, so a caller that wants only live ones must check `dismissed`.
std::optional<TqDevGroup> TqDevGroupStore::group(std::int64_t orgId, std::int64_t qunId) {
    TqDevStatement s(store_.db(),
                     (std::string(kGroupColumns) + " WHERE org_id = ? AND qun_id = ?").c_str());
    s.bind(1, orgId).bind(2, qunId);
    return s.step() ? std::optional(readGroup(s)) : std::nullopt;
}

// Lists dismissed groups as well, in the order of their ids.
std::vector<TqDevGroup> TqDevGroupStore::groups(std::int64_t orgId) {
    TqDevStatement s(store_.db(),
                     (std::string(kGroupColumns) + " WHERE org_id = ? ORDER BY qun_id").c_str());
    s.bind(1, orgId);
    std::vector<TqDevGroup> out;
    while (s.step()) {
        out.push_back(readGroup(s));
    }
    return out;
}

// The first id given is 7001, also when all stored ids are lower; after 7012 comes 7013. Dismissed
// groups count while their rows remain, so their ids are not given out again. Nothing is reserved:
// two calls without a putGroup() in between return the same id.
std::int64_t TqDevGroupStore::nextQunId(std::int64_t orgId) {
    TqDevStatement s(store_.db(),
                     "SELECT COALESCE(MAX(qun_id), 7000) FROM qun_groups WHERE org_id = ?");
    s.bind(1, orgId);
    return (s.step() ? std::max<std::int64_t>(s.integer(0), 7000) : 7000) + 1;
}

// Inserts the group or replaces the whole row with the same organisation and group id. To change
// one field, read the group, alter it and write all of it back, otherwise the other fields are
// lost.
bool TqDevGroupStore::putGroup(const TqDevGroup& g) {
    TqDevStatement s(store_.db(),
                     "REPLACE INTO qun_groups (org_id, qun_id, name, creator_id, create_time, "
                     "changed, dismissed, attributes) VALUES (?,?,?,?,?,?,?,?)");
    return s.bind(1, g.orgId)
        .bind(2, g.qunId)
        .bind(3, g.name)
        .bind(4, g.creatorId)
        .bind(5, g.createTime)
        .bind(6, g.changed)
        .bind(7, std::int64_t{g.dismissed ? 1 : 0})
        .bind(8, g.attributes.dump())
        .run();
}

// Status 0 is a current member. Binding 1 for `withRemoved` makes the bracket true for every row,
// so those who left are listed too. Members without a place, sequence 0, come first; entry time
// and then the unique id settle ties, so the order is the same on every call.
std::vector<TqDevGroupMember> TqDevGroupStore::members(std::int64_t orgId, std::int64_t qunId,
                                                       bool withRemoved) {
    TqDevStatement s(store_.db(), (std::string(kGroupMemberColumns) +
                                   " WHERE org_id = ? AND qun_id = ? AND (status = 0 OR ?) "
                                   "ORDER BY sequence, enter_time, user_uni_id")
                                      .c_str());
    s.bind(1, orgId).bind(2, qunId).bind(3, std::int64_t{withRemoved ? 1 : 0});
    std::vector<TqDevGroupMember> out;
    while (s.step()) {
        out.push_back(readMember(s));
    }
    return out;
}

// Finds a member of any status, so a result does not prove that the user is still in the group.
std::optional<TqDevGroupMember> TqDevGroupStore::member(std::int64_t orgId, std::int64_t qunId,
                                                        const std::string& userUniId) {
    TqDevStatement s(store_.db(), (std::string(kGroupMemberColumns) +
                                   " WHERE org_id = ? AND qun_id = ? AND user_uni_id = ?")
                                      .c_str());
    s.bind(1, orgId).bind(2, qunId).bind(3, userUniId);
    return s.step() ? std::optional(readMember(s)) : std::nullopt;
}

// Counts the stored rows of current members. The memberCount attribute that groups of mode 1 and 2
// may hold is not looked at.
std::int64_t TqDevGroupStore::memberCount(std::int64_t orgId, std::int64_t qunId) {
    TqDevStatement s(store_.db(),
                     "SELECT COUNT(*) FROM qun_members WHERE org_id = ? AND qun_id = ? AND "
                     "status = 0");
    s.bind(1, orgId).bind(2, qunId);
    return s.step() ? s.integer(0) : 0;
}

// Replaces the whole row, like putGroup(). A member who leaves must be written with another status
// and a new `changed`, not deleted: changesFor() reports the removal from this row.
bool TqDevGroupStore::putMember(const TqDevGroupMember& m) {
    TqDevStatement s(store_.db(),
                     "REPLACE INTO qun_members (org_id, qun_id, user_uni_id, user_id, name, "
                     "role_code, status, inviter, forbid_sms_down, gagged, sequence, enter_time, "
                     "changed, company, position, branch_path) "
                     "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    return s.bind(1, m.orgId)
        .bind(2, m.qunId)
        .bind(3, m.userUniId)
        .bind(4, m.userId)
        .bind(5, m.name)
        .bind(6, m.roleCode)
        .bind(7, std::int64_t{m.status})
        .bind(8, m.inviter)
        .bind(9, std::int64_t{m.forbidSmsDown})
        .bind(10, std::int64_t{m.gagged})
        .bind(11, std::int64_t{m.sequence})
        .bind(12, m.enterTime)
        .bind(13, m.changed)
        .bind(14, m.company)
        .bind(15, m.position)
        .bind(16, m.branchPath)
        .run();
}

std::vector<TqDevInvitedUnit> TqDevGroupStore::invited(std::int64_t orgId, std::int64_t qunId) {
    TqDevStatement s(store_.db(),
                     "SELECT invited_id, unit_id, name, type, org_type, create_time FROM "
                     "qun_invited WHERE org_id = ? AND qun_id = ? ORDER BY invited_id");
    s.bind(1, orgId).bind(2, qunId);
    std::vector<TqDevInvitedUnit> out;
    while (s.step()) {
        // Filled by position, so the order of the SELECT has to follow the fields of
        // TqDevInvitedUnit.
        out.push_back({s.integer(0), s.integer(1), s.text(2),
                       static_cast<std::int32_t>(s.integer(3)),
                       static_cast<std::int32_t>(s.integer(4)), s.integer(5)});
    }
    return out;
}

// A unit invited a second time to the same group meets the UNIQUE rule and is ignored, so the
// first row keeps its name and time. SQLite assigns invited_id itself.
bool TqDevGroupStore::addInvited(std::int64_t orgId, std::int64_t qunId,
                                 const TqDevInvitedUnit& unit) {
    TqDevStatement s(store_.db(),
                     "INSERT OR IGNORE INTO qun_invited (org_id, qun_id, unit_id, name, type, "
                     "org_type, create_time) VALUES (?,?,?,?,?,?,?)");
    return s.bind(1, orgId)
        .bind(2, qunId)
        .bind(3, unit.unitId)
        .bind(4, unit.name)
        .bind(5, std::int64_t{unit.type})
        .bind(6, std::int64_t{unit.orgType})
        .bind(7, unit.createTime)
        .run();
}

// Lists the groups of a user that changed later than `after`, oldest change first. To page, pass
// the `changed` of the last entry as the next `after`. This relies on different groups carrying
// different stamps: if a page ended between two equal ones, the next call would pass over the
// second.
std::vector<TqDevGroupStore::Change> TqDevGroupStore::changesFor(std::int64_t orgId,
                                                                 std::int64_t userId,
                                                                 std::int64_t after,
                                                                 std::int64_t limit) {
    // A member who left sees the group change once more, when they left;
    // a current member sees every change of the group and of their own row.
    TqDevStatement s(store_.db(),
                     "SELECT qun_id, changed, removed, enter_time FROM (SELECT m.qun_id, "
                     "CASE WHEN m.status != 0 THEN m.changed ELSE MAX(m.changed, g.changed) END "
                     "AS changed, (m.status != 0 OR g.dismissed != 0) AS removed, m.enter_time "
                     "FROM qun_members m JOIN qun_groups g ON g.org_id = m.org_id AND g.qun_id = "
                     "m.qun_id WHERE m.org_id = ?1 AND m.user_id = ?2) WHERE changed > ?3 "
                     "ORDER BY changed, qun_id LIMIT ?4");
    // For a current member whose row changed at 100 and whose group changed at 250, the time is
    // 250. If they leave at 300 and the group changes again at 400, it stays 300, so a caller
    // already past 300 hears no more of the group. The outer SELECT is there to filter and sort by
    // this computed time. A negative limit means no limit in SQLite.
    s.bind(1, orgId).bind(2, userId).bind(3, after).bind(4, limit);
    std::vector<Change> out;
    while (s.step()) {
        // The third value is true both when the user has left and when the whole group is
        // dismissed.
        out.push_back({s.integer(0), s.integer(1), s.integer(2) != 0, s.integer(3)});
    }
    return out;
}
