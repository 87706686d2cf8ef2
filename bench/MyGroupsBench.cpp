// The my-groups page appearing with 2,000 group conversations: the list
// rebuilt from the chat tab's conversations, the table reloaded and every
// group's member count asked of the real group bus over a store holding
// 20,000 member rows, until the last count is in (wall time), beside the
// floor: one grouped count over the same member table on a keyed SQLCipher
// file of the same kind, with the bare sqlite3 calls and the counts put in
// a map. The page shows before the counts come; that time is the counter
// `shown_ms`.
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "BenchAvatarPictures.h"
#include "BenchBusLayers.h"
#include "BenchQtMain.h"
#include "BenchRawSQLCipher.h"
#include "BenchSideBySide.h"
#include "Business/Group/TqGroupBus.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/TqCore.h"
#include "TqDB/Group/TqDBGroup.h"
#include "TqDB/TqPlatform.h"
#include "UI/Contacts/TqContactsServices.h"
#include "UI/Contacts/TqSubMyGroupsViewController.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/Platform/TqQtMainThread.h"

namespace {

constexpr const char* kGroupsDomain = "groups.example";
constexpr const char* kGroupsMe = "u1@groups.example";
constexpr const char* kGroupsKey = "bench-key";
constexpr int kGroups = 2000;
constexpr int kMembersEach = 10;

// Used for the bus layers, the platform and the local organization alike, so all three carry the
// same domain and the same signed-in user.
std::shared_ptr<TqOrganization> groupsOrganization() {
    auto org = TqOrganization::organizationWithDomain(kGroupsDomain);
    TqOrgSession session;
    session.userUniId = kGroupsMe;
    org->setSession(session);
    return org;
}

std::string groupDialog(int i) { return "Qun-" + std::to_string(7000 + i) + "@groups.example"; }

TqModelGroupMember groupMember(int group, int member) {
    TqModelGroupMember m;
    m.dialogId = groupDialog(group);
    m.userUniId = "u" + std::to_string(member + 1) + "@groups.example";
    m.userDomain = kGroupsDomain;
    m.name = "成员" + std::to_string(member);
    m.roleCode = member == 0 ? "QUN-CREATOR" : "QUN-MEMBER";
    m.sequence = member;
    return m;
}

// The chat tab's list: 2,000 group conversations, a third created by the user.
std::vector<TqModelConversation> groupConversations() {
    std::vector<TqModelConversation> list;
    for (int i = 0; i < kGroups; ++i) {
        TqModelConversation c;
        c.dialogId = groupDialog(i);
        c.dialogType = 0;
        c.name = "群组" + std::to_string(i);
        auto group = std::make_shared<TqModelGroup>();
        group->groupId = 7000 + i;
        group->dialogId = c.dialogId;
        group->name = c.name;
        group->mode = 3;
        // True for i = 0, 3, up to 1998, which makes 667 groups the user's own and leaves 1,333 to
        // another creator.
        group->creatorUniId = i % 3 == 0 ? kGroupsMe : "u2@groups.example";
        group->creatorName = i % 3 == 0 ? "张伟" : "王芳";
        c.group = std::move(group);
        list.push_back(std::move(c));
    }
    return list;
}

// The process's objects, as a main makes them first.
struct GroupsCore {
    TqCore core;
};

// The group bus over a store of 2,000 groups of ten members each.
struct GroupsWorld : GroupsCore, tqbench::BusLayers {
    std::unique_ptr<TqGroupBus> bus;
    std::shared_ptr<TqPlatform> platform;
    std::shared_ptr<LocalOrganization> org;

