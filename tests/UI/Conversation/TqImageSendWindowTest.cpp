/*
 * Exercises the windows that ask before files are sent: one form lists several files, the other
 * previews a single file. A test makes small files in a temporary directory, opens a window
 * through a static call that returns a raw pointer, checks its widgets, and ends the window by a
 * click, a key or a close. The chosen response reaches the test through a shared callback that
 * appends to a vector. The controller deletes itself after answering, so a window has to be
 * examined before it is ended.
 */
#include "UI/Conversation/TqImageSendWindowController.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

#include <filesystem>
#include <fstream>

#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqImageCatalogue.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "support/TqTestHome.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

using Rows = std::vector<tq::chatfiles::FileRow>;

class ImageSendWindowTest : public ::testing::Test {
protected:
    // Pending events are drained first, so closed windows finish their queued work while the files
    // they were given still exist.
    void TearDown() override {
        tqUiDrain();
        std::filesystem::remove_all(dir);
    }
    std::string file(const std::string& name, std::size_t bytes) {
        const auto path = dir / name;
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
        return path.string();
    }
    // Both sides are converted to the same pixel format, since equal pictures held in different
    // formats would compare as unequal. A resource that fails to load gives a null image and
    // counts as a mismatch, so two missing pictures cannot pass as the same one.
    static bool samePicture(const QLabel* label, const char* name) {
        const QPixmap shown = label->pixmap();
        const QImage expected = tq::images::loadNamed(name);
        return !expected.isNull() && shown.toImage().convertToFormat(QImage::Format_ARGB32) ==
                                         expected.convertToFormat(QImage::Format_ARGB32);
    }
    // An empty string stands for no toast at all, which lets a test check for absence with
    // isEmpty().
    static QString toastOn(QWidget* window) {
        auto* toast = window->findChild<TqToastGeneralView*>();
        return toast ? toast->text() : QString();
    }

    std::filesystem::path dir = tqMakeTempDir("tq-image-send-");
    std::vector<int> answers;
    // Captures the fixture, so a window holding a copy must not answer after the fixture is gone.
    TqImageSendWindowController::Done record = [this](int response) {
        answers.push_back(response);
    };
};

}  // namespace

TEST_F(ImageSendWindowTest, EachKindHasItsIconInBothColumns) {
    struct Case {
        const char* name;
        const char* list;
        const char* single;
    };
    // The picture row is the one where the two columns differ: a.png has the image icon in a list
    // and the generic icon alone.
    const Case cases[] = {
        {"a.html", "doc_icon_htm", "doc_icon_htm"},
        {"a.docx", "doc_icon_word", "doc_icon_word"},
        {"a.xlsx", "doc_icon_xls", "doc_icon_xls"},
        {"a.pdf", "doc_icon_pdf", "doc_icon_pdf"},
        {"a.txt", "doc_icon_txt", "doc_icon_txt"},
        {"a.pptx", "doc_icon_other", "doc_icon_other"},
        {"a.png", "doc_icon_img", "doc_icon_other"},
        {"a.mp3", "doc_icon_audio", "doc_icon_audio"},
        {"a.mp4", "doc_icon_video", "doc_icon_video"},
        {"a.xml", "doc_icon_txt", "doc_icon_txt"},
        {"a.js", "doc_icon_js", "doc_icon_js"},
        {"a.zip", "doc_icon_zip", "doc_icon_zip"},
        {"a.unknownkind", "doc_icon_other", "doc_icon_other"},
    };
    for (const Case& c : cases) {
        // The names in the table are never created by the test, so the kind has to follow from the
        // name and not from the contents.
        const std::string mime = TqImageSendWindowController::fileMime(c.name);
        EXPECT_STREQ(TqImageSendWindowController::listIconName(mime), c.list) << c.name;
        EXPECT_STREQ(TqImageSendWindowController::singleIconName(mime), c.single) << c.name;
    }
    // The windows show them: a picture and a slide show in a list and alone.
    const std::string png = file("照片.png", 10);
    const std::string ppt = file("slides.pptx", 10);
    auto* list = TqImageSendWindowController::confirmSendFiles({{png, true}, {ppt, true}}, false,
                                                               "王小明", record);
    const auto rows = list->rowViews();
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_TRUE(samePicture(rows[0]->docTypeImage(), "doc_icon_img"));
    EXPECT_TRUE(samePicture(rows[1]->docTypeImage(), "doc_icon_other"));
    EXPECT_EQ(rows[0]->docName(), QStringLiteral("照片.png"));
    EXPECT_EQ(rows[0]->docSize(), QStringLiteral("10B"));
    list->dialog()->close();
    // The first element spells out std::pair because the type of the list is deduced from it; the
    // bare braces after it convert to that type.
    for (const auto& [path, icon] : {std::pair{png, "doc_icon_other"},
                                     {ppt, "doc_icon_other"},
                                     {file("r.pdf", 2048), "doc_icon_pdf"}}) {
        auto* single = TqImageSendWindowController::confirmSendFile(path, "王小明", record);
        EXPECT_TRUE(samePicture(single->imagePreView(), icon)) << path;
        EXPECT_EQ(single->imagePreView()->size(), QSize(92, 92));
        // isVisibleTo asks whether the view would show along with its dialog, so the check holds
        // even if the dialog is not on screen.
        EXPECT_FALSE(single->scrollView()->isVisibleTo(single->dialog()));
        single->dialog()->close();
    }
    // One list and three single windows were closed without sending, which makes four answers, one
    // per window.
    EXPECT_EQ(answers, (std::vector<int>{-1000, -1000, -1000, -1000}));
}

