/*
 * Tests the documents pane in both modes: my documents as one flat list, and work documents as a
 * library browsed along a path. A test opens the pane, lets it ask the fake services, answers with
 * built lists or pages and then reads rows, path steps, buttons and recorded calls. What a library
 * page offers decides what the pane allows: its upload button turns on new files and drops, and
 * its search address serves the search field. The answers must come in step with the requests,
 * because a folder opened by a click stays empty until its page arrives.
 */
#include <gtest/gtest.h>

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqDraggingView.h"
#include "Platform/TqClock.h"
#include "UI/ChatHistory/TqChatDocFakes.h"
#include "UI/ChatHistory/TqFavDocFakes.h"
#include "UI/ChatHistory/TqSubMyDocumentViewController.h"
#include "UI/Contacts/TqPathBarView.h"
#include "UI/Main/TqMainWindowFakes.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqChatHistoryBlankViewController.h"
#include "UI/NSUIControl/TqSearchInnerTextField.h"
#include "UI/NSUIControl/TqSearchTextField.h"
#include "UI/NSUIControl/TqStateButton.h"
#include "UI/NSUIControl/TqTableView.h"
#include "support/TqTestHome.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

using namespace std::chrono_literals;

constexpr char kPaneLib[] = "https://kb.a.example/dms/api/";

TqModelFileAction paneAction(const std::string& tail, const std::string& type = "") {
    TqModelFileAction action;
    action.action = kPaneLib + tail;
    action.actionType = type;
    return action;
}

// Items of type "file" also get a type, a size and a value such as "lib-31" for id 31; folders and
// libraries have an id and a title alone.
TqModelFile paneItem(std::int64_t id, const std::string& cellType, const std::string& title) {
    TqModelFile item;
    item.fileId = id;
    item.cellType = cellType;
    item.title = title;
    if (cellType == "file") {
        item.fileType = "docx";
        item.fileSize = "20KB";
        item.subTitle = "20KB,12月01日 09:30";
        item.value = "lib-" + std::to_string(id);
    }
    return item;
}

// A library page: the page id, the items; search and upload offered or not.
TqModelFileStruct panePage(std::int64_t folder, std::vector<TqModelFile> cells, bool upload = true,
                           bool search = true) {
    const std::string id = std::to_string(folder);
    TqModelFileStruct page;
    // The page names its folder: 0 becomes "root", 12 becomes "lib:7:12".
    page.folderId = folder == 0 ? std::string("root") : "lib:7:" + id;
    TqModelFileContent content;
    // The order matters. The first untyped address lists the children of a folder, the second
    // lists this folder itself; the delete action is told apart by its type.
    content.actions = {paneAction("list.do"), paneAction("list.do?folderId=" + id),
                       paneAction("remove.do", "delete")};
    if (search) {
        content.headerView.emplace().actions = {paneAction("search.do?folderId=" + id)};
    }
    content.cells = std::move(cells);
    content.page = 1;
    page.content.push_back(std::move(content));
    // Uploads are allowed by the presence of this button with the type "upload". Without it the
    // pane hides the new file button and refuses drops.
    if (upload) {
        TqModelFileSubButton button;
        button.actions = {paneAction("upload.do?folderId=" + id, "upload")};
        page.navigationRight.emplace().subButtons = {button};
    }
    return page;
}

class TqSubMyDocumentViewTest : public ::testing::Test {
protected:
    void open(tq::favdoc::Mode mode, QSize size = QSize(560, 480),
              std::int32_t status = LocalOrganization::kOnline) {
        // The pane works on the fakes held by the fixture. They are declared before pane_ and so
        // are destroyed after it.
        pane_ = TqSubMyDocumentViewController::initByMode(mode, *services_, rowServices_);
        pane_->setSvrOrg(tqMakeAccount("a.example", "me", status));
        window_.resize(size);
        QWidget* view = pane_->view();
        view->setParent(&window_);
        view->setGeometry(QRect(QPoint(0, 0), size));
        ASSERT_TRUE(tqUiShowWindow(window_));
        tqUiDrain();
    }
    void TearDown() override {
        // The pane goes first and the queue is drained, and only then is the directory with its
        // files removed. The error code overload keeps a failed removal from throwing.
        pane_.reset();
        tqUiDrain();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::vector<QString> pathTexts() const {
        std::vector<QString> texts;
        for (int i = 0; i < pane_->pathBar()->elementCount(); ++i) {
            texts.push_back(pane_->pathBar()->elementButton(i)->text());
        }
        return texts;
    }
    // Opens the folder in row `row` and answers its page.
    void openRow(int row, TqModelFileStruct page) {
        // The row must be a folder or a library: the click has to send a request, or there would
        // be nothing for answerPage() to answer.
        pane_->tableModel()->clickRow(*pane_->getTableView(), row);
        services_->answerPage(std::move(page));
        tqUiDrain();
    }
    void shot(const char* name) {
        tqUiDrain();
        window_.grab().save(tqUiScreenshotPath(QStringLiteral("documents"), name));
    }
    std::string file(const std::string& name) {
        const auto path = dir_ / name;
        // The stream is a temporary, so the 64 bytes are written and the file is closed before the
        // path is returned.
        std::ofstream(path, std::ios::binary) << std::string(64, 'x');
        return path.string();
    }
    int rows() const { return pane_->tableModel()->numberOfData(); }

    TqScopedVirtualClock clock_;
    std::shared_ptr<TqFakeFavDocServices> services_ = std::make_shared<TqFakeFavDocServices>();
    TqFakeChatDocServices rowServices_;
    QWidget window_;
    std::unique_ptr<TqSubMyDocumentViewController> pane_;
    std::filesystem::path dir_ = tqMakeTempDir("tq-mydocpane-");
};

}  // namespace

