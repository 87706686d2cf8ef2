#pragma once

#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtCore/QProcess>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListView>
#include <QtWidgets/QWidget>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

#include "App/TqApplicationLaunch.h"
#include "UI/Main/TqMainWindowController.h"
#include "UI/NSUIControl/TqViewController.h"
#include "devserver/testing/TqDevServerProcess.h"

class AccountLoginViewController;
class LocalOrganization;
class TqBizcardWindowController;
class TqKitButton;
class LoginWindowController;
class TqAlert;
class TqBaseChatViewController;
class TqRichMediaBubble;
class TqChatInputTextView;
class TqMainWindowController;
class TqGroupChatViewController;
class TqGroupCreateOrgItem;
class TqGroupCreateWindowController;
class TqGroupManagerViewController;
class TqTableView;

// The demo organisations' names as the windows show them.
inline const QString kAlphaName = QStringLiteral("阿尔法科技");
inline const QString kBetaName = QStringLiteral("贝塔贸易");

// One flow of the application against a dev server of its own: the
// server's client.json values given to the client as `make run` gives
// them, the application started through its own launch, its widgets found
// by object name. Screenshots and the server's log go to
// <build>/screenshots/<flow>/ and stay after the run, failed or not.
class TqFlowTest : public ::testing::Test {
protected:
    static constexpr std::chrono::seconds kWait{30};

    void SetUp() override;
    void TearDown() override;

    // Names the screenshot folder and empties it; starts the server.
    void startServer(const std::string& flow);
    // The application's launch with these arguments (a sign-out's new login
    // starts the real program).
    void launch(const std::vector<std::string>& arguments = {});

    // The first shown widget of that object name in any shown window.
    QWidget* shown(const char* name) const;
    template <class T>
    T* shownAs(const char* name) const {
        return qobject_cast<T*>(shown(name));
    }
    // Runs the application until `done` holds; false at the time-out.
    static bool waitFor(const std::function<bool()>& done,
                        std::chrono::milliseconds timeout = kWait);
    // Waits for a shown widget of that name; null at the time-out.
    QWidget* waitShown(const char* name, std::chrono::milliseconds timeout = kWait);
    // The widget `find` answers once it outlives a turn of the event loop.
    // A list makes its cells anew when their rows move or change size and
    // deletes the old ones on the loop's next turn, so a cell found before
    // the application runs may be gone after it: find one this way, use it
    // before the application runs again. Null at the time-out.
    static QWidget* settled(const std::function<QWidget*()>& find,
                            std::chrono::milliseconds timeout = kWait);
    template <class T, class Find>
    static T* settledAs(const Find& find, std::chrono::milliseconds timeout = kWait) {
        return static_cast<T*>(settled([&]() -> QWidget* { return find(); }, timeout));
    }
    // Waits until the server's log holds `text`.
    bool waitLog(const std::string& text, std::chrono::milliseconds timeout = kWait) const;

    // Waits until the server's log has not grown for two seconds (the
    // logins' start-up requests and synchronisation are through).
    void waitServerQuiet();

    // Input through the window system's road (the pointer's implicit grab,
    // focus, key events to the focus widget).
    static void click(QWidget* widget);
    static void click(QWidget* widget, QPoint local);
    static void type(QWidget* field, const QString& text);
    static void replaceText(QWidget* field, const QString& text);

    // Saves the widget's window (or the widget) as <flow>/<name>.png;
    // answers the path.
    QString shoot(QWidget* widget, const QString& name) const;
    // The text's UTF-8 in base64, as the server stores a message body.
    static std::string base64Of(const QString& text);
    // The file's bytes; empty when it cannot be read.
    static QByteArray fileBytes(const QString& path);

