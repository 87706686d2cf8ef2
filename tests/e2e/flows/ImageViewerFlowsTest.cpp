/*
 * Follows a two-picture message from arrival in a chat through the image viewer and out again to a
 * file and a group. The test stores the pictures and the message on the server, opens the viewer
 * from the bubble, and from then on reads the state of the one shared viewer object while keys,
 * pointer and menu act on its window. The order matters: zoom, save and forward act on the second
 * picture, which the Right key has to reach first. The bytes generated at the start are compared
 * with the saved file, and the resource id is looked up in the group's stored messages.
 */
#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

#include "Business/TqBuzManager.h"
#include "Business/UserMessage/TqUserMessageBus.h"
#include "Controls/TqKitButton.h"
#include "Controls/TqKitLabel.h"
#include "TqProtocol/UserMessage/TqUserMessageResponses.h"
#include "UI/Chat/Bubble/TqPictureBubble.h"
#include "UI/Chat/Table/TqForwardPicker.h"
#include "UI/Conversation/TqConversationListModel.h"
#include "UI/ImageViewer/TqImageViewWindowController.h"
#include "UI/ImageViewer/TqImageViewerPercentView.h"
#include "UI/Main/TqMainWindowController.h"
#include "e2e/flows/TqFlowFixture.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

constexpr const char* kViewerFlowDomain = "alpha.tuqora.test";
// 李娜, and a group of alpha the demo user belongs to.
constexpr const char* kViewerFlowPeer = "u20002@alpha.tuqora.test";
constexpr const char* kViewerFlowGroup = "Qun-5001@alpha.tuqora.test";

