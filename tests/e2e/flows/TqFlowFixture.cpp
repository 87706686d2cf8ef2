/*
 * Drives the client's own windows inside the test process against a development server and keeps a
 * record of each flow in pictures and the server's log. A flow calls startServer first, because
 * launch reads that server's configuration and shoot writes into the folder made there; the login
 * helpers then lead from the login window to the main window. Widgets are found by object name,
 * type or model and worked with pointer and key events, so a flow passes through the same handlers
 * as a user. Since the server's answers arrive while the event loop runs, most lookups are
 * conditions that waitFor asks again until they hold, and a row, cell or rectangle found earlier
 * may be out of date after that. The fixture shares the server, the launch, the picture folder and
 * the numbered stops between its helpers, and TearDown ends the client before it saves the log.
 */
#include "e2e/flows/TqFlowFixture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "App/AppDelegate.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/TqBuzManager.h"
#include "Controls/TqKitActivityIndicator.h"
#include "Controls/TqKitButton.h"
#include "Controls/TqKitSwitch.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "UI/Cards/TqBizcardWindowController.h"
#include "UI/Chat/Bubble/TqPictureBubble.h"
#include "UI/Chat/Bubble/TqRichMediaBubble.h"
#include "UI/Chat/Table/TqChatMessageListBinding.h"
#include "UI/Chat/Table/TqChatMessageView.h"
#include "UI/Chat/Table/TqMessageListView.h"
#include "UI/Contacts/TqGroupCreateContactViewController.h"
#include "UI/Contacts/TqGroupCreateForwardViewController.h"
#include "UI/Contacts/TqGroupCreateOrgItem.h"
#include "UI/Contacts/TqGroupCreateOrgViewController.h"
#include "UI/Contacts/TqGroupCreateWindowController.h"
#include "UI/Contacts/TqGroupManagerViewController.h"
#include "UI/Conversation/TqBaseChatViewController.h"
#include "UI/Conversation/TqChatInputTextView.h"
#include "UI/Conversation/TqConversationItemUIModel.h"
#include "UI/Conversation/TqConversationListModel.h"
#include "UI/Conversation/TqConversionViewController.h"
#include "UI/Conversation/TqGroupChatViewController.h"
#include "UI/LoginView/AccountLoginViewController.h"
#include "UI/LoginView/LoginViewController.h"
#include "UI/LoginView/LoginWindowController.h"
#include "UI/LoginView/TqComboBoxView.h"
#include "UI/Main/MainTabController.h"
#include "UI/Main/TqMainWindowController.h"
#include "UI/Main/TqPlatformSwitchWindowController.h"
#include "UI/Main/TqPlatformTabView.h"
#include "UI/NSUIControl/TqAlert.h"
#include "UI/NSUIControl/TqStateButton.h"
#include "UI/NSUIControl/TqTabView.h"
#include "UI/NSUIControl/TqTableView.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

void TqFlowTest::SetUp() {}

void TqFlowTest::TearDown() {
    // The peer client is started to stay logged in, so it is ended here. Waiting after the kill
    // lets QProcess see the end before the fixture destroys it.
    if (peerClient_.state() != QProcess::NotRunning) {
        peerClient_.kill();
        peerClient_.waitForFinished();
    }
    // The program's shutdown (the application's aboutToQuit), then its
    // objects end as the program's do after its loop, mid-sync or not.
    if (launch_) {
        // A flow that goes on to start the real program has already done these two steps itself
        // and left launch_ empty, so the check above keeps the shutdown from running twice.
        launch_->delegate().applicationWillTerminate();
        launch_.reset();
    }
    // Saved after the client has gone, so that the log also holds what the server noted during the
    // shutdown. Without a started flow there is no folder to write to.
    if (server_ && !folder_.empty()) {
        std::ofstream(folder_ / "server.log") << server_->log();
    }
}

// Gives the flow an emptied picture folder, so that pictures of an earlier run cannot be taken for
// this one's, and then starts the server. A folder that cannot be removed is tolerated through the
// error code, while a failure to create it throws. The ASSERT macros return from the function they
// stand in, which is why this one and launch return nothing.
void TqFlowTest::startServer(const std::string& flow) {
    folder_ = std::filesystem::path(TQ_SCREENSHOT_DIR) / flow;
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
    std::filesystem::create_directories(folder_);
    server_ = std::make_unique<TqDevServerProcess>();
    std::string why;
    ASSERT_TRUE(server_->start(why)) << why;
}

void TqFlowTest::launch(const std::vector<std::string>& arguments) {
    // The client's settings go through environment variables, which have to be set before the
    // start below. They are set for the whole test process, so programs it starts later, such as
    // those of runProgram, inherit them and reach the same server. A key absent from the
    // configuration gives an empty variable, not an exception.
    const auto config = server_->clientConfig();
    ::setenv("TQ_EXTRA_INFO", (server_->stateDir() / "client.json").c_str(), 1);
    ::setenv("TQ_CA_FILE", config.value("TqCaFile", std::string()).c_str(), 1);
    ::setenv("TQ_SERVER_CERT", config.value("TqPacketCertificateFile", std::string()).c_str(), 1);
    TqApplicationLaunch::Options options;
    // The client runs inside the test binary here, so a new start of the application, as after a
    // sign-out, is given the real program's path.
    options.relaunchProgram = QStringLiteral(TQ_PROGRAM);
    launch_ = TqApplicationLaunch::start(arguments, options);
    ASSERT_NE(launch_, nullptr) << "another instance took the launch";
}

// Looks through the visible top-level windows, first at the window itself and then at its
// descendants, and returns the first visible widget of that object name. Hidden widgets of the
// same name are passed over, so a page that exists but is not shown does not count. Visible is
// meant in Qt's sense: a widget scrolled out of view or covered by another window is still found.
QWidget* TqFlowTest::shown(const char* name) const {
    const QString wanted = QString::fromLatin1(name);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) {
            continue;
        }
        if (top->objectName() == wanted) {
            return top;
        }
        for (QWidget* child : top->findChildren<QWidget*>(wanted)) {
            if (child->isVisible()) {
                return child;
            }
        }
    }
    return nullptr;
}

