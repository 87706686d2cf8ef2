// A group's documents from the group pane's documents button, over the
// real business layer of a logged-in demo user against the dev server.

#include <gtest/gtest.h>

#include <QtGui/QAction>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "TqProtocol/Util/TqDesktopOpener.h"
#include "UI/ChatHistory/TqChatDocRowRules.h"
#include "UI/ChatHistory/TqChatDocTableCellView.h"
#include "UI/ChatHistory/TqChatDocViewController.h"
#include "UI/ChatHistory/TqChatHistoryWindowController.h"
#include "UI/Contacts/TqGroupCreateForwardViewController.h"
#include "UI/Contacts/TqGroupCreateWindowController.h"
#include "UI/Conversation/TqConversionViewController.h"
#include "UI/Conversation/TqGroupChatViewController.h"
#include "UI/Main/MainTabController.h"
#include "UI/Main/TqMainWindowController.h"
#include "UI/NSUIControl/TqCircleProgressBar.h"
#include "UI/NSUIControl/TqStateButton.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "e2e/flows/TqFlowFixture.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

constexpr const char* kGroupDocsAlpha = "alpha.tuqora.test";
constexpr const char* kGroupDocsTeam = "Qun-5001@alpha.tuqora.test";
// The one key that ties the steps together: the stored resource, the message that carries it, the
// row looked up in the table, the served bytes and the forwarded copy at the end.
constexpr const char* kGroupDocsResource = "flowgroupdoc1";
// 12582912 bytes. The same number is checked against what the server handed out and against the
// file on disk.
constexpr std::int64_t kGroupDocsSize = 12 * 1024 * 1024;
constexpr const char* kGroupDocsLiNa = "u20002@alpha.tuqora.test";

// What the file manager was asked to show.
class GroupDocsOpener final : public TqDesktopOpener {
public:
    // Only records the target and reports success, so nothing starts on the desktop. Kept apart
    // from reveal() because the test must tell a file shown in its folder from a file opened.
    bool open(const std::string& target) override {
        opened.push_back(target);
        return true;
    }
    bool reveal(const std::filesystem::path& item) override {
        revealed.push_back(item.string());
        return true;
    }
    std::vector<std::string> opened;
    std::vector<std::string> revealed;
};

// A turn of the wheel over the table, as the window system delivers it.
void groupDocsWheel(TqTableView* table, bool upwards) {
    // The centre lies inside the viewport whatever the scroll position is, so the event does not
    // depend on a certain row being there.
    const QPoint at = table->viewport()->rect().center();
    // An angle delta of 120 is one notch of an ordinary wheel, positive when turned away from the
    // user. The pixel delta stays null, as with a mouse that reports whole steps.
    QWheelEvent event(at, table->viewport()->mapToGlobal(at), QPoint(),
                      QPoint(0, upwards ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // sendEvent() delivers before it returns, so the event can live on the stack.
    QApplication::sendEvent(table->viewport(), &event);
}

// The forward picker, once its sheet shows.
TqGroupCreateWindowController* groupDocsShownPicker() {
    // The dialog is looked for among the descendants of each top-level widget, which finds it when
    // it is attached to another window. Null means that no picker is showing, and the test uses
    // that too, to see the picker close.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (auto* dialog : top->findChildren<TqGroupCreateDialog*>()) {
            if (dialog->isVisible() && dialog->controller() != nullptr) {
                return dialog->controller();
            }
        }
    }
    return nullptr;
}

QMenu* groupDocsShownMenu() {
    // A popup menu is a top-level widget of its own. The visibility test passes over menus closed
    // earlier that have not been deleted yet, which matters when the row's menu is opened a second
    // time.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(top); menu != nullptr && menu->isVisible()) {
            return menu;
        }
    }
    return nullptr;
}

}  // namespace

class GroupDocumentsFlowTest : public TqFlowTest {
protected:
    void TearDown() override {
        // The opener is shared by the whole process, so the recorder must not stay installed for
        // later tests. The pointer is empty if the test stopped before installing it, and then
        // there is nothing to put back.
        if (previousOpener_) {
            TqDesktopOpener::install(previousOpener_);
        }
        TqFlowTest::TearDown();
    }

    // The shown row of that file, once it outlived a turn of the loop.
    static TqChatDocTableCellView* rowOfResource(TqChatDocViewController* documents,
                                                 const std::string& resId) {
        // Finds the row by its resource id at each call, because indexes shift when pages arrive.
        // The row is scrolled into view before its cell is asked for. The lambda names its return
        // type since it returns both a cell and a plain null. Null means that no row carries the
        // id.
        return settledAs<TqChatDocTableCellView>([&]() -> QWidget* {
            const auto& rows = documents->tableModel()->dataArray;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (rows[i].attachmentResId == resId) {
                    documents->groupTableView()->scrollRowToVisible(static_cast<int>(i));
                    return documents->groupTableView()->viewAt(static_cast<int>(i), true);
                }
            }
            return nullptr;
        });
    }

    std::shared_ptr<TqDesktopOpener> previousOpener_;
};

