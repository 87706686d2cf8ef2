/*
 * Runs the settings store against a real file in a test home folder. Most tests write through one
 * store, then open a second one on the same path, so what they compare has been through the disk
 * and not just through memory. The others cover conversion between kinds, concurrent writers, a
 * damaged file and the location of the shared store.
 */
#include "Platform/TqUserDefaults.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/TqTestHome.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

class TqUserDefaultsTest : public TqTestHome {
protected:
    fs::path file() const { return home() / "store" / "settings.json"; }
};

TEST_F(TqUserDefaultsTest, ValuesOfEveryKindSurviveARestart) {
    const tq::Bytes data{0, 1, 2, 0xFF, 0x80};
    {
        TqUserDefaults store(file());
        store.setString("s", "文字");
        // This is -(2^53 + 1), which a double cannot hold. A store that passed integers through
        // double would give back a value ending in 992.
        store.setInteger("i", -9007199254740993LL);
        store.setDouble("d", 2.5);
        store.setBool("b", true);
        store.setData("data", data);
        store.setObject("array", json::array({1, "two", json::binary({9, 8})}));
        store.setObject("dict", {{"k", {{"nested", 1}}}});
        store.setString("gone", "x");
        store.removeObjectForKey("gone");
    }
    // The first store went out of scope above, so these values can come only from the file.
    TqUserDefaults store(file());
    EXPECT_EQ(store.stringForKey("s"), "文字");
    EXPECT_EQ(store.integerForKey("i"), -9007199254740993LL);
    EXPECT_EQ(store.doubleForKey("d"), 2.5);
    EXPECT_TRUE(store.boolForKey("b"));
    EXPECT_EQ(store.dataForKey("data"), data);
    EXPECT_EQ(store.objectForKey("array")[2], json::binary({9, 8}));
    EXPECT_EQ(store.objectForKey("dict")["k"]["nested"], 1);
    EXPECT_FALSE(store.hasKey("gone"));
    EXPECT_FALSE(store.stringForKey("missing").has_value());
    EXPECT_EQ(store.integerForKey("missing"), 0);
}

TEST_F(TqUserDefaultsTest, ReadersConvertBetweenKindsAsTheSettingsDo) {
    TqUserDefaults store(file());
    store.setString("n", "42");
    store.setInteger("m", 7);
    store.setString("yes", "YES");
    EXPECT_EQ(store.integerForKey("n"), 42);
    EXPECT_EQ(store.stringForKey("m"), "7");
    EXPECT_TRUE(store.boolForKey("yes"));
    EXPECT_TRUE(store.boolForKey("m"));
    // The text "42" converts to a number but is not offered as bytes.
    EXPECT_FALSE(store.dataForKey("n").has_value());
}

TEST_F(TqUserDefaultsTest, WritesFromManyThreadsAllPersist) {
    {
        TqUserDefaults store(file());
        std::vector<std::thread> writers;
        for (int t = 0; t < 8; ++t) {
            writers.emplace_back([&store, t] {
                for (int i = 0; i < 100; ++i) {
                    // Gives 800 distinct keys, each with its own value: thread 3 at step 7 writes
                    // 3007 under k3_7. A lost or misplaced write shows up as a wrong number.
                    store.setInteger("k" + std::to_string(t) + "_" + std::to_string(i),
                                     t * 1000 + i);
                }
            });
        }
        for (auto& writer : writers) {
            writer.join();
        }
    }
    TqUserDefaults reopened(file());
    for (int t = 0; t < 8; ++t) {
        for (int i = 0; i < 100; ++i) {
            ASSERT_EQ(reopened.integerForKey("k" + std::to_string(t) + "_" + std::to_string(i)),
                      t * 1000 + i);
        }
    }
    // Only the file itself is left: no temporary files.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(file().parent_path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST_F(TqUserDefaultsTest, ATruncatedFileIsSetAsideAndTheStoreStartsEmpty) {
    {
        TqUserDefaults store(file());
        store.setString("a", std::string(200, 'x'));
    }
    // The value alone has 200 characters, so 40 bytes keep only the start of the file.
    fs::resize_file(file(), 40);
    TqUserDefaults store(file());
    EXPECT_FALSE(store.hasKey("a"));
    bool setAside = false;
    for (const auto& entry : fs::directory_iterator(file().parent_path())) {
        // rfind with position 0 can match only at the start, which makes it a prefix test. The
        // rest of the name is left open.
        setAside |= entry.path().filename().string().rfind("settings.json.corrupt-", 0) == 0;
    }
    EXPECT_TRUE(setAside);
    store.setString("b", "new");
    EXPECT_TRUE(store.synchronize());
    // A second store reads the file while the first is still alive, so the result depends on
    // synchronize() having written it.
    EXPECT_EQ(TqUserDefaults(file()).stringForKey("b"), "new");
}

TEST_F(TqUserDefaultsTest, StandardStoreLivesInTheXdgConfigFolder) {
    auto& store = TqUserDefaults::standard();
    EXPECT_EQ(store.file(), home() / ".config/Tuqora/settings.json");
    store.setBool("flag", true);
    EXPECT_TRUE(store.synchronize());
    EXPECT_TRUE(fs::exists(home() / ".config/Tuqora/settings.json"));
    // The mask keeps the group's read, write and execute bits, and one of them being set fails the
    // test.
    EXPECT_EQ(fs::status(store.file()).permissions() & fs::perms::group_all, fs::perms::none);
}

}  // namespace
