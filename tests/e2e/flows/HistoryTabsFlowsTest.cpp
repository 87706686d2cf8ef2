/*
 * Drives the history window of one demo group from login to closing, and checks both what the
 * widgets show and the data behind them. The single test is one long path: older pictures are
 * paged in, a newer one is put on the server and fetched, that same picture is viewed and saved,
 * and then documents are listed and searched. Later steps rest on earlier ones, since the picture
 * uploaded half-way is the one compared with the saved file. Small helpers make the pictures, turn
 * the wheel and wait for thumbnails.
 */
#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/TqBuzManager.h"
#include "UI/ChatHistory/TqChatDocTableViewModel.h"
#include "UI/ChatHistory/TqChatDocViewController.h"
#include "UI/ChatHistory/TqChatHistorySearchViewController.h"
#include "UI/ChatHistory/TqChatHistoryTabsWindow.h"
#include "UI/ChatHistory/TqChatImageTableCellView.h"
#include "UI/ChatHistory/TqChatImageViewController.h"
#include "UI/Conversation/TqConversationItemUIModel.h"
#include "UI/Conversation/TqConversationMgr.h"
#include "UI/ImageViewer/TqImageViewWindowController.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqSearchInnerTextField.h"
#include "UI/NSUIControl/TqSearchTextField.h"
#include "UI/NSUIControl/TqTableView.h"
#include "e2e/flows/TqFlowFixture.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

constexpr const char* kHistoryFlowDomain = "alpha.tuqora.test";
constexpr const char* kHistoryFlowGroup = "Qun-5001@alpha.tuqora.test";

