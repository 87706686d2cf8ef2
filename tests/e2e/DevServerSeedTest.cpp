// The state every end-to-end test's dev server starts from: seeded once per
// build of the server and fixture file, then copied.
#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/TqFileIO.h"
#include "testing/TqDevServerProcess.h"

namespace {

namespace fs = std::filesystem;

TEST(DevServerSeedTest, ServersStartFromACopyOfOneSeededState) {
    std::string error;
    const auto seeded = TqDevServerProcess::seededState(TQ_DEVSERVER_FIXTURES, error);
    ASSERT_TRUE(seeded) << error;
    EXPECT_TRUE(fs::exists(*seeded / "state.sqlite"));
    // Asking again gives the same folder, so callers share one seeded state and must not change
    // anything inside it.
    EXPECT_EQ(TqDevServerProcess::seededState(TQ_DEVSERVER_FIXTURES, error), seeded);

    TqDevServerProcess server;
    ASSERT_TRUE(server.start(error)) << error;
    EXPECT_NE(server.stateDir(), *seeded) << "a copy of its own";
    // Equal bytes show that the CA came along with the copy, and the silent log below confirms
    // that the server did not make one itself.
    EXPECT_EQ(tq::readSmallFile(server.caFile()), tq::readSmallFile(*seeded / "certs/ca.pem"));
    EXPECT_EQ(server.log().find("made a new test CA"), std::string::npos) << server.log();
    EXPECT_EQ(server.control("GET", "/users").body["users"].size(), 10u)
        << "13800000001 holds a record in alpha and one in beta";

    // The fifth option starts the server without the seeded copy, so it has to make its own CA:
    // the log says so and the bytes differ.
    TqDevServerProcess fresh(TqDevServerProcess::Options{{}, {}, {}, {}, true});
    ASSERT_TRUE(fresh.start(error)) << error;
    EXPECT_NE(fresh.log().find("made a new test CA"), std::string::npos) << fresh.log();
    EXPECT_NE(tq::readSmallFile(fresh.caFile()), tq::readSmallFile(server.caFile()));
}

}  // namespace
