/*
 * Checks the UI helpers: default pictures, text measuring, window set-up, file panels and the
 * routing of links. The link tests replace the process-wide desktop opener and in-app browser with
 * recorders, so a link ends up in a list where its address and signature can be read instead of
 * reaching the desktop. The panel tests open real QFileDialogs, find them as children of their
 * window and end them from code. An ended panel is deleted later, so the event loop is drained
 * before the next one is looked up.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QPushButton>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "Business/TqCore.h"
#include "Controls/TqKit.h"
#include "TqDB/TqPlatMgr.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "TqProtocol/Util/TqDesktopOpener.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqInAppBrowser.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "support/TqTestHome.h"
#include "uisupport/TqUiTestLoop.h"

namespace fs = std::filesystem;

namespace {

// Records what would have gone to the desktop's handlers.
class RecordingOpener final : public TqDesktopOpener {
public:
    // Returning true tells the caller that the target was handled.
    bool open(const std::string& target) override {
        opened.push_back(target);
        return true;
    }
    bool reveal(const std::filesystem::path&) override { return true; }
    std::vector<std::string> opened;
};

class RecordingBrowser final : public TqInAppBrowser {
public:
    struct Shown {
        std::string url;
        std::int32_t source;
        bool withMessage;
    };
    bool showBrowserWindow(const std::shared_ptr<LocalOrganization>&, const std::string& url,
                           std::int32_t source,
                           const std::optional<TqModelUserMessage>& message) override {
        // Keeps just whether a message came along, not its content.
        shown.push_back({url, source, message.has_value()});
        return true;
    }
    std::vector<Shown> shown;
};

// An organisation whose web server is its own, logged in with a session.
std::shared_ptr<LocalOrganization> loggedInOrganization() {
    auto profile = TqOrganization::organizationWithDomain("corp.example");
    profile->updateInfo([](TqOrgServerInfo& info) {
        info.serverAttr.tuqoraWebServer = "https://web.corp.example";
    });
    TqOrgSession session;
    session.sessionId = "S3CRET-SESSION";
    session.sessionKey = tq::Bytes{'k', 'e', 'y', '1', '2', '3', '4', '5'};
    profile->setSession(session);
    return std::make_shared<LocalOrganization>(profile);
}

// install() returns what was installed before. The fixture keeps that and puts it back in
// TearDown(), since both installations are process-wide and would otherwise reach later tests.
// GoogleTest builds a new fixture for each test, so the recorders start empty.
class TqUIUtilsLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousOpener_ = TqDesktopOpener::install(opener_);
        previousBrowser_ = TqInAppBrowser::install(browser_);
    }
    void TearDown() override {
        TqDesktopOpener::install(previousOpener_);
        TqInAppBrowser::install(previousBrowser_);
    }

    std::shared_ptr<RecordingOpener> opener_ = std::make_shared<RecordingOpener>();
    std::shared_ptr<RecordingBrowser> browser_ = std::make_shared<RecordingBrowser>();

private:
    std::shared_ptr<TqDesktopOpener> previousOpener_;
    std::shared_ptr<TqInAppBrowser> previousBrowser_;
};

}  // namespace

TEST(TqUIUtilsTest, DefaultConversationPicturesByDialogType) {
    struct Case {
        std::int32_t type;
        const QImage* image;
    };
    // Types 3 and 4 share one picture, and types without a picture of their own, here 5 and -1,
    // get the one of type 2.
    const Case cases[] = {
        {0, &tq::images::imgChatGroup()},     {1, &tq::images::imgChatQunfa()},
        {2, &tq::images::imgChatPersional()}, {3, &tq::images::imgChatGonghao()},
        {4, &tq::images::imgChatGonghao()},   {-3, &tq::images::imgChatNotice()},
        {5, &tq::images::imgChatPersional()}, {-1, &tq::images::imgChatPersional()},
    };
    for (const Case& c : cases) {
        // Addresses are compared, not pixels: the function must return a reference to the shared
        // image, not a copy.
        EXPECT_EQ(&TqUIUtils::defaultImageByDialogType(c.type), c.image) << c.type;
    }
    EXPECT_FALSE(TqUIUtils::defaultImageByDialogType(2).isNull());
}

TEST(TqUIUtilsTest, TheRulesAreReachedThroughTheUtilities) {
    // Code -14 has a text of its own, so the "x" passed with it does not come back.
    EXPECT_EQ(TqUIUtils::translateErrorCode(-14, "x"), "网络异常，请检查您的网络设置");
    EXPECT_EQ(TqUIUtils::appDisplayName(), QStringLiteral("Tuqora"));
}

TEST(TqUIUtilsTest, TextMeasuringWrapsAtTheWidthAndMeasuresNothingForNoText) {
    const QString text = QStringLiteral("一段需要换行的比较长的中文文字，用来测量高度");
    // At 10000 the text stays on one line, which gives the height that the wrapped text is
    // measured against.
    const QSizeF oneLine = TqUIUtils::textSizeWithFontSize(14, text, 10000);
    const QSizeF wrapped = TqUIUtils::textSizeWithFontSize(14, text, 100);
    EXPECT_LE(wrapped.width(), 100);
    EXPECT_GT(wrapped.height(), oneLine.height() * 2);
    EXPECT_EQ(TqUIUtils::textSizeWithFontSize(14, QString(), 100), QSizeF(0, 0));
    EXPECT_GT(TqUIUtils::fontHeightWithFontSize(24), TqUIUtils::fontHeightWithFontSize(12));
    const qreal full = TqUIUtils::getTextFieldContentWidth(text, 10000, tq::kitFont(14));
    // Premise of the next check: the natural width exceeds 100, so a result of exactly 100 means
    // that the maximum capped it.
    EXPECT_GT(full, 100);
    EXPECT_EQ(TqUIUtils::getTextFieldContentWidth(text, 100, tq::kitFont(14)), 100);
}

TEST(TqUIUtilsTest, TheFullSizeWindowIsFramelessAndItsChildrenStillTakeTheirClicks) {
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("x"), &window);
    button->setGeometry(10, 10, 40, 20);
    // Called twice on purpose: repeating the set-up must leave a window that still works. It comes
    // before show() because Qt hides a visible window whose flags change.
    TqUIUtils::setFullSizeContentViewWindow(&window);
    TqUIUtils::setFullSizeContentViewWindow(&window);
    window.resize(200, 100);
    window.show();
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    button->click();
    EXPECT_EQ(clicks, 1);
}

TEST(TqUIUtilsTest, ACancelledFolderPanelAnswersNothingAndAConfirmedOneItsFolder) {
    QWidget window;
    window.show();
    std::vector<std::optional<std::string>> answers;
    // The call returns while the panel is still open, so the test can look it up and end it.
    // Cancelling still answers, with nullopt, and does so inside reject(): the answer is counted
    // before any events run.
    TqUIUtils::openChooseFolderPanel(
        std::nullopt, [&](std::optional<std::string> path) { answers.push_back(path); }, &window);
    auto* panel = window.findChild<QFileDialog*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_EQ(panel->labelText(QFileDialog::Accept), QStringLiteral("选择"));
    panel->reject();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], std::nullopt);
    // Lets the ended panel be deleted; otherwise the lookup after the second opening could return
    // the old one.
    tqUiDrain();
    EXPECT_EQ(window.findChild<QFileDialog*>(), nullptr) << "the panel goes when it ends";

    const QString folder = QDir::tempPath();
    TqUIUtils::openChooseFolderPanel(
        folder.toStdString(), [&](std::optional<std::string> path) { answers.push_back(path); },
        &window);
    panel = window.findChild<QFileDialog*>();
    ASSERT_NE(panel, nullptr);
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QDir(panel->directory()).canonicalPath(), QDir(folder).canonicalPath());
    panel->selectFile(folder);
    // QFileDialog declares accept() protected, so it is called through QDialog, where it is
    // public. The call is virtual and still runs the file dialog's own version.
    static_cast<QDialog*>(panel)->accept();
    ASSERT_EQ(answers.size(), 2u);
    ASSERT_TRUE(answers[1].has_value());
    EXPECT_EQ(QDir(QString::fromStdString(*answers[1])).canonicalPath(),
              QDir(folder).canonicalPath());
}

TEST(TqUIUtilsTest, ACancelledOpenOrSavePanelCallsNothing) {
    QWidget window;
    window.show();
    int calls = 0;
    // Unlike the folder panel, which answers a cancel with nullopt, these two leave their callback
    // uncalled. One counter serves both panels.
    TqUIUtils::openPanelWithTypes(
        {"png"}, [&](std::vector<std::string>) { ++calls; }, &window);
    auto* panel = window.findChild<QFileDialog*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFiles);
    panel->reject();
    // The open panel has to be gone before the save panel is looked up by the same type.
    tqUiDrain();
    TqUIUtils::savePanelWithNameField(
        "a.txt", [&](std::string) { ++calls; }, &window);
    panel = window.findChild<QFileDialog*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->acceptMode(), QFileDialog::AcceptSave);
    panel->reject();
    EXPECT_EQ(calls, 0);
}

TEST(TqUIUtilsPanelTest, APanelStartsWhereTheLastOneEndedElseInTheDownloadFolder) {
    TqCore core;
    const fs::path root = tqMakeTempDir("tq-panels-");
    const fs::path downloads = root / "downloads";
    const fs::path pictures = root / "pictures";
    fs::create_directories(downloads);
    fs::create_directories(pictures);
    // The download folder is held by a singleton, so this setting outlasts the test unless it is
    // changed again at the end.
    TqPlatMgr::instance().setDownloadFilesPath(downloads.string());
    QWidget window;
    window.show();
    // Opens a panel, reads its folder and cancels it. The folder is read before reject(), while
    // the panel is certain to exist. Without a panel the result is an empty string, so the
    // comparison fails instead of a null pointer being followed.
    const auto startOfNextPanel = [&window] {
        TqUIUtils::openPanelWithTypes(
            {}, [](std::vector<std::string>) {}, &window);
        // The newest panel: an ended one may still wait for its deletion.
        const auto panels = window.findChildren<QFileDialog*>();
        QFileDialog* panel = panels.isEmpty() ? nullptr : panels.last();
        const QString start = panel != nullptr ? panel->directory().canonicalPath() : QString();
        if (panel != nullptr) {
            panel->reject();
        }
        tqUiDrain();
        return start;
    };
    const auto canonical = [](const fs::path& path) {
        return QDir(QString::fromStdString(path.string())).canonicalPath();
    };

    // A file chosen in the pictures folder: the next panel starts there.
    const fs::path picture = pictures / "a.png";
    // The temporary stream closes at the end of the statement, so the file exists when the panel
    // is asked to accept it.
    std::ofstream(picture) << "x";
    std::vector<std::string> chosen;
    TqUIUtils::openPanelWithTypes(
        {}, [&chosen](std::vector<std::string> paths) { chosen = std::move(paths); }, &window);
    auto* panel = window.findChild<QFileDialog*>();
    ASSERT_NE(panel, nullptr);
    // Moves the panel to the pictures folder, standing in for the user's browsing; accepting a
    // file there is what makes the folder the next start.
    panel->setDirectory(QString::fromStdString(pictures.string()));
    panel->selectFile(QString::fromStdString(picture.string()));
    static_cast<QDialog*>(panel)->accept();
    tqUiDrain();
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(startOfNextPanel(), canonical(pictures));
    // That folder gone: the download folder, not the process's working one.
    fs::remove_all(pictures);
    // The remembered folder is checked again when a panel opens: once it no longer exists, the
    // download folder takes its place.
    EXPECT_EQ(startOfNextPanel(), canonical(downloads));

    // Takes the path out of the singleton before the folder it names is deleted.
    TqPlatMgr::instance().setDownloadFilesPath("");
    fs::remove_all(root);
}

TEST_F(TqUIUtilsLinkTest, AWebFileGoesSignedToTheSystemBrowserOnlyForTheOrganisationsServers) {
    const auto org = loggedInOrganization();
    // An authorisation link to the organisation's own web server naming a
    // file: signed, then to the system browser.
    EXPECT_FALSE(TqUIUtils::openLinkByBrowser(
        "https://web.corp.example/get?tq-oauth=true&fileName=a.pdf", org, 0, std::nullopt));
    ASSERT_EQ(opener_->opened.size(), 1u);
    EXPECT_NE(opener_->opened[0].find("signature="), std::string::npos);
    // The same for a foreign server: no session leaves.
    EXPECT_FALSE(TqUIUtils::openLinkByBrowser(
        "https://other.example/get?tq-oauth=true&fileName=a.pdf", org, 0, std::nullopt));
    ASSERT_EQ(opener_->opened.size(), 2u);
    EXPECT_EQ(opener_->opened[1].find("S3CRET"), std::string::npos);
    EXPECT_EQ(opener_->opened[1].find("signature="), std::string::npos);
    EXPECT_TRUE(browser_->shown.empty());
}

TEST_F(TqUIUtilsLinkTest, EverythingElseGoesToTheInAppBrowserWithItsSourceAndMessage) {
    const auto org = loggedInOrganization();
    // A plain web page is shown in the application, and true reports that. Source and message are
    // passed on unchanged, and the empty address below takes the same way.
    EXPECT_TRUE(
        TqUIUtils::openLinkByBrowser("https://news.example/a", org, 1, TqModelUserMessage()));
    EXPECT_TRUE(TqUIUtils::openLinkByBrowser("", org, 0, std::nullopt));
    ASSERT_EQ(browser_->shown.size(), 2u);
    EXPECT_EQ(browser_->shown[0].url, "https://news.example/a");
    EXPECT_EQ(browser_->shown[0].source, 1);
    EXPECT_TRUE(browser_->shown[0].withMessage);
    EXPECT_EQ(browser_->shown[1].url, "");
    EXPECT_TRUE(opener_->opened.empty());
}

TEST_F(TqUIUtilsLinkTest, AnActivityOpensItsSignedPageOfTheOrganisationsWebServer) {
    const auto org = loggedInOrganization();
    // The id is 2^53 + 1, the first whole number a double cannot hold. Passed through a double it
    // would come out ending in 992, so finding it intact shows that it stayed an integer.
    TqUIUtils::openActivity(org, "rec.example", 1, 9007199254740993);
    TqUIUtils::openActivity(org, "rec.example", 4, 7);
    ASSERT_EQ(browser_->shown.size(), 2u);
    const std::string& first = browser_->shown[0].url;
    // rfind() with start position 0 can match just at the beginning, so this tests for a prefix.
    EXPECT_EQ(first.rfind("https://web.corp.example/m/activity/mobileJoin/?", 0), 0u) << first;
    for (const char* part : {"type=1", "surveyId=9007199254740993", "recordDomain=rec.example",
                             "action=activity", "signature="}) {
        EXPECT_NE(first.find(part), std::string::npos) << part << " in " << first;
    }
    // Activities are opened with source 2. The action parameter depends on the type: present for
    // type 1 above, absent for type 4 below.
    EXPECT_EQ(browser_->shown[0].source, 2);
    EXPECT_EQ(browser_->shown[1].url.find("action="), std::string::npos);
}

// Without the browser module (missing, or not loadable into this process),
// the loader remembers its failure and hands web links, unsigned, to the
// system browser.
TEST_F(TqUIUtilsLinkTest, WithoutTheModuleOnlyWebLinksGoUnsignedToTheSystemBrowser) {
    const auto loader =
        std::make_shared<TqBrowserModuleLoader>("/nonexistent/tq-browser-module/libtq_browser.so");
    // Takes the place of the recording browser for this test; TearDown() still restores the one
    // that SetUp() found.
    TqInAppBrowser::install(loader);
    // Loading is put off until the first link, so installing a loader with an unusable path is not
    // yet a failure.
    EXPECT_FALSE(loader->failed());
    const auto org = loggedInOrganization();
    TqUIUtils::openActivity(org, "rec.example", 1, 5);
    ASSERT_EQ(opener_->opened.size(), 1u);
    const std::string& opened = opener_->opened[0];
    EXPECT_EQ(opened.rfind("https://web.corp.example/m/activity/mobileJoin/?", 0), 0u) << opened;
    // The names of the signing parameters are searched for as well as the session id, so the
    // address must have gone out without any of them. The survey id checked below shows that the
    // rest of the query was kept.
    for (const char* secret : {"sessionId", "signature", "nonce", "timestamp", "S3CRET"}) {
        EXPECT_EQ(opened.find(secret), std::string::npos) << secret << " in " << opened;
    }
    EXPECT_NE(opened.find("surveyId=5"), std::string::npos);
    for (const char* refused : {"javascript:alert(1)", "file:///etc/passwd", "tuqora://dialogId=x",
                                "mailto:a@b.example", ""}) {
        // A refused link returns false, and so does one handed to the system browser. The opener's
        // unchanged count of 1 is what shows that these went nowhere.
        EXPECT_FALSE(TqUIUtils::openLinkByBrowser(refused, org, 0, std::nullopt)) << refused;
    }
    EXPECT_EQ(opener_->opened.size(), 1u);
    // Handed to the system browser: not shown in the application.
    EXPECT_FALSE(TqUIUtils::openLinkByBrowser("https://news.example/a", org, 1, std::nullopt));
    EXPECT_EQ(opener_->opened.size(), 2u);
    EXPECT_TRUE(loader->failed());
    // The failed loader stays installed and keeps answering, so later links take the same way out.
    EXPECT_EQ(&TqInAppBrowser::shared(), loader.get());
}