// Fills the picture with one colour and draws a lighter band across its middle third: at a height
// of 400 the band covers rows 133 to 265. The returned bytes serve both as the upload and as the
// reference for the saved file.
QByteArray viewerFlowPng(QSize size, const QColor& color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    for (int y = size.height() / 3; y < size.height() * 2 / 3; ++y) {
        for (int x = 0; x < size.width(); ++x) {
            image.setPixel(x, y, color.lighter(140).rgb());
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

class ImageViewerFlowTest : public TqFlowTest {
protected:
    void TearDown() override {
        // Replaces the test's picture forward with an empty function before the fixture is torn
        // down, so that it doesn't stay installed for later tests.
        tq::forwardPicker::installPictureForward({});
        TqFlowTest::TearDown();
    }

    // The shown organisation's conversation list, once it holds `dialogId`.
    QListView* conversationsWith(const std::string& dialogId) {
        // Null if no such list turns up in time. The main window is looked up again on each poll,
        // as it may not exist yet just after the login.
        QListView* found = nullptr;
        waitFor([&] {
            TqMainWindowController* main = mainWindow();
            if (main == nullptr) {
                return false;
            }
            for (auto* view : main->window()->findChildren<QListView*>()) {
                // The model's type is tested before `rowIn` is called, because `rowIn` uses the
                // cast model without a null check.
                if (view->isVisible() && qobject_cast<TqConversationListModel*>(view->model()) &&
                    rowIn(view, dialogId) >= 0) {
                    found = view;
                }
            }
            return found != nullptr;
        });
        return found;
    }
    // The list's model must be a TqConversationListModel. Answers -1 when the dialog isn't listed.
    static int rowIn(QListView* list, const std::string& dialogId) {
        const auto* model = qobject_cast<TqConversationListModel*>(list->model());
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->entryAt(row)->conversationModel.dialogId == dialogId) {
                return row;
            }
        }
        return -1;
    }
    // The id is what a message later refers to. The stored file name is derived from it, so
    // `flowviewer2` is kept as `flowviewer2.png`, unlike the name the message gives the picture.
    void storePicture(const std::string& id, const QByteArray& bytes) {
        api("POST", "/resources",
            {{"domain", kViewerFlowDomain},
             {"resourceId", id},
             {"fileName", id + ".png"},
             {"mimeType", "image/png"},
             {"cipher", "plain"},
             {"content", bytes.toBase64().toStdString()}});
    }
    // The messages the server holds in a dialog, as text.
    std::string storedIn(const std::string& dialog) {
        // The whole answer is returned as text, so a resource id can be found wherever it sits,
        // even inside `extraContent`, which is itself JSON kept in a string.
        return api("GET",
                   std::string("/messages?domain=") + kViewerFlowDomain + "&dialog=" + dialog)
            .dump();
    }
};

// 李娜 sends two pictures in one message: a click on the first opens the
// viewer on both; the Right key pages to the second, a zoom step shows its
// percentage, save as writes the picture's own bytes where the user chose,
// and its menu's forward sends the picture to a group, as the picker does.
TEST_F(ImageViewerFlowTest, APictureOfAChatOpensPagesZoomsSavesAndForwards) {
    startServer("image-viewer");
    launch();
    ASSERT_NE(waitShown("LoginWindow"), nullptr);
    ASSERT_EQ(typeNumber(QStringLiteral("13800000001")).size(), 2);
    chooseOrganisation(kAlphaName, QStringLiteral("organisations"));
    login(QStringLiteral("demo1234"));
    QListView* list = conversationsWith(kViewerFlowPeer);
    ASSERT_NE(list, nullptr) << "the demo user's conversations never listed 李娜";
    waitServerQuiet();
    // The row is looked up again here, since the list may have changed while waiting. Scrolling
    // comes before `visualRect`, as the rectangle of a row out of view lies outside the viewport
    // and couldn't be clicked.
    const QModelIndex peer = list->model()->index(rowIn(list, kViewerFlowPeer), 0);
    list->scrollTo(peer);
    click(list->viewport(), list->visualRect(peer).center());

    const QByteArray first = viewerFlowPng({600, 400}, QColor(46, 184, 114));
    const QByteArray second = viewerFlowPng({480, 360}, QColor(245, 146, 40));
    storePicture("flowviewer1", first);
    // The `_300` resources are the same pictures at a width of 300 with the proportions kept: 600
    // by 400 becomes 300 by 200, and 480 by 360 becomes 300 by 225.
    storePicture("flowviewer1_300", viewerFlowPng({300, 200}, QColor(46, 184, 114)));
    storePicture("flowviewer2", second);
    storePicture("flowviewer2_300", viewerFlowPng({300, 225}, QColor(245, 146, 40)));
    // Both pictures travel in `extraContent` as dumped JSON text, while the message's own
    // attachment fields name just the first one.
    const nlohmann::ordered_json pictures = nlohmann::ordered_json::array(
        {{{"fileName", "绿色.png"}, {"resourceId", "flowviewer1"}, {"mimeType", "image/png"}},
         {{"fileName", "橙色.png"}, {"resourceId", "flowviewer2"}, {"mimeType", "image/png"}}});
    // Sent from 20002 to the demo user's own id, so it belongs to the chat opened above. The
    // client record id is the handle by which the bubble is found afterwards.
    api("POST", "/messages",
        {{"domain", kViewerFlowDomain},
         {"from", 20002},
         {"userMessage",
          {{"dialogId", "u20001@alpha.tuqora.test"},
           {"messageType", 1},
           {"contentType", 1},
           {"message", ""},
           {"mimeType", "image/png"},
           {"attachmentResId", "flowviewer1"},
           {"attachmentName", "绿色.png,4 KB"},
           {"extraContent", pictures.dump()},
           {"clientRecordId", "flow-viewer-1"}}}});

    QWidget* main = mainWindow()->window();
    QWidget* shownPicture = shownFirstPictureOf("flow-viewer-1");
    ASSERT_NE(shownPicture, nullptr) << "the two pictures never showed";
    shoot(main, QStringLiteral("pictures-received"));
    click(shownPicture);

    auto& viewer = TqImageViewWindowController::instance();
    QWidget* window = waitShown("TqImageViewWindow");
    ASSERT_NE(window, nullptr) << "the viewer never opened";
    // The window can be visible before its picture is there; a non-empty URL marks the moment the
    // picture's details can be checked.
    ASSERT_TRUE(waitFor([&] { return !viewer.currentImageURL().empty(); }))
        << "the first picture was never shown";
    // The conversation's pictures, this message's two the newest.
    const auto& listed = viewer.imageArray();
    // Older pictures of the conversation may come first, so positions are counted from the end:
    // with five listed, this message's are at 3 and 4. The size check also keeps `size() - 2` from
    // wrapping around, as the type is unsigned.
    ASSERT_GE(listed.size(), 2U);
    EXPECT_EQ(listed[listed.size() - 2].resourceId, "flowviewer1");
    EXPECT_EQ(listed.back().resourceId, "flowviewer2");
    const auto firstIndex = static_cast<std::int32_t>(listed.size() - 2);
    EXPECT_EQ(viewer.currentIndex(), firstIndex);
    EXPECT_EQ(viewer.currentResId(), "flowviewer1");
    // The size in the label is that of the full picture, 600 by 400, not of its 300-wide variant.
    EXPECT_EQ(viewer.picNameLabel()->text(), QStringLiteral("李娜 600*400"));
    shoot(window, QStringLiteral("viewer-first"));

    // The Right key pages to the second picture.
    window->activateWindow();
    QTest::keyClick(window, Qt::Key_Right);
    // Waits for the index and the URL together, as the index alone doesn't tell that the second
    // picture has been loaded.
    ASSERT_TRUE(waitFor([&] {
        return viewer.currentIndex() == firstIndex + 1 && !viewer.currentImageURL().empty();
    })) << "the second picture was never shown";
    EXPECT_EQ(viewer.picNameLabel()->text(), QStringLiteral("李娜 480*360"));
    // An ASSERT because the 125 % expected below rests on it: one step adds 25 points to 100.
    ASSERT_EQ(viewer.imageView()->getCurrentZoomPercent(), 100);

    // The pointer over the picture brings the bars; a step in shows 125 %.
    TqUiPointer pointer(window);
    pointer.moveTo(viewer.imageView()->viewport(), viewer.imageView()->viewport()->rect().center());
    ASSERT_TRUE(waitFor([&] { return viewer.toolBar()->isVisible(); })) << "no tool bar";
    click(viewer.toolBar()->bigger());
    // A scale of at least 1 means the percentage has grown to its full size, so the screenshot
    // doesn't catch it halfway.
    ASSERT_TRUE(waitFor([&] {
        return viewer.centerPercentView()->isVisible() && viewer.centerPercentView()->scale() >= 1;
    })) << "no percentage";
    EXPECT_EQ(viewer.centerPercentView()->text(), QStringLiteral("125%"));
    EXPECT_EQ(viewer.imageView()->getCurrentZoomPercent(), 125);
    shoot(window, QStringLiteral("viewer-zoomed"));

    // Save as, in the sheet the user fills.
    QTemporaryDir chosenFolder;
    const QString chosen = chosenFolder.filePath(QStringLiteral("橙色副本.png"));
    pointer.moveTo(viewer.toolBar(), viewer.toolBar()->rect().center());
    click(viewer.toolBar()->downLoad());
    // The sheet is found as a child of the viewer's window. The click returns while the sheet is
    // still open, which lets the test fill it in from here.
    QFileDialog* sheet = nullptr;
    ASSERT_TRUE(waitFor([&] {
        sheet = window->findChild<QFileDialog*>();
        return sheet != nullptr && sheet->isVisible();
    })) << "the save sheet never showed";
    // `fileNameEdit` is the name field of Qt's own file dialog; a native dialog of the platform
    // has no such child widget.
    auto* name = sheet->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    // The proposed name comes from the message, not from the stored resource, which is called
    // `flowviewer2.png`.
    EXPECT_EQ(name->text(), QStringLiteral("橙色.png"));
    shoot(sheet, QStringLiteral("save-sheet"));
    // A full path in the name field sets folder and file name in one go.
    name->setText(chosen);
    // QFileDialog declares `accept` protected while QDialog has it public; as it is virtual, the
    // call through the base still runs the file dialog's version.
    static_cast<QDialog*>(sheet)->accept();
    // Polls until the file equals the uploaded bytes exactly; a picture encoded anew could look
    // the same and still fail.
    EXPECT_TRUE(waitFor([&] { return TqFlowTest::fileBytes(chosen) == second; }))
        << "the saved file does not hold the picture's bytes";

    // Forward from the menu: the picker (played here) sends the picture to
    // the group as it would.
    auto sent = std::make_shared<std::atomic<int>>(-1);
    tq::forwardPicker::installPictureForward([sent](TqModelAttachmentFile picture,
                                                    const tq::forwardPicker::Org& org, QWidget*) {
        TqModelUserMessage message =
            TqModelUserMessage::createUserMessageDialogId(kViewerFlowGroup, 0);
        message.contentType = TqModelUserMessage::kContentFile;
        message.message = "";
        message.mimeType = picture.mimeType;
        // The message reuses the stored resource's id, and that id is what the check on the
        // group's messages looks for.
        message.attachmentResId = picture.resourceId;
        // Name and size are joined by a comma, in the form the received message used: `橙色.png,1
        // KB`.
        message.attachmentName = picture.fileName.value_or("") + ",1 KB";
        message.setAttachmentFileList({picture});
        TqBuzManager::share().userMsgBuz().sendMessage(
            message, std::nullopt, org, [sent](std::shared_ptr<TqRespSendInstantMessage> answer) {
                sent->store(answer ? answer->stateCode : -2);
            });
    });
    QWidget* viewport = viewer.imageView()->viewport();
    const QPoint middle = viewport->rect().center();
    pointer.moveTo(viewport, middle);
    pointer.press(viewport, middle, Qt::RightButton);
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitFor([&] {
        menu = viewer.contextMenu();
        return menu != nullptr && menu->isVisible();
    })) << "the menu never opened";
    // The button is let go only after the menu is up. The release goes to the window, so the same
    // spot is converted to the window's coordinates.
    pointer.release(window, viewport->mapTo(window, middle), Qt::RightButton);
    shoot(menu, QStringLiteral("viewer-menu"));
    QAction* forward = nullptr;
    // The entry is found by its visible text, so `forward` stays null if the menu has no such
    // entry.
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("转发")) {
            forward = action;
        }
    }
    ASSERT_NE(forward, nullptr);
    forward->trigger();
    // Triggering an action from code doesn't close its menu, so it is closed by hand before the
    // Escape key is tried below.
    menu->close();
    ASSERT_TRUE(waitFor([&] { return sent->load() != -1; })) << "the picker was never asked";
    EXPECT_EQ(sent->load(), 0);
    EXPECT_TRUE(waitFor([&] {
        return storedIn(kViewerFlowGroup).find("flowviewer2") != std::string::npos;
    })) << "the group never got the picture";

    // Escape closes the viewer.
    window->activateWindow();
    QTest::keyClick(window, Qt::Key_Escape);
    // Closing has to hide the window without destroying it, since the poll goes on reading through
    // this pointer.
    EXPECT_TRUE(waitFor([&] { return !window->isVisible(); }));
}
