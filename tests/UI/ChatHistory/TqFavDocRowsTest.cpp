/*
 * Checks the functions that maintain the rows of the documents list: merging new rows in front,
 * finding a row, building rows for uploads and records, deciding on the delete item and preparing
 * upload records. A row is a shared pointer, and its document holds either a TqModelDocument or a
 * TqModelFile, so there is one small builder for each kind and the tests read the content back
 * with std::get. Times are passed in as fixed numbers, so no clock, service or event loop is
 * involved.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TqProtocol/Util/CoreUtils.h"
#include "UI/ChatHistory/TqFavDocRows.h"

namespace favrows = tq::favdoc;

namespace {

// The type is left at its default, which serves for document rows; favRowsFile() below has to set
// it.
favrows::Row favRowsDocument(const std::string& resId, std::int64_t createTime,
                             std::int32_t status = favrows::kStatusListed) {
    auto row = std::make_shared<TqDocumentUiModel>();
    TqModelDocument document;
    document.resourceId = resId;
    document.documentName = resId + ".pdf";
    document.createTime = createTime;
    row->document = document;
    row->status = status;
    return row;
}

// A file row reports value as its resource id and gets no creation time here, which matters to the
// merge test.
favrows::Row favRowsFile(const std::string& value, const std::string& cellType = "file") {
    auto row = std::make_shared<TqDocumentUiModel>();
    row->type = TqDocumentUiModel::kTypeFile;
    TqModelFile file;
    file.value = value;
    file.cellType = cellType;
    row->document = file;
    return row;
}

std::vector<std::string> favRowsIds(const favrows::Rows& rows) {
    std::vector<std::string> ids;
    for (const favrows::Row& row : rows) {
        ids.push_back(row->resourceId());
    }
    return ids;
}

}  // namespace

TEST(TqFavDocRows, MergesOnlyWhatIsAtLeastAsNewAsTheFirstRowShown) {
    const std::int64_t t = 1765770000000;
    struct Case {
        const char* what;
        favrows::Rows shown;
        favrows::Rows incoming;
        std::vector<std::string> after;
    };
    const favrows::Row lib = favRowsFile("lib-new");
    // The first shown row sets the bar, and incoming rows go in up to the last one at least as
    // new. With a at t, n2 (t + 2) and same (t) are inserted and o (t - 1) is not. Library rows
    // have time 0 on both sides, and 0 is at least 0, so a fresh upload still gets in at the top.
    const std::vector<Case> cases = {
        {"an empty reload", {}, {}, {}},
        {"everything into an empty list",
         {},
         {favRowsDocument("c", t + 2), favRowsDocument("b", t + 1)},
         {"c", "b"}},
        {"an uploaded row at the top",
         {favRowsDocument("a", t)},
         {favRowsDocument("up", t + 5)},
         {"up", "a"}},
        {"an older list inserts nothing",
         {favRowsDocument("a", t)},
         {favRowsDocument("old2", t - 1), favRowsDocument("old1", t - 2)},
         {"a"}},
        {"down to the last one at least as new",
         {favRowsDocument("a", t)},
         {favRowsDocument("n2", t + 2), favRowsDocument("same", t), favRowsDocument("o", t - 1)},
         {"n2", "same", "a"}},
        {"a library upload row (time 0) at the top",
         {favRowsFile("f1"), favRowsFile("f2")},
         {lib},
         {"lib-new", "f1", "f2"}},
    };
    for (const Case& c : cases) {
        // Merged into a copy, since the cases are const and the original length is needed for the
        // count below.
        favrows::Rows rows = c.shown;
        const std::size_t count = favrows::merge(rows, c.incoming);
        EXPECT_EQ(favRowsIds(rows), c.after) << c.what;
        // merge() returns how many rows it inserted, not the new length: two for n2 and same.
        EXPECT_EQ(count, c.after.size() - c.shown.size()) << c.what;
    }
}

TEST(TqFavDocRows, FindsRowsByResourceIdAndByIdentity) {
    // Two rows share the id b on purpose, to tell a search by id from a search by identity.
    const favrows::Rows rows = {favRowsDocument("a", 3), favRowsDocument("b", 2),
                                favRowsDocument("b", 1)};
    // The first match wins, so the second b at index 2 can't be reached by its id.
    EXPECT_EQ(favrows::indexByResourceId(rows, "b"), 1);
    EXPECT_EQ(favrows::indexByResourceId(rows, "z"), -1);
    EXPECT_EQ(favrows::indexByResourceId({favRowsDocument("", 1)}, ""), -1);
    // Compares the pointers, which is how the second b is found here. For the same reason the next
    // check, with a new row of equal content, finds nothing.
    EXPECT_EQ(favrows::indexOfRow(rows, rows[2]), 2);
    EXPECT_EQ(favrows::indexOfRow(rows, favRowsDocument("a", 3)), -1);
    EXPECT_EQ(favrows::indexOfRow(rows, nullptr), -1);
}

TEST(TqFavDocRows, NewRowsCarryTheFileFacts) {
    const std::int64_t now = 1765770000000;
    // The name has a space and two dots, so the checks below show that just the part after the
    // last dot is taken as the extension. The size of 2048 bytes is shown as 2KB.
    const favrows::LocalFile file{"/tmp/docs/季度 报告.final.xlsx", 2048, "uuid-1", ""};

    const favrows::Row mine = favrows::myDocumentRow(file, "a.example", now);
    const auto& document = std::get<TqModelDocument>(mine->document);
    EXPECT_EQ(mine->type, TqDocumentUiModel::kTypeDocument);
    EXPECT_EQ(mine->status, favrows::kStatusUploading);
    EXPECT_EQ(document.documentName, "季度 报告.final.xlsx");
    EXPECT_EQ(document.mimeType, "application/vnd.ms-excel");
    EXPECT_EQ(document.showSize, "2KB");
    EXPECT_EQ(document.resourceId, "uuid-1");
    EXPECT_EQ(document.recordDomain, "a.example");
    EXPECT_EQ(mine->createTime(), now);
    EXPECT_EQ(mine->localPath, file.path);

    const favrows::Row library = favrows::libraryRow(file, now);
    const auto& item = std::get<TqModelFile>(library->document);
    EXPECT_EQ(library->type, TqDocumentUiModel::kTypeFile);
    EXPECT_EQ(item.title, "季度 报告.final");
    EXPECT_EQ(item.fileType, "xlsx");
    EXPECT_EQ(item.fileSize, "2KB");
    EXPECT_EQ(item.value, "uuid-1");
    EXPECT_EQ(item.cellType, "file");
    EXPECT_EQ(item.subTitle, "2KB," + CoreUtils::showTimeWithDate(now));
    // The given time appears in the subtitle alone, while the row itself reports 0. merge() relies
    // on that to place library rows at the top.
    EXPECT_EQ(library->createTime(), 0);
    EXPECT_EQ(library->resourceId(), "uuid-1");

    TqModelResourceInfo record;
    record.resourceId = "res-9";
    record.fileName = "议程.docx";
    record.mimeType = "application/msword";
    record.size = 512;
    record.localPath = "/elsewhere/议程.docx";
    const favrows::Row dropped =
        favrows::rowForRecord(favrows::kModeMyDocuments, record, "a.example", now);
    EXPECT_EQ(std::get<TqModelDocument>(dropped->document).showSize, "512B");
    EXPECT_EQ(dropped->resourceId(), "res-9");
    // The record's own path is not carried over to the row, although the record has one.
    EXPECT_FALSE(dropped->localPath);
    const favrows::Row droppedFile =
        favrows::rowForRecord(favrows::kModeWorkDocuments, record, "a.example", now);
    EXPECT_EQ(std::get<TqModelFile>(droppedFile->document).title, "议程");
    EXPECT_EQ(droppedFile->resourceId(), "res-9");
}

TEST(TqFavDocRows, TheMenuDeletesOnlyListedFilesAndDocuments) {
    struct Case {
        const char* what;
        favrows::Row row;
        std::int64_t folder;
        bool deletes;
    };
    const auto uploading = favRowsDocument("u", 1, favrows::kStatusUploading);
    // Two conditions have to hold. The row must be a document that isn't uploading, or an entry
    // whose cell type is file, which excludes folders and libraries; and a file must not be shown
    // among search results, where the folder id is kSearchFolderId.
    const std::vector<Case> cases = {
        {"a document", favRowsDocument("d", 1), 0, true},
        {"a failed upload", favRowsDocument("f", 1, favrows::kStatusFailed), 0, true},
        {"an upload", uploading, 0, false},
        {"a library file", favRowsFile("x"), 12, true},
        {"a folder", favRowsFile("x", "folder"), 12, false},
        {"a library", favRowsFile("x", "lib"), 0, false},
        {"a file among search results", favRowsFile("x"), favrows::kSearchFolderId, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(favrows::hasDeleteItem(*c.row, c.folder), c.deletes) << c.what;
    }
}

TEST(TqFavDocRows, UploadRecordsComeFromTheGivenRecordOrTheRow) {
    const favrows::Row mine =
        favrows::myDocumentRow({"/tmp/a.pdf", 10, "r1", "application/pdf"}, "d", 5);
    TqModelResourceInfo given;
    given.resourceId = "other";
    given.md5 = "abc";
    given.size = 10;
    given.localPath = "/other/path";
    // The row's own id and path replace those of the given record, while facts about the content,
    // such as md5, are taken over from it.
    const TqModelResourceInfo copied = favrows::uploadRecord(*mine, given);
    EXPECT_EQ(copied.resourceId, "r1");
    EXPECT_EQ(copied.localPath, "/tmp/a.pdf");
    EXPECT_EQ(copied.md5, "abc");
    // A document row already holds the name and type that the record needs, as the restart below
    // shows. For a library row the same question is answered with true, so there the file has to
    // be read.
    EXPECT_FALSE(favrows::recordReadsFile(*mine, std::nullopt));
    const TqModelResourceInfo restart = favrows::uploadRecord(*mine, std::nullopt);
    EXPECT_EQ(restart.fileName, "a.pdf");
    EXPECT_EQ(restart.mimeType, "application/pdf");
    EXPECT_TRUE(favrows::recordReadsFile(*favrows::libraryRow({"/tmp/a.pdf", 1, "r", ""}, 0),
                                         std::nullopt));

    // Changes the shared row in place, so whoever holds the same pointer sees the new time: 5
    // becomes 99.
    favrows::renewForRestart(*mine, 99);
    EXPECT_EQ(mine->createTime(), 99);
    EXPECT_EQ(mine->status, favrows::kStatusUploading);
}
