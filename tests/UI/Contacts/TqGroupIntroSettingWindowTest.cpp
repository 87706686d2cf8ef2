/*
 * Exercises the window that shows or edits a group's introduction. A test opens it with a text and
 * an edit flag, replaces the text and presses save, then looks at three outcomes: the text the
 * delegate received, the alert recorded by the fake services, and whether the window is still
 * open.
 */
#include "UI/Contacts/TqGroupIntroSettingWidowController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TqFakeGroupWindowServices.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

struct IntroRecorder final : TqGroupIntroSettingWidowControllerDelegate {
    // Keeps each saved text, so an empty introduction that was saved differs from no save at all.
    void saveGroupIntro(const std::string& introduction) override { saved.push_back(introduction); }
    std::vector<std::string> saved;
};

class TqGroupIntroSettingWindowTest : public testing::Test {
protected:
    TqGroupIntroSettingWindowTest() { controller.setDelegate(&recorder); }
    // The recorder is declared after the controller and destroyed before it. Closing here happens
    // while both still exist.
    ~TqGroupIntroSettingWindowTest() override { controller.window()->close(); }

    void open(const std::string& introduction, bool edit) {
        TqModelGroup group;
        group.introduction = introduction;
        controller.viewGroupIntro(group, edit);
    }
    void saveText(const QString& text) {
        // Replaces the whole text. The click has an effect only while the button is enabled.
        controller.textInput()->setPlainText(text);
        controller.btnSave()->click();
    }

    std::shared_ptr<TqFakeGroupWindowServices> services =
        std::make_shared<TqFakeGroupWindowServices>();
    TqGroupIntroSettingWidowController controller{services};
    IntroRecorder recorder;
};

}  // namespace

TEST_F(TqGroupIntroSettingWindowTest, ReadOnlyShowsThePlaceholderAndCannotSave) {
    open("", false);
    EXPECT_EQ(controller.window()->windowTitle(), QStringLiteral("群简介"));
    EXPECT_EQ(controller.textInput()->toPlainText(), QStringLiteral("暂无群简介"));
    EXPECT_TRUE(controller.textInput()->isReadOnly());
    EXPECT_FALSE(controller.btnSave()->isEnabled());
    ASSERT_TRUE(tqUiRunUntil([&] { return controller.window()->isVisible(); }));
    controller.window()->grab().save(tqUiScreenshotPath("groups", "intro-readonly"));
}

TEST_F(TqGroupIntroSettingWindowTest, SaveRulesByLength) {
    open("旧的简介", true);
    EXPECT_FALSE(controller.textInput()->isReadOnly());
    controller.window()->grab().save(tqUiScreenshotPath("groups", "intro-edit"));

    // One unit over the limit of 140. The alert appears, nothing is saved and the window stays
    // open for correction.
    saveText(QString(141, QChar(0x4e00)));
    ASSERT_EQ(services->alerts.size(), 1u);
    EXPECT_EQ(services->alerts[0].title, QStringLiteral("保存群简介"));
    EXPECT_EQ(services->alerts[0].text, QStringLiteral("群简介字数超过140字，请重新编辑"));
    EXPECT_TRUE(recorder.saved.empty());
    EXPECT_TRUE(controller.window()->isVisible());

    // 140 units, counted in UTF-16: 70 characters outside the basic plane.
    QString wide;
    for (int i = 0; i < 70; ++i) {
        wide += QString::fromUcs4(U"\U0001F600", 1);
    }
    // Exactly 140 is still accepted, and a successful save closes the window.
    saveText(wide);
    ASSERT_EQ(recorder.saved.size(), 1u);
    EXPECT_EQ(recorder.saved[0], wide.toStdString());
    EXPECT_FALSE(controller.window()->isVisible());
}

// Saving the placeholder text is ignored like an unchanged text, so it cannot become the
// introduction.
TEST_F(TqGroupIntroSettingWindowTest, UnchangedAndPlaceholderDoNothingEmptyClears) {
    open("旧的简介", true);
    saveText(QStringLiteral("旧的简介"));
    saveText(QStringLiteral("暂无群简介"));
    EXPECT_TRUE(recorder.saved.empty());
    EXPECT_TRUE(controller.window()->isVisible());
    EXPECT_TRUE(services->alerts.empty());

    // Empty text differs from the old introduction and is passed on as an empty string, without an
    // alert.
    saveText(QString());
    EXPECT_EQ(recorder.saved, std::vector<std::string>{""});
}
