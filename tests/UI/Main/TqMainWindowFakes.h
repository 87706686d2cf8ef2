/*
 * Fakes that let the main window run in tests without accounts, a server or system hot keys. The
 * window reaches the outside through the services object, which answers from its public fields and
 * notes outgoing calls as text in a journal. Some questions are answered within the call, while
 * logouts, alerts and captures keep their callback for the test to invoke. Tests fill the fields
 * first, let the window act, then read the journal and the other records.
 */
#pragma once

#include <QtWidgets/QLabel>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Business/Conversation/TqUnReadCalculator.h"
#include "Business/Organization/LocalOrganization.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "UI/Main/MainTabController.h"
#include "UI/Main/TqChatModule.h"
#include "UI/Main/TqHotkeyRegistrar.h"
#include "UI/Main/TqMainWindowServices.h"
#include "UI/Main/TqPlatformFakes.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqViewController.h"
#include "uisupport/TqFakeImageSources.h"

// An account of `domain` with the user id `user`, in the given state.
inline std::shared_ptr<LocalOrganization> tqMakeAccount(
    const std::string& domain, const std::string& user = "u1",
    std::int32_t status = LocalOrganization::kOnline) {
    auto profile = TqOrganization::organizationWithDomain(domain);
    TqOrgSession session;
    session.userUniId = user;
    // The session goes into the profile before the account is built from it, so the account has
    // its user id from the start.
    profile->setSession(session);
    auto account = std::make_shared<LocalOrganization>(profile);
    account->updateUserStatus(status);
    return account;
}

// A module column's view for the window's tests: an empty view named after
// its tab.
class TqFakeModule : public TqViewController {
public:
    explicit TqFakeModule(std::string identifier) : identifier_(std::move(identifier)) {}
    const std::string& identifier() const { return identifier_; }

private:
    std::string identifier_;
};

// The chat module, noting what the main window asks of it.
class TqFakeChatModule final : public TqFakeModule, public TqChatModule {
public:
    // Registers under the chat tab's name, so that the window finds this module where it expects
    // the one with the chat interface.
    TqFakeChatModule() : TqFakeModule(MainTabController::kChatTab) {}
    void openWebUrlDialogId() override { ++opened; }
    void scrollToUnReadChat() override { ++scrolled; }
    void onEndCapture(const QImage& image, const QByteArray&) override {
        // Only the picture's size is kept; the encoded bytes are ignored.
        captures.push_back(image.size());
    }
    int opened = 0;
    int scrolled = 0;
    std::vector<QSize> captures;
};

// The modules of the three tabs with one; none for "doctab" and others.
inline std::unique_ptr<TqViewController> tqMakeFakeModule(const std::string& identifier) {
    if (identifier == MainTabController::kChatTab) {
        return std::make_unique<TqFakeChatModule>();
    }
    if (identifier == MainTabController::kContactTab ||
        identifier == MainTabController::kFavoriteTab) {
        return std::make_unique<TqFakeModule>(identifier);
    }
    // A tab without a module is a normal case: makeModule passes the null on and does not list the
    // tab as made.
    return nullptr;
}

// Hot keys that register every text but the refused ones, and note each
// call in order.
class TqFakeHotkeys final : public TqHotkeyRegistrar {
public:
    std::optional<HotKeyId> registerHotKey(const std::string& text,
                                           std::function<void()> invoked) override {
        // Noted before the refusal check, so a refused attempt shows in the journal as well.
        journal.push_back("register " + text);
        if (refused.count(text) != 0) {
            return std::nullopt;
        }
        // Ids count up from 1 and are not reused after an unregister, so an old id cannot hit a
        // newer hot key.
        const HotKeyId id = next++;
        // Holding the callback lets a test press the hot key by calling it.
        live[id] = {text, std::move(invoked)};
        return id;
    }
    void unregisterHotKey(HotKeyId id) override {
        // The text is read before the entry is erased, since the journal names hot keys by text
        // and not by id.
        journal.push_back("unregister " + live[id].first);
        live.erase(id);
    }

    std::set<std::string> refused;
    std::vector<std::string> journal;
    std::map<HotKeyId, std::pair<std::string, std::function<void()>>> live;
    HotKeyId next = 1;
};

// The main window's services over accounts held here; every call that
// leaves the window is noted in `journal`.
class TqFakeMainWindowServices final : public TqMainWindowServices {
public:
    // One update question as it was put, so that a test can check both texts and whether the
    // update was forced.
    struct Prompt {
        std::string message;
        std::string info;
        bool forced;
    };

    std::vector<std::shared_ptr<LocalOrganization>> allOrganizations() override { return accounts; }
    std::shared_ptr<LocalOrganization> localOrganization(const std::string& domain) override {
        for (const auto& account : accounts) {
            if (account->domain() == domain) {
                return account;
            }
        }
        return nullptr;
    }
    std::shared_ptr<LocalOrganization> setCurrentOrganization(const std::string& domain) override {
        // An unknown domain leaves no current account at all, rather than keeping the previous
        // one.
        current = localOrganization(domain);
        return current;
    }
    std::shared_ptr<LocalOrganization> currentOrganization() override { return current; }

