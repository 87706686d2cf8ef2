/*
 * Logs in to one or two organisations over a real server and checks the result from three sides:
 * the answer given to the callback, the status of the organisation object, and what the settings
 * and the store keep. Tests of the login itself call bus().login() or loginWithQRCode(), wait on a
 * completion and then report the outcome to manager_, in that order. Tests of what follows a login
 * start from the fixture's logIn(). The directory tests reuse the same helpers with the start-up
 * synchronisation off, because they count how many answers the tree gives.
 */
#include <cstdlib>
#include <filesystem>

#include "Business/Conversation/TqUnReadCalculator.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqOrgBus.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/TqAccountBus.h"
#include "Business/TqBuzEvents.h"
#include "Business/TqBuzManager.h"
#include "Business/TqGlobalSettingsBus.h"
#include "Platform/TqCredentialStore.h"
#include "TqDB/Base/TqDBSettings.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqProtocol/Account/TqAccountNotifications.h"
#include "TqProtocol/Network/SocketMaintainer.h"
#include "TqProtocol/Util/TqNotification.h"
#include "e2e/TqBusinessE2eFixture.h"
#include "e2e/TqE2eCompletion.h"
#include "e2e/TqE2eServiceClient.h"
#include "e2e/TqNetworkE2eFixture.h"

namespace {

using json = nlohmann::ordered_json;

// The account bus over real connections.
class BusinessAccountTest : public TqBusinessE2eTest {
protected:
    // A request that needs the organisation's session.
    std::int32_t onlineStatus(const std::shared_ptr<LocalOrganization>& org) {
        // Gives 0 while the organisation has a working session and -13 in the logout test, once it
        // has none. A new completion for each call keeps an earlier answer from being taken for
        // this one.
        TqE2eCompletion<TqRespQueryOnlineStatusByUserUniId> answer;
        bus().queryOnlineStatusByUserUniId(org, "u20002@alpha.tuqora.test", answer.callback());
        return answer.get()->stateCode;
    }

    // The platform is tested before its table is asked for, since a domain without a successful
    // login has no platform, as the wrong-password test shows.
    bool storeOpen(const std::string& domain) {
        auto platform = platMgr_->platformWithDomain(domain);
        return platform && platform->dbWithClass<TqDBSettings>();
    }

    // Fetches the command list anew on each call and scans all of it, so call it once after a wait
    // and not inside a polled condition.
    std::size_t count(std::uint32_t command) const {
        const auto commands = commandsIn();
        return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), command));
    }
};

