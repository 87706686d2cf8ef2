// The tour of the contacts, groups and favourites areas: one run of the
// client against the dev server through every window of the areas that
// exists today, leaving a numbered screenshot of each stop (NN-name.png in
// the flow's screenshot folder, listed at the end) for review. It runs
// only when TQ_AREA_TOUR is set (tests/e2e/gui-area-tour.sh, `make tour`),
// so that the e2e label does not pay for it.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QContextMenuEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTableWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Business/Group/TqGroupBus.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/TqBuzManager.h"
#include "Controls/TqKitButton.h"
#include "UI/ChatHistory/TqFavoritesViewController.h"
#include "UI/ChatHistory/TqSubMyDocumentViewController.h"
#include "UI/Contacts/TqAddNewContactWindowController.h"
#include "UI/Contacts/TqContactsViewController.h"
#include "UI/Contacts/TqGroupCreateWindowController.h"
#include "UI/Contacts/TqGroupIntroSettingWidowController.h"
#include "UI/Contacts/TqGroupManagerSettingWindowController.h"
#include "UI/Contacts/TqGroupMemberViewController.h"
#include "UI/Contacts/TqGroupNoticeWindowController.h"
#include "UI/Contacts/TqSearchView.h"
#include "UI/Contacts/TqSubNewContactViewController.h"
#include "UI/Conversation/TqConversionViewController.h"
#include "UI/Conversation/TqGroupChatViewController.h"
#include "UI/Main/MainTabController.h"
#include "UI/Main/TqMainWindowController.h"
#include "UI/Main/TqPlatformTabView.h"
#include "UI/NSUIControl/TqSearchInnerTextField.h"
#include "UI/NSUIControl/TqSearchTextField.h"
#include "UI/NSUIControl/TqStateButton.h"
#include "UI/NSUIControl/TqTabView.h"
#include "UI/NSUIControl/TqTableView.h"
#include "e2e/flows/TqFlowFixture.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

constexpr const char* kTourAlpha = "alpha.tuqora.test";
constexpr const char* kTourTeam = "Qun-5001@alpha.tuqora.test";

std::shared_ptr<LocalOrganization> tourAlpha() {
    return TqBuzManager::share().organizationMgr().getLocalOrganizaton(kTourAlpha);
}

std::vector<std::string> tourDocNames(const TqFavDocTableViewModel& model) {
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

}  // namespace

class AreaTourFlowTest : public TqFlowTest {
protected:
    void SetUp() override {
        if (std::getenv("TQ_AREA_TOUR") == nullptr) {
            GTEST_SKIP() << "the area tour runs from tests/e2e/gui-area-tour.sh (make tour)";
        }
    }
    void TearDown() override {
        std::error_code ignored;
        if (!upload_.empty()) {
            std::filesystem::remove(upload_, ignored);
        }
        TqFlowTest::TearDown();
    }

    // The next numbered screenshot of `widget`.
    void stop(QWidget* widget, const char* name) {
        char number[8];
        std::snprintf(number, sizeof number, "%02d-", ++stops_);
        const QString shot = QString::fromLatin1(number) + QString::fromLatin1(name);
        shoot(widget, shot);
        saved_.push_back(shot + QStringLiteral(".png"));
    }
    void stopMain(const char* name) { stop(mainWindow()->window(), name); }
    // A stop other helpers add later: named in the listing, no screenshot.
    void laterStop(const char* what) {
        saved_.push_back(QStringLiteral("(to come: ") + QString::fromUtf8(what) +
                         QStringLiteral(")"));
    }

    void showAlpha() {
        if (mainWindow()->currentOrgKey() == std::string(kTourAlpha)) {
            return;
        }
        auto* tabs = shownAs<TqPlatformTabView>("platformTabView");
        ASSERT_NE(tabs, nullptr);
        const int index = tabs->indexOfTabWithOrg(tourAlpha());
        ASSERT_GE(index, 0);
        click(tabs->tabsArray()[static_cast<std::size_t>(index)]);
        ASSERT_TRUE(
            waitFor([] { return mainWindow()->currentOrgKey() == std::string(kTourAlpha); }));
    }
    static QWidget* moduleButton(const char* identifier) {
        TqTabItem* item = mainWindow()->tabController()->tabViewController()->findTabByIdentifier(
            QString::fromLatin1(identifier));
        return item != nullptr ? item->tabView() : nullptr;
    }
    template <class Module>
    static Module* openModule(const char* identifier) {
        click(moduleButton(identifier));
        Module* module = nullptr;
        waitFor([&] {
            module = dynamic_cast<Module*>(mainWindow()->moduleOf(kTourAlpha, identifier));
            return module != nullptr && module->view()->isVisible();
        });
        return module;
    }
    static bool chooseEntry(TqTableView* table, int row, const std::function<bool()>& shown) {
        click(table->viewport(), table->rectOfRow(row).center());
        return waitFor([&] { return table->selectedRow() == row && shown(); });
    }

    void contactsStops();
    void groupStops();
    void favoritesStops();

    int stops_ = 0;
    std::vector<QString> saved_;
    std::filesystem::path upload_;
};