// The condition is evaluated repeatedly until it holds or the time is up, so it must bear being
// asked many times. It may itself click or wait, as clickConversation's does; the result is false
// on a timeout, and nothing is reported as a failure here.
bool TqFlowTest::waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return tqUiRunUntil(done, timeout);
}

QWidget* TqFlowTest::waitShown(const char* name, std::chrono::milliseconds timeout) {
    QWidget* found = nullptr;
    // The assignment inside the condition keeps the last lookup's result, so after a timeout found
    // is null again and the caller needs no second test.
    waitFor([&] { return (found = shown(name)) != nullptr; }, timeout);
    return found;
}

// Returns a widget that is still the one found after the pending events have run. A list that is
// about to be laid out again would otherwise hand out a cell that is deleted or serves another row
// by the time it is clicked.
QWidget* TqFlowTest::settled(const std::function<QWidget*()>& find,
                             std::chrono::milliseconds timeout) {
    QWidget* found = nullptr;
    const bool kept = waitFor(
        [&] {
            // The QPointer becomes null if the drain deletes the widget. Comparing addresses alone
            // would not do, as a new widget can be created at the old one's address. For example,
            // cell A is found, the drain rebuilds the list and deletes A: before is null, and the
            // search starts again.
            QPointer<QWidget> before = find();
            if (before.isNull()) {
                return false;
            }
            tqUiDrain();
            found = find();
            return !before.isNull() && found == before.data();
        },
        timeout);
    // After a timeout found may still hold a widget that did not last, so it is returned only if
    // the condition held.
    return kept ? found : nullptr;
}

// Takes the server as quiet once its log has not grown for more than two seconds. If lines arrive
// 0.5 and 1.2 seconds after the call, the wait ends a little after 3.2 seconds. It has no result:
// a server that keeps writing until the timeout simply lets the flow go on.
void TqFlowTest::waitServerQuiet() {
    if (!server_) {
        return;
    }
    std::size_t size = server_->log().size();
    auto since = std::chrono::steady_clock::now();
    waitFor([&] {
        const std::size_t now = server_->log().size();
        if (now != size) {
            size = now;
            since = std::chrono::steady_clock::now();
        }
        return std::chrono::steady_clock::now() - since > std::chrono::seconds(2);
    });
}

TqAlert* TqFlowTest::shownAlert() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* alert = qobject_cast<TqAlert*>(top); alert && alert->isVisible()) {
            return alert;
        }
    }
    return nullptr;
}

// Builds the text that goes with a failure: the visible windows with class, object name and title,
// the login window's visible labels, since a refused login may be told there, and the end of the
// server's log.
std::string TqFlowTest::seen() const {
    std::string text = "windows on screen:";
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) {
            continue;
        }
        text += " [" + std::string(top->metaObject()->className()) + " \"" +
                top->objectName().toStdString() + "\" \"" + top->windowTitle().toStdString() +
                "\"]";
        if (top->objectName() == QLatin1String("LoginWindow")) {
            for (const auto* label : top->findChildren<QLabel*>()) {
                if (label->isVisible() && !label->text().isEmpty()) {
                    text += " label \"" + label->text().toStdString() + "\"";
                }
            }
        }
    }
    const std::string log = server_ ? server_->log() : std::string();
    // Steps back from the log's end one newline at a time, at most 16 times, and stops at the
    // start of a shorter log. The first step over a log that ends in a newline finds just that
    // last newline, so such a log gives 15 full lines. For "a\nb\n" the positions go 4, 3, 1 and
    // then 0, and the whole log is shown.
    std::size_t from = log.size();
    for (int lines = 0; lines < 16 && from > 0; ++lines) {
        from = log.rfind('\n', from - 1);
        if (from == std::string::npos) {
            from = 0;
        }
    }
    return text + "\nthe server's last lines:\n" + log.substr(from);
}

bool TqFlowTest::waitLog(const std::string& text, std::chrono::milliseconds timeout) const {
    // Searches the log from its beginning, so a text that was already there before the call
    // succeeds at once. A flow that needs a new occurrence has to remember the log's size and
    // search from there itself.
    return waitFor([&] { return server_->log().find(text) != std::string::npos; }, timeout);
}

void TqFlowTest::click(QWidget* widget) { click(widget, widget->rect().center()); }

// The point is in the widget's own coordinates. The click may close or delete the widget, so
// nothing here touches it afterwards; the drain lets the direct effects happen before the caller
// looks.
void TqFlowTest::click(QWidget* widget, QPoint local) {
    QWidget* window = widget->window();
    // A window not yet mapped drops the pointer's events, and a view shown
    // only once the server's answer came (a person's tools) takes none
    // before: a user clicks what is on screen.
    waitFor([window, widget] {
        return window->windowHandle() != nullptr && window->windowHandle()->isExposed() &&
               widget->isVisible();
    });
    window->activateWindow();
    TqUiPointer pointer(window);
    // Moving there first gives the widget the enter and hover events that a real pointer brings
    // before its press.
    pointer.moveTo(widget, local);
    pointer.click(widget, local);
    tqUiDrain();
}

// Adds to what the field already holds, whereas replaceText clears it first. The keys go through
// QTest, which passes characters as Latin-1; text beyond that, such as Chinese, needs typeWide.
void TqFlowTest::type(QWidget* field, const QString& text) {
    click(field);
    field->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(field, text);
    tqUiDrain();
}

void TqFlowTest::replaceText(QWidget* field, const QString& text) {
    click(field);
    field->setFocus(Qt::MouseFocusReason);
    // Selecting everything and deleting it by keys lets the field's own edit handling see the
    // change, which setting the text from code might pass by.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    tqUiDrain();
}