// The buffer writes into `bytes`, which must therefore be declared first and outlive it. The
// result is kept as encoded bytes so that the very same array can be uploaded and later compared
// with the saved file.
QByteArray historyFlowPng(QSize size, const QColor& color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A turn of the wheel over the table, as the window system delivers it.
void historyFlowWheel(TqTableView* table, bool upwards) {
    const QPoint at = table->viewport()->rect().center();
    // An angle delta of 120 is one notch of an ordinary wheel, positive when it is turned away
    // from the user, which scrolls up. The pixel delta stays empty, as with a wheel that reports
    // notches only.
    QWheelEvent event(at, table->viewport()->mapToGlobal(at), QPoint(),
                      QPoint(0, upwards ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(table->viewport(), &event);
}

// Waits a while for the thumbnails in view to show their pictures (for the
// screenshots; a thumbnail still loading keeps the default picture).
void historyFlowThumbnailsShown(TqTableView* days) {
    // Copies of a QImage that share their data have the same cacheKey(), so identity is compared
    // here and not pixels. This works only while the cells show the same image that this call
    // hands out.
    const QImage placeholder = tq::images::imgPictureviewDefault();
    tqUiRunUntil(
        [&] {
            // `last` is included. With no row in view, say -1 and -1, the start is raised to 0,
            // the loop has no turn and the wait ends at once.
            const auto [first, last] = days->rowsInView();
            for (int row = std::max(first, 0); row <= last; ++row) {
                auto* cell = dynamic_cast<TqChatImageTableCellView*>(days->viewAt(row));
                if (cell == nullptr) {
                    return false;
                }
                for (TqButtonResImage* thumbnail : cell->thumbnails()) {
                    if (thumbnail->image().isNull() ||
                        thumbnail->image().cacheKey() == placeholder.cacheKey()) {
                        return false;
                    }
                }
            }
            return true;
        },
        std::chrono::seconds(5));
}

}  // namespace

// Adds nothing to the shared fixture but a suite name of its own.
class HistoryTabsFlowTest : public TqFlowTest {};

// The demo user's group 研发部 in the window of its history tabs: the
// pictures page back over days (two of them either side of midnight) and
// forward to one sent meanwhile; a thumbnail opens the viewer at that
// picture and save as writes it; the documents list, and a search that
// finds files only the server held.
TEST_F(HistoryTabsFlowTest, ADemoGroupsPicturesAndDocumentsPageOpenSaveAndSearch) {
    startServer("history-tabs");
    launch();
    ASSERT_NE(waitShown("LoginWindow"), nullptr);
    // Two organisations answer to this number, so one must be chosen before the password is given.
    ASSERT_EQ(typeNumber(QStringLiteral("13800000001")).size(), 2);
    chooseOrganisation(kAlphaName, QStringLiteral("organisations"));
    login(QStringLiteral("demo1234"));
    std::shared_ptr<TqConversationItemUIModel> group;
    ASSERT_TRUE(waitFor([&] {
        const auto holder = TqConversationMgr::forDomain(kHistoryFlowDomain);
        if (holder == nullptr) {
            return false;
        }
        for (const auto& entry : holder->getConversation()) {
            // Named: a row listed from the first messages gets its name
            // once the group's details are stored, and the window copies it.
            if (entry->conversationModel.dialogId == kHistoryFlowGroup &&
                !entry->conversationModel.name.value_or("").empty()) {
                group = entry;
            }
        }
        return group != nullptr;
    })) << "the group never listed with its name";
    waitServerQuiet();
    const auto org =
        TqBuzManager::share().organizationMgr().getLocalOrganizaton(kHistoryFlowDomain);
    ASSERT_NE(org, nullptr);

    auto* window = TqChatHistoryTabsWindow::showForConversation(group, org,
                                                                TqChatHistoryTabsWindow::kPictures);
    // A QPointer turns null when its object is destroyed; the end of the test uses it to prove
    // that closing the window also frees it.
    QPointer<TqChatHistoryTabsWindow> alive(window);
    TqChatImageViewController* pictures = window->pictures();
    ASSERT_NE(pictures, nullptr);
    TqTableView* days = pictures->groupTableView();
    // "Not fetching" alone would also hold before the first fetch has begun, so at least one row
    // is required too.
    const auto idle = [&] {
        return pictures->history().rowCount() > 0 && !pictures->isMsgFetching();
    };
    ASSERT_TRUE(waitFor(idle)) << "the first page never came";
    EXPECT_EQ(pictures->history().allPictures().size(), 25u) << "one page of the newest";
    historyFlowThumbnailsShown(days);
    shoot(window, QStringLiteral("pictures-first-page"));

    // Older pages at each wheel turn at the top, until none remains.
    for (int turn = 0; turn < 12 && !pictures->hideHistoryMore(); ++turn) {
        days->scrollRowToTop(0);
        tqUiDrain();
        historyFlowWheel(days, true);
        ASSERT_TRUE(waitFor([&] { return !pictures->isMsgFetching(); })) << turn;
    }
    ASSERT_TRUE(pictures->hideHistoryMore()) << "the older pages never ended";
    // Has to follow the live model: the picture fetched later is looked for through this same
    // reference.
    const auto& history = pictures->history();
    EXPECT_GT(history.allPictures().size(), 100u) << "the group's pictures of today and before";
    // The pictures either side of midnight: the last of a day at 23:57, the
    // first of the next at 00:03.
    bool midnight = false;
    bool several = false;
    // Compares neighbours: 3 rows give the pairs 0 and 1, then 1 and 2. With fewer than two rows
    // there is no pair, and the expectation on midnight fails.
    for (int row = 0; row + 1 < history.rowCount(); ++row) {
        const auto& day = history.days()[static_cast<std::size_t>(row)];
        const auto& next = history.days()[static_cast<std::size_t>(row + 1)];
        // Local time, as the rows are divided at local midnight. The two pictures sought are six
        // minutes apart and still belong to different days.
        const QDateTime last = QDateTime::fromMSecsSinceEpoch(
            static_cast<qint64>(day.back().message.sendTime), Qt::LocalTime);
        const QDateTime first = QDateTime::fromMSecsSinceEpoch(
            static_cast<qint64>(next.front().message.sendTime), Qt::LocalTime);
        midnight = midnight || (last.time() == QTime(23, 57) && first.time() == QTime(0, 3) &&
                                last.date().addDays(1) == first.date());
        for (const auto& entry : day) {
            several = several || entry.pictures.size() == 6;
        }
    }
    EXPECT_TRUE(midnight) << "23:57 and 00:03 of the next day in rows of their own";
    EXPECT_TRUE(several) << "the message of six pictures";
    historyFlowThumbnailsShown(days);
    shoot(window, QStringLiteral("pictures-oldest"));

    // A picture sent meanwhile: the wheel at the bottom brings it.
    const QByteArray sent = historyFlowPng({640, 480}, QColor(52, 120, 246));
    // The smaller copy goes under the same id with _300 added and keeps the 4:3 shape: 640 by 480
    // becomes 300 by 225. Both are stored before the message that refers to them.
    for (const auto& [id, bytes] : std::vector<std::pair<std::string, QByteArray>>{
             {"flowhistory1", sent},
             {"flowhistory1_300", historyFlowPng({300, 225}, QColor(52, 120, 246))}}) {
        api("POST", "/resources",
            {{"domain", kHistoryFlowDomain},
             {"resourceId", id},
             {"fileName", id + ".png"},
             {"mimeType", "image/png"},
             {"cipher", "plain"},
             {"content", bytes.toBase64().toStdString()}});
    }
    const nlohmann::ordered_json list = nlohmann::ordered_json::array(
        {{{"fileName", "蓝色.png"}, {"resourceId", "flowhistory1"}, {"mimeType", "image/png"}}});
    api("POST", "/messages",
        {{"domain", kHistoryFlowDomain},
         {"from", 20002},
         {"userMessage",
          {{"dialogId", kHistoryFlowGroup},
           {"messageType", 2},
           {"contentType", 1},
           {"message", ""},
           {"mimeType", "image/png"},
           {"attachmentResId", "flowhistory1"},
           {"attachmentName", "蓝色.png,4 KB"},
           {"extraContent", list.dump()},
           {"clientRecordId", "flow-history-1"}}}});
    days->scrollRowToBottom(history.rowCount() - 1);
    tqUiDrain();
    historyFlowWheel(days, false);
    // The newest picture is at the back, so finding its id there shows that it was added at the
    // right end; the list is not judged while a fetch is running.
    ASSERT_TRUE(waitFor([&] {
        const auto all = history.allPictures();
        return !pictures->isMsgFetching() && !all.empty() &&
               all.back().resourceId == "flowhistory1";
    })) << "the newer picture never came";

    // Its thumbnail opens the viewer at it, among all loaded.
    days->scrollRowToBottom(history.rowCount() - 1);
    historyFlowThumbnailsShown(days);
    shoot(window, QStringLiteral("pictures-newest"));
    auto* cell =
        settledAs<TqChatImageTableCellView>([&] { return days->viewAt(history.rowCount() - 1); });
    ASSERT_NE(cell, nullptr);
    TqButtonResImage* thumbnail = cell->thumbnails().back();
    click(thumbnail);
    QWidget* viewerWindow = waitShown("TqImageViewWindow");
    ASSERT_NE(viewerWindow, nullptr) << "the viewer never opened";
    auto& viewer = TqImageViewWindowController::instance();
    EXPECT_EQ(viewer.imageArray().size(), history.allPictures().size());
    // The clicked thumbnail belongs to the newest picture, so the viewer must stand on the last
    // index: with 120 pictures loaded that is 119.
    EXPECT_EQ(viewer.currentIndex(), static_cast<std::int32_t>(history.allPictures().size() - 1));
    EXPECT_EQ(viewer.titleName(), "研发部");
    ASSERT_TRUE(waitFor([&] { return viewer.currentResId() == "flowhistory1"; }));
    shoot(viewerWindow, QStringLiteral("viewer"));
    viewerWindow->close();
    window->activateWindow();
    tqUiDrain();

    // Save as from the thumbnail's menu writes the picture where chosen.
    cell =
        settledAs<TqChatImageTableCellView>([&] { return days->viewAt(history.rowCount() - 1); });
    ASSERT_NE(cell, nullptr);
    thumbnail = cell->thumbnails().back();
    const QPoint middle = thumbnail->rect().center();
    TqUiPointer pointer(window);
    pointer.moveTo(thumbnail, middle);
    pointer.press(thumbnail, middle, Qt::RightButton);
    pointer.release(thumbnail, middle, Qt::RightButton);
    const QPoint inViewport = thumbnail->mapTo(days->viewport(), middle);
    // Qt delivers a context menu as an event of its own besides the mouse press, so it is sent by
    // hand, at the thumbnail's middle translated into the viewport that receives it.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, inViewport,
                                days->viewport()->mapToGlobal(inViewport));
    QApplication::sendEvent(days->viewport(), &menuEvent);
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitFor([&] {
        menu = shownAs<QMenu>("chatImageMenu");
        return menu != nullptr;
    })) << "the menu never opened";
    shoot(menu, QStringLiteral("thumbnail-menu"));
    QAction* saveAs = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("另存为")) {
            saveAs = action;
        }
    }
    ASSERT_NE(saveAs, nullptr);
    saveAs->trigger();
    menu->close();
    QFileDialog* sheet = nullptr;
    ASSERT_TRUE(waitFor([&] {
        sheet = window->findChild<QFileDialog*>();
        return sheet != nullptr && sheet->isVisible();
    })) << "the save sheet never showed";
    // This is the object name of the line edit inside Qt's own file dialog; a native dialog has no
    // such child, and the assertion below would stop the test.
    auto* name = sheet->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    // The message names the attachment "蓝色.png,4 KB"; the sheet must offer the file name without
    // the size.
    EXPECT_EQ(name->text(), QStringLiteral("蓝色.png"));
    // Deletes its folder when it goes out of scope, so it has to live until the saved file has
    // been read.
    QTemporaryDir chosenFolder;
    const QString chosen = chosenFolder.filePath(QStringLiteral("蓝色副本.png"));
    name->setText(chosen);
    // accept() is protected in QFileDialog but public in QDialog; the cast reaches it, and the
    // call is still virtual.
    static_cast<QDialog*>(sheet)->accept();
    EXPECT_TRUE(waitFor([&] { return TqFlowTest::fileBytes(chosen) == sent; }))
        << "the saved file does not hold the picture's bytes";

    // The documents tab: the newest files, then a search that goes on to
    // the server for files no page of the list reached.
    window->tabButton(TqChatHistoryTabsWindow::kDocuments)->click();
    TqChatDocViewController* documents = window->documents();
    ASSERT_NE(documents, nullptr);
    ASSERT_TRUE(waitFor([&] {
        return documents->tableModel()->numberOfData() > 0 &&
               !documents->tableModel()->isMsgFetching();
    })) << "the documents never listed";
    EXPECT_EQ(documents->tableModel()->numberOfData(), 25);
    shoot(window, QStringLiteral("documents"));

    // Chinese text arrives by the input method: as a change of the box's text.
    click(window->searchField()->textField());
    window->searchField()->setStringValue(QStringLiteral("历史归档"));
    TqChatHistorySearchViewController* search = nullptr;
    // Ending with 0 local hits matters: it shows that the client did not hold the files yet, so
    // the three found after the wheel turn must have come from the server.
    ASSERT_TRUE(waitFor([&] {
        search = documents->allSearchViewController();
        return search != nullptr && search->progressIndicator() == nullptr &&
               search->hitTextField()->text() ==
                   QStringLiteral("0条本地搜索结果，向上拉取更多云端消息");
    })) << "the local search never ended";
    historyFlowWheel(search->chatTableview(), true);
    ASSERT_TRUE(waitFor([&] { return search->getMessageView()->searchHitCount() == 3; }))
        << "the server's files were never found";
    ASSERT_TRUE(waitFor([&] { return search->progressIndicator() == nullptr; }));
    const auto* hits = dynamic_cast<TqChatDocTableViewModel*>(search->getMessageView());
    ASSERT_NE(hits, nullptr);
    for (const auto& message : hits->dataArray) {
        // rfind() with position 0 can match only at the very start, so a result of 0 means that
        // the name begins with the prefix; otherwise it is npos.
        EXPECT_EQ(message.attachmentName.value_or("").rfind("历史归档_", 0), 0u)
            << message.attachmentName.value_or("");
        EXPECT_FALSE(message.searchHighlight.empty());
    }
    // Files fetched from the server now count among the local results: the 0 has become 3 in the
    // same sentence.
    EXPECT_EQ(search->hitTextField()->text(),
              QStringLiteral("3条本地搜索结果，向上拉取更多云端消息"));
    shoot(window, QStringLiteral("documents-search"));

    window->close();
    EXPECT_TRUE(waitFor([&] { return alive.isNull(); }));
}