    // Types the number into the password pane and waits for the directory's
    // list of its organisations; answers the rows' titles as the list shows
    // them.
    QStringList typeNumber(const QString& number);
    // Drops the organisation list (saved as `shot`) and clicks the row whose
    // title starts with `name`.
    void chooseOrganisation(const QString& name, const QString& shot);
    // Types the password and clicks the login button.
    void login(const QString& password);
    // 13800000001 logs in with the right password: answers once the main
    // window shows both organisations' tabs.
    bool loginTwoOrganisations();
    // 13800000001 into alpha alone: answers once the conversation list
    // holds every one of `dialogIds` and the server is quiet.
    bool loginAlphaListing(const std::vector<std::string>& dialogIds);
    // From the main window with one organisation: the other one chosen in
    // the switch window and logged in with the right password; answers
    // once its tab shows too.
    bool loginSecondOrganisation();
    // What a failed wait saw: the windows on screen, the texts of the login
    // window's labels and the server's last log lines.
    std::string seen() const;

    // The delegate's windows.
    static LoginWindowController* loginWindow();
    static AccountLoginViewController* accountPane();
    static TqMainWindowController* mainWindow();
    static bool mainWindowShown();
    // The alert on screen, if one is.
    static TqAlert* shownAlert();
    // The shown organisation's conversation list; null while none is shown.
    static QListView* conversationTable();
    // The row of that conversation in the list, -1 when it is not listed.
    static int rowOf(QListView* table, const std::string& dialogId);

    // The real program run as a second launch with this profile; answers
    // its exit code (-1: did not end in time).
    int runProgram(const QStringList& arguments, std::chrono::milliseconds timeout = kWait);

    // The processes of the real program with this profile's runtime folder
    // (this process aside).
    static std::vector<pid_t> programProcesses();
    // Runs `program` with `arguments` to its end, the application running
    // meanwhile; answers its exit code (-1: did not end in time).
    static int runTool(const QString& program, const QStringList& arguments,
                       std::chrono::milliseconds timeout = kWait);
    // Runs the Qt loop as the program does (QApplication::exec) after
    // `first` was run from it, until the application quits; false when it
    // did not within `timeout`.
    static bool runApplicationLoop(const std::function<void()>& first,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(60));

    // The chat tab's shown pane in the organisation `domain` (null: none),
    // the dialog it shows ("" for none), and a conversation of its list
    // clicked: answers once the row listed and its pane shows.
    static TqBaseChatViewController* shownPaneOf(const char* domain);
    static std::string shownDialogOf(const char* domain);
    static bool clickConversation(const char* domain, const std::string& dialogId);
    // The article bubble of that title shown in the main window, once it
    // outlives a turn of the loop; null at the time-out.
    TqRichMediaBubble* shownArticleTitled(const QString& title);

    // The first picture (the leftmost view of the grid) of the picture
    // message `clientRecordId` shown in the main window once its bubble
    // shows at least `pictures` of them; null at the time-out.
    static QWidget* shownFirstPictureOf(const std::string& clientRecordId, int pictures = 2);

    // The member picker, a sheet of whichever window opened it: its
    // controller once its window is up (null at the time-out), and whether
    // none is shown any more.
    static TqGroupCreateWindowController* shownPicker();
    static bool pickerGone();
    // Clicks the person's row of the picker's contacts tab, or the
    // conversation's row of its forward list; false when it never listed.
    static bool pickContact(TqGroupCreateWindowController& picker, const std::string& userUniId);
    static bool pickConversation(TqGroupCreateWindowController& picker,
                                 const std::string& dialogId);
    // A row of one of the picker's lists clicked where its name is, once
    // scrolled into view.
    static void clickPickerListRow(TqTableView* table, int row);
    // The picker's organisation tab: a row by its struct id, the first
    // department (or member) below `parentId` (0: the top level; -1 when
    // none), the row scrolled wholly into view, a click on it, and a
    // department clicked open until its rows came.
    static TqGroupCreateOrgItem* pickerOrgItem(TqGroupCreateWindowController& picker,
                                               std::int64_t structId);
    static std::int64_t pickerFirstBelow(TqGroupCreateWindowController& picker,
                                         std::int64_t parentId, bool department);
    static QRect pickerOrgRow(TqGroupCreateWindowController& picker, std::int64_t structId);
    static void clickPickerOrgRow(TqGroupCreateWindowController& picker, std::int64_t structId);
    bool openPickerDepartment(TqGroupCreateWindowController& picker, std::int64_t structId);

