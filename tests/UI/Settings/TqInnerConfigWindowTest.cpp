/*
 * Checks the diagnostic window through its controller, with the fake services recording what the
 * buttons ask for. Clicks on the log page go straight to the services, and the tests compare the
 * recorded flags and the ordered calls. Two tests show the real window and wait for it to become
 * visible before going on, since that may take several turns of the event loop.
 */
#include <gtest/gtest.h>

#include <QtGui/QAction>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolBar>

#include <memory>

#include "Business/Organization/LocalOrganization.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "UI/NSUIControl/TqKitScreenshot.h"
#include "UI/Settings/TqFakeSettingsServices.h"
#include "UI/Settings/TqInnerConfigWindowController.h"
#include "uisupport/TqUiTestLoop.h"

// Each switch is clicked twice, so both directions are seen, and for the first the button's
// checked state is compared with the service's flag after each click.
TEST(TqInnerConfigWindowTest, BothSwitchesFlipAndShowTheirState) {
    auto services = std::make_shared<TqFakeSettingsServices>();
    TqInnerConfigWindowController controller(services);
    TqConfigLogViewController* page = controller.logViewController();
    EXPECT_EQ(controller.currentViewController(), page);
    EXPECT_FALSE(page->btnFullPtclContent()->isChecked());
    EXPECT_FALSE(page->btnLogOutLocalFile()->isChecked());

    page->btnFullPtclContent()->click();
    EXPECT_TRUE(services->ptclBody);
    EXPECT_TRUE(page->btnFullPtclContent()->isChecked());
    page->btnFullPtclContent()->click();
    EXPECT_FALSE(services->ptclBody);
    EXPECT_FALSE(page->btnFullPtclContent()->isChecked());

    // Turning local logging on redirects the streams; turning it off does not.
    page->btnLogOutLocalFile()->click();
    EXPECT_TRUE(services->localFile);
    page->btnLogOutLocalFile()->click();
    EXPECT_FALSE(services->localFile);
    // The whole list is compared, so a second redirect from turning the switch off would fail
    // here.
    EXPECT_EQ(services->calls, std::vector<std::string>{"redirect"});
}

TEST(TqInnerConfigWindowTest, UploadSyncAndFolderActOnceForTheWindowsOrganisation) {
    auto services = std::make_shared<TqFakeSettingsServices>();
    TqInnerConfigWindowController controller(services);
    auto org =
        std::make_shared<LocalOrganization>(TqOrganization::organizationWithDomain("corp.example"));
    // Set before the window opens; the sync has to hand on this same object, which the pointer
    // comparison below checks.
    controller.setSvrOrg(org);
    controller.viewMyConfig();
    ASSERT_TRUE(tqUiRunUntil([&] { return controller.window()->isVisible(); }));
    TqConfigLogViewController* page = controller.logViewController();
    page->btnPushLogAtOnce()->click();
    page->btnForceSyncData()->click();
    page->btnOpenDataFold()->click();
    // Comparing the complete list shows that each button acted once, in the order of the clicks,
    // and did nothing else that is recorded there.
    EXPECT_EQ(services->calls, (std::vector<std::string>{"upload", "sync", "data folder"}));
    EXPECT_EQ(services->syncedOrg, org);
    tqSaveScreenshot(*controller.window(), QStringLiteral("settings"),
                     QStringLiteral("diagnostic"));
    controller.window()->close();
}

TEST(TqInnerConfigWindowTest, OnlyTheItemTaggedOneSwitchesPages) {
    auto services = std::make_shared<TqFakeSettingsServices>();
    TqInnerConfigWindowController controller(services);
    QAction* logItem = controller.toolbar()->actions().front();
    EXPECT_EQ(logItem->data().toInt(), 1);
    QAction other(QStringLiteral("通用"));
    other.setData(2);
    // The page is hidden by hand first, because it is the current page from the start and a switch
    // to it would otherwise change nothing that can be seen. Tag 2 then leaves it hidden and tag 1
    // shows it.
    controller.logViewController()->view()->hide();
    controller.toolbarItemSwitch(&other);
    EXPECT_TRUE(controller.logViewController()->view()->isHidden());
    controller.toolbarItemSwitch(logItem);
    EXPECT_FALSE(controller.logViewController()->view()->isHidden());
}

TEST(TqInnerConfigWindowTest, ItOpensCentredOnTheSettingsWindowAndStaysWhereItIs) {
    auto services = std::make_shared<TqFakeSettingsServices>();
    TqInnerConfigWindowController controller(services);
    QWidget settings;
    settings.setGeometry(100, 100, 500, 400);
    ASSERT_TRUE(tqUiShowWindow(settings));
    controller.viewMyConfig(&settings);
    QWidget* window = controller.window();
    ASSERT_TRUE(tqUiRunUntil([&] { return window->isVisible(); }));
    // Centres are whole pixels, so frames of odd and even size cannot match exactly; a total of
    // two pixels across both axes is allowed.
    EXPECT_LE(
        (window->frameGeometry().center() - settings.frameGeometry().center()).manhattanLength(),
        2);
    // Brought forward again while open, it stays where the user left it.
    window->move(window->pos() + QPoint(30, 20));
    // Read back after the move instead of calculated, so the comparison starts from the position
    // the window really has.
    const QPoint left = window->pos();
    controller.viewMyConfig(&settings);
    // Lets pending events run, so a late move would show before the position is compared.
    tqUiDrain();
    EXPECT_EQ(window->pos(), left);
    window->close();
}