TEST_F(TqSubMyDocumentViewTest, MyDocumentsHaveNoSearchAndOneStepThatDoesNothing) {
    open(tq::favdoc::kModeMyDocuments);
    EXPECT_EQ(pane_->lblTitle()->text(), QStringLiteral("我的文档"));
    EXPECT_FALSE(pane_->btnShowSearch()->isVisible());
    // Opening the pane is enough to send the request for the list.
    ASSERT_EQ(services_->lists.size(), 1u);
    services_->answerList({});
    tqUiDrain();
    EXPECT_EQ(pathTexts(), (std::vector<QString>{QStringLiteral("全部文档")}));
    EXPECT_TRUE(pane_->isNoResultShown());
    EXPECT_EQ(pane_->viewNoResult()->lblWelcomeTip()->text(), QStringLiteral("无文件"));
    EXPECT_TRUE(pane_->btnNewFile()->isVisible());
    // With the pane as its delegate the dragging view passes drops on; my documents take them even
    // when the list is empty.
    EXPECT_EQ(pane_->draggingView()->draggingDelegate(), pane_.get());
    shot("mydocuments-empty");

    pane_->pathBar()->elementButton(0)->click();
    // The one step stands for the list already shown, so the click sends neither a list request
    // nor a library page request.
    EXPECT_EQ(services_->lists.size(), 1u);
    EXPECT_TRUE(services_->pages.empty());

    // A new appearance fetches again; a non-empty answer hides the state.
    pane_->view()->hide();
    pane_->view()->show();
    tqUiDrain();
    ASSERT_EQ(services_->lists.size(), 2u);
    TqModelDocument document;
    document.documentId = 4;
    document.documentName = "季度报告.pdf";
    document.resourceId = "r4";
    document.showSize = "1.2MB";
    document.createTime = 1700000000000;
    services_->answerList({document});
    tqUiDrain();
    EXPECT_FALSE(pane_->isNoResultShown());
    EXPECT_EQ(rows(), 1);
    shot("mydocuments-list");
}

