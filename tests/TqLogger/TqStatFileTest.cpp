/*
 * Checks how TqStatFile buffers events, writes them as encrypted records to the day's file, closes
 * that file and reads it back as an upload document. A test builds its file through the fixture,
 * appends events and then waits for the statistics queue, because the writing is not finished when
 * the append call returns. The virtual clock fixes the day in the file names, and the key derived
 * in SetUp serves both the file under test and the helpers. Those helpers decode the record layout
 * on their own, so a mistake shared by the writer and readFile would still show.
 */
#include "TqLogger/TqStatFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <array>
#include <atomic>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <regex>

#include "Platform/TqBase64.h"
#include "Platform/TqClock.h"
#include "Platform/TqExecutor.h"
#include "Platform/TqFileIO.h"
#include "Platform/TqUserDefaults.h"
#include "TqLogger/TqArcFour.h"
#include "support/TqTestHome.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Midday UTC: the same local date in every time zone the tests run in.
constexpr auto kNoon = std::chrono::system_clock::time_point(std::chrono::seconds(1714564800));
constexpr const char* kToday = "2024-05-01";

// The records of a statistics file read by the layout: nine decimal digits
// of the length, then that many bytes under RC4 with the key.
std::vector<std::string> readRecords(const fs::path& file, const std::string& key) {
    // A file that cannot be read counts as empty and gives no records, so callers assert the
    // record count before they index the result.
    const std::string content = tq::readSmallFile(file).value_or("");
    std::vector<std::string> records;
    std::size_t at = 0;
    // The unsigned subtraction cannot wrap: at grows past the content only if a length larger than
    // the rest were accepted, and the check below stops at such a length.
    while (content.size() - at >= 9) {
        // std::stoul throws if the nine bytes do not start with a number, so this reader is for
        // files the test expects to be well formed.
        const std::size_t length = std::stoul(content.substr(at, 9));
        at += 9;
        if (length == 0 || length > content.size() - at) {
            break;
        }
        std::string data = content.substr(at, length);
        // The cipher state is set up anew for each record, since every record starts at the
        // beginning of the key stream. One state carried across records would garble everything
        // after the first.
        std::array<std::int32_t, kTqArcFourStateSize> state{};
        CRYPT_ArcFourSetup(state.data(), reinterpret_cast<const std::uint8_t*>(key.data()),
                           static_cast<std::uint32_t>(key.size()));
        // RC4 is its own inverse, so the call that encrypts also decrypts, in place and without
        // changing the length.
        CRYPT_ArcFourCrypt(state.data(), reinterpret_cast<std::uint8_t*>(data.data()),
                           static_cast<std::uint32_t>(data.size()));
        records.push_back(std::move(data));
        at += length;
    }
    return records;
}

// The events of one record: JSON objects each followed by "\n\0".
std::vector<json> eventsOf(const std::string& record) {
    std::vector<json> events;
    std::size_t at = 0;
    while (at < record.size()) {
        // The explicit length 2 keeps the zero byte in the search text; built from the literal
        // alone, the string would end at the line feed. With a terminator at offset 40, the next
        // event starts at 42.
        const auto end = record.find(std::string("\n\0", 2), at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "record does not end in a line feed and a zero byte";
            break;
        }
        events.push_back(json::parse(record.substr(at, end - at)));
        at = end + 2;
    }
    return events;
}

TqModelStatDataEvent event(int n) {
    return {
        "click" + std::to_string(n), 7, 1000 + n, "u" + std::to_string(n) + "@corp.example", {}};
}

class TqStatFileTest : public TqTestHome {
protected:
    void SetUp() override {
        TqTestHome::SetUp();
        key_ = TqStatFile::deriveKey("native-1", TqUserDefaults::standard());
        // Tests dereference key_ without asking again; a fatal failure here keeps the test body
        // from running.
        ASSERT_TRUE(key_.has_value());
    }

    // Passing std::nullopt builds a file that has no key. The alarm callback holds a pointer to
    // the fixture, so the file must not outlive the test.
    std::unique_ptr<TqStatFile> makeFile(std::optional<std::string> key) {
        return std::make_unique<TqStatFile>(
            std::move(key), folder().string(),
            [] {
                return TqStatFile::Device{"native-1", "601441"};
            },
            [this] { ++alarms_; });
    }

