// Opening a department of a 20,000-member organisation from the local store
// through the organisation bus (goal: the first completion within 5 ms):
//
//   BM_OpenDepartmentOurs       childrenOrgStructWithParent on a fresh
//                               department of 20 members, from the call to
//                               its completion on the main queue: the hop to
//                               the service queue, the two reads on the
//                               store's read queue, the hop to the main queue
//   BM_OpenDepartmentRawSQLCipher  the same two statements on a bare keyed
//                               connection to the same file, prepared once,
//                               every column of every row read on the
//                               calling thread
//
// The tree (50 divisions of 20 departments of 20 members) is stored through
// the store's default-data sequence before timing.
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "BenchHome.h"
#include "BenchRawSQLCipher.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqOrgBus.h"
#include "Platform/TqExecutor.h"
#include "Platform/TqUserDefaults.h"
#include "TqDB/Base/TqDBCipherKey.h"
#include "TqDB/Org/TqDBOrg.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqResponseRegistry.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Base/TqServiceTransport.h"
#include "TqProtocol/ProtocolNotify/TqPtclNotifyDispatch.h"
#include "TqProtocol/TqServicesRegistration.h"

namespace {

// The three counts multiply to 20,000 members. With the root, 50 divisions and 1,000 departments
// the tree has 21,051 nodes, since each member has a node of its own.
constexpr const char* kDomain = "bench.tuqora.test";
constexpr std::int64_t kOrgId = 1009;
constexpr int kDivisions = 50;
constexpr int kDepartments = 20;
constexpr int kMembers = 20;

// Opening a fresh department reaches no server.
class NoTransport final : public TqServiceTransport {
public:
    // The refusals here and below are immediate: a false result means that nothing was taken, and
    // the response blocks are dropped without being called.
    bool addRoute(std::shared_ptr<TqOrganization>) override { return false; }
    std::shared_ptr<TqOrganization> findOrganization(const std::string&) override {
        return nullptr;
    }
    void removeOrganization(const std::string&) override {}
    bool sendPackage(std::shared_ptr<TqRequestPackage>, const std::shared_ptr<TqOrganization>&,
                     TqResponseBlock) override {
        return false;
    }
    bool sendShortSessionPackage(std::shared_ptr<TqRequestPackage>,
                                 const std::shared_ptr<TqOrganization>&, TqResponseBlock) override {
        return false;
    }
    void closeSessionSocket(const std::string&) override {}
    // Returns a function that does nothing rather than an empty std::function, which would throw
    // when called.
    std::function<void()> detachSessionSocket(const std::string&) override {
        return [] {};
    }
    void setSessionSocketUserExitState(bool, const std::string&) override {}
};

// The declaration order matters for teardown. The bus is declared last and so destroyed first,
// before the services and the platform manager it was given by reference; the dispatch likewise
// goes before the registry.
struct Fixture {
    std::shared_ptr<NoTransport> transport = std::make_shared<NoTransport>();
    TqResponseRegistry registry;
    std::unique_ptr<TqPtclNotifyDispatch> dispatch;
    std::unique_ptr<TqServiceManager> services;
    std::unique_ptr<TqPlatMgr> platMgr;
    std::shared_ptr<TqPlatform> platform;
    std::shared_ptr<LocalOrganization> org;
    std::unique_ptr<TqOrgBus> bus;
    TqModelOrgStruct department;

    Fixture() {
        const auto home = tqbench::benchHome();
        // Completions need a main queue with a thread of its own, because the benchmark thread
        // blocks while it waits for them and could not run them.
        TqMainThread::install(std::make_shared<TqSerialQueue>("bench-main"));
        // Each object is built from the ones before it: the dispatch from transport and registry,
        // the service manager from transport and dispatch, and the services are registered once
        // the manager exists.
        dispatch = std::make_unique<TqPtclNotifyDispatch>(transport, registry);
        services = std::make_unique<TqServiceManager>(transport, *dispatch);
        tqRegisterServices(*services);
        platMgr = std::make_unique<TqPlatMgr>(TqUserDefaults::standard(),
                                              (home / ".local/share").string());
        platMgr->setLoginMobile("13800000001");
        auto profile = TqOrganization::organizationWithDomain(kDomain);
        // The same id is written into the nodes and members of storeTree.
        profile->updateInfo([](TqOrgServerInfo& info) { info.orgId = kOrgId; });
        TqOrgSession session;
        session.userUniId = "u1";
        profile->setSession(session);
        org = std::make_shared<LocalOrganization>(profile);
        platform = platMgr->createPlatformWithOrg(profile);
        platform->afterPlatformLogin();
        storeTree(*platform->dbWithClass<TqDBOrg>());
        // Made last, when the services are registered and the tree is stored.
        bus = std::make_unique<TqOrgBus>(*services, *platMgr);
    }