std::string TqFlowTest::base64Of(const QString& text) {
    return text.toUtf8().toBase64().toStdString();
}

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray TqFlowTest::fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Renders the widget itself instead of reading the screen, so another window lying over it does
// not spoil the picture. Pending events run first, so that the picture shows the state the flow
// has reached. The name comes without its extension, and startServer must have made the folder.
QString TqFlowTest::shoot(QWidget* widget, const QString& name) const {
    tqUiDrain();
    const QString path = QString::fromStdString((folder_ / (name.toStdString() + ".png")).string());
    widget->grab().save(path);
    return path;
}

// Null while no application is running or while it has no login window; the cast passes a null
// controller through. accountPane and mainWindow follow the same pattern, so that they can be used
// inside a wait before the window exists.
LoginWindowController* TqFlowTest::loginWindow() {
    AppDelegate* delegate = AppDelegate::sharedInstance();
    return delegate != nullptr
               ? dynamic_cast<LoginWindowController*>(delegate->loginWindowController())
               : nullptr;
}

AccountLoginViewController* TqFlowTest::accountPane() {
    LoginWindowController* login = loginWindow();
    return login != nullptr ? dynamic_cast<AccountLoginViewController*>(
                                  login->loginViewController()->accountViewController())
                            : nullptr;
}

TqMainWindowController* TqFlowTest::mainWindow() {
    AppDelegate* delegate = AppDelegate::sharedInstance();
    return delegate != nullptr
               ? dynamic_cast<TqMainWindowController*>(delegate->mainWindowController())
               : nullptr;
}

bool TqFlowTest::mainWindowShown() {
    TqMainWindowController* main = mainWindow();
    return main != nullptr && main->window()->isVisible();
}

// The conversation list is recognised by the type of its model, not by an object name, and lists
// that are not visible are skipped. The model must be set on the view directly: behind a proxy
// model the cast would fail.
QListView* TqFlowTest::conversationTable() {
    TqMainWindowController* main = mainWindow();
    if (main == nullptr) {
        return nullptr;
    }
    for (auto* view : main->window()->findChildren<QListView*>()) {
        if (view->isVisible() && qobject_cast<TqConversationListModel*>(view->model())) {
            return view;
        }
    }
    return nullptr;
}

// The table must be one that conversationTable returned, as the model is used without a null
// check. The row holds only until events run again, because arriving messages may reorder the
// list.
int TqFlowTest::rowOf(QListView* table, const std::string& dialogId) {
    const auto* model = qobject_cast<TqConversationListModel*>(table->model());
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->entryAt(row)->conversationModel.dialogId == dialogId) {
            return row;
        }
    }
    return -1;
}

int TqFlowTest::runProgram(const QStringList& arguments, std::chrono::milliseconds timeout) {
    return runTool(QStringLiteral(TQ_PROGRAM), arguments, timeout);
}

// Returns the program's exit code, or -1 if it did not start, ran out of time or crashed. The
// timeout is applied to the start and to the run separately, so a call can take up to twice that
// long. The program's output is forwarded to the test's own.
int TqFlowTest::runTool(const QString& program, const QStringList& arguments,
                        std::chrono::milliseconds timeout) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(static_cast<int>(timeout.count()))) {
        return -1;
    }
    // This process's application (a running instance it may talk to) keeps
    // answering meanwhile.
    if (!waitFor([&] { return process.state() == QProcess::NotRunning; }, timeout)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Lists the running instances of the real program that belong to this test's session. The
// environment decides that: a process counts only if its XDG_RUNTIME_DIR equals this one's, so
// instances of a test running beside it with another directory are left out.
std::vector<pid_t> TqFlowTest::programProcesses() {
    std::error_code error;
    // The exe link under /proc gives the resolved path, so the program's path has to be resolved
    // as well or a symbolic link in it would prevent a match.
    const auto program = std::filesystem::canonical(TQ_PROGRAM, error);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string marker = std::string("XDG_RUNTIME_DIR=") + (runtime ? runtime : "");
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Process directories have purely numeric names: "4242" goes on, "self" is skipped, and
        // the conversion below never meets anything but digits.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        std::error_code ignored;
        if (pid == ::getpid() ||
            std::filesystem::read_symlink(entry.path() / "exe", ignored) != program) {
            continue;
        }
        // The environ file separates its variables by null bytes, hence the delimiter. It cannot
        // be read for a process that has just ended or belongs to another user; the loop then
        // reads nothing and the process is not counted.
        std::ifstream environ(entry.path() / "environ", std::ios::binary);
        std::string variable;
        while (std::getline(environ, variable, '\0')) {
            if (variable == marker) {
                found.push_back(pid);
                break;
            }
        }
    }
    return found;
}

// Runs the application's real event loop until something quits it, and returns false if the time
// limit had to do so. The flag is needed because a quit from the application and the limit's exit
// both simply end exec.
bool TqFlowTest::runApplicationLoop(const std::function<void()>& first,
                                    std::chrono::milliseconds timeout) {
    bool timedOut = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    limit.start(timeout);
    // Queued instead of called directly, because a quit requested before exec has started would
    // have no effect and the loop would run on until the limit.
    QTimer::singleShot(0, qApp, first);
    QApplication::exec();
    return !timedOut;
}

// Sends a request to the server's control interface. A status other than 200 marks the test as
// failed but does not stop it, and the body is returned in either case.
nlohmann::ordered_json TqFlowTest::api(const std::string& method, const std::string& path,
                                       const nlohmann::ordered_json& body) {
    const auto reply = server_->control(method, path, body);
    EXPECT_EQ(reply.status, 200) << method << " " << path << ": " << reply.body.dump();
    return reply.body;
}

// Types the number and returns the names of the organisations that the server lists for it, in row
// order. The list comes back empty if no answer arrived in time, so callers compare its size with
// the number they expect.
QStringList TqFlowTest::typeNumber(const QString& number) {
    QWidget* field = waitShown("userNameTextField");
    EXPECT_NE(field, nullptr);
    if (field == nullptr) {
        return {};
    }
    type(field, number);
    waitFor([] {
        auto* pane = accountPane();
        return pane != nullptr && pane->orgList() != nullptr && !pane->orgList()->empty();
    });
    QStringList titles;
    auto* pane = accountPane();
    const auto rows = pane->orgList() != nullptr ? pane->orgList()->size() : 0;
    for (std::size_t row = 0; row < rows; ++row) {
        const auto data = pane->dataForTableColumn(static_cast<std::int64_t>(row));
        // A row without data still adds an empty name, so that the list's size and positions match
        // the rows.
        titles << (data ? QString::fromStdString(data->at("orgName")) : QString());
    }
    return titles;
}