TEST_F(BusinessAccountTest, PasswordLoginToTwoOrganisationsAtOnce) {
    const auto orgs = accounts();
    ASSERT_EQ(orgs.size(), 2u);
    // Both logins are under way before either is answered.
    TqE2eCompletion<TqRespLoginMobilePassword> alpha;
    TqE2eCompletion<TqRespLoginMobilePassword> beta;
    // The last flag is true for alpha and false for beta, and the auto-login settings read back
    // further down differ in the same way.
    bus().login(kMobile, kPassword, std::nullopt, std::nullopt, true, true, orgs[0],
                alpha.callback());
    bus().login(kMobile, kPassword, std::nullopt, std::nullopt, true, false, orgs[1],
                beta.callback());
    // These two checks must stand before the first get(), which waits for an answer; by then the
    // status may have moved on.
    EXPECT_EQ(orgs[0]->userStatus(), LocalOrganization::kConnecting);
    EXPECT_EQ(orgs[1]->userStatus(), LocalOrganization::kConnecting);
    ASSERT_EQ(alpha.get()->stateCode, 0) << alpha.get()->stateDesc.value_or("");
    ASSERT_EQ(beta.get()->stateCode, 0) << beta.get()->stateDesc.value_or("");
    // get() returns as soon as there is an answer, so the call count is what shows that the
    // callback did not run twice.
    EXPECT_EQ(alpha.calls(), 1);
    EXPECT_EQ(beta.calls(), 1);
    // The test reports each success to the manager itself, and the checks on stores and settings
    // below depend on it. Alpha goes in with true and beta with false; alpha is later expected to
    // be the current organisation.
    manager_->onLoginSuccess(orgs[0], true);
    manager_->onLoginSuccess(orgs[1], false);

    // The person's own user id in each organisation names its database, so
    // the two stores never share (or move aside) one file.
    EXPECT_EQ(orgs[0]->userUniId(), "u20001@alpha.tuqora.test");
    EXPECT_EQ(orgs[1]->userUniId(), "u21001@beta.tuqora.test");
    const auto alphaFile = platMgr_->platformWithDomain(kAlpha)->databasePath();
    const auto betaFile = platMgr_->platformWithDomain(kBeta)->databasePath();
    EXPECT_NE(alphaFile, betaFile);
    for (const auto& entry : std::filesystem::directory_iterator(alphaFile.parent_path())) {
        const auto name = entry.path().filename().string();
        for (const auto& file : {alphaFile, betaFile}) {
            // The added dot singles out copies with a further suffix: for a file a.db, the name
            // a.db.1 fails the check, while a.db itself and a.db-x pass.
            EXPECT_FALSE(name.starts_with(file.filename().string() + "."))
                << name << " was moved aside";
        }
    }
    for (const auto& org : orgs) {
        SCOPED_TRACE(org->domain());
        EXPECT_TRUE(org->isOnline());
        EXPECT_TRUE(storeOpen(org->domain()));
        EXPECT_TRUE(settings().isRememberPasswordForMobile(kMobile, org->domain()));
        // A missing entry and an empty one fail alike here, since value_or() turns the first into
        // the second.
        EXPECT_FALSE(settings().passwordForMobile(kMobile, org->domain()).value_or("").empty());
        EXPECT_EQ(onlineStatus(org), 0);
    }
    EXPECT_TRUE(settings().isAutoLoginForMobile(kMobile, kAlpha));
    EXPECT_FALSE(settings().isAutoLoginForMobile(kMobile, kBeta));
    EXPECT_EQ(settings().phoneNumber(), kMobile);
    EXPECT_EQ(settings().loginType(), 0);
    EXPECT_EQ(manager_->organizationMgr().currentOrganization(), orgs[0]);
    const auto stored = settings().serverListByMobile(kMobile);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 2u);

    // The remembered form logs in again without the password.
    TqE2eCompletion<TqRespLoginMobilePassword> again;
    // What the settings kept goes in where the typed password stood before. The reply has to carry
    // the same string, so a login with the remembered form leaves it unchanged and can be repeated
    // at every start.
    const auto form = *settings().passwordForMobile(kMobile, kBeta);
    bus().login(kMobile, form, std::nullopt, std::nullopt, true, false, orgs[1], again.callback());
    EXPECT_EQ(again.get()->stateCode, 0) << again.get()->stateDesc.value_or("");
    EXPECT_EQ(again.get()->pwdMD5WithSValue, form);
}

// Both flags are true as in alpha's successful login, so the empty settings below come from the
// refusal and not from a login that asked for nothing to be kept.
TEST_F(BusinessAccountTest, AWrongPasswordStoresNothing) {
    auto alpha = accounts()[0];
    TqE2eCompletion<TqRespLoginMobilePassword> login;
    bus().login(kMobile, "not the password", std::nullopt, std::nullopt, true, true, alpha,
                login.callback());
    const auto answer = login.get();
    manager_->onLoginFailed(alpha);

    EXPECT_EQ(answer->stateCode, 2);
    EXPECT_EQ(answer->stateDesc, "密码错误");
    EXPECT_EQ(alpha->userStatus(), LocalOrganization::kLoggedOut);
    // No platform exists for the domain, which means that no database was opened for a user who
    // was never confirmed.
    EXPECT_FALSE(platMgr_->platformWithDomain(kAlpha));
    EXPECT_EQ(settings().phoneNumber(), "");
    EXPECT_FALSE(settings().isRememberPasswordForMobile(kMobile, kAlpha));
    EXPECT_FALSE(settings().passwordForMobile(kMobile, kAlpha));
    EXPECT_FALSE(settings().serverListByMobile(kMobile));
}

