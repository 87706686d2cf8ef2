/*
 * Checks the file helpers of CoreUtils, the bookmark keeper and the path functions, mostly against
 * real files in a temporary home. The pure functions on types, names and sizes are run from tables
 * without a fixture. Tests that touch the disk share a fixture that creates a working folder and
 * swaps the desktop opener for a recorder, so opening a file or link leaves an entry in a list.
 * They check the return value and also what is left on disk, because a failed operation must leave
 * existing files alone. The bookmark test adds a virtual clock to reach checks that are hours
 * away.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unicode/locid.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Platform/TqClock.h"
#include "Platform/TqUserDefaults.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/TqDesktopOpener.h"
#include "TqProtocol/Util/TqSafePath.h"
#include "TqProtocol/Util/TqSecurityScopedBookmarks.h"
#include "support/TqTestHome.h"

namespace fs = std::filesystem;

namespace {

// Changes ICU's default locale for the whole process, and nothing sets it back. A test whose texts
// depend on the locale therefore has to call this first.
void useLocale(const char* locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(locale), status);
}

// Replaces any earlier content. The stream is a temporary, so it is flushed and closed at the end
// of the statement and the next line can already read the file. The parent folder must exist.
void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Lists the names directly inside a folder. They are sorted because directory iteration has no
// defined order; without that, the comparisons could fail at random.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        out.push_back(entry.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Records what would have been opened; launches nothing.
class RecordingOpener final : public TqDesktopOpener {
public:
    // Reports success for whatever it is given, so a false from CoreUtils in these tests comes
    // from its own checks and not from the opener.
    bool open(const std::string& target) override {
        opened.push_back(target);
        return true;
    }
    bool reveal(const fs::path& item) override {
        revealed.push_back(item.string());
        return true;
    }
    // Kept apart so that a test can tell a file that was opened from one that was merely shown in
    // its folder.
    std::vector<std::string> opened;
    std::vector<std::string> revealed;
};

// Installs a fresh recorder for each test and keeps the one that was active before, so that it can
// be put back.
class CoreUtilsFileTest : public TqTestHome {
protected:
    void SetUp() override {
        // The base class goes first because the working folder is created below home().
        TqTestHome::SetUp();
        folder = home() / "files";
        fs::create_directories(folder);
        // The opener is shared by the process; install returns the one it replaces, and TearDown
        // depends on that value.
        previous = TqDesktopOpener::install(opener);
    }
    void TearDown() override {
        // Undone in reverse order: the recorder is taken out first, then the home goes away. If it
        // stayed installed, later tests would record into the list of a finished one.
        TqDesktopOpener::install(previous);
        TqTestHome::TearDown();
    }

    fs::path folder;
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    std::shared_ptr<TqDesktopOpener> previous;
};

// The lookup ignores case and uses the last extension of the last path component. So
// archive.tar.gz is judged by gz, and dir.png/file has no extension at all. Anything unknown or
// empty falls back to application/octet-stream.
TEST(CoreUtilsMimeTest, MimeTypeByExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"Report.PDF", "application/pdf"},
        {"/tmp/a.b/photo.JPG", "image/jpeg"},
        {"a.jpeg", "image/jpeg"},
        {"a.tif", "image/tiff"},
        {"a.bmp", "image/x-ms-bmp"},
        {"a.docx", "application/msword"},
        {"a.xlst", "application/vnd.ms-excel"},
        {"a.pptx", "application/vnd.ms-powerpoint"},
        {"a.htm", "text/html"},
        {"a.mpeg", "audio/mpeg"},
        {"a.mpg", "audio/mpeg"},
        {"a.wav", "audio/x-wav"},
        {"a.mpg4", "video/mp4"},
        {"a.rmvb", "video/vnd.rn-realvideo"},
        {"a.js", "application/x-javascript"},
        {"a.rar", "application/x-rar-compressed"},
        {"a.phtml", "application/x-httpd-php"},
        {"a.amr", "voice"},
        {"README", "application/octet-stream"},
        {"archive.tar.gz", "application/octet-stream"},
        {"dir.png/file", "application/octet-stream"},
        {"", "application/octet-stream"},
    };
    for (const auto& [name, mime] : cases) {
        EXPECT_EQ(CoreUtils::getMimeByFilename(name), mime) << name;
    }
}

// Not the reverse of the lookup above: several long office types map to one short name, and audio
// and video collapse to their family. A type without a short name gives no value instead of a
// default, even image/tiff, which the image test below accepts.
TEST(CoreUtilsMimeTest, ShortTypeByMime) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"image/jpeg", "jpeg"},
        {"image/x-ms-bmp", "bmp"},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "docx"},
        {"application/vnd.ms-excel.sheet.binary.macroEnabled.12", "xlsx"},
        {"application/vnd.ms-powerpoint.slideshow.macroEnabled.12", "pptx"},
        {"text/xml", "xml"},
        {"audio/mp4", "audio"},
        {"video/quicktime", "video"},
        {"voice", "demo.amr"},
        {"image/tiff", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [mime, type] : cases) {
        EXPECT_EQ(CoreUtils::getTypeByMime(mime), type) << mime;
    }
}

// These are exact, case-sensitive comparisons with fixed names, not prefix tests: image/PNG and
// image/webp are refused, and so are image/gifx and voice/amr.
TEST(CoreUtilsMimeTest, ImageGifAndVoiceTests) {
    for (const char* mime : {"image/png", "image/gif", "image/jpg", "image/jpeg", "image/tiff",
                             "image/x-ms-bmp", "image/bmp"}) {
        EXPECT_TRUE(CoreUtils::isImageWithMimeType(mime)) << mime;
    }
    for (const char* mime : {"image/webp", "image/PNG", "image", ""}) {
        EXPECT_FALSE(CoreUtils::isImageWithMimeType(mime)) << mime;
    }
    EXPECT_TRUE(CoreUtils::isGifWithMimeType("image/gif"));
    EXPECT_FALSE(CoreUtils::isGifWithMimeType("image/gifx"));
    EXPECT_TRUE(CoreUtils::isVoiceWithMimeType("voice"));
    EXPECT_FALSE(CoreUtils::isVoiceWithMimeType("voice/amr"));
}

// An extension is added only when the name has none and the type is an image. An image type
// without an extension of its own, such as image/heic, gets png. An existing extension stays even
// if it contradicts the type.
TEST(CoreUtilsMimeTest, ImageNamesGetAnExtensionWhenTheyHaveNone) {
    EXPECT_EQ(CoreUtils::getFullNameWithMimeType("photo", "image/jpeg"), "photo.jpg");
    EXPECT_EQ(CoreUtils::getFullNameWithMimeType("photo", "image/jpg"), "photo.jpg");
    EXPECT_EQ(CoreUtils::getFullNameWithMimeType("photo", "image/bmp"), "photo.bmp");
    EXPECT_EQ(CoreUtils::getFullNameWithMimeType("photo", "image/tiff"), "photo.tiff");
    EXPECT_EQ(CoreUtils::getFullNameWithMimeType("photo", "image/heic"), "photo.png");
    EXPECT_EQ(CoreUtils::getFullNameWithMimeType("photo.heic", "image/jpeg"), "photo.heic");
    EXPECT_EQ(CoreUtils::getFullNameWithMimeType("notes", "text/plain"), "notes");
}

// A size moves to the next unit only when it is greater than 1024 of the current one, so 1024 is
// still written in bytes and 1025 becomes 1KB. At most two decimals are kept: 1234 / 1024 is
// 1.205..., which rounds to 1.21.
TEST(CoreUtilsSizeTest, SizeTextsFollowTheLocale) {
    useLocale("en_US");
    const std::pair<std::uint64_t, const char*> english[] = {
        {0, "0B"},
        {1024, "1,024B"},
        {1025, "1KB"},
        {1536, "1.5KB"},
        {1048576, "1,024KB"},
        {1048577, "1MB"},
        {1572864, "1.5MB"},
        {3407872, "3.25MB"},
        {1073741825, "1GB"},
        {1234, "1.21KB"},
        {5000000000000, "4,656.61GB"},
    };
    // The last row shows that the figure keeps growing in GB, with a grouping separator, and does
    // not move on to a larger unit.
    for (const auto& [size, text] : english) {
        EXPECT_EQ(CoreUtils::getFileSizeString(size), text) << size;
    }
    // German swaps the two separators, so the same point means thousands in the first line while a
    // comma marks the decimals in the second.
    useLocale("de_DE");
    EXPECT_EQ(CoreUtils::getFileSizeString(1024), "1.024B");
    EXPECT_EQ(CoreUtils::getFileSizeString(1536), "1,5KB");
}

// The comma separates name and size, so joining removes commas from the name first: a,b.pdf turns
// into ab.pdf.
TEST(CoreUtilsSizeTest, AttachmentNamesJoinAndSplit) {
    useLocale("en_US");
    const std::string name = CoreUtils::appendFileName("a,b.pdf", 2048);
    EXPECT_EQ(name, "ab.pdf, 2KB");
    // Splitting cuts at the comma alone, so the blank after it stays at the front of the size.
    // Callers that show or compare the size have to expect it.
    EXPECT_EQ(CoreUtils::nameAndSizeFromAttachmentName(name),
              (std::vector<std::string>{"ab.pdf", " 2KB"}));
    // A name that did not go through appendFileName may still hold commas and then yields more
    // than two parts, with the size last.
    EXPECT_EQ(CoreUtils::nameAndSizeFromAttachmentName("x,y, 1KB"),
              (std::vector<std::string>{"x", "y", " 1KB"}));
    // Without a comma there are still two parts, the second one empty, so reading index 1 is valid
    // even for an empty name.
    EXPECT_EQ(CoreUtils::nameAndSizeFromAttachmentName("plain"),
              (std::vector<std::string>{"plain", ""}));
    EXPECT_EQ(CoreUtils::nameAndSizeFromAttachmentName(""), (std::vector<std::string>{"", ""}));
}

// A free name is returned unchanged. Otherwise a number is put before the extension and raised
// until nothing has that name: with a.txt and a(1).txt present, the result is a(2).txt.
TEST_F(CoreUtilsFileTest, FreeNamesCountUp) {
    const fs::path file = folder / "a.txt";
    EXPECT_EQ(CoreUtils::getUnExistingFileName(file), file);
    writeFile(file, "x");
    writeFile(folder / "a(1).txt", "x");
    EXPECT_EQ(CoreUtils::getUnExistingFileName(file), folder / "a(2).txt");

    const fs::path sub = folder / "reports";
    fs::create_directory(sub);
    // A folder gets its number at the end of the name.
    EXPECT_EQ(CoreUtils::getUnExistingFileName(sub), folder / "reports(1)");
    // A dangling link takes its name too.
    fs::create_symlink(folder / "nowhere", folder / "b.pdf");
    // A plain existence test follows the link, finds no target and would call the name free, so
    // the link itself has to be looked at.
    EXPECT_EQ(CoreUtils::getUnExistingFileName(folder / "b.pdf"), folder / "b(1).pdf");
}

// A missing file gives length 0, just like an empty one, so the length alone cannot tell them
// apart. The digest can: it has no value when the file cannot be read.
TEST_F(CoreUtilsFileTest, LengthExistenceAndDigest) {
    const fs::path file = folder / "abc.txt";
    writeFile(file, "abc");
    EXPECT_TRUE(CoreUtils::fileIsExist(file));
    EXPECT_TRUE(CoreUtils::fileIsExist(folder));
    EXPECT_FALSE(CoreUtils::fileIsExist(folder / "missing"));
    EXPECT_EQ(CoreUtils::getFileLength(file), 3u);
    EXPECT_EQ(CoreUtils::getFileLength(folder / "missing"), 0u);
    // This is the well-known MD5 test value for abc, so the check does not depend on another
    // implementation.
    EXPECT_EQ(CoreUtils::getMD5WithFilePath(file), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(CoreUtils::getMD5WithFilePath(folder / "missing"), std::nullopt);
    EXPECT_EQ(CoreUtils::getMD5WithFilePath(fs::path()), std::nullopt);
    // A file larger than one read chunk.
    writeFile(file, std::string(10000, 'a'));
    EXPECT_EQ(CoreUtils::getMD5WithFilePath(file), "0d0c9c4db6953fee9e03f528cafd7d3e");
    // The bookmark variants must give the same results even though no bookmark was saved for this
    // file.
    EXPECT_EQ(CoreUtils::getMD5WithFilePathBookmark(file), CoreUtils::getMD5WithFilePath(file));
    EXPECT_EQ(CoreUtils::getFileLengthBookmark(file), 10000u);
}

TEST_F(CoreUtilsFileTest, CopyReplacesTheDestinationWholeOrNotAtAll) {
    const fs::path source = folder / "new.txt";
    const fs::path destination = folder / "old.txt";
    writeFile(source, "new");
    writeFile(destination, "old");

    // A failed copy leaves the destination as it was.
    EXPECT_FALSE(CoreUtils::copyFileAtPath(folder / "missing.txt", destination));
    EXPECT_EQ(tqReadFile(destination), "old");
    // Listing the folder shows that neither a failed nor a successful copy leaves a temporary file
    // behind.
    EXPECT_EQ(entries(folder), (std::vector<std::string>{"new.txt", "old.txt"}));

    EXPECT_TRUE(CoreUtils::copyFileAtPath(source, destination));
    EXPECT_EQ(tqReadFile(destination), "new");
    EXPECT_EQ(tqReadFile(source), "new");
    EXPECT_EQ(entries(folder), (std::vector<std::string>{"new.txt", "old.txt"}));

    // A folder in the way is replaced too.
    fs::create_directories(folder / "in-the-way/inner");
    // The folder and its contents give way to the file. Callers should not count on a folder at
    // the destination stopping the copy.
    EXPECT_TRUE(CoreUtils::copyFileAtPathBookmark(source, folder / "in-the-way"));
    EXPECT_EQ(tqReadFile(folder / "in-the-way"), "new");

    // The destination's folder is not created.
    EXPECT_FALSE(CoreUtils::copyFileAtPath(source, folder / "no/such/place.txt"));
    // The failed copy must not leave even the first of the missing folders behind. This differs
    // from replaceFile and renameFile, which create them.
    EXPECT_FALSE(fs::exists(folder / "no"));
    EXPECT_FALSE(CoreUtils::copyFileAtPath(source, ""));
}

// Mode 0640 is used because a new file usually gets 0644 under the common umask of 022, so a copy
// that did not carry the permissions over would show.
TEST_F(CoreUtilsFileTest, CopyKeepsTheSourcePermissions) {
    const fs::path source = folder / "shared.txt";
    writeFile(source, "x");
    fs::permissions(source, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(CoreUtils::copyFileAtPath(source, folder / "copy.txt"));
    EXPECT_EQ(fs::status(folder / "copy.txt").permissions(), fs::status(source).permissions());
}

// A move, not a copy: the source is gone after success. The missing folders are created first, and
// an existing destination is overwritten.
TEST_F(CoreUtilsFileTest, ReplaceCreatesTheFolderAndMovesOverTheDestination) {
    const fs::path source = folder / "download.part";
    writeFile(source, "done");
    const fs::path destination = folder / "new/folder/file.bin";
    EXPECT_TRUE(CoreUtils::replaceFile(source, destination));
    EXPECT_EQ(tqReadFile(destination), "done");
    EXPECT_FALSE(fs::exists(source));

    writeFile(source, "again");
    EXPECT_TRUE(CoreUtils::replaceFile(source, destination));
    EXPECT_EQ(tqReadFile(destination), "again");
    EXPECT_FALSE(fs::exists(source));

    // With no source the call fails before it harms the destination, which still holds the earlier
    // content.
    EXPECT_FALSE(CoreUtils::replaceFile(folder / "missing", destination));
    EXPECT_EQ(tqReadFile(destination), "again");
    // A file stands where the destination's folder would be.
    writeFile(source, "x");
    // The destination is a regular file here, so it cannot serve as a parent folder and creating
    // the path fails.
    EXPECT_FALSE(CoreUtils::replaceFile(source, destination / "below.bin"));
    EXPECT_FALSE(CoreUtils::replaceFile("", destination));
}

// The counterpart of replaceFile: an occupied destination makes it fail, with both files as they
// were.
TEST_F(CoreUtilsFileTest, RenameNeverOverwrites) {
    const fs::path source = folder / "a.txt";
    const fs::path destination = folder / "b.txt";
    writeFile(source, "a");
    writeFile(destination, "b");
    EXPECT_FALSE(CoreUtils::renameFile(source, destination));
    EXPECT_EQ(tqReadFile(source), "a");
    EXPECT_EQ(tqReadFile(destination), "b");

    // Once the name is free the move works, and the folder sub is created on the way.
    EXPECT_TRUE(CoreUtils::renameFile(source, folder / "sub/c.txt"));
    EXPECT_EQ(tqReadFile(folder / "sub/c.txt"), "a");
    EXPECT_FALSE(fs::exists(source));
}

// Creating a folder that is already there counts as success, but a file at that path does not.
// Removal takes a folder with its contents and reports false when there is nothing to remove.
TEST_F(CoreUtilsFileTest, RemoveAndCreateFolders) {
    EXPECT_TRUE(CoreUtils::createPathDirectory(folder / "x/y/z"));
    EXPECT_TRUE(CoreUtils::createPathDirectory(folder / "x/y/z"));  // already there
    writeFile(folder / "x/y/z/f", "1");
    EXPECT_FALSE(CoreUtils::createPathDirectory(folder / "x/y/z/f"));
    EXPECT_TRUE(CoreUtils::removeFileAtPath(folder / "x"));
    EXPECT_FALSE(fs::exists(folder / "x"));
    EXPECT_FALSE(CoreUtils::removeFileAtPath(folder / "x"));
}

// Only the document may reach open(). The other four are each recognisable in a different way: an
// execute permission, a #! first line behind a .txt name, a desktop entry, and a Windows program
// extension in capitals.
TEST_F(CoreUtilsFileTest, OpeningAFileNeverRunsIt) {
    const fs::path document = folder / "report.pdf";
    writeFile(document, "%PDF-1.4");
    const fs::path executable = folder / "tool";
    writeFile(executable, "binary");
    fs::permissions(executable, fs::perms::owner_all);
    const fs::path script = folder / "notes.txt";
    writeFile(script, "#!/bin/sh\necho hi\n");
    const fs::path entry = folder / "app.desktop";
    writeFile(entry, "[Desktop Entry]\nExec=sh\n");
    const fs::path windows = folder / "setup.EXE";
    writeFile(windows, "data");

    EXPECT_TRUE(CoreUtils::openLocalFile(document));
    EXPECT_EQ(opener->opened, (std::vector<std::string>{document.string()}));

    for (const fs::path& program : {executable, script, entry, windows}) {
        // The call returns true although the file was not opened, because showing it in its folder
        // counts as success too. The return value alone does not say which of the two happened.
        EXPECT_TRUE(CoreUtils::openLocalFile(program)) << program;
    }
    // Still just the document from before, so none of the four got through to open().
    EXPECT_EQ(opener->opened.size(), 1u);
    EXPECT_EQ(opener->revealed, (std::vector<std::string>{executable.string(), script.string(),
                                                          entry.string(), windows.string()}));

    // A missing file is refused by both calls before the opener is asked.
    EXPECT_FALSE(CoreUtils::openLocalFile(folder / "missing.pdf"));
    EXPECT_TRUE(CoreUtils::showInFinder(document));
    EXPECT_EQ(opener->revealed.back(), document.string());
    EXPECT_FALSE(CoreUtils::showInFinder(folder / "missing.pdf"));
}

TEST_F(CoreUtilsFileTest, OnlyWebAndMailLinksAreOpened) {
    for (const char* link :
         {"http://example.com/a?b=c", "HTTPS://example.com", "mailto:someone@example.com"}) {
        EXPECT_TRUE(CoreUtils::openLinkString(link)) << link;
    }
    for (const char* link :
         {"file:///etc/passwd", "javascript:alert(1)", "tuqora://dialogId=1", "ftp://example.com",
          "http://", "https://exa mple.com", "mailto:", "/usr/bin/xterm", "-e", ""}) {
        EXPECT_FALSE(CoreUtils::openLinkString(link)) << link;
    }
    // The links arrive in order and exactly as written, with HTTPS still in capitals, and none of
    // the refused ones is among them.
    EXPECT_EQ(opener->opened,
              (std::vector<std::string>{"http://example.com/a?b=c", "HTTPS://example.com",
                                        "mailto:someone@example.com"}));
}

// Follows the bookmark store through saving, a restart and the regular check that drops bookmarks
// whose files are gone.
TEST_F(CoreUtilsFileTest, BookmarksAreKeptAcrossRestartsUntilTheirFilesGo) {
    // Declared first so that it outlives both keepers. Time moves only through advance(), which
    // lets the two-hour check run without waiting.
    TqScopedVirtualClock clock;
    const fs::path settings = home() / "bookmarks.json";
    const fs::path kept = folder / "kept.txt";
    const fs::path gone = folder / "gone.txt";
    writeFile(kept, "x");
    writeFile(gone, "y");
    // Collects the stored paths as the keeper yields them. The comparison after the restart
    // expects them sorted by path, not in the order they were saved.
    auto keys = [](const TqSecurityScopedBookmarks& keeper) {
        std::vector<std::string> out;
        for (const auto& [path, bookmark] : keeper.dictBookmarks()) {
            out.push_back(path);
        }
        return out;
    };
    // The block must run exactly once, before the call returns, whether access was given or not.
    // It learns the outcome from its argument, and that is what is returned here.
    auto granted = [](TqSecurityScopedBookmarks& keeper, const fs::path& path) {
        int calls = 0;
        bool access = false;
        keeper.useAccessingSecurityScopedResourceWithFilePath(path.string(), [&](bool started) {
            ++calls;
            access = started;
        });
        EXPECT_EQ(calls, 1);
        return access;
    };
    {
        // The inner scope stands for one run of the program. At its end the keeper and the
        // settings are destroyed, so the second part can rely only on the file.
        TqUserDefaults defaults(settings);
        TqSecurityScopedBookmarks keeper(defaults);
        // A file that does not exist is refused, and the refusal must not create the settings
        // file.
        EXPECT_FALSE(keeper.saveOpenFileToBookmarkWithFilePath((folder / "missing").string()));
        EXPECT_FALSE(fs::exists(settings));
        EXPECT_TRUE(keeper.saveOpenFileToBookmarkWithFilePath(kept.string()));
        // The file is there without a call to synchronize(), so saving a bookmark writes at once.
        EXPECT_TRUE(fs::exists(settings));
        // The same path again: one bookmark, nothing written.
        fs::remove(settings);
        // The settings file was just deleted, so any write would bring it back. synchronize()
        // follows to flush whatever might be pending, and still nothing may appear.
        EXPECT_TRUE(keeper.saveOpenFileToBookmarkWithFilePath(kept.string()));
        defaults.synchronize();
        EXPECT_FALSE(fs::exists(settings));
        // This save has to write the whole store again, with the bookmark for kept.txt included,
        // since the file on disk was removed above. The restart below expects both.
        EXPECT_TRUE(keeper.saveOpenFileToBookmarkWithFilePath(gone.string()));

        EXPECT_TRUE(granted(keeper, kept));
        EXPECT_FALSE(granted(keeper, folder / "never-saved.txt"));
        EXPECT_TRUE(keeper.BookmarkStartAccessingSecurityScopedResourceWithFilePath(kept.string()));
        EXPECT_TRUE(keeper.BookmarkStopAccessingSecurityScopedResourceWithFilePath(kept.string()));
        EXPECT_FALSE(keeper.BookmarkStartAccessingSecurityScopedResourceWithFilePath(
            (folder / "never-saved.txt").string()));
    }

    // A restart finds both; the check two hours on drops the deleted one.
    TqUserDefaults defaults(settings);
    TqSecurityScopedBookmarks keeper(defaults);
    EXPECT_EQ(keys(keeper), (std::vector<std::string>{gone.string(), kept.string()}));
    EXPECT_TRUE(granted(keeper, gone));
    fs::remove(gone);
    // Stops one second short of the check: the file is already deleted, but its bookmark has to
    // stay until the interval is complete.
    clock->advance(TqSecurityScopedBookmarks::kCheckInterval - std::chrono::seconds(1));
    EXPECT_EQ(keys(keeper).size(), 2u);
    clock->advance(std::chrono::seconds(1));
    EXPECT_EQ(keys(keeper), std::vector<std::string>{kept.string()});
    // Reads the settings file afresh, which shows that the dropped bookmark was also removed on
    // disk and not just from the keeper's memory.
    EXPECT_EQ(TqUserDefaults(settings).objectForKey(TqSecurityScopedBookmarks::kStoreKey).size(),
              1u);
    // And every two hours after.
    fs::remove(kept);
    // A second full interval proves that the check repeats and is not a single timer.
    clock->advance(TqSecurityScopedBookmarks::kCheckInterval);
    EXPECT_TRUE(keys(keeper).empty());

    // The bookmark variants run their work whatever the access says.
    writeFile(kept, "x");
    EXPECT_TRUE(CoreUtils::fileIsExistBookmark(kept));
    EXPECT_FALSE(CoreUtils::fileIsExistBookmark(folder / "gone.txt"));
}

// Separators, control characters and bytes that are not valid UTF-8 each become an underscore,
// while valid text such as Chinese is kept. Dots are left alone inside a longer name, but a name
// that is empty or just . or .. is replaced entirely.
TEST(TqSafePathTest, OutsideNamesBecomeOneHarmlessComponent) {
    // The row with the zero byte passes its length of 3 explicitly; built from the literal alone,
    // the string would end after the a.
    const std::pair<std::string, std::string> cases[] = {
        {"report.pdf", "report.pdf"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"..", "_"},
        {".", "_"},
        {"", "_"},
        {"a\\b", "a_b"},
        {std::string("a\0b", 3), "a_b"},
        {"line\nbreak\x7f", "line_break_"},
        {"\xff\xfe.txt", "__.txt"},
        {"报告 2024.docx", "报告 2024.docx"},
    };
    for (const auto& [name, safe] : cases) {
        EXPECT_EQ(tq::sanitizedPathComponent(name), safe) << name;
    }
    // 304 bytes are cut to 255, the usual limit for one name on Linux. The cut is made before the
    // extension, so 251 letters and .pdf remain.
    const std::string longName = std::string(300, 'a') + ".pdf";
    const std::string cut = tq::sanitizedPathComponent(longName);
    EXPECT_EQ(cut.size(), 255u);
    EXPECT_EQ(cut.substr(cut.size() - 4), ".pdf");
    // Never cut inside a character.
    const std::string wide =
        tq::sanitizedPathComponent(std::string(241, 'a') + "文文文文文文文文文文");
    // After 241 letters there is room for 14 bytes. Each of the characters takes 3, so four fit
    // and the result is 241 + 12 = 253 bytes instead of the full 255.
    EXPECT_EQ(wide.size(), 253u);
}

// The name is first reduced to one component, so ../escape.txt becomes a file inside the folder
// and is not rejected. A trailing slash on the folder makes no difference.
TEST_F(CoreUtilsFileTest, PathsStayInsideTheirFolder) {
    EXPECT_EQ(tq::pathInsideFolder(folder, "../escape.txt"), folder / ".._escape.txt");
    EXPECT_EQ(tq::pathInsideFolder(folder / "", "a.txt"), folder / "a.txt");
    const fs::path outside = home() / "outside";
    fs::create_directory(outside);
    fs::create_directory_symlink(outside, folder / "link");
    // The name itself is harmless, but it is a link that leads out of the folder. Checking the
    // text would miss this, so the link has to be resolved, and the result is no path at all.
    EXPECT_EQ(tq::pathInsideFolder(folder, "link"), std::nullopt);
}

}  // namespace
