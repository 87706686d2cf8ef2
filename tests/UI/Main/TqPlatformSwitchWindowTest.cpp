#include <gtest/gtest.h>

#include <QtGui/QEnterEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <memory>
#include <string>
#include <vector>

#include "Controls/TqKit.h"
#include "Controls/TqKitImageView.h"
#include "TqPlatformFakes.h"
#include "UI/Main/TqPlatformSwitchWindowController.h"
#include "UI/Main/TqPlatformTabView.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqBadgeView.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqStateButton.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// Where the choices go: "switch b.org", "login a.org".
class Choices final : public TqPlatformSwitchDelegate {
public:
    void switchMainWindowOrg(const std::string& domain) override {
        lines.push_back("switch " + domain);
    }
    void showLoginWindow(const std::shared_ptr<LocalOrganization>& org) override {
        lines.push_back("login " + org->domain());
    }
    std::vector<std::string> lines;
};

// A main window of the stand-in kind with the accounts of a test.
struct SwitchWindowRig {
    QWidget mainWindow;
    std::shared_ptr<FakePlatformOrgServices> services = std::make_shared<FakePlatformOrgServices>();
    Choices choices;
    std::unique_ptr<TqPlatformSwitchWindowController> controller;

    SwitchWindowRig() { mainWindow.setGeometry(100, 80, 900, 620); }

    void addAccounts(int count) {
        for (int i = 0; i < count; ++i) {
            const std::string domain = "org" + std::to_string(100 + i) + ".example";
            services->orgs.push_back(makePlatformOrg(domain, "组织" + std::to_string(i)));
        }
    }
    // Opens a new switch window under `anchor`, as every click of the
    // switch button does.
    void open(QPoint anchor = QPoint(700, 130)) {
        if (controller && controller->window() != nullptr) {
            controller->window()->close();
        }
        controller = std::make_unique<TqPlatformSwitchWindowController>(services, &choices);
        controller->showSwitchOrgWindow(anchor, &mainWindow);
    }
    bool openActive(QPoint anchor = QPoint(700, 130)) {
        open(anchor);
        return tqUiRunUntil([&] { return controller->window()->isActiveWindow(); });
    }
    QWidget* window() const { return controller->window(); }
    TqTableView* table() const { return controller->tableView(); }
    OrgListTableCellView* cell(int row) const {
        return static_cast<OrgListTableCellView*>(table()->viewAt(row));
    }
};

TEST(TqPlatformSwitchWindow, FrameFollowsTheRowCountUpToTwelve) {
    struct Case {
        int rows;
        int height;  // 36 × rows + 39 up to 12 rows, then 471
    };
    const Case cases[] = {{0, 39}, {1, 75}, {3, 147}, {12, 471}, {13, 471}, {20, 471}};
    for (const Case& c : cases) {
        // Laid out with y upwards on a screen 1080 high, the anchor (1000,
        // 700) gives the origin (795, 700 - height + 4).
        const int screenHeight = 1080;
        const QRect frame =
            TqPlatformSwitchWindowController::frameFor(QPoint(1000, screenHeight - 700), c.rows);
        EXPECT_EQ(tq::flippedRect(QRectF(frame), screenHeight),
                  QRectF(795, 700 - c.height + 4, 286, c.height))
            << c.rows;
    }
    // Three accounts under an anchor at (1000, 380) on a 1080-high screen.
    EXPECT_EQ(tq::flippedRect(
                  QRectF(TqPlatformSwitchWindowController::frameFor(QPoint(1000, 380), 3)), 1080),
              QRectF(795, 557, 286, 147));

    for (const Case& c : {cases[2], cases[4]}) {
        SwitchWindowRig rig;
        rig.addAccounts(c.rows);
        ASSERT_TRUE(tqUiShowWindow(rig.mainWindow));
        rig.open(QPoint(700, 130));
        tqUiDrain();
        EXPECT_EQ(rig.window()->geometry(), QRect(495, 126, 286, c.height)) << c.rows;
        EXPECT_TRUE(rig.window()->isVisible());
        EXPECT_EQ(rig.window()->parentWidget(), &rig.mainWindow);
        // The rows 17 below the top, 22 above the bottom, 13 from the sides.
        const int shown = std::min(c.rows, 12);
        EXPECT_EQ(rig.table()->geometry(), QRect(13, 17, 260, 36 * shown)) << c.rows;
        const auto [first, last] = rig.table()->rowsInView();
        EXPECT_EQ(last - first + 1, shown) << c.rows;
        EXPECT_EQ(rig.table()->contentHeight(), 36 * c.rows);
    }
}