// Chooses the first row whose name starts with the given text. The picture is taken at the first
// attempt, so later ones do not overwrite it.
void TqFlowTest::chooseOrganisation(const QString& name, const QString& shot) {
    auto* combo = shownAs<TqComboBoxView>("orgComboBox");
    ASSERT_NE(combo, nullptr);
    auto* pane = accountPane();
    const auto rowOfName = [&] {
        for (int row = 0; row < static_cast<int>(pane->orgList()->size()); ++row) {
            const auto data = pane->dataForTableColumn(row);
            if (data && QString::fromStdString(data->at("orgName")).startsWith(name)) {
                return row;
            }
        }
        return -1;
    };
    // The directory's answer may reload the open list between finding a
    // row's cell and the click (its cells then serve other rows): the
    // choice is checked, and made again when another row took the click.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // After a click that took another row the list may have closed or may still be open, so
        // the field is clicked only when there is no open list.
        if (combo->dragedWindow() == nullptr || !combo->dragedWindow()->isOpen()) {
            click(combo->textField());
        }
        ASSERT_TRUE(
            waitFor([&] { return combo->dragedWindow() && combo->dragedWindow()->isOpen(); }));
        TqTableView* table = combo->dragedWindow()->tableView();
        if (attempt == 0) {
            shoot(table->window(), shot);
        }
        const int row = rowOfName();
        ASSERT_GE(row, 0) << "no row " << name.toStdString();
        QWidget* cell = table->viewAt(row, true);
        ASSERT_NE(cell, nullptr);
        click(cell);
        // The name's row is looked up again for the comparison, as a reload may have moved it. If
        // row 1 was clicked and the name now stands in row 0, a selected item of 1 does not match
        // and another attempt follows.
        if (waitFor([&] { return combo->selectedItem() == rowOfName(); },
                    std::chrono::seconds(2))) {
            return;
        }
    }
    FAIL() << "the list never kept " << name.toStdString() << " chosen";
}

// Fills in the password and presses the button without waiting for the outcome; callers wait for
// the window or tabs they expect. The button has to be enabled by then, so the number and
// organisation must already be settled.
void TqFlowTest::login(const QString& password) {
    QWidget* field = shown("passwordTextField");
    ASSERT_NE(field, nullptr);
    replaceText(field, password);
    QWidget* button = shown("loginButton");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    click(button);
}

// The first login takes whichever organisation the login window has preselected. Flows therefore
// read currentOrgKey afterwards to learn which of the two is in front.
bool TqFlowTest::loginTwoOrganisations() {
    if (waitShown("LoginWindow") == nullptr) {
        ADD_FAILURE() << "no login window";
        return false;
    }
    if (const auto titles = typeNumber(QStringLiteral("13800000001")); titles.size() != 2) {
        ADD_FAILURE() << "the number lists " << titles.size() << " organisations, not 2";
        return false;
    }
    login(QStringLiteral("demo1234"));
    if (!waitFor(&TqFlowTest::mainWindowShown)) {
        ADD_FAILURE() << "no main window after the first login\n" << seen();
        return false;
    }
    return loginSecondOrganisation();
}

bool TqFlowTest::loginAlphaListing(const std::vector<std::string>& dialogIds) {
    if (waitShown("LoginWindow") == nullptr ||
        typeNumber(QStringLiteral("13800000001")).size() != 2) {
        return false;
    }
    chooseOrganisation(kAlphaName, QStringLiteral("organisations"));
    login(QStringLiteral("demo1234"));
    // The table is fetched anew at each check, since it does not exist until the main window is
    // up. The login counts as done when each wanted dialog has a row, and then the rest of the
    // synchronisation is waited for.
    const bool listed = waitFor([&] {
        QListView* table = conversationTable();
        return table != nullptr &&
               std::all_of(dialogIds.begin(), dialogIds.end(), [&](const std::string& dialogId) {
                   return rowOf(table, dialogId) >= 0;
               });
    });
    if (listed) {
        waitServerQuiet();
    }
    return listed;
}

bool TqFlowTest::loginSecondOrganisation() {
    TqMainWindowController* main = mainWindow();
    if (main == nullptr || main->switchButton() == nullptr) {
        ADD_FAILURE() << "no main window with a switch button";
        return false;
    }
    // The other organisation, chosen in the switch window, opens the login
    // window for it. The window's list may be laid out again between
    // finding a cell and the click, which then reaches no row: the click is
    // made again until the login window answers it.
    bool asked = false;
    for (int attempt = 0; attempt < 3 && !asked; ++attempt) {
        // A switch window left open by the previous attempt is used again; otherwise the button
        // opens one.
        QWidget* switcher = shown("SwitchWindow");
        if (switcher == nullptr) {
            click(main->switchButton());
            switcher = waitShown("SwitchWindow");
        }
        TqPlatformSwitchWindowController* controller = main->switchWindowController();
        if (switcher == nullptr || controller == nullptr) {
            ADD_FAILURE() << "no switch window";
            return false;
        }
        if (attempt == 0) {
            shoot(switcher, QStringLiteral("switch-window"));
        }
        // Picks an organisation that is not logged in yet; if there were several, the last would
        // be taken, as the loop does not stop at the first. With the first of two logged in, row 1
        // results. Running this inside settled means that row and cell are looked up again
        // whenever the list is rebuilt.
        QWidget* cell = settled([controller]() -> QWidget* {
            const auto& orgs = controller->adapter()->orgList();
            int row = -1;
            for (std::size_t i = 0; i < orgs.size(); ++i) {
                if (!orgs[i]->isLogined()) {
                    row = static_cast<int>(i);
                }
            }
            return row >= 0 ? controller->tableView()->viewAt(row, true) : nullptr;
        });
        if (cell == nullptr) {
            ADD_FAILURE() << "the switch window lists no organisation to log in to";
            return false;
        }
        click(cell);
        // The password field becoming visible is the sign that the click reached a row. Without it
        // the loop tries again, three times at most.
        asked = waitShown("passwordTextField") != nullptr;
    }
    if (!asked) {
        ADD_FAILURE() << "the switch window's choice opened no login window\n" << seen();
        return false;
    }
    login(QStringLiteral("demo1234"));
    if (waitFor([this] {
            auto* tabs = shownAs<TqPlatformTabView>("platformTabView");
            return mainWindowShown() && tabs != nullptr && tabs->numberOfTabs() == 2;
        })) {
        return true;
    }
    ADD_FAILURE() << "the main window never showed both organisations' tabs\n" << seen();
    return false;
}

