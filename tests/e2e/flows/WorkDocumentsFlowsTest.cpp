// The documents browser over the real business layer of a logged-in demo
// user against the dev server: the organisation's library browsed, paged,
// searched, uploaded into and deleted from, and my documents in the same
// pane.

#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/TqBuzManager.h"
#include "UI/ChatHistory/TqSubMyDocumentViewController.h"
#include "UI/Contacts/TqPathBarView.h"
#include "UI/NSUIControl/TqAlert.h"
#include "UI/NSUIControl/TqSearchTextField.h"
#include "UI/NSUIControl/TqStateButton.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "e2e/flows/TqFlowFixture.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

constexpr const char* kWorkDocsAlpha = "alpha.tuqora.test";

// Titles in row order. A row without a title gives an empty string and so keeps its place in the
// list.
std::vector<std::string> workDocsFlowTitles(const TqFavDocTableViewModel& model) {
    std::vector<std::string> titles;
    for (const auto& row : model.dataArray) {
        if (const auto* file = std::get_if<TqModelFile>(&row->document)) {
            titles.push_back(file->title.value_or(""));
        } else if (const auto* document = std::get_if<TqModelDocument>(&row->document)) {
            titles.push_back(document->documentName.value_or(""));
        }
    }
    return titles;
}

// The first row of that title, or -1. With 制度文件, 产品资料 and 员工手册.pdf listed, 产品资料 gives 1. The index
// counts titles, so it is the table's row as long as each row holds a file or a document.
int workDocsFlowRow(const TqFavDocTableViewModel& model, const std::string& title) {
    const auto titles = workDocsFlowTitles(model);
    for (std::size_t i = 0; i < titles.size(); ++i) {
        if (titles[i] == title) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

// Shows one documents pane in a plain window of its own, beside the application's main window. The
// pane's view is a child of host_, so the pane is always released before the window.
class WorkDocumentsFlowTest : public TqFlowTest {
protected:
    void TearDown() override {
        pane_.reset();
        host_.reset();
        std::error_code ignored;
        // With an error code the removal does not throw, so a path still empty, or a file already
        // gone, does not disturb the rest of the teardown.
        std::filesystem::remove(upload_, ignored);
        TqFlowTest::TearDown();
    }
    // The pane of the mode in a window of its own, shown (its first load
    // starts).
    void openPane(tq::favdoc::Mode mode) {
        // The old pane goes first, because the assignment below destroys the old window, the
        // parent of that pane's view.
        pane_.reset();
        host_ = std::make_unique<QWidget>();
        host_->resize(640, 560);
        pane_ = TqSubMyDocumentViewController::initByMode(mode);
        // Set before show(), which starts the first load.
        pane_->setSvrOrg(
            TqBuzManager::share().organizationMgr().getLocalOrganizaton(kWorkDocsAlpha));
        pane_->view()->setParent(host_.get());
        pane_->view()->setGeometry(0, 0, 640, 560);
        host_->show();
    }
    // Belongs to the current pane: ask again after openPane() instead of keeping the reference.
    TqFavDocTableViewModel& model() { return *pane_->tableModel(); }
    // `done` is asked only while no fetch is running, so a count is not read halfway through a
    // page load.
    bool settledWith(const std::function<bool()>& done) {
        return waitFor([&] { return !model().isDocFetching() && done(); });
    }
    // The path bar's texts from the root down to the current place.
    std::vector<QString> path() const {
        std::vector<QString> texts;
        for (int i = 0; i < pane_->pathBar()->elementCount(); ++i) {
            texts.push_back(pane_->pathBar()->elementButton(i)->text());
        }
        return texts;
    }
    // Opens the row of that title and waits for its page.
    bool open(const std::string& title) {
        const int row = workDocsFlowRow(model(), title);
        if (row < 0) {
            ADD_FAILURE() << "no row " << title;
            return false;
        }
        // Counted before the click, which may change the path at once. The wait then wants exactly
        // one step more, so a click that leads nowhere ends in false at the time-out.
        const std::size_t steps = model().currentFolderPaths().size();
        model().clickRow(*pane_->getTableView(), row);
        return settledWith([&] { return model().currentFolderPaths().size() == steps + 1; });
    }

    // Declared before pane_, so it is destroyed after it even without TearDown.
    std::unique_ptr<QWidget> host_;
    std::unique_ptr<TqSubMyDocumentViewController> pane_;
    // Empty until the upload step writes its file.
    std::filesystem::path upload_;
};

// One walk in which each stage starts where the last one left the pane: root, folder pages,
// search, upload, deletion, a refused address and at last a new pane for my documents. A failed
// ASSERT therefore ends the whole walk.
TEST_F(WorkDocumentsFlowTest, BrowseSearchUploadAndDeleteInTheLibrary) {
    startServer("workdocs");
    launch();
    ASSERT_TRUE(loginTwoOrganisations());
    waitServerQuiet();

    openPane(tq::favdoc::kModeWorkDocuments);
    ASSERT_TRUE(settledWith([&] { return model().numberOfData() == 3; }));
    EXPECT_EQ(workDocsFlowTitles(model()),
              (std::vector<std::string>{"制度文件", "产品资料", "员工手册.pdf"}));
    EXPECT_FALSE(pane_->btnNewFile()->isVisible()) << "no uploads at the root";
    shoot(host_.get(), QStringLiteral("root"));

    // A library, a folder, its second page.
    ASSERT_TRUE(open("制度文件"));
    ASSERT_TRUE(open("人事制度"));
    EXPECT_EQ(path(), (std::vector<QString>{QStringLiteral("全部文档"), QStringLiteral("制度文件"),
                                            QStringLiteral("人事制度")}));
    EXPECT_EQ(model().numberOfData(), 20);
    EXPECT_TRUE(pane_->btnNewFile()->isVisible());
    // Reaching the bottom loads the next page: 20 rows and 6 more make 26.
    pane_->scrollToBottom();
    ASSERT_TRUE(settledWith([&] { return model().numberOfData() == 26; }));
    // A further scroll must find the end of the list: nothing more to pull and still 26 rows, none
    // added twice.
    pane_->scrollToBottom();
    ASSERT_TRUE(settledWith([&] { return !model().canPullDown(); }));
    EXPECT_EQ(model().numberOfData(), 26);
    shoot(host_.get(), QStringLiteral("folder-pages"));

    // A search in the folder, then the folder again.
    pane_->btnShowSearch()->click();
    pane_->searchField()->setStringValue(QStringLiteral("入职须知2"));
    // The folder id is -1 while search results show, which tells them from a listing of the folder
    // itself.
    ASSERT_TRUE(settledWith(
        [&] { return model().currentFolderId() == -1 && model().numberOfData() == 6; }));
    EXPECT_EQ(path().back(), QStringLiteral("与“入职须知2”相关的文件"));
    shoot(host_.get(), QStringLiteral("search"));
    pane_->searchField()->cancelButtonClick();
    // Cancelling lists the folder from its first page, so 20 rows come back, not the 26 paged in
    // before.
    ASSERT_TRUE(settledWith([&] { return model().numberOfData() == 20; }));
    EXPECT_EQ(path().back(), QStringLiteral("人事制度"));

    // A file uploaded into an empty folder below: registered there, listed
    // again.
    ASSERT_TRUE(open("考勤与休假"));
    EXPECT_EQ(model().numberOfData(), 0);
    EXPECT_TRUE(pane_->isNoResultShown());
    shoot(host_.get(), QStringLiteral("empty-folder"));
    upload_ = std::filesystem::temp_directory_path() / "工作计划-e2e.txt";
    // The temporary stream closes at the end of this statement, so the content is written out
    // before the upload starts.
    std::ofstream(upload_) << "plan\n";
    model().uploadLocalFiles({upload_.string()});
    // Looks at the requests the server received, so the upload is proved apart from what the list
    // shows.
    ASSERT_TRUE(waitFor([&] {
        const auto seen = api("GET", "/library/requests");
        for (const auto& request : seen["requests"]) {
            // The path is compared first, so `query` is read only from upload requests; an entry
            // without a path compares as an empty string.
            if (request.value("path", std::string()) == "/dms/api/tqclient/upload.do" &&
                request["query"].value("fileName", std::string()) == "工作计划-e2e.txt") {
                return true;
            }
        }
        return false;
    }));
    ASSERT_TRUE(settledWith([&] { return workDocsFlowRow(model(), "工作计划-e2e.txt") >= 0; }));
    shoot(host_.get(), QStringLiteral("uploaded"));

    // And deleted again after its confirmation.
    const int row = workDocsFlowRow(model(), "工作计划-e2e.txt");
    // The cast needs a row of 0 or more, which the wait for the uploaded title has established.
    model().onMenuItemDelete(model().dataArray[static_cast<std::size_t>(row)]);
    TqAlert* alert = nullptr;
    // The assignment inside the condition keeps the alert found, so it is not null below.
    ASSERT_TRUE(waitFor([&] { return (alert = shownAlert()) != nullptr; }));
    EXPECT_EQ(alert->text(), QStringLiteral("工作文档"));
    for (QAbstractButton* button : alert->buttons()) {
        // Picked by its text, whatever its place. If no button reads 确定, nothing is clicked and
        // the next wait fails.
        if (button->text() == QStringLiteral("确定")) {
            button->click();
        }
    }
    ASSERT_TRUE(waitFor([&] { return workDocsFlowRow(model(), "工作计划-e2e.txt") < 0; }));
    // Makes the pane load the folder again, so that the empty list comes from the server and not
    // just from the row dropped here.
    pane_->viewWillAppear();
    ASSERT_TRUE(waitFor([&] { return !model().isDocFetching() && pane_->isNoResultShown(); }));
    EXPECT_EQ(model().numberOfData(), 0);

    // A page whose address leads outside the library: refused, with a toast.
    pane_->pathBar()->elementButton(0)->click();
    ASSERT_TRUE(settledWith([&] { return model().numberOfData() == 3; }));
    // The reply is built from the inside out: the action with the foreign host and the cell go
    // into a section, the section into the response's content.
    nlohmann::ordered_json outside = {{"action", "https://elsewhere.example/dms/list.do"}};
    nlohmann::ordered_json cell = {{"id", 5}, {"title", "外部资料"}, {"cellType", "lib"}};
    nlohmann::ordered_json section = {{"actions", nlohmann::ordered_json::array({outside})},
                                      {"cells", nlohmann::ordered_json::array({cell})},
                                      {"page", 1}};
    nlohmann::ordered_json response = {
        {"state", "OK"}, {"id", "libroot"}, {"content", nlohmann::ordered_json::array({section})}};
    nlohmann::ordered_json reply = {{"response", response}};
    // Queued before the pane reloads, so that the reload gets this listing in place of the real
    // root.
    api("POST", "/library/replies", {{"replies", nlohmann::ordered_json::array({reply})}});
    pane_->viewWillAppear();
    ASSERT_TRUE(settledWith([&] { return workDocsFlowRow(model(), "外部资料") == 0; }));
    // Clicked directly, not through open(), which would wait for the path to grow; a refused page
    // adds no step.
    model().clickRow(*pane_->getTableView(), 0);
    ASSERT_TRUE(waitFor([&] {
        // Looked up on each turn, since the toast may not exist until the refusal.
        auto* toast = host_->findChild<TqToastGeneralView*>();
        return toast != nullptr && toast->isVisible();
    }));
    // The refusal must not leave the model waiting for a page.
    EXPECT_FALSE(model().isDocFetching());
    shoot(host_.get(), QStringLiteral("off-origin-refused"));

    // My documents in the same pane.
    openPane(tq::favdoc::kModeMyDocuments);
    ASSERT_TRUE(settledWith([&] { return model().numberOfData() > 0; }));
    EXPECT_FALSE(pane_->btnShowSearch()->isVisible());
    EXPECT_EQ(path(), (std::vector<QString>{QStringLiteral("全部文档")}));
    shoot(host_.get(), QStringLiteral("my-documents"));
}