    // The fixture does not create this folder. Some tests take its absence as proof that nothing
    // was written, and those that place files by hand create it first.
    fs::path folder() const { return home() / "StatData"; }
    // The name of the file still being written; closing it drops the ".tmp", which leaves
    // 2024-05-01.txt.
    fs::path today() const { return folder() / (std::string(kToday) + ".txt.tmp"); }

    // Lets the statistics queue finish what it was given.
    static void settle(TqStatFile& file) {
        // The marker task runs after everything posted earlier, provided the queue keeps its
        // order. Waiting here also keeps the promise alive while the task still refers to it.
        std::promise<void> done;
        file.statQueue()->post([&done] { done.set_value(); });
        done.get_future().wait();
    }

    // Closes the day files and answers the paths handed out.
    static std::vector<std::string> collect(TqStatFile& file) {
        std::vector<std::string> paths;
        // The callback writes to a local vector, so the queue has to be settled before the paths
        // are read. Sorting makes the result independent of the order in which files are found.
        file.collectFiles([&paths](const std::string& path) {
            paths.push_back(path);
            return true;
        });
        settle(file);
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    TqScopedVirtualClock clock_{kNoon};
    std::optional<std::string> key_;
    // Atomic because the alarm callback need not run on the test's thread.
    std::atomic<int> alarms_{0};
};

TEST_F(TqStatFileTest, NineteenEventsWriteNothingTheTwentiethWritesOneRecord) {
    auto file = makeFile(key_);
    for (int n = 0; n < 19; ++n) {
        file->appendStatAgentEvent(event(n));
    }
    // Without this wait the check below could pass merely because the queue had not got round to
    // writing yet.
    settle(*file);
    EXPECT_FALSE(fs::exists(today()));

    file->appendStatAgentEvent(event(19));
    settle(*file);
    const auto records = readRecords(today(), *key_);
    ASSERT_EQ(records.size(), 1u);
    // The length field counts the data before encryption, which RC4 keeps.
    EXPECT_EQ(fs::file_size(today()), 9 + records[0].size());
    const auto events = eventsOf(records[0]);
    ASSERT_EQ(events.size(), 20u);
    for (int n = 0; n < 20; ++n) {
        // Comparing whole objects also catches unexpected fields. The domain is never passed
        // separately by event(); it has to come from the user id.
        EXPECT_EQ(events[n], (json{{"type", 7},
                                   {"key", "click" + std::to_string(n)},
                                   {"value", 1000 + n},
                                   {"domain", "corp.example"},
                                   {"userUniId", "u" + std::to_string(n) + "@corp.example"}}));
    }
    EXPECT_TRUE(file->jsonData().empty());
}

TEST_F(TqStatFileTest, AFlushOfAnEmptyBufferWritesNothing) {
    auto file = makeFile(key_);
    file->flush();
    settle(*file);
    EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(TqStatFileTest, WithoutAKeyNoEventIsKeptOrWritten) {
    EXPECT_FALSE(TqStatFile::deriveKey("", TqUserDefaults::standard()).has_value());
    auto file = makeFile(std::nullopt);
    // Twenty-five events exceed the twenty that trigger a write, so both the automatic write and
    // the explicit flush are tried without a key.
    for (int n = 0; n < 25; ++n) {
        file->appendStatAgentEvent(event(n));
    }
    file->flush();
    settle(*file);
    EXPECT_TRUE(file->jsonData().empty());
    EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(TqStatFileTest, TheKeyComesFromTheStoredRandomValueAndTheNativeId) {
    auto& defaults = TqUserDefaults::standard();
    const auto stored = defaults.stringForKey("logger.StoreKey");
    ASSERT_TRUE(stored.has_value());
    // 48 random bytes make 64 base64 characters, as each 3 bytes become 4. SetUp has already
    // derived a key, which is why the value is stored by now.
    EXPECT_EQ(stored->size(), 64u);
    EXPECT_EQ(tq::base64Decode(*stored).value_or(tq::Bytes{}).size(), 48u);
    EXPECT_EQ(key_->size(), 64u);

    EXPECT_EQ(TqStatFile::deriveKey("native-1", defaults), key_);
    EXPECT_NE(TqStatFile::deriveKey("native-2", defaults), key_);
    EXPECT_EQ(defaults.stringForKey("logger.StoreKey"), stored);

    // With the stored value gone, the next derivation has to make a new one, and the same native
    // id then yields a different key.
    defaults.removeObjectForKey("logger.StoreKey");
    const auto fresh = TqStatFile::deriveKey("native-1", defaults);
    EXPECT_NE(defaults.stringForKey("logger.StoreKey"), stored);
    EXPECT_NE(fresh, key_);
}

TEST_F(TqStatFileTest, TwoFlushesReadBackAsOneUploadDocument) {
    auto file = makeFile(key_);
    // The twentieth event writes one record and the flush writes the remaining three as another;
    // the document must join them into 23 events in order.
    for (int n = 0; n < 23; ++n) {
        file->appendStatAgentEvent(event(n));
    }
    file->flush();
    EXPECT_EQ(collect(*file), std::vector<std::string>{(folder() / "2024-05-01.txt").string()});
    EXPECT_FALSE(fs::exists(today()));

    const auto document = file->readFile((folder() / "2024-05-01.txt").string());
    ASSERT_TRUE(document.has_value());
    ASSERT_EQ((*document)["behaviorInfo"].size(), 1u);
    const json& device = (*document)["behaviorInfo"][0];
    EXPECT_EQ(device["clientNativeId"], "native-1");
    EXPECT_EQ(device["osName"], "Mac");
    EXPECT_EQ(device["platformVendor"], "Apple");
    EXPECT_EQ(device["appVersionCode"], "601441");
    // Each part of the version needs at least two digits: 14.05.01 matches, 14.5.1 does not.
    EXPECT_TRUE(std::regex_match(device["osVersion"].get<std::string>(),
                                 std::regex(R"(\d\d+\.\d\d+\.\d\d+)")));
    EXPECT_FALSE(device["platformModel"].get<std::string>().empty());
    ASSERT_EQ(device["data"].size(), 23u);
    for (int n = 0; n < 23; ++n) {
        EXPECT_EQ(device["data"][n]["key"], "click" + std::to_string(n));
    }
}

TEST_F(TqStatFileTest, ClosingAppendsTheWritingFileToAnEarlierClosedOne) {
    auto file = makeFile(key_);
    for (int n = 0; n < 20; ++n) {
        file->appendStatAgentEvent(event(n));
    }
    collect(*file);  // 2024-05-01.txt now holds the first record
    for (int n = 20; n < 40; ++n) {
        file->appendStatAgentEvent(event(n));
    }
    settle(*file);
    ASSERT_TRUE(fs::exists(today()));
    // A foreign file in the folder must not be handed out as a statistics file, so collect still
    // answers a single path.
    std::ofstream(folder() / ".DS_Store") << "x";

    EXPECT_EQ(collect(*file), std::vector<std::string>{(folder() / "2024-05-01.txt").string()});
    EXPECT_FALSE(fs::exists(today()));
    const auto records = readRecords(folder() / "2024-05-01.txt", *key_);
    ASSERT_EQ(records.size(), 2u);
    // The second record starts with click20, which shows that the new data went behind the old and
    // not in front of it.
    EXPECT_EQ(eventsOf(records[1]).front()["key"], "click20");
}

TEST_F(TqStatFileTest, AFullDiskLeavesTheWritingAndTheClosedFileAsTheyWere) {
    const fs::path closed = folder() / (std::string(kToday) + ".txt");  // by an earlier upload
    const std::string closedBefore(600, 'c');
    const std::string writingBefore(600, 'w');
    fs::create_directories(folder());
    std::ofstream(closed, std::ios::binary) << closedBefore;
    std::ofstream(today(), std::ios::binary) << writingBefore;
    // Runs in a forked process, so the size limit does not reach the other tests. With SIGXFSZ
    // ignored, a write past the limit fails with an error instead of ending the process.
    auto child = [&] {
        // Files may hold 700 bytes: a record after 600 does not fit, and
        // neither does the writing file after the closed one.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{700, 700};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto file = makeFile(key_);
        for (int n = 0; n < 20; ++n) {
            file->appendStatAgentEvent(event(n));
        }
        settle(*file);
        collect(*file);
        // Leaves without destructors or exit handlers, so the child does not tear down the fixture
        // and the parent can inspect the files.
        std::_Exit(0);
    };
    // The child is forked: no other thread may be inside a lock then (the
    // settings store writes the key's random value behind), or the child
    // waits for it for ever.
    TqUserDefaults::standard().synchronize();
    ASSERT_TRUE(TqExecutor::waitForIdle(std::chrono::seconds(10)));
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(tq::readSmallFile(today()), writingBefore);
    EXPECT_EQ(tq::readSmallFile(closed), closedBefore);
}

TEST_F(TqStatFileTest, DamagedFilesReadEveryWholeRecordAndStopCleanly) {
    auto file = makeFile(key_);
    for (int n = 0; n < 40; ++n) {
        file->appendStatAgentEvent(event(n));
    }
    collect(*file);
    const fs::path closed = folder() / "2024-05-01.txt";
    const std::string whole = tq::readSmallFile(closed).value();
    // Offset of the second record's length field: nine digits plus the first record's data. A
    // first length of 000001800 would give 1809.
    const std::size_t first = 9 + std::stoul(whole.substr(0, 9));

    struct Case {
        const char* name;
        std::string content;
        std::size_t events;
    };
    // Nine characters replace nine in each damaged copy, so only the length field changes and all
    // other bytes keep their place.
    std::string badLength = whole;
    badLength.replace(first, 9, "00000x123");
    std::string zeroLength = whole;
    zeroLength.replace(first, 9, "000000000");
    std::string tooLong = whole;
    tooLong.replace(first, 9, "999999999");
    // Events of whole records before the damage must survive: 20 when the second record is hit, 40
    // when only the tail is. "garbage!!" is exactly nine bytes long, so it is taken for a length
    // field and has to be refused there. Four stray bytes still give a document, only without
    // events.
    const Case cases[] = {
        {"whole", whole, 40},
        {"cut inside the second record", whole.substr(0, first + 20), 20},
        {"cut inside the second length", whole.substr(0, first + 4), 20},
        {"damaged second length", badLength, 20},
        {"zero second length", zeroLength, 20},
        {"second length past the end", tooLong, 20},
        {"fewer than nine bytes", "0000", 0},
        {"trailing garbage", whole + "garbage!!", 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(tq::writeFileAtomically(closed, c.content));
        const auto document = file->readFile(closed.string());
        ASSERT_TRUE(document.has_value());
        EXPECT_EQ((*document)["behaviorInfo"][0]["data"].size(), c.events);
    }
    // Nothing at all: no document, and the file stays for later runs.
    ASSERT_TRUE(tq::writeFileAtomically(closed, ""));
    EXPECT_FALSE(file->readFile(closed.string()).has_value());
    EXPECT_FALSE(file->readFile((folder() / "missing.txt").string()).has_value());
}

TEST_F(TqStatFileTest, AFileGrownPastTheLimitAsksForAnUploadAtEveryFlush) {
    auto file = makeFile(key_);
    // The file is filled to 100 bytes below 4194304, so a single record of twenty events carries
    // it over the limit.
    fs::create_directories(folder());
    { std::ofstream(today()) << std::string(4194304 - 100, 'x'); }
    for (int n = 0; n < 20; ++n) {
        file->appendStatAgentEvent(event(n));
    }
    settle(*file);
    EXPECT_EQ(alarms_.load(), 1);
    file->appendStatAgentEvent(event(99));
    file->flush();
    settle(*file);
    // One more event and a flush raise the alarm again, so it follows each flush of an oversized
    // file and not just the first crossing.
    EXPECT_EQ(alarms_.load(), 2);
}

TEST_F(TqStatFileTest, TheDomainIsTheTextAfterTheLastAt) {
    const std::pair<const char*, const char*> cases[] = {
        {"alice@corp.example", "corp.example"},
        {"a@b@corp.example", "corp.example"},
        {"alice", ""},
        {"alice@", ""},
        {"", ""},
    };
    for (const auto& [user, domain] : cases) {
        EXPECT_EQ(TqModelStatDataEvent::domainFromUserUniId(user), domain) << user;
    }
}

TEST_F(TqStatFileTest, TextThatIsNotUtf8IsWrittenReadably) {
    auto file = makeFile(key_);
    TqModelStatDataEvent bad = event(0);
    // The byte C3 opens a two-byte UTF-8 sequence that never continues. It must come back as the
    // replacement character U+FFFD, whose bytes are EF BF BD, with the text before it kept.
    bad.key = std::string("caf\xC3", 4);
    file->appendStatAgentEvent(bad);
    file->flush();
    collect(*file);
    const auto document = file->readFile((folder() / "2024-05-01.txt").string());
    ASSERT_TRUE(document.has_value());
    ASSERT_EQ((*document)["behaviorInfo"][0]["data"].size(), 1u);
    EXPECT_EQ((*document)["behaviorInfo"][0]["data"][0]["key"], "caf\xEF\xBF\xBD");
}

}  // namespace
