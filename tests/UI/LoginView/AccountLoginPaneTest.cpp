/*
 * Drives the account login pane with a fake business layer and a fake container, and checks both
 * what the pane shows and what it asks of them. Input goes in as key events or direct click
 * handlers; requests for the directory and for logins are kept with their callbacks, so a test
 * decides when, and with which code, they are answered. Delays run on a virtual clock that moves
 * only when a test advances it. The fake services have to be filled before make(), because the
 * pane reads the number, the accounts and the stored choices while it is being built. Two further
 * tests check the TqAccountLoginRules functions without a pane.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QWidget>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqKitButton.h"
#include "Controls/TqKitLabel.h"
#include "Controls/TqKitSecureTextField.h"
#include "Controls/TqKitTextField.h"
#include "Platform/TqClock.h"
#include "TqProtocol/Account/TqAccountResponses.h"
#include "TqProtocol/Base/TqOrgServerInfo.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "UI/LoginView/AccountLoginViewController.h"
#include "support/TqServiceAnswer.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

using namespace std::chrono_literals;

namespace {

// Eleven digits, the length at which the pane takes a number as complete.
const std::string kLoginNumber = "13800000001";

// Sets only the name, the registration state and the web server. Passing 0 for `registered` makes
// the organisation one the number is not registered with, and leaving `web` out gives one without
// a forgotten-password address.
std::shared_ptr<TqOrganization> makeLoginOrg(const std::string& domain, const std::string& name,
                                             std::int32_t registered = 1,
                                             std::optional<std::string> web = std::nullopt) {
    auto org = TqOrganization::organizationWithDomain(domain);
    org->updateInfo([&](TqOrgServerInfo& info) {
        info.orgName = name;
        info.userRegistered = registered;
        info.serverAttr.tuqoraWebServer = web;
    });
    return org;
}

// The business layer as the pane sees it: calls are recorded, completions
// kept for the test to answer.
class FakeLoginServices final : public TqAccountLoginServices {
public:
    // One recorded login. It stays unanswered until the test calls `cb`, which lets a test look at
    // the pane while the login is still running.
    struct LoginCall {
        std::string mobile, password;
        bool remember = false, autoLogin = false;
        std::shared_ptr<LocalOrganization> org;
        Answer<TqRespLoginMobilePassword> cb;
    };
    // What is remembered for one pair of number and domain. The member order matters, since tests
    // fill it as {remember, autoLogin, password}.
    struct Stored {
        bool remember = false, autoLogin = false;
        std::optional<std::string> password;
    };

    // The number the pane starts with; the pane's own changes to it land here too.
    std::string phone;
    std::optional<std::string> last;
    // Lists saved for a number, shown at a start without waiting for the directory. They are
    // separate from `accounts`, whose presence makes the directory query unnecessary.
    std::map<std::string, std::vector<std::shared_ptr<TqOrganization>>> savedLists;
    std::map<std::pair<std::string, std::string>, Stored> stored;
    std::vector<std::shared_ptr<LocalOrganization>> accounts;
    bool loginAfterExit = false;
    bool mainWindow = false;
    // One-time permissions, each used up by its first spend call. The fixture's SetUp turns
    // `autoOnce` off, while `backgroundOnce` stays on.
    bool autoOnce = true, backgroundOnce = true;
    std::uint32_t registeredAnswer = 1;  // what the registration check answers
    // When true, the registration check calls back before isMobileRegistered returns, so a login
    // click reaches login() within the same call. When false, the answers wait in `registrations`
    // and a test can act in between.
    bool answerRegistrationAtOnce = true;

    std::vector<std::pair<std::string, Answer<TqRespQueryRealServerList>>> queries;
    std::vector<std::pair<std::string, Answer<TqRespIsMobileRegistered>>> registrations;
    std::vector<LoginCall> logins;
    // Kept in the order of the calls. Entries are compared as whole strings, so a change in their
    // format breaks the tests that look them up.
    std::vector<std::string> calls;  // logout, remove, success:<domain>:<flag>, failed:<domain>,
                                     // cancel:<domain>, alert:<message>|<info>, open:<url>

    std::string phoneNumber() override { return phone; }
    void setPhoneNumber(const std::string& mobile) override { phone = mobile; }
    std::optional<std::string> lastDomain() override { return last; }
    std::vector<std::shared_ptr<TqOrganization>> serverListByMobile(
        const std::string& mobile) override {
        // A number without a saved list gives an empty one, since operator[] adds the missing
        // entry. The same holds for `stored`, where a missing pair reads as no ticks and no
        // password.
        return savedLists[mobile];
    }
    bool isRememberPassword(const std::string& m, const std::string& d) override {
        return stored[{m, d}].remember;
    }
    bool isAutoLogin(const std::string& m, const std::string& d) override {
        return stored[{m, d}].autoLogin;
    }
    void setAutoLogin(const std::string& m, bool value, const std::string& d) override {
        stored[{m, d}].autoLogin = value;
        // Records the value as well as storing it, so a test can tell a write of an unchanged
        // value from no write.
        calls.push_back("setAuto:" + d + ":" + (value ? "1" : "0"));
    }
    std::optional<std::string> storedPassword(const std::string& m, const std::string& d) override {
        return stored[{m, d}].password;
    }
    // Reads and clears the flag in one go, so only the first pane built after a restart sees it.
    // The call is recorded only if the flag was set.
    bool takeLoginAfterExit() override {
        const bool was = loginAfterExit;
        loginAfterExit = false;
        if (was) {
            calls.push_back("loginAfterExitRemoved");
        }
        return was;
    }
    std::vector<std::shared_ptr<LocalOrganization>> allOrganizations() override { return accounts; }
    // Hands out the very object held in `accounts`, or null for a domain that is not held, so
    // tests can compare pointers with what the pane passes on.
    std::shared_ptr<LocalOrganization> localOrganization(const std::string& domain) override {
        for (const auto& account : accounts) {
            if (account->domain() == domain) {
                return account;
            }
        }
        return nullptr;
    }
    void setOrganizations(const std::vector<std::shared_ptr<TqOrganization>>& list) override {
        accounts.clear();
        for (const auto& org : list) {
            // Each call wraps the organisations in new LocalOrganization objects; pointers taken
            // from an earlier list no longer match the ones held here.
            accounts.push_back(std::make_shared<LocalOrganization>(org));
        }
    }
    void removeAllOrgs() override {
        accounts.clear();
        calls.push_back("remove");
    }
    void queryRealServerList(const std::string& m, Answer<TqRespQueryRealServerList> cb) override {
        queries.emplace_back(m, std::move(cb));
    }
    void isMobileRegistered(const std::string& m, const std::shared_ptr<TqOrganization>&,
                            Answer<TqRespIsMobileRegistered> cb) override {
        if (answerRegistrationAtOnce) {
            // Code 0 means that the request itself worked; whether the number is registered is
            // told by `result` alone.
            auto response = tqAnswerOf<TqRespIsMobileRegistered>(0);
            response->result = registeredAnswer;
            cb(response);
        } else {
            registrations.emplace_back(m, std::move(cb));
        }
    }
    void login(const std::string& m, const std::string& p, bool remember, bool autoLogin,
               const std::shared_ptr<LocalOrganization>& org,
               Answer<TqRespLoginMobilePassword> cb) override {
        logins.push_back({m, p, remember, autoLogin, org, std::move(cb)});
    }
    void cancelLogin(const std::shared_ptr<LocalOrganization>& org) override {
        calls.push_back("cancel:" + org->domain());
    }
    void onLoginSuccess(const std::shared_ptr<LocalOrganization>& org, bool refresh) override {
        // The suffix keeps the refresh flag, which tells a login by the user (1) from one in the
        // background (0).
        calls.push_back("success:" + org->domain() + (refresh ? ":1" : ":0"));
    }
    void onLoginFailed(const std::shared_ptr<LocalOrganization>& org) override {
        calls.push_back("failed:" + org->domain());
    }
    void logoutAllOrganizations() override { calls.push_back("logout"); }
    bool hasMainWindow() override { return mainWindow; }
    // std::exchange returns the old value and leaves false behind: the first caller gets the
    // permission, later ones are refused.
    bool spendAutoLoginOnce() override { return std::exchange(autoOnce, false); }
    bool spendBackgroundLoginOnce() override { return std::exchange(backgroundOnce, false); }
    void showAlert(const std::string& message, const std::string& info) override {
        calls.push_back("alert:" + message + "|" + info);
    }
    void openForgotPassword(const std::string& address,
                            const std::shared_ptr<LocalOrganization>&) override {
        calls.push_back("open:" + address);
    }
    std::optional<std::string> outsideWebAddress() override { return outside; }
    void openInSystemBrowser(const std::string& address) override {
        calls.push_back("browser:" + address);
    }
    std::optional<std::string> outside;

    // Looks for the exact entry anywhere in the list, so it says nothing about order or about how
    // often the call was made.
    bool called(const std::string& call) const {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
};

// Stands in for the window around the pane. It only notes the requests: asking for another pane or
// for more height changes nothing on the screen, and a test that needs the effect has to bring it
// about itself.
class FakeContainer final : public LoginUIProtocol {
public:
    std::vector<std::int64_t> panes;
    std::vector<bool> extends;
    std::shared_ptr<LocalOrganization> started;
    void switchView(std::int64_t pane) override { panes.push_back(pane); }
    void loginRegisteredWithPassword(const std::string&) override {}
    void onLoginCancel() override {}
    void onMoreWindowExtend(bool extend) override { extends.push_back(extend); }
    void loginDidStart(const std::shared_ptr<LocalOrganization>& org) override { started = org; }
    // The pane asked for most recently, or -1 if none was. Tests that go through several cases use
    // this because the container lives on from case to case and `panes` keeps growing.
    std::int64_t last() const { return panes.empty() ? -1 : panes.back(); }
};

// Types `text` into the field as keys, as a user would.
void typeKeys(QWidget* field, const QString& text) {
    for (const QChar c : text) {
        // The key code is 0 and only the text carries the character, so the field has to go by the
        // event's text. sendEvent delivers directly, so the field has handled one character before
        // the next is sent.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &press);
    }
}

void backspace(QWidget* field) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &press);
}

// Moves the clock in steps of 10 ms and lets the event loop run after each, so that work started
// by one step can take part in the following ones. A span that is not a multiple of 10 is rounded
// up.
void wait(TqScopedVirtualClock& clock, std::chrono::milliseconds span) {
    for (auto left = span; left > 0ms; left -= 10ms) {
        clock->advance(10ms);
        tqUiDrain();
    }
}

// Tests that go through several cases call SetUp() again for each. That replaces only the
// services: the clock keeps its time, the container keeps its records, and the old pane lives
// until make() puts a new one in its place.
class AccountLoginPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        services = std::make_shared<FakeLoginServices>();
        // With this on, a stored auto-login could start a login of its own and upset the counts of
        // logins.
        services->autoOnce = false;  // tests that want it say so
    }
    // Asks for view() once so that the widgets exist before a test touches them. The delegate is
    // set before that, since building the view can already ask the container for another pane.
    AccountLoginViewController& make() {
        pane = std::make_unique<AccountLoginViewController>(services);
        pane->setDelegate(&container);
        pane->view();
        return *pane;
    }
    // A number with one account held for each organisation.
    void holdAccounts(const std::vector<std::shared_ptr<TqOrganization>>& orgs) {
        services->phone = kLoginNumber;
        services->setOrganizations(orgs);
    }
    std::string phoneText() const { return pane->userNameTextField()->text().toStdString(); }

    // Members are destroyed in reverse order: the pane goes first, while the container it has as
    // its delegate, the services and the clock still exist.
    TqScopedVirtualClock clock;
    std::shared_ptr<FakeLoginServices> services;
    FakeContainer container;
    std::unique_ptr<AccountLoginViewController> pane;
};

TEST(AccountLoginRulesTest, PasswordSentAndLoginButton) {
    // Twelve spaces are what the pane puts in the password field in place of a stored credential.
    const std::string spaces(12, ' ');
    struct Case {
        std::string field;
        std::optional<std::string> stored;
        std::string sent;
    } cases[] = {
        {spaces, "credential", "credential"},        // the placeholder stands for it
        {spaces + "x", "credential", spaces + "x"},  // one more typed character
        {spaces, std::nullopt, spaces},              // typed spaces, nothing stored
        {spaces, std::string(), spaces},             // an empty stored one is none
        {"demo1234", "credential", "demo1234"},
    };
    for (const auto& c : cases) {
        // The stored credential is sent only if the field holds exactly the placeholder and
        // something is stored that is not empty. In every other case the field goes out as it is,
        // spaces included.
        EXPECT_EQ(TqAccountLoginRules::passwordToSend(c.field, c.stored), c.sent) << c.field;
    }
    // The placeholder counts as a password here. The rows below each spoil the conditions in one
    // way: a number of ten digits, an empty password, and then two other pairs of the last
    // arguments.
    EXPECT_TRUE(TqAccountLoginRules::loginEnabled(kLoginNumber, spaces, 1, true));
    EXPECT_FALSE(TqAccountLoginRules::loginEnabled("1380000000", "pw", 1, true));
    EXPECT_FALSE(TqAccountLoginRules::loginEnabled(kLoginNumber, "", 1, true));
    EXPECT_FALSE(TqAccountLoginRules::loginEnabled(kLoginNumber, "pw", 0, false));
    EXPECT_FALSE(TqAccountLoginRules::loginEnabled(kLoginNumber, "pw", 2, false));
}

TEST(AccountLoginRulesTest, MaskedNumbersLinksAndPreselection) {
    // Keeps the first three and last two digits, with six stars between them for eleven digits. A
    // number as short as "123" is covered completely, as those kept digits would give it away.
    EXPECT_EQ(TqAccountLoginRules::maskedMobile(kLoginNumber), "138******01");
    EXPECT_EQ(TqAccountLoginRules::maskedMobile("123"), "***");

    const auto web = makeLoginOrg("a.test", "A", 1, std::string("https://web.a.test"));
    // The id in the address is 0 because makeLoginOrg sets none.
    EXPECT_EQ(TqAccountLoginRules::forgotPasswordAddress(*web),
              "https://web.a.test/pc/forgetPasswd.do?orgid=0");
    EXPECT_FALSE(TqAccountLoginRules::forgotPasswordAddress(*makeLoginOrg("b.test", "B")));

    const std::optional<std::string> outside = "https://help.example.test/";
    EXPECT_TRUE(TqAccountLoginRules::isOpenableOutsideLink("https://help.example.test/", outside));
    EXPECT_FALSE(TqAccountLoginRules::isOpenableOutsideLink("https://other.test/", outside));
    EXPECT_FALSE(TqAccountLoginRules::isOpenableOutsideLink("https://help.example.test/", {}));
    // Matching the configured address is not enough: a file address is refused even when it is the
    // configured one.
    EXPECT_FALSE(TqAccountLoginRules::isOpenableOutsideLink("file:///etc/passwd",
                                                            std::string("file:///etc/passwd")));

    const std::vector<std::shared_ptr<TqOrganization>> list = {makeLoginOrg("a.test", "A"),
                                                               makeLoginOrg("b.test", "B")};
    EXPECT_EQ(TqAccountLoginRules::preselectedIndex(list, std::string("b.test")), 1);
    // A last domain that is no longer in the list falls back to the first row, as does having
    // none; only an empty list gives -1.
    EXPECT_EQ(TqAccountLoginRules::preselectedIndex(list, std::string("gone.test")), 0);
    EXPECT_EQ(TqAccountLoginRules::preselectedIndex(list, std::nullopt), 0);
    EXPECT_EQ(TqAccountLoginRules::preselectedIndex({}, std::string("a.test")), -1);
}

TEST_F(AccountLoginPaneTest, TheNumberFieldTakesElevenDigitsOnly) {
    make();
    struct Case {
        QString typed;
        std::string shown;
        bool asksDirectory;
    } cases[] = {
        {"1380000000", "1380000000", false},    // ten digits: nothing asked
        {"13800000001", kLoginNumber, true},    // complete
        {"138a0000b0001", kLoginNumber, true},  // letters are not taken
        {"138000000012", kLoginNumber, true},   // a twelfth digit is not taken
    };
    for (const auto& c : cases) {
        pane->userNameTextField()->clear();
        // Cleared after the field, so that whatever clearing the field sets off does not count for
        // the case about to be typed.
        services->queries.clear();
        typeKeys(pane->userNameTextField(), c.typed);
        EXPECT_EQ(phoneText(), c.shown) << c.typed.toStdString();
        // The query goes out when the eleventh digit is taken, with no click needed. In the row
        // with letters it is the eleventh accepted digit that counts, not the eleventh key.
        EXPECT_EQ(!services->queries.empty(), c.asksDirectory) << c.typed.toStdString();
    }
    // Back to ten digits: the list, the password and the remember tick go.
    backspace(pane->userNameTextField());
    EXPECT_EQ(pane->orgList(), nullptr);
    EXPECT_TRUE(pane->passwordTextField()->text().isEmpty());
    EXPECT_FALSE(pane->isRememberTicked());
    EXPECT_FALSE(pane->loginButton()->isEnabled());
    EXPECT_FALSE(pane->checkRememberPWD()->isEnabled());
}

TEST_F(AccountLoginPaneTest, ANumberChangeLogsOutOnlyWithoutAMainWindow) {
    // The pane logs out only without a main window; with one open, editing the number must leave
    // the accounts alone.
    for (const bool mainWindow : {false, true}) {
        SetUp();
        holdAccounts({makeLoginOrg("a.test", "A")});
        services->mainWindow = mainWindow;
        make();
        // A digit past the eleventh is not taken: the number did not change.
        typeKeys(pane->userNameTextField(), "5");
        EXPECT_EQ(phoneText(), kLoginNumber);
        EXPECT_TRUE(services->calls.empty());
        EXPECT_TRUE(services->queries.empty());
        backspace(pane->userNameTextField());
        // One deleted digit is enough: logout and removal do not wait for a new complete number.
        EXPECT_EQ(services->called("logout"), !mainWindow);
        EXPECT_EQ(services->called("remove"), !mainWindow);
        EXPECT_EQ(services->accounts.empty(), !mainWindow);
    }
}

TEST_F(AccountLoginPaneTest, TheDirectoryAnswersTheNumberItWasAskedFor) {
    services->phone = kLoginNumber;
    make();
    // No accounts are held for the number, so building the pane already sends the query.
    ASSERT_EQ(services->queries.size(), 1u);
    EXPECT_FALSE(pane->orgHint()->isHidden());  // nothing saved for the number

    // The number changes before the answer: the answer (list or error) is dropped.
    for (const std::int32_t code : {0, -13}) {
        services->queries.clear();
        // The second pass starts with the ten digits the first one left, so the full number is put
        // back before loading. Exactly one query may come out of both calls.
        pane->userNameTextField()->setText(QString::fromStdString(kLoginNumber));
        pane->loadOrganizationByMobileNumber();
        ASSERT_EQ(services->queries.size(), 1u);
        // A copy of the callback, answered only after the number has changed, as a slow server
        // would do.
        auto pending = services->queries.back().second;
        backspace(pane->userNameTextField());
        auto response = tqAnswerOf<TqRespQueryRealServerList>(code);
        response->serverList = {makeLoginOrg("a.test", "A")};
        pending(response);
        EXPECT_EQ(pane->orgList(), nullptr);
        // The code -13 would raise this alert if the number were still shown; for a number no
        // longer shown, the error has to stay silent.
        EXPECT_FALSE(services->called("alert:组织获取失败|网络异常，请检查您的网络设置"));
    }

    // Answered for the number shown: the list appears.
    typeKeys(pane->userNameTextField(), "1");
    auto response = tqAnswerOf<TqRespQueryRealServerList>(0);
    response->serverList = {makeLoginOrg("a.test", "A"), makeLoginOrg("b.test", "B")};
    // The last digit has just sent a new query, so the latest callback is the one that belongs to
    // the number shown. The earlier ones are still in the list.
    services->queries.back().second(response);
    ASSERT_NE(pane->orgList(), nullptr);
    EXPECT_EQ(pane->orgList()->size(), 2u);
    EXPECT_TRUE(pane->orgHint()->isHidden());
    EXPECT_FALSE(pane->orgContainer()->isHidden());
}

// At a start the saved list shows at once and the directory answers later;
// a user who chose and typed meanwhile keeps both, even when the answer
// arrives while the registration check of a login click is still out.
TEST_F(AccountLoginPaneTest, TheDirectorysLateAnswerKeepsTheChoiceAndThePassword) {
    struct Case {
        std::int64_t chosen;  // row of the saved list the user picks
        bool clickFirst;      // the login click comes before the answer
    } cases[] = {{0, true}, {1, true}, {0, false}, {1, false}};
    for (const auto& c : cases) {
        SetUp();
        services->phone = kLoginNumber;
        // Row 0 is preselected by this, so the cases that choose row 1 show that the late answer
        // does not bring the preselection back.
        services->last = "a.test";
        services->savedLists[kLoginNumber] = {makeLoginOrg("a.test", "A"),
                                              makeLoginOrg("b.test", "B")};
        services->answerRegistrationAtOnce = false;
        make();
        ASSERT_EQ(services->queries.size(), 1u);
        pane->selectedSectionChanged(c.chosen);
        typeKeys(pane->passwordTextField(), "demo1234");
        // Drops the checks asked for while the pane was built and the row chosen, so that they are
        // not answered further down.
        services->registrations.clear();
        if (c.clickFirst) {
            pane->onLoginClick();
        }
        auto response = tqAnswerOf<TqRespQueryRealServerList>(0);
        response->serverList = {makeLoginOrg("a.test", "A"), makeLoginOrg("b.test", "B")};
        services->queries.back().second(response);
        const std::string chosenDomain = c.chosen == 0 ? "a.test" : "b.test";
        // The answer brings new organisation objects for the same domains, so the choice is
        // compared by domain and not by pointer.
        ASSERT_NE(pane->selectedOrg(), nullptr);
        EXPECT_EQ(pane->selectedOrg()->domain(), chosenDomain) << c.chosen << c.clickFirst;
        EXPECT_EQ(pane->passwordTextField()->text(), QStringLiteral("demo1234"));
        if (!c.clickFirst) {
            pane->onLoginClick();
        }
        // Every registration check still out answers: the login's own among them.
        auto registered = tqAnswerOf<TqRespIsMobileRegistered>(0);
        registered->result = 1;
        for (auto& [number, answer] : services->registrations) {
            answer(registered);
        }
        // However many checks were answered, the one click may lead to only one login, with the
        // password typed before the list was replaced.
        ASSERT_EQ(services->logins.size(), 1u) << c.chosen << c.clickFirst;
        EXPECT_EQ(services->logins[0].password, "demo1234");
        ASSERT_NE(services->logins[0].org, nullptr);
        EXPECT_EQ(services->logins[0].org->domain(), chosenDomain);
    }
}

TEST_F(AccountLoginPaneTest, FailedAndEmptyDirectoryAnswers) {
    struct Case {
        std::int32_t code;
        bool savedList;
        std::string alert;  // empty: none
    } cases[] = {
        {-13, false, "alert:组织获取失败|网络异常，请检查您的网络设置"},
        {7, false, "alert:组织获取失败|错误码7, busy"},
        {-13, true, ""},  // the saved list stays, no alert
        {0, false, "alert:组织获取失败|您未加入任何组织，请联系Tuqora管理员"},
    };
    for (const auto& c : cases) {
        SetUp();
        services->phone = kLoginNumber;
        if (c.savedList) {
            services->savedLists[kLoginNumber] = {makeLoginOrg("a.test", "A")};
        }
        make();
        ASSERT_EQ(services->queries.size(), 1u);
        services->queries.back().second(tqAnswerOf<TqRespQueryRealServerList>(c.code, "busy"));
        // Looks for an alert of any wording, so the row that expects none cannot pass just because
        // the text differs.
        const bool alerted = std::any_of(services->calls.begin(), services->calls.end(),
                                         [](const auto& s) { return s.rfind("alert:", 0) == 0; });
        EXPECT_EQ(alerted, !c.alert.empty()) << c.code;
        if (!c.alert.empty()) {
            EXPECT_TRUE(services->called(c.alert)) << c.alert;
        }
        // A missing list and an empty one count the same here: in both cases there is no row to
        // choose and the organisation row stays hidden.
        EXPECT_EQ(pane->orgList() != nullptr && !pane->orgList()->empty(), c.savedList);
        EXPECT_EQ(pane->orgContainer()->isHidden(), !c.savedList);
    }
}

TEST_F(AccountLoginPaneTest, PreselectionAndTheStoredCredential) {
    for (const bool withLast : {true, false}) {
        SetUp();
        holdAccounts({makeLoginOrg("a.test", "A"), makeLoginOrg("b.test", "B")});
        if (withLast) {
            services->last = "b.test";
        }
        // Only b.test has something stored. With b.test as the last domain the placeholder, both
        // ticks and an enabled button appear; without it a.test is preselected and everything
        // stays empty.
        services->stored[{kLoginNumber, "b.test"}] = {true, true, "stored-form"};
        make();
        ASSERT_NE(pane->selectedOrg(), nullptr);
        EXPECT_EQ(pane->selectedOrg()->domain(), withLast ? "b.test" : "a.test");
        EXPECT_EQ(pane->passwordTextField()->text().toStdString(),
                  withLast ? std::string(12, ' ') : std::string());
        EXPECT_EQ(pane->isRememberTicked(), withLast);
        EXPECT_EQ(pane->isAutoLoginTicked(), withLast);
        EXPECT_EQ(pane->loginButton()->isEnabled(), withLast);
        EXPECT_TRUE(services->queries.empty());  // accounts held: no directory query
    }
}

TEST_F(AccountLoginPaneTest, ANumberNotRegisteredOpensRegistrationWithTheOptions) {
    holdAccounts({makeLoginOrg("a.test", "A", 0)});
    // Both sources say "not registered": the organisation's own state and the answer to the check.
    // That answer comes while the pane is being built, so the switch to registration has happened
    // before make() returns.
    services->registeredAnswer = 0;
    make();
    EXPECT_EQ(container.last(), LoginUIProtocol::kPaneRegister);
    EXPECT_TRUE(pane->moreButton()->isSelected());
    EXPECT_FALSE(pane->checkRememberPWD()->isHidden());
    // Exactly one request for more height; a second would make a real window grow twice.
    EXPECT_EQ(container.extends, std::vector<bool>{true});
    const auto row = pane->dataForTableColumn(0);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->at("orgName"), "A[未注册]");
}

TEST_F(AccountLoginPaneTest, LoginSendsTheStoredCredentialOrTheTypedPassword) {
    holdAccounts({makeLoginOrg("a.test", "A")});
    services->stored[{kLoginNumber, "a.test"}] = {true, false, "stored-form"};
    make();
    pane->onLoginClick();
    ASSERT_EQ(services->logins.size(), 1u);
    // The field holds the placeholder, so the stored form goes out and not the twelve spaces.
    EXPECT_EQ(services->logins[0].password, "stored-form");
    EXPECT_EQ(services->logins[0].mobile, kLoginNumber);
    EXPECT_TRUE(services->logins[0].remember);
    // Compared as pointers: the container is told of the same object that the login was started
    // for.
    EXPECT_EQ(container.started, services->logins[0].org);

    typeKeys(pane->passwordTextField(), "x");
    pane->onLoginClick();
    ASSERT_EQ(services->logins.size(), 2u);
    // The typed character follows the placeholder, which makes thirteen characters. The field then
    // counts as typed and goes out literally, without the stored credential.
    EXPECT_EQ(services->logins[1].password, std::string(12, ' ') + "x");
}

TEST_F(AccountLoginPaneTest, ACancelDuringTheRegistrationCheckStartsNoLogin) {
    holdAccounts({makeLoginOrg("a.test", "A")});
    services->answerRegistrationAtOnce = false;
    make();
    // Leaves only the check of the coming click, so that index 0 below is certain to be the
    // login's own.
    services->registrations.clear();
    typeKeys(pane->passwordTextField(), "demo1234");
    pane->onLoginClick();
    ASSERT_EQ(services->registrations.size(), 1u);
    pane->paneDidShow();  // the container came back to the pane: cancelled
    auto registered = tqAnswerOf<TqRespIsMobileRegistered>(0);
    registered->result = 1;
    // The answer is a positive one, so only the cancel can be what keeps the login from starting.
    services->registrations[0].second(registered);
    EXPECT_TRUE(services->logins.empty());
}

TEST_F(AccountLoginPaneTest, LoginAnswers) {
    struct Case {
        std::int32_t code;
        std::string expected;  // a call the pane makes
        bool strip;
    } cases[] = {
        {0, "success:a.test:1", false},
        {2, "failed:a.test", true},
        {9, "alert:登录失败|错误码9, nope", false},
        {-12, "alert:登录失败|网络异常，请检查您的网络设置", false},
    };
    for (const auto& c : cases) {
        SetUp();
        holdAccounts({makeLoginOrg("a.test", "A")});
        make();
        typeKeys(pane->passwordTextField(), "demo1234");
        pane->onLoginClick();
        // The progress pane is asked for at the click, before the login has been answered.
        EXPECT_EQ(container.last(), LoginUIProtocol::kPaneProgress);
        ASSERT_EQ(services->logins.size(), 1u);
        services->logins[0].cb(tqAnswerOf<TqRespLoginMobilePassword>(c.code, "nope"));
        EXPECT_TRUE(services->called(c.expected)) << c.code;
        EXPECT_EQ(pane->stripPhase() != AccountLoginViewController::StripPhase::Hidden, c.strip);
        if (c.code != 0) {
            EXPECT_EQ(container.last(), LoginUIProtocol::kPanePassword);
            EXPECT_TRUE(services->called("failed:a.test"));
        }
        if (c.strip) {
            EXPECT_EQ(pane->errorLabel()->text(), QStringLiteral("账号或密码错误，请重新输入"));
        }
    }
}

TEST_F(AccountLoginPaneTest, TheErrorStripSlidesInHoldsAndSlidesOut) {
    make();
    using Phase = AccountLoginViewController::StripPhase;
    // The slide takes 300 ms and the hold 3000 ms, each checked just before and just after its
    // end. The waits add up to 290, 310, 3290, 3310 and 3610 ms, so changing either time means
    // moving these numbers too.
    pane->showErrorView("wrong");
    EXPECT_EQ(pane->stripPhase(), Phase::SlidingIn);
    EXPECT_FALSE(pane->errorTitle()->isHidden());
    wait(clock, 290ms);
    EXPECT_EQ(pane->stripPhase(), Phase::SlidingIn);
    wait(clock, 20ms);
    EXPECT_EQ(pane->stripPhase(), Phase::Holding);
    EXPECT_EQ(pane->errorTitle()->y(), 0);
    wait(clock, 2980ms);
    EXPECT_EQ(pane->stripPhase(), Phase::Holding);
    wait(clock, 20ms);
    EXPECT_EQ(pane->stripPhase(), Phase::SlidingOut);
    wait(clock, 300ms);
    EXPECT_EQ(pane->stripPhase(), Phase::Hidden);
    EXPECT_TRUE(pane->errorTitle()->isHidden());
}

TEST_F(AccountLoginPaneTest, TheAutomaticLoginRunsOnceAndNotAfterARestart) {
    for (const bool restarted : {false, true}) {
        SetUp();
        // Has to come after SetUp(), which turns it off.
        services->autoOnce = true;
        services->loginAfterExit = restarted;
        holdAccounts({makeLoginOrg("a.test", "A")});
        services->stored[{kLoginNumber, "a.test"}] = {true, true, "stored-form"};
        make();
        // The automatic login waits 500 ms: nothing at 490, one login at 510. After a restart the
        // flag is used up and no login follows.
        wait(clock, 490ms);
        EXPECT_TRUE(services->logins.empty());
        wait(clock, 20ms);
        EXPECT_EQ(services->logins.size(), restarted ? 0u : 1u);
        EXPECT_EQ(services->called("loginAfterExitRemoved"), restarted);
        // A later list does not schedule it again.
        pane->loadOrganizationByMobileNumber();
        // Longer than the delay of 500 ms, so a login scheduled a second time would show here.
        wait(clock, 600ms);
        EXPECT_EQ(services->logins.size(), restarted ? 0u : 1u);
    }
}

TEST_F(AccountLoginPaneTest, BackgroundLoginsOnceForRememberedAccountsNotLoggedIn) {
    holdAccounts({makeLoginOrg("a.test", "A"), makeLoginOrg("b.test", "B"),
                  makeLoginOrg("c.test", "C"), makeLoginOrg("d.test", "D")});
    services->stored[{kLoginNumber, "b.test"}] = {true, true, "b-form"};   // logs in
    services->stored[{kLoginNumber, "c.test"}] = {true, false, "c-form"};  // no auto-login
    services->stored[{kLoginNumber, "d.test"}] = {true, true, "d-form"};   // already in
    // Index 3 is d.test, as the accounts keep the order given above.
    services->accounts[3]->updateUserStatus(LocalOrganization::kOnline);
    make();
    typeKeys(pane->passwordTextField(), "demo1234");
    pane->onLoginClick();
    services->logins[0].cb(tqAnswerOf<TqRespLoginMobilePassword>(0));
    // Background logins start 1500 ms after the successful login: none at 1490, and by 1510 only
    // b.test, the one account that has both choices stored and is not yet online.
    wait(clock, 1490ms);
    EXPECT_EQ(services->logins.size(), 1u);
    wait(clock, 20ms);
    ASSERT_EQ(services->logins.size(), 2u);
    EXPECT_EQ(services->logins[1].org->domain(), "b.test");
    EXPECT_EQ(services->logins[1].password, "b-form");
    EXPECT_TRUE(services->logins[1].remember && services->logins[1].autoLogin);
    services->logins[1].cb(tqAnswerOf<TqRespLoginMobilePassword>(0));
    // A background login reports success with 0, where the user's own login reports 1.
    EXPECT_TRUE(services->called("success:b.test:0"));

    // A second successful login of the process starts none.
    pane->onLoginClick();
    services->logins.back().cb(tqAnswerOf<TqRespLoginMobilePassword>(0));
    wait(clock, 2000ms);
    // The user's two logins and one in the background. The wait is longer than the 1500 ms delay,
    // so a second background round would have shown.
    EXPECT_EQ(services->logins.size(), 3u);
}

TEST_F(AccountLoginPaneTest, CheckBoxCouplingAndWhatIsStored) {
    holdAccounts({makeLoginOrg("a.test", "A")});
    // Auto-login without remember, so that the first click on remember only ticks it and the
    // second shows the coupling.
    services->stored[{kLoginNumber, "a.test"}] = {false, true, std::nullopt};
    make();
    EXPECT_TRUE(pane->isAutoLoginTicked());
    // Unticking remember unticks auto-login; nothing stored.
    pane->onCheckRemPWDClick();  // ticks remember
    pane->onCheckRemPWDClick();  // unticks both
    EXPECT_FALSE(pane->isAutoLoginTicked());
    // The tick is gone but the stored value still stands. The extra parentheses are needed because
    // the preprocessor would otherwise split the macro's argument at the comma inside the braces.
    EXPECT_TRUE((services->stored[{kLoginNumber, "a.test"}].autoLogin));
    // Ticking auto-login ticks remember and stores nothing.
    pane->onCheckAutoLoginClick();
    EXPECT_TRUE(pane->isRememberTicked());
    EXPECT_FALSE(services->called("setAuto:a.test:1"));
    // Unticking auto-login stores NO at once.
    pane->onCheckAutoLoginClick();
    // The coupling and the storing both work one way only: unticking auto-login is stored at once
    // and leaves remember ticked, while ticking it was not stored.
    EXPECT_TRUE(services->called("setAuto:a.test:0"));
    EXPECT_TRUE(pane->isRememberTicked());
}

TEST_F(AccountLoginPaneTest, ASecondOrganisationFromTheSwitchWindowKeepsTheChoicesInForce) {
    struct Case {
        const char* name;
        FakeLoginServices::Stored second;  // what b.test has stored
        bool remember;
        bool autoLogin;
    };
    const std::vector<Case> cases = {
        {"nothing stored: the choices the user logged in with", {}, true, true},
        {"its own choices", {true, false, "b-form"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        holdAccounts({makeLoginOrg("a.test", "A"), makeLoginOrg("b.test", "B")});
        services->last = "a.test";
        services->stored[{kLoginNumber, "a.test"}] = {true, true, "a-form"};
        services->stored[{kLoginNumber, "b.test"}] = c.second;
        make();
        pane->onLoginClick();
        // The clock is not advanced in this test, so no delayed background login can add to the
        // count of two checked below.
        services->logins.back().cb(tqAnswerOf<TqRespLoginMobilePassword>(0));

        pane->paneDidShow();
        pane->showLoginSpecificOrg(services->localOrganization("b.test"));
        ASSERT_NE(pane->selectedOrg(), nullptr);
        EXPECT_EQ(pane->selectedOrg()->domain(), "b.test");
        EXPECT_EQ(pane->isRememberTicked(), c.remember);
        EXPECT_EQ(pane->isAutoLoginTicked(), c.autoLogin);
        // With a stored password the placeholder fills the field already; without one a password
        // has to be typed before the click can lead to a login.
        if (!c.second.password) {
            typeKeys(pane->passwordTextField(), "demo1234");
        }
        pane->onLoginClick();
        ASSERT_EQ(services->logins.size(), 2u);
        EXPECT_EQ(services->logins[1].org->domain(), "b.test");
        // The ticks shown must also be the values sent, not those stored for a.test.
        EXPECT_EQ(services->logins[1].remember, c.remember);
        EXPECT_EQ(services->logins[1].autoLogin, c.autoLogin);
    }
}

TEST_F(AccountLoginPaneTest, ClosingTheWindowCancelsTheRunningLogin) {
    holdAccounts({makeLoginOrg("a.test", "A")});
    make();
    QWidget window;
    // The view gets its window before paneDidShow(), as it would in use, so the pane can find the
    // window whose closing it has to notice.
    pane->view()->setParent(&window);
    pane->paneDidShow();
    typeKeys(pane->passwordTextField(), "demo1234");
    pane->onLoginClick();
    window.close();
    EXPECT_TRUE(services->called("cancel:a.test"));
    // Closing also drops the selection, not just the login that was running.
    EXPECT_EQ(pane->selectedOrg(), nullptr);
}

TEST_F(AccountLoginPaneTest, LayoutRowsButtonsAndTheHiddenOrganisationRow) {
    // A number but no organisations, which is what hides the organisation row.
    holdAccounts({});
    make();
    QWidget* root = pane->view();
    root->resize(300, 440);
    pane->view()->show();
    tqUiDrain();
    // Inset 40, rows of 42 one under the other below the logo.
    EXPECT_EQ(pane->btnSwitchQrCode()->geometry(), QRect(270, 10, 20, 20));
    // Centred: (300 - 90) / 2 = 105. The rows are 300 - 2 * 40 = 220 wide and start at 172, 214
    // and 256.
    EXPECT_EQ(pane->logoImageView()->geometry(), QRect(105, 54, 90, 90));
    EXPECT_EQ(pane->userNameContainer()->geometry(), QRect(40, 172, 220, 42));
    EXPECT_EQ(pane->passwordContainer()->geometry(), QRect(40, 214, 220, 42));
    EXPECT_EQ(pane->orgContainer()->geometry(), QRect(40, 256, 220, 42));
    EXPECT_EQ(pane->orgLine()->geometry(), QRect(40, 298, 220, 1));
    // The hidden organisation row keeps its space.
    EXPECT_TRUE(pane->orgContainer()->isHidden());
    // 20 below the line at 298. That place follows from the organisation row keeping its 42
    // although hidden; without it the button would move up.
    EXPECT_EQ(pane->loginButton()->geometry(), QRect(40, 318, 220, 32));
    EXPECT_EQ(pane->moreButton()->geometry(), QRect(142, 414, 16, 16));
    // The option boxes have their places while still hidden, so opening the options does not have
    // to move the rows above.
    EXPECT_EQ(pane->checkRememberPWD()->geometry(), QRect(41, 371, 16, 16));
    EXPECT_EQ(pane->checkAutoLogin()->geometry(), QRect(41, 397, 16, 16));
    EXPECT_EQ(pane->errorTitle()->geometry(), QRect(0, 0, 300, 46));
    EXPECT_TRUE(pane->checkRememberPWD()->isHidden());
    EXPECT_EQ(pane->userNameTextField()->maxInputLength(), 11);
}

TEST_F(AccountLoginPaneTest, Screenshots) {
    holdAccounts({makeLoginOrg("a.test", "演示组织一"), makeLoginOrg("b.test", "演示组织二")});
    services->stored[{kLoginNumber, "a.test"}] = {true, false, "stored-form"};
    make();
    QWidget window;
    ASSERT_TRUE(tqUiShowPane(window, pane->view(), QSize(300, 440)));
    // Only the saving is checked; the picture is not compared with an earlier one.
    EXPECT_TRUE(window.grab().save(tqUiScreenshotPath("login", "password-pane")));

    pane->onMoreButtonClick();
    // The fake container only notes the request for more height, so the window and the view are
    // both made taller by hand.
    window.resize(300, 500);
    pane->view()->setGeometry(0, 0, 300, 500);
    tqUiDrain();
    pane->showErrorView("账号或密码错误，请重新输入");
    // Past the 300 ms slide and well inside the hold, so the strip is caught standing still.
    wait(clock, 320ms);
    tqUiDrain();
    EXPECT_TRUE(window.grab().save(tqUiScreenshotPath("login", "password-pane-options-error")));
}

}  // namespace