// Returns the chat pane that the organisation's chat module currently holds, or null if it has
// none. The organisation may be in the background, so the pane need not be visible, and
// clickConversation tests that separately. The main window must exist.
TqBaseChatViewController* TqFlowTest::shownPaneOf(const char* domain) {
    auto* chat = dynamic_cast<TqConversionViewController*>(
        mainWindow()->moduleOf(domain, MainTabController::kChatTab));
    return chat != nullptr ? chat->currChatWidget() : nullptr;
}

std::string TqFlowTest::shownDialogOf(const char* domain) {
    TqBaseChatViewController* pane = shownPaneOf(domain);
    return pane != nullptr && pane->cvsUIModel()
               ? pane->cvsUIModel()->conversationModel.dialogId.value_or("")
               : std::string();
}

bool TqFlowTest::clickConversation(const char* domain, const std::string& dialogId) {
    QListView* table = conversationTable();
    if (table == nullptr) {
        return false;
    }
    // Both parts are needed: the dialog may already be the module's current one while its pane is
    // not visible on screen.
    const auto shown = [&] {
        return shownDialogOf(domain) == dialogId && shownPaneOf(domain)->view()->isVisible();
    };
    // Rows move while the server's news arrive, between the look-up of a
    // row and the click too: the row is looked up afresh for each try, and
    // a click that chose another conversation is made again.
    return waitFor([&] {
        const int row = rowOf(table, dialogId);
        if (row < 0) {
            return false;
        }
        const QModelIndex index = table->model()->index(row, 0);
        table->scrollTo(index);
        const QPoint at = table->visualRect(index).center();
        // After scrolling, the row's rectangle may not match the layout yet. Only when the point
        // leads back to the same index is it clicked; otherwise the next round looks the row up
        // again.
        if (table->indexAt(at) != index) {
            return false;
        }
        click(table->viewport(), at);
        // A click gets three seconds to take effect. If another conversation opened instead, this
        // gives false and the outer wait repeats the whole step.
        return waitFor(shown, std::chrono::seconds(3));
    });
}

TqRichMediaBubble* TqFlowTest::shownArticleTitled(const QString& title) {
    QWidget* main = mainWindow()->window();
    // The bubble must have its picture button and the exact title, and settledAs makes sure that
    // it outlasts the pending events, as the message list may replace its bubbles while messages
    // load.
    return settledAs<TqRichMediaBubble>([&]() -> TqRichMediaBubble* {
        for (auto* bubble : main->findChildren<TqRichMediaBubble*>()) {
            if (bubble->isVisible() && bubble->btnMediaImage() != nullptr &&
                bubble->lblTitle() != nullptr && bubble->lblTitle()->text() == title) {
                return bubble;
            }
        }
        return nullptr;
    });
}

// Waits until the message's bubble holds at least the given number of picture views and returns
// the leftmost. The number must be at least 1: with 0 an empty view would pass the test, and there
// would be no element to return.
QWidget* TqFlowTest::shownFirstPictureOf(const std::string& clientRecordId, int pictures) {
    QWidget* first = nullptr;
    waitFor([&] {
        for (auto* bubble : mainWindow()->window()->findChildren<TqPictureBubble*>()) {
            const auto row = bubble->uiModelMsg();
            if (!bubble->isVisible() || !row || !row->userMsg ||
                row->userMsg->clientRecordId != clientRecordId ||
                bubble->ninePictureView() == nullptr) {
                continue;
            }
            // Only direct children count, so that widgets inside a picture's view are not taken
            // for further pictures. With views at x 4, 88 and 172 the one at 4 is chosen; where
            // several share the smallest x, the first in child order is.
            const auto views = bubble->ninePictureView()->findChildren<QWidget*>(
                QString(), Qt::FindDirectChildrenOnly);
            if (views.size() >= pictures) {
                first = *std::min_element(views.begin(), views.end(),
                                          [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
                return true;
            }
        }
        return false;
    });
    return first;
}

// The picker's dialog is looked for among the descendants of the top-level windows, so it is found
// through the window that is its parent. The controller is returned, which stays usable only as
// long as the picker is open.
TqGroupCreateWindowController* TqFlowTest::shownPicker() {
    TqGroupCreateWindowController* found = nullptr;
    waitFor([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            for (auto* dialog : widget->findChildren<TqGroupCreateDialog*>()) {
                if (dialog->isVisible() && dialog->controller() != nullptr) {
                    found = dialog->controller();
                }
            }
        }
        return found != nullptr;
    });
    return found;
}

bool TqFlowTest::pickerGone() {
    return waitFor([] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            for (auto* dialog : widget->findChildren<TqGroupCreateDialog*>()) {
                if (dialog->isVisible()) {
                    return false;
                }
            }
        }
        return true;
    });
}

// The row's rectangle is read after scrolling and draining, because it refers to the viewport and
// changes as the list moves.
void TqFlowTest::clickPickerListRow(TqTableView* table, int row) {
    table->scrollRowToVisible(row);
    tqUiDrain();
    const QRect rect = table->rectOfRow(row);
    click(table->viewport(), QPoint(rect.left() + 100, rect.center().y()));
    tqUiDrain();
}

