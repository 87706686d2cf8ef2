// The directory area's seed: the fixtures' trees and memberships, and the
// large generated tree of an organisation whose fixture asks for one.
#include <sqlcipher/sqlite3.h>

#include <array>
#include <functional>
#include <map>

#include "Platform/TqClock.h"
#include "TqDevOrgSeed.h"
#include "TqDevOrgStore.h"
#include "TqDevSql.h"
#include "TqDevStore.h"
#include "TqProtocol/Util/CoreUtils.h"

using json = nlohmann::ordered_json;

// Joins the syllables CoreUtils yields and, separately, the first byte of each. The comma keeps
// the halves apart, so a keyword cannot match across the end of the reading and the start of the
// initials. The seed and changeMember both store this text in org_members.pinyin, and search()
// looks anywhere inside it, so "wei" and "zw" both find "zhangwei,zw".
std::string tqDevSearchPinyin(const std::string& name) {
    std::string full;
    std::string initials;
    for (const auto& syllable : CoreUtils::makePinYinArrayForString(name)) {
        full += syllable;
        initials += syllable.substr(0, 1);
    }
    return full + "," + initials;
}

namespace {

// Placements of generated members and their ids start here, far from the
// fixtures' own ids.
constexpr std::int64_t kGeneratedBase = 1000000;
// A fixture member's placement: this plus the user id.
constexpr std::int64_t kPlacementBase = 100000;
// The placement of a member without an account: this plus its member id.
constexpr std::int64_t kAccountlessPlacementBase = 200000;

// A fixed sequence of numbers from a seed (splitmix64): the generated tree
// is the same at every start.
class Sequence {
public:
    // The same seed gives the same numbers, and every draw moves the state on. A draw added,
    // dropped or moved in generateTree therefore changes the members generated after it.
    explicit Sequence(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // A number from 0 to n - 1. n must not be 0, since the remainder would divide by it;
    // generateTree makes sure that the lists it draws from are filled.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    template <class List>
    const auto& pick(const List& list) {
        return list[below(list.size())];
    }

private:
    std::uint64_t state_;
};

constexpr std::array<const char*, 60> kSurnames = {
    "王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙", "马", "朱", "胡",
    "郭", "何", "高", "林", "罗", "郑", "梁", "谢", "宋", "唐", "许", "韩", "冯", "邓", "曹",
    "彭", "曾", "肖", "田", "董", "袁", "潘", "于", "蒋", "蔡", "余", "杜", "叶", "程", "苏",
    "魏", "吕", "丁", "任", "沈", "姚", "卢", "姜", "崔", "钟", "谭", "陆", "汪", "范", "金"};
constexpr std::array<const char*, 80> kGiven = {
    "伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟", "涛", "明",
    "超", "秀", "霞", "平", "刚", "桂", "英", "华", "玉", "兰", "萍", "红", "鹏", "辉", "建", "国",
    "文", "斌", "宇", "浩", "凯", "婷", "雪", "琳", "晨", "欣", "怡", "佳", "子", "涵", "梓", "轩",
    "博", "思", "雨", "晓", "峰", "波", "宁", "海", "亮", "飞", "鑫", "倩", "瑶", "悦", "昊", "然",
    "天", "一", "嘉", "睿", "泽", "安", "俊", "毅", "晴", "慧", "琪", "璐", "阳", "帆", "航", "彤"};
// generateTree indexes this list with a counter that stops at 10, so the list must not get shorter
// than that bound.
constexpr std::array<const char*, 10> kDivisions = {
    "研发中心", "市场中心", "销售中心", "财务中心", "人力资源中心",
    "运营中心", "客服中心", "法务部",   "采购中心", "行政中心"};
constexpr std::array<const char*, 10> kRegions = {"华北", "华东", "华南", "华中", "西南",
                                                  "西北", "东北", "海外", "总部", "创新"};
constexpr std::array<const char*, 12> kPositions = {
    "工程师", "高级工程师", "经理",   "主管",   "专员",       "助理",
    "总监",   "顾问",       "分析师", "设计师", "测试工程师", "产品经理"};
constexpr std::array<const char*, 5> kPositionTags = {"骨干", "导师", "新人", "党员", "讲师"};
constexpr std::array<const char*, 5> kBusinessTags = {"销售", "技术", "客服", "招聘", "采购"};

// The order of the columns is the order of the bind numbers in insertNode; a column added here
// needs its number there.
constexpr const char* kInsertNode =
    "INSERT INTO org_nodes (org_id, struct_id, parent_id, type, name, code, path, member_id, "
    "seq, create_time, modify_time) VALUES (?,?,?,?,?,?,?,?,?,?,?)";
constexpr const char* kInsertMember =
    "INSERT INTO org_members (org_id, member_id, user_id, user_uni_id, name, pinyin, mobile, "
    "telephone, email, position, company, path, registered, visible_flag, private_message, "
    "busi_tags, posi_tags, contact_exs, seq, create_time, modify_time) "
    "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

// What a child needs from its parent in order to be written: the id for parent_id, and the two
// chains that its own code and path extend. Codes chain ids, as in "1-5-12"; paths chain names
// with the same dash.
struct Department {
    std::int64_t id = 0;
    std::string code;
    std::string path;
};

// Writes one organisation's tree, reusing its statements.
class TreeWriter {
public:
    TreeWriter(sqlite3* db, std::int64_t orgId, std::string domain, std::string company,
               std::int64_t time)
        : node_(db, kInsertNode),
          member_(db, kInsertMember),
          orgId_(orgId),
          domain_(std::move(domain)),
          company_(std::move(company)),
          time_(time) {}

