// The tour of the client's windows: one run of the application against the
// dev server, leaving a numbered screenshot of each stop (NN-name.png in
// the flow's screenshot folder, listed at the end) for review: the login
// window (password and QR code panes, the organisation list), the main
// window with one and both organisations, the search popup, the chat
// history window, the picture viewer, the browser, screen capture, the
// card popup, the settings window and the logout. Each chapter starts from
// the main window alone on a conversation of its own choice, so that none
// depends on how the one before it ended. Each action of a peer is made
// through the server's control API and checked there first; each action
// of the client that reaches the server is read back there. It runs with
// the other flows and as a chapter of the whole tour.

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Controls/TqKitButton.h"
#include "UI/Cards/TqBizcardDetailInfoWindowController.h"
#include "UI/Cards/TqBizcardEditRules.h"
#include "UI/Cards/TqBizcardRules.h"
#include "UI/Cards/TqBizcardWindowController.h"
#include "UI/Cards/TqPictureTaker.h"
#include "UI/Chat/Bubble/TqBubbleView.h"
#include "UI/Chat/Bubble/TqRichMediaBubble.h"
#include "UI/Chat/Table/TqChatMessageView.h"
#include "UI/Chat/Table/TqMessageListView.h"
#include "UI/ChatHistory/TqChatDocViewController.h"
#include "UI/ChatHistory/TqChatHistoryLocateViewController.h"
#include "UI/ChatHistory/TqChatHistoryMessageTable.h"
#include "UI/ChatHistory/TqChatHistorySearchViewController.h"
#include "UI/ChatHistory/TqChatHistoryWindowController.h"
#include "UI/ChatHistory/TqChatImageViewController.h"
#include "UI/Contacts/TqContactsViewController.h"
#include "UI/Contacts/TqSearchView.h"
#include "UI/Contacts/TqSubContactViewController.h"
#include "UI/Conversation/TqBaseChatViewController.h"
#include "UI/Conversation/TqChatDetailViewController.h"
#include "UI/Conversation/TqChatInputTextView.h"
#include "UI/Conversation/TqConversionViewController.h"
#include "UI/Conversation/TqMsgSelectToolsViewController.h"
#include "UI/ImageViewer/TqImageViewWindowController.h"
#include "UI/ImageViewer/TqImageViewerPercentView.h"
#include "UI/LoginView/LoginViewController.h"
#include "UI/LoginView/LoginWindowController.h"
#include "UI/LoginView/QRLoginViewController.h"
#include "UI/LoginView/TqComboBoxView.h"
#include "UI/Main/MainTabController.h"
#include "UI/Main/TqMainWindowController.h"
#include "UI/NSUIControl/TqAlert.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqSearchInnerTextField.h"
#include "UI/NSUIControl/TqSearchTextField.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "UI/ScreenCapture/TqCaptureDrawingLayer.h"
#include "UI/ScreenCapture/TqCaptureManager.h"
#include "UI/ScreenCapture/TqCaptureToolBar.h"
#include "UI/ScreenCapture/TqCaptureView.h"
#include "UI/ScreenCapture/TqCaptureWindowController.h"
#include "UI/Search/TqFTSAdapter.h"
#include "UI/Search/TqFTSResultViewController.h"
#include "UI/Search/TqFTSSplitView.h"
#include "UI/Settings/TqSettingsWindowController.h"
#include "e2e/flows/TqFlowFixture.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// The ids below end in one of these two domains. The same strings go into the domain field of
// control API requests and name the organisation to showOrganisation and openModule, so a chapter
// picks its organisation by one value throughout.
constexpr const char* kClientTourAlpha = "alpha.tuqora.test";
constexpr const char* kClientTourBeta = "beta.tuqora.test";
// The signed-in user as a peer addresses them: a message posted from 20002 with this as its
// dialogId is read back from the dialog 20001:20002.
constexpr const char* kClientTourSelf = "u20001@alpha.tuqora.test";
// 李娜, 王芳 (a contact of the user's), the group 研发部 of the three, and
// alice of beta (her card has a summary).
constexpr const char* kClientTourLiNa = "u20002@alpha.tuqora.test";
constexpr const char* kClientTourWangFang = "u20003@alpha.tuqora.test";
// Unlike the chat with 李娜, the group has one name for both directions: messages are posted to this
// id and looked up under it.
constexpr const char* kClientTourTeam = "Qun-5001@alpha.tuqora.test";
constexpr const char* kClientTourAlice = "u21004@beta.tuqora.test";
// The server's name of the user's chat with 李娜.
constexpr const char* kClientTourLiNaDialog = "20001:20002";

// Draws a plain picture with a lighter block in its middle and returns it encoded as PNG. The
// bytes are what the server is given, so the same array can later be compared with a file the
// client saved.
QByteArray clientTourPng(QSize size, const QColor& color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QPainter painter(&image);
    // For 600 x 400 the block starts at (150, 133) and measures 300 x 133.
    painter.fillRect(
        QRect(size.width() / 4, size.height() / 3, size.width() / 2, size.height() / 3),
        color.lighter(150));
    // The painter has to let go of the image before it is encoded below, so that the drawing is
    // complete when it is read.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The section of the popup's adapter holds a hit of that title.
bool clientTourHas(const TqFTSAdapter& adapter, const QString& section, const QString& title) {
    // A null list, meaning no such section, is taken as no hit.
    const auto* hits = adapter.hitsOf(section);
    if (hits == nullptr) {
        return false;
    }
    for (const auto& hit : *hits) {
        // The title is optional; a hit without one compares as an empty string and so does not
        // match a name.
        if (QString::fromStdString(hit.title.value_or("")) == title) {
            return true;
        }
    }
    return false;
}

// An absent section counts as 0, the same as an empty one, so callers can compare the number
// without a null test of their own.
std::size_t clientTourHits(const TqFTSAdapter& adapter, const QString& section) {
    const auto* hits = adapter.hitsOf(section);
    return hits != nullptr ? hits->size() : 0;
}

TqBizcardWindowController& clientTourCard() { return TqBizcardWindowController::instance(); }

// Visibility alone is not enough, because one card window serves one person after another: the
// card must also be on this user and already hold their data, or a wait could end on the card
// shown before.
bool clientTourCardShows(const std::string& userUniId) {
    auto& card = clientTourCard();
    return card.window() != nullptr && card.window()->isVisible() && card.dialogId() == userUniId &&
           card.bizcard().has_value();
}

// The stored value under `key` of a control answer, or "".
std::string clientTourText(const nlohmann::ordered_json& answer, const char* key) {
    // The checks run in this order because indexing a const JSON object by a missing key is
    // undefined. A missing or non-text value gives "", so a polling caller simply asks again.
    return answer.is_object() && answer.contains(key) && answer[key].is_string()
               ? answer[key].get<std::string>()
               : std::string();
}

}  // namespace

// The chapters are methods of one fixture and share one server and one running client. loginStops
// has to come first, since the others need the main window, and logoutStops last, since it ends
// the client. An ASSERT inside a helper returns from that helper alone, so callers test
// HasFatalFailure before going on.
class ClientTourFlowTest : public TqFlowTest {
protected:
    // cardStops replaces the picture taker's file chooser through a static setter, which outlives
    // the fixture. It is put back here because TearDown also runs when a chapter stops halfway.
    void TearDown() override {
        TqPictureTaker::setFileChooser({});
        TqFlowTest::TearDown();
    }

