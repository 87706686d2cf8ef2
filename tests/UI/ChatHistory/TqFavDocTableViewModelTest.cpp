/*
 * Drives the saved-documents table model against fake services that record each request and let
 * the test answer it later, so list, upload and delete replies arrive at a moment the test picks.
 * A rig joins the model to a real table, a recording owner and a temporary folder of real files.
 * Uploads of local files first pass a stage queue off the main thread, so the tests must wait for
 * that work before reading rows or sent requests. The rows live in dataArray and the table mirrors
 * them, hence many tests compare both. One mode talks to the server's document calls, the other to
 * addresses carried by the current library folder.
 */
#include <gtest/gtest.h>

#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "Platform/TqClock.h"
#include "TqProtocol/Base/TqOrgServerInfo.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "UI/ChatHistory/TqChatDocFakes.h"
#include "UI/ChatHistory/TqChatDocTableCellView.h"
#include "UI/ChatHistory/TqFavDocFakes.h"
#include "UI/ChatHistory/TqFavDocListWindow.h"
#include "UI/ChatHistory/TqFavDocTableViewModel.h"
#include "UI/Main/TqMainWindowFakes.h"
#include "UI/NSUIControl/TqCircleProgressBar.h"
#include "UI/NSUIControl/TqTableView.h"
#include "support/TqTestHome.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace favmodel = tq::favdoc;

namespace {

// Stands in for the model's owner and keeps what it is told: each load report as a (row count, has
// more) pair in order of arrival, and the number of jumps into a subfolder.
class FavDocOwner : public TqFavDocTableViewModelDelegate {
public:
    std::shared_ptr<LocalOrganization> serverOrg() override { return org; }
    void loadMessageFinished(int count, bool hasMore) override {
        reports.emplace_back(count, hasMore);
    }
    void jumpSubFolder() override { ++jumps; }
    // Created with the owner and handed out by serverOrg(), so a size limit set on it through the
    // rig is the one the model meets.
    std::shared_ptr<LocalOrganization> org = tqMakeAccount("a.example", "me");
    std::vector<std::pair<int, bool>> reports;
    int jumps = 0;
};

// Builds a document as the server would list it. An empty name falls back to one made from the id,
// so id 3 gives "文档3.pdf", and the "srv-" resource id tells a server row from a local upload.
TqModelDocument favDocServerDocument(std::int64_t id, std::int64_t createTime,
                                     const std::string& name = "") {
    TqModelDocument document;
    document.documentId = id;
    document.documentName = name.empty() ? "文档" + std::to_string(id) + ".pdf" : name;
    document.mimeType = "application/pdf";
    document.showSize = "1.5MB";
    document.resourceId = "srv-" + std::to_string(id);
    document.createTime = createTime;
    return document;
}

// Builds a library row. The title carries no extension, since fileType holds it separately, and a
// cell type other than "file" yields a folder title with an empty subtitle.
favmodel::Row favDocLibraryRow(std::int64_t id, const std::string& cellType = "file",
                               std::int32_t status = favmodel::kStatusListed) {
    auto row = std::make_shared<TqDocumentUiModel>();
    row->type = TqDocumentUiModel::kTypeFile;
    TqModelFile file;
    file.fileId = id;
    file.cellType = cellType;
    file.title = (cellType == "file" ? "资料" : "文件夹") + std::to_string(id);
    file.fileType = "docx";
    file.subTitle = cellType == "file" ? "20KB,12月01日 09:30" : "";
    file.value = "lib-" + std::to_string(id);
    row->document = file;
    row->status = status;
    return row;
}

// Holds one model with all it depends on. The fetcher captures this and the model keeps the
// owner's address, so a rig must stay where it was built.
struct FavDocRig {
    // Passed to the model by reference and owned here, so requests recorded by the fake can still
    // be answered after the model has been destroyed.
    std::shared_ptr<TqFakeFavDocServices> services = std::make_shared<TqFakeFavDocServices>();
    TqFakeChatDocServices rowServices;
    QWidget window;
    // Owned by the window through Qt's parent relation, so the rig must not delete it.
    TqTableView* table = nullptr;
    FavDocOwner owner;
    std::unique_ptr<TqFavDocTableViewModel> model;
    // Folder requests as (folder, next) pairs; next is false when the first page is wanted.
    // Nothing is loaded in response, so a test supplies the rows itself.
    std::vector<std::pair<TqModelFile, bool>> fetches;
    std::filesystem::path dir = tqMakeTempDir("tq-favdoc-");