    const std::string& domain() const { return domain_; }

    // Writes a department row and returns its chain for the children. Without a parent it becomes
    // a root: parent_id 0 and a code that is just its id. Department 12 below one with the code
    // "1-5" gets "1-5-12".
    Department department(std::int64_t id, const Department* parent, const std::string& name,
                          std::int64_t seq) {
        Department d{id, parent ? parent->code + "-" + std::to_string(id) : std::to_string(id),
                     parent ? parent->path + "-" + name : name};
        insertNode(id, parent ? parent->id : 0, 0, name, d.code, d.path, 0, seq);
        return d;
    }

    // A person as the writer needs one. userId stays 0 for people without an account, while
    // memberId is the key that ties the person's row to its placements.
    struct Member {
        std::int64_t memberId = 0;
        std::int64_t userId = 0;
        std::string userUniId;
        std::string name;
        std::string mobile;
        std::string position;
        std::int64_t registered = 1;
        std::int64_t visibleFlag = 0;
        std::int64_t privateMessage = 1;
        // JSON arrays of texts.
        std::string busiTags = "[]";
        std::string posiTags = "[]";
    };

    // Writes the person's row and no node: the tree shows the person through placement(). The row
    // holds one path, that of the department passed here, even when further placements follow. A
    // second row for the same member violates the primary key and throws.
    void member(const Member& m, const Department& place) {
        // The reset comes first because the statement is reused from row to row. Bind 9 builds the
        // mail address from the part of userUniId before the '@'; without one, find gives npos and
        // the whole id is taken.
        if (!member_.reset()
                 .bind(1, orgId_)
                 .bind(2, m.memberId)
                 .bind(3, m.userId)
                 .bind(4, m.userUniId)
                 .bind(5, m.name)
                 .bind(6, tqDevSearchPinyin(m.name))
                 .bind(7, m.mobile)
                 .bind(8, std::string())
                 .bind(9, m.userUniId.substr(0, m.userUniId.find('@')) + "@mail.tuqora.test")
                 .bind(10, m.position)
                 .bind(11, company_)
                 .bind(12, place.path)
                 .bind(13, m.registered)
                 .bind(14, m.visibleFlag)
                 .bind(15, m.privateMessage)
                 .bind(16, m.busiTags)
                 .bind(17, m.posiTags)
                 .bind(18, std::string("[]"))
                 .bind(19, std::int64_t{0})
                 .bind(20, time_)
                 .bind(21, time_)
                 .run()) {
            throw std::runtime_error("member " + std::to_string(m.memberId));
        }
    }

    // Adds the member to a department as a node of type 1. The node copies the department's code
    // and path without adding itself, so the entries of a department are those with an equal code.
    // structId shares its key with the departments' ids and must differ from them within the
    // organisation.
    void placement(std::int64_t structId, const Department& place, const Member& m,
                   std::int64_t seq) {
        insertNode(structId, place.id, 1, m.name, place.code, place.path, m.memberId, seq);
    }

private:
    void insertNode(std::int64_t id, std::int64_t parent, std::int64_t type,
                    const std::string& name, const std::string& code, const std::string& path,
                    std::int64_t memberId, std::int64_t seq) {
        if (!node_.reset()
                 .bind(1, orgId_)
                 .bind(2, id)
                 .bind(3, parent)
                 .bind(4, type)
                 .bind(5, name)
                 .bind(6, code)
                 .bind(7, path)
                 .bind(8, memberId)
                 .bind(9, seq)
                 .bind(10, time_)
                 .bind(11, time_)
                 .run()) {
            throw std::runtime_error("node " + std::to_string(id));
        }
    }