TEST_F(TqSubMyDocumentViewTest, ALongPathOpensAtItsEndAndTwoLeftClicksReachItsStart) {
    // The window is narrow on purpose, so that four steps with long names do not fit into the path
    // bar.
    open(tq::favdoc::kModeWorkDocuments, QSize(420, 420));
    EXPECT_EQ(pane_->lblTitle()->text(), QStringLiteral("工作文档"));
    EXPECT_TRUE(pane_->btnShowSearch()->isVisible());
    ASSERT_EQ(services_->pages.size(), 1u);
    services_->answerPage(
        panePage(0, {paneItem(5, "lib", "集团制度库"), paneItem(30, "file", "员工手册")}, false));
    tqUiDrain();
    // The root page was built without an upload button, so the new file button is hidden and the
    // dragging view has no delegate.
    EXPECT_FALSE(pane_->btnNewFile()->isVisible());
    EXPECT_EQ(pane_->draggingView()->draggingDelegate(), nullptr);
    shot("workdocs-root");

    // The chain goes through library 5, folder 12 and folder 13. Together with the root that makes
    // the four steps counted below.
    openRow(0, panePage(5, {paneItem(12, "folder", "人力资源管理制度")}));
    openRow(0, panePage(12, {paneItem(13, "folder", "二零二六年度考勤与休假管理办法及实施细则")}));
    openRow(0, panePage(13, {paneItem(40, "file", "年假申请表")}));
    auto* bar = pane_->pathBar();
    // The checks on the widths guard the test itself: they depend on the fonts. If 300 pixels are
    // visible, the strip must be over 450 and at most 600 wide, so the way back to the start is
    // over 150 and at most 300.
    ASSERT_EQ(bar->elementCount(), 4);
    // Wider than one click and at most two clicks wide.
    ASSERT_GT(2 * bar->stripWidth(), 3 * bar->visibleWidth());
    ASSERT_LE(bar->stripWidth(), 2 * bar->visibleWidth());
    EXPECT_TRUE(bar->btnPathLeft()->isVisible());
    EXPECT_FALSE(bar->btnPathRight()->isVisible());
    // The largest offset shows the end of the strip. With a strip of 500 and 300 visible it is
    // 200, and there is nothing further to the right.
    EXPECT_EQ(bar->offset(), bar->stripWidth() - bar->visibleWidth());
    EXPECT_TRUE(pane_->btnNewFile()->isVisible());
    EXPECT_EQ(pane_->draggingView()->draggingDelegate(), pane_.get());
    shot("workdocs-deep-folder");
    bar->btnPathLeft()->click();
    // One click is not enough to reach the start, so the left button has to stay; it goes away
    // when the offset is 0.
    EXPECT_TRUE(bar->btnPathLeft()->isVisible());
    bar->btnPathLeft()->click();
    EXPECT_EQ(bar->offset(), 0);
    EXPECT_FALSE(bar->btnPathLeft()->isVisible());
    EXPECT_TRUE(bar->btnPathRight()->isVisible());

    // The folder shown does nothing while the field is empty; a step
    // above it shows that folder again.
    const std::size_t asked = services_->pages.size();
    bar->elementButton(3)->click();
    EXPECT_EQ(services_->pages.size(), asked);
    bar->elementButton(1)->click();
    ASSERT_EQ(services_->pages.size(), asked + 1);
    // Step 1 is library 5. It is fetched again through its own address, which already holds the
    // id, and not through the child listing of the root.
    EXPECT_EQ(services_->pages.back().url, std::string(kPaneLib) + "list.do?folderId=5");
}

TEST_F(TqSubMyDocumentViewTest, SearchesShortenTheirStepAndClearingShowsTheFolderAgain) {
    open(tq::favdoc::kModeWorkDocuments);
    auto searcher = std::make_shared<TqFakeLibrarySearcher>();
    // The lambda keeps its own shared pointer, so the pane and the test work with the same
    // searcher.
    services_->searchers.set(FTSProtocol::kDocuments, [searcher] { return searcher; });
    services_->answerPage(panePage(0, {paneItem(12, "folder", "项目")}));
    openRow(0, panePage(12, {paneItem(31, "file", "计划")}));

    pane_->btnShowSearch()->click();
    auto* field = pane_->searchField();
    EXPECT_TRUE(field->isVisible());
    // The field is mapped to the top bar before comparing. It is 124 wide and ends 50 before the
    // right edge: 560 - 50 - 124 = 386.
    EXPECT_EQ(QRect(field->mapTo(pane_->viewTop(), QPoint(0, 0)), field->size()),
              QRect(560 - 50 - 124, 14, 124, 24));
    field->setStringValue(QStringLiteral("abcdefghijklmnopq"));
    clock_->advance(300ms);
    // The 300 ms of virtual time make the search due; the event loop must still run until the
    // request has reached the searcher.
    ASSERT_TRUE(tqUiRunUntil([&] { return searcher->count() == 1; }));
    searcher->answer(0, {paneItem(32, "file", "abcdefghijklmnopq.docx")});
    // The full name has 25 characters: 2 before the keyword, 17 letters and 6 after it. Shortening
    // keeps 20 of them, so 12 letters stay, followed by the dots, and the closing words remain
    // readable.
    EXPECT_EQ(pathTexts().back(), QStringLiteral("与“abcdefghijkl...”相关的文件"));
    EXPECT_EQ(rows(), 1);
    shot("workdocs-search");

    // The search step does nothing; hiding the field keeps the results.
    const std::size_t asked = services_->pages.size();
    // Step 2 is the search step, after the root and the folder.
    pane_->pathBar()->elementButton(2)->click();
    EXPECT_EQ(services_->pages.size(), asked);
    pane_->btnShowSearch()->click();
    EXPECT_FALSE(field->isVisible());
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(field->stringValue(), QStringLiteral("abcdefghijklmnopq"));

    // Clearing the text shows the searched folder again.
    field->cancelButtonClick();
    ASSERT_EQ(services_->pages.size(), asked + 1);
    // The search ran in folder 12, so clearing asks for that folder through its own address, not
    // for the root.
    EXPECT_EQ(services_->pages.back().url, std::string(kPaneLib) + "list.do?folderId=12");
    services_->answerPage(panePage(12, {}));
    tqUiDrain();
    // The search step is gone from the path as soon as the folder is shown again.
    EXPECT_EQ(pathTexts(),
              (std::vector<QString>{QStringLiteral("全部文档"), QStringLiteral("项目")}));
    EXPECT_TRUE(pane_->isNoResultShown());
    shot("workdocs-empty-folder");
    searcher->forget();
}

