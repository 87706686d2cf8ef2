/*
 * Drives the settings window, its pages and the reset-download-path window as live Qt widgets,
 * with one TqFakeSettingsServices shared between test and code under test. A test sets fields on
 * the fake, acts through a click, a toolbar switch or a direct handler call, then checks both the
 * widgets and what the fake recorded. Page tests call view() before they touch the page's widgets.
 * The folder chooser stays pending in the fake until the test answers it, so the state between
 * question and answer can be checked.
 */
#include <gtest/gtest.h>

#include <QtGui/QAction>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolBar>

#include <memory>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqKit.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "UI/NSUIControl/TqKitScreenshot.h"
#include "UI/Settings/TqFakeSettingsServices.h"
#include "UI/Settings/TqResetDownloadPathWindowController.h"
#include "UI/Settings/TqSettingsHotkeyViewController.h"
#include "UI/Settings/TqSettingsPages.h"
#include "UI/Settings/TqSettingsWindowController.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// Builds an organization whose web server can be absent, empty or set, the three states the
// password link must tell apart. The id 4207 is fixed here because that link ends in it.
std::shared_ptr<LocalOrganization> organization(std::optional<std::string> webServer) {
    auto profile = TqOrganization::organizationWithDomain("corp.example");
    profile->updateInfo([&](TqOrgServerInfo& info) {
        info.orgId = 4207;
        info.serverAttr.tuqoraWebServer = webServer;
    });
    return std::make_shared<LocalOrganization>(profile);
}

// Compares translated text, so callers pass the source label and the lookup works in whatever
// language tq::uiText returns. The result is null when no toolbar item carries the label.
QAction* itemLabelled(const TqSettingsWindowController& controller, const char* label) {
    for (QAction* action : controller.toolbar()->actions()) {
        if (action->text() == tq::uiText(label)) {
            return action;
        }
    }
    return nullptr;
}

// A left press on `widget` at `position`, at `timestamp` ms.
void press(QWidget* widget, QPoint position, std::uint64_t timestamp) {
    // Mouse events carry both local and global positions, so the global one is derived from the
    // widget to keep the two in agreement.
    const QPointF global = widget->mapToGlobal(QPointF(position));
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(position), global, Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // The time is set by hand, so click counting depends on the caller's numbers and not on how
    // fast the test runs. Only plain presses are sent, never a double-click event.
    event.setTimestamp(timestamp);
    QApplication::sendEvent(widget, &event);
    // In a release event the button set holds what is still down afterwards, hence NoButton here
    // against LeftButton in the press.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(position), global, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    release.setTimestamp(timestamp + 10);
    QApplication::sendEvent(widget, &release);
}

}  // namespace

TEST(TqSettingsWindowTest, PagesResizeTheWindowWithItsTopEdgeFixed) {
    auto services = std::make_shared<TqFakeSettingsServices>();
    services->frame = QRect(100, 200, 800, 600);
    TqSettingsWindowController controller(services);
    QWidget* window = controller.window();

    // First opening: the account page, its item selected, placed against the
    // main window (80 right, bottom edge 10 above the main window's).
    EXPECT_EQ(controller.currentViewController(), controller.accountViewController());
    EXPECT_TRUE(itemLabelled(controller, "账户")->isChecked());
    EXPECT_EQ(window->windowTitle(), tq::uiText("账户"));
    // Left edge: 100 + 80 = 180. The bottom edge is taken as y + height, 790 here, because
    // QRect::bottom() would give one less.
    EXPECT_EQ(window->geometry().x(), 180);
    EXPECT_EQ(window->geometry().y() + window->geometry().height(), 200 + 600 - 10);
    EXPECT_EQ(controller.contentView()->size(), QSize(430, 235));

    struct Case {
        const char* label;
        QSize size;
    };
    // From the opening height of 235 the pages go to 120, 190, 170, 235 and 170, so the window
    // both shrinks and grows, and one page is entered twice from different neighbours.
    const Case cases[] = {{"通用", {430, 120}},
                          {"快捷键", {430, 190}},
                          {"通知", {430, 170}},
                          {"账户", {430, 235}},
                          {"通知", {430, 170}}};
    // Taken once before the loop, so a drift of even one pixel per switch would add up and fail a
    // later case.
    const int top = window->geometry().y();
    // The height the window needs beyond its page. It must stay the same for each page: the
    // general page, for example, expects a window of 120 + chrome.
    const int chrome = window->height() - controller.contentView()->height();
    for (const Case& c : cases) {
        controller.toolbarItemSwitch(itemLabelled(controller, c.label));
        EXPECT_EQ(window->windowTitle(), tq::uiText(c.label)) << c.label;
        EXPECT_EQ(controller.contentView()->size(), c.size) << c.label;
        EXPECT_EQ(controller.currentViewController()->view()->size(), c.size) << c.label;
        // isVisibleTo asks whether the page would show if the window did, so the check doesn't
        // need the window to be on screen.
        EXPECT_TRUE(controller.currentViewController()->view()->isVisibleTo(window)) << c.label;
        EXPECT_EQ(window->geometry().y(), top) << c.label;
        EXPECT_EQ(window->size(), QSize(c.size.width(), c.size.height() + chrome)) << c.label;
    }

    // Another label changes the title only.
    QAction other(QStringLiteral("其他"));
    const QSize before = window->size();
    TqViewController* page = controller.currentViewController();
    controller.toolbarItemSwitch(&other);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("其他"));
    EXPECT_EQ(controller.currentViewController(), page);
    EXPECT_EQ(window->size(), before);
}

