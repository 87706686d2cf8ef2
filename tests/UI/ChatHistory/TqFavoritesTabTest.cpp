/*
 * Drives the favourites tab in a real window over fakes, checking which section rows it offers,
 * which section view it shows and when it asks for the workbench list. The fixture installs a
 * plain page for the all-favourites section, builds the tab in open() and selects rows through
 * choose(). A workbench list reaches the tab in two steps: it is stored on the holder, then an
 * event is posted for the domain. Work queued by the interface is drained before results are
 * checked. The factory is global, so TearDown uninstalls it.
 */
#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqJsVerifyManager.h"
#include "Business/TqBuzEvents.h"
#include "Platform/TqClock.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/ChatHistory/TqChatDocFakes.h"
#include "UI/ChatHistory/TqFavDocFakes.h"
#include "UI/ChatHistory/TqFavoritesViewController.h"
#include "UI/ChatHistory/TqSubAllfavViewFactory.h"
#include "UI/ChatHistory/TqSubMyDocumentViewController.h"
#include "UI/Contacts/TqSearchPanelFakes.h"
#include "UI/Main/TqMainWindowFakes.h"
#include "UI/NSUIControl/TqSearchInnerTextField.h"
#include "UI/NSUIControl/TqSearchTextField.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

using namespace std::chrono_literals;

namespace {

constexpr char kFavTabDomain[] = "fav.a.example";

// The tab's services over the documents fakes, the panel's fake and a
// holder of the test's own; the fetches of the list counted.
class TqFakeFavoritesServices final : public TqFavoritesServices {
public:
    std::shared_ptr<TqSearchViewServices> searchServices() override { return search; }
    std::shared_ptr<TqJsVerifyManager> jsVerifyManager(const Org&) override { return holder; }
    void queryWorkBenchAppList(TqJsVerifyManager&) override { ++queries; }
    std::unique_ptr<TqViewController> makeDocuments(tq::favdoc::Mode mode) override {
        // The mode is noted before the controller is built, so made holds one entry per
        // construction; a section shown a second time must not lengthen it.
        made.push_back(mode);
        return TqSubMyDocumentViewController::initByMode(mode, *documents, rows);
    }

    std::shared_ptr<TqFakeSearchViewServices> search = std::make_shared<TqFakeSearchViewServices>();
    std::shared_ptr<TqJsVerifyManager> holder = std::make_shared<TqJsVerifyManager>(kFavTabDomain);
    std::shared_ptr<TqFakeFavDocServices> documents = std::make_shared<TqFakeFavDocServices>();
    TqFakeChatDocServices rows;
    std::vector<tq::favdoc::Mode> made;
    int queries = 0;
};

// The map is keyed by the same string as path. The "knowledge_base" entry is what makes the work
// documents row appear; "approval" is there so that a list without the library is still not empty.
std::map<std::string, TqModelWorkBench> favTabWorkbench(bool library) {
    TqModelWorkBench approval;
    approval.path = "approval";
    std::map<std::string, TqModelWorkBench> list{{"approval", approval}};
    if (library) {
        TqModelWorkBench documents;
        documents.path = "knowledge_base";
        list.emplace("knowledge_base", documents);
    }
    return list;
}

TqModelDocument favTabDocument(std::int64_t id, const std::string& name) {
    TqModelDocument document;
    document.documentId = id;
    document.documentName = name;
    document.mimeType = "application/pdf";
    document.showSize = "1.5MB";
    document.resourceId = "srv-" + std::to_string(id);
    // The id is added to the time so that documents differ: id 2 gives 1700000000002.
    document.createTime = 1700000000000 + id;
    return document;
}

const QString kAllTitle = QStringLiteral("全部收藏");
const QString kMineTitle = QStringLiteral("我的文档");
const QString kWorkTitle = QStringLiteral("工作文档");

class TqFavoritesTabTest : public ::testing::Test {
protected:
    // The list of all favourites would reach the business manager: a plain
    // page stands in its section.
    void SetUp() override {
        // The installed lambda captures this, so it must not outlive the fixture; TearDown
        // replaces it with nullptr.
        TqSubAllfavViewFactory::install([this]() -> std::unique_ptr<TqViewController> {
            auto made = std::make_unique<TqViewController>();
            // The tab takes ownership of the page. The QPointer only watches it and turns null
            // once the page is destroyed.
            allFavourites_ = made.get();
            return made;
        });
    }
    void open() {
        tab_ = std::make_unique<TqFavoritesViewController>(services_);
        tab_->setSvrOrg(tqMakeAccount(kFavTabDomain, "me", LocalOrganization::kOnline));
        window_.resize(900, 600);
        QWidget* view = tab_->view();
        // The view becomes a child of window_, and a QWidget deletes its children when it is
        // destroyed. TearDown therefore resets tab_ while window_ still exists.
        view->setParent(&window_);
        view->setGeometry(window_.rect());
        // A failed ASSERT leaves open() but not the test that called it.
        ASSERT_TRUE(tqUiShowWindow(window_));
        tqUiDrain();
    }
    void TearDown() override {
        tab_.reset();
        tqUiDrain();
        TqSubAllfavViewFactory::install(nullptr);
    }
    void choose(int row) {
        tab_->tableViewFavorites()->selectRowIndex(row);
        tqUiDrain();
    }
    std::vector<QString> titles() const {
        std::vector<QString> list;
        // Titles sit at the odd indexes of favoriteList(): with three sections the list has six
        // strings and entries 1, 3 and 5 are read.
        for (std::size_t i = 1; i < tab_->favoriteList().size(); i += 2) {
            list.push_back(tab_->favoriteList()[i]);
        }
        return list;
    }
    void listArrives(bool library) {
        // The holder must have the list before the event goes out, because the event is posted
        // without being given the list.
        services_->holder->setWorkBenchAppList(favTabWorkbench(library));
        TqNotification::post(kFavTabDomain, TqGetWorkBenchListEvent{});
        tqUiDrain();
    }
    void shoot(const QString& name) {
        // Virtual time moves on one second first, so that timed changes due within it are done
        // before the picture is taken.
        clock_->advance(1s);
        tqUiDrain();
        window_.grab().save(tqUiScreenshotPath(QStringLiteral("favorites"), name));
    }