    // A chapter's start: the main window alone, alpha's chat tab on the
    // conversation.
    void startChapter(const std::string& dialogId) {
        // The order matters: windows left open are closed first, then the organisation and its
        // chat tab are brought forward, and only then can the conversation's row be clicked. A
        // failed ASSERT leaves this method but not the chapter that called it.
        closeWindowsBesideMain();
        showOrganisation(kClientTourAlpha);
        ASSERT_NE(
            (openModule<TqConversionViewController>(kClientTourAlpha, MainTabController::kChatTab)),
            nullptr);
        ASSERT_TRUE(clickConversation(kClientTourAlpha, dialogId)) << dialogId;
    }
    // A text into a conversation of alpha from one of its members.
    void says(std::int64_t from, const std::string& dialogId, int messageType, const QString& text,
              const std::string& clientRecordId) {
        // dialogId is written from the sender's side: the recipient's id with messageType 1 for a
        // chat of two, the group's id with messageType 2. The clientRecordId is chosen by the
        // caller, so that a chapter can find the very bubble of its message again, as cardStops
        // does with "tour-card".
        api("POST", "/messages",
            {{"domain", kClientTourAlpha},
             {"from", from},
             {"userMessage",
              {{"dialogId", dialogId},
               {"messageType", messageType},
               {"contentType", 0},
               {"message", TqFlowTest::base64Of(text)},
               {"clientRecordId", clientRecordId}}}});
    }
    // What the server holds of a dialog of alpha, as text (texts in base64).
    std::string storedIn(const std::string& dialog) {
        // The answer is returned as one compact string for substring searches. dump() without an
        // indent puts no space after a colon, and the search for "contentType":19 in cardStops
        // depends on that.
        return api("GET", std::string("/messages?domain=") + kClientTourAlpha + "&dialog=" + dialog)
            .dump();
    }
    bool stores(const std::string& dialog, const QString& text) {
        // The text must be the whole message: the base64 of a part is in general not a substring
        // of the base64 of the whole.
        return storedIn(dialog).find(TqFlowTest::base64Of(text)) != std::string::npos;
    }
    void storePicture(const std::string& id, const QByteArray& bytes) {
        // The caller chooses the id, so a message can name the picture as its attachment. Store
        // the picture before posting such a message, as viewerStops does, so that the client finds
        // it when it asks.
        api("POST", "/resources",
            {{"domain", kClientTourAlpha},
             {"resourceId", id},
             {"fileName", id + ".png"},
             {"mimeType", "image/png"},
             {"cipher", "plain"},
             {"content", bytes.toBase64().toStdString()}});
    }
    // Empties a search field and types the text into it.
    static void retype(TqSearchView* panel, const QString& text) {
        TqSearchInnerTextField* field = panel->searchField()->textField();
        // The cancelled search gets a drain of the event queue to take effect before the click
        // returns the focus and the new characters go in.
        panel->cancelSearch();
        tqUiDrain();
        click(field);
        typeWide(field, text);
    }
    static TqFTSResultViewController* popupOf(TqSearchView* panel) {
        // Gives null when the panel's result view is of another type or missing; callers assert on
        // it before use.
        return dynamic_cast<TqFTSResultViewController*>(panel->ftsResultView());
    }
    // The visible file dialog of any window.
    static QFileDialog* shownFileDialog() {
        // A dialog is found through the window it belongs to, since findChildren leaves out the
        // widget it is called on. With several visible the last one found wins, and a timeout
        // leaves the pointer null, which is why the result of waitFor is not looked at.
        QFileDialog* found = nullptr;
        waitFor([&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                for (auto* dialog : top->findChildren<QFileDialog*>()) {
                    if (dialog->isVisible()) {
                        found = dialog;
                    }
                }
            }
            return found != nullptr;
        });
        return found;
    }
    // The contacts module's contact list of the organisation.
    TqSubContactViewController* contactsPage(const char* domain);
    // A person's card opened from the contact list of the organisation.
    void openCardFromContacts(const char* domain, const std::string& userUniId);

    // The chapters return void because the ASSERT macros leave a function with a plain return and
    // do not compile in one that returns a value.
    void loginStops();
    void searchStops();
    void historyStops();
    void viewerStops();
    void browserStops();
    void captureStops();
    void cardStops();
    void settingsStops();
    void logoutStops();
};

// Takes the client from the login window to a main window with both organisations logged in. Later
// chapters build on both sessions: cardStops opens a card in beta, and logoutStops expects two
// logouts.
void ClientTourFlowTest::loginStops() {
    QWidget* window = waitShown("LoginWindow");
    ASSERT_NE(window, nullptr) << "no login window";
    ASSERT_NE(waitShown("userNameTextField"), nullptr);
    stop(window, "login-password");

    // The QR code pane shows the code the server issued.
    QWidget* toQrCode = waitShown("btnSwitchQrCode");
    ASSERT_NE(toQrCode, nullptr);
    click(toQrCode);
    ASSERT_NE(waitShown("QRLoginPane"), nullptr) << "no QR code pane";
    auto* qr = dynamic_cast<QRLoginViewController*>(
        loginWindow()->loginViewController()->qrViewController());
    ASSERT_NE(qr, nullptr);
    ASSERT_TRUE(waitFor([&] {
        // The pane may not have a code yet, so it is tested before it is dereferenced. The
        // server's list is fetched again on every poll, so a code issued while waiting is found as
        // well.
        if (!qr->shownCode()) {
            return false;
        }
        const auto issued = api("GET", "/qrcodes");
        for (const auto& code : issued["codes"]) {
            if (code.value("code", std::string()) == *qr->shownCode()) {
                return true;
            }
        }
        return false;
    })) << "the pane never showed a code the server issued";
    stop(window, "login-qrcode");
    click(qr->toPwdLogin());
    ASSERT_NE(waitShown("userNameTextField"), nullptr) << "the password pane never came back";

    // The number's organisations, the first one logged in, then the other
    // from the switch window.
    ASSERT_EQ(typeNumber(QStringLiteral("13800000001")), (QStringList{kAlphaName, kBetaName}));
    auto* combo = shownAs<TqComboBoxView>("orgComboBox");
    ASSERT_NE(combo, nullptr);
    click(combo->textField());
    ASSERT_TRUE(waitFor([&] { return combo->dragedWindow() && combo->dragedWindow()->isOpen(); }));
    // The organisation list opens in a window of its own, so the picture is taken of the window
    // around its table and not of the login window.
    stop(combo->dragedWindow()->tableView()->window(), "login-organisations");
    // The list is closed again before the password is entered in the window beneath it.
    combo->hidePopupWindow();
    login(QStringLiteral("demo1234"));
    ASSERT_TRUE(waitFor(&TqFlowTest::mainWindowShown)) << "no main window after the login\n"
                                                       << seen();
    EXPECT_TRUE(waitLog("user 20001 logged in to alpha.tuqora.test"));
    waitServerQuiet();
    stopMain("main-one-organisation");
    ASSERT_TRUE(loginSecondOrganisation());
    EXPECT_TRUE(waitLog("user 21001 logged in to beta.tuqora.test"));
    waitServerQuiet();
    stopMain("main-two-organisations");
    // Leaves alpha in front, the organisation in which most of the following steps take place.
    showOrganisation(kClientTourAlpha);
}

