// The dev server's start as a newcomer meets it: the state it finds, what
// it tells, and a login tried from a second terminal.
#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "Platform/TqFileIO.h"
#include "TqDevStore.h"
#include "support/TqTestHome.h"
#include "testing/TqDevServerProcess.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

void writeFile(const fs::path& file, const std::string& bytes) {
    // The unnamed stream closes at the end of this statement, so the bytes are in the file before
    // the caller opens it. Because of trunc, an empty string leaves a file of length zero.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Opening creates a missing file, which the case of another program's database relies on. The
// ASSERT leaves only this helper, so after a failed open the calling case still runs on.
void sql(const fs::path& file, const char* statements) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, statements, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

class DevServerStateTest : public TqTestHome {
public:  // for the cases' lambdas
    fs::path file() const { return home() / "state.sqlite"; }

    // A database seeded from the demo fixtures, closed again.
    void seeded() {
        std::string error;
        // The returned store is a temporary that dies within this statement, so nothing holds the
        // database open when a case goes on to spoil the file.
        ASSERT_TRUE(TqDevStore::open(file(), TQ_DEVSERVER_FIXTURES, error)) << error;
    }
};

TEST_F(DevServerStateTest, BrokenStateNamesTheFileTheFaultAndTheWayOut) {
    struct Case {
        const char* name;
        std::function<void(DevServerStateTest&)> spoil;
        const char* fault;
    };
    const std::vector<Case> cases = {
        {"random bytes",
         [](DevServerStateTest& t) { writeFile(t.file(), std::string(8192, '\x5a')); },
         "not a database"},
        {"an empty file", [](DevServerStateTest& t) { writeFile(t.file(), ""); },
         "lacks the tables orgs, users, structs, members, sessions"},
        {"overwritten pages",
         [](DevServerStateTest& t) {
             // Opening for both reading and writing keeps the existing bytes, where writing alone
             // would empty the file. The junk covers 4 * 4096 = 16384 bytes from offset 4096 on.
             // The SQLite header in the first 100 bytes survives, so the file still passes for a
             // database and the fault is found deeper in.
             t.seeded();
             std::fstream out(t.file(), std::ios::binary | std::ios::in | std::ios::out);
             out.seekp(4096);
             const std::string junk(4 * 4096, '\x11');
             out.write(junk.data(), static_cast<std::streamsize>(junk.size()));
         },
         "damaged"},
        {"another program's database",
         [](DevServerStateTest& t) { sql(t.file(), "CREATE TABLE notes (text TEXT);"); },
         "lacks the tables"},
        {"no seed",
         [](DevServerStateTest& t) {
             // The tables stay and only their rows go, so the fault told is an empty table and not
             // a missing one.
             t.seeded();
             sql(t.file(), "DELETE FROM members; DELETE FROM users;");
         },
         "users is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one path, so the file of the case before must go first; otherwise the
        // helpers that seed or create tables would meet a spoiled database.
        std::error_code ignored;
        fs::remove(file(), ignored);
        c.spoil(*this);
        std::string error;
        EXPECT_FALSE(TqDevStore::open(file(), TQ_DEVSERVER_FIXTURES, error));
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the message begins with the file's path.
        EXPECT_EQ(error.rfind(file().string() + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.fault), std::string::npos) << error;
        EXPECT_NE(error.find("To start afresh, stop the server and delete that file"),
                  std::string::npos)
            << error;
    }
}

TEST_F(DevServerStateTest, SeededStateOpensAgainWithItsSessions) {
    std::string sessionId;
    {
        // The inner scope closes the first store, so the second open reads what reached the file
        // and shares nothing in memory.
        std::string error;
        auto store = TqDevStore::open(file(), TQ_DEVSERVER_FIXTURES, error);
        ASSERT_TRUE(store) << error;
        sessionId = store->createSession(1001, 20001, tq::Bytes(16, 1), 1);
    }
    std::string error;
    // The fixture path leads nowhere, so this open succeeds only if a database that is already
    // seeded gets by without its fixtures.
    auto store = TqDevStore::open(file(), "/nonexistent/fixtures.json", error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(store->users().size(), 10u);
    EXPECT_TRUE(store->session(sessionId));
}

// A state folder whose database lost a table of an area, or whose CA or
// packet key pair is damaged (clients hold those), stops the start with the
// file, the fault and the way out, however quiet the server is asked to be;
// nothing is made anew behind a client's back.
TEST(DevServerStartTest, DamagedStateOrKeysStopTheStartWithTheFileAndTheWayOut) {
    std::string error;
    const auto seeded = TqDevServerProcess::seededState(TQ_DEVSERVER_FIXTURES, error);
    ASSERT_TRUE(seeded) << error;
    struct Case {
        const char* name;
        std::function<void(const fs::path& state)> spoil;
        std::vector<std::string> told;
        // Null where no comparison is made, as for the dropped table; otherwise a path relative to
        // the state folder.
        const char* untouched;  // a file left as the fault left it
    };
    const std::vector<Case> cases = {
        {"a table of an area dropped",
         [](const fs::path& state) { sql(state / "state.sqlite", "DROP TABLE qun_groups;"); },
         {"state.sqlite: it lacks the table qun_groups", "stop the server and delete that file"},
         nullptr},
        {"the CA overwritten",
         [](const fs::path& state) { writeFile(state / "certs/ca.pem", "not a certificate"); },
         {"certs/ca.pem is damaged", "TQ_CA_FILE", "delete both files"},
         "certs/ca.pem"},
        {"the CA's key gone",
         [](const fs::path& state) { fs::remove(state / "certs/ca-key.pem"); },
         {"certs/ca-key.pem is missing beside", "delete both files"},
         "certs/ca.pem"},
        {"another key beside the packet certificate",
         [](const fs::path& state) {
             // The server's other key is a well-formed key, so only a comparison with the packet
             // certificate can find this fault; a check that the file parses would pass.
             fs::copy_file(state / "certs/server-key.pem", state / "certs/packet-key.pem",
                           fs::copy_options::overwrite_existing);
         },
         {"certs/packet-key.pem is not the key of", "packet-cert.pem", "TQ_SERVER_CERT",
          "delete both files"},
         "certs/packet-cert.pem"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case spoils a full copy of its own, since the seeded folder is shared and damage
        // to it would reach other tests.
        const fs::path folder = tqMakeTempDir("tq-damaged-state-");
        const fs::path state = folder / "state";
        fs::copy(*seeded, state, fs::copy_options::recursive);
        c.spoil(state);
        // Read after the spoiling and before the start, so the later comparison is with the
        // damaged bytes. It fails if the server repairs or replaces the file.
        const auto kept = c.untouched ? tq::readSmallFile(state / c.untouched) : std::nullopt;
        // Passing a state folder makes the server start on the spoiled copy and not on a fresh
        // one.
        TqDevServerProcess server(TqDevServerProcess::Options{{}, {"--quiet"}, state, {}});
        EXPECT_FALSE(server.start(error));
        for (const auto& text : c.told) {
            EXPECT_NE(error.find(text), std::string::npos) << text << "\n" << error;
        }
        if (c.untouched) {
            EXPECT_EQ(tq::readSmallFile(state / c.untouched), kept) << "left as it was";
        }
        fs::remove_all(folder);
    }
}

// What a newcomer does after `make run`: read the banner, try a login from a
// second terminal, watch the server's terminal. Nothing lands in the home folder.
TEST(DevServerStartTest, BannerTellsTheNextStepsAndTryLoginLogsIn) {
    // HOME and the three XDG folders all point into this empty folder, so whatever the server
    // writes to its home shows up in the listing at the end.
    const fs::path home = tqMakeTempDir("tq-newcomer-");
    {
        // A newcomer's first start: the server makes its state.
        TqDevServerProcess server(TqDevServerProcess::Options{
            {},
            {},
            {},
            {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
             "XDG_CACHE_HOME=" + (home / ".cache").string(),
             "XDG_DATA_HOME=" + (home / ".local/share").string()},
            true});
        std::string error;
        ASSERT_TRUE(server.start(error)) << error;
        // Taken before any login, so the texts looked for here belong to the start alone; the log
        // is read again after the logins.
        const std::string banner = server.log();
        for (const char* expected :
             {"devserver/README.md", "13800000001  demo1234  alpha.tuqora.test, beta.tuqora.test",
              "make try-login", " try-login --state-dir ",
              "packet certificate:  TQ_SERVER_CERT="}) {
            EXPECT_NE(banner.find(expected), std::string::npos) << expected << "\n" << banner;
        }
        const json config = server.clientConfig();
        // The client configuration and the server's status must name the same certificate file, or
        // clients would hold a different one from the server's.
        EXPECT_EQ(config["TqPacketCertificateFile"], server.status()["packetCertificateFile"]);
        EXPECT_EQ(fs::path(config["TqPacketCertificateFile"].get<std::string>()).filename(),
                  "packet-cert.pem");

        // The tool is given only the state folder and has to find the server and a demo user from
        // there. Its exit status tells the outcome: 0 for a login, 1 for a refusal.
        std::string output;
        EXPECT_EQ(TqDevServerProcess::runTool(
                      {"try-login", "--state-dir", server.stateDir().string()}, output),
                  0)
            << output;
        for (const char* expected : {"Key handshake (7108)", "Server list (1001103)",
                                     "logged in as user 20001", "/frames"}) {
            EXPECT_NE(output.find(expected), std::string::npos) << expected << "\n" << output;
        }
        // Cleared so that the refusal looked for below can come only from the second run.
        output.clear();
        EXPECT_EQ(TqDevServerProcess::runTool({"try-login", "--state-dir",
                                               server.stateDir().string(), "--password", "nope"},
                                              output),
                  1);
        EXPECT_NE(output.find("refused with state 2"), std::string::npos) << output;

        const std::string log = server.log();
        for (const char* expected :
             {"made a new test CA", "accepted on dir.tls", "request 3106 seq 3 answered",
              "user 20001 logged in to alpha.tuqora.test", "refused with 2"}) {
            EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log;
        }
        // Stopped before the home folder is searched, so anything written while shutting down
        // counts as well.
        EXPECT_EQ(server.stop(), 0);
    }
    std::vector<fs::path> written;
    // The walk also lists directories, so even an empty folder made by the server fails the test.
    for (const auto& entry : fs::recursive_directory_iterator(home)) {
        written.push_back(entry.path());
    }
    // The streamed message is evaluated only when the expectation fails, so front() is not reached
    // on an empty list.
    EXPECT_TRUE(written.empty()) << "the dev server wrote into its home: " << written.front();
    fs::remove_all(home);
}

}  // namespace