TEST_F(BusinessAccountTest, QrCodeLogin) {
    std::vector<std::int32_t> statuses;
    std::shared_ptr<const TqPtclNotifyClientLoginWithQRCode> confirmed;
    std::string mobileWhenConfirmed;
    // Both observers write to the locals above by reference. They are declared after them, so they
    // go out of scope first, and before the code is requested, so no event can be missed.
    auto statusObserver = TqNotification::observe<TqQRCodeStatusEvent>(
        [&](const TqQRCodeStatusEvent& event) { statuses.push_back(event.notification->status); });
    auto loginObserver =
        TqNotification::observe<TqLoginWithQRCodeEvent>([&](const TqLoginWithQRCodeEvent& event) {
            confirmed = event.notification;
            // Sampled inside the handler, because a read after the wait could not tell whether the
            // number was set before or after the event.
            mobileWhenConfirmed = platMgr_->loginMobile();
        });

    TqE2eCompletion<TqRespGetQRCode> code;
    bus().queryQRCodeCallback(code.callback());
    const std::string shown = code.get()->QrCode.value_or("");
    ASSERT_FALSE(shown.empty()) << code.get()->stateCode;
    ASSERT_EQ(server_.control("POST", "/qrcodes/" + shown + "/scan").status, 200);
    // The scan must have reached the client before the phone confirms; otherwise the order of the
    // two events would be left to chance.
    ASSERT_TRUE(waitFor([&] { return !statuses.empty(); }));
    ASSERT_EQ(server_
                  .control("POST", "/qrcodes/" + shown + "/confirm",
                           {{"mobile", kMobile}, {"domain", kAlpha}})
                  .status,
              200);
    ASSERT_TRUE(waitFor([&] { return confirmed != nullptr; }));
    // Only the scan gives a status event, with status 1. The confirmation arrives as the other
    // event and adds nothing to this list.
    EXPECT_EQ(statuses, std::vector<std::int32_t>{1});
    EXPECT_EQ(mobileWhenConfirmed, kMobile) << "the number is the login's before anyone hears";
    ASSERT_TRUE(confirmed->realServerInfo);

    // The pane logs in to the organisation the phone chose.
    manager_->organizationMgr().setOrganizations({confirmed->realServerInfo});
    // Looked up after setOrganizations(), so that alpha comes from the list holding the confirmed
    // server's data.
    auto alpha = account(kAlpha);
    TqE2eCompletion<TqRespLoginWithQRCode> login;
    bus().loginWithQRCode(shown, *confirmed->loginName, alpha, login.callback());
    ASSERT_EQ(login.get()->stateCode, 0) << login.get()->stateDesc.value_or("");
    manager_->onLoginSuccess(alpha, true);

    EXPECT_TRUE(alpha->isOnline());
    EXPECT_TRUE(storeOpen(kAlpha));
    // A password login leaves 0 here and a code login 1. No password was typed on this path, so
    // none may be found two lines below.
    EXPECT_EQ(settings().loginType(), 1);
    EXPECT_EQ(settings().phoneNumber(), kMobile);
    EXPECT_FALSE(settings().passwordForMobile(kMobile, kAlpha));
    EXPECT_EQ(onlineStatus(alpha), 0);
}