void ClientTourFlowTest::searchStops() {
    startChapter(kClientTourLiNa);
    // A failed ASSERT in startChapter returned only from there. Without this test the chapter
    // would go on typing and clicking in whatever conversation happens to be shown.
    if (HasFatalFailure()) {
        return;
    }
    // 李娜 writes of the launch five times, more than a section's preview.
    for (int i = 1; i <= 5; ++i) {
        says(20002, kClientTourSelf, 1, QStringLiteral("阿尔法新品发布第%1场").arg(i),
             "tour-search-" + std::to_string(i));
    }
    // The five are posted one after another, so the last one found in the dialog stands for the
    // four before it.
    ASSERT_TRUE(waitFor(
        [&] { return stores(kClientTourLiNaDialog, QStringLiteral("阿尔法新品发布第5场")); }));
    auto* chat = dynamic_cast<TqConversionViewController*>(
        mainWindow()->moduleOf(kClientTourAlpha, MainTabController::kChatTab));
    ASSERT_NE(chat, nullptr);
    TqSearchView* panel = chat->searchPanel();
    TqFTSResultViewController* popup = popupOf(panel);
    ASSERT_NE(popup, nullptr);
    TqFTSAdapter* adapter = popup->adapter();
    // These strings are the keys of the adapter's sections: the same values are passed to hitsOf
    // and compared with getSplitTypeByRow and openedSplitKey.
    const QString contacts = QStringLiteral("联系人");
    const QString groups = QStringLiteral("群组");
    const QString records = QStringLiteral("聊天记录");
    const QString accounts = QStringLiteral("公号");

    // Her initials: her chat among the contacts.
    retype(panel, QStringLiteral("ln"));
    ASSERT_TRUE(waitFor([&] { return clientTourHas(*adapter, contacts, QStringLiteral("李娜")); }))
        << "no contact for her initials";
    stopMain("search-contacts");

    // The organisation's name: a group and her five messages (three
    // shown). No public account's conversation is stored: none has written.
    retype(panel, QStringLiteral("阿尔法"));
    // Waiting for the fourth answer matters for the public accounts: their expected count of 0
    // would also hold while a search is still under way, and would then prove nothing.
    ASSERT_TRUE(waitFor([&] {
        return adapter->passAnswers() == 4 &&
               clientTourHas(*adapter, groups, QStringLiteral("阿尔法全员")) &&
               clientTourHits(*adapter, records) >= 3;
    })) << "groups "
        << clientTourHits(*adapter, groups) << ", records " << clientTourHits(*adapter, records);
    EXPECT_EQ(clientTourHits(*adapter, accounts), 0u);
    EXPECT_TRUE(adapter->sectionHasMore(records));
    stopMain("search-sections");

    // The chat records opened: the next page brings all five.
    int header = -1;
    // The header's row depends on which sections have hits and how many rows stand above it, so it
    // is looked up by row type and section. The -1 from before the loop remains if the section is
    // missing, which the assertion after it catches.
    for (int row = 0; row < adapter->getNumOfRows(); ++row) {
        if (adapter->getRowTypeByRow(row) == TqFTSAdapter::kHeaderRow &&
            adapter->getSplitTypeByRow(row) == records) {
            header = row;
        }
    }
    ASSERT_GE(header, 0);
    TqTableView* table = popup->resultTableView();
    // The row is scrolled into view first, so that the view asked for next lies where a click can
    // reach it.
    table->scrollRowToVisible(header);
    auto* split = settledAs<TqFTSSplitView>(
        [&] { return dynamic_cast<TqFTSSplitView*>(table->viewAt(header, true)); });
    ASSERT_NE(split, nullptr);
    click(split->viewAll());
    // The opened key changes before the next page has arrived, so the wait also needs the loading
    // to be over and the count to have reached all five messages.
    ASSERT_TRUE(waitFor([&] {
        return adapter->openedSplitKey() == records && !adapter->isLoadingMore() &&
               clientTourHits(*adapter, records) >= 5;
    })) << "the opened section never paged on: "
        << clientTourHits(*adapter, records);
    stopMain("search-section-opened");

    // The keyboard moves the highlight down the hits; Return opens the
    // highlighted record in the history window, searching.
    TqSearchInnerTextField* field = panel->searchField()->textField();
    // A highlight must exist before its index is remembered; otherwise first would hold a negative
    // value, and the highlight's first appearance would pass for the effect of the Down key.
    ASSERT_TRUE(waitFor([&] { return adapter->highlightIndex() >= 0; }));
    const int first = adapter->highlightIndex();
    QTest::keyClick(field, Qt::Key_Down);
    // Any higher index will do, so the check does not depend on how many rows one key press moves.
    ASSERT_TRUE(waitFor([&] { return adapter->highlightIndex() > first; }))
        << "Down left the highlight at " << adapter->highlightIndex();
    stopMain("search-keyboard");
    QTest::keyClick(field, Qt::Key_Return);
    TqChatHistoryWindowController* window = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // The window does not exist until the key has been handled, so it is fetched anew on each
        // poll. The tests go from the pointer to the dialog to the results, and the earlier ones
        // guard the later ones from null.
        window = TqChatHistoryWindowController::current();
        return window != nullptr && window->window()->isVisible() &&
               window->cvsUIModel()->conversationModel.dialogId == kClientTourLiNa &&
               window->isSearchMode() && window->searchResults() != nullptr &&
               window->searchResults()->searchHitCount() >= 5;
    })) << "the record opened no history window searching";
    EXPECT_EQ(window->searchField()->stringValue(), QStringLiteral("阿尔法"));
    stop(window->window(), "search-record-opened");
    window->window()->close();

    // The contacts tab's field: the same popup; Return opens her chat.
    auto* tab =
        openModule<TqContactsViewController>(kClientTourAlpha, MainTabController::kContactTab);
    ASSERT_NE(tab, nullptr);
    TqFTSResultViewController* tabPopup = popupOf(tab->searchView());
    ASSERT_NE(tabPopup, nullptr);
    retype(tab->searchView(), QStringLiteral("ln"));
    ASSERT_TRUE(waitFor([&] {
        // Return acts on the highlighted hit, so the key has to wait for the highlight as well as
        // for the hit itself.
        return clientTourHas(*tabPopup->adapter(), contacts, QStringLiteral("李娜")) &&
               tabPopup->adapter()->highlightIndex() == 1;
    }));
    stopMain("search-contacts-tab");
    QTest::keyClick(tab->searchView()->searchField()->textField(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] {
        auto* shownChat = dynamic_cast<TqConversionViewController*>(
            mainWindow()->moduleOf(kClientTourAlpha, MainTabController::kChatTab));
        // The chapter began on this very conversation, so the dialog's id alone could match
        // without anything having happened. The chat module's view being visible is what shows
        // that Return switched away from the contacts tab.
        return shownChat != nullptr && shownChat->view()->isVisible() &&
               shownDialogOf(kClientTourAlpha) == kClientTourLiNa;
    })) << "Return on her hit did not open her chat";
    stopMain("search-hit-opened");
}

void ClientTourFlowTest::historyStops() {
    startChapter(kClientTourTeam);
    if (HasFatalFailure()) {
        return;
    }
    // 王芳 talks in the group.
    const QString said[] = {QStringLiteral("下周一开会"), QStringLiteral("里程碑一已经完成"),
                            QStringLiteral("辛苦大家"), QStringLiteral("里程碑二下月开始")};
    // Texts 1 and 3, counted from 0, contain 里程碑 and the others do not. The search below therefore
    // has to list exactly two hits, and the same two texts are looked for after the forwarding.
    for (int i = 0; i < 4; ++i) {
        says(20003, kClientTourTeam, 2, said[i], "tour-history-" + std::to_string(i));
    }
    ASSERT_TRUE(waitFor([&] { return stores(kClientTourTeam, said[3]); }));
    TqKitButton* history = nullptr;
    // The tool button may not be there as soon as the conversation is clicked, so the assignment
    // sits inside the polled condition and keeps the first button found.
    ASSERT_TRUE(
        waitFor([&] { return (history = paneTool(kClientTourTeam, "btnHistoryMsg")) != nullptr; }));
    click(history);
    TqChatHistoryWindowController* window = nullptr;
    ASSERT_TRUE(waitFor([&] {
        window = TqChatHistoryWindowController::current();
        // At least four rows, since the group may hold older messages besides those just posted.
        // Waiting for the fetch to end keeps the picture from being taken halfway through loading.
        return window != nullptr && window->window()->isVisible() &&
               window->cvsUIModel()->conversationModel.dialogId == kClientTourTeam &&
               window->allMessageView() != nullptr &&
               window->allMessageView()->numberOfData() >= 4 &&
               !window->allMessageView()->isHistoryMsgFetching();
    })) << "the group's history never showed";
    stop(window->window(), "history-all-messages");

    using Tab = TqChatHistoryWindowController::Tab;
    click(window->tabButton(Tab::documents));
    // The documents pane is only required to show; nothing is asked about its contents.
    ASSERT_TRUE(waitFor([&] {
        return window->selectedTab() == Tab::documents && window->docViewController() != nullptr &&
               window->docViewController()->view()->isVisible();
    }));
    waitServerQuiet();
    stop(window->window(), "history-documents");
    click(window->tabButton(Tab::pictures));
    // This chapter posts only texts, so the one row or more asked for here comes from pictures the
    // server already holds for the group.
    ASSERT_TRUE(waitFor([&] {
        auto* pictures = window->imageViewController();
        return window->selectedTab() == Tab::pictures && pictures != nullptr &&
               pictures->view()->isVisible() && pictures->history().rowCount() > 0 &&
               !pictures->isMsgFetching();
    })) << "the group's pictures never came";
    waitServerQuiet();
    stop(window->window(), "history-pictures");

    // A keyword on the all-messages tab: her two messages.
    click(window->tabButton(Tab::all));
    click(window->searchField()->textField());
    typeWide(window->searchField()->textField(), QStringLiteral("里程碑"));
    // The count has to be exact, and the progress indicator has to be gone, so that the two hits
    // are the finished result and not a stage of a search still running.
    ASSERT_TRUE(waitFor([&] {
        const auto* results = window->searchResults();
        return results != nullptr && results->searchHitCount() == 2 &&
               window->allSearchViewController()->progressIndicator() == nullptr;
    })) << "the search never listed both messages";
    stop(window->window(), "history-search");

    // The first hit located among its neighbours.
    TqChatHistoryMessageResults* results = window->searchResults();
    TqMessageListView* hits = results->table().listView();
    hits->scrollRowToVisible(0);
    // The click goes to viewport coordinates, which mean nothing until the row has been laid out;
    // a valid rectangle shows that it has.
    ASSERT_TRUE(waitFor([&] { return hits->rectOfRow(0).isValid(); }));
    click(hits->viewport(), hits->rectOfRow(0).center());
    // Three rows are the hit and at least two neighbours. Fewer would not show that it was placed
    // among other messages.
    ASSERT_TRUE(waitFor([&] {
        auto* locate = window->locateViewController();
        return locate != nullptr && locate->getMessageView()->numberOfData() >= 3 &&
               !locate->getMessageView()->isHistoryMsgFetching();
    })) << "the hit never showed among its neighbours";
    // The slide is brought to its end here, and again after the back button, so that neither the
    // picture nor the next click falls in the middle of it.
    window->finishSlides();
    stop(window->window(), "history-located");
    window->locateViewController()->btnBack()->click();
    window->finishSlides();

    // Both hits ticked and forwarded one by one to 李娜.
    TqChatMessageView& model = window->searchResults()->model();
    model.enterMultiSelectMode();
    // The rows make room for their boxes before a user's click can reach one.
    tqUiRunUntil([] { return false; }, std::chrono::milliseconds(500));
    // The list is fetched from the window's results again rather than reusing hits from before the
    // visit to the locate view.
    TqMessageListView* ticked = window->searchResults()->table().listView();
    // The hit located just before first: at the spot of that click and
    // moments after it by the pointer's clock, the press is the second of
    // a double click for Qt, and ticks like any other.
    for (int row = 0; row < model.numberOfData(); ++row) {
        // Scrolling moves the rows, so the rectangle clicked below is read only after the row is
        // in view and the queue has been drained.
        ticked->scrollRowToVisible(row);
        tqUiDrain();
        // The size is taken anew for every row, so each click has to add exactly one. A click that
        // unticked a row, or did nothing, is reported with its own position, and the loop still
        // tries the next row before the total is asserted.
        const std::size_t before = model.arraySelection().size();
        click(ticked->viewport(), ticked->rectOfRow(row).center());
        EXPECT_TRUE(waitFor([&] { return model.arraySelection().size() == before + 1; },
                            std::chrono::seconds(5)))
            << "the click on hit " << row << " at " << ticked->rectOfRow(row).center().y() << " of "
            << ticked->viewport()->height() << " ticked nothing";
    }
    ASSERT_EQ(model.arraySelection().size(), 2u) << "the clicks did not tick both hits";
    ASSERT_TRUE(window->msgSelectToolsView()->view()->isVisible());
    stop(window->window(), "history-multi-select");
    click(window->msgSelectToolsView()->btnPieceFoward());
    ASSERT_TRUE(forwardThroughPicker(kClientTourLiNa, "history-forward-picker"));
    // These two texts were posted only to the group, so finding them in this dialog shows that the
    // forwarding brought them there. The user's own messages land in the same dialog as those 李娜
    // sends.
    EXPECT_TRUE(waitFor([&] {
        return stores(kClientTourLiNaDialog, said[1]) && stores(kClientTourLiNaDialog, said[3]);
    })) << "the forwarded messages never reached the chat with 李娜";
    window->window()->close();
}

