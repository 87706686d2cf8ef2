// The favourites module of the main window, as a new user of `make run`
// goes through it against the dev server: its sections in an organisation
// that offers the work-document library and in one that is given it later.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/TqBuzManager.h"
#include "UI/Chat/Table/TqChatMessageView.h"
#include "UI/ChatHistory/TqFavoritesViewController.h"
#include "UI/ChatHistory/TqSubAllfavViewController.h"
#include "UI/ChatHistory/TqSubMyDocumentViewController.h"
#include "UI/Main/MainTabController.h"
#include "UI/Main/TqMainWindowController.h"
#include "UI/Main/TqPlatformTabView.h"
#include "UI/NSUIControl/TqSearchTextField.h"
#include "UI/NSUIControl/TqStateButton.h"
#include "UI/NSUIControl/TqTabView.h"
#include "e2e/flows/TqFlowFixture.h"

namespace {

constexpr const char* kFavFlowAlpha = "alpha.tuqora.test";
constexpr const char* kFavFlowBeta = "beta.tuqora.test";

// Two kinds of row carry their name in different fields: a document in documentName, a file in
// title. Rows of another kind are left out, so the result can be shorter than dataArray.
std::vector<std::string> favFlowNames(const TqFavDocTableViewModel& model) {
    std::vector<std::string> names;
    for (const auto& row : model.dataArray) {
        if (const auto* document = std::get_if<TqModelDocument>(&row->document)) {
            names.push_back(document->documentName.value_or(""));
        } else if (const auto* file = std::get_if<TqModelFile>(&row->document)) {
            names.push_back(file->title.value_or(""));
        }
    }
    return names;
}

// Gives the first match, or -1 for none. The index counts the names and equals the table row as
// long as no row before it was left out by favFlowNames().
int favFlowRow(const TqFavDocTableViewModel& model, const std::string& name) {
    const auto names = favFlowNames(model);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

class FavoritesFlowTest : public TqFlowTest {
protected:
    // Makes `domain` the shown organisation.
    void showOrg(const char* domain) {
        // The domain serves both as the window's organisation key and as the key of the business
        // layer's lookup below.
        if (mainWindow()->currentOrgKey() == std::string(domain)) {
            return;
        }
        auto* tabs = shownAs<TqPlatformTabView>("platformTabView");
        ASSERT_NE(tabs, nullptr);
        const int index = tabs->indexOfTabWithOrg(
            TqBuzManager::share().organizationMgr().getLocalOrganizaton(domain));
        // Stops a negative index before the cast to an unsigned subscript.
        ASSERT_GE(index, 0);
        click(tabs->tabsArray()[static_cast<std::size_t>(index)]);
        ASSERT_TRUE(waitFor([&] { return mainWindow()->currentOrgKey() == std::string(domain); }));
    }
    // Clicks the module button and waits for the organisation's tab.
    TqFavoritesViewController* openFavorites(const char* domain) {
        // The button is found by the module's identifier and not by its place in the column.
        MainTabController* column = mainWindow()->tabController();
        TqTabItem* item = column->tabViewController()->findTabByIdentifier(
            QString::fromLatin1(MainTabController::kFavoriteTab));
        if (item == nullptr) {
            // Fatal assertions cannot be used in a function that returns a value, so the failure
            // is recorded here and null returned. Callers must check the pointer before using it.
            ADD_FAILURE() << "no favourites button";
            return nullptr;
        }
        click(item->tabView());
        TqFavoritesViewController* tab = nullptr;
        if (!waitFor([&] {
                // Modules are looked up per organisation, so alpha and beta yield different tabs.
                // Asking for the domain also keeps the other organisation's open tab from passing
                // as this one.
                tab = dynamic_cast<TqFavoritesViewController*>(
                    mainWindow()->moduleOf(domain, MainTabController::kFavoriteTab));
                return tab != nullptr && tab->view()->isVisible();
            })) {
            ADD_FAILURE() << "no favourites tab in " << domain
                          << ", shown: " << mainWindow()->currentOrgKey().value_or("-");
            shoot(mainWindow()->window(), QStringLiteral("favorites-failure"));
            return nullptr;
        }
        return tab;
    }
    static int sections(TqFavoritesViewController& tab) {
        // Counts two list entries to a section: six entries give 3 sections, four give 2.
        return static_cast<int>(tab.favoriteList().size() / 2);
    }
    static TqSubMyDocumentViewController* choose(TqFavoritesViewController& tab, int row) {
        TqTableView* table = tab.tableViewFavorites();
        click(table->viewport(), table->rectOfRow(row).center());
        TqSubMyDocumentViewController* pane = nullptr;
        waitFor([&] {
            // The selected row alone would not do, since the section beside it may still be
            // missing or hidden.
            return table->selectedRow() == row && tab.shownSection() != nullptr &&
                   tab.shownSection()->view()->isVisible();
        });
        // Whatever section is shown after the wait is cast, and null tells that it is of another
        // type. The wait's own result is not used, so callers compare the pane and its rows
        // themselves.
        pane = dynamic_cast<TqSubMyDocumentViewController*>(tab.shownSection());
        return pane;
    }
    static bool settled(TqSubMyDocumentViewController& pane, const std::function<bool()>& done) {
        // Both conditions must hold in the same try. done() is not asked during a fetch, so rows
        // left from the previous list cannot pass for the new ones.
        return waitFor([&] { return !pane.tableModel()->isDocFetching() && done(); });
    }
};

// Alpha goes first and has the library from the start. Beta's tab has to be opened before its
// workbench changes, because the test is about an existing tab gaining a section.
TEST_F(FavoritesFlowTest, SectionsMyDocumentsAndTheWorkDocumentLibrary) {
    startServer("favorites");
    launch();
    ASSERT_TRUE(loginTwoOrganisations());
    waitServerQuiet();
    showOrg(kFavFlowAlpha);

    // Alpha's workbench holds the library: three sections, all favourites
    // first.
    TqFavoritesViewController* tab = openFavorites(kFavFlowAlpha);
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(waitFor([&] { return sections(*tab) == 3; }));
    // No row has been clicked yet, so this is the tab's own initial choice.
    EXPECT_EQ(tab->tableViewFavorites()->selectedRow(), 0);
    auto* all = dynamic_cast<TqSubAllfavViewController*>(tab->shownSection());
    ASSERT_NE(all, nullptr);
    // The view inside the section may not exist yet, so null is tested before its rows are
    // counted.
    ASSERT_TRUE(waitFor([&] {
        return all->viewAllfav() != nullptr && all->viewAllfav()->numberOfData() > 0;
    })) << "the server's favourites never listed";
    shoot(mainWindow()->window(), QStringLiteral("alpha-all"));

    // My documents: the demo user's four.
    TqSubMyDocumentViewController* mine = choose(*tab, 1);
    ASSERT_NE(mine, nullptr);
    ASSERT_TRUE(settled(*mine, [&] { return mine->tableModel()->numberOfData() == 4; }));
    EXPECT_EQ(favFlowNames(*mine->tableModel()).front(), "release-notes.txt");
    shoot(mainWindow()->window(), QStringLiteral("alpha-my-documents"));

    // Work documents: the library's root, a folder, a search step.
    TqSubMyDocumentViewController* work = choose(*tab, 2);
    ASSERT_NE(work, nullptr);
    // Rows 1 and 2 show panes of the same type, so the cast cannot tell them apart. Different
    // pointers show that choose() really moved on.
    ASSERT_NE(work, mine);
    ASSERT_TRUE(settled(*work, [&] { return work->tableModel()->numberOfData() == 3; }));
    // Comparing whole vectors fixes the order as well: the two folders stand before the file.
    EXPECT_EQ(favFlowNames(*work->tableModel()),
              (std::vector<std::string>{"制度文件", "产品资料", "员工手册.pdf"}));
    shoot(mainWindow()->window(), QStringLiteral("alpha-work-documents"));
    const int folder = favFlowRow(*work->tableModel(), "制度文件");
    ASSERT_GE(folder, 0);
    // Entered through the model's own row handling, with the table passed along, and not by a
    // mouse click.
    work->tableModel()->clickRow(*work->getTableView(), folder);
    ASSERT_TRUE(
        settled(*work, [&] { return work->tableModel()->currentFolderPaths().size() == 2; }));
    shoot(mainWindow()->window(), QStringLiteral("alpha-work-folder"));
    work->btnShowSearch()->click();
    work->searchField()->setStringValue(QStringLiteral("入职须知2"));
    // The row count alone could be met by the folder's own rows; the folder id of -1 is what marks
    // the list as the search's.
    ASSERT_TRUE(settled(*work, [&] {
        return work->tableModel()->currentFolderId() == -1 &&
               work->tableModel()->numberOfData() > 0;
    }));
    shoot(mainWindow()->window(), QStringLiteral("alpha-work-search"));

    // Back to my documents: the same view, its list shown anew.
    EXPECT_EQ(choose(*tab, 1), mine);
    EXPECT_TRUE(settled(*mine, [&] { return mine->tableModel()->numberOfData() == 4; }));

    // Beta has no library: two sections, a third once its workbench is
    // given the application and the list arrives at the next appearance.
    showOrg(kFavFlowBeta);
    TqFavoritesViewController* beta = openFavorites(kFavFlowBeta);
    ASSERT_NE(beta, nullptr);
    ASSERT_NE(beta, tab);
    EXPECT_EQ(sections(*beta), 2);
    shoot(mainWindow()->window(), QStringLiteral("beta-two-sections"));
    const nlohmann::ordered_json library = {
        {"code", "kb"}, {"name", "知识库"}, {"path", "knowledge_base"}, {"appId", "knowledge"}};
    // The braces around the application make the list an array with one element.
    api("PUT", "/workbench", {{"domain", kFavFlowBeta}, {"list", {library}}});
    // Leaving the organisation and coming back is the tab's next appearance.
    showOrg(kFavFlowAlpha);
    // Without this wait, the one after the return could be met by a view that had not been hidden
    // yet, and no new appearance would have taken place.
    ASSERT_TRUE(waitFor([&] { return !beta->view()->isVisible(); }));
    showOrg(kFavFlowBeta);
    ASSERT_TRUE(waitFor([&] { return beta->view()->isVisible(); }));
    // Polled, unlike the two sections above, because the third arrives after the tab is already
    // visible.
    ASSERT_TRUE(waitFor([&] { return sections(*beta) == 3; }));
    EXPECT_EQ(beta->tableViewFavorites()->selectedRow(), 0) << "the selection stays";
    shoot(mainWindow()->window(), QStringLiteral("beta-three-sections"));
}