// 研发部's documents in their window: the newest page, older pages above,
// a file sent meanwhile below; that file downloaded with its progress (the
// server served it), revealed in the file manager and kept as a favourite.
TEST_F(GroupDocumentsFlowTest, PagesBothWaysDownloadRevealAndKeep) {
    startServer("group-documents");
    auto opener = std::make_shared<GroupDocsOpener>();
    // Installed before the application starts, so no request to the desktop can bypass the
    // recorder. The opener it replaces is kept for TearDown().
    previousOpener_ = TqDesktopOpener::install(opener);
    launch();
    ASSERT_NE(waitShown("LoginWindow"), nullptr);
    // The number belongs to two organisations, so one has to be chosen before the password can be
    // entered.
    ASSERT_EQ(typeNumber(QStringLiteral("13800000001")).size(), 2);
    chooseOrganisation(kAlphaName, QStringLiteral("organisations"));
    login(QStringLiteral("demo1234"));
    QListView* conversations = nullptr;
    // The table does not exist until the main window does, and it may be empty at first. The
    // group's row has to be there before the click further down.
    ASSERT_TRUE(waitFor([&] {
        conversations = conversationTable();
        return conversations != nullptr && rowOf(conversations, kGroupDocsTeam) >= 0;
    })) << "研发部 never listed";
    waitServerQuiet();
    ASSERT_TRUE(clickConversation(kGroupDocsAlpha, kGroupDocsTeam));
    TqGroupChatViewController* pane = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // From the module to its current chat and on to the group pane, a missing step or another
        // type of pane gives null and lets the wait try again.
        auto* chat = dynamic_cast<TqConversionViewController*>(
            mainWindow()->moduleOf(kGroupDocsAlpha, MainTabController::kChatTab));
        pane = chat != nullptr ? dynamic_cast<TqGroupChatViewController*>(chat->currChatWidget())
                               : nullptr;
        return pane != nullptr && pane->view()->isVisible();
    })) << "研发部's pane never showed";

    // The documents button opens the history window on its documents, the
    // newest page.
    click(pane->documentBtn());
    TqChatDocViewController* documents = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // The history window may not be there in the first tries, so it is fetched anew each time.
        // Its view controller then supplies the window, model and table used to the end of the
        // test.
        TqChatHistoryWindowController* history = TqChatHistoryWindowController::current();
        documents = history != nullptr ? history->docViewController() : nullptr;
        return documents != nullptr && documents->view()->isVisible();
    })) << "the documents never showed";
    QWidget* window = documents->view()->window();
    TqChatDocTableViewModel* model = documents->tableModel();
    TqTableView* table = documents->groupTableView();
    // Rows are required as well, because before the first fetch has begun nothing is being fetched
    // either.
    const auto idle = [&] { return model->numberOfData() > 0 && !model->isMsgFetching(); };
    ASSERT_TRUE(waitFor(idle)) << "the first page never came";
    const int first = model->numberOfData();
    // One page holds 25 files. The exact number also tells that opening the window loads a single
    // page.
    EXPECT_EQ(first, 25);
    tqUiDrain();
    shoot(window, QStringLiteral("documents-newest"));

    // Older pages at the wheel's turns at the top.
    for (int turn = 0; turn < 2; ++turn) {
        // Back to the first row before each turn: older rows are put in above, so the view may no
        // longer be at the top, where a turn of the wheel asks for more.
        table->scrollRowToTop(0);
        tqUiDrain();
        groupDocsWheel(table, true);
        ASSERT_TRUE(waitFor([&] { return !model->isMsgFetching(); })) << turn;
    }
    // One further page is enough, 25 + 25 = 50 rows, although the wheel was turned twice.
    EXPECT_GE(model->numberOfData(), first + 25) << "no older page came";
    std::set<std::uint64_t> ids;
    std::uint64_t previous = 0;
    for (const auto& row : model->dataArray) {
        // Ids must rise from the oldest row to the newest, with none repeated. The set tells the
        // two failures apart: 7, 9, 8 breaks just the order, while 7, 9, 9 breaks both checks.
        // Starting from 0 also rules out a row without an id.
        EXPECT_TRUE(ids.insert(row.serverId).second) << "twice: " << row.serverId;
        EXPECT_GT(row.serverId, previous) << "out of order";
        previous = row.serverId;
    }
    tqUiDrain();
    shoot(window, QStringLiteral("documents-older"));

    // A file 李娜 sends meanwhile comes below at the wheel's turn there.
    api("POST", "/resources",
        {{"domain", kGroupDocsAlpha},
         {"resourceId", kGroupDocsResource},
         {"fileName", "季度汇总_终版.pdf"},
         {"mimeType", "application/pdf"},
         {"cipher", "plain"},
         {"size", kGroupDocsSize}});
    // attachmentName joins the file's name and its size text with a comma; the file saved later
    // carries the name alone.
    api("POST", "/messages",
        {{"domain", kGroupDocsAlpha},
         {"from", 20002},
         {"userMessage",
          {{"dialogId", kGroupDocsTeam},
           {"messageType", 2},
           {"contentType", 1},
           {"message", ""},
           {"mimeType", "application/pdf"},
           {"attachmentResId", kGroupDocsResource},
           {"attachmentName", "季度汇总_终版.pdf,12 MB"},
           {"clientRecordId", "flow-group-doc-1"}}}});
    // Taken before the wheel is turned downwards, so that the growth can be counted exactly.
    const int before = model->numberOfData();
    ASSERT_TRUE(waitFor([&] {
        // The wheel is turned again at each try, since a turn made too early brings nothing. None
        // is made during a fetch, which keeps requests from piling up.
        if (!model->isMsgFetching()) {
            table->scrollRowToBottom(model->numberOfData() - 1);
            tqUiDrain();
            groupDocsWheel(table, false);
        }
        return !model->dataArray.empty() &&
               model->dataArray.back().attachmentResId == kGroupDocsResource;
    })) << "the file sent meanwhile never came";
    // The repeated turns must not add the file twice.
    EXPECT_EQ(model->numberOfData(), before + 1);
    // The message's id on the server, needed later to check which message the favourite request
    // named.
    const std::uint64_t sentId = model->dataArray.back().serverId;

    // Its download shows its progress, and the server served the file.
    TqChatDocTableCellView* row = rowOfResource(documents, kGroupDocsResource);
    ASSERT_NE(row, nullptr);
    // Makes sure that the click below starts a download: the same button reveals the file once it
    // is local.
    EXPECT_EQ(row->fileState(), tq::docrow::kStateRemote);
    shoot(window, QStringLiteral("documents-newer"));
    click(row->btnDownload());
    bool sawProgress = false;
    ASSERT_TRUE(waitFor([&] {
        // The cell is looked up at every try and not kept from before the click, as the table may
        // replace it while the state changes. A null cell simply means another try.
        row = rowOfResource(documents, kGroupDocsResource);
        if (row == nullptr) {
            return false;
        }
        // Strictly between 0 and 1, so a bar that has not moved or is already full does not count
        // as progress. The flag keeps this to one picture.
        if (row->fileState() == tq::docrow::kStateDownloading && !sawProgress &&
            row->progressBar() != nullptr && row->progressBar()->isVisible() &&
            row->progressBar()->progress() > 0.0 && row->progressBar()->progress() < 1.0) {
            sawProgress = true;
            shoot(window, QStringLiteral("document-downloading"));
        }
        return row->fileState() == tq::docrow::kStateLocal;
    })) << "the file never arrived";
    EXPECT_TRUE(sawProgress) << "no progress was shown";
    const auto served =
        api("GET", std::string("/resources/") + kGroupDocsResource + "?domain=alpha.tuqora.test");
    // At least the file's size, so a part that was requested twice does not fail the check. The
    // 64-bit default keeps the number's width and gives 0 if the field is missing.
    EXPECT_GE(served.value("servedBytes", std::int64_t{0}), kGroupDocsSize) << served.dump();
    tqUiDrain();
    shoot(window, QStringLiteral("document-downloaded"));

    // The button now reveals the file in the file manager.
    row = rowOfResource(documents, kGroupDocsResource);
    ASSERT_NE(row, nullptr);
    click(row->btnDownload());
    ASSERT_TRUE(waitFor([&] { return !opener->revealed.empty(); })) << "never revealed";
    EXPECT_TRUE(opener->opened.empty()) << "opened rather than shown";
    // Name and size together show that a complete file was revealed: 12582912 bytes under the name
    // without the size text. file_size() throws if the path does not exist.
    const std::filesystem::path revealed(opener->revealed.front());
    EXPECT_EQ(revealed.filename().string(), "季度汇总_终版.pdf");
    EXPECT_EQ(std::filesystem::file_size(revealed), static_cast<std::uintmax_t>(kGroupDocsSize));

    // Its menu keeps it as a favourite of the user's, on the server.
    row = rowOfResource(documents, kGroupDocsResource);
    ASSERT_NE(row, nullptr);
    // The menu event goes to the viewport, so the centre of the cell is converted from the cell's
    // own coordinates. mapTo() requires the viewport to be an ancestor of the cell.
    const QPoint at = row->mapTo(table->viewport(), row->rect().center());
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
    QApplication::sendEvent(table->viewport(), &event);
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitFor([&] { return (menu = groupDocsShownMenu()) != nullptr; }))
        << "the row's menu never opened";
    std::vector<QString> titles;
    QAction* keep = nullptr;
    for (QAction* action : menu->actions()) {
        titles.push_back(action->text());
        if (action->text() == QStringLiteral("收藏")) {
            keep = action;
        }
    }
    // The whole list is compared, so an added, missing or moved entry fails as well.
    EXPECT_EQ(titles, (std::vector<QString>{QStringLiteral("另存为"), QStringLiteral("转发"),
                                            QStringLiteral("收藏")}));
    shoot(menu, QStringLiteral("document-menu"));
    ASSERT_NE(keep, nullptr);
    keep->trigger();
    // trigger() leaves the menu open, so it is closed here before the toast is looked for.
    menu->close();
    // The toast shows the server's agreement; the request named the file's
    // message.
    ASSERT_TRUE(waitFor([&] {
        // Several toasts can exist in the window at once, so each is tested for being visible and
        // having the right text.
        for (auto* toast : window->findChildren<TqToastGeneralView*>()) {
            if (toast->isVisible() && toast->text() == QStringLiteral("已收藏")) {
                return true;
            }
        }
        return false;
    })) << "no toast of the favourite kept";
    shoot(window, QStringLiteral("document-kept"));
    bool asked = false;
    // Read after the toast: by then the server has answered, so the request is in its record.
    const auto frames = api("GET", "/frames");
    for (const auto& frame : frames["frames"]) {
        if (frame.value("command", 0) == 11101 && frame.value("direction", "") == "in") {
            // One matching frame is enough; a later one that names another message cannot undo it.
            asked = asked || frame["body"].value("sourceId", std::uint64_t{0}) == sentId;
        }
    }
    EXPECT_TRUE(asked) << "the favourite named another message";

    // Its menu's forward goes through the picker to the chat with 李娜,
    // where the server stores the file's message.
    row = rowOfResource(documents, kGroupDocsResource);
    ASSERT_NE(row, nullptr);
    const QPoint again = row->mapTo(table->viewport(), row->rect().center());
    QContextMenuEvent second(QContextMenuEvent::Mouse, again,
                             table->viewport()->mapToGlobal(again));
    QApplication::sendEvent(table->viewport(), &second);
    // The pointer still holds the first menu, so it is assigned anew from the menu that is visible
    // now.
    ASSERT_TRUE(waitFor([&] { return (menu = groupDocsShownMenu()) != nullptr; }))
        << "the row's menu never opened again";
    QAction* forward = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("转发")) {
            forward = action;
        }
    }
    ASSERT_NE(forward, nullptr);
    forward->trigger();
    menu->close();
    TqGroupCreateWindowController* picker = nullptr;
    ASSERT_TRUE(waitFor([&] { return (picker = groupDocsShownPicker()) != nullptr; }))
        << "the forward opened no picker";
    TqGroupCreateForwardViewController* targets = picker->forwardViewController();
    ASSERT_NE(targets, nullptr);
    int target = -1;
    // The picker fills its rows over time, so the search is repeated until 李娜's chat turns up,
    // matched by its dialog id and not by the shown name.
    ASSERT_TRUE(waitFor([&] {
        const auto& rows = targets->contactArray();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].cvs.dialogId == kGroupDocsLiNa) {
                target = static_cast<int>(i);
            }
        }
        return target >= 0;
    })) << "李娜's chat was not offered";
    // Scrolling comes first because the row's rectangle depends on the scroll position; one read
    // earlier could put the click on another row.
    targets->contactTableView()->scrollRowToVisible(target);
    tqUiDrain();
    const QRect targetRect = targets->contactTableView()->rectOfRow(target);
    click(targets->contactTableView()->viewport(),
          QPoint(targetRect.left() + 100, targetRect.center().y()));
    // Exactly one target, so the forward reaches no other chat.
    ASSERT_TRUE(waitFor([&] { return picker->chosenList().size() == 1; }));
    shoot(picker->dialog(), QStringLiteral("document-forward-chosen"));
    click(picker->createButton());
    // Asks for a visible picker again instead of using the old pointer, since the dialog may be
    // deleted once it closes.
    ASSERT_TRUE(waitFor([] { return groupDocsShownPicker() == nullptr; }))
        << "the picker stayed after the forward";
    // Declared outside the wait so that the failure message can print the server's last answer.
    std::string stored;
    EXPECT_TRUE(waitFor([&] {
        stored =
            api("GET", std::string("/messages?domain=") + kGroupDocsAlpha + "&dialog=20001:20002")
                .dump();
        // The whole answer is searched as text. The original message went to the group, so the
        // resource id in this one-to-one chat of users 20001 and 20002 comes from the forward.
        return stored.find(kGroupDocsResource) != std::string::npos;
    })) << "李娜's chat never got the file: "
        << stored;
    window->close();
}