void ClientTourFlowTest::viewerStops() {
    startChapter(kClientTourLiNa);
    if (HasFatalFailure()) {
        return;
    }
    // Kept in a variable because the file saved from the viewer is compared with these bytes
    // further down.
    const QByteArray second = clientTourPng({480, 360}, QColor(245, 146, 40));
    // Each picture is stored twice, in full under its id and reduced to a longer side of 300 under
    // the id with _300 added. For the second, 480 x 360 divided by 1.6 gives 300 x 225, so the
    // proportions stay the same.
    storePicture("tourviewer1", clientTourPng({600, 400}, QColor(46, 184, 114)));
    storePicture("tourviewer1_300", clientTourPng({300, 200}, QColor(46, 184, 114)));
    storePicture("tourviewer2", second);
    storePicture("tourviewer2_300", clientTourPng({300, 225}, QColor(245, 146, 40)));
    const nlohmann::ordered_json pictures = nlohmann::ordered_json::array(
        {{{"fileName", "绿色.png"}, {"resourceId", "tourviewer1"}, {"mimeType", "image/png"}},
         {{"fileName", "橙色.png"}, {"resourceId", "tourviewer2"}, {"mimeType", "image/png"}}});
    // The attachment fields name the first picture only. The list of both travels in extraContent,
    // as JSON turned into a string, which is why it is dumped rather than nested as an object.
    api("POST", "/messages",
        {{"domain", kClientTourAlpha},
         {"from", 20002},
         {"userMessage",
          {{"dialogId", kClientTourSelf},
           {"messageType", 1},
           {"contentType", 1},
           {"message", ""},
           {"mimeType", "image/png"},
           {"attachmentResId", "tourviewer1"},
           {"attachmentName", "绿色.png,4 KB"},
           {"extraContent", pictures.dump()},
           {"clientRecordId", "tour-viewer"}}}});
    // The second id occurs only in extraContent, so finding it shows that the list of pictures was
    // stored and not just the first attachment.
    ASSERT_TRUE(waitFor(
        [&] { return storedIn(kClientTourLiNaDialog).find("tourviewer2") != std::string::npos; }));
    QWidget* picture = shownFirstPictureOf("tour-viewer");
    ASSERT_NE(picture, nullptr) << "the two pictures never showed";
    click(picture);
    auto& viewer = TqImageViewWindowController::instance();
    QWidget* window = waitShown("TqImageViewWindow");
    ASSERT_NE(window, nullptr) << "the viewer never opened";
    // The id says which picture is current, and a URL that is not empty says that the viewer has
    // something to show for it; the picture waits for both.
    ASSERT_TRUE(waitFor([&] {
        return viewer.currentResId() == "tourviewer1" && !viewer.currentImageURL().empty();
    })) << "the first picture was never shown";
    stop(window, "viewer-first");

    window->activateWindow();
    QTest::keyClick(window, Qt::Key_Right);
    ASSERT_TRUE(waitFor([&] {
        return viewer.currentResId() == "tourviewer2" && !viewer.currentImageURL().empty();
    })) << "Right never paged to the second picture";
    stop(window, "viewer-paged");

    TqUiPointer pointer(window);
    // The pointer goes over the picture first, since the tool bar is expected to appear in answer
    // to it. The click on its button needs the bar visible.
    pointer.moveTo(viewer.imageView()->viewport(), viewer.imageView()->viewport()->rect().center());
    ASSERT_TRUE(waitFor([&] { return viewer.toolBar()->isVisible(); })) << "no tool bar";
    click(viewer.toolBar()->bigger());
    ASSERT_TRUE(waitFor([&] {
        return viewer.centerPercentView()->isVisible() && viewer.centerPercentView()->scale() >= 1;
    })) << "no percentage over the picture";
    // One press of the button is expected to lead to 125%, so a change to the zoom step or to the
    // scale the viewer opens with shows up here.
    EXPECT_EQ(viewer.centerPercentView()->text(), QStringLiteral("125%"));
    stop(window, "viewer-zoomed");

    // The folder and the file saved in it are deleted when this variable goes out of scope, so the
    // file has to be read within the chapter.
    QTemporaryDir folder;
    const QString chosen = folder.filePath(QStringLiteral("橙色副本.png"));
    // Moving onto the bar itself keeps the pointer where the bar is before its button is clicked.
    pointer.moveTo(viewer.toolBar(), viewer.toolBar()->rect().center());
    click(viewer.toolBar()->downLoad());
    QFileDialog* sheet = shownFileDialog();
    ASSERT_NE(sheet, nullptr) << "the save sheet never showed";
    // fileNameEdit is the name Qt gives the line edit in its own file dialog; a dialog drawn by
    // the platform would have no such child. The field gets a full path, so the folder the dialog
    // opened in does not matter.
    auto* name = sheet->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    stop(sheet, "viewer-save-sheet");
    name->setText(chosen);
    // QFileDialog makes accept() protected, while it is public in QDialog. The call is virtual, so
    // the file dialog's own version still runs and reports the chosen file.
    static_cast<QDialog*>(sheet)->accept();
    // Comparing whole contents tells the full picture from its reduced copy, which has other
    // bytes. The wait covers a file that is not there yet or is still being written.
    EXPECT_TRUE(waitFor([&] { return TqFlowTest::fileBytes(chosen) == second; }))
        << "the saved file does not hold the picture's bytes";

    // Forward from its menu, to the group.
    QWidget* viewport = viewer.imageView()->viewport();
    const QPoint middle = viewport->rect().center();
    pointer.moveTo(viewport, middle);
    pointer.press(viewport, middle, Qt::RightButton);
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitFor([&] {
        menu = viewer.contextMenu();
        return menu != nullptr && menu->isVisible();
    })) << "the menu never opened";
    // Press and release are separate steps because the menu opens on the press. The release goes
    // to the viewer's window, with the point mapped from the viewport to that window's
    // coordinates.
    pointer.release(window, viewport->mapTo(window, middle), Qt::RightButton);
    // The menu is a window of its own, so the whole screen is taken instead of the viewer's
    // window.
    stopScreen("viewer-menu");
    QAction* forward = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("转发")) {
            forward = action;
        }
    }
    ASSERT_NE(forward, nullptr);
    forward->trigger();
    // Triggering an action from code does not close its menu as a click would, and the open menu
    // would stand in the way of the picker.
    menu->close();
    ASSERT_TRUE(forwardThroughPicker(kClientTourTeam, "viewer-forward-picker"));
    // Both pictures were posted to 李娜's chat alone, and the viewer is on the second. Its id in the
    // group's dialog therefore shows that the picture forwarded was the one on display.
    EXPECT_TRUE(waitFor([&] {
        return storedIn(kClientTourTeam).find("tourviewer2") != std::string::npos;
    })) << "the group never got the picture";
    window->activateWindow();
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return !window->isVisible(); }));
}