    explicit FavDocRig(favmodel::Mode mode = favmodel::kModeMyDocuments) {
        window.resize(560, 420);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        table = new TqTableView(&window);
        layout->addWidget(table);
        model = std::make_unique<TqFavDocTableViewModel>(table, mode, *services, rowServices);
        model->setDelegate(&owner);
        model->setFolderFetcher(
            [this](const TqModelFile& folder, bool next) { fetches.emplace_back(folder, next); });
    }
    ~FavDocRig() {
        // The model goes first, before its files are removed and before the table and owner it
        // points to are destroyed.
        model.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    // Sets the largest upload size in bytes; 2048 shows up as "2KB" in the refusal text, and 0
    // means there is no limit.
    void setLimit(std::int64_t limit) {
        owner.org->organization()->updateInfo(
            [limit](TqOrgServerInfo& info) { info.serverAttr.resourceMaxSize = limit; });
    }
    std::string file(const std::string& name, std::size_t bytes) {
        const auto path = dir / name;
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // disk before the path is returned.
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
        return path.string();
    }
    // Uploads the paths and waits for the stage queue's work to come back.
    void upload(const std::vector<std::string>& paths) {
        // Counts tasks queued so far, not finished ones. Waiting for one more than this also waits
        // for earlier tasks: with one already queued, stageDone has to reach 2.
        const int before = services->stageTasks;
        model->uploadLocalFiles(paths);
        // ASSERT needs a function returning void and leaves just this helper on a timeout; the
        // calling test carries on.
        ASSERT_TRUE(tqUiRunUntil([&] { return services->stageDone >= before + 1; }));
        // The finished stage work still has to be handed to the main thread, and draining the
        // event loop lets the rows and uploads appear.
        tqUiDrain();
    }
    // Reads the title from whichever kind a row holds. A row holding neither kind is skipped, so
    // the result can be shorter than dataArray.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const favmodel::Row& row : model->dataArray) {
            if (const auto* d = std::get_if<TqModelDocument>(&row->document)) {
                out.push_back(d->documentName.value_or(""));
            } else if (const auto* f = std::get_if<TqModelFile>(&row->document)) {
                out.push_back(f->title.value_or(""));
            }
        }
        return out;
    }
    std::vector<std::int32_t> statuses() const {
        std::vector<std::int32_t> out;
        for (const favmodel::Row& row : model->dataArray) {
            out.push_back(row->status);
        }
        return out;
    }
    // Enters a library folder by hand: path entry, current id and upload switch have to agree.
    // Without actions the entry has no upload or delete address and uploading is turned off.
    void libraryFolder(std::int64_t folderId, bool actions = true) {
        auto& path = model->currentFolderPaths();
        path.emplace_back(folderId, "项目", "folder");
        if (actions) {
            path.back().actions[favmodel::kUploadFileAction] = "https://kb.a.example/dms/upload.do";
            path.back().actions[favmodel::kDeleteFileAction] = "https://kb.a.example/dms/delete.do";
        }
        model->setCurrentFolderId(folderId);
        model->setEnableUpload(actions);
    }
    std::vector<QString> toasts() const { return services->toasts; }
};

QString favDocQ(const char* text) { return QString::fromUtf8(text); }

}  // namespace

// Follows the loading flag through a good, an empty and a failed answer. While a request is open a
// second reset must not send another, and each kind of answer has to clear the flag or the list
// could never be reloaded.
TEST(TqFavDocTableViewModel, MyDocumentsComeInOneRequest) {
    FavDocRig rig;
    rig.model->resetMyDoc();
    EXPECT_TRUE(rig.model->isDocFetching());
    EXPECT_TRUE(rig.model->enableUpload());
    ASSERT_EQ(rig.services->lists, (std::vector<std::pair<std::int64_t, std::int32_t>>{{0, 0}}));
    ASSERT_EQ(rig.model->currentFolderPaths().size(), 1u);
    EXPECT_EQ(rig.model->currentFolderPaths()[0].name, "全部文档");
    EXPECT_EQ(rig.model->currentFolderPaths()[0].cellType, "lib");
    rig.model->resetMyDoc();  // refused while loading
    EXPECT_EQ(rig.services->lists.size(), 1u);

    rig.services->answerList({favDocServerDocument(3, 300), favDocServerDocument(2, 200)});
    EXPECT_FALSE(rig.model->isDocFetching());
    EXPECT_EQ(rig.names(), (std::vector<std::string>{"文档3.pdf", "文档2.pdf"}));
    EXPECT_EQ(rig.owner.reports, (std::vector<std::pair<int, bool>>{{2, false}}));
    EXPECT_EQ(rig.table->numberOfRows(), 2);

    // A reload empties the list first; an empty answer reports no rows.
    rig.model->resetMyDoc();
    EXPECT_EQ(rig.table->numberOfRows(), 0);
    rig.services->answerList({});
    EXPECT_EQ(rig.owner.reports.back(), (std::pair<int, bool>{0, false}));
    EXPECT_FALSE(rig.model->isDocFetching());

    // A refused request shows code and text in one toast and still reports to the owner, which
    // makes three reports for three answers.
    rig.model->resetMyDoc();
    rig.services->answerList({}, 1105, "没有权限");
    EXPECT_EQ(rig.toasts().back(), favDocQ("错误码1105, 没有权限"));
    EXPECT_FALSE(rig.model->isDocFetching());
    EXPECT_EQ(rig.owner.reports.size(), 3u);
}

