/*
 * Runs a TqDayFileWriter on real folders below a fresh home and reads the results back as blocks
 * and lines. Most tests set a virtual clock before building the writer, write records, call
 * flushSync() and then inspect the day file. drain() is the weaker wait: it returns even while the
 * file queue is blocked, so tests use it to have lines taken into the buffer without a write-out.
 * Two tests kill a child process so that just its buffer file survives, then build a new writer on
 * the same folders to recover it. The others block the file queue, move the clock or limit the
 * file size to reach the fallback paths.
 */
#include "TqLogger/TqDayFileWriter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "Platform/TqClock.h"
#include "TqLogFileFixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// record() and lineText() belong together: tag, file name, function and line number stand as
// literals in both, and the tests compare whole lines, so a change to one needs the same change to
// the other.
class TqDayFileWriterTest : public TqLogFileFixture {
protected:
    // The third value is the stem of the names the tests look for: log_20240501.xlog in the log
    // folder and log.mmap2 in the cache folder.
    TqDayFileWriter::Options options() const { return {logDir(), cacheDir(), "log"}; }

    static TqLogRecord record(std::int32_t level = kTqKitInfo) {
        TqLogRecord r;
        r.level = level;
        r.tag = "Test";
        r.fileName = "t.cpp";
        r.funcName = "f";
        r.line = 1;
        // Without a time the second pair of brackets in the line stays empty, so lineText() need
        // not predict a timestamp.
        r.hasTime = false;
        r.pid = ::getpid();
        // This is the calling thread's id. On the main thread it equals the pid and so maintid; in
        // the worker threads of the load test it differs.
        r.tid = threadId();
        r.maintid = r.pid;
        return r;
    }
    // Fits an info record written on the main thread of this process. With pid 4711 the message
    // "first" gives "[I][][4711, 4711*][Test][t.cpp, f, 1][first"; the bracket before the message
    // has no closing partner.
    static std::string lineText(const std::string& message) {
        return "[I][][" + pid() + ", " + pid() + "*][Test][t.cpp, f, 1][" + message;
    }