// Follows one browser window from a link in a chat, over the same demo page under two host names,
// to a download and back, and forwards the page at the end. The later steps use the history the
// earlier ones made: going back from the download has to land on the localhost page.
void ClientTourFlowTest::browserStops() {
    startChapter(kClientTourLiNa);
    if (HasFatalFailure()) {
        return;
    }
    const auto alpha = localOrganisation(kClientTourAlpha);
    // A status without the key gives an empty string, which the next line turns into a failure
    // instead of letting broken addresses be built from it.
    const std::string web = server().status().value("controlUrl", std::string());
    ASSERT_FALSE(web.empty());

    // 李娜 sends the organisation's demo web application.
    api("POST", "/articles/messages",
        {{"domain", kClientTourAlpha},
         {"from", 20002},
         {"article", "webapp"},
         {"dialogId", kClientTourSelf},
         {"messageType", 1}});
    ASSERT_TRUE(waitFor([&] {
        return storedIn(kClientTourLiNaDialog).find("webapp") != std::string::npos;
    })) << "the server never stored the article";
    TqRichMediaBubble* article = shownArticleTitled(QStringLiteral("示例网页应用"));
    ASSERT_NE(article, nullptr) << "the article never showed";
    stopMain("browser-article");
    click(article->btnMediaImage());
    TqAlert* confirm = nullptr;
    ASSERT_TRUE(waitFor([&] { return (confirm = shownAlert()) != nullptr; }))
        << "the link was never offered";
    stop(confirm, "browser-link-confirmation");
    // The first of the alert's buttons is the one that agrees; the deletion in cardStops is
    // confirmed the same way.
    confirm->buttons().front()->click();

    // The trusted page's actions answer; the same page under another host
    // name is refused them.
    const auto answersAt = [&](const QString& host) {
        nlohmann::ordered_json answers;
        QWidget* browser = nullptr;
        // The window and the answers are read again on each poll. Checking the host is essential
        // on the second call: until the new page has loaded, the answers of the page before it can
        // still be read and would be taken for the new ones.
        const bool came = waitFor([&] {
            browser = shown("browserWindow");
            answers = browserDemoAnswers(browser);
            return !answers.is_discarded() && browserPageUrl(browser).host() == host &&
                   browserPageDrawn(browser);
        });
        // The ASSERT macros cannot be used in a lambda that returns a value, so the failure is
        // recorded and a null answer returned. The callers' check for an object then ends the
        // chapter.
        if (!came) {
            ADD_FAILURE() << "the demo application at " << host.toStdString()
                          << " never showed its answers";
            return nlohmann::ordered_json();
        }
        return answers;
    };
    const auto trusted = answersAt(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(trusted.is_object());
    EXPECT_EQ(trusted["config"].value("status", ""), "success") << trusted.dump();
    EXPECT_EQ(trusted["getDeviceInfo"].value("status", ""), "success") << trusted.dump();
    QWidget* browser = shown("browserWindow");
    stop(browser, "browser-demo-allowed");
    // The same port and path as the server's own address, so that the page stays the same and the
    // host name is all that differs.
    const QString untrustedDemo =
        QStringLiteral("http://localhost:%1/webapp/demo").arg(server().controlPort());
    ASSERT_TRUE(TqUIUtils::openLinkByBrowser(untrustedDemo.toStdString(), alpha, 1, std::nullopt));
    const auto untrusted = answersAt(QStringLiteral("localhost"));
    ASSERT_TRUE(untrusted.is_object());
    EXPECT_EQ(untrusted["config"].value("status", ""), "fail") << untrusted.dump();
    EXPECT_EQ(untrusted["getDeviceInfo"].value("status", ""), "fail") << untrusted.dump();
    const auto checks = api("GET", "/config-check/requests")["requests"];
    // One check for each of the two page loads. The list is read in order of arrival, so index 1
    // belongs to the localhost page.
    ASSERT_EQ(checks.size(), 2u) << checks.dump();
    EXPECT_EQ(checks[1]["query"].value("url", ""), untrustedDemo.toStdString());
    stop(browser, "browser-demo-refused");

    // The font popover: a larger step.
    QWidget* font = waitShown("btnFont");
    ASSERT_NE(font, nullptr);
    click(font);
    auto* slider = static_cast<QSlider*>(waitShown("slider"));
    ASSERT_NE(slider, nullptr) << "the font popover never showed";
    const int before = slider->value();
    // The spot is 12 pixels from the right end at half height, close to the largest step. The
    // value can rise only if the slider does not already stand there.
    click(slider, QPoint(slider->width() - 12, slider->height() / 2));
    EXPECT_TRUE(waitFor([&] { return slider->value() > before; }))
        << "the slider stayed at " << before;
    // A condition that never holds turns this into a fixed run of the event loop. Unlike a sleep
    // it lets the client go on painting and animating, so the popover has settled when the picture
    // is taken.
    tqUiRunUntil([] { return false; }, std::chrono::milliseconds(300));
    stopScreen("browser-font-popover");
    // Closing the popover may delete the slider or merely hide it. The QPointer becomes null on
    // deletion, so the wait can accept either outcome without touching freed memory.
    QPointer<QSlider> shownSlider(slider);
    click(font);
    EXPECT_TRUE(waitFor([&] { return shownSlider.isNull() || !shownSlider->isVisible(); }))
        << "a second click left the popover open";

    // A download of the demo server's file into a folder the user chose.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The escaped part of the address is the UTF-8 form of 报告, so the file is expected under the
    // name 报告.txt in the chosen folder.
    TqUIUtils::openLinkByBrowser(web + "/webapp/files/%E6%8A%A5%E5%91%8A.txt", alpha, 1,
                                 std::nullopt);
    QFileDialog* chooser = shownFileDialog();
    ASSERT_NE(chooser, nullptr) << "the folder chooser never showed";
    stop(chooser, "browser-download-chooser");
    auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(folder.path());
    static_cast<QDialog*>(chooser)->accept();
    TqToastGeneralView* toast = nullptr;
    ASSERT_TRUE(waitFor([&] {
        QWidget* shownBrowser = shown("browserWindow");
        if (shownBrowser == nullptr) {
            return false;
        }
        // Toasts from earlier actions may still exist as children, so the toast has to be visible.
        // Only the end of its text is compared, which leaves room for words before it.
        for (auto* each : shownBrowser->window()->findChildren<TqToastGeneralView*>()) {
            if (each->isVisible() && each->text().endsWith(QStringLiteral("文件下载成功"))) {
                toast = each;
            }
        }
        return toast != nullptr;
    })) << "the download never ended well";
    stop(toast->window(), "browser-downloaded");
    // The contents are compared as a whole, with the line break at the end, so a file cut short
    // does not pass.
    EXPECT_EQ(QString::fromUtf8(
                  TqFlowTest::fileBytes(QDir(folder.path()).filePath(QStringLiteral("报告.txt")))),
              QStringLiteral("开发服务器的示例文件。\n"));

    // Back to the demo page, which is forwarded to 李娜: its address
    // without the user's signature.
    QWidget* back = waitShown("btnBack");
    ASSERT_NE(back, nullptr);
    click(back);
    // The wait asks for host and path together, since the host alone would also fit other
    // addresses of the server. The answers and the drawing show that the page is really back and
    // not just its address.
    ASSERT_TRUE(waitFor([&] {
        QWidget* shownBrowser = shown("browserWindow");
        return shownBrowser != nullptr && browserPageUrl(shownBrowser).host() == "localhost" &&
               browserPageUrl(shownBrowser).path() == QStringLiteral("/webapp/demo") &&
               !browserDemoAnswers(shownBrowser).is_discarded() && browserPageDrawn(shownBrowser);
    })) << "back never showed the demo page again: "
        << browserPageUrl(shown("browserWindow")).toString().toStdString();
    // Taken before the forwarding, so that the stored text is compared with the page as it stood
    // when the button was clicked.
    const QUrl page = browserPageUrl(shown("browserWindow"));
    QWidget* forward = waitShown("btnFoward");
    ASSERT_NE(forward, nullptr);
    click(forward);
    ASSERT_TRUE(forwardThroughPicker(kClientTourLiNa, "browser-forward-picker"));
    EXPECT_TRUE(waitFor([&] {
        const auto answer = api("GET", std::string("/messages?domain=") + kClientTourAlpha +
                                           "&dialog=" + kClientTourLiNaDialog);
        // The dialog also holds messages of other shapes, so contentType, presence and type are
        // tested before the text is read: get<std::string>() throws on a value that is not a
        // string. The decoded text has to start with the page's address up to its query; more may
        // follow.
        for (const auto& stored : answer["messages"]) {
            const auto& body = stored["body"];
            if (stored.value("contentType", -1) == 3 && body.contains("message") &&
                body["message"].is_string() &&
                QString::fromUtf8(QByteArray::fromBase64(QByteArray::fromStdString(
                                      body["message"].get<std::string>())))
                    .startsWith(page.adjusted(QUrl::RemoveQuery).toString())) {
                return true;
            }
        }
        return false;
    })) << "the forwarded page never reached the server";
    shown("browserWindow")->window()->close();
}

// Runs the capture twice: once from the chat's button, cancelled, and once from the hot key,
// completed and sent. Pointer and keys go through xdotool and so through the X server, because the
// capture covers the screen and the hot key is a global grab, which events made inside Qt would
// not reach.
void ClientTourFlowTest::captureStops() {
    startChapter(kClientTourLiNa);
    if (HasFatalFailure()) {
        return;
    }
    TqMainWindowController* main = mainWindow();
    TqCaptureManager& capture = TqCaptureManager::sharedInstance();
    TqBaseChatViewController* pane = shownPaneOf(kClientTourAlpha);
    ASSERT_NE(pane, nullptr);
    TqChatInputTextView* input = shownInput();
    ASSERT_NE(input, nullptr);
    QWidget* window = main->window();

    // The pane's button: the window under the pointer lights up.
    click(pane->detailViewController()->btnSnapshot());
    ASSERT_TRUE(waitFor([&] { return capture.isWorking(); })) << "the button started nothing";
    const QPoint inside = window->mapToGlobal(QPoint(window->width() / 2, window->height() / 2));
    ASSERT_TRUE(xdotoolRun(
        {QStringLiteral("mousemove"), QString::number(inside.x()), QString::number(inside.y())}));
    // The main window's area in global coordinates. It serves as the highlight expected now and as
    // the base for the dragged rectangle later.
    const QRect frame(window->mapToGlobal(QPoint(0, 0)), window->size());
    ASSERT_TRUE(waitFor([&] {
        // The rectangles must be equal, so lighting up a larger area, or one part of the window,
        // does not pass. The array is tested first because it may still be empty.
        const auto& controllers = capture.windowControllerArray();
        return !controllers.empty() &&
               controllers.front()->snipView()->drawingRect() == QRectF(frame);
    })) << "the main window never lit up";
    stopScreen("capture-hover");
    ASSERT_TRUE(xdotoolRun({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(waitFor([&] { return !capture.isWorking(); }));
    // The windows repaint what the capture covered.
    tqUiRunUntil([] { return false; }, std::chrono::milliseconds(500));

    // The hot key: a rectangle dragged over the main window.
    ASSERT_TRUE(main->hotKey(TqMainWindowController::kHotKeyScreenCapture))
        << "the capture hot key is not grabbed";
    ASSERT_TRUE(xdotoolRun({QStringLiteral("key"), QStringLiteral("ctrl+alt+a")}));
    ASSERT_TRUE(waitFor([&] { return capture.isWorking(); })) << "the hot key started nothing";
    ASSERT_FALSE(capture.windowControllerArray().empty());
    // Taken after the second start, as this capture has its own window controllers. The pointer is
    // used until the tool that finishes the capture is chosen.
    TqCaptureView* view = capture.windowControllerArray().front()->snipView();
    // Draws with the real mouse: move, press, four steps, release. Each command runs only if the
    // one before it succeeded, and the result says whether the whole gesture went through.
    const auto drag = [&](QPoint from, QPoint to) {
        bool done = xdotoolRun({QStringLiteral("mousemove"), QString::number(from.x()),
                                QString::number(from.y())}) &&
                    xdotoolRun({QStringLiteral("mousedown"), QStringLiteral("1")});
        for (int step = 1; step <= 4 && done; ++step) {
            // Intermediate points make it a drag and not a jump. From x = 100 to x = 500 they are
            // 200, 300, 400 and 500, so the fourth step is exactly the end point.
            const QPoint at = from + (to - from) * step / 4;
            done = xdotoolRun(
                {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
        }
        return done && xdotoolRun({QStringLiteral("mouseup"), QStringLiteral("1")});
    };
    // In a window of 1000 x 700 the drag runs from (200, 140) to (800, 420) inside it, which keeps
    // both ends well clear of the window's edges.
    const QPoint topLeft = frame.topLeft() + QPoint(frame.width() / 5, frame.height() / 5);
    const QPoint bottomRight =
        frame.topLeft() + QPoint(frame.width() * 4 / 5, frame.height() * 3 / 5);
    ASSERT_TRUE(drag(topLeft, bottomRight));
    ASSERT_TRUE(waitFor([&] { return capture.captureState() == kTqCaptureSelected; }))
        << "the drag selected nothing";
    stopScreen("capture-dragged");

    // One annotation of each kind inside the selection.
    const QRect selected(topLeft, bottomRight);
    // The position is worked out when the tool is needed, not stored, so it stays right if the
    // tool bar has moved in between.
    const auto toolAt = [&](std::int32_t tool) {
        TqKitButton* button = view->toolContainer()->button(tool);
        return button->mapToGlobal(button->rect().center());
    };
    const auto chooseTool = [&](std::int32_t tool) {
        const QPoint at = toolAt(tool);
        return xdotoolRun({QStringLiteral("mousemove"), QString::number(at.x()),
                           QString::number(at.y())}) &&
               xdotoolRun({QStringLiteral("click"), QStringLiteral("1")});
    };
    const auto annotations = [&] { return view->pathView()->shapeArray().size(); };
    // Continuing the 1000 x 700 example: a QRect made of two corners includes both, so the
    // selection is 601 x 281 and a cell is 100. The row starts at (50, 93) in the selection, the
    // text goes to (50, 193), and the three shapes start at x = 150, 250 and 350, each 75 across.
    // None covers another.
    const int cell = selected.width() / 6;
    const QPoint row = selected.topLeft() + QPoint(cell / 2, selected.height() / 3);
    // The text first: the next tool ends its editing.
    ASSERT_TRUE(chooseTool(kTqCaptureToolText));
    ASSERT_TRUE(waitFor([&] { return capture.captureState() == kTqCaptureEditing; }));
    ASSERT_TRUE(xdotoolRun({QStringLiteral("mousemove"), QString::number(row.x()),
                            QString::number(row.y() + cell)}) &&
                xdotoolRun({QStringLiteral("click"), QStringLiteral("1")}));
    // The click has to be handled, and the text field opened, before the first letters arrive.
    tqUiDrain();
    ASSERT_TRUE(xdotoolRun({QStringLiteral("type"), QStringLiteral("Tuqora")}));
    // xdotool returns once the keys are sent, not when the client has handled them. This gives the
    // letters time to arrive before the next tool ends the editing.
    tqUiRunUntil([] { return false; }, std::chrono::milliseconds(200));
    const std::int32_t shapes[] = {kTqCaptureToolRectangle, kTqCaptureToolEllipse,
                                   kTqCaptureToolArrow, kTqCaptureToolMosaic};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(chooseTool(shapes[i]));
        const std::size_t before = annotations();
        if (shapes[i] == kTqCaptureToolMosaic) {
            // The mosaic is drawn from a picture prepared for it, so the stroke waits until that
            // exists.
            ASSERT_TRUE(waitFor([&] { return view->hasMosaicPicture(); }));
        }
        if (shapes[i] == kTqCaptureToolMosaic) {
            // Along the selection's lowest line of text, where the blocks
            // show.
            const QPoint from =
                selected.topLeft() + QPoint(selected.width() * 2 / 5, selected.height() * 9 / 10);
            // In the 601 x 281 example this stroke starts at (240, 252) and runs 150 to the right
            // without any change in height.
            ASSERT_TRUE(drag(from, from + QPoint(selected.width() / 4, 0)));
        } else {
            const QPoint from = row + QPoint(cell * (i + 1), 0);
            ASSERT_TRUE(drag(from, from + QPoint(cell * 3 / 4, cell * 3 / 4)));
        }
        ASSERT_TRUE(waitFor([&] { return annotations() > before; })) << "tool " << shapes[i];
    }
    ASSERT_EQ(annotations(), 5u) << "the text and four shapes";
    stopScreen("capture-annotated");

    // Undo takes the mosaic away, redo brings it back.
    ASSERT_TRUE(xdotoolRun({QStringLiteral("key"), QStringLiteral("ctrl+z")}));
    ASSERT_TRUE(waitFor([&] { return annotations() == 4; })) << "undo left " << annotations();
    stopScreen("capture-undone");
    ASSERT_TRUE(xdotoolRun({QStringLiteral("key"), QStringLiteral("ctrl+shift+z")}));
    ASSERT_TRUE(waitFor([&] { return annotations() == 5; })) << "redo left " << annotations();
    stopScreen("capture-redone");

    // Done: the picture goes into the input, and Return sends it.
    ASSERT_TRUE(chooseTool(kTqCaptureToolDone));
    ASSERT_TRUE(waitFor([&] { return !capture.isWorking(); }));
    // Exactly one picture: the input is expected to have held none before, and the first capture,
    // being cancelled, must have left none behind.
    ASSERT_TRUE(waitFor([&] { return input->getImgaeArray().size() == 1; }))
        << "the capture never reached the input";
    // The file's name is the link between the picture in the input and the message on the server.
    // It is read now, because sending empties the input.
    const std::string name =
        std::filesystem::path(input->getImgaeArray().front()).filename().string();
    tqUiRunUntil([] { return false; }, std::chrono::milliseconds(300));
    stopMain("capture-in-input");
    input->setFocus();
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] {
        const std::string stored = storedIn(kClientTourLiNaDialog);
        // The name may stand in the stored message as plain text or inside a base64 body, and
        // either counts.
        return stored.find(name) != std::string::npos ||
               stored.find(TqFlowTest::base64Of(QString::fromStdString(name))) != std::string::npos;
    })) << "the server never stored "
        << name;
    stopMain("capture-sent");
}

// Switches to the organisation, opens its contacts tab and clicks the second entry, row 1, to
// bring up the contact list. Gives null if the tab cannot be opened or no page of that type
// appears.
TqSubContactViewController* ClientTourFlowTest::contactsPage(const char* domain) {
    showOrganisation(domain);
    auto* tab = openModule<TqContactsViewController>(domain, MainTabController::kContactTab);
    if (tab == nullptr) {
        return nullptr;
    }
    TqTableView* entries = tab->contactTable();
    click(entries->viewport(), entries->rectOfRow(1).center());
    TqSubContactViewController* page = nullptr;
    waitFor([&] {
        page = dynamic_cast<TqSubContactViewController*>(tab->shownPage());
        // A list counts as ready when it has entries or says that there are none; without the
        // second case an organisation with no contacts would use up the whole wait.
        return page != nullptr && page->view()->isVisible() &&
               (!page->contactList().empty() || page->isNoResultShown());
    });
    return page;
}

void ClientTourFlowTest::openCardFromContacts(const char* domain, const std::string& userUniId) {
    TqSubContactViewController* page = contactsPage(domain);
    ASSERT_NE(page, nullptr) << "no contact list in " << domain;
    int row = -1;
    // The list may still be filling, so the row is searched for on each poll. A view for the row
    // is required as well, since the click needs something laid out to land on.
    ASSERT_TRUE(waitFor([&] {
        const auto& contacts = page->contactList();
        for (std::size_t i = 0; i < contacts.size(); ++i) {
            if (contacts[i].contactUniId == userUniId) {
                row = static_cast<int>(i);
            }
        }
        return row >= 0 && page->tableViewContact()->viewAt(row) != nullptr;
    })) << userUniId
        << " never listed";
    TqTableView* table = page->tableViewContact();
    // The rectangle is read after the scrolling and the drain, because it is given relative to the
    // viewport and changes as the table moves.
    table->scrollRowToVisible(row);
    tqUiDrain();
    click(table->viewport(), table->rectOfRow(row).center());
    ASSERT_TRUE(waitFor([&] { return clientTourCardShows(userUniId); }))
        << userUniId << "'s card never opened";
}

void ClientTourFlowTest::cardStops() {
    ASSERT_TRUE(startPeerClient(QStringLiteral("13800000002"), kClientTourAlpha))
        << "李娜 never logged in beside the client";
    // Her online icon, asked for below, needs a live connection of hers. Waiting for the server to
    // list one tells a failed login apart from an icon that does not appear.
    ASSERT_TRUE(waitFor([&] {
        const auto listed = api("GET", "/connections");
        for (const auto& connection : listed["connections"]) {
            if (connection.value("listener", std::string()).starts_with(kClientTourAlpha) &&
                connection.value("userId", std::int64_t{0}) == 20002) {
                return true;
            }
        }
        return false;
    })) << "the server never listed 李娜's connection";
    startChapter(kClientTourLiNa);
    if (HasFatalFailure()) {
        return;
    }
    // The message exists for its bubble: the sender's picture beside it is what opens her card.
    says(20002, kClientTourSelf, 1, QStringLiteral("名片看这里"), "tour-card");
    ASSERT_TRUE(
        waitFor([&] { return stores(kClientTourLiNaDialog, QStringLiteral("名片看这里")); }));
    // Looks the bubble up by the record id given to says. It asks for the picture too, since a
    // bubble can be found before it has one to click. The search runs again on each call, so a
    // bubble laid out anew is found.
    const auto bubbleOf = [] {
        return settledAs<TqBubbleView>([]() -> QWidget* {
            for (auto* bubble : mainWindow()->window()->findChildren<TqBubbleView*>()) {
                const auto row = bubble->uiModelMsg();
                if (bubble->isVisible() && row && row->userMsg &&
                    row->userMsg->clientRecordId == "tour-card" && bubble->headerView()) {
                    return bubble;
                }
            }
            return nullptr;
        });
    };
    auto& card = clientTourCard();
    // Used twice, because the card may have closed by the time the forwarding is over.
    const auto openPeerCard = [&] {
        TqBubbleView* bubble = bubbleOf();
        if (bubble == nullptr) {
            return false;
        }
        click(bubble->headerView());
        return waitFor([] { return clientTourCardShows(kClientTourLiNa); });
    };
    ASSERT_TRUE(openPeerCard()) << "her card never opened";
    ASSERT_TRUE(waitFor([&] {
        // isVisibleTo asks whether the widget would show along with the window, so a button hidden
        // by itself or by a parent in between fails, whatever the state of the window.
        return card.onlineIcon()->isVisibleTo(card.window()) &&
               card.onlineIcon()->toolTip() == QStringLiteral("电脑在线") &&
               card.toolButtons()[tq::cards::kToolAdd]->isVisibleTo(card.window());
    })) << "her online state never showed";
    stop(card.window(), "card-colleague");

    // A remark, kept by the server.
    const QString remark = QStringLiteral("met at the fair");
    ASSERT_TRUE(editOnCard(card, tq::cards::kTagRemarkEdit, tq::cards::kTagRemarkField, remark));
    EXPECT_TRUE(waitFor([&] {
        // The remark belongs to the pair: the request names the user who wrote it and the person
        // it is about.
        return clientTourText(api("GET", std::string("/org-remarks?domain=") + kClientTourAlpha +
                                             "&userId=20001&userUniId=" + kClientTourLiNa),
                              "remarkDescr") == remark.toStdString();
    })) << "the server never kept the remark";
    stop(card.window(), "card-remark");

    // An invitation to be contacts, which reaches her.
    click(card.toolButtons()[tq::cards::kToolAdd]);
    EXPECT_TRUE(waitFor([&] {
        const auto answer =
            api("GET", std::string("/contacts?domain=") + kClientTourAlpha + "&userId=20002");
        // Read from the side of 20002, so the user's number among her invitations shows that it
        // arrived and not merely that it was sent.
        return answer.contains("invitations") &&
               answer["invitations"].dump().find("20001") != std::string::npos;
    })) << "the invitation never reached 李娜";
    EXPECT_TRUE(waitFor([&] {
        for (auto* toast : card.window()->findChildren<TqToastGeneralView*>()) {
            if (toast->isVisible() &&
                toast->text().startsWith(QStringLiteral("联系人邀请已经发送"))) {
                return true;
            }
        }
        return false;
    })) << "the card never said the invitation went";
    stop(card.window(), "card-invited");

    // Her card forwarded to the group.
    click(card.toolButtons()[tq::cards::kToolForward]);
    ASSERT_TRUE(forwardThroughPicker(kClientTourTeam, "card-forward-picker"));
    EXPECT_TRUE(waitFor([&] {
        return storedIn(kClientTourTeam).find("\"contentType\":19") != std::string::npos;
    })) << "the group never got the card";

    // Send message: her chat, the card gone.
    if (!card.window()->isVisible()) {
        // The picker may leave the card open or closed. The send button needs it open, so it is
        // brought back when necessary.
        ASSERT_TRUE(openPeerCard());
    }
    click(card.toolButtons()[tq::cards::kToolSend]);
    EXPECT_TRUE(waitFor([&] { return !card.window()->isVisible(); })) << "the card stayed open";
    EXPECT_TRUE(waitFor([] { return shownDialogOf(kClientTourAlpha) == kClientTourLiNa; }));
    stopMain("card-send-message");

    // The own card: a new signature and a new avatar, both kept by the
    // server.
    QWidget* column = shown("MainTabController");
    ASSERT_NE(column, nullptr);
    // Only direct children are taken, so pictures nested deeper in the column are left out. The
    // first of the rest is the user's own.
    const auto pictures =
        column->findChildren<TqButtonResImage*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_FALSE(pictures.isEmpty());
    click(pictures.front());
    ASSERT_TRUE(waitFor([] { return clientTourCardShows(kClientTourSelf); }))
        << "the own card never opened";
    const std::string ownPath =
        std::string("/org-cards?domain=") + kClientTourAlpha + "&userUniId=" + kClientTourSelf;
    const QString sign = QStringLiteral("Do each small thing well");
    ASSERT_TRUE(
        editOnCard(card, tq::cards::kTagOwnSignatureEdit, tq::cards::kTagSignatureField, sign));
    EXPECT_TRUE(waitFor([&] {
        return clientTourText(api("GET", ownPath), "sign") == sign.toStdString();
    })) << "the server never kept the signature";
    stop(card.window(), "card-own-signature");
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("avatar.png"));
    QImage avatar(300, 200, QImage::Format_ARGB32);
    // A green field with a yellow square in its centre, 100 from the sides and 50 from top and
    // bottom. The 300 x 200 size is what the dialog is asked for once the file has been chosen.
    avatar.fill(QColor(40, 140, 90));
    {
        // The block ends the painter before the image is saved.
        QPainter painter(&avatar);
        painter.fillRect(QRect(100, 50, 100, 100), QColor(250, 220, 60));
    }
    ASSERT_TRUE(avatar.save(file));
    // Stands in for the file dialog and answers at once with the prepared picture. The path is
    // captured by value because the function stays installed after this chapter returns, until
    // TearDown replaces it.
    TqPictureTaker::setFileChooser(
        [file](QWidget*, std::function<void(std::string)> chosen) { chosen(file.toStdString()); });
    // Read before the upload, since a photo id that is not empty proves nothing if the card
    // already had one; the wait below needs one that differs.
    const std::string before = clientTourText(api("GET", ownPath), "photoResId");
    click(card.avatarPicture());
    ASSERT_TRUE(waitFor([] {
        return TqPictureTaker::shared() != nullptr && TqPictureTaker::shared()->isVisible();
    })) << "the avatar dialog never showed";
    TqPictureTaker* taker = TqPictureTaker::shared();
    click(taker->findChild<QPushButton*>(QStringLiteral("TqPictureTakerChoose")));
    ASSERT_TRUE(waitFor([&] { return taker->inputImage().size() == QSize(300, 200); }));
    stop(taker, "card-avatar-dialog");
    click(taker->okButton());
    std::string uploaded;
    EXPECT_TRUE(waitFor([&] {
        uploaded = clientTourText(api("GET", ownPath), "photoResId");
        return !uploaded.empty() && uploaded != before;
    })) << "the server's card never took the new photo";
    EXPECT_TRUE(waitFor([&] {
        // The shown id has to begin with the server's, so anything added after it is allowed. The
        // load state shows that the picture itself arrived and not only its id.
        return card.avatarPicture()->resourceId().rfind(uploaded, 0) == 0 &&
               card.avatarPicture()->loadState() == TqButtonResImage::LoadState::kShown;
    })) << "the card never showed the new photo";
    stop(card.window(), "card-own-avatar");
    // The next card opens in the same window, so this one is put away first.
    card.hideCardDetail();

    // alice's card in beta: her summary in full in the detail window.
    openCardFromContacts(kClientTourBeta, kClientTourAlice);
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_TRUE(waitFor([&] {
        return card.getButtonByTag(tq::cards::kTagSummaryMore) != nullptr &&
               card.searchUnvisibleMember();
    })) << "her card never showed the summary's more button";
    QWidget* more = card.getButtonByTag(tq::cards::kTagSummaryMore);
    // The button can lie outside the visible part of the scroll area, where a click would not
    // reach it. The drain lets the scrolling take effect.
    card.scrollView()->ensureWidgetVisible(more);
    tqUiDrain();
    click(more);
    ASSERT_TRUE(waitFor([&] {
        return card.infoWindow() != nullptr && card.infoWindow()->window()->isVisible();
    })) << "the detail window never opened";
    tqUiDrain();
    stopScreen("card-detail-window");
    card.infoWindow()->window()->close();
    card.hideCardDetail();

    // 王芳 deleted from the contacts, after the confirmation.
    openCardFromContacts(kClientTourAlpha, kClientTourWangFang);
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_TRUE(waitFor([&] {
        return card.toolButtons()[tq::cards::kToolDelete]->isVisibleTo(card.window());
    })) << "no delete button on a contact's card";
    // The confirmation runs modal, later: a timer answers it from inside
    // its loop.
    bool answered = false;
    QTimer answer;
    answer.setInterval(50);
    // The lambda uses local variables by reference, which holds because the timer is a local
    // declared after answered: it is destroyed first and takes the connection with it. An exposed
    // window is required so that the alert is really on the screen for the picture.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        TqAlert* confirm = shownAlert();
        if (answered || confirm == nullptr || confirm->windowHandle() == nullptr ||
            !confirm->windowHandle()->isExposed()) {
            return;
        }
        // Set before the picture is taken: if events run meanwhile and the timer fires again, the
        // inner call returns at once and the button is not clicked twice.
        answered = true;
        stopScreen("card-delete-confirmation");
        confirm->buttons().front()->click();
    });
    answer.start();
    click(card.toolButtons()[tq::cards::kToolDelete]);
    ASSERT_TRUE(waitFor([&] { return answered; })) << "the deletion asked nothing";
    EXPECT_TRUE(waitFor([&] {
        const auto answer =
            api("GET", std::string("/contacts?domain=") + kClientTourAlpha + "&userId=20001");
        // The entry is looked for under the full id and under the bare number, so either way of
        // listing her would be noticed. The key must be present, because an answer without
        // contacts would otherwise pass for a deletion.
        return answer.contains("contacts") &&
               answer["contacts"].dump().find(kClientTourWangFang) == std::string::npos &&
               answer["contacts"].dump().find("20003") == std::string::npos;
    })) << "the server still lists 王芳 among the contacts";
    // The card, laid out again, offers to invite her. (The open contact
    // list keeps her until the contacts are synchronised again: nothing
    // announces a deletion.)
    EXPECT_TRUE(waitFor([&] {
        return card.window()->isVisible() &&
               card.toolButtons()[tq::cards::kToolAdd]->isVisibleTo(card.window()) &&
               !card.toolButtons()[tq::cards::kToolDelete]->isVisibleTo(card.window());
    })) << "the card still shows her as a contact";
    stop(card.window(), "card-contact-deleted");
    card.hideCardDetail();
}