    TqScopedVirtualClock clock_;
    std::shared_ptr<TqFakeFavoritesServices> services_ =
        std::make_shared<TqFakeFavoritesServices>();
    std::unique_ptr<TqFavoritesViewController> tab_;
    QPointer<TqViewController> allFavourites_;
    QWidget window_;
};

TEST_F(TqFavoritesTabTest, WithTheLibraryOfferedThreeSectionsAndAllFavouritesFirst) {
    // The list is on the holder before the tab first appears, which is why no query is expected
    // below.
    services_->holder->setWorkBenchAppList(favTabWorkbench(true));
    open();
    EXPECT_EQ(titles(), (std::vector<QString>{kAllTitle, kMineTitle, kWorkTitle}));
    EXPECT_EQ(tab_->tableViewFavorites()->selectedRow(), 0);
    EXPECT_EQ(tab_->sectionCount(), 1u);
    ASSERT_TRUE(allFavourites_);
    EXPECT_EQ(tab_->shownSection(), allFavourites_.data());
    EXPECT_EQ(allFavourites_->svrOrg(), tab_->svrOrg());
    EXPECT_EQ(services_->queries, 0) << "a list has arrived: nothing asked";
    // The list starts 48 below the top and fills the rest: 600 - 48 = 552. Its width of 250 leaves
    // 900 - 250 = 650 for the section, as checked after the choice.
    EXPECT_EQ(tab_->tableViewFavorites()->geometry(), QRect(0, 48, 250, 552));
    shoot(QStringLiteral("tab-all"));

    choose(2);
    // One construction, although three rows are offered: the row for my documents was not chosen,
    // so its controller was not built.
    ASSERT_EQ(services_->made.size(), 1u);
    EXPECT_EQ(services_->made[0], tq::favdoc::kModeWorkDocuments);
    EXPECT_EQ(tab_->shownSection(), tab_->sectionWithIdentifier(kWorkTitle));
    EXPECT_EQ(tab_->shownSection()->view()->geometry(), QRect(0, 0, 650, 600));
    shoot(QStringLiteral("tab-work-documents"));
}

TEST_F(TqFavoritesTabTest, TheWorkDocumentsRowComesOnceWhenAListHoldingTheLibraryArrives) {
    open();
    EXPECT_EQ(titles(), (std::vector<QString>{kAllTitle, kMineTitle}));
    EXPECT_EQ(services_->queries, 1) << "the first appearance asks for the list";
    // Row 1 is chosen because row 0 is the initial selection; a selection reset by the arriving
    // list would otherwise go unnoticed.
    choose(1);

    listArrives(false);
    EXPECT_EQ(titles().size(), 2u) << "a list without the library adds nothing";
    listArrives(true);
    EXPECT_EQ(titles(), (std::vector<QString>{kAllTitle, kMineTitle, kWorkTitle}));
    EXPECT_EQ(tab_->tableViewFavorites()->numberOfRows(), 3);
    EXPECT_EQ(tab_->tableViewFavorites()->selectedRow(), 1) << "the selection stays";
    listArrives(true);
    EXPECT_EQ(titles().size(), 3u) << "a second list adds no second row";

    // Once a list is there, appearing asks for nothing more.
    window_.hide();
    ASSERT_TRUE(tqUiShowWindow(window_));
    EXPECT_EQ(services_->queries, 1);
}

TEST_F(TqFavoritesTabTest, EachAppearanceAsksForTheListWhileNoneHasArrived) {
    open();
    ASSERT_EQ(services_->queries, 1);
    // Hiding and showing the tab's view counts as a new appearance, even though the window itself
    // stays visible.
    tab_->view()->hide();
    tab_->view()->show();
    tqUiDrain();
    EXPECT_EQ(services_->queries, 2);
}

TEST_F(TqFavoritesTabTest, SectionsAreMadeOnceAndKeepTheirState) {
    open();
    choose(1);
    // The pointer is kept to prove later that the same controller comes back, not an equal new
    // one.
    auto* mine = dynamic_cast<TqSubMyDocumentViewController*>(tab_->shownSection());
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->mode(), tq::favdoc::kModeMyDocuments);
    services_->documents->answerList(
        {favTabDocument(1, "季度报告.pdf"), favTabDocument(2, "会议纪要.docx")});
    tqUiDrain();
    ASSERT_EQ(mine->tableModel()->numberOfData(), 2);
    shoot(QStringLiteral("tab-my-documents"));