    // Sets access and modification time to whole seconds, without following a symbolic link. A
    // failed ASSERT_EQ leaves just this helper: the test is marked as failed, but its body runs
    // on.
    static void setModified(const fs::path& path, std::chrono::system_clock::time_point when) {
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
        timeval times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
        ASSERT_EQ(::lutimes(path.c_str(), times), 0) << path;
    }
    // Replaces any earlier content. Creating a file also renews the modification time of its
    // folder, so a folder's age has to be set after the last touch() inside it.
    static void touch(const fs::path& path, const std::string& content = "old") {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
};

TEST_F(TqDayFileWriterTest, BlocksCarryHeaderFieldsSequenceHoursAndTailer) {
    TqScopedVirtualClock clock(local(2024, 5, 1, 13, 59, 58));
    TqDayFileWriter writer(options());
    writer.write(record(), "first");
    // The line must be taken in while the clock still reads 13:59:58; otherwise the block could
    // begin at 14 and the two hours would not differ.
    writer.drain();
    clock->advance(3s);  // the block began at 13 and closes at 14
    writer.flushSync();
    writer.write(record(), "second");
    writer.flushSync();
    writer.flushSync();  // nothing new: no empty block

    const auto result = readDay("20240501");
    ASSERT_EQ(result.blocks.size(), 2u);
    const auto& first = result.blocks[0];
    EXPECT_EQ(first.magic, 9);
    // Sequence numbers start at 1 and go up by one per block. The flush with nothing new must not
    // use up a number or add a block.
    EXPECT_EQ(first.seq, 1);
    EXPECT_EQ(first.beginHour, 13);
    EXPECT_EQ(first.endHour, 14);
    EXPECT_TRUE(first.keyIsZero);
    EXPECT_EQ(result.blocks[1].seq, 2);
    EXPECT_EQ(result.blocks[1].beginHour, 14);

    const auto lines = result.lines();
    // Nine start lines precede the first caller's line. Stopping here on a shorter result keeps
    // the fixed indexes below within the vector.
    ASSERT_GE(lines.size(), 9u);
    EXPECT_TRUE(lines[0].starts_with("^^^^^^^^^^")) << lines[0];
    EXPECT_NE(lines[0].find("^^^^^^^^^^[" + pid() + ","), std::string::npos) << lines[0];
    // The stamp shows the time before the clock was advanced, in the fixture's zone of UTC+8.
    EXPECT_TRUE(lines[0].ends_with(" +0800 13:59:58]")) << lines[0];
    EXPECT_EQ(lines[1], "del time out files time: 0");
    EXPECT_EQ(lines[2], "get mmap time: 0");
    EXPECT_TRUE(lines[3].starts_with("LOG_URL: "));
    EXPECT_TRUE(lines[4].starts_with("LOG_PATH: "));
    EXPECT_TRUE(lines[5].starts_with("LOG_REVISION: "));
    EXPECT_TRUE(lines[6].starts_with("LOG_BUILD_TIME: "));
    EXPECT_TRUE(lines[7].starts_with("LOG_BUILD_JOB: "));
    EXPECT_EQ(lines[8], "log writer mode:0, mmap:1");
    // prefixed() drops the start lines, as they lack the "[X]" level letter in front, and leaves
    // the callers' lines from both blocks in order.
    EXPECT_EQ(prefixed(lines), (std::vector<std::string>{lineText("first"), lineText("second")}));
    EXPECT_TRUE(writer.usesMmap());
}

TEST_F(TqDayFileWriterTest, CloseWritesTheClosingLineAndEmptiesTheBufferFile) {
    TqScopedVirtualClock clock(local(2024, 5, 1, 9, 0, 0));
    {
        // No flush is called on this writer. Its destruction at the end of the scope has to bring
        // the line into the day file and add the closing line after it.
        TqDayFileWriter writer(options());
        writer.write(record(), "last words");
    }
    const auto lines = readDay("20240501").lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], lineText("last words"));
    EXPECT_TRUE(lines.back().starts_with("$$$$$$$$$$"));
    EXPECT_TRUE(lines.back().ends_with("+0800 09:00:00]"));
    std::ifstream mmap(cacheDir() / "log.mmap2", std::ios::binary);
    // The buffer file keeps its size after a clean close but holds nothing except zero bytes,
    // which the reader must take as no blocks at all.
    const std::string content{std::istreambuf_iterator<char>(mmap), {}};
    EXPECT_FALSE(content.empty());
    EXPECT_EQ(content.find_first_not_of('\0'), std::string::npos);
    EXPECT_TRUE(read(cacheDir() / "log.mmap2").blocks.empty());

    // A clean close leaves nothing for the next start to recover.
    TqDayFileWriter next(options());
    next.flushSync();
    EXPECT_EQ(readDay("20240501").text().find("begin of mmap"), std::string::npos);
}