TEST_F(ImageSendWindowTest, TheTitleNamesTheConversationUnlessItIsUnknown) {
    EXPECT_EQ(TqImageSendWindowController::titleText("发送文件给", "王小明"),
              QStringLiteral("发送文件给 王小明"));
    // Three dots stand for an unknown name: the title drops them together with the space that
    // would have joined them.
    EXPECT_EQ(TqImageSendWindowController::titleText("发送文件给", "..."),
              QStringLiteral("发送文件给"));
    auto* window = TqImageSendWindowController::confirmSendFile(file("a.pdf", 1), "...", record);
    EXPECT_EQ(window->lblTitle()->text(), QStringLiteral("发送文件给"));
    EXPECT_TRUE(window->lblImageName()->text().startsWith(QStringLiteral("a.pdf    ")));
    window->dialog()->close();
}

TEST_F(ImageSendWindowTest, FoldersAloneLeaveNothingToSend) {
    // No rows and a true flag stand for a drop that held folders and no files. The window still
    // opens, but it cannot send and says why.
    auto* window = TqImageSendWindowController::confirmSendFiles({}, true, "项目组", record);
    EXPECT_FALSE(window->btnSend()->isEnabled());
    EXPECT_EQ(toastOn(window->dialog()),
              QStringLiteral("暂不支持文件夹传输，可将文件夹压缩后发送"));
    EXPECT_TRUE(window->rowViews().empty());
    window->dialog()->close();

    auto* some = TqImageSendWindowController::confirmSendFiles({{file("a.txt", 1), true}}, false,
                                                               "项目组", record);
    EXPECT_TRUE(some->btnSend()->isEnabled());
    EXPECT_TRUE(toastOn(some->dialog()).isEmpty());
    some->dialog()->close();
}

TEST_F(ImageSendWindowTest, SendEscAndCloseGiveTheirAnswers) {
    const std::string path = file("a.txt", 1);
    struct Case {
        const char* what;
        std::function<void(TqImageSendWindowController&)> end;
        int response;
    };
    const Case cases[] = {
        {"send", [](auto& w) { QTest::mouseClick(w.btnSend(), Qt::LeftButton); }, -1002},
        {"Esc", [](auto& w) { QTest::keyClick(w.dialog(), Qt::Key_Escape); }, -1000},
        {"close", [](auto& w) { w.dialog()->close(); }, -1000},
    };
    for (const Case& c : cases) {
        // The vector is shared by the cases, so it is emptied to let the exact comparison below
        // also catch a second answer.
        answers.clear();
        // The guarded pointer turns null when the controller is destroyed, which a raw pointer
        // could not show.
        QPointer<TqImageSendWindowController> window =
            TqImageSendWindowController::confirmSendFiles({{path, true}}, false, "王小明", record);
        ASSERT_TRUE(tqUiShowWindow(*window->dialog())) << c.what;
        EXPECT_EQ(window->dialog()->windowModality(), Qt::ApplicationModal);
        c.end(*window);
        EXPECT_EQ(answers, std::vector<int>{c.response}) << c.what;
        // The controller goes after its answer.
        EXPECT_TRUE(tqUiRunUntil([&] {
            // deleteLater() only posts an event, and a plain turn of a nested loop may leave it
            // waiting, so it is delivered explicitly here.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return window.isNull();
        })) << c.what;
    }
}

TEST_F(ImageSendWindowTest, ScreenshotsOfBothForms) {
    const Rows rows = {{file("2026年第一季度经营分析报告（终稿）.docx", 1234567), true},
                       {file("photo.png", 20480), true},
                       {file("data.xlsx", 800), true}};
    auto* list = TqImageSendWindowController::confirmSendFiles(rows, true, "产品研发部", record);
    ASSERT_TRUE(tqUiShowWindow(*list->dialog()));
    const QImage listShot = list->dialog()->grab().toImage();
    EXPECT_TRUE(listShot.save(
        tqUiScreenshotPath(QStringLiteral("conversation"), QStringLiteral("send-files-confirm"))));
    const auto cells = list->rowViews();
    ASSERT_EQ(cells.size(), 3U);
    // Rows are 60 high, so the second begins at y 60. The icon is 36 high and centred at (60 - 36)
    // / 2 = 12; its right edge is at 15 + 35 = 50, which leaves 10 before the name at x 60.
    EXPECT_EQ(cells[1]->geometry(), QRect(0, 60, list->scrollView()->viewport()->width(), 60));
    EXPECT_EQ(cells[0]->docTypeImage()->geometry(), QRect(15, 12, 35, 36));
    EXPECT_EQ(cells[0]->lblDocName()->x(), 60);
    list->dialog()->close();

    // 2 << 20 is 2097152 bytes, so this window has a size in megabytes to show.
    auto* single = TqImageSendWindowController::confirmSendFile(file("季度报告.pdf", 2 << 20),
                                                                "王小明", record);
    ASSERT_TRUE(tqUiShowWindow(*single->dialog()));
    EXPECT_TRUE(single->dialog()->grab().toImage().save(
        tqUiScreenshotPath(QStringLiteral("conversation"), QStringLiteral("send-file-confirm"))));
    single->dialog()->close();
}