    // Ids are handed out depth first: 1 is the root, 2 the first division, 3 to 22 its
    // departments, 23 the second division, and so on up to 1051.
    void storeTree(TqDBOrg& table) {
        std::vector<TqModelOrgStruct> nodes;
        std::vector<TqModelOrgMember> members;
        const auto node = [&](std::int64_t id, std::int64_t parent, std::string code,
                              std::string path, std::int32_t type, std::int64_t member) {
            TqModelOrgStruct n;
            n.structId = id;
            n.orgId = kOrgId;
            n.parentId = parent;
            n.code = std::move(code);
            n.path = std::move(path);
            // Copies the field, as the parameter has just been moved from. A member's node gets an
            // empty path and therefore an empty name.
            n.name = n.path;
            n.type = type;
            n.orgMemberId = member;
            // Sorting by seq therefore gives the order of creation.
            n.seq = id;
            nodes.push_back(std::move(n));
        };
        node(1, 0, "1", "总部", 0, 0);
        std::int64_t next = 2;
        std::int64_t memberId = 1;
        for (int d = 0; d < kDivisions; ++d) {
            const std::int64_t division = next++;
            const std::string divisionCode = "1-" + std::to_string(division);
            node(division, 1, divisionCode, "总部-事业部" + std::to_string(d), 0, 0);
            for (int p = 0; p < kDepartments; ++p) {
                const std::int64_t id = next++;
                // The code is the chain of ids from the root; the first department has "1-2-3".
                const std::string code = divisionCode + "-" + std::to_string(id);
                node(id, division, code,
                     "总部-事业部" + std::to_string(d) + "-部门" + std::to_string(p), 0, 0);
                // memberId runs on across the departments, from 1 to 20,000, and does not start
                // again for each of them.
                for (int m = 0; m < kMembers; ++m, ++memberId) {
                    TqModelOrgMember member;
                    member.memberId = memberId;
                    member.orgId = kOrgId;
                    member.userUniId = "u" + std::to_string(memberId);
                    member.name = "张伟" + std::to_string(memberId);
                    // Has to follow the assignment of the name, since the call takes no argument.
                    member.computePinyin();
                    members.push_back(std::move(member));
                    // Type 1 marks a member's node. Its ids start at 1,000,001, well clear of the
                    // departments' ids, and it carries its department's code, so within one
                    // department a sort by code leaves the order to seq.
                    node(1000000 + memberId, id, code, std::string(), 1, memberId);
                }
            }
        }
        table.storeOrgDefaultData({}, nodes, members);
        // Node 3 is the first department of the first division, with members 1 to 20.
        department = *table.getOrganizationStructById(3);
        // The copy above was read before this update, so the flag is cleared twice, in the store
        // and in the copy handed to the bus. Either one left set would no longer describe a fresh
        // department.
        table.updateModifiedFlagWithStructId(3, false);
        department.needRefresh = 0;
    }
};

// Whichever benchmark runs first builds the fixture, before its timed loop starts. Both then use
// the same store file.
Fixture& fixture() {
    static Fixture made;
    return made;
}

void BM_OpenDepartmentOurs(benchmark::State& state) {
    auto& f = fixture();
    std::size_t rows = 0;
    for (auto _ : state) {
        // A promise can be fulfilled once, so each pass needs its own. The completion holds it by
        // reference, which works because the pass does not end before the value has arrived.
        std::promise<std::size_t> shown;
        f.bus->childrenOrgStructWithParent(f.department, f.org,
                                           [&shown](auto members, auto nodes, std::int32_t, auto) {
                                               shown.set_value(members.size() + nodes.size());
                                           });
        // Blocks until the completion has run. The department has 20 members and no departments
        // below it, so the count is 20.
        rows = shown.get_future().get();
    }
    state.counters["rows"] = static_cast<double>(rows);
}
// The work happens on other threads, whose CPU time does not show in that of the waiting thread;
// only wall time covers it.
BENCHMARK(BM_OpenDepartmentOurs)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Every column of every row, as plain values.
std::size_t readAll(sqlite3_stmt* statement) {
    std::size_t rows = 0;
    std::size_t bytes = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
            if (sqlite3_column_type(statement, c) == SQLITE_TEXT) {
                // The text is fetched before its byte count, so that the count belongs to the
                // UTF-8 form just returned.
                const auto* text = sqlite3_column_text(statement, c);
                bytes += std::string(reinterpret_cast<const char*>(text),
                                     static_cast<std::size_t>(sqlite3_column_bytes(statement, c)))
                             .size();
            } else {
                // NULL reads as 0. The sum has no meaning of its own; it makes use of every value,
                // so that reading them cannot be optimised away.
                bytes += static_cast<std::size_t>(sqlite3_column_int64(statement, c) != 0);
            }
        }
    }
    benchmark::DoNotOptimize(bytes);
    // SQLite refuses new bindings on a statement that was stepped and not reset, so the next pass
    // depends on this.
    sqlite3_reset(statement);
    return rows;
}