TEST(TqFavDocTableViewModel, ChecksTheFilesOffTheMainThreadInTheirOrder) {
    // One batch of files with the rows and toasts it should leave. Rows are given top to bottom,
    // toasts in the order they appear.
    struct Case {
        const char* what;
        std::int64_t limit;
        std::vector<std::pair<std::string, std::size_t>> files;  // size npos: a folder
        bool dangling = false;
        std::vector<std::string> rows;
        std::vector<std::string> toasts;
    };
    // 96 letters plus the four of ".txt" make 100, the longest name accepted; the next name has
    // 101 and is refused.
    const std::string name100 = std::string(96, 'n') + ".txt";
    const std::string name101 = std::string(97, 'n') + ".txt";
    const std::size_t folder = std::string::npos;
    // A refused file costs one toast and does not stop the rest of its batch. Accepted files are
    // each put on top, so a.txt followed by b.txt reads b.txt, a.txt. In the first case 2048 bytes
    // pass a limit of 2048 and 2049 do not.
    const std::vector<Case> cases = {
        {"exactly the limit and one byte more",
         2048,
         {{"at.pdf", 2048}, {"over.pdf", 2049}},
         false,
         {"at.pdf"},
         {"无法发送超过最大2KB限制的文件"}},
        {"names of 100 and 101 units",
         0,
         {{name100, 1}, {name101, 1}},
         false,
         {name100},
         {"因文件名过长，请缩短文件名至100字符内再上传"}},
        {"a folder dropped with two files",
         0,
         {{"a.txt", 3}, {"dir", folder}, {"b.txt", 4}},
         false,
         {"b.txt", "a.txt"},
         {"暂不支持发送文件夹"}},
        {"an unreadable file and an empty one",
         0,
         {{"empty.txt", 0}},
         true,
         {},
         {"无法发送空文件", "无法发送空文件"}},
        {"a limit of 0 knows no limit", 0, {{"big.zip", 50000}}, false, {"big.zip"}, {}},
    };
    for (const Case& c : cases) {
        // A new rig for each case keeps rows, toasts and the recorded uploads of one case out of
        // the next.
        FavDocRig rig;
        rig.setLimit(c.limit);
        std::vector<std::string> paths;
        for (const auto& [name, size] : c.files) {
            if (size == folder) {
                std::filesystem::create_directory(rig.dir / name);
                paths.push_back((rig.dir / name).string());
            } else {
                paths.push_back(rig.file(name, size));
            }
        }
        if (c.dangling) {
            // The link's target does not exist, so the file cannot be read. The model is expected
            // to answer with the same text as for an empty file, hence two equal toasts in that
            // case.
            std::filesystem::create_symlink(rig.dir / "gone", rig.dir / "unreadable.txt");
            paths.push_back((rig.dir / "unreadable.txt").string());
        }
        rig.upload(paths);
        EXPECT_FALSE(rig.services->stageOnMain) << c.what;
        EXPECT_EQ(rig.names(), c.rows) << c.what;
        std::vector<QString> toasts;
        for (const auto& t : c.toasts) {
            toasts.push_back(QString::fromStdString(t));
        }
        EXPECT_EQ(rig.toasts(), toasts) << c.what;
        // Refused files must not reach the server, so there are as many uploads as rows.
        ASSERT_EQ(rig.services->uploads.size(), c.rows.size()) << c.what;
        for (const favmodel::Row& row : rig.model->dataArray) {
            // No upload has been answered here, so each accepted row is still in its uploading
            // state.
            EXPECT_EQ(row->status, favmodel::kStatusUploading) << c.what;
        }
    }
}