// Fills the account page with a name and a member path, then saves one picture per page. The card
// and the organization are in place before viewMySetting() so that the account page has data when
// the window appears.
TEST(TqSettingsWindowTest, ScreenshotsOfTheFourPages) {
    auto services = std::make_shared<TqFakeSettingsServices>();
    TqModelBizcardDetail detail;
    TqModelOrgCard card;
    card.name = "王小明";
    detail.userCard = card;
    TqModelOrgMember member;
    member.path = "研发中心-客户端组";
    detail.orgMemberList = std::vector<TqModelOrgMember>{member};
    services->card = detail;
    TqSettingsWindowController controller(services);
    controller.setSvrOrg(organization("https://web.corp.example"));
    controller.viewMySetting();
    // Showing is waited for by running the event loop; the label checks and captures that follow
    // rely on a visible window.
    ASSERT_TRUE(tqUiRunUntil([&] { return controller.window()->isVisible(); }));
    EXPECT_EQ(controller.accountViewController()->lblName()->text(), QStringLiteral("王小明"));
    EXPECT_EQ(controller.accountViewController()->lblPosition()->text(),
              QStringLiteral("研发中心-客户端组"));
    const std::pair<const char*, const char*> pages[] = {
        {"账户", "account"}, {"通用", "general"}, {"快捷键", "hotkey"}, {"通知", "notice"}};
    for (const auto& [label, name] : pages) {
        controller.toolbarItemSwitch(itemLabelled(controller, label));
        tqUiDrain();
        tqSaveScreenshot(*controller.window(), QStringLiteral("settings"),
                         QString::fromLatin1(name));
    }
    controller.window()->close();
}

// Shows that missing data leaves a label as it was: a card without members keeps the position
// empty, and no card at all keeps the name from the previous call.
TEST(TqSettingsAccountTest, ACardFillsThePageAndNoCardChangesNothing) {
    auto services = std::make_shared<TqFakeSettingsServices>();
    TqSettingsAccountViewController page(services);
    page.view();
    TqModelBizcardDetail detail;
    TqModelOrgCard card;
    card.name = "李雷";
    detail.userCard = card;
    services->card = detail;
    page.showAccountSettings();
    EXPECT_EQ(page.lblName()->text(), QStringLiteral("李雷"));
    // No member entries: the position stays.
    EXPECT_EQ(page.lblPosition()->text(), QString());

    services->card = std::nullopt;
    page.showAccountSettings();
    EXPECT_EQ(page.lblName()->text(), QStringLiteral("李雷"));
}