// Closes alpha's connection from the server's side and expects the client to come back by itself:
// no login call follows the close. Beta runs alongside to show that the drop stays within one
// organisation.
TEST_F(BusinessAccountTest, RelogsInAfterTheServerDroppedTheConnection) {
    const auto orgs = accounts();
    ASSERT_EQ(logIn(orgs[0], true), 0);
    ASSERT_EQ(logIn(orgs[1], false), 0);
    // The id of the one open connection is kept, because a count of 1 looks the same before the
    // drop and after the reconnect.
    const auto before = connectionsOn(std::string(kAlpha) + ".tls");
    ASSERT_EQ(before.size(), 1u);
    std::vector<std::int32_t> states;
    // Records a status only when it differs from the last one, so online, online, logged out,
    // online becomes three entries. A status that comes and goes between two polls is not seen.
    auto watch = [&] {
        if (states.empty() || states.back() != orgs[0]->userStatus()) {
            states.push_back(orgs[0]->userStatus());
        }
        return false;
    };

    ASSERT_EQ(
        server_
            .control("POST", "/connections/" +
                                 std::to_string(before[0]["id"].get<std::uint64_t>()) + "/close")
            .status,
        200);

    // Offline, then the re-login over the new connection brings it back.
    // Polled by what is cheap to ask: reading the whole frame log at every
    // step (the start-up synchronisations' frames included) took longer
    // than the test's time limit on a busy machine.
    const auto reconnected = [&] {
        // One connection with another id means that the old one is gone and exactly one new one
        // took its place.
        const auto now = connectionsOn(std::string(kAlpha) + ".tls");
        return now.size() == 1 && now[0]["id"] != before[0]["id"];
    };
    const auto wentOffline = [&] {
        return std::find(states.begin(), states.end(), LocalOrganization::kLoggedOut) !=
               states.end();
    };
    // The order matters: the two checks in memory come first, and && lets reconnected() ask the
    // server only once both hold. isOnline() alone would not do, as it can still be true before
    // the client notices the drop.
    ASSERT_TRUE(waitFor([&] {
        watch();
        return wentOffline() && orgs[0]->isOnline() && reconnected();
    })) << testing::PrintToString(states);
    // 3102 is the command counted as a re-login, here and in the logout test. More than one would
    // mean that the client logged in again repeatedly for a single drop.
    EXPECT_EQ(count(3102), 1u);
    EXPECT_EQ(orgs[0]->failedCount(), 0);
    EXPECT_EQ(onlineStatus(orgs[0]), 0);
    const auto after = connectionsOn(std::string(kAlpha) + ".tls");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after[0]["id"], before[0]["id"]);
    EXPECT_TRUE(orgs[1]->isOnline());
}

TEST_F(BusinessAccountTest, LogoutOfOneOrganisationLeavesTheOtherOnline) {
    const auto orgs = accounts();
    ASSERT_EQ(logIn(orgs[0], true), 0);
    ASSERT_EQ(logIn(orgs[1], false), 0);

    TqE2eCompletion<TqRespDataBase> logout;
    bus().logoutWithOrg(orgs[0], logout.callback());
    EXPECT_EQ(logout.get()->stateCode, 0);
    // As with a login, the manager is told once the answer is there. The status becomes kExited,
    // not the kLoggedOut that a dropped connection leaves.
    manager_->updateUserStatusExitToOrg(orgs[0]);

    // The connection may close some time after the logout was answered, so this is waited for. The
    // re-login count below is then taken with the connection already gone.
    EXPECT_TRUE(waitFor([&] { return connectionsOn(std::string(kAlpha) + ".tls").empty(); }));
    EXPECT_EQ(orgs[0]->userStatus(), LocalOrganization::kExited);
    EXPECT_TRUE(orgs[1]->isOnline());
    EXPECT_EQ(onlineStatus(orgs[1]), 0);
    EXPECT_EQ(onlineStatus(orgs[0]), -13) << "no route once logged out";
    EXPECT_EQ(count(3102), 0u) << "no re-login of the organisation that left";
    EXPECT_EQ(connectionsOn(std::string(kBeta) + ".tls").size(), 1u);
}

// The organisation tree through the organisation bus after a login: the
// store first, then the server; a node the server changed answers twice.
// The directory tree's own answers, with no start-up synchronisation storing
// the same structures while the test looks at what the store holds.
class BusinessDirectoryTest : public BusinessAccountTest {
protected:
    bool synchronises() const override { return false; }
};