// EXPECT_EXIT runs its statement in a child process, so the writer that dies is not ours, while
// the folders are shared. SIGKILL cannot be caught: no destructor runs, and what is left is what
// the buffer file already held.
TEST_F(TqDayFileWriterTest, LinesOfAKilledRunComeBackBetweenTheMmapLines) {
    const fs::path folder = logDir();
    // The child logs, has part of it compressed, logs more and is killed
    // before anything reaches a day file.
    EXPECT_EXIT(
        {
            TqDayFileWriter writer(options());
            for (int n = 0; n < 50; ++n) {
                // The drain() after this loop gets these fifty lines compressed. The hold that
                // follows it keeps the next fifty from being compressed as well, so the buffer
                // file ends up with both forms.
                writer.write(record(), "compressed " + std::to_string(n));
            }
            writer.drain();
            writer.holdCompressionForTesting(true);
            for (int n = 0; n < 50; ++n) {
                writer.write(record(), "staged " + std::to_string(n));
            }
            ::kill(::getpid(), SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    // Recovery must keep the order of writing: all compressed lines, then all staged ones.
    std::vector<std::string> expected;
    for (int n = 0; n < 50; ++n) {
        expected.push_back(lineText("compressed " + std::to_string(n)));
    }
    for (int n = 0; n < 50; ++n) {
        expected.push_back(lineText("staged " + std::to_string(n)));
    }
    // The child's pid differs from ours; compare what follows the thread part.
    const auto afterThread = [](const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        for (const auto& line : prefixed(lines)) {
            // A prefixed line without this marker, such as a buffer warning, would make substr()
            // throw, so the helper suits lines made by record().
            out.push_back(line.substr(line.find("][Test]")));
        }
        return out;
    };

    // Before any restart, the reader finds them in the buffer file itself:
    // the compressed block, then the staged lines.
    const auto left = read(cacheDir() / "log.mmap2");
    ASSERT_EQ(left.blocks.size(), 2u);
    EXPECT_EQ(left.blocks[0].magic, 9);
    EXPECT_TRUE(left.blocks[1].staged);
    EXPECT_TRUE(left.lines().front().starts_with("^^^^^^^^^^"));
    EXPECT_EQ(afterThread(left.lines()), afterThread(expected));

    // The restart: a writer on the same folders takes over what the killed one left, ahead of its
    // own lines.
    TqDayFileWriter writer(options());
    writer.write(record(), "after restart");
    writer.flushSync();
    fs::path day;
    // This test runs on the real clock, so the date in the file name is not known beforehand. The
    // extension picks out the day file and passes over the cache folder.
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".xlog") {
            day = entry.path();
        }
    }
    ASSERT_FALSE(day.empty());
    const auto result = read(day);
    const auto lines = result.lines();
    const auto begin = std::find(lines.begin(), lines.end(), "~~~~~ begin of mmap ~~~~~");
    ASSERT_NE(begin, lines.end());
    // The begin line is compared whole, this one just by its start, because more text follows the
    // bracket.
    const auto end = std::find_if(begin, lines.end(), [](const std::string& line) {
        return line.starts_with("~~~~~ end of mmap ~~~~~[");
    });
    ASSERT_NE(end, lines.end());

    std::vector<std::string> recovered;
    for (auto it = begin + 1; it != end; ++it) {
        // Skips the child's start lines, which were recovered along with its fifty compressed and
        // fifty staged lines.
        if (it->starts_with("[I]")) {
            recovered.push_back(it->substr(it->find("][Test]")));
        }
    }
    ASSERT_EQ(recovered.size(), expected.size());
    for (std::size_t n = 0; n < expected.size(); ++n) {
        EXPECT_EQ(recovered[n], expected[n].substr(expected[n].find("][Test]")));
    }
    // The child's start lines were in its block; our own follow the end line.
    EXPECT_TRUE((begin + 1)->starts_with("^^^^^^^^^^"));
    EXPECT_TRUE((end + 1)->starts_with("^^^^^^^^^^"));
    // Searching from the end line on shows that the new run's line comes after everything
    // recovered.
    EXPECT_EQ(prefixed(std::vector<std::string>(end, lines.end())).back(),
              lineText("after restart"));
    EXPECT_EQ(result.blocks[0].magic, 8);  // the begin line is plain text
}

TEST_F(TqDayFileWriterTest, ASecondWriterOnTheSameFoldersKeepsOutOfTheFirstOnesBuffer) {
    // As when a second process of ours starts with the same folders: sharing
    // the mapped buffer would let each overwrite the other's lines.
    TqScopedVirtualClock clock(local(2024, 5, 1, 10, 0, 0));
    TqDayFileWriter first(options());
    TqDayFileWriter second(options());
    // The order of construction decides: the first writer holds the mapped buffer, and the second
    // has to work without one.
    EXPECT_TRUE(first.usesMmap());
    EXPECT_FALSE(second.usesMmap());
    // Alternating the writers makes their lines overlap in time, which would show up as missing
    // lines if they shared a buffer.
    for (int i = 0; i < 200; ++i) {
        first.write(record(), "from first " + std::to_string(i));
        second.write(record(), "from second " + std::to_string(i));
    }
    first.flushSync();
    second.flushSync();

    const auto lines = readDay("20240501").lines();
    int fromFirst = 0;
    int fromSecond = 0;
    for (const auto& line : lines) {
        // Both writers append to one day file, so the lines are counted and their order is left
        // open. Each comparison adds 0 or 1, and the bracket ties the match to the start of the
        // message.
        fromFirst += line.find("[from first ") != std::string::npos;
        fromSecond += line.find("[from second ") != std::string::npos;
    }
    EXPECT_EQ(fromFirst, 200);
    EXPECT_EQ(fromSecond, 200);
}

TEST_F(TqDayFileWriterTest, FilesOlderThanTenDaysGoAtOpening) {
    const auto now = local(2024, 5, 20, 10, 0, 0);
    TqScopedVirtualClock clock(now);
    const fs::path oldDay = logDir() / "log_20240509.xlog";
    const fs::path keptDay = logDir() / "log_20240511.xlog";
    const fs::path oldCache = cacheDir() / "log_20240508.xlog";
    const fs::path oldFolderFile = logDir() / "old/inner.txt";
    touch(oldDay);
    touch(keptDay);
    touch(oldCache);
    touch(oldFolderFile);
    // Ten days are 864000 seconds. 864001 is one second past the limit and the file goes; 863000
    // is 1000 seconds short of it and the file stays.
    setModified(oldDay, now - 864001s);
    setModified(keptDay, now - 863000s);
    setModified(oldCache, now - 900000s);
    setModified(oldFolderFile, now - 1s);
    // Here the folder's age counts, not the file's: inner.txt is one second old and still goes.
    // The time is set after touch(), which had renewed it.
    setModified(logDir() / "old", now - 864001s);

    // Building the writer is enough to trigger the clean-up; no write or flush comes before the
    // checks.
    TqDayFileWriter writer(options());
    EXPECT_FALSE(fs::exists(oldDay));
    EXPECT_TRUE(fs::exists(keptDay));
    EXPECT_FALSE(fs::exists(oldCache));
    // An old folder keeps itself but loses the files directly in it.
    EXPECT_TRUE(fs::exists(logDir() / "old"));
    EXPECT_FALSE(fs::exists(oldFolderFile));
}

// The clean-up at opening and the recovery of the buffer meet here. If age alone decided, the
// buffer file would be deleted before its lines were read.
TEST_F(TqDayFileWriterTest, ACrashAfterTenDaysOfRunningKeepsItsLastLines) {
    TqScopedVirtualClock clock(local(2024, 5, 1, 10, 0, 0));
    EXPECT_EXIT(
        {
            TqDayFileWriter writer(options());
            writer.write(record(), "why it crashed");
            writer.drain();
            ::kill(::getpid(), SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    // The buffer file is rewritten in place, and its folder keeps its old
    // time; both look as old as the run.
    const fs::path bufferFile = cacheDir() / "log.mmap2";
    const fs::path oldCache = cacheDir() / "log_20240501.xlog";
    touch(oldCache);
    // The cache folder is dated after touch() has put a file into it. The log folder is dated too,
    // so each path involved looks as old as the run's start.
    for (const fs::path& path : {oldCache, bufferFile, cacheDir(), logDir()}) {
        setModified(path, local(2024, 5, 1, 10, 0, 0));
    }
    // From May 1 to May 12 are eleven days, 950400 seconds, which is past the limit of 864000.
    clock->setWallTime(local(2024, 5, 12, 10, 0, 0));

    TqDayFileWriter writer(options());
    writer.flushSync();
    EXPECT_TRUE(writer.usesMmap());
    EXPECT_TRUE(fs::exists(bufferFile));
    EXPECT_FALSE(fs::exists(oldCache));  // what is really old still goes
    const auto lines = readDay("20240512").lines();
    const auto begin = std::find(lines.begin(), lines.end(), "~~~~~ begin of mmap ~~~~~");
    ASSERT_NE(begin, lines.end());
    // The child's pid is not ours, so lineText() cannot match; the end of the line is compared
    // instead.
    EXPECT_NE(std::find_if(begin, lines.end(),
                           [](const std::string& line) {
                               return line.ends_with("[t.cpp, f, 1][why it crashed");
                           }),
              lines.end());
}

TEST_F(TqDayFileWriterTest, LocalMidnightStartsTheNextDayFile) {
    TqScopedVirtualClock clock(local(2024, 5, 1, 23, 59, 59));
    TqDayFileWriter writer(options());
    writer.write(record(), "before midnight");
    writer.flushSync();
    // Goes from 23:59:59 to 00:00:01 local time. In UTC that is just before and after 16:00 on the
    // same day, so a change of file shows that the local date counts.
    clock->advance(2s);
    writer.write(record(), "after midnight");
    writer.flushSync();
    EXPECT_EQ(prefixed(readDay("20240501").lines()),
              std::vector<std::string>{lineText("before midnight")});
    const auto next = readDay("20240502");
    EXPECT_EQ(prefixed(next.lines()), std::vector<std::string>{lineText("after midnight")});
    EXPECT_EQ(next.blocks[0].beginHour, 0);
}

TEST_F(TqDayFileWriterTest, BlocksGoOutEveryFifteenMinutesOnAFatalLineAndWhenAThirdFull) {
    TqScopedVirtualClock clock(local(2024, 5, 1, 8, 0, 0));
    TqDayFileWriter writer(options());
    writer.write(record(), "quiet line");
    writer.drain();
    // One second short of the interval there must be no day file yet; the next advance reaches it
    // exactly.
    clock->advance(TqDayFileWriter::kWakeInterval - 1s);
    EXPECT_FALSE(fs::exists(logDir() / "log_20240501.xlog"));
    clock->advance(1s);
    EXPECT_EQ(prefixed(readDay("20240501").lines()),
              std::vector<std::string>{lineText("quiet line")});

    writer.write(record(kTqKitFatal), "fatal");
    writer.drain();
    // drain() does not wait for the file queue, so the write-out set off by the fatal line needs a
    // wait of its own. No flush is called, as that would hide whether the level alone was enough.
    ASSERT_TRUE(TqExecutor::waitForIdle(5s));
    EXPECT_EQ(prefixed(readDay("20240501").lines()).size(), 2u);

    // Lines that compress badly fill a third of the buffer quickly.
    std::mt19937 random(7);
    // A fixed seed makes the noise the same on each run. With 90 possible characters, about 6.5
    // bits each, a line of 1000 cannot shrink much below 811 bytes, so 90 lines come to some 73
    // KB.
    std::string noise(1000, ' ');
    std::size_t blocksBefore = readDay("20240501").blocks.size();
    for (int n = 0; n < 90; ++n) {
        for (char& c : noise) {
            // Gives characters from '!' (33) to 'z' (122), so a message never holds a line break
            // that would split it in two when read back.
            c = static_cast<char>('!' + random() % 90);
        }
        writer.write(record(), noise);
    }
    writer.drain();
    ASSERT_TRUE(TqExecutor::waitForIdle(5s));
    // One block went out on its own, once it held more than a third.
    const auto result = readDay("20240501");
    ASSERT_EQ(result.blocks.size(), blocksBefore + 1);
    // length counts the payload alone. Adding the 73 header bytes gives what the block took up in
    // the buffer, which is what is compared with the threshold.
    EXPECT_GT(result.blocks.back().length + 73u, TqDayFileWriter::kWakeLength);
}

TEST_F(TqDayFileWriterTest, WhileTheDiskIsStuckLinesPastFourFifthsAreReplacedByAWarning) {
    TqScopedVirtualClock clock(local(2024, 5, 1, 8, 0, 0));
    // The day file is a FIFO: the file queue blocks opening it until the
    // test reads, as on a stuck disk, while callers go on logging.
    const fs::path day = logDir() / "log_20240501.xlog";
    fs::create_directories(logDir());
    // Must exist before the writer first opens the day file; a regular file created there would
    // never block.
    ASSERT_EQ(::mkfifo(day.c_str(), 0600), 0);
    TqDayFileWriter writer(options());
    std::mt19937 random(11);
    std::string noise(1000, ' ');
    for (int n = 0; n < 400; ++n) {
        for (char& c : noise) {
            c = static_cast<char>('!' + random() % 90);
        }
        // The number in front lets the test check the order of the surviving lines later.
        writer.write(record(), std::to_string(n) + " " + noise);
    }
    writer.drain();

    // Everything the stuck write-out carries, once the disk moves again.
    std::string bytes;
    // Opening the read end releases the file queue, which waits to open the write end. Each side
    // of a FIFO blocks in open() until the other arrives.
    const int fd = ::open(day.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char piece[65536];
    ssize_t got;
    // The loop ends when read() returns 0, that is, once the write end has been closed.
    while ((got = ::read(fd, piece, sizeof piece)) > 0) {
        bytes.append(piece, static_cast<std::size_t>(got));
    }
    // Kept open until the FIFO is gone, so no later opening waits for a reader.
    fs::remove(day);
    ::close(fd);
    // Once the full block is out, lines are kept again; the next write also
    // brings over what went to the cache folder meanwhile.
    writer.flushSync();
    writer.write(record(), "disk back");
    writer.flushSync();

    // Whatever did not go through the FIFO went to the cache folder and
    // from there into the day file.
    std::vector<std::string> lines = tqReadLogFile(bytes).lines();
    for (const auto& line : read(day).lines()) {
        lines.push_back(line);
    }
    std::vector<std::string> numbered;
    // prefixed() would not do here, since the warnings carry a level letter too. Asking for "[I]"
    // keeps the callers' lines alone.
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(numbered),
                 [](const std::string& line) { return line.starts_with("[I]"); });
    const auto warnings = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("[F][ log buffer 4/5 full, len: ");
    });
    EXPECT_GT(warnings, 0);
    // Each warning took the place of one line; nothing else was lost or reordered.
    ASSERT_EQ(numbered.size() + static_cast<std::size_t>(warnings), 401u);
    EXPECT_EQ(numbered.back(), lineText("disk back"));
    numbered.pop_back();
    for (std::size_t n = 1; n < numbered.size(); ++n) {
        // The marker is six characters long, so adding 6 lands on the first digit, and stoi()
        // stops at the blank: "f, 1][17 ..." gives 17.
        const auto number = [](const std::string& line) {
            return std::stoi(line.substr(line.find("f, 1][") + 6));
        };
        // Strictly smaller, so a line written twice fails the test just like one out of order.
        EXPECT_LT(number(numbered[n - 1]), number(numbered[n]));
    }
}

TEST_F(TqDayFileWriterTest, UnderLoadEveryLineIsWrittenOrAccountedForAsDropped) {
    TqScopedVirtualClock clock(local(2024, 5, 1, 8, 0, 0));
    // The file thread is held back until every caller is done, so the block
    // passes four fifths and then has no room even for the warnings.
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    bool gateOpen = false;
    TqDayFileWriter::Options held = options();
    // The hook refers to the mutex, the condition and the flag, all declared before the writer and
    // therefore destroyed after it.
    held.beforeWriteOut = [&] {
        std::unique_lock lock(gateMutex);
        // The flag stays true once set, so write-outs that begin after the opening pass without
        // waiting for another notification.
        gateChanged.wait(lock, [&] { return gateOpen; });
    };
    TqDayFileWriter writer(held);
    constexpr int kWriters = 6;
    constexpr int kLines = 6000;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        // The writer is shared by reference, while w is copied because the loop goes on changing
        // it.
        writers.emplace_back([&writer, w] {
            for (int n = 0; n < kLines; ++n) {
                writer.write(record(), "load " + std::to_string(w) + "/" + std::to_string(n) +
                                           " the same words that every line carries along");
            }
        });
    }
    for (auto& thread : writers) {
        thread.join();
    }
    // Returns although the write-out is still held at the gate; waiting with flushSync() before
    // opening it could block for good.
    writer.drain();
    {
        // Changing the flag under the mutex ensures that a waiter cannot miss it between testing
        // the condition and going to sleep.
        std::lock_guard lock(gateMutex);
        gateOpen = true;
    }
    gateChanged.notify_all();
    writer.flushSync();
    // Closed by hand because the file is read while the writer still exists, and the closing line
    // is checked below.
    writer.close();

    std::size_t kept = 0, warned = 0, counted = 0;
    const auto lines = readDay("20240501").lines();
    for (const auto& line : lines) {
        if (line.starts_with("[I]") && line.find("][load ") != std::string::npos) {
            ++kept;
        } else if (line.starts_with("[F][ log buffer 4/5 full, len: ")) {
            ++warned;
        } else if (line.starts_with("[F][ log buffer full, lost lines: ")) {
            // One such line stands for many: the number after its last blank is added, so "lost
            // lines: 12" counts as 12. A 4/5 warning stands for a single line.
            counted += std::stoul(line.substr(line.rfind(' ') + 1));
        }
    }
    // Both kinds of loss must have happened, or the sum below would say nothing about them.
    EXPECT_GT(warned, 0u);
    EXPECT_GT(counted, 0u);
    EXPECT_TRUE(lines.back().starts_with("$$$$$$$$$$")) << lines.back();
    // Six threads with 6000 lines each make 36000, and each line must turn up in exactly one of
    // the three counts.
    EXPECT_EQ(kept + warned + counted, static_cast<std::size_t>(kWriters * kLines));
}

TEST_F(TqDayFileWriterTest, ClockJumpsAreNotedAndABackwardClockKeepsTheFileInUse) {
    const auto start = local(2024, 5, 1, 10, 0, 0);
    TqScopedVirtualClock clock(start);
    TqDayFileWriter writer(options());
    writer.write(record(), "one");
    writer.flushSync();

    clock->setWallTime(start + 1h);  // no real time passed
    writer.write(record(), "two");
    writer.flushSync();
    const auto lines = readDay("20240501").lines();
    // The wall clock moved by 3600 seconds and the tick count by 0; that difference is what makes
    // it a jump and not plain waiting.
    const std::string note = "[F][ last log file:" + (logDir() / "log_20240501.xlog").string() +
                             " from 2024-05-01 +0800 10:00:00 to 2024-05-01 +0800 11:00:00, "
                             "time_diff:3600, tick_diff:0";
    const auto at = std::find(lines.begin(), lines.end(), note);
    ASSERT_NE(at, lines.end());
    // The note goes directly before the first line written after the jump.
    EXPECT_EQ(*(at + 1), lineText("two"));

    // Goes back to April 29. The writer must not open a file for that date but stay with the one
    // for May 1.
    clock->setWallTime(start - 48h);
    writer.write(record(), "three");
    writer.flushSync();
    EXPECT_FALSE(fs::exists(logDir() / "log_20240429.xlog"));
    EXPECT_EQ(prefixed(readDay("20240501").lines()).back(), lineText("three"));
}

TEST_F(TqDayFileWriterTest, AnUnwritableDayFileFallsBackToTheCacheFolderAndMovesLater) {
    TqScopedVirtualClock clock(local(2024, 5, 1, 10, 0, 0));
    fs::create_directories(logDir() / "log_20240501.xlog");  // cannot be opened as a file
    // Left for the last step. Its modification time is the real present, later than the virtual
    // 2024, so the clean-up at opening does not take it for old.
    touch(cacheDir() / "log_20240430.xlog", "");
    TqDayFileWriter writer(options());
    writer.write(record(), "into the cache");
    writer.flushSync();
    EXPECT_EQ(prefixed(read(cacheDir() / "log_20240501.xlog").lines()),
              std::vector<std::string>{lineText("into the cache")});

    // Writable again: the cache file takes the next block, then moves over whole.
    fs::remove(logDir() / "log_20240501.xlog");
    writer.write(record(), "back home");
    writer.flushSync();
    EXPECT_FALSE(fs::exists(cacheDir() / "log_20240501.xlog"));
    // The line from the cache comes first, so the move keeps the order of writing.
    EXPECT_EQ(prefixed(readDay("20240501").lines()),
              (std::vector<std::string>{lineText("into the cache"), lineText("back home")}));

    // Three minutes after opening, older cache files join today's file.
    clock->advance(TqDayFileWriter::kCacheMoveDelay);
    EXPECT_FALSE(fs::exists(cacheDir() / "log_20240430.xlog"));
}

TEST_F(TqDayFileWriterTest, AFailedWriteIsCutBackAndNoted) {
    TqScopedVirtualClock clock(local(2024, 5, 1, 10, 0, 0));
    const fs::path day = logDir() / "log_20240501.xlog";
    // A plain-text block made by hand: header, text, tailer.
    std::string existing(73, '\0');
    existing[0] = 8;
    existing[3] = existing[4] = 10;
    existing[5] = 5;
    existing += "kept\n";
    existing.push_back('\0');
    touch(day, existing);
    // Runs in a child process because the lowered limit would hold for the whole test program.
    // Ignoring SIGXFSZ turns the oversized write into the error EFBIG instead of a fatal signal,
    // and _Exit() skips the writer's destructor, so no closing line adds a further block.
    auto child = [&] {
        // Files may grow only a little: the block cannot be written whole.
        ::signal(SIGXFSZ, SIG_IGN);
        // 79 + 120 gives a limit of 199 bytes. The error note needs 73 + 21 + 1 = 95 bytes with a
        // two-digit error number, so it fits after the 79 old bytes, but not after a partial block
        // left in place.
        const rlim_t size = existing.size() + 120;
        const rlimit limit{size, size};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        TqDayFileWriter writer(options());
        writer.write(record(), std::string(300, 'z'));
        writer.flushSync();
        std::_Exit(0);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
    const auto result = read(day);
    // Exactly two blocks: the old one untouched and the note. Remains of the failed block would
    // show up between them.
    ASSERT_EQ(result.blocks.size(), 2u);
    EXPECT_EQ(result.blocks[0].text, "kept\n");
    EXPECT_EQ(result.blocks[1].magic, 8);
    EXPECT_EQ(result.blocks[1].text, "\nwrite file error:" + std::to_string(EFBIG) + "\n");
}

}  // namespace