void AreaTourFlowTest::contactsStops() {
    auto* tab = openModule<TqContactsViewController>(MainTabController::kContactTab);
    ASSERT_NE(tab, nullptr) << "no contacts module";
    TqTableView* entries = tab->contactTable();
    const char* names[] = {"contacts-org", "contacts-contacts", "contacts-new-contacts",
                           "contacts-my-groups"};
    for (int row = 0; row < 4; ++row) {
        ASSERT_TRUE(chooseEntry(entries, row, [&] {
            return tab->shownPage() != nullptr && tab->shownPage()->view()->isVisible();
        })) << row;
        waitServerQuiet();
        stopMain(names[row]);
        if (row == 2) {
            // The add-contact window, from the new contacts page.
            auto* page = dynamic_cast<TqSubNewContactViewController*>(tab->shownPage());
            ASSERT_NE(page, nullptr);
            click(page->btnAddContact());
            auto& window = TqAddNewContactWindowController::instance();
            ASSERT_TRUE(waitFor([&] { return window.window()->isVisible(); }));
            stop(window.window(), "add-contact");
            window.window()->close();
            ASSERT_TRUE(waitFor([&] { return !window.window()->isVisible(); }));
        }
    }

    // The panel's search hides the entries.
    TqSearchInnerTextField* field = tab->searchView()->searchField()->textField();
    type(field, QStringLiteral("wang"));
    ASSERT_TRUE(waitFor([&] { return tab->contactTable()->isHidden(); }));
    stopMain("contacts-search");
    ASSERT_TRUE(waitFor([&] { return tab->searchView()->searchField()->isWatchingKeys(); }));
    QTest::keyClick(field, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return tab->contactTable()->isVisible(); }));

    // The member picker as the panel's add-group button opens it.
    click(tab->searchView()->addGroupButton());
    TqGroupCreateDialog* picker = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget* widget : QApplication::allWidgets()) {
            if (auto* dialog = qobject_cast<TqGroupCreateDialog*>(widget);
                dialog != nullptr && dialog->isVisible()) {
                picker = dialog;
            }
        }
        return picker != nullptr;
    })) << "no member picker";
    waitServerQuiet();
    stop(picker, "picker-new-group");
    picker->reject();
    ASSERT_TRUE(waitFor([&] { return !picker->isVisible(); }));

    // --- Stops of the picker's other modes: the coordinator adds them here.
    laterStop("picker: a group from a single chat, a department chosen and broken up");
    laterStop("picker: the over-limit alert after the control lowered the limit");
    laterStop("picker: members added from the member list");
    laterStop("picker: a forward, a one-by-one forward, a card");
    laterStop("the new group's chat");
}

void AreaTourFlowTest::groupStops() {
    auto* chat = openModule<TqConversionViewController>(MainTabController::kChatTab);
    ASSERT_NE(chat, nullptr) << "no chat module";
    QListView* table = chat->conversationTable();
    ASSERT_TRUE(waitFor([&] { return rowOf(table, kTourTeam) >= 0; }));
    const QModelIndex index = table->model()->index(rowOf(table, kTourTeam), 0);
    table->scrollTo(index);
    click(table->viewport(), table->visualRect(index).center());
    TqGroupChatViewController* pane = nullptr;
    ASSERT_TRUE(waitFor([&] {
        pane = dynamic_cast<TqGroupChatViewController*>(chat->currChatWidget());
        return pane != nullptr && pane->view()->isVisible();
    }));

    // The member list and a member's menu.
    click(pane->membersBtn());
    TqGroupMemberViewController* list = nullptr;
    ASSERT_TRUE(waitFor([&] {
        list = dynamic_cast<TqGroupMemberViewController*>(pane->memberPanel());
        if (list == nullptr || list->groupMemberList().size() < 3 ||
            list->tableMember() == nullptr || !list->tableMember()->isVisible()) {
            return false;
        }
        const QWidget* panel = list->view();
        return panel->parentWidget() != nullptr &&
               panel->geometry().right() == panel->parentWidget()->width() - 1;
    })) << "no member list";
    stopMain("member-list");
    TqTableView* members = list->tableMember();
    const QPoint at = members->rectOfRow(2).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, members->viewport()->mapToGlobal(at));
    QApplication::sendEvent(members->viewport(), &event);
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitFor([&] { return (menu = shownAs<QMenu>("GroupMemberMenu")) != nullptr; }));
    stop(menu, "member-menu");
    menu->close();
    click(pane->membersBtn());
    ASSERT_TRUE(waitFor([&] { return pane->memberPanel() == nullptr; }));

    // --- Stops of the settings panel: the coordinator adds them here.
    laterStop("the settings panel as owner");
    laterStop("the settings panel as member");

    // The administration's three categories (opened directly until the
    // settings panel opens them).
    auto& manager = TqGroupManagerSettingWindowController::instance();
    manager.setSvrOrg(tourAlpha());
    const char* categories[] = {"admin-mute", "admin-assistants", "admin-transfer"};
    for (std::int32_t category = 1; category <= 3; ++category) {
        manager.viewManagerSetting(kTourTeam, category);
        ASSERT_TRUE(waitFor([&] {
            return manager.window()->isVisible() && manager.model().category() == category &&
                   manager.model().count() > 0;
        })) << category;
        stop(manager.window(), categories[category - 1]);
        manager.window()->close();
        ASSERT_TRUE(waitFor([&] { return !manager.window()->isVisible(); }));
    }

    // The introduction, editable for the owner.
    std::optional<TqModelGroup> group;
    bool answered = false;
    TqBuzManager::share().groupBuz().groupInfoByDialogId(kTourTeam, tourAlpha(),
                                                         [&](std::optional<TqModelGroup> found) {
                                                             group = std::move(found);
                                                             answered = true;
                                                         });
    ASSERT_TRUE(waitFor([&] { return answered; }));
    ASSERT_TRUE(group.has_value());
    auto& intro = TqGroupIntroSettingWidowController::instance();
    intro.setSvrOrg(tourAlpha());
    intro.viewGroupIntro(*group, true);
    ASSERT_TRUE(waitFor([&] { return intro.window()->isVisible(); }));
    stop(intro.window(), "introduction");
    intro.btnCancelClicked();
    ASSERT_TRUE(waitFor([&] { return !intro.window()->isVisible(); }));

    // The notices.
    click(pane->noticeBtn());
    QWidget* notices = waitShown("GroupNoticeWindow");
    ASSERT_NE(notices, nullptr) << "the notice window never opened";
    auto& noticeWindow = TqGroupNoticeWindowController::instance();
    ASSERT_TRUE(waitFor([&] { return !noticeWindow.activities().empty(); }));
    stop(notices, "notices");
    notices->close();
}