TEST(TqPlatformSwitchWindow, EmptyListAndNoCurrentOrganisation) {
    SwitchWindowRig rig;
    ASSERT_TRUE(tqUiShowWindow(rig.mainWindow));
    rig.open();
    EXPECT_EQ(rig.window()->height(), 39);
    EXPECT_EQ(rig.table()->selectedRow(), -1);

    SwitchWindowRig other;
    other.addAccounts(2);
    other.services->current = makePlatformOrg("elsewhere.example", "别处");
    ASSERT_TRUE(tqUiShowWindow(other.mainWindow));
    other.open();
    tqUiDrain();
    EXPECT_EQ(other.table()->selectedRow(), -1);
    EXPECT_FALSE(other.cell(0)->tickImageView()->isVisibleTo(other.cell(0)));
}

TEST(TqPlatformSwitchWindow, LoggedInFirstInDomainOrderWithTickBadgesAndLoginLabels) {
    SwitchWindowRig rig;
    // Handed out in no useful order.
    auto notLoggedIn = makePlatformOrg("a.example", "甲公司", false);
    auto current = makePlatformOrg("c.example", "丙公司");
    auto unregistered = makePlatformOrg("d.example", "丁公司", true, false);
    auto withUnread = makePlatformOrg("b.example", "乙公司");
    auto lateLogin = makePlatformOrg("0.example", "零公司", false, false);
    rig.services->orgs = {unregistered, notLoggedIn, current, lateLogin, withUnread};
    rig.services->current = current;
    rig.services->setUnread(7, "b.example");
    rig.services->setUnread(120, "d.example");
    rig.services->setUnread(5, "c.example");
    rig.services->setUnread(9, "a.example");
    ASSERT_TRUE(tqUiShowWindow(rig.mainWindow));
    rig.open();
    tqUiDrain();

    struct Row {
        const char* name;
        bool tick;
        bool login;
        const char* badge;  // "" for none
    };
    const Row rows[] = {
        {"乙公司", false, false, "7"},
        {"丙公司", true, false, ""},  // the current one: ticked, no badge
        {"丁公司[未注册]", false, false, "…"},
        {"零公司[未注册]", false, true, ""},
        {"甲公司", false, true, ""},
    };
    ASSERT_EQ(rig.table()->numberOfRows(), 5);
    EXPECT_EQ(rig.table()->selectedRow(), 1);
    for (int i = 0; i < 5; ++i) {
        const Row& row = rows[i];
        OrgListTableCellView* cell = rig.cell(i);
        ASSERT_NE(cell, nullptr) << i;
        EXPECT_EQ(cell->toolTip(), QString::fromUtf8(row.name)) << i;
        EXPECT_EQ(cell->orgName()->text(), QString::fromUtf8(row.name)) << i;
        EXPECT_EQ(cell->tickImageView()->isVisibleTo(cell), row.tick) << i;
        EXPECT_EQ(cell->status()->isVisibleTo(cell), row.login) << i;
        EXPECT_EQ(cell->status()->text(), QStringLiteral("登录"));
        const bool badge = *row.badge != '\0';
        EXPECT_EQ(cell->badge()->isVisibleTo(cell), badge) << i;
        if (badge) {
            EXPECT_EQ(cell->badge()->badgeText(), QString::fromUtf8(row.badge)) << i;
        }
    }
    // Counts that change while the window shows reach the logged-in rows
    // that are not the current one only.
    rig.services->setUnread(0, "b.example");
    rig.services->setUnread(3, "a.example");
    rig.services->setUnread(8, "c.example");
    EXPECT_FALSE(rig.cell(0)->badge()->isVisibleTo(rig.cell(0)));
    EXPECT_FALSE(rig.cell(4)->badge()->isVisibleTo(rig.cell(4)));
    EXPECT_FALSE(rig.cell(1)->badge()->isVisibleTo(rig.cell(1)));

    // Geometry of a row (y down): tick, name, badge 24 inside the right
    // edge with its lower edge 11 above the bottom.
    OrgListTableCellView* cell = rig.cell(2);
    EXPECT_EQ(cell->size(), QSize(260, 36));
    EXPECT_EQ(cell->tickImageView()->geometry(), QRect(16, 10, 12, 11));
    EXPECT_EQ(cell->orgName()->geometry(), QRect(36, 7, 260 - 36 - 52, 22));
    const QRect badge = cell->badge()->geometry();
    EXPECT_EQ(badge.x() + badge.width() / 2, 260 - 24);
    EXPECT_EQ(badge.bottom() + 1, 36 - 11);
    const QRect login = rig.cell(3)->status()->geometry();
    EXPECT_EQ(login.right() + 1, 260 - 14);
    EXPECT_EQ(login.top(), 8);
    EXPECT_EQ(login.height(), 20);
}