TEST(TqSettingsAccountTest, OnlyATripleClickInsideTheHiddenAreaOpensTheDiagnosticWindow) {
    auto services = std::make_shared<TqFakeSettingsServices>();
    TqSettingsAccountViewController page(services);
    auto org = organization(std::nullopt);
    page.setSvrOrg(org);
    QWidget* view = page.view();
    const QPoint inside = TqSettingsAccountViewController::diagnosticArea().center();
    // A point the hidden area doesn't cover; three clicks here must count for nothing.
    const QPoint outside(40, 20);

    struct Case {
        QPoint where;
        int clicks;
        int openings;
    };
    // Two clicks inside are too few and three outside are in the wrong place, so only the last
    // case opens the window.
    const Case cases[] = {{inside, 2, 0}, {outside, 3, 0}, {inside, 3, 1}};
    std::uint64_t time = 1'000'000;
    for (const Case& c : cases) {
        // Reset per case, so each expected count stands alone.
        services->diagnosticOpenings = 0;
        for (int i = 0; i < c.clicks; ++i) {
            press(view, c.where, time);
            time += 50;
        }
        // Presses within a case are 50 ms apart. The first case ends with time at 1,000,100, so
        // the second starts at 1,010,100, too late to continue the earlier series.
        time += 10'000;  // the next case starts a new click
        EXPECT_EQ(services->diagnosticOpenings, c.openings)
            << c.where.x() << "," << c.where.y() << " × " << c.clicks;
    }
    // Left by the single opening in the last case: the window receives the page's organization and
    // the top-level window that asked for it.
    EXPECT_EQ(services->diagnosticOrg, org);
    EXPECT_EQ(services->diagnosticOpener, view->window());
}

TEST(TqSettingsAccountTest, ChangePasswordOpensTheOrganisationsPageOnlyWithAWebServer) {
    auto services = std::make_shared<TqFakeSettingsServices>();
    TqSettingsAccountViewController page(services);
    page.view();
    page.setSvrOrg(organization(std::nullopt));
    page.modifyPasswordButton()->click();
    // An empty server string must act like an absent one. Both clicks are covered by the one check
    // that no link was opened.
    page.setSvrOrg(organization(""));
    page.modifyPasswordButton()->click();
    EXPECT_TRUE(services->openedLinks.empty());

    // The organization is replaced on the same page, so the click has to use the current one. The
    // link is the server, a fixed path and the id 4207.
    page.setSvrOrg(organization("https://web.corp.example"));
    page.modifyPasswordButton()->click();
    EXPECT_EQ(services->openedLinks,
              std::vector<std::string>{"https://web.corp.example/pc/forgetPasswd.do?orgid=4207"});
}

// One click must record both a new login with exit and a termination, each exactly once; a doubled
// signal connection would show up as 2.
TEST(TqSettingsAccountTest, SignOutAsksForExactlyOneRelaunch) {
    auto services = std::make_shared<TqFakeSettingsServices>();
    TqSettingsAccountViewController page(services);
    page.view();
    page.btnExit()->click();
    EXPECT_EQ(services->newLoginWithExit, 1);
    EXPECT_EQ(services->terminations, 1);
}

TEST(TqSettingsGeneralTest, ACancelledChooserKeepsTheFolderAndAChoiceMovesIt) {
    auto services = std::make_shared<TqFakeSettingsServices>();
    TqSettingsGeneralViewController page(services);
    QComboBox* popUp = page.btnModifyFilePath();
    ASSERT_NE(page.view(), nullptr);
    // Fetched again because view() comes after the first fetch, and the item checks need the
    // pop-up of the built page.
    popUp = page.btnModifyFilePath();
    // Item 0 shows only the last part of the path: "/home/user/Downloads/" becomes "Downloads".
    EXPECT_EQ(popUp->itemText(0), QStringLiteral("Downloads"));
    EXPECT_EQ(popUp->itemText(1), tq::uiText("其他..."));

    // Item 0 chooses nothing.
    popUp->setCurrentIndex(0);
    page.btnFilePathClicked();
    EXPECT_FALSE(services->pendingChooser);

    popUp->setCurrentIndex(1);
    // The handler is called by hand, since setCurrentIndex() doesn't emit the activated signal
    // that Qt reserves for a user's choice.
    page.btnFilePathClicked();
    ASSERT_TRUE(services->pendingChooser);
    EXPECT_EQ(services->chooserStart, "/home/user/Downloads/");
    // Cancelling has to put the pop-up back on item 0, or it would keep showing the "other" entry
    // as if it were the folder. No service call may have been made.
    services->answerChooser(std::nullopt);
    EXPECT_EQ(popUp->currentIndex(), 0);
    EXPECT_EQ(popUp->itemText(0), QStringLiteral("Downloads"));
    EXPECT_EQ(services->downloadPath, "/home/user/Downloads/");
    EXPECT_TRUE(services->calls.empty());

    popUp->setCurrentIndex(1);
    page.btnFilePathClicked();
    services->answerChooser("/data/incoming");
    EXPECT_EQ(popUp->currentIndex(), 0);
    EXPECT_EQ(popUp->itemText(0), QStringLiteral("incoming"));
    // The order matters: the stop names the old folder, so it comes before the set. The chosen
    // path has no trailing slash, while save and start use the stored form with one.
    EXPECT_EQ(services->calls,
              (std::vector<std::string>{"stop /home/user/Downloads/", "set /data/incoming",
                                        "save /data/incoming/", "start /data/incoming/"}));
}