TEST_F(BusinessDirectoryTest, TheDirectoryTreeOpensFromTheStoreThenFromTheServer) {
    const auto alpha = accounts()[0];
    ASSERT_EQ(logIn(alpha, true), 0);
    ASSERT_TRUE(storeOpen(kAlpha));
    auto& tree = manager_->orgBuz();
    // The outer optional says whether the callback ran, the inner one whether the node exists.
    // With a single level, a node that is not found would look like an answer still to come.
    const auto node = [&](std::int64_t id) {
        std::optional<std::optional<TqModelOrgStruct>> found;
        tree.getOrganizationStructById(id, alpha, [&](auto answer) { found = std::move(answer); });
        EXPECT_TRUE(waitFor([&] { return found.has_value(); }));
        return found ? *found : std::nullopt;
    };
    // The names of the departments and members of each answer, once `count`
    // answers came.
    const auto open = [&](const TqModelOrgStruct& parent, std::size_t count) {
        std::vector<std::vector<std::string>> answers;
        // One call can run this callback more than once, so each run adds its own list and the
        // number of lists is part of what is tested.
        tree.childrenOrgStructWithParent(
            parent, alpha, [&](auto members, auto nodes, std::int32_t code, auto) {
                EXPECT_EQ(code, 0);
                std::vector<std::string> names;
                for (const auto& n : nodes) {
                    names.push_back(n.name.value_or(""));
                }
                // Departments go in before members, so front() is a department's name whenever
                // there is one. A member row without its person shows as a question mark and fails
                // the comparison.
                for (const auto& m : members) {
                    names.push_back(m.orgMember ? m.orgMember->name.value_or("") : "?");
                }
                answers.push_back(std::move(names));
            });
        EXPECT_TRUE(waitFor([&] { return answers.size() >= count; }));
        // Lets callbacks that are already queued run, so that a surplus answer shows in the size
        // checks: an unwanted second one for a fresh node would give 2 instead of 1.
        TqTestMainLoop::shared().drain();
        return answers;
    };

    // Nothing stored: the user's own department after the default data.
    const auto own = node(0);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->name, "客户端组");
    std::optional<std::optional<std::vector<TqModelOrgStruct>>> chain;
    tree.orgStructChainWithOrgStruct(*own, alpha, [&](auto answer) { chain = std::move(answer); });
    ASSERT_TRUE(waitFor([&] { return chain.has_value(); }));
    ASSERT_TRUE(*chain);
    // The chain runs from the top down and includes the node it was asked for: company, division,
    // department.
    ASSERT_EQ((*chain)->size(), 3u);
    EXPECT_EQ((*chain)->front().name, "阿尔法科技");
    EXPECT_EQ((*chain)->back().name, "客户端组");

    // The division is stale with its stored rows: those, then the server's.
    const auto division = node(2);
    ASSERT_TRUE(division);
    ASSERT_EQ(division->needRefresh, 1);
    auto answers = open(*division, 2);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], (std::vector<std::string>{"客户端组", "李娜"}));
    EXPECT_EQ(answers[1], answers[0]);
    // Now fresh: the store's one answer.
    const auto fresh = node(2);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->needRefresh, 0);
    EXPECT_EQ(open(*fresh, 1).size(), 1u);

    // The server renames the department; the changed nodes mark the division
    // stale and it opens twice again, the second time with the new name.
    ASSERT_EQ(server_.control("PUT", "/org-nodes/4", {{"domain", kAlpha}, {"name", "客户端研发组"}})
                  .status,
              200);
    TqE2eCompletion<TqRespQueryModifiedStruct> changed;
    // The rename on the server changes nothing locally until this query. Node 4 was renamed, but
    // it is its parent, node 2, that becomes stale, since the parent's list of children is what
    // has to be fetched again.
    tree.queryModifiedStruct(alpha, changed.callback());
    ASSERT_EQ(changed.get()->stateCode, 0);
    const auto stale = node(2);
    ASSERT_TRUE(stale);
    ASSERT_EQ(stale->needRefresh, 1);
    answers = open(*stale, 2);
    ASSERT_EQ(answers.size(), 2u);
    // The query only marked the division, so the stored rows still give the old name first; the
    // server's answer then brings the new one.
    EXPECT_EQ(answers[0].front(), "客户端组");
    EXPECT_EQ(answers[1].front(), "客户端研发组");
}

}  // namespace