// Waits for the contact to be listed, then clicks its row. True means that the click was made, not
// that the contact was chosen; the caller checks the picker's chosen list for that.
// pickConversation works the same way on the forward list.
bool TqFlowTest::pickContact(TqGroupCreateWindowController& picker, const std::string& userUniId) {
    TqGroupCreateContactViewController* list = picker.contactViewController();
    int row = -1;
    if (list == nullptr || !waitFor([&] {
            const auto& rows = list->contactArray();
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (rows[i].baseCard.contactUniId == userUniId) {
                    row = static_cast<int>(i);
                }
            }
            return row >= 0;
        })) {
        return false;
    }
    clickPickerListRow(list->contactTableView(), row);
    return true;
}

bool TqFlowTest::pickConversation(TqGroupCreateWindowController& picker,
                                  const std::string& dialogId) {
    TqGroupCreateForwardViewController* list = picker.forwardViewController();
    int row = -1;
    if (list == nullptr || !waitFor([&] {
            const auto& rows = list->contactArray();
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (rows[i].cvs.dialogId == dialogId) {
                    row = static_cast<int>(i);
                }
            }
            return row >= 0;
        })) {
        return false;
    }
    clickPickerListRow(list->contactTableView(), row);
    return true;
}

// The node serves as a search key with nothing but its id filled in. The result is null while the
// tree does not hold that id, for instance before its department's members have loaded.
TqGroupCreateOrgItem* TqFlowTest::pickerOrgItem(TqGroupCreateWindowController& picker,
                                                std::int64_t structId) {
    TqGroupCreateOrgViewController& outline = *picker.orgViewController();
    TqModelOrgStruct node;
    node.structId = structId;
    return outline.findOrgStruct(node, outline.rootItem());
}

// Returns the id of the first child of the wanted kind, a department or a person, below the given
// parent, or -1. A parentId of 0 means the root. It reads what the tree holds at the moment and
// does not wait, so a department is opened with openPickerDepartment first. Children whose
// selectType is 3 are passed over.
std::int64_t TqFlowTest::pickerFirstBelow(TqGroupCreateWindowController& picker,
                                          std::int64_t parentId, bool department) {
    TqGroupCreateOrgItem* owner =
        parentId == 0 ? picker.orgViewController()->rootItem() : pickerOrgItem(picker, parentId);
    if (owner == nullptr) {
        return -1;
    }
    for (const auto& child : owner->children()) {
        if (child.isDepartment() == department && child.selectType != 3) {
            return child.orgStruct().structId;
        }
    }
    return -1;
}

QRect TqFlowTest::pickerOrgRow(TqGroupCreateWindowController& picker, std::int64_t structId) {
    TqGroupCreateOrgViewController& outline = *picker.orgViewController();
    TqOutlineView* view = outline.orgOutlineView();
    const auto rect = [&] {
        return view->visualRect(outline.model().indexOf(pickerOrgItem(picker, structId)));
    };
    // The view lays its rows out later.
    EXPECT_TRUE(waitFor([&] {
        view->scrollTo(outline.model().indexOf(pickerOrgItem(picker, structId)),
                       QAbstractItemView::PositionAtCenter);
        // The row must lie wholly inside the viewport. An index that has no row on screen yet
        // gives a null rectangle, which QRect never counts as contained, so the wait goes on and
        // scrolls again.
        return view->viewport()->rect().contains(rect());
    })) << structId;
    tqUiDrain();
    // Computed anew after the drain, in case the pending events moved the rows.
    return rect();
}

void TqFlowTest::clickPickerOrgRow(TqGroupCreateWindowController& picker, std::int64_t structId) {
    const QRect rect = pickerOrgRow(picker, structId);
    click(picker.orgViewController()->orgOutlineView()->viewport(),
          QPoint(rect.left() + 60, rect.center().y()));
}

// Clicks the department's row and waits until it is expanded and has children, as the members come
// from the server. The item is looked up in each check because a reload may replace the tree's
// items. The quiet wait at the end lets later answers arrive before the caller reads rows.
bool TqFlowTest::openPickerDepartment(TqGroupCreateWindowController& picker,
                                      std::int64_t structId) {
    clickPickerOrgRow(picker, structId);
    TqGroupCreateOrgViewController& outline = *picker.orgViewController();
    const bool opened = waitFor([&] {
        TqGroupCreateOrgItem* item = pickerOrgItem(picker, structId);
        return item != nullptr &&
               outline.orgOutlineView()->isExpanded(outline.model().indexOf(item)) &&
               item->childCount() > 0;
    });
    waitServerQuiet();
    return opened;
}

TqGroupManagerViewController* TqFlowTest::openGroupSettings(TqGroupChatViewController* pane) {
    click(pane->settingsBtn());
    TqGroupManagerViewController* panel = nullptr;
    const bool shown = waitFor([&] {
        panel = dynamic_cast<TqGroupManagerViewController*>(pane->managerPanel());
        // An existing panel is not enough: it must know the user's own membership and be on screen
        // before its controls are of use.
        if (panel == nullptr || !panel->hasOwnMember() || !panel->view()->isVisible()) {
            return false;
        }
        const QWidget* view = panel->view();
        // The panel slides in, and clicks would miss its moving controls. It has arrived when its
        // right edge meets the parent's: QRect::right is left plus width minus 1, so a panel 300
        // wide in a parent 800 wide ends at x 500 with a right edge of 799.
        return view->parentWidget() != nullptr &&
               view->geometry().right() == view->parentWidget()->width() - 1;
    });
    return shown ? panel : nullptr;
}

// Scrolls the control into view, as a click goes to a point that has to be visible, and afterwards
// waits until no switch in the panel is still sliding, so that a picture or the next click meets
// the final state.
void TqFlowTest::pressInSettings(TqGroupManagerViewController* panel, QWidget* control) {
    if (auto* scroll = panel->view()->findChild<QScrollArea*>()) {
        scroll->ensureWidgetVisible(control);
        tqUiDrain();
    }
    click(control);
    waitFor([&] {
        for (auto* each : panel->view()->findChildren<TqKitSwitch*>()) {
            if (each->isSliding()) {
                return false;
            }
        }
        return true;
    });
}