// The complete button follows an actual choice, not the mere closing of the chooser: it stays
// disabled after a cancel and is enabled once a folder is answered.
TEST(TqSettingsGeneralTest, TheResetWindowCompletesOnlyAfterAChoice) {
    auto services = std::make_shared<TqFakeSettingsServices>();
    TqResetDownloadPathWindowController controller(services);
    QPushButton* complete = controller.btnComplete();
    EXPECT_FALSE(complete->isEnabled());
    QComboBox* popUp = controller.generalViewController()->btnModifyFilePath();

    popUp->setCurrentIndex(1);
    controller.generalViewController()->btnFilePathClicked();
    services->answerChooser(std::nullopt);
    EXPECT_FALSE(complete->isEnabled());

    popUp->setCurrentIndex(1);
    controller.generalViewController()->btnFilePathClicked();
    services->answerChooser("/data/new");
    EXPECT_TRUE(complete->isEnabled());
    EXPECT_EQ(services->downloadPath, "/data/new/");
}

TEST(TqSettingsGeneralTest, TheResetWindowHoldsTheMainWindowUntilItCloses) {
    QWidget main;
    main.setGeometry(100, 100, 700, 500);
    // Owned by the main window through its parent, so it isn't deleted here. At 80 × 30, the point
    // (40, 15) used below is its centre.
    auto* button = new QPushButton(QStringLiteral("x"), &main);
    button->setGeometry(20, 20, 80, 30);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    ASSERT_TRUE(tqUiShowWindow(main));

    std::vector<int> responses;
    auto* controller = TqResetDownloadPathWindowController::showResetDownloadPathWindow(
        &main, std::make_shared<TqFakeSettingsServices>(),
        [&responses](int response) { responses.push_back(response); });
    // A guarded pointer, because the window is destroyed during the test and its disappearance is
    // checked afterwards.
    QPointer<QWidget> dialog = controller->window();
    ASSERT_TRUE(tqUiRunUntil([&] { return dialog->isVisible(); }));
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->parentWidget(), &main);
    EXPECT_TRUE(dialog->isWindow());
    EXPECT_EQ(QApplication::activeModalWidget(), dialog.data());
    // Centred on the main window.
    EXPECT_LE((dialog->frameGeometry().center() - main.frameGeometry().center()).manhattanLength(),
              2);

    TqUiPointer pointer(&main);
    pointer.moveTo(button, QPoint(40, 15));
    pointer.click(button, QPoint(40, 15));
    EXPECT_EQ(clicks, 0) << "the main window takes no input while the window is open";

    // Escape must end the dialog with the cancel code, and the vector shows that the callback ran
    // just once.
    controller->processEscKeyDown();
    ASSERT_TRUE(tqUiRunUntil([&] { return !responses.empty(); }));
    EXPECT_EQ(responses, std::vector<int>{TqWindowController::kReturnCancel});
    // Objects given to deleteLater() may outlive a nested event loop, so the pending deletions are
    // delivered explicitly before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull()) << "the window goes with its controller";
    pointer.click(button, QPoint(40, 15));
    // Exactly 1: the input is free again, and the earlier click was dropped rather than held back
    // and delivered late.
    EXPECT_EQ(clicks, 1);
}

TEST(TqSettingsNoticeTest, TheCheckBoxSwitchesTheMessageSound) {
    auto services = std::make_shared<TqFakeSettingsServices>();
    // Set before the page is built, so the box must take its first state from the services. Each
    // click then has to write the new state back.
    services->sound = false;
    TqSettingsNoticeViewController page(services);
    page.view();
    QCheckBox* box = page.btnMsgIncommingSound();
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_TRUE(services->sound);
    box->click();
    EXPECT_FALSE(services->sound);
}