// Takes two uploads through their possible ends. The first is answered with a document, the second
// fails, is restarted, fails again and is then deleted locally.
TEST(TqFavDocTableViewModel, AnUploadEndsWithTheServersDocumentOrAFailureToDelete) {
    // Declared before the rig so it outlives it. Virtual time lets five minutes pass at once and
    // makes the exact time comparison below dependable.
    TqScopedVirtualClock clock;
    FavDocRig rig;
    rig.model->resetMyDoc();
    rig.services->answerList({favDocServerDocument(1, 100)});
    rig.upload({rig.file("方案.docx", 300), rig.file("预算.xlsx", 400)});
    ASSERT_EQ(rig.services->uploads.size(), 2u);
    // Uploads are sent in the given order but each row is inserted on top, so uploads[0] belongs
    // to row 1 and uploads[1] to row 0.
    EXPECT_EQ(rig.names(), (std::vector<std::string>{"预算.xlsx", "方案.docx", "文档1.pdf"}));
    const auto& first = rig.services->uploads[0];
    EXPECT_FALSE(first.library);
    EXPECT_EQ(first.record.fileName, "方案.docx");
    EXPECT_EQ(first.record.localPath, (rig.dir / "方案.docx").string());
    // The record sent and the row on screen share one resource id.
    EXPECT_EQ(first.record.resourceId, rig.model->dataArray[1]->resourceId());
    // The owner's count covers uploads in progress too: two new rows and one listed row make 3.
    EXPECT_EQ(rig.owner.reports.back().first, 3);

    // Success: the server's document in place of the upload's row.
    auto created = TqRespDataBase::createResp<TqRespCreateDocument>(0, std::nullopt);
    created->document = favDocServerDocument(7, 900, "方案.docx");
    rig.services->uploads[0].mine(created);
    // Row 0 is still uploading (1), row 1 is uploaded (2) and row 2 came with the list (0). The
    // answer must change its own row and leave the neighbours alone.
    EXPECT_EQ(rig.statuses(), (std::vector<std::int32_t>{1, 2, 0}));
    EXPECT_EQ(rig.model->dataArray[1]->resourceId(), "srv-7");

    // Failure: status 3 and the server's text.
    const favmodel::Row failed = rig.model->dataArray[0];
    rig.services->uploads[1].mine(
        TqRespDataBase::createResp<TqRespCreateDocument>(1203, std::string("空间不足")));
    EXPECT_EQ(failed->status, favmodel::kStatusFailed);
    EXPECT_EQ(rig.toasts().back(), favDocQ("空间不足"));

    // A restart from the row: uploading again, its time renewed.
    clock->advance(std::chrono::minutes(5));
    rig.model->uploadFileToMyDocument(failed);
    EXPECT_EQ(failed->status, favmodel::kStatusUploading);
    EXPECT_EQ(failed->createTime(), CoreUtils::getLongFormatWithNowDate());
    ASSERT_EQ(rig.services->uploads.size(), 3u);
    // A restart sends the row's existing resource id again and does not create a second row.
    EXPECT_EQ(rig.services->uploads[2].record.resourceId, failed->resourceId());
    // With code -13 and no text from the server, the toast falls back to the general network
    // message.
    rig.services->uploads[2].mine(
        TqRespDataBase::createResp<TqRespCreateDocument>(-13, std::nullopt));
    EXPECT_EQ(failed->status, favmodel::kStatusFailed);
    EXPECT_EQ(rig.toasts().back(), favDocQ("网络异常，请检查您的网络设置"));

    // "删除" on the failed row removes it without a request.
    QMenu* menu = rig.model->menuForMyDocument(failed);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(rig.table->selectedRow(), 0);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), favDocQ("删除"));
    menu->actions()[0]->trigger();
    delete menu;
    ASSERT_EQ(rig.services->confirms.size(), 1u);
    EXPECT_EQ(rig.services->confirms[0].message, favDocQ("我的文档"));
    EXPECT_EQ(rig.services->confirms[0].info, favDocQ("确定删除该文档？"));
    // The document never reached the server, so confirming removes the row at once and no delete
    // request may be recorded.
    rig.services->confirms[0].answer(true);
    EXPECT_TRUE(rig.services->deletes.empty());
    EXPECT_EQ(rig.names(), (std::vector<std::string>{"方案.docx", "文档1.pdf"}));
}