void AreaTourFlowTest::favoritesStops() {
    auto* tab = openModule<TqFavoritesViewController>(MainTabController::kFavoriteTab);
    ASSERT_NE(tab, nullptr) << "no favourites module";
    ASSERT_TRUE(waitFor([&] { return tab->favoriteList().size() == 6; }))
        << "alpha offers the work-document library";
    stopMain("favorites-all");

    // My documents, with an upload in progress.
    TqTableView* sections = tab->tableViewFavorites();
    ASSERT_TRUE(chooseEntry(sections, 1, [&] {
        return tab->shownSection() != nullptr && tab->shownSection()->view()->isVisible();
    }));
    auto* mine = dynamic_cast<TqSubMyDocumentViewController*>(tab->shownSection());
    ASSERT_NE(mine, nullptr);
    ASSERT_TRUE(waitFor([&] {
        return !mine->tableModel()->isDocFetching() && mine->tableModel()->numberOfData() > 0;
    }));
    upload_ = std::filesystem::temp_directory_path() / "区域巡览-上传.bin";
    std::ofstream(upload_, std::ios::binary).put('d');
    std::filesystem::resize_file(upload_, 8 << 20);
    const int before = mine->tableModel()->numberOfData();
    mine->tableModel()->uploadLocalFiles({upload_.string()});
    ASSERT_TRUE(waitFor([&] { return mine->tableModel()->numberOfData() == before + 1; }));
    stopMain("favorites-my-documents-upload");
    ASSERT_TRUE(waitFor([&] { return mine->tableModel()->dataArray[0]->status != 1; }))
        << "the upload never ended";

    // Work documents: the root, a folder, a search step.
    ASSERT_TRUE(chooseEntry(sections, 2, [&] {
        return tab->shownSection() != nullptr && tab->shownSection() != mine &&
               tab->shownSection()->view()->isVisible();
    }));
    auto* work = dynamic_cast<TqSubMyDocumentViewController*>(tab->shownSection());
    ASSERT_NE(work, nullptr);
    auto& model = *work->tableModel();
    ASSERT_TRUE(waitFor([&] { return !model.isDocFetching() && model.numberOfData() > 0; }));
    stopMain("favorites-work-documents");
    const auto names = tourDocNames(model);
    int folder = -1;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == "制度文件") {
            folder = static_cast<int>(i);
        }
    }
    ASSERT_GE(folder, 0);
    model.clickRow(*work->getTableView(), folder);
    ASSERT_TRUE(
        waitFor([&] { return !model.isDocFetching() && model.currentFolderPaths().size() == 2; }));
    stopMain("favorites-work-folder");
    work->btnShowSearch()->click();
    work->searchField()->setStringValue(QStringLiteral("入职须知2"));
    ASSERT_TRUE(waitFor([&] {
        return !model.isDocFetching() && model.currentFolderId() == -1 && model.numberOfData() > 0;
    }));
    stopMain("favorites-work-search");
}

TEST_F(AreaTourFlowTest, ContactsGroupsAndFavourites) {
    startServer("tour-area");
    launch();
    ASSERT_TRUE(loginTwoOrganisations());
    waitServerQuiet();
    showAlpha();

    contactsStops();
    if (!HasFatalFailure()) {
        groupStops();
    }
    if (!HasFatalFailure()) {
        favoritesStops();
    }
    std::printf("the area tour's stops:\n");
    for (const QString& name : saved_) {
        std::printf("  %s\n", name.toUtf8().constData());
    }
}