    std::string screenCaptureShortcut() override { return "⌘+⇧+A"; }
    std::string openTuqoraShortcut() override { return "⌘+⇧+W"; }
    std::string versionMajor() override { return "4.0.4"; }
    std::string versionMin() override { return "601441"; }

    TqUnReadCalculator& unread() override { return calculator; }
    void contactInvitationUnreadCount(const std::shared_ptr<LocalOrganization>&,
                                      std::function<void(std::int32_t)> cb) override {
        // Answers before the call returns, so the window's callback runs nested inside its own
        // request.
        cb(invitations);
    }
    void ownCard(const std::string& userUniId, const std::shared_ptr<LocalOrganization>&,
                 std::function<void(std::optional<TqModelOrgCard>)> cb) override {
        const auto found = cards.find(userUniId);
        // A user without an entry in cards gets an empty answer, which is how a test plays a
        // missing card.
        cb(found != cards.end() ? std::optional(found->second) : std::nullopt);
    }
    TqResImageSource* imageSource() override { return &images; }

    // The logouts and the alert are answered when the test says.
    void logoutApp(std::function<void()> done) override {
        journal.push_back("logout");
        // Only the latest callback is kept; a second logout before the first is answered replaces
        // it. The forced logout alert works the same way.
        loggedOut = std::move(done);
    }
    void terminateApp() override { journal.push_back("terminate"); }
    void showForcedLogoutAlert(const std::string& reason, std::function<void()> closed) override {
        journal.push_back("alert " + reason);
        alertClosed = std::move(closed);
    }
    std::function<void()> loggedOut;
    std::function<void()> alertClosed;
    int runUpdateAlert(const std::string& message, const std::string& info, bool forced) override {
        // Goes into its own list rather than the journal, and returns the preset answer at once,
        // as a modal dialog would after a click.
        prompts.push_back({message, info, forced});
        return updateAnswer;
    }
    void openAddress(const std::string& address) override { journal.push_back("open " + address); }
    TqHotkeyRegistrar& hotkeys() override { return keys; }
    bool hasScreenCapture() override { return captureInstalled; }
    void startScreenCapture(std::function<void(const QImage&, const QByteArray&)> done) override {
        journal.push_back("capture");
        // Unlike the logout callback, captures are queued, so several can be open and be finished
        // in any order.
        captures.push_back(std::move(done));
    }
    std::vector<std::function<void(const QImage&, const QByteArray&)>> captures;
    bool captureInstalled = true;
    void showOwnCard(const std::shared_ptr<LocalOrganization>& org, QWidget*,
                     const QRect&) override {
        // Needs an account, unlike the login and settings calls below, which write "-" when there
        // is none.
        journal.push_back("card " + org->domain());
    }
    void showLoginWindow(const std::shared_ptr<LocalOrganization>& org) override {
        journal.push_back("login " + (org ? org->domain() : std::string("-")));
    }
    // The same accounts as the window's.
    std::shared_ptr<TqPlatformOrgServices> platformOrgServices() override {
        // The one shared object is refreshed on each request, so a change to the accounts reaches
        // holders of it only after the next call.
        platform->orgs = accounts;
        platform->current = current;
        return platform;
    }
    void openSettings(const std::shared_ptr<LocalOrganization>& org) override {
        journal.push_back("settings " + (org ? org->domain() : std::string("-")));
    }
    std::unique_ptr<TqViewController> makeModule(const std::string& identifier) override {
        // A test can set moduleMaker to supply its own modules; it then decides for each tab, with
        // no fallback to the standard fakes when it returns null.
        auto module = moduleMaker ? moduleMaker(identifier) : tqMakeFakeModule(identifier);
        if (module) {
            // Records only modules that were really created, in order, so a test can see which
            // tabs were built and whether one was built twice.
            made.push_back(identifier);
        }
        return module;
    }

    std::vector<std::shared_ptr<LocalOrganization>> accounts;
    // Null until a test or setCurrentOrganization sets it; filling accounts alone does not choose
    // one.
    std::shared_ptr<LocalOrganization> current;
    std::shared_ptr<FakePlatformOrgServices> platform = std::make_shared<FakePlatformOrgServices>();
    TqUnReadCalculator calculator;
    std::int32_t invitations = 0;
    std::map<std::string, TqModelOrgCard> cards;
    TqSilentImageSource images;
    TqFakeHotkeys keys;
    std::vector<std::string> journal;
    std::vector<Prompt> prompts;
    // What runUpdateAlert returns; a test changes it before the prompt to play another button.
    int updateAnswer = 1000;
    std::vector<std::string> made;
    std::function<std::unique_ptr<TqViewController>(const std::string&)> moduleMaker;
};