// An upload while the list is asked: the list stays loading, and its answer
// goes below the upload instead of being left out as older.
TEST(TqFavDocTableViewModel, AnUploadWhileTheListLoadsKeepsBothRows) {
    FavDocRig rig;
    rig.model->resetMyDoc();
    // Starting an upload must not clear the loading flag of the open list request; otherwise the
    // reset below would send a second one.
    rig.upload({rig.file("新.txt", 5)});
    EXPECT_TRUE(rig.model->isDocFetching());
    rig.model->resetMyDoc();
    EXPECT_EQ(rig.services->lists.size(), 1u);
    auto created = TqRespDataBase::createResp<TqRespCreateDocument>(0, std::nullopt);
    created->document = favDocServerDocument(9, 500, "新.txt");
    rig.services->uploads[0].mine(created);
    // Document 9 is now known from both the upload and the list, and has to appear once. Document
    // 1 is older (100 against 500) and still has to be added below it.
    rig.services->answerList(
        {favDocServerDocument(9, 500, "新.txt"), favDocServerDocument(1, 100)});
    EXPECT_FALSE(rig.model->isDocFetching());
    EXPECT_EQ(rig.names(), (std::vector<std::string>{"新.txt", "文档1.pdf"}));
    EXPECT_EQ(rig.table->numberOfRows(), 2);
}

// The resource is already on record, so its 5000 bytes go through in spite of the limit of 10, and
// no local path is sent. An id without a record, or no attachment, is dropped silently.
TEST(TqFavDocTableViewModel, ADroppedAttachmentBecomesADocumentWithoutChecks) {
    FavDocRig rig;
    rig.setLimit(10);
    TqModelResourceInfo record;
    record.resourceId = "att-1";
    record.fileName = "纪要.pdf";
    record.mimeType = "application/pdf";
    record.size = 5000;
    rig.services->records["att-1"] = record;
    rig.model->uploadResource(TqModelAttachmentFile("纪要.pdf", "att-1", "application/pdf"));
    rig.model->uploadResource(TqModelAttachmentFile("x.pdf", "unknown", "application/pdf"));
    rig.model->uploadResource(std::nullopt);
    EXPECT_EQ(rig.names(), (std::vector<std::string>{"纪要.pdf"}));
    ASSERT_EQ(rig.services->uploads.size(), 1u);
    EXPECT_EQ(rig.services->uploads[0].record.resourceId, "att-1");
    EXPECT_FALSE(rig.services->uploads[0].record.localPath);
    EXPECT_TRUE(rig.toasts().empty());
}

// Checks that a row stays until the server agrees to the delete. The recorded callback is answered
// three times, twice with a failure and once with success, to cover these ends on one row.
TEST(TqFavDocTableViewModel, DeletesAfterTheConfirmationAndShowsItsFailures) {
    FavDocRig rig;
    rig.model->resetMyDoc();
    rig.services->answerList({favDocServerDocument(2, 200), favDocServerDocument(1, 100)});
    const favmodel::Row second = rig.model->dataArray[1];

    rig.model->onMenuItemDelete(second);
    rig.services->confirms.back().answer(false);
    EXPECT_TRUE(rig.services->deletes.empty());

    rig.model->onMenuItemDelete(second);
    rig.services->confirms.back().answer(true);
    ASSERT_EQ(rig.services->deletes.size(), 1u);
    EXPECT_EQ(rig.services->deletes[0].id, 1);
    // A server text is appended as the reason; the empty text in the next answer leaves the bare
    // message without a reason.
    rig.services->deletes[0].mine(
        TqRespDataBase::createResp<TqRespDeleteDocument>(1, std::string("已被锁定")));
    rig.services->deletes[0].mine(TqRespDataBase::createResp<TqRespDeleteDocument>(1, ""));
    EXPECT_EQ(rig.services->alerts,
              (std::vector<std::pair<QString, QString>>{
                  {favDocQ("删除"), favDocQ("操作失败，请稍后重试。原因:已被锁定")},
                  {favDocQ("删除"), favDocQ("操作失败，请稍后重试")}}));
    EXPECT_EQ(rig.model->numberOfData(), 2);

    // A row that moved meanwhile is still the one removed.
    rig.model->dataArray.insert(rig.model->dataArray.begin(),
                                std::make_shared<TqDocumentUiModel>());
    // dataArray and the table are separate, so a row put in by hand has to be announced to the
    // table as well, or its later removals would use wrong counts.
    rig.table->insertRows(0, 1);
    // The row has moved from index 1 to 2 since the request was sent. Removing by a remembered
    // index would take out document 2 instead.
    rig.services->deletes[0].mine(TqRespDataBase::createResp<TqRespDeleteDocument>(0, ""));
    EXPECT_EQ(rig.model->numberOfData(), 2);
    EXPECT_EQ(tq::favdoc::indexOfRow(rig.model->dataArray, second), -1);

    // The last row gone: the owner hears of an empty list.
    rig.model->dataArray.erase(rig.model->dataArray.begin());
    rig.table->removeRows(0, 1);
    const favmodel::Row last = rig.model->dataArray[0];
    rig.model->onMenuItemDelete(last);
    rig.services->confirms.back().answer(true);
    rig.services->deletes.back().mine(TqRespDataBase::createResp<TqRespDeleteDocument>(0, ""));
    EXPECT_EQ(rig.owner.reports.back(), (std::pair<int, bool>{0, false}));
    EXPECT_EQ(rig.table->numberOfRows(), 0);
}