    // The group pane's settings panel opened; answered once its own member
    // came and it rests at the pane's right edge (null at the time-out).
    static TqGroupManagerViewController* openGroupSettings(TqGroupChatViewController* pane);
    // Clicks a control of the panel, scrolled into its view first (the
    // panel is taller than a small pane), and waits for its switches' knobs
    // at rest.
    static void pressInSettings(TqGroupManagerViewController* panel, QWidget* control);

    // The tours' numbered screenshots (NN-name.png, numbered in the order
    // taken): the widget's window (or the widget), the main window, or the
    // whole display (the windows of other processes, the capture's panels);
    // printStops lists them at the end of a tour.
    void stop(QWidget* widget, const char* name);
    void stopMain(const char* name);
    void stopScreen(const char* name);
    void printStops(const char* tour) const;

    // The organisation of that domain as the business layer holds it.
    static std::shared_ptr<LocalOrganization> localOrganisation(const char* domain);
    // Its tab chosen in the main window's organisation strip.
    void showOrganisation(const char* domain);
    // The module column's button of that module, and the module of the
    // shown organisation opened by it (null at the time-out).
    static QWidget* moduleButton(const char* identifier);
    template <class Module>
    static Module* openModule(const char* domain, const char* identifier) {
        click(moduleButton(identifier));
        Module* module = nullptr;
        waitFor([&] {
            module = dynamic_cast<Module*>(mainWindow()->moduleOf(domain, identifier));
            return module != nullptr && module->view()->isVisible();
        });
        return module;
    }
    // Types text that has no key of its own (CJK): key events carrying it.
    static void typeWide(QWidget* field, const QString& text);
    // The tool of that name of the conversation's pane, once that pane
    // shows its messages (null while it does not).
    static TqKitButton* paneTool(const std::string& dialogId, const char* name);

    // A second user logged in through the server's own test client (online
    // to the others), which stays connected until the flow ends.
    bool startPeerClient(const QString& mobile, const char* domain);

    // A pencil of the card clicked, the text typed into the editor it
    // opened, and editing ended by a click on the card's background.
    static bool editOnCard(TqBizcardWindowController& card, int pencil, int field,
                           const QString& text);

    // The in-app browser (a module of its own, which this process does not
    // link): its window once its page shows `title`, loaded and drawn (null
    // at the time-out), and the address the page shows.
    QWidget* browserShowingPage(const QString& title);
    static QUrl browserPageUrl(QWidget* browser);
    // Its page view, reached by class name; whether the page below the tool
    // bar shows something dark (its text), the load's spinner gone.
    static QWidget* browserPageView(QWidget* browser);
    static bool browserPageDrawn(QWidget* browser);

    // The same once the title begins with `title` (a page that adds to its
    // title as it goes).
    QWidget* browserShowingPageStarting(const QString& title);
    // The dev server's demo web application's answers as its title gives
    // them (its name, a blank and a JSON object by question); discarded
    // until all three came.
    static nlohmann::ordered_json browserDemoAnswers(QWidget* browser);

    // The names of the visible windows of a process on this display.
    static QString windowNamesOf(pid_t pid);

    // The input of the shown conversation's pane (null: none shows).
    static TqChatInputTextView* shownInput();

    // The picker a forward opened: the conversation chosen (the picker
    // saved as the stop `stopName`), OK clicked; false when the picker never
    // came, never listed the conversation or stayed.
    bool forwardThroughPicker(const std::string& dialogId, const char* stopName);

    // Every window of the application but the main window closed (what an
    // earlier step left open).
    static void closeWindowsBesideMain();

    // xdotool run with the arguments, the application running meanwhile
    // (input through the window system, to whichever window the pointer or
    // focus is on); false when it failed.
    static bool xdotoolRun(const QStringList& arguments);

    TqDevServerProcess& server() { return *server_; }
    nlohmann::ordered_json api(const std::string& method, const std::string& path,
                               const nlohmann::ordered_json& body = nullptr);

    std::filesystem::path folder_;
    std::unique_ptr<TqDevServerProcess> server_;
    std::unique_ptr<TqApplicationLaunch> launch_;
    int stops_ = 0;
    std::vector<QString> saved_;
    QProcess peerClient_;
    QByteArray peerClientOutput_;

private:
    // The next stop's file name (without .png), numbered and listed.
    QString nextStop(const char* name);
};