TEST_F(TqSubMyDocumentViewTest, OfflineAccountsGetTheSheetAndNothingElse) {
    // The account differs from the other tests only in its status, which the pane must look at
    // before it starts an upload.
    open(tq::favdoc::kModeMyDocuments, QSize(560, 480), LocalOrganization::kLoggedOut);
    services_->answerList({});
    tqUiDrain();
    pane_->btnNewFile()->click();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file("a.txt")))});
    pane_->onPerformDrag(data);
    const std::pair<QString, QString> sheet{QStringLiteral("提示"),
                                            QStringLiteral("网络异常，请在网络正常后操作")};
    // The button and the drop lead to the same sheet, hence two equal entries. Neither the file
    // panel was opened nor a file staged.
    EXPECT_EQ(services_->alerts, (std::vector<std::pair<QString, QString>>{sheet, sheet}));
    EXPECT_TRUE(services_->panels.empty());
    EXPECT_EQ(services_->stageTasks, 0);
}

TEST_F(TqSubMyDocumentViewTest, DropsGoToTheModelOnlyWhileUploadsAreAllowed) {
    open(tq::favdoc::kModeWorkDocuments);
    services_->answerPage(
        panePage(0, {paneItem(12, "folder", "项目"), paneItem(14, "folder", "归档")}, false));
    tqUiDrain();
    // The root allows no uploads: drops are refused.
    QMimeData files;
    const auto folder = dir_ / "子目录";
    std::filesystem::create_directory(folder);
    // Three local addresses, one of them a directory, to show how a mixed drop is handled.
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder.string())),
                   QUrl::fromLocalFile(QString::fromStdString(file("甲.txt"))),
                   QUrl::fromLocalFile(QString::fromStdString(file("乙.txt")))});
    EXPECT_FALSE(
        pane_->draggingView()->copies(nullptr, Qt::CopyAction, &files, QPointF(100, 200), true));
    // The drop is also handed over directly, past the check in copies(), to show that the pane
    // refuses it by itself.
    pane_->onPerformDrag(files);
    EXPECT_EQ(services_->stageTasks, 0);

    openRow(0, panePage(12, {paneItem(31, "file", "计划")}));
    EXPECT_TRUE(
        pane_->draggingView()->copies(nullptr, Qt::CopyAction, &files, QPointF(100, 200), true));
    pane_->onPerformDrag(files);
    // One task per dropped address, the directory included; whether an entry can be uploaded is
    // found out later.
    EXPECT_EQ(services_->stageTasks, 3);
    ASSERT_TRUE(tqUiRunUntil([&] { return services_->stageDone >= 3; }));
    tqUiDrain();
    // The listed file plus 甲 and 乙 make three rows. The directory gets none, and the whole drop
    // leaves a single toast.
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(services_->toasts.size(), 1u);

    // An attachment dragged out of a chat, and one whose JSON is not ours.
    TqModelResourceInfo record;
    record.resourceId = "res-1";
    record.fileName = "合同.pdf";
    record.mimeType = "application/pdf";
    record.size = 2048;
    // The record is stored under the id the dragged attachment carries, so the drop can be matched
    // with a known resource.
    services_->records["res-1"] = record;
    QMimeData attachment;
    TqModelAttachmentFile dragged;
    dragged.resourceId = "res-1";
    dragged.fileName = "合同.pdf";
    dragged.mimeType = "application/pdf";
    tq::setAttachmentDragData(attachment, dragged);
    pane_->onPerformDrag(attachment);
    EXPECT_EQ(rows(), 4);
    QMimeData forged;
    // The first element names the known resource, the second is a bare string. No row comes from
    // either, so one bad element spoils the whole list.
    forged.setData(QString::fromLatin1(tq::kAttachmentMimeType),
                   QByteArrayLiteral(R"([{"resourceId":"res-1","fileName":"x.pdf"},"guess"])"));
    pane_->onPerformDrag(forged);
    QMimeData broken;
    broken.setData(QString::fromLatin1(tq::kAttachmentMimeType), QByteArrayLiteral("{not json"));
    pane_->onPerformDrag(broken);
    EXPECT_EQ(rows(), 4);
    shot("workdocs-uploads");

    // New files through the panel, as one list.
    pane_->btnNewFile()->click();
    ASSERT_EQ(services_->panels.size(), 1u);
    // The second part of the recorded panel is its callback, called here with the chosen paths.
    // Two files raise the count from 3 to 4: the panel's list is one task, while the drop had one
    // per address.
    services_->panels[0].second({file("丙.txt"), file("丁.txt")});
    EXPECT_EQ(services_->stageTasks, 4);
}