void ClientTourFlowTest::settingsStops() {
    // No conversation is needed here, so the chapter clears the other windows itself instead of
    // calling startChapter.
    closeWindowsBesideMain();
    showOrganisation(kClientTourAlpha);
    mainWindow()->showPreferences();
    QWidget* settings = waitShown("SettingsWindow");
    ASSERT_NE(settings, nullptr) << "no settings window";
    auto& controller = TqSettingsWindowController::instance();
    // Each name serves twice: as the object name of the tool bar's action and as the end of the
    // screenshot's name.
    for (const char* page : {"general", "hotkey", "notice", "account"}) {
        QAction* action = controller.toolbar()->findChild<QAction*>(QString::fromLatin1(page));
        ASSERT_NE(action, nullptr) << page;
        action->trigger();
        tqUiDrain();
        // The joined string is a temporary that lasts until the call has returned, so the pointer
        // from c_str() holds for as long as stop runs.
        stop(settings, (std::string("settings-") + page).c_str());
    }
}

// Must be the last chapter: it ends the client under test, and what it looks at afterwards is a
// new process started by the program.
void ClientTourFlowTest::logoutStops() {
    closeWindowsBesideMain();
    mainWindow()->showPreferences();
    QAction* account = TqSettingsWindowController::instance().toolbar()->findChild<QAction*>(
        QStringLiteral("account"));
    ASSERT_NE(account, nullptr);
    account->trigger();
    QWidget* exit = waitShown("btnExit");
    ASSERT_NE(exit, nullptr) << "no sign-out button";
    // The log already has this user's login line from the first chapter. Remembering its length
    // lets the search below look only at what was written after the sign-out.
    const std::size_t before = server().log().size();
    // The click is made from inside a running application loop, because the sign-out ends in
    // quitting, and quitting needs a loop to leave. The result says whether that happened.
    ASSERT_TRUE(runApplicationLoop([&] { click(exit); })) << "the sign-out did not quit";
    // Both organisations' sessions were ended at the server.
    int logouts = 0;
    const auto frames = api("GET", "/frames");
    for (const auto& frame : frames["frames"]) {
        // Both fields are read with defaults, so frames without them are skipped. Incoming frames
        // with this command are counted as logouts, one for each organisation's session.
        if (frame.value("direction", "") == "in" && frame.value("command", 0) == 3103) {
            ++logouts;
        }
    }
    EXPECT_EQ(logouts, 2) << "logouts the server heard";
    // The program starts again on its login window.
    std::vector<pid_t> started;
    EXPECT_TRUE(waitFor([&] {
        // The list is read anew on each poll, so the last reading is what the message and the
        // clean-up below use. Exactly one process is required, and its window must carry the login
        // title.
        started = programProcesses();
        return started.size() == 1 && windowNamesOf(started[0]).contains(QStringLiteral("登录"));
    })) << started.size()
        << " new processes";
    // The window belongs to another process, so its title can be there before its contents are
    // painted; the pause allows for that.
    tqUiRunUntil([] { return false; }, std::chrono::milliseconds(500));
    stopScreen("logout-login-window");
    EXPECT_EQ(server().log().find("user 20001 logged in", before), std::string::npos)
        << "the new process logged in by itself";
    // The restarted program runs as a separate process and would outlive the test, so it is ended
    // here and waited for until no process is left.
    for (const pid_t pid : started) {
        ::kill(pid, SIGTERM);
    }
    waitFor([] { return programProcesses().empty(); });
}

TEST_F(ClientTourFlowTest, FromTheLoginWindowToTheLogout) {
    startServer("tour-client");
    launch();
    // The order is part of the test: login first, logout last, and between them chapters that
    // begin by closing the windows left open, or by a start of their own.
    const std::function<void()> chapters[] = {
        [this] { loginStops(); },  [this] { searchStops(); },   [this] { historyStops(); },
        [this] { viewerStops(); }, [this] { browserStops(); },  [this] { captureStops(); },
        [this] { cardStops(); },   [this] { settingsStops(); }, [this] { logoutStops(); },
    };
    for (const auto& chapter : chapters) {
        chapter();
        // Only fatal failures stop the tour. A failed EXPECT is recorded and the next chapter
        // still runs, so one run can report several faults.
        if (HasFatalFailure()) {
            break;
        }
    }
    // Reached after an early break too, so the list of screenshots taken up to the failure is
    // still printed.
    printStops("client tour");
}
