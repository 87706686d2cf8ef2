#include <gtest/gtest.h>

#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include "UI/Main/TqPlaceholderMainWindow.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

TEST(TqPlaceholderWindows, MainWindowNamesTheApplication) {
    TqPlaceholderMainWindow main;
    ASSERT_TRUE(tqUiShowWindow(*main.window()));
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
