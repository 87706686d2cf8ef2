/*
 * Tests how the work documents library is browsed, first as plain functions on a path and then
 * through the table model. A path is a row of steps from the root to the folder shown, and each
 * answered page stores its addresses on its own step. The next request is planned from those
 * addresses, so the step has to exist before its page is taken in. The model adds what needs time:
 * loading, paging, the delayed search and late answers. The fixture plays the server by answering
 * recorded requests in the order a test chooses.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Searcher/FTSProtocol.h"
#include "Platform/TqClock.h"
#include "UI/ChatHistory/TqChatDocFakes.h"
#include "UI/ChatHistory/TqFavDocFakes.h"
#include "UI/ChatHistory/TqFavDocTableViewModel.h"
#include "UI/ChatHistory/TqWorkDocNavigation.h"
#include "UI/Main/TqMainWindowFakes.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/Rules/TqUIRules.h"
#include "uisupport/TqUiTestLoop.h"

namespace workdoc = tq::workdoc;

namespace {

using namespace std::chrono_literals;

constexpr char kLibBase[] = "https://kb.a.example/dms/api/";

TqModelFileAction workDocAction(const std::string& url, const std::string& type = "") {
    TqModelFileAction action;
    action.action = url;
    action.actionType = type;
    return action;
}

TqModelFile workDocItem(std::int64_t id, const std::string& cellType,
                        const std::string& title = "") {
    TqModelFile item;
    item.fileId = id;
    item.cellType = cellType;
    // Without a title the type and the id make one, such as "folder12".
    item.title = title.empty() ? cellType + std::to_string(id) : title;
    return item;
}

// A folder page as the library sends it: the listing addresses first, the
// delete action, the search in the header, the upload button when allowed.
struct WorkDocPageShape {
    // The folder's name in the library's form, "root" or "lib:7:12", where the last part is the id
    // matched with the path.
    std::string id;
    std::vector<TqModelFileAction> actions;
    // An empty string here or in upload means that the page offers no such action.
    std::string search;
    std::string upload;
    std::vector<TqModelFile> cells;
    std::int32_t page = 1;
};

TqModelFileStruct workDocPage(const WorkDocPageShape& shape) {
    TqModelFileStruct page;
    page.folderId = shape.id;
    TqModelFileContent content;
    // Copied in the given order, because untyped addresses are told apart by their position.
    content.actions = shape.actions;
    content.cells = shape.cells;
    content.page = shape.page;
    // The header is created only when there is a search, so a page without one has no header at
    // all instead of an empty address.
    if (!shape.search.empty()) {
        content.headerView.emplace().actions = {workDocAction(shape.search, "search")};
    }
    page.content.push_back(std::move(content));
    if (!shape.upload.empty()) {
        TqModelFileSubButton button;
        button.actions = {workDocAction(shape.upload, "upload")};
        page.navigationRight.emplace().subButtons = {button};
    }
    return page;
}

std::string workDocUrl(const std::string& tail) { return kLibBase + tail; }

// The root's page: the child listing, the root again, delete, search.
TqModelFileStruct workDocRootPage(std::vector<TqModelFile> cells, bool second = true) {
    // The empty upload address leaves uploads off at the root, and page keeps its default of 1.
    WorkDocPageShape shape{"root",
                           {workDocAction(workDocUrl("list.do"))},
                           workDocUrl("search.do"),
                           "",
                           std::move(cells)};
    // Without these the root offers the child listing alone, so a return to the root has to be
    // built from that address and the id.
    if (second) {
        shape.actions.push_back(workDocAction(workDocUrl("list.do?libId=0")));
        shape.actions.push_back(workDocAction(workDocUrl("remove.do"), "delete"));
    }
    return workDocPage(shape);
}

TqModelFileStruct workDocFolderPage(std::int64_t id, std::vector<TqModelFile> cells,
                                    std::int32_t number = 1, bool search = true,
                                    bool upload = true) {
    const std::string folder = std::to_string(id);
    return workDocPage({"lib:7:" + folder,
                        {workDocAction(workDocUrl("list.do")),
                         workDocAction(workDocUrl("list.do?folderId=" + folder)),
                         workDocAction(workDocUrl("remove.do"), "delete")},
                        search ? workDocUrl("search.do?folderId=" + folder) : "",
                        upload ? workDocUrl("upload.do?folderId=" + folder) : "",
                        std::move(cells),
                        number});
}

// Gives the full names as stored in the steps, not the shortened ones shown in the path bar.
std::vector<std::string> workDocNames(const workdoc::Path& path) {
    std::vector<std::string> names;
    for (const auto& step : path) {
        names.push_back(step.name);
    }
    return names;
}

}  // namespace

TEST(TqWorkDocNavigation, APageActionsGoOnItsStepByPositionAndType) {
    workdoc::Path path;
    // Id 0 on an empty path makes the root step, and folder 12 is then added by hand as the
    // second.
    workdoc::createFolderPath(path, 0, workdoc::kRootName, workdoc::kStepCellType);
    path.emplace_back(12, "项目", "folder");
    // Empty addresses are skipped, a later delete replaces an earlier one,
    // and a second page of the step keeps what the first offered.
    TqModelFileStruct page =
        workDocPage({"lib:7:12",
                     {workDocAction(""), workDocAction("q1"), workDocAction("d1", "delete"),
                      workDocAction("x", "open"), workDocAction("d2", "delete")},
                     "s1",
                     "u1",
                     {}});
    // The page id "lib:7:12" ends in 12 and so matches the second step. The result says whether
    // this page allows uploads.
    EXPECT_TRUE(workdoc::buildFolderPathInfo(path, page));
    // "q1" is the first untyped address that is not empty and becomes the child listing. The type
    // "open" is not known and leaves no entry.
    const std::map<std::string, std::string> first = {{workdoc::kQueryLibList, "q1"},
                                                      {workdoc::kDeleteFile, "d2"},
                                                      {workdoc::kSearchFileList, "s1"},
                                                      {workdoc::kUploadFile, "u1"}};
    EXPECT_EQ(path[1].actions, first);
    EXPECT_TRUE(path[0].actions.empty());

    // A page without search or upload: uploads off, nothing removed.
    TqModelFileStruct bare = workDocPage({"lib:7:12", {workDocAction("f2")}, "", "", {}});
    // The result speaks for this page alone: false, although the step still holds "u1" from the
    // page before.
    EXPECT_FALSE(workdoc::buildFolderPathInfo(path, bare));
    auto second = first;
    // "f2" stands first on its page, yet it becomes the folder's own listing, because the step
    // already has a child listing in "q1".
    second[workdoc::kQueryFileList] = "f2";
    EXPECT_EQ(path[1].actions, second);

    // An upload button of another type allows nothing; a page of a folder
    // off the path stores nothing.
    TqModelFileStruct other = workDocPage({"lib:7:99", {workDocAction("f9")}, "", "", {}});
    TqModelFileSubButton button;
    button.actions = {workDocAction("u9", "share")};
    other.navigationRight.emplace().subButtons = {button};
    EXPECT_FALSE(workdoc::buildFolderPathInfo(path, other));
    EXPECT_EQ(path[1].actions, second);
}

TEST(TqWorkDocNavigation, FolderRequestsFollowTheStepsAddresses) {
    struct Case {
        const char* what;
        bool rootSecond;   // the root page offered its own address again
        bool folderShown;  // folder 12 is on the path and shown
        TqModelFile item;
        // 0 asks for the first page and adds no parameter; 2 or 3 is sent as "page".
        std::int32_t page;
        std::string url;
        // The id is left out when the address already names it: "list.do" needs folderId=12,
        // "list.do?folderId=12" does not.
        TqQueryParams params;
        std::vector<std::string> path;
        // The folder id that counts as the current one once the request is planned, before any
        // answer.
        std::int64_t after;
    };
    const std::vector<Case> cases = {
        {"a folder opened from the root",
         true,
         false,
         workDocItem(12, "folder", "项目"),
         0,
         workDocUrl("list.do"),
         {{"folderId", "12"}},
         {"全部文档", "项目"},
         12},
        {"a library opened from the root",
         true,
         false,
         workDocItem(5, "lib", "制度"),
         0,
         workDocUrl("list.do"),
         {{"libId", "5"}},
         {"全部文档", "制度"},
         5},
        {"a child of a folder",
         true,
         true,
         workDocItem(13, "folder", "设计"),
         0,
         workDocUrl("list.do"),
         {{"folderId", "13"}},
         {"全部文档", "项目", "设计"},
         13},
        {"the folder's second page",
         true,
         true,
         workDocItem(12, "folder"),
         2,
         workDocUrl("list.do?folderId=12"),
         {{"page", "2"}},
         {"全部文档", "项目"},
         12},
        {"the folder again: its address names its id already",
         true,
         true,
         workDocItem(12, "folder"),
         0,
         workDocUrl("list.do?folderId=12"),
         {},
         {"全部文档", "项目"},
         12},
        {"the root again through its own address naming its id",
         true,
         true,
         workDocItem(0, "lib"),
         0,
         workDocUrl("list.do?libId=0"),
         {},
         {"全部文档"},
         0},
        {"the root again without its own address",
         false,
         true,
         workDocItem(0, "lib"),
         0,
         workDocUrl("list.do"),
         {{"libId", "0"}},
         {"全部文档"},
         0},
        {"the root's next page without its own address",
         false,
         false,
         workDocItem(0, "lib"),
         3,
         workDocUrl("list.do"),
         {{"libId", "0"}, {"page", "3"}},
         {"全部文档"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        workdoc::Path path;
        workdoc::createFolderPath(path, 0, workdoc::kRootName, workdoc::kStepCellType);
        // Taken in for the addresses it puts on the root step; whether uploads are allowed does
        // not matter here.
        workdoc::buildFolderPathInfo(path, workDocRootPage({}, c.rootSecond));
        std::int64_t current = 0;
        if (c.folderShown) {
            // Planning adds the step for folder 12 and makes it the current one. The page must
            // follow, since a page whose folder is not on the path stores nothing.
            ASSERT_TRUE(
                workdoc::planFolderFetch(path, current, workDocItem(12, "folder", "项目"), 0));
            workdoc::buildFolderPathInfo(path, workDocFolderPage(12, {}));
        }
        // Path and current id are changed by the call itself. Going from folder 12 back to 0 cuts
        // the path to the root step.
        const auto request = workdoc::planFolderFetch(path, current, c.item, c.page);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->url, c.url);
        EXPECT_EQ(request->params, c.params);
        EXPECT_EQ(workDocNames(path), c.path);
        EXPECT_EQ(current, c.after);
    }
}

TEST(TqWorkDocNavigation, UnknownTypesAndTheSearchStepAreNotOpened) {
    workdoc::Path path;
    workdoc::createFolderPath(path, 0, workdoc::kRootName, workdoc::kStepCellType);
    std::int64_t current = 0;
    // The type is compared as a whole: "folder&x=1" begins like a known type but is refused, and
    // so gets no id parameter.
    for (const char* type : {"link", "", "folder&x=1"}) {
        EXPECT_FALSE(workdoc::planFolderFetch(path, current, workDocItem(3, type), 0)) << type;
        EXPECT_FALSE(workdoc::itemIdParam(type)) << type;
    }
    // -1 is the id of the search step. The type "lib" would be accepted, so the refusal comes from
    // the id.
    EXPECT_FALSE(workdoc::planFolderFetch(path, current, workDocItem(-1, "lib"), 0));
    // Four refused items in a row have left the path as it was.
    EXPECT_EQ(path.size(), 1u);
    // A root whose page gave no address: the request has none.
    const auto request = workdoc::planFolderFetch(path, current, workDocItem(4, "folder"), 0);
    // A request comes back even without an address, so the caller has to check the url before
    // sending.
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->url.empty());
}

TEST(TqWorkDocNavigation, PathStepsAndTheirShownNames) {
    workdoc::Path path;
    // On an empty path the root step is made whatever is passed: id 9 and the name "x" are not
    // used.
    workdoc::createFolderPath(path, 9, "x", "folder");
    EXPECT_EQ(workDocNames(path), (std::vector<std::string>{"全部文档"}));
    workdoc::addFolderPath(path, 12, "项目", "folder");
    // Adding does not look for duplicates, so the same folder twice gives two steps.
    workdoc::addFolderPath(path, 12, "项目", "folder");
    workdoc::addFolderPath(path, -1, workdoc::searchStepName("ab"), "lib");
    // The search is the exception: a new search step replaces the one at the end, so typing on
    // does not lengthen the path.
    workdoc::addFolderPath(path, -1, workdoc::searchStepName("abc"), "lib");
    EXPECT_EQ(workDocNames(path),
              (std::vector<std::string>{"全部文档", "项目", "项目", "与“abc”相关的文件"}));
    // For the id -1 the step searched in is the one before the search step. Reloading goes to the
    // same step, not to the search.
    EXPECT_EQ(workdoc::searchedStep(path, -1), &path[2]);
    EXPECT_EQ(workdoc::reloadStep(path), &path[2]);
    workdoc::removeSearchFolderPath(path);
    EXPECT_EQ(path.size(), 3u);
    workdoc::createFolderPath(path, 12, "", "");
    EXPECT_EQ(path.size(), 3u) << "the top step has the id already";
    // Id 0 cuts everything behind the root.
    workdoc::createFolderPath(path, 0, "", "");
    EXPECT_EQ(path.size(), 1u);
    // No step has the id 77, so the cut goes through the whole path and leaves it empty; the root
    // has to be made anew.
    workdoc::createFolderPath(path, 77, "", "");
    EXPECT_TRUE(path.empty());

    struct Case {
        std::int64_t id;
        std::string name;
        QString shown;
    };
    // Nineteen characters, so that adding one reaches the limit of 20, shown whole, and adding two
    // goes past it, cut to 20 and the dots.
    const std::string nineteen = "一二三四五六七八九十一二三四五六七八九";
    const std::vector<Case> cases = {
        {12, nineteen + "十", QString::fromStdString(nineteen + "十")},
        {12, nineteen + "十甲", QString::fromStdString(nineteen + "十...")},
        // 25 characters: the keyword cut, the tail kept.
        {-1, workdoc::searchStepName("abcdefghijklmnopq"),
         QStringLiteral("与“abcdefghijkl...”相关的文件")},
        {-1, "abcdefghijklmnopqrstuvwxy", QStringLiteral("abcdefghijklmnopqrst...")},
    };
    for (const Case& c : cases) {
        // The last case has the search id but not the wording of a search step. It is cut after 20
        // letters like a folder name, with no tail to keep.
        EXPECT_EQ(workdoc::shownStepName(TqFilePathUiModel(c.id, c.name, "lib")), c.shown);
    }
}

namespace {

// Stands in for the pane as the model's delegate: it supplies the account and notes the row count
// each time a load is reported finished.
class WorkDocOwner : public TqFavDocTableViewModelDelegate {
public:
    std::shared_ptr<LocalOrganization> serverOrg() override { return org; }
    void loadMessageFinished(int count, bool) override { counts.push_back(count); }
    std::shared_ptr<LocalOrganization> org = tqMakeAccount("a.example", "me");
    std::vector<int> counts;
};

class TqWorkDocLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The searcher is looked up through this at the moment the model needs one, so the fixture
        // must outlive the model.
        services_->searchers.set(FTSProtocol::kDocuments, [this] { return searcher_; });
        window_.resize(560, 420);
        auto* layout = new QVBoxLayout(&window_);
        // window_ owns the table as its parent. The model gets a plain pointer to it and is
        // therefore reset in TearDown while the window still lives.
        table_ = new TqTableView(&window_);
        layout->addWidget(table_);
        model_ = std::make_unique<TqFavDocTableViewModel>(table_, tq::favdoc::kModeWorkDocuments,
                                                          *services_, rowServices_);
        model_->setDelegate(&owner_);
    }
    void TearDown() override {
        // The model goes first, then the queue is drained, so work it has left behind finds the
        // fakes still in place.
        model_.reset();
        tqUiDrain();
        searcher_->forget();
    }
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        // Read from the model's rows and not from the table view. std::get expects library files,
        // so a row holding another kind of document would throw.
        for (const auto& row : model_->dataArray) {
            out.push_back(std::get<TqModelFile>(row->document).title.value_or(""));
        }
        return out;
    }
    std::vector<std::string> path() { return workDocNames(model_->currentFolderPaths()); }
    // The root shown with a folder and a file, then folder 12 opened.
    void openFolder12() {
        // The steps depend on each other: the click needs the root's rows, and the second answer
        // needs the request sent by the click. It ends with two files shown, uploads allowed and
        // nothing loading.
        model_->resetMyDoc();
        services_->answerPage(
            workDocRootPage({workDocItem(12, "folder", "项目"), workDocItem(30, "file", "手册")}));
        model_->clickRow(*table_, 0);
        services_->answerPage(workDocFolderPage(
            12, {workDocItem(31, "file", "计划"), workDocItem(32, "file", "预算")}));
    }

    TqScopedVirtualClock clock_;
    std::shared_ptr<TqFakeFavDocServices> services_ = std::make_shared<TqFakeFavDocServices>();
    std::shared_ptr<TqFakeLibrarySearcher> searcher_ = std::make_shared<TqFakeLibrarySearcher>();
    TqFakeChatDocServices rowServices_;
    QWidget window_;
    TqTableView* table_ = nullptr;
    WorkDocOwner owner_;
    std::unique_ptr<TqFavDocTableViewModel> model_;
};

}  // namespace

TEST_F(TqWorkDocLibraryTest, BrowsesFromTheRootThroughAFolderPageByPage) {
    model_->resetMyDoc();
    ASSERT_EQ(services_->pages.size(), 1u);
    // No step has an address yet, so the root comes from the fixed library path; the pages lead on
    // from there.
    EXPECT_EQ(services_->pages[0].url, TqDocumentBus::kLibraryAuthPath);
    EXPECT_TRUE(model_->isDocFetching());
    model_->resetMyDoc();  // refused while loading
    EXPECT_EQ(services_->pages.size(), 1u);
    services_->answerPage(
        workDocRootPage({workDocItem(12, "folder", "项目"), workDocItem(30, "file", "手册")}));
    EXPECT_EQ(titles(), (std::vector<std::string>{"项目", "手册"}));
    EXPECT_FALSE(model_->enableUpload());

    model_->clickRow(*table_, 0);
    ASSERT_EQ(services_->pages.size(), 2u);
    EXPECT_EQ(services_->pages[1].url, workDocUrl("list.do"));
    EXPECT_EQ(services_->pages[1].params, (TqQueryParams{{"folderId", "12"}}));
    EXPECT_EQ(path(), (std::vector<std::string>{"全部文档", "项目"}));
    // The old rows are removed when the folder is opened, before its page has arrived.
    EXPECT_TRUE(titles().empty());
    services_->answerPage(workDocFolderPage(12, {workDocItem(31, "file", "计划")}));
    EXPECT_TRUE(model_->enableUpload());

    // The next page through the folder's own address, appended; an empty
    // page ends the paging until the next first page.
    model_->fetchWorkDocById(workDocItem(12, "folder"), 1);
    EXPECT_EQ(services_->pages.back().url, workDocUrl("list.do?folderId=12"));
    // The argument 1 asks for the page after the one shown. Page 1 has been answered, so "page" is
    // 2, and the address is the folder's own.
    EXPECT_EQ(services_->pages.back().params, (TqQueryParams{{"page", "2"}}));
    services_->answerPage(workDocFolderPage(12, {workDocItem(33, "file", "纪要")}, 2));
    EXPECT_EQ(titles(), (std::vector<std::string>{"计划", "纪要"}));
    model_->fetchWorkDocById(workDocItem(12, "folder"), 1);
    services_->answerPage(workDocFolderPage(12, {}, 3));
    // Page 3 came back empty. The next call for more is dropped without a request, and both rows
    // stay.
    EXPECT_FALSE(model_->canPullDown());
    const std::size_t asked = services_->pages.size();
    model_->fetchWorkDocById(workDocItem(12, "folder"), 1);
    EXPECT_EQ(services_->pages.size(), asked);
    EXPECT_EQ(owner_.counts.back(), 2);

    // The root from the path: its own address, the path cut back.
    model_->fetchWorkDocById(workDocItem(0, "lib"), 0);
    EXPECT_EQ(services_->pages.back().url, workDocUrl("list.do?libId=0"));
    EXPECT_TRUE(services_->pages.back().params.empty());
    EXPECT_EQ(path(), (std::vector<std::string>{"全部文档"}));
    // Asking for a first page turns paging on again at once, with the answer still to come.
    EXPECT_TRUE(model_->canPullDown());
}

TEST_F(TqWorkDocLibraryTest, AnswersForAnotherFolderOrAnEarlierRequestChangeNothing) {
    openFolder12();
    model_->fetchWorkDocById(workDocItem(12, "folder"), 1);
    // The library answers with a page of another folder.
    services_->answerPage(workDocFolderPage(99, {workDocItem(90, "file", "别处")}, 2));
    // The page names folder 99 while 12 is shown, so its rows are not appended.
    EXPECT_EQ(titles(), (std::vector<std::string>{"计划", "预算"}));
    // The ignored page does not count as the answer, so the model goes on loading until the
    // request fails below.
    EXPECT_TRUE(model_->isDocFetching());
    services_->failPage(TqDocumentBus::kUnsupportedUrl, "不支持的地址");
    EXPECT_FALSE(model_->isDocFetching());
    ASSERT_FALSE(services_->toasts.empty());
    EXPECT_EQ(services_->toasts.back(), QString::fromStdString(TqUIRules::translateErrorCode(
                                            TqDocumentBus::kUnsupportedUrl, "不支持的地址")));
    // A failed next page costs nothing already shown: the toast appears and both rows stay.
    EXPECT_EQ(titles(), (std::vector<std::string>{"计划", "预算"}));
}

TEST_F(TqWorkDocLibraryTest, ARequestWithoutAnAddressEndsTheLoading) {
    model_->resetMyDoc();
    // A root page that offers no listing address at all.
    services_->answerPage(workDocPage({"root", {}, "", "", {workDocItem(12, "folder", "项目")}}));
    const std::size_t asked = services_->pages.size();
    model_->clickRow(*table_, 0);
    EXPECT_EQ(services_->pages.size(), asked);
    // The loading must end although nothing was sent. A model left loading would refuse the next
    // reload, as it does while a request is out.
    EXPECT_FALSE(model_->isDocFetching());
    EXPECT_EQ(owner_.counts.back(), 0);
    // The root is still accepted.
    model_->fetchRootWorkDoc();
    EXPECT_EQ(services_->pages.size(), asked + 1);
}

TEST_F(TqWorkDocLibraryTest, SearchesTheFolderAfterTheLastKeystrokeAndOpensAResult) {
    openFolder12();
    model_->searchDoc("计");
    clock_->advance(200ms);
    model_->searchDoc("计划");
    // The second keystroke came 200 ms after the first and started the wait of 300 ms again. At
    // 499 ms nothing has been searched; one more millisecond makes it due.
    clock_->advance(299ms);
    tqUiDrain();
    EXPECT_EQ(searcher_->count(), 0u);
    clock_->advance(1ms);
    tqUiDrain();
    // The search does not reach the searcher within the clock call itself, so the event loop runs
    // until it has.
    ASSERT_TRUE(tqUiRunUntil([&] { return searcher_->count() == 1; }));
    const auto search = searcher_->at(0);
    EXPECT_EQ(search.keyword, "计划");
    EXPECT_EQ(search.count, 50);
    // The address comes from folder 12's step, which limits the search to that folder.
    EXPECT_EQ(search.url, workDocUrl("search.do?folderId=12"));
    EXPECT_EQ(model_->currentFolderId(), -1);
    // Results are no folder to upload into, so uploads are off, although folder 12 itself allows
    // them.
    EXPECT_FALSE(model_->enableUpload());
    EXPECT_EQ(path(), (std::vector<std::string>{"全部文档", "项目", "与“计划”相关的文件"}));
    searcher_->answer(0, {workDocItem(31, "file", "计划"), workDocItem(14, "folder", "计划书")});
    EXPECT_EQ(titles(), (std::vector<std::string>{"计划", "计划书"}));
    EXPECT_FALSE(model_->isDocFetching());

    // A folder of the results: listed through the root's child address, the
    // path ending after the searched folder.
    model_->clickRow(*table_, 1);
    EXPECT_EQ(services_->pages.back().url, workDocUrl("list.do"));
    EXPECT_EQ(services_->pages.back().params, (TqQueryParams{{"folderId", "14"}}));
    // The search step is dropped and the opened folder takes its place behind 项目, where the search
    // began.
    EXPECT_EQ(path(), (std::vector<std::string>{"全部文档", "项目", "计划书"}));
}

TEST_F(TqWorkDocLibraryTest, ASearchStartedWhileAFolderLoadsIsNotReplacedByItsAnswer) {
    openFolder12();
    model_->fetchWorkDocById(workDocItem(12, "folder"), 0);
    // The index of the folder request is kept, so that exactly this one can be answered after the
    // search has started.
    const std::size_t folderAsk = services_->pages.size() - 1;
    model_->searchDoc("预算");
    clock_->advance(300ms);
    ASSERT_TRUE(tqUiRunUntil([&] { return searcher_->count() == 1; }));
    // The late answer is for the right folder but belongs to a request the search has overtaken.
    // Its row 计划 must not appear among the results.
    services_->answerPage(workDocFolderPage(12, {workDocItem(31, "file", "计划")}),
                          static_cast<int>(folderAsk));
    searcher_->answer(0, {workDocItem(32, "file", "预算")});
    EXPECT_EQ(titles(), (std::vector<std::string>{"预算"}));

    // Reloading shows the searched folder again.
    model_->resetMyDoc();
    // Reloading during a search goes back to the step before the search step and uses that
    // folder's own address.
    EXPECT_EQ(services_->pages.back().url, workDocUrl("list.do?folderId=12"));
    EXPECT_EQ(path(), (std::vector<std::string>{"全部文档", "项目"}));
}

TEST_F(TqWorkDocLibraryTest, AFolderWithoutSearchOrUploadOffersNeither) {
    model_->resetMyDoc();
    services_->answerPage(workDocRootPage({workDocItem(12, "folder", "项目")}));
    model_->clickRow(*table_, 0);
    // The last two arguments leave out the search and upload addresses; everything else matches a
    // normal folder page.
    services_->answerPage(
        workDocFolderPage(12, {workDocItem(31, "file", "计划")}, 1, false, false));
    EXPECT_FALSE(model_->enableUpload());
    model_->searchDoc("计划");
    clock_->advance(300ms);
    tqUiDrain();
    // The whole wait has passed without a request, and the path has gained no search step: without
    // an address the search is not begun at all.
    EXPECT_EQ(searcher_->count(), 0u);
    EXPECT_EQ(path(), (std::vector<std::string>{"全部文档", "项目"}));
}

TEST_F(TqWorkDocLibraryTest, AnUploadIntoTheFolderGoesToItsAddressAndAwaitsReview) {
    openFolder12();
    TqModelResourceInfo record;
    record.resourceId = "res-9";
    record.fileName = "方案.pdf";
    record.size = 4096;
    // The record is filed under the id the attachment carries, and the upload is made from that
    // pair.
    services_->records["res-9"] = record;
    TqModelAttachmentFile attachment;
    attachment.resourceId = "res-9";
    attachment.fileName = "方案.pdf";
    // A next page is out: the folder is not fetched again at once.
    model_->fetchWorkDocById(workDocItem(12, "folder"), 1);
    model_->uploadResource(attachment);
    ASSERT_EQ(services_->uploads.size(), 1u);
    // The target is the upload address stored on folder 12's step.
    EXPECT_EQ(services_->uploads[0].url, workDocUrl("upload.do?folderId=12"));
    // The fake keeps the reply callback, and calling it with an empty reply plays a successful
    // upload.
    services_->uploads[0].work(TqLibraryReply{});
    // The new row stands before the listed files, and its title is the file name without ".pdf".
    ASSERT_EQ(titles().front(), "方案");
    // The uploaded file is shown straight away, but marked as waiting for approval instead of as
    // an ordinary library file.
    EXPECT_EQ(model_->dataArray.front()->status, tq::favdoc::kStatusUnderReview);
}
