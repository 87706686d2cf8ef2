/*
 * Stands in for the settings services and for the main window in one object, so a test has a
 * single place to prepare and to inspect. Getters and setters share public fields: a test sets a
 * field before the window reads it and reads it back after the window has written. Actions without
 * a value to keep are appended to one ordered list of calls. Card queries are answered at once,
 * while the folder chooser waits for answerChooser().
 */
#pragma once

#include <QtCore/QString>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "UI/Settings/TqSettingsServices.h"

// Records what the settings and diagnostic windows ask; the main window
// grants every hot-key text except those listed as refused; the folder
// chooser's answer is kept until the test gives one.
class TqFakeSettingsServices final : public TqSettingsServices, public TqSettingsMainWindowHost {
public:
    // --- What the test sets ---
    bool enterSend = true;
    // The stored hot-key texts join their parts with "+". Tests compare them literally, so
    // changing a default here changes what they expect.
    std::string openTuqora = "⌘+⌥+W";
    std::string screenCapture = "⌘+⌥+A";
    bool sound = true;
    std::optional<QRect> frame;
    // Matched against the whole text, so an entry has to be spelled exactly as the field writes
    // it, for example "⌘+⌥+Q".
    std::set<std::string> refusedHotKeys;
    // Left empty, a card query is answered with no card.
    std::optional<TqModelBizcardDetail> card;
    // Ends in a slash, the form setDownloadFilesPath() also keeps.
    std::string downloadPath = "/home/user/Downloads/";

    // --- What the windows did ---
    std::vector<std::pair<std::string, int>> registered;
    std::vector<std::pair<QString, QString>> alerts;
    std::vector<std::string> openedLinks;
    std::vector<std::string> calls;  // ordered record of the other calls
    int newLoginWithExit = 0;
    int terminations = 0;
    int diagnosticOpenings = 0;
    std::shared_ptr<LocalOrganization> diagnosticOrg;
    // Kept only to compare with the expected widget; not owned.
    QWidget* diagnosticOpener = nullptr;
    std::shared_ptr<LocalOrganization> syncedOrg;
    bool ptclBody = false;
    bool localFile = false;
    // Holds one answer at a time: a second chooseFolder() replaces the first, whose answer is then
    // never given.
    FolderAnswer pendingChooser;
    std::string chooserStart;

    bool isEnterSend() override { return enterSend; }
    void setEnterSend(bool on) override { enterSend = on; }
    std::string openTuqoraShortcut() override { return openTuqora; }
    void setOpenTuqoraShortcut(const std::string& text) override { openTuqora = text; }
    std::string screenCaptureShortcut() override { return screenCapture; }
    void setScreenCaptureShortcut(const std::string& text) override { screenCapture = text; }
    bool msgIncommingSound() override { return sound; }
    void setMsgIncommingSound(bool on) override { sound = on; }

    TqSettingsMainWindowHost& mainWindow() override { return *this; }
    // The attempt is recorded before the refusal is decided, so refused texts appear in registered
    // too.
    bool registerHotKey(const std::string& text, int type) override {
        registered.emplace_back(text, type);
        return refusedHotKeys.count(text) == 0;
    }
    std::optional<QRect> mainWindowFrame() override { return frame; }

    // Answers before returning, so the caller's callback runs inside its own call. The
    // organisation is ignored.
    void queryCardDetail(const std::shared_ptr<LocalOrganization>&, CardAnswer answer) override {
        answer(card);
    }
    void enableNewLoginWithExit() override { ++newLoginWithExit; }
    void terminateApp() override { ++terminations; }
    void openLinkByBrowser(const std::string& url,
                           const std::shared_ptr<LocalOrganization>&) override {
        openedLinks.push_back(url);
    }
    void openDiagnosticWindow(const std::shared_ptr<LocalOrganization>& org,
                              QWidget* opener) override {
        ++diagnosticOpenings;
        diagnosticOrg = org;
        diagnosticOpener = opener;
    }

    std::string downloadFilesPath() override { return downloadPath; }
    // Stores the path with one closing slash but records it as it was passed: "/tmp/a" is stored
    // as "/tmp/a/" and logged as "set /tmp/a". An empty path stays empty instead of becoming "/".
    void setDownloadFilesPath(const std::string& path) override {
        downloadPath = path.empty() || path.back() == '/' ? path : path + "/";
        calls.push_back("set " + path);
    }
    void saveFolderBookmark(const std::string& path) override { calls.push_back("save " + path); }
    void startFolderAccess(const std::string& path) override { calls.push_back("start " + path); }
    void stopFolderAccess(const std::string& path) override { calls.push_back("stop " + path); }
    void chooseFolder(const std::string& start, QWidget*, FolderAnswer answer) override {
        chooserStart = start;
        pendingChooser = std::move(answer);
    }
    // Call it only after chooseFolder(). The stored answer is moved out and cleared before it
    // runs, so a callback that opens the chooser again has its new answer kept.
    void answerChooser(std::optional<std::string> folder) {
        auto answer = std::move(pendingChooser);
        pendingChooser = nullptr;
        answer(std::move(folder));
    }

    // Returns at once instead of blocking, so a test can go on and read the alert afterwards.
    void alertInfoRunModal(const QString& message, const QString& info) override {
        alerts.emplace_back(message, info);
    }

    bool outPutPtclBody() override { return ptclBody; }
    void setOutPutPtclBody(bool on) override { ptclBody = on; }
    bool logLocalFile() override { return localFile; }
    void setLogLocalFile(bool on) override { localFile = on; }
    void redirectLogToLocalFolder() override { calls.push_back("redirect"); }
    void forceUploadLogs() override { calls.push_back("upload"); }
    void forceFullSync(const std::shared_ptr<LocalOrganization>& org) override {
        calls.push_back("sync");
        syncedOrg = org;
    }
    void showDataFolder() override { calls.push_back("data folder"); }
};
