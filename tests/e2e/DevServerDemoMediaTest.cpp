// The demo's files: every resource the seeded messages, documents and
// library name is held by the dev server, as what its name says.
#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "TqDevDemoMedia.h"
#include "TqDevResourceStore.h"
#include "TqDevStore.h"
#include "support/TqTestHome.h"
#include "testing/TqDevServerProcess.h"

namespace {

using json = nlohmann::ordered_json;

// Each byte is widened before its shift, since a plain byte becomes a signed int and one of 0x80
// or more would not fit after 24 places. The bytes 00 00 01 E0 give 480. at() throws when the data
// is too short.
std::uint32_t bigEndianAt(const tq::Bytes& bytes, std::size_t at) {
    return (std::uint32_t{bytes.at(at)} << 24) | (std::uint32_t{bytes.at(at + 1)} << 16) |
           (std::uint32_t{bytes.at(at + 2)} << 8) | std::uint32_t{bytes.at(at + 3)};
}

// The cast matters for bytes above 0x7f: where char is signed, the 0x89 that opens a PNG would be
// negative and differ from the stored 137. Data shorter than `start` does not match.
bool startsWith(const tq::Bytes& bytes, std::string_view start) {
    return bytes.size() >= start.size() &&
           std::equal(start.begin(), start.end(), bytes.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// The rows of one query of the server's state: (domain, resource id).
std::vector<std::pair<std::string, std::string>> namedIn(const std::filesystem::path& state,
                                                         const char* sql) {
    sqlite3* db = nullptr;
    std::vector<std::pair<std::string, std::string>> rows;
    // Opened read-only, as the server is running on this file. A file or query that fails gives an
    // empty list, the same as a query without rows.
    if (sqlite3_open_v2((state / "state.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                // SQLite's text pointers hold only until the next step, so both are copied into
                // strings here. The query has to select two columns that are not null.
                rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                                  reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
            }
        }
        sqlite3_finalize(statement);
    }
    // Stands outside the branch because SQLite can hand out a handle even when opening fails. The
    // statement must be finalized before this.
    sqlite3_close(db);
    return rows;
}

// Gathers names from three places, the messages through the control API and the documents and
// library files from the database, and then asks the server for each one. A file that is named but
// not held would otherwise show only when a client tries to download it.
TEST(DevServerDemoMediaTest, EveryFileTheDemoNamesIsHeld) {
    TqDevServerProcess server;
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    // (domain, id) of every resource named, with the size text a message shows.
    std::set<std::pair<std::string, std::string>> named;
    std::map<std::pair<std::string, std::string>, std::string> shownSizes;
    for (const auto& [domain, dialog] : std::vector<std::pair<std::string, std::string>>{
             {"alpha.tuqora.test", "Qun-5001@alpha.tuqora.test"},
             {"alpha.tuqora.test", "20001:20002"},
             {"beta.tuqora.test", "Qun-6001@beta.tuqora.test"},
             {"beta.tuqora.test", "20004:21001"}}) {
        const auto answer =
            server.control("GET", "/messages?domain=" + domain + "&dialog=" + dialog);
        ASSERT_EQ(answer.status, 200) << dialog;
        for (const auto& message : answer.body["messages"]) {
            const auto& body = message["body"];
            const std::string id = body.value("attachmentResId", "");
            if (id.empty()) {
                continue;
            }
            named.emplace(domain, id);
            // "name, size" or, for pictures, "name, size, width, height".
            const std::string shown = body.value("attachmentName", "");
            // Takes the text between the first and the second comma. In "p.png, 5K, 480, 300" the
            // commas are at 5 and 9, so 9 - 5 - 2 = 2 characters from position 7 give "5K".
            // Without a second comma find() returns npos, and substr() then runs to the end. The
            // name itself must not contain ", ".
            const auto comma = shown.find(", ");
            shownSizes[{domain, id}] =
                shown.substr(comma + 2, shown.find(',', comma + 2) - comma - 2);
            // The message names only the picture. Its thumbnail is a resource of its own under the
            // same id with a suffix, and is added so that it is looked up too.
            if (body.value("mimeType", "").rfind("image/", 0) == 0) {
                named.emplace(domain, id + tqdev::kDemoThumbnailSuffix);
            }
        }
    }
    // Guards against a seed without messages, for which the loops below would have little to
    // check.
    ASSERT_GE(named.size(), 12u) << "pictures, thumbnails, voice and files in both organisations";
    for (const auto& row : namedIn(server.stateDir(),
                                   "SELECT o.domain, d.resource_id FROM documents d JOIN orgs o "
                                   "ON o.org_id = d.org_id")) {
        named.insert(row);
    }
    for (const auto& row : namedIn(server.stateDir(),
                                   "SELECT o.domain, l.resource_id FROM lib_files l JOIN orgs o "
                                   "ON o.org_id = l.org_id")) {
        named.insert(row);
    }
    for (const auto& [domain, id] : named) {
        const auto stored = server.control("GET", "/resources/" + id + "?domain=" + domain);
        ASSERT_EQ(stored.status, 200) << domain << " " << id;
        // Only attachments of messages have a size text; thumbnails, documents and library files
        // are checked for being held and no more.
        if (const auto shown = shownSizes.find({domain, id}); shown != shownSizes.end()) {
            EXPECT_EQ(shown->second, tqdev::demoSizeText(stored.body.value("size", std::size_t{0})))
                << id << ": the size a message shows is the file's";
        }
    }
}

// Supplies the home() folder in which the test below puts its copy of the state.
class DevServerDemoMediaStateTest : public TqTestHome {};

// Every end-to-end test starts a server over a copy of the seeded state:
// drawing, compressing and encoding the demo's files again there cost each
// start seconds of processor time for files it then found stored.
TEST_F(DevServerDemoMediaStateTest, AStateThatHoldsEveryFileMakesNoneAgain) {
    std::string error;
    // The test works on a copy because opening the stores and filling them may write, and the
    // seeded state is there for other tests to copy as well.
    const auto seeded = TqDevServerProcess::seededState(TQ_DEVSERVER_FIXTURES, error);
    ASSERT_TRUE(seeded) << error;
    const auto state = home() / "state";
    std::filesystem::copy(*seeded, state, std::filesystem::copy_options::recursive);
    auto store = TqDevStore::open(state / "state.sqlite", TQ_DEVSERVER_FIXTURES, error);
    ASSERT_TRUE(store) << error;
    auto resources =
        TqDevResourceStore::open(*store, state / "resources", TQ_DEVSERVER_FIXTURES, error);
    ASSERT_TRUE(resources) << error;

    // Compared with its earlier value and not with zero, as other code in the same process may
    // have asked for demo files before.
    const std::size_t before = tqdev::demoFilesAskedFor();
    ASSERT_TRUE(tqdev::storeDemoMedia(*store, *resources, error)) << error;
    EXPECT_EQ(tqdev::demoFilesAskedFor(), before);
}

TEST(DevServerDemoMediaTest, TheDemoFilesAreWhatTheirNamesSay) {
    for (int n = 0; n < tqdev::kDemoPictureCount; ++n) {
        // Holds the addresses of the objects themselves, which lets the size check below tell
        // picture from thumbnail by address. This relies on demoPicture(n) returning the same
        // object at each call.
        for (const auto* picture : {&tqdev::demoPicture(n), &tqdev::demoPictureThumbnail(n)}) {
            const auto& png = picture->bytes;
            ASSERT_TRUE(startsWith(png, "\x89PNG\r\n\x1a\n")) << picture->resourceId;
            // In a PNG the 8 byte signature is followed by the length and name of the IHDR chunk,
            // 4 bytes each, so the width starts at 16 and the height at 20.
            EXPECT_EQ(bigEndianAt(png, 16), static_cast<std::uint32_t>(picture->width));
            EXPECT_EQ(bigEndianAt(png, 20), static_cast<std::uint32_t>(picture->height));
            EXPECT_LE(std::max(picture->width, picture->height),
                      picture == &tqdev::demoPicture(n) ? 480 : 300);
        }
    }
    EXPECT_NE(tqdev::demoPicture(0).bytes, tqdev::demoPicture(1).bytes);

    for (int n = 0; n < tqdev::kDemoVoiceCount; ++n) {
        const auto& amr = tqdev::demoVoice(n).bytes;
        ASSERT_TRUE(startsWith(amr, "#!AMR\n"));
        // 12.2 kbit/s frames: a header byte of type 7 and 31 bytes, 20 ms each.
        ASSERT_EQ((amr.size() - 6) % 32, 0u);
        std::set<tq::Bytes> distinct;
        // Walks frame by frame from behind the 6 byte file mark. The size check above makes sure
        // that the last frame is whole, so `at + 32` stays within the data.
        for (std::size_t at = 6; at < amr.size(); at += 32) {
            ASSERT_EQ(amr[at], 0x3c) << "frame at " << at;
            distinct.emplace(amr.begin() + static_cast<std::ptrdiff_t>(at),
                             amr.begin() + static_cast<std::ptrdiff_t>(at + 32));
        }
        // 75 frames, a file of 2,406 bytes, last 1.5 s, and 500 frames last 10 s. Silence would
        // repeat one frame over and over, which the count of distinct frames rules out.
        const double seconds = static_cast<double>((amr.size() - 6) / 32) * 0.02;
        EXPECT_GE(seconds, 1.5);
        EXPECT_LE(seconds, 10.0);
        EXPECT_GT(distinct.size(), 20u) << "a voice, not silence";
    }

    const auto pdf = tqdev::demoDocument("d", "计划.pdf", "application/pdf").bytes;
    EXPECT_TRUE(startsWith(pdf, "%PDF-1.4\n"));
    EXPECT_EQ(std::string(pdf.end() - 6, pdf.end()), "%%EOF\n");
    // Office files are ZIP archives, hence the common start. The media type is left empty here, so
    // the kind has to come from the name's ending.
    for (const char* office : {"a.docx", "b.xlsx", "c.pptx"}) {
        EXPECT_TRUE(startsWith(tqdev::demoDocument("d", office, "").bytes, "PK\x03\x04")) << office;
    }
    EXPECT_TRUE(startsWith(tqdev::demoDocument("d", "说明.txt", "text/plain").bytes, "说明"));
}

}  // namespace