    GroupsWorld() : BusLayers("13800000000", groupsOrganization()) {
        // The bus asks this function for the user's id; it gives the same user whatever string it
        // is passed.
        bus = std::make_unique<TqGroupBus>(*services, *registry, [](const std::string&) {
            return std::optional<std::string>(kGroupsMe);
        });
        // The platform comes from the registry that the bus was also given, so the rows stored
        // through it below are the ones the bus counts.
        platform = registry->createPlatformWithOrg(groupsOrganization());
        platform->afterPlatformLogin();
        org = std::make_shared<LocalOrganization>(groupsOrganization());
        auto* groups = platform->dbWithClass<TqDBGroup>();
        // All 20,000 inserts share one transaction. Without it SQLite would commit every row by
        // itself, and the set-up would take far longer.
        groups->inTransactionCatchException([&](TqDBConnection& db) {
            for (int g = 0; g < kGroups; ++g) {
                for (int m = 0; m < kMembersEach; ++m) {
                    groups->addGroupMember(db, groupMember(g, m));
                }
            }
        });
    }
};

// Made on the first call and kept until the process ends, so the store is filled once, before the
// measured run starts.
GroupsWorld& groupsWorld() {
    static GroupsWorld made;
    return made;
}

// The page's calls: the conversations at once, the counts from the bus.
class GroupsBenchServices final : public TqContactsServices {
public:
    // Holds the bus by reference, so the bus must outlive this object. The one passed in belongs
    // to the static world and does.
    explicit GroupsBenchServices(TqGroupBus& bus) : bus_(bus) {}

    void getOrganizationStructById(std::int64_t, const Org&, StructCallback) override {}
    void childrenOrgStructWithParent(const TqModelOrgStruct&, const Org&,
                                     ChildrenCallback) override {}
    std::int32_t countOrgMembersByStruct(const TqModelOrgStruct&, const Org&,
                                         CountCallback) override {
        return 0;
    }
    void orgStructChainWithOrgStruct(const TqModelOrgStruct&, const Org&, ChainCallback) override {}
    void queryModifiedStruct(const Org&, ModifiedCallback) override {}
    bool isHideOrgMemberCount(const Org&) override { return false; }
    void allContactsWithOrg(const Org&, ContactsCallback) override {}
    // Returns a copy of the list built with this object, so the page's rebuild pays for copying
    // 2,000 conversations but not for making them.
    std::vector<TqModelConversation> currentConversations(const Org&) override {
        return conversations;
    }
    // Passes the request to the real bus and adapts its answer: the bus counts in 64 bits, the
    // page takes 32. The lambda captures this, so the object must live until the answer is in; the
    // benchmark waits for that before it goes on.
    void countGroupMembersByGroups(const std::vector<TqModelGroup>& groups, const Org& org,
                                   MemberCountsCallback cb) override {
        bus_.countGroupMembersByGroups(
            groups, org, [this, cb = std::move(cb)](std::map<std::string, std::int64_t> counts) {
                std::map<std::string, std::int32_t> narrowed;
                for (const auto& [dialogId, count] : counts) {
                    // The source map is walked in key order, so every new entry belongs at the end
                    // and the hint spares a search.
                    narrowed.emplace_hint(narrowed.end(), dialogId,
                                          static_cast<std::int32_t>(count));
                }
                // The size is read before the map is moved into the callback. The sum lets the
                // waiting loop work even if the counts arrive in several parts.
                answered += static_cast<int>(narrowed.size());
                cb(std::move(narrowed));
            });
    }
    void showCardDetail(const Org&, QWidget*, const std::string&, const std::string&,
                        const std::string&, const QRect&) override {}
    void hideCardDetail() override {}
    void openChatWithInfo(const TqOpenConversationEvent&, const Org&) override {}
    TqResImageSource* imageSource() override { return &pictures; }

    std::vector<TqModelConversation> conversations = groupConversations();
    int answered = 0;
    tqbench::NoAvatarPictures pictures;

private:
    TqGroupBus& bus_;
};

// The floor: the member table on a bare keyed connection.
struct GroupsRaw {
    sqlite3* db = nullptr;
    sqlite3_stmt* counts = nullptr;