// Runs the library mode from upload to delete. Requests carry the folder's own addresses, and a
// finished upload leads to a new fetch of the folder, which must not lose uploads still under way.
TEST(TqFavDocTableViewModel, LibraryUploadsAndDeletesGoThroughTheFoldersAddresses) {
    FavDocRig rig(favmodel::kModeWorkDocuments);
    rig.libraryFolder(42);
    rig.model->dealInsertWorkDocuments({favDocLibraryRow(1), favDocLibraryRow(2)});
    rig.upload({rig.file("计划.txt", 10), rig.file("报告.pdf", 20)});
    ASSERT_EQ(rig.services->uploads.size(), 2u);
    EXPECT_FALSE(rig.services->stageOnMain);
    const auto& sent = rig.services->uploads[0];
    EXPECT_TRUE(sent.library);
    EXPECT_EQ(sent.url, "https://kb.a.example/dms/upload.do");
    EXPECT_EQ(sent.record.size, 10u);
    // A library upload also carries the file's MD5 digest, compared here with one computed
    // directly from the file.
    EXPECT_EQ(sent.record.md5, CoreUtils::getMD5WithFilePath(rig.dir / "计划.txt"));
    // Upload rows show the name without its extension, like the listed library rows.
    EXPECT_EQ(rig.names(), (std::vector<std::string>{"报告", "计划", "资料1", "资料2"}));
    // Row 0 is the second file, whose request is uploads[1]; it stays unanswered while the folder
    // is loaded again.
    const favmodel::Row running = rig.model->dataArray[0];

    // The first one done: under review, and the folder fetched again from
    // its first page; the running upload comes back once the page is in.
    TqLibraryReply ok;
    rig.services->uploads[0].work(ok);
    EXPECT_EQ(rig.model->dataArray[1]->status, favmodel::kStatusUnderReview);
    ASSERT_EQ(rig.fetches.size(), 1u);
    EXPECT_EQ(rig.fetches[0].first.fileId, 42);
    EXPECT_EQ(rig.fetches[0].first.cellType, "folder");
    EXPECT_FALSE(rig.fetches[0].second);
    // These three calls must follow the order of a real page load: clear, insert, finish. The
    // running upload returns to the top after the finish, while the completed one has no local row
    // any more and is represented by what the page lists.
    rig.model->clearAllData();  // what a first page's request does
    rig.model->dealInsertWorkDocuments({favDocLibraryRow(1), favDocLibraryRow(2),
                                        favDocLibraryRow(3, "file", favmodel::kStatusUnderReview)});
    rig.model->onLoadFinished();
    EXPECT_EQ(rig.names(), (std::vector<std::string>{"报告", "资料1", "资料2", "资料3"}));
    // It has to be the same object, not a copy, because the pending answer below still changes
    // this row.
    EXPECT_EQ(rig.model->dataArray[0], running);

    // Its failure: status 3 and the library's text; a restart reads the
    // file's digest on the stage queue again.
    TqLibraryReply refused;
    refused.code = TqDocumentBus::kUnsupportedUrl;
    refused.desc = "unsupported URL";
    rig.services->uploads[1].work(refused);
    EXPECT_EQ(running->status, favmodel::kStatusFailed);
    EXPECT_EQ(rig.toasts().back(), favDocQ("unsupported URL"));
    const int before = rig.services->stageTasks;
    rig.model->uploadFileToMyDocument(running);
    EXPECT_EQ(rig.services->stageTasks, before + 1);
    // The task is queued at once but the request follows when the digest is ready, so the third
    // upload has to be waited for.
    ASSERT_TRUE(tqUiRunUntil([&] { return rig.services->uploads.size() == 3; }));
    EXPECT_EQ(rig.services->uploads[2].record.md5,
              CoreUtils::getMD5WithFilePath(rig.dir / "报告.pdf"));
    EXPECT_EQ(rig.services->uploads[2].record.resourceId, running->resourceId());

    // A delete through the folder's address, with the library's texts.
    const favmodel::Row listed = rig.model->dataArray[1];
    rig.model->onMenuItemDelete(listed);
    EXPECT_EQ(rig.services->confirms.back().message, favDocQ("工作文档"));
    rig.services->confirms.back().answer(true);
    ASSERT_EQ(rig.services->deletes.size(), 1u);
    EXPECT_EQ(rig.services->deletes[0].url, "https://kb.a.example/dms/delete.do");
    EXPECT_EQ(rig.services->deletes[0].id, 1);
    TqLibraryReply denied;
    denied.code = TqLibraryReply::kRefused;
    denied.desc = "无权删除";
    // The library's failure texts differ from those of the other mode: the reason is added when
    // there is one, and without it the message is short and does not suggest trying again later.
    rig.services->deletes[0].work(denied);
    denied.desc.reset();
    rig.services->deletes[0].work(denied);
    EXPECT_EQ(rig.services->alerts, (std::vector<std::pair<QString, QString>>{
                                        {favDocQ("删除"), favDocQ("操作失败。原因:无权删除")},
                                        {favDocQ("删除"), favDocQ("操作失败")}}));
    rig.services->deletes[0].work(ok);
    EXPECT_EQ(tq::favdoc::indexOfRow(rig.model->dataArray, listed), -1);
}