    TqDevStatement node_;
    TqDevStatement member_;
    std::int64_t orgId_;
    std::string domain_;
    std::string company_;
    std::int64_t time_;
};

// The large tree of an organisation: departments in three levels below the
// root, and members spread over them (some placed twice), with Chinese names,
// a few hidden or partly hidden, a few with tags.
// Its departments are added to `departments`, where the fixture's
// memberships find them.
void generateTree(TreeWriter& writer, const Department& root, std::int64_t firstId,
                  const json& generated, std::map<std::int64_t, Department>& departments) {
    // The count includes the root, which exists already. At least 2 leaves one department to
    // create, so level1 is never empty and nothing below divides by its size of 0. The default of
    // 1000 makes 10 divisions, 100 departments below them and 889 groups.
    const auto count = std::max<std::int64_t>(generated.value("departments", 1000), 2);
    const auto members = std::max<std::int64_t>(generated.value("members", 20000), 0);
    Sequence random(generated.value("seed", std::uint64_t{20}));

    std::vector<Department> level1;
    std::vector<Department> level2;
    // Holds the third level alone at first; the other two are appended after it, and the draws for
    // the members rely on that order.
    std::vector<Department> all;
    std::int64_t id = firstId;
    const std::int64_t total = count - 1;  // the root is the fixture's
    for (std::int64_t i = 0; i < total && i < 10; ++i) {
        level1.push_back(
            writer.department(id++, &root, kDivisions[static_cast<std::size_t>(i)], i + 1));
    }
    // id - firstId is the number of departments written so far. When this loop has work to do,
    // level1 has ten entries, so i = 23 goes under the fourth division as the third region's
    // number 4, with seq 3.
    for (std::int64_t i = 0; id - firstId < total && i < 100; ++i) {
        const auto& parent = level1[static_cast<std::size_t>(i) % level1.size()];
        const std::string name = std::string(kRegions[static_cast<std::size_t>(i / 10) % 10]) +
                                 std::to_string(i % 10 + 1) + "部";
        level2.push_back(writer.department(id++, &parent, name, i / 10 + 1));
    }
    // Deals the rest out over the second level in turn: i = 250 goes under level2[50] as group 251
    // with seq 3.
    for (std::int64_t i = 0; id - firstId < total; ++i) {
        const auto& parent = level2.empty() ? level1[static_cast<std::size_t>(i) % level1.size()]
                                            : level2[static_cast<std::size_t>(i) % level2.size()];
        all.push_back(
            writer.department(id++, &parent, "第" + std::to_string(i + 1) + "组", i / 100 + 1));
    }
    all.insert(all.end(), level2.begin(), level2.end());
    all.insert(all.end(), level1.begin(), level1.end());
    // The root is not in this list, so no generated member lands directly in it.
    for (const auto& department : all) {
        departments.emplace(department.id, department);
    }

    // Counts placements apart from members, because a member placed twice uses up two. Department
    // ids live in the same key and must stay below the placements' range.
    std::int64_t placement = kGeneratedBase;
    for (std::int64_t i = 1; i <= members; ++i) {
        TreeWriter::Member m;
        m.memberId = kGeneratedBase + i;
        m.userUniId = tqDevUserUniId("g" + std::to_string(m.memberId), writer.domain());
        m.name = std::string(random.pick(kSurnames)) + random.pick(kGiven) +
                 (random.below(3) == 0 ? "" : random.pick(kGiven));
        m.mobile = std::to_string(13900000000LL + i);
        m.position = random.pick(kPositions);
        m.registered = random.below(100) < 85 ? 1 : 0;
        m.privateMessage = random.below(100) < 90 ? 1 : 0;
        // One draw is cut into bands: of 100 members 85 get 0, 5 get 1000, 3 get 2000, 2 get 6000,
        // 2 get 1, one gets 2 and the last 2 get 500. countVisible leaves out 2 and 500, so about
        // 3 in 100 are missing from its numbers.
        const auto roll = random.below(100);
        m.visibleFlag = roll < 85   ? 0
                        : roll < 90 ? 1000
                        : roll < 93 ? 2000
                        : roll < 95 ? 6000
                        : roll < 97 ? 1
                        : roll < 98 ? 2
                                    : 500;
        if (random.below(10) == 0) {
            m.posiTags = json::array({random.pick(kPositionTags)}).dump();
            m.busiTags = json::array({random.pick(kBusinessTags)}).dump();
        }
        // Most sit in the groups of the third level.
        const auto where = random.below(100);
        // The first entries of the joined list, this many, are the groups. The conditions also
        // cover small trees: without groups the first 98 in 100 go to the second level, and
        // without that everybody goes to a division, so below() is not called with 0.
        const std::size_t third = all.size() - level1.size() - level2.size();
        const Department& place = where < 90 && third > 0 ? all[random.below(third)]
                                  : where < 98 && !level2.empty()
                                      ? level2[random.below(level2.size())]
                                      : level1[random.below(level1.size())];
        writer.member(m, place);
        writer.placement(++placement, place, m, static_cast<std::int64_t>(random.below(50)) + 1);
        // One member in twenty gets a second node with the same member id under a new struct id;
        // the person's row keeps the path of the first place.
        if (random.below(20) == 0) {
            writer.placement(++placement, all[random.below(all.size())], m,
                             static_cast<std::int64_t>(random.below(50)) + 1);
        }
    }
}

}  // namespace

// Fills the tables for each fixture whose domain names an organisation of the store and skips the
// others. The steps build on one another: departments before members, and the generated tree
// before the fixture's memberships, which may point into it. A failed step that throws ends the
// whole seed.
void TqDevOrgStore::seed(const json& organisations) {
    sqlite3* db = store_.db();
    const std::int64_t time = TqClock::shared().wallMillis();
    if (!organisations.is_array()) {
        return;
    }
    try {
        for (const auto& fixture : organisations) {
            const auto org = store_.organisation(fixture.at("domain").get<std::string>());
            if (!org) {
                continue;
            }
            TqDevStatement entity(
                db,
                "INSERT INTO org_entities (org_id, name, login_name, contact, contact_way, email, "
                "homepage, description, search_unvisible, conf_attr, authority, create_time, "
                "modify_time) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)");
            const json config = fixture.value("config", json{{"FirstScreenTitle", org->name}});
            const json authority = {{"qunChatCapacity", "500"}, {"audioConCapacity", "20"}};
            if (!entity.bind(1, org->orgId)
                     .bind(2, org->name)
                     .bind(3, org->serverName)
                     .bind(4, fixture.value("contact", std::string()))
                     .bind(5, fixture.value("contactWay", std::string()))
                     .bind(6, "contact@" + org->domain)
                     .bind(7, "https://www." + org->domain)
                     .bind(8, fixture.value("description", org->name))
                     .bind(9, std::int64_t{fixture.value("searchUnvisibleMember", 0)})
                     .bind(10, config.dump())
                     .bind(11, authority.dump())
                     .bind(12, time)
                     .bind(13, time)
                     .run()) {
                throw std::runtime_error("entity of " + org->domain);
            }

            TreeWriter writer(db, org->orgId, org->domain, org->name, time);
            // The fixture's departments, parents first.
            const json tree = store_.tree(org->orgId);
            // place() hands out pointers to the values, and root is held across generateTree. A
            // map keeps them valid while entries are added, which a growing vector would not.
            std::map<std::int64_t, Department> departments;
            std::map<std::int64_t, json> pending;
            std::int64_t largest = 0;
            std::int64_t seq = 0;
            for (const auto& node : tree["structs"]) {
                pending.emplace(node["structId"].get<std::int64_t>(), node);
                largest = std::max(largest, node["structId"].get<std::int64_t>());
            }
            // Finds a department, writing it first if it is still pending, and its ancestors
            // before it. Given 5 below 3 below 1, place(5) calls place(3), which calls place(1);
            // the rows follow as 1, 3, 5 with the codes "1", "1-3" and "1-3-5". An id in neither
            // map gives null.
            std::function<const Department*(std::int64_t)> place =
                [&](std::int64_t id) -> const Department* {
                if (auto found = departments.find(id); found != departments.end()) {
                    return &found->second;
                }
                auto it = pending.find(id);
                if (it == pending.end()) {
                    return nullptr;
                }
                // A copy, because the erase destroys the map's own. Erasing before the recursion
                // also ends a circle of parents: the second visit finds nothing, and the
                // department is written as a root.
                const json node = it->second;
                pending.erase(it);
                const Department* parent = place(node["parentId"].get<std::int64_t>());
                return &departments
                            .emplace(id, writer.department(id, parent,
                                                           node["name"].get<std::string>(), ++seq))
                            .first->second;
            };
            // Each call removes at least the entry it was given, so the loop ends. Afterwards
            // place() does nothing but look up.
            while (!pending.empty()) {
                place(pending.begin()->first);
            }
            // The first department without a parent, in the tree's order. It carries the generated
            // tree and takes in members whose department is unknown.
            const Department* root = nullptr;
            for (const auto& node : tree["structs"]) {
                if (node["parentId"] == 0) {
                    root = &departments.at(node["structId"].get<std::int64_t>());
                    break;
                }
            }
            if (fixture.contains("generatedTree") && root) {
                generateTree(writer, *root, largest + 1, fixture["generatedTree"], departments);
            }
            // The fixture's members, where their memberships place them.
            std::int64_t order = 0;
            for (const auto& entry : tree["members"]) {
                const auto userId = entry["userId"].get<std::int64_t>();
                const auto user = store_.userById(userId);
                TreeWriter::Member m;
                m.memberId = userId;
                m.userId = userId;
                m.userUniId = entry["userUniId"].get<std::string>();
                m.name = entry["name"].get<std::string>();
                m.mobile = user ? user->mobile : std::string();
                m.position = entry["title"].get<std::string>();
                const Department* where = place(entry["structId"].get<std::int64_t>());
                // An unknown department falls back to the root; if there is no root either, the
                // person gets no rows.
                if (!where) {
                    where = root;
                }
                if (!where) {
                    continue;
                }
                writer.member(m, *where);
                // User 7 gets the placement 100007. User ids from 100000 on would reach into the
                // range of members without an account.
                writer.placement(kPlacementBase + userId, *where, m, ++order);
                TqDevStatement pay(db,
                                   "INSERT INTO org_pay_accounts (org_id, user_id, pay_account, "
                                   "name, type, balance) VALUES (?,?,?,?,?,?)");
                // Both accounts share this stem and differ in the ending, pa-3-7-1 and pa-3-7-2
                // for user 7 of organisation 3, because pay_account is part of the primary key.
                const std::string prefix =
                    "pa-" + std::to_string(org->orgId) + "-" + std::to_string(userId);
                pay.bind(1, org->orgId)
                    .bind(2, userId)
                    .bind(3, prefix + "-1")
                    .bind(4, std::string("食堂卡"))
                    .bind(5, std::int64_t{1})
                    .bind(6, std::int64_t{32000})
                    .run();
                pay.reset()
                    .bind(1, org->orgId)
                    .bind(2, userId)
                    .bind(3, prefix + "-2")
                    .bind(4, std::string("班车卡"))
                    .bind(5, std::int64_t{2})
                    .bind(6, std::int64_t{1500})
                    .run();
            }
            // Card fixtures: {"userUniId", "card": fields of the person's card,
            // "member": fields added to their member entries on the card}.
            for (const auto& entry : fixture.value("cards", json::array())) {
                json card = entry.value("card", json::object());
                // The member fields travel inside the stored card under one key; card() leaves
                // that key out and cardMemberExtra() returns it. REPLACE lets a later entry for
                // the same person win.
                card["cardMember"] = entry.value("member", json::object());
                TqDevStatement stored(
                    db, "REPLACE INTO org_cards (org_id, user_uni_id, card) VALUES (?,?,?)");
                if (!stored.bind(1, org->orgId)
                         .bind(2, entry.at("userUniId").get<std::string>())
                         .bind(3, card.dump())
                         .run()) {
                    throw std::runtime_error("card of " + entry.at("userUniId").get<std::string>());
                }
            }
            // People of the directory who never log in: {"id", "struct", "name"}
            // with an optional "title", "registered" (1) and "visibleFlag" (0).
            for (const auto& entry : fixture.value("membersWithoutAccount", json::array())) {
                // userId stays 0, which keeps these people out of addDefaultData's search for a
                // user's own departments.
                TreeWriter::Member m;
                // Shares the key of org_members with the user ids above, so it must not equal one
                // of them in this organisation.
                m.memberId = entry.at("id").get<std::int64_t>();
                m.userUniId = tqDevUserUniId("m" + std::to_string(m.memberId), org->domain);
                m.name = entry.at("name").get<std::string>();
                m.position = entry.value("title", std::string());
                m.registered = entry.value("registered", std::int64_t{1});
                m.visibleFlag = entry.value("visibleFlag", std::int64_t{0});
                const Department* where = place(entry.at("struct").get<std::int64_t>());
                // A wrong department is an error here, unlike for members with an account, who
                // fall back to the root.
                if (!where) {
                    throw std::runtime_error("member " + std::to_string(m.memberId) +
                                             " names no department");
                }
                writer.member(m, *where);
                writer.placement(kAccountlessPlacementBase + m.memberId, *where, m, ++order);
            }
        }
    } catch (const std::exception& e) {
        // The engine's reason beside the step that failed.
        throw std::runtime_error(std::string(e.what()) + ": " + sqlite3_errmsg(db));
    }
}