// Counts up and puts the number before the name, so that the files sort in the order of the tour:
// with stops_ at 2, "chat" becomes "03-chat". The name is recorded for printStops with its
// extension but returned without it, as shoot adds its own.
QString TqFlowTest::nextStop(const char* name) {
    char number[8];
    std::snprintf(number, sizeof number, "%02d-", ++stops_);
    const QString shot = QString::fromLatin1(number) + QString::fromUtf8(name);
    saved_.push_back(shot + QStringLiteral(".png"));
    return shot;
}

void TqFlowTest::stop(QWidget* widget, const char* name) { shoot(widget, nextStop(name)); }

void TqFlowTest::stopMain(const char* name) { stop(mainWindow()->window(), name); }

// Reads the whole screen instead of rendering one widget, so several windows appear together as
// they lie over each other.
void TqFlowTest::stopScreen(const char* name) {
    const QString shot = nextStop(name);
    tqUiDrain();
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        QString::fromStdString((folder_ / (shot.toStdString() + ".png")).string()));
}

void TqFlowTest::printStops(const char* tour) const {
    std::printf("the %s's stops:\n", tour);
    for (const QString& name : saved_) {
        std::printf("  %s\n", name.toUtf8().constData());
    }
    // Flushed at once, so that the list is not held back in the buffer if the test process ends
    // abnormally later.
    std::fflush(stdout);
}

std::shared_ptr<LocalOrganization> TqFlowTest::localOrganisation(const char* domain) {
    return TqBuzManager::share().organizationMgr().getLocalOrganizaton(domain);
}

// Brings the organisation forward by clicking its tab, as a user does, and waits until the main
// window names it as current. The main window and the organisation's tab must exist; if it is
// already in front, nothing is clicked.
void TqFlowTest::showOrganisation(const char* domain) {
    if (mainWindow()->currentOrgKey() == std::string(domain)) {
        return;
    }
    auto* tabs = shownAs<TqPlatformTabView>("platformTabView");
    ASSERT_NE(tabs, nullptr);
    const int index = tabs->indexOfTabWithOrg(localOrganisation(domain));
    ASSERT_GE(index, 0);
    click(tabs->tabsArray()[static_cast<std::size_t>(index)]);
    ASSERT_TRUE(waitFor([domain] { return mainWindow()->currentOrgKey() == std::string(domain); }));
}

QWidget* TqFlowTest::moduleButton(const char* identifier) {
    MainTabController* column = mainWindow()->tabController();
    TqTabItem* item =
        column != nullptr
            ? column->tabViewController()->findTabByIdentifier(QString::fromLatin1(identifier))
            : nullptr;
    return item != nullptr ? item->tabView() : nullptr;
}

// Sends the characters as key events that carry text and no key code, because QTest::keyClicks
// would reduce them to Latin-1. One pair of events goes out per UTF-16 unit, so a character
// outside the basic plane arrives as two halves. The field gets the focus but no click, and its
// present text stays.
void TqFlowTest::typeWide(QWidget* field, const QString& text) {
    field->setFocus(Qt::MouseFocusReason);
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &release);
    }
    tqUiDrain();
}

// Finds a tool button of the pane that shows the given dialog. Other panes may have buttons of the
// same name, so the search starts at the message list whose model holds that dialog and climbs
// through its parents until one contains a visible button of that name.
TqKitButton* TqFlowTest::paneTool(const std::string& dialogId, const char* name) {
    TqMainWindowController* main = mainWindow();
    if (main == nullptr) {
        return nullptr;
    }
    for (auto* list : main->window()->findChildren<TqMessageListView*>()) {
        const auto* binding = dynamic_cast<TqChatMessageListBinding*>(list->rowSource());
        if (!list->isVisible() || binding == nullptr || binding->model() == nullptr ||
            binding->model()->conversation() == nullptr ||
            binding->model()->conversation()->conversationModel.dialogId != dialogId) {
            continue;
        }
        for (QWidget* pane = list->parentWidget(); pane != nullptr; pane = pane->parentWidget()) {
            if (auto* tool = pane->findChild<TqKitButton*>(QString::fromLatin1(name));
                tool != nullptr && tool->isVisible()) {
                return tool;
            }
        }
    }
    return nullptr;
}

// Logs a second user in through a separate process that uses the same server state and stays until
// TearDown kills it. Error output is merged in, so that a failed login's reason appears in the
// failure text.
bool TqFlowTest::startPeerClient(const QString& mobile, const char* domain) {
    peerClient_.setProcessChannelMode(QProcess::MergedChannels);
    peerClient_.start(
        QString::fromUtf8(TqDevServerProcess::executable()),
        {QStringLiteral("try-login"), QStringLiteral("--state-dir"),
         QString::fromStdString(server().stateDir().string()), QStringLiteral("--mobile"), mobile,
         QStringLiteral("--domain"), QString::fromUtf8(domain), QStringLiteral("--stay")});
    const bool staying = waitFor([&] {
        // Output arrives in pieces that can cut the awaited line in two, so the pieces are
        // collected and the whole text is searched.
        peerClientOutput_ += peerClient_.readAll();
        return peerClientOutput_.contains("Staying logged in");
    });
    if (!staying) {
        ADD_FAILURE() << "the second client: " << peerClientOutput_.toStdString();
    }
    return staying;
}

bool TqFlowTest::editOnCard(TqBizcardWindowController& card, int pencil, int field,
                            const QString& text) {
    QWidget* button = card.getButtonByTag(pencil);
    if (button == nullptr) {
        return false;
    }
    card.scrollView()->ensureWidgetVisible(button);
    tqUiDrain();
    click(button);
    // Fetched after the click on the pencil, since that click is what brings up the editor.
    auto* editor = qobject_cast<QPlainTextEdit*>(card.getButtonByTag(field));
    if (editor == nullptr) {
        return false;
    }
    // The click beside the field below takes the focus away from the editor, which ends the edit.
    // True means that these steps were made; whether the server took the new text is for the
    // caller to check.
    replaceText(editor, text);
    // The card's background, right of the name.
    click(card.window(), QPoint(card.window()->width() - 20, 12));
    return true;
}