// The confirmation is still shown, but with no delete address in the folder a yes leads to neither
// a request nor an alert.
TEST(TqFavDocTableViewModel, AFolderWithoutAddressesSendsNothing) {
    FavDocRig rig(favmodel::kModeWorkDocuments);
    rig.libraryFolder(9, false);
    rig.model->dealInsertWorkDocuments({favDocLibraryRow(1)});
    rig.model->onMenuItemDelete(rig.model->dataArray[0]);
    rig.services->confirms.back().answer(true);
    EXPECT_TRUE(rig.services->deletes.empty());
    EXPECT_TRUE(rig.services->alerts.empty());
}

// The two modes treat clicks differently. In the library a single click opens a folder or runs a
// file's button and a double click adds nothing; in the other mode a single click does nothing and
// a double click starts the download.
TEST(TqFavDocTableViewModel, ClicksOpenFoldersInTheLibraryAndDoubleClicksActInMyDocuments) {
    FavDocRig rig(favmodel::kModeWorkDocuments);
    auto& path = rig.model->currentFolderPaths();
    // This path entry is given no action addresses, and neither the folder row nor the file row
    // gets a menu.
    path.emplace_back(favmodel::kSearchFolderId, "与“a”相关的文件", "");
    rig.model->setCurrentFolderId(favmodel::kSearchFolderId);
    rig.model->dealInsertWorkDocuments({favDocLibraryRow(5, "folder"), favDocLibraryRow(6)});
    EXPECT_EQ(rig.model->menuForMyDocument(rig.model->dataArray[0]), nullptr);
    EXPECT_EQ(rig.model->menuForMyDocument(rig.model->dataArray[1]), nullptr);
    ASSERT_TRUE(tqUiShowWindow(rig.window));

    // The fetcher merely records the folder, so the rows stay in place and row 1 can be clicked
    // next.
    rig.model->clickRow(*rig.table, 0);
    ASSERT_EQ(rig.fetches.size(), 1u);
    EXPECT_EQ(rig.fetches[0].first.fileId, 5);
    EXPECT_EQ(rig.model->currentFolderPaths().size(), 1u);
    EXPECT_EQ(rig.owner.jumps, 1);

    // A file row's press runs its button: a download.
    rig.model->clickRow(*rig.table, 1);
    EXPECT_EQ(rig.rowServices.downloads.size(), 1u);
    rig.model->tableDoubleClicked(1);
    EXPECT_EQ(rig.rowServices.downloads.size(), 1u);

    FavDocRig mine;
    mine.model->resetMyDoc();
    mine.services->answerList({favDocServerDocument(1, 1)});
    ASSERT_TRUE(tqUiShowWindow(mine.window));
    mine.model->clickRow(*mine.table, 0);
    EXPECT_TRUE(mine.rowServices.downloads.empty());
    // The position is in viewport coordinates, which is why the event goes to the viewport and not
    // to the table widget. sendEvent delivers it before returning and does not take ownership, so
    // it can live on the stack.
    const QPoint inRow = mine.table->rectOfRow(0).center();
    QMouseEvent twice(QEvent::MouseButtonDblClick, inRow,
                      mine.table->viewport()->mapToGlobal(inRow), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(mine.table->viewport(), &twice);
    EXPECT_EQ(mine.rowServices.downloads.size(), 1u);
}

// Leaves a list request, a delete, an upload and a stage task open, destroys the model and then
// lets them all finish. None may touch the model that is gone or show anything to the user.
TEST(TqFavDocTableViewModel, AnswersAfterTheModelIsGoneChangeNothing) {
    FavDocRig rig;
    rig.model->resetMyDoc();
    rig.services->answerList({favDocServerDocument(1, 1)});
    rig.model->onMenuItemDelete(rig.model->dataArray[0]);
    rig.services->confirms.back().answer(true);
    rig.model->uploadResource(std::nullopt);
    rig.upload({rig.file("a.txt", 3)});
    rig.model->resetMyDoc();
    // Calls the model directly because the rig's helper would wait for the stage work, which is
    // meant to be still open when the model goes.
    rig.model->uploadLocalFiles({rig.file("b.txt", 3)});
    rig.model.reset();
    // Two stage tasks were queued, one for each file. Both must end before the check that b.txt
    // was not sent means anything.
    ASSERT_TRUE(tqUiRunUntil([&] { return rig.services->stageDone >= 2; }));
    tqUiDrain();
    rig.services->answerList({favDocServerDocument(2, 2)});
    rig.services->deletes.back().mine(TqRespDataBase::createResp<TqRespDeleteDocument>(0, ""));
    rig.services->uploads.back().mine(
        TqRespDataBase::createResp<TqRespCreateDocument>(1, std::string("x")));
    EXPECT_EQ(rig.services->uploads.size(), 1u);
    EXPECT_TRUE(rig.services->toasts.empty());
    EXPECT_TRUE(rig.services->alerts.empty());
}

// The list in a window of its own, in both modes, for review beside the
// row's geometry: listed, uploading, failed and under-review rows.
TEST(TqFavDocTableViewModel, Screenshots) {
    // Names and types are paired by index, so both lists must keep the same length and order.
    const std::vector<std::string> names{"季度汇报.pptx", "会议纪要.docx", "预算表.xlsx",
                                         "合同扫描件.pdf"};
    const std::vector<std::string> mimes{"application/vnd.ms-powerpoint", "application/msword",
                                         "application/vnd.ms-excel", "application/pdf"};
    for (const favmodel::Mode mode : {favmodel::kModeMyDocuments, favmodel::kModeWorkDocuments}) {
        // Both fakes are declared before the window, which uses them by reference and is therefore
        // destroyed first.
        TqFakeFavDocServices services;
        TqFakeChatDocServices rowServices;
        TqFavDocListWindow window(mode, tqMakeAccount("a.example", "me"), services, rowServices);
        window.resize(640, 420);
        // Has to come before the answer below, which replies to the list request made on starting.
        window.start();
        std::vector<favmodel::Row> rows;
        if (mode == favmodel::kModeMyDocuments) {
            const std::int64_t now = CoreUtils::getLongFormatWithNowDate();
            std::vector<TqModelDocument> listed;
            for (int i = 0; i < 4; ++i) {
                // Each document is 3600000 older than the one before, so the list is already
                // ordered from newest to oldest.
                listed.push_back(favDocServerDocument(i, now - i * 3600000, names[i]));
                listed.back().mimeType = mimes[i];
            }
            services.answerList(listed);
            // The states are written straight into the rows, which does not tell the table; the
            // reload further down makes the cells pick them up.
            window.model()->dataArray[0]->status = favmodel::kStatusUploading;
            window.model()->dataArray[1]->status = favmodel::kStatusFailed;
            window.model()->dataArray[2]->status = favmodel::kStatusUploaded;
        } else {
            window.model()->dealInsertWorkDocuments(
                {favDocLibraryRow(1, "folder"),
                 favDocLibraryRow(2, "file", favmodel::kStatusUploading),
                 favDocLibraryRow(3, "file", favmodel::kStatusFailed),
                 favDocLibraryRow(4, "file", favmodel::kStatusUnderReview), favDocLibraryRow(5)});
        }
        ASSERT_TRUE(tqUiShowWindow(window));
        window.table()->reloadData();
        tqUiDrain();
        const QImage shot = window.grab().toImage();
        // Each mode has its own picture name, so the second pass does not overwrite the first.
        EXPECT_TRUE(shot.save(tqUiScreenshotPath(QStringLiteral("documents-list"),
                                                 mode == favmodel::kModeMyDocuments
                                                     ? QStringLiteral("my-documents")
                                                     : QStringLiteral("work-documents"))));
        // Row 1 is the failed one in the first mode and the uploading one in the second, so either
        // the error label or the progress bar must show. Qt counts a widget as visible only if its
        // window is shown, which was done above.
        auto* cell = dynamic_cast<TqChatDocTableCellView*>(window.table()->viewAt(1));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->height(), 71);
        EXPECT_EQ(cell->viewType(), mode == favmodel::kModeMyDocuments ? 1 : 2);
        EXPECT_TRUE(cell->progressBar()->isVisible() || cell->lblError()->isVisible());
    }
}