    choose(0);
    EXPECT_TRUE(mine->view()->isHidden());
    // Taken after leaving the section, so the growth by one below comes from its reappearance
    // alone.
    const std::size_t asked = services_->documents->listAnswers.size();
    choose(1);
    EXPECT_EQ(tab_->shownSection(), mine) << "the same view again";
    EXPECT_EQ(tab_->sectionCount(), 2u);
    EXPECT_EQ(services_->made.size(), 1u);
    // The browser shows its list anew at each appearance.
    ASSERT_EQ(services_->documents->listAnswers.size(), asked + 1);
    services_->documents->answerList({favTabDocument(1, "季度报告.pdf")});
    tqUiDrain();
    // The new answer replaces the rows: two before, one now. Appending would give three.
    EXPECT_EQ(mine->tableModel()->numberOfData(), 1);
}

TEST_F(TqFavoritesTabTest, TheSearchHidesTheSectionsAndClearingShowsThemWithTheSameRow) {
    open();
    choose(1);
    TqSearchTextField* field = tab_->searchView()->searchField();
    // The field gets the focus first, as a mouse click would give it, and then the keys are sent
    // to its inner text field.
    field->textField()->setFocus(Qt::MouseFocusReason);
    tqUiDrain();
    QTest::keyClicks(field->textField(), QStringLiteral("zhang"));
    tqUiDrain();
    EXPECT_TRUE(tab_->tableViewFavorites()->isHidden());
    EXPECT_FALSE(tab_->searchView()->searchResultView()->isHidden());
    EXPECT_EQ(tab_->searchView()->searchResultView()->geometry(), QRect(0, 48, 250, 552));

    tab_->searchView()->cancelSearch();
    tqUiDrain();
    EXPECT_FALSE(tab_->tableViewFavorites()->isHidden());
    // The search must leave the selection alone: row 1 and its section are back without another
    // choice.
    EXPECT_EQ(tab_->tableViewFavorites()->selectedRow(), 1);
    EXPECT_EQ(tab_->shownSection(), tab_->sectionWithIdentifier(kMineTitle));
}

}  // namespace