    GroupsRaw() {
        db = tqbench::openRawSQLCipher(tqbench::benchHome() / "groups-raw.db", kGroupsKey,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        // The table and its index are made with the store's own SQL, so the floor counts over the
        // same schema as the real bus.
        sqlite3_exec(db, TqDBGroup::kCreateMemberSql, nullptr, nullptr, nullptr);
        sqlite3_exec(db, TqDBGroup::kCreateMemberIndexSql, nullptr, nullptr, nullptr);
        sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO groupMember (dialogId, userUniId, userDomain, name, "
                           "roleCode, sequence, status) VALUES (?,?,?,?,?,?,0)",
                           -1, &insert, nullptr);
        for (int g = 0; g < kGroups; ++g) {
            for (int m = 0; m < kMembersEach; ++m) {
                const TqModelGroupMember member = groupMember(g, m);
                // SQLITE_TRANSIENT makes SQLite keep its own copy: bindings survive the reset
                // below, while member dies at the end of each pass. The domain is a constant that
                // never goes away, so it can be bound without a copy.
                sqlite3_bind_text(insert, 1, member.dialogId->c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(insert, 2, member.userUniId->c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(insert, 3, kGroupsDomain, -1, SQLITE_STATIC);
                sqlite3_bind_text(insert, 4, member.name->c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(insert, 5, member.roleCode->c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(insert, 6, member.sequence);
                sqlite3_step(insert);
                sqlite3_reset(insert);
            }
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
        // Prepared once, so a pass pays for running the query and not for parsing it. Every row
        // was inserted with status 0, so the condition drops none and the result is 2,000 rows
        // with a count of 10.
        sqlite3_prepare_v2(db,
                           "select dialogId, count(*) from groupMember where status!=1 "
                           "group by dialogId",
                           -1, &counts, nullptr);
    }
    std::map<std::string, std::int32_t> countAll() {
        std::map<std::string, std::int32_t> out;
        while (sqlite3_step(counts) == SQLITE_ROW) {
            // The column's text is valid only until the next step, so it is copied into the map's
            // string key here.
            out.emplace(reinterpret_cast<const char*>(sqlite3_column_text(counts, 0)),
                        sqlite3_column_int(counts, 1));
        }
        // Rewinds the statement so that the next pass starts again from the first group.
        sqlite3_reset(counts);
        return out;
    }
};

void BM_MyGroupsAppearWithEveryCount(benchmark::State& state) {
    GroupsWorld& world = groupsWorld();
    auto services = std::make_shared<GroupsBenchServices>(*world.bus);
    TqSubMyGroupsViewController page(services);
    page.setSvrOrg(world.org);
    QWidget window;
    window.resize(520, 720);
    page.view()->setParent(&window);
    page.view()->setGeometry(window.rect());
    window.show();
    QCoreApplication::processEvents();
    GroupsRaw raw;

    std::vector<double> shown;
    bool wrong = false;
    tqbench::SideBySide side;
    side.run(
        state,
        [&] {
            const auto start = std::chrono::steady_clock::now();
            // The counter is never set back, so each pass waits for the difference: from 0 to 2000
            // in one pass, then from 2000 to 4000 in the next.
            const int before = services->answered;
            page.btnGroupClicked(tq::contacts::GroupFilter::kAll);
            // Taken before the event loop is turned, so it covers the rebuilt and reloaded list
            // but not the counts that arrive in the loop below.
            shown.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
            // The loop ends only when an entry has come for every group, so the bus must answer
            // for all 2,000.
            while (services->answered - before < kGroups) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            }
            // Looks at the last group listed and expects its 10 members. The flag is only ever
            // raised, so a good pass cannot hide an earlier bad one.
            wrong = wrong || page.memberCountOf(page.currentGroupList().back()) != kMembersEach;
        },
        [&] {
            const auto counts = raw.countAll();
            wrong = wrong || counts.size() != static_cast<std::size_t>(kGroups);
            // Keeps the compiler from dropping the map as unused.
            benchmark::DoNotOptimize(counts);
        });
    if (wrong) {
        state.SkipWithError("a count is wrong");
    }
    std::sort(shown.begin(), shown.end());
    if (!shown.empty()) {
        // The middle value of the sorted times, which a single slow pass hardly moves. With 20
        // passes this is index 10, the eleventh smallest. The check for an empty list avoids
        // reading an element that is not there.
        state.counters["shown_ms"] = shown[shown.size() / 2];
    }
    state.counters["groups"] = kGroups;
    // The statement is finalized first because sqlite3_close refuses to close a connection that
    // still has one.
    sqlite3_finalize(raw.counts);
    sqlite3_close(raw.db);
}
BENCHMARK(BM_MyGroupsAppearWithEveryCount)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return tqbench::qtBenchMain(argc, argv, [] { return TqQtMainExecutor::install(); });
}