TEST(TqPlatformSwitchWindow, ChoosingSwitchesOrOpensTheLoginWindow) {
    SwitchWindowRig rig;
    auto b = makePlatformOrg("b.example", "乙公司");
    auto a = makePlatformOrg("a.example", "甲公司");
    auto out = makePlatformOrg("c.example", "丙公司", false);
    rig.services->orgs = {a, b, out};
    rig.services->current = a;
    ASSERT_TRUE(tqUiShowWindow(rig.mainWindow));
    ASSERT_TRUE(rig.openActive());

    // A logged-in account: the main window switches to it and becomes the
    // active window, so the switch window closes.
    TqUiPointer pointer(rig.window());
    pointer.click(rig.cell(1), QPoint(100, 18));
    EXPECT_EQ(rig.choices.lines, std::vector<std::string>{"switch b.example"});
    EXPECT_TRUE(tqUiRunUntil([&] { return !rig.controller->isOpen(); }));
    EXPECT_FALSE(rig.controller->hasKeyboardMonitor());

    // One that is not logged in: the login window opens for it.
    ASSERT_TRUE(rig.openActive());
    TqUiPointer again(rig.window());
    again.click(rig.cell(2), QPoint(100, 18));
    EXPECT_EQ(rig.choices.lines, (std::vector<std::string>{"switch b.example", "login c.example"}));

    // Return on the selected row chooses it as a click does.
    ASSERT_TRUE(rig.openActive());
    ASSERT_EQ(rig.table()->selectedRow(), 0);
    QKeyEvent returnKey(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(rig.table(), &returnKey);
    EXPECT_EQ(rig.choices.lines.back(), "switch a.example");
}

TEST(TqPlatformSwitchWindow, ClosesWhenTheMainWindowIsActivated) {
    SwitchWindowRig rig;
    rig.addAccounts(3);
    ASSERT_TRUE(tqUiShowWindow(rig.mainWindow));
    ASSERT_TRUE(rig.openActive());
    EXPECT_TRUE(rig.controller->hasKeyboardMonitor());
    rig.mainWindow.activateWindow();
    EXPECT_TRUE(tqUiRunUntil([&] { return !rig.controller->isOpen(); }));
    EXPECT_FALSE(rig.controller->hasKeyboardMonitor());
    EXPECT_TRUE(rig.choices.lines.empty());

    // A new opening closes the previous window and shows a fresh one.
    ASSERT_TRUE(rig.openActive());
    TqPlatformSwitchWindowController* first = rig.controller.get();
    QPointer<QWidget> firstWindow = first->window();
    rig.open();
    EXPECT_TRUE(firstWindow.isNull() || !firstWindow->isVisible());
    EXPECT_TRUE(tqUiRunUntil([&] { return rig.window()->isActiveWindow(); }));
}

TEST(TqPlatformSwitchWindow, ArrowKeysChangeNothingOtherKeysPass) {
    SwitchWindowRig rig;
    rig.addAccounts(3);
    rig.services->current = rig.services->orgs[1];
    ASSERT_TRUE(tqUiShowWindow(rig.mainWindow));
    ASSERT_TRUE(rig.openActive());
    ASSERT_EQ(rig.table()->selectedRow(), 1);

    EXPECT_EQ(tqUiKeysReaching(rig.table(), {Qt::Key_Down, Qt::Key_Up, Qt::Key_Down, Qt::Key_A}),
              std::vector<int>{Qt::Key_A});
    EXPECT_EQ(rig.table()->selectedRow(), 1);
    // Once closed, arrows reach the main window's widgets again.
    rig.window()->close();
    EXPECT_FALSE(rig.controller->hasKeyboardMonitor());
}

TEST(TqPlatformSwitchWindow, HoverTurnsARowBlueAndSelectionTakesItAway) {
    SwitchWindowRig rig;
    rig.addAccounts(3);
    rig.services->current = rig.services->orgs[0];
    ASSERT_TRUE(tqUiShowWindow(rig.mainWindow));
    ASSERT_TRUE(rig.openActive());
    OrgListTableCellView* second = rig.cell(1);
    QEnterEvent enter(QPointF(50, 15), QPointF(50, 15), QPointF(50, 15));
    QApplication::sendEvent(second, &enter);
    EXPECT_TRUE(second->isHovered());
    EXPECT_EQ(second->grab().toImage().pixelColor(2, 2), QColor(86, 128, 206));
    EXPECT_EQ(second->orgName()->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(second->status()->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(second->tickImageView()->image().image().cacheKey(),
              tq::images::imgOrgChangeTickHover().cacheKey());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(second, &leave);
    EXPECT_EQ(second->grab().toImage().pixelColor(2, 2), QColor(Qt::white));
    EXPECT_EQ(second->orgName()->palette().color(QPalette::WindowText), QColor(17, 17, 17));
    EXPECT_EQ(second->status()->palette().color(QPalette::WindowText), QColor(102, 102, 102));

    // Hovered, then selected: the hover look goes, the tick shows.
    QApplication::sendEvent(second, &enter);
    rig.table()->selectRowIndex(1);
    EXPECT_FALSE(second->isHovered());
    EXPECT_TRUE(second->tickImageView()->isVisibleTo(second));
    EXPECT_FALSE(rig.cell(0)->tickImageView()->isVisibleTo(rig.cell(0)));
}

// The stand-in main window: a module column on the left, the content area
// on the right with the organisation strip across its top (40 high: the
// tab bar 28 high on its bottom edge up to 46 from its right end, the
// switch button 26 × 24 at its right end), as the main window lays them
// out.
TEST(TqPlatformSwitchWindow, ScreenshotOfTheMainWindowWithThreeOrganisations) {
    SwitchWindowRig rig;
    rig.mainWindow.setGeometry(100, 80, 960, 640);
    auto a = makePlatformOrg("a.example", "图科拉研发中心");
    auto b = makePlatformOrg("b.example", "华东销售有限公司");
    auto c = makePlatformOrg("c.example", "星河云计算");
    auto d = makePlatformOrg("d.example", "北方分公司", false);
    auto e = makePlatformOrg("e.example", "国际业务部", false, false);
    rig.services->orgs = {a, b, c, d, e};
    rig.services->current = a;
    rig.services->setUnread(12, "b.example");
    rig.services->setUnread(150, "c.example");

    auto* column = new TqBackgroundColorView(&rig.mainWindow);
    column->setGeometry(0, 0, 64, 640);
    column->setBackgroundColor(QColor(44, 48, 56));
    auto* content = new TqBackgroundColorView(&rig.mainWindow);
    content->setGeometry(64, 40, 896, 600);
    content->setBackgroundColor(QColor(246, 246, 249));
    auto* strip = new TqBackgroundColorView(&rig.mainWindow);
    strip->setGeometry(64, 0, 896, 40);
    strip->setBackgroundColor(QColor(230, 230, 234, qRound(0.85 * 255)));
    auto* bar = new TqPlatformTabView(rig.services, strip);
    bar->setGeometry(0, 40 - 28, 896 - 46, 28);
    auto* switchButton = new TqStateButton(strip);
    switchButton->setImgNormal(tq::images::imgPlatformSwitchNormal());
    switchButton->setImgHighlighted(tq::images::imgPlatformSwitchHover());
    switchButton->setGeometry(896 - 20 - 26, 40 - 3 - 24, 26, 24);
    auto* line = new TqBackgroundColorView(strip);
    line->setGeometry(0, 39, 896, 1);
    line->setBackgroundColor(QColor(0, 0, 0, qRound(0.03 * 255)));
    for (const auto& org : {a, b, c}) {
        bar->addTabWithOrg(org);
    }
    bar->selectTabWithOrg(a);
    ASSERT_TRUE(tqUiShowWindow(rig.mainWindow));

    const QPoint anchor = TqPlatformSwitchWindowController::anchorUnder(*bar);
    // The middle of the switch button's place, 3 below the button.
    EXPECT_EQ(anchor, rig.mainWindow.mapToGlobal(QPoint(64 + 896 - 46 + 13, 40)));
    ASSERT_TRUE(rig.openActive(anchor));
    tqUiDrain();

    // The switch window hangs past the main window's right edge: both on
    // a piece of desktop.
    const QRect mainRect(rig.mainWindow.mapToGlobal(QPoint()), rig.mainWindow.size());
    const QRect desk = mainRect.united(rig.window()->geometry()).adjusted(0, 0, 20, 20);
    QImage shot(desk.size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(QColor(120, 126, 136));
    {
        QPainter painter(&shot);
        painter.drawImage(mainRect.topLeft() - desk.topLeft(), rig.mainWindow.grab().toImage());
        painter.drawImage(rig.window()->geometry().topLeft() - desk.topLeft(),
                          rig.window()->grab().toImage());
    }
    EXPECT_TRUE(shot.save(tqUiScreenshotPath("main", "main-window-three-organisations-switch")));
    EXPECT_TRUE(rig.window()->grab().save(tqUiScreenshotPath("main", "platform-switch-window")));
}

}  // namespace