void BM_OpenDepartmentRawSQLCipher(benchmark::State& state) {
    // Comes first because the connection is opened read-only, which does not create a file: the
    // fixture has to have stored the tree already.
    auto& f = fixture();
    const auto path = f.platform->databasePath();
    auto key = TqDBCipherKey::rawKeyForFile(path, f.platform->getDBCryptKey());
    sqlite3* db = tqbench::openRawSQLCipher(path, *key, SQLITE_OPEN_READONLY, false);
    sqlite3_stmt* members = nullptr;
    sqlite3_stmt* departments = nullptr;
    // Joins the member nodes of one parent with their member rows. Bound with 2 as its limit, the
    // visibility test passes NULL, values below 2 and values from 1000 up; 5 is left out and 1000
    // is kept.
    sqlite3_prepare_v2(db,
                       "SELECT ALL * FROM organizationTree a INNER JOIN organizationMember b ON "
                       "a.memberId = b.memberId WHERE a.parentId = ? and a.type = ? and "
                       "(b.visibleFlag is null or b.visibleFlag < ? or b.visibleFlag >=1000) "
                       "ORDER BY a.code ASC, a.seq ASC, b.pinyinOfName ASC",
                       -1, &members, nullptr);
    // The sub-departments of the same parent, none for this one; running the query is still part
    // of opening a department.
    sqlite3_prepare_v2(db,
                       "SELECT ALL * FROM organizationTree WHERE parentId = ? and type = ? ORDER "
                       "BY seq ASC",
                       -1, &departments, nullptr);
    std::size_t rows = 0;
    for (auto _ : state) {
        // The second value picks the node type: 1 for member entries here, 0 for departments
        // below. Binding is timed, as it belongs to each opening.
        sqlite3_bind_int64(members, 1, f.department.structId);
        sqlite3_bind_int64(members, 2, 1);
        sqlite3_bind_int64(members, 3, 2);
        sqlite3_bind_int64(departments, 1, f.department.structId);
        sqlite3_bind_int64(departments, 2, 0);
        rows = readAll(members) + readAll(departments);
    }
    // Shown by both benchmarks, so a differing row count would reveal that they did not read the
    // same thing.
    state.counters["rows"] = static_cast<double>(rows);
    // Statements go before the connection: sqlite3_close refuses to close while one of them is
    // left.
    sqlite3_finalize(members);
    sqlite3_finalize(departments);
    sqlite3_close(db);
}
BENCHMARK(BM_OpenDepartmentRawSQLCipher)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
