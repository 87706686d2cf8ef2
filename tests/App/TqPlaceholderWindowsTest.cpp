/*
 * Shows the two placeholder windows on screen, saves a screenshot of each and checks their texts
 * and what closing them does.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include "UI/LoginView/TqPlaceholderLoginWindow.h"
#include "UI/Main/TqPlaceholderMainWindow.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

TEST(TqPlaceholderWindows, LoginWindowIsTitledAndItsCloseIsReportedButNotItsDismissal) {
    int closed = 0;
    TqPlaceholderLoginWindow login([&] { ++closed; });
    login.showLoginWindow();
    ASSERT_TRUE(tqUiShowWindow(*login.window()));
    EXPECT_EQ(login.window()->windowTitle(), QStringLiteral("登录"));
    EXPECT_TRUE(login.window()->grab().save(tqUiScreenshotPath("app", "placeholder-login")));

    // A dismissal hides the window without calling the close callback, so the count is still 0.
    // The window is then shown again, and a real close raises the count to 1.
    login.dismissLoginWindow();
    EXPECT_FALSE(login.window()->isVisible());
    EXPECT_EQ(closed, 0);
    login.showLoginWindow();
    login.window()->close();
    EXPECT_EQ(closed, 1);
}

TEST(TqPlaceholderWindows, MainWindowNamesTheApplication) {
    TqPlaceholderMainWindow main;
    ASSERT_TRUE(tqUiShowWindow(*main.window()));
    // The name may stand in a label at any depth below the window, so every label is looked at and
    // one match is enough.
    bool named = false;
    for (const QLabel* label : main.window()->findChildren<QLabel*>()) {
        named = named || label->text() == QStringLiteral("Tuqora");
    }
    EXPECT_TRUE(named);
    EXPECT_TRUE(main.window()->grab().save(tqUiScreenshotPath("app", "placeholder-main")));
    // Closing only hides it.
    main.window()->close();
    EXPECT_NE(main.window(), nullptr);
}

}  // namespace