// Compares the class name as text, and the callers read title and url as properties, so the tests
// need none of the web engine's headers. A subclass with its own meta-object would not match.
QWidget* TqFlowTest::browserPageView(QWidget* browser) {
    for (auto* child : browser->findChildren<QWidget*>()) {
        if (qstrcmp(child->metaObject()->className(), "QWebEngineView") == 0) {
            return child;
        }
    }
    return nullptr;
}

// A page's title can be set before anything is painted, so this looks at the pixels: no spinner
// may be visible, and some pixel between rows 60 and 239 must be darker than mid-grey. Black text
// with a grey value of 0 passes, a blank white page at 255 does not, and neither does a window of
// 60 rows or fewer.
bool TqFlowTest::browserPageDrawn(QWidget* browser) {
    for (auto* spinner : browser->findChildren<TqKitActivityIndicator*>()) {
        if (spinner->isVisible()) {
            return false;
        }
    }
    const QImage shot = browser->grab().toImage();
    for (int y = 60; y < std::min(shot.height(), 240); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (qGray(shot.pixel(x, y)) < 128) {
                return true;
            }
        }
    }
    return false;
}

// The window is looked up in each check, as it may open only during the wait. After a timeout the
// result is whatever the last look at the window gave.
QWidget* TqFlowTest::browserShowingPage(const QString& title) {
    QWidget* browser = nullptr;
    waitFor([&] {
        browser = shown("browserWindow");
        QWidget* view = browser != nullptr ? browserPageView(browser) : nullptr;
        return view != nullptr && view->property("title").toString() == title &&
               browserPageDrawn(browser);
    });
    return browser;
}

// For pages that add something to their title while they run, such as the demo page whose answers
// browserDemoAnswers reads from there.
QWidget* TqFlowTest::browserShowingPageStarting(const QString& title) {
    QWidget* browser = nullptr;
    waitFor([&] {
        browser = shown("browserWindow");
        QWidget* view = browser != nullptr ? browserPageView(browser) : nullptr;
        return view != nullptr && view->property("title").toString().startsWith(title) &&
               browserPageDrawn(browser);
    });
    return browser;
}

// The demo page reports its results in its title, as a fixed name followed by JSON. Until that
// JSON parses and holds the three expected answers a discarded value is returned, so a caller can
// ask again: a title with just "config" in it counts as not finished. The last argument of parse
// turns exceptions off, so half-written text is discarded too.
nlohmann::ordered_json TqFlowTest::browserDemoAnswers(QWidget* browser) {
    QWidget* view = browser != nullptr ? browserPageView(browser) : nullptr;
    const QString title = view != nullptr ? view->property("title").toString() : QString();
    const QString name = QStringLiteral("示例网页应用 ");
    if (!title.startsWith(name)) {
        return nlohmann::ordered_json::value_t::discarded;
    }
    auto answers =
        nlohmann::ordered_json::parse(title.mid(name.size()).toStdString(), nullptr, false);
    for (const char* question : {"config", "getDeviceInfo", "HeaderImage"}) {
        if (!answers.is_object() || !answers.contains(question)) {
            return nlohmann::ordered_json::value_t::discarded;
        }
    }
    return answers;
}

QUrl TqFlowTest::browserPageUrl(QWidget* browser) {
    QWidget* view = browserPageView(browser);
    return view != nullptr ? view->property("url").toUrl() : QUrl();
}

// The placeholder "%@" stands for all the windows that the search found, so their titles come back
// one per line. The text is empty if xdotool is not there or finds nothing. This blocks without
// running the event loop, which suits windows of another process.
QString TqFlowTest::windowNamesOf(pid_t pid) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                   QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                   QStringLiteral("."), QStringLiteral("getwindowname"), QStringLiteral("%@")});
    xdotool.waitForFinished(10000);
    return QString::fromUtf8(xdotool.readAllStandardOutput());
}

TqChatInputTextView* TqFlowTest::shownInput() {
    TqMainWindowController* main = mainWindow();
    if (main == nullptr) {
        return nullptr;
    }
    for (auto* input : main->window()->findChildren<TqChatInputTextView*>()) {
        if (input->isVisible()) {
            return input;
        }
    }
    return nullptr;
}

bool TqFlowTest::forwardThroughPicker(const std::string& dialogId, const char* stopName) {
    TqGroupCreateWindowController* picker = shownPicker();
    if (picker == nullptr) {
        ADD_FAILURE() << "the forward opened no picker";
        return false;
    }
    // The pick returns as soon as its click is made, so the chosen list is awaited before the
    // picture and the OK button. One entry exactly is expected, so the picker must come up with
    // nothing chosen.
    if (!pickConversation(*picker, dialogId) ||
        !waitFor([&] { return picker->chosenList().size() == 1; })) {
        ADD_FAILURE() << "the picker never chose " << dialogId;
        return false;
    }
    stop(picker->dialog(), stopName);
    click(picker->createButton());
    // The picker is not used after OK, as the click may have destroyed it; pickerGone searches the
    // windows afresh instead.
    if (!pickerGone()) {
        ADD_FAILURE() << "the picker stayed after OK";
        return false;
    }
    return true;
}

// Clears the screen between parts of a tour. Without a main window the pointer is null, and every
// visible window is closed.
void TqFlowTest::closeWindowsBesideMain() {
    QWidget* main = mainWindow() != nullptr ? mainWindow()->window() : nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != main && top->isVisible() && top->isWindow()) {
            top->close();
        }
    }
    tqUiDrain();
}

bool TqFlowTest::xdotoolRun(const QStringList& arguments) {
    return runTool(QStringLiteral("xdotool"), arguments) == 0;
}
