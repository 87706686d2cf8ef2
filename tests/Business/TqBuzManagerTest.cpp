/*
 * Drives the business manager from its edges and checks what comes out of it. Socket reports,
 * login results, pushes and notifications go in; the shell's notes, the packages kept by the fake
 * transport, the accounts' states and the recorded sync tasks are compared afterwards. Much of the
 * work is queued, so a test acts, calls settle() and only then looks; where a check stands before
 * settle(), the step must have happened within the call itself. Server answers are given by hand
 * or by a scripted responder, which lets a test change an account between request and answer.
 * SetUp() makes one manager per test, so loops over cases clear the accounts themselves.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "Business/Conversation/TqConversationBus.h"
#include "Business/TqAccountBus.h"
#include "Business/TqBusinessFixture.h"
#include "Business/TqBuzEvents.h"
#include "Platform/TqPushTokenProvider.h"
#include "TqDB/Base/TqDBSettings.h"
#include "TqDB/TqPlatform.h"
#include "TqProtocol/Base/TqPtclNotifyBatchSync.h"
#include "TqProtocol/Base/TqServiceManagerDelegate.h"
#include "TqProtocol/Util/TqNotification.h"
#include "support/TqEventLog.h"

namespace {

// The exact line TqRecordingShell::runInfoAlert notes: an empty message, the info text, then the
// buttons, each after a bar. The button order counts: kAlertFirstButton stands for the first and
// that value plus one for the second.
constexpr const char* kAlertText = "alert:|网络异常，连接已断开|重连|退出";
// Compared with getPtclModelType() to pick the re-logins out of everything sent; the next constant
// does the same for push tokens.
constexpr std::int32_t kReconnectCode = 3102;
constexpr std::int32_t kDeviceTokenCode = 1106;

class TqBuzManagerTest : public TqBusinessTest {
protected:
    // The base goes first, because makeManager() builds on the fakes and stores it sets up. The
    // returned pointer can be dropped: the tests reach the manager through manager_.
    void SetUp() override {
        TqBusinessTest::SetUp();
        makeManager();
    }

    // The transport reports that the domain's session connection closed,
    // from a queue of its own as the connections do.
    void dropConnection(const std::string& domain, int times = 1) {
        // A real second thread, joined at once: the reports come from off the main thread, yet in
        // order, and all have been made before settle() runs the work they queued.
        std::thread connectionQueue([&] {
            for (int i = 0; i < times; ++i) {
                // 3 reports a closed connection; the cases further down use 1 for connecting and 2
                // for connected.
                manager_->onSocketStateChange(3, "reset by peer", domain);
            }
        });
        connectionQueue.join();
        settle();
    }

    // Clears the shell's record last, so notes made by this setup do not count in the checks.
    // Whatever was noted earlier is lost too, so call it before the part under test.
    std::shared_ptr<LocalOrganization> current(const std::string& domain) {
        auto org = onlineAccount(domain);
        manager_->organizationMgr().setCurrentOrganizationWithDomain(domain);
        shell_->clear();
        return org;
    }

    // Answers the last package of a type that was sent, then lets the
    // answer's work run.
    void answerLast(std::uint32_t type, std::int32_t stateCode) {
        // Works on the transport's full list and not on sent(type), because answer() takes an
        // index into that full list.
        const auto all = transport_->sent();
        // Tests before it decrements, so the unsigned index runs from size - 1 down to 0 without
        // wrapping, and an empty list skips the loop. Going backwards finds the newest package
        // when several of a type went out.
        for (std::size_t i = all.size(); i-- > 0;) {
            if (all[i].package->getPtclModelType() == type) {
                transport_->answer(i, {{"stateCode", stateCode}});
                settle();
                return;
            }
        }
        // Marks the test as failed but lets it go on, so the checks after the call still report.
        ADD_FAILURE() << "nothing of type " << type << " was sent";
    }

    // The packages of a type that were sent.
    std::vector<TqFakeServiceTransport::Sent> sent(std::uint32_t type) const {
        std::vector<TqFakeServiceTransport::Sent> found;
        for (const auto& package : transport_->sent()) {
            if (package.package->getPtclModelType() == type) {
                found.push_back(package);
            }
        }
        return found;
    }
};

TEST_F(TqBuzManagerTest, MakesItsPartsInOrderAndBecomesTheServiceManagersDelegate) {
    // Compared as a whole list: a part made twice, left out or made out of turn fails the test.
    const std::vector<std::string> expected = {
        "TqGlobalSettingsBus",   "TqAccountBus",  "TqConversationBus",
        "TqOrganizationManager", "TqOrgBus",      "TqUserMessageBus",
        "TqResourceBus",         "TqGroupBus",    "TqActivityBus",
        "TqContactBus",          "TqFavoriteBus", "TqDocumentBus"};
    EXPECT_EQ(created_, expected);
    EXPECT_EQ(serviceManager_->delegate().get(), manager_.get());
}

TEST_F(TqBuzManagerTest, LoginSuccessRunsTheStartStepsInOrder) {
    // Both kinds of login bring the account online and start a synchronisation. Only with
    // isRefreshMainWindow does the manager also pass the profile to the logger, show the main
    // window and make the account current; without it, just a chat view is created for the domain.
    struct Case {
        bool isRefreshMainWindow;
        std::vector<std::string> events;
        bool becomesCurrent;
    };
    // Each event notes the account's state, failure count and token flag
    // at that moment: the start's steps in the order they take effect.
    const std::vector<Case> cases = {
        {true,
         {"setLoggerSerInfo:a.example", "showMainWindow:a.example/0/4/0",
          "updateOrgOnlineStatus:a.example/2/4/0", "checkNeedUpdateTime", "sync:a.example/2/0/0"},
         true},
        {false,
         {"createChatViewControllerOrg:a.example", "updateOrgOnlineStatus:a.example/2/4/0",
          "checkNeedUpdateTime", "sync:a.example/2/0/0"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.isRefreshMainWindow);
        // The manager is shared by the cases, so each starts with an empty list and a new account.
        manager_->organizationMgr().removeAllOrgs();
        auto org = accounts({"a.example"})[0];
        // Starts above 0 so that the reset can be seen in the notes.
        org->setFailedCount(4);
        manager_->globalSettingsBuz().setDeviceToken("token-1");
        shell_->clear();
        // Reads the account at the moment of the note. "a.example/0/4/0" is state 0 with 4
        // failures and no token; "/2/4/0" shows it online with the failures still standing;
        // "/2/0/0" shows the count reset before the synchronisation starts.
        shell_->describe = [](const std::shared_ptr<LocalOrganization>& o) {
            return o->domain() + "/" + std::to_string(o->userStatus()) + "/" +
                   std::to_string(o->failedCount()) + "/" +
                   std::to_string(o->deviceTokenUploaded() ? 1 : 0);
        };

        manager_->onLoginSuccess(org, c.isRefreshMainWindow);

        // Compared before settle(), so these steps have to be done by the time onLoginSuccess()
        // returns. The push token is looked at only after settle().
        EXPECT_EQ(shell_->events(), c.events);
        EXPECT_EQ(manager_->organizationMgr().currentOrganization() == org, c.becomesCurrent);
        EXPECT_TRUE(org->isLogined());
        settle();
        ASSERT_FALSE(sent(kDeviceTokenCode).empty());  // the push token went out
        EXPECT_EQ(sent(kDeviceTokenCode).back().body["token"], "token-1");
        EXPECT_FALSE(org->deviceTokenUploaded()) << "not before the server took it";
        answerLast(kDeviceTokenCode, 0);
        EXPECT_TRUE(org->deviceTokenUploaded());
    }
}

TEST_F(TqBuzManagerTest, LoginSuccessHandsTheStoredConfigurationToTheProfile) {
    auto org = accounts({"a.example"})[0];
    // The configuration is stored under a mobile number and a domain, so the login mobile has to
    // be the same number.
    platMgr_->setLoginMobile("13800000001");
    manager_->globalSettingsBuz().setOrgConfigForMobile(
        "13800000001", nlohmann::ordered_json{{"IsHideOrgMemberCount", true}}, "a.example");

    manager_->onLoginSuccess(org, true);

    EXPECT_TRUE(org->organization()->config()->IsHideOrgMemberCount);
}

TEST_F(TqBuzManagerTest, ASyncTaskLivesUntilItsCompletion) {
    auto org = accounts({"a.example"})[0];
    manager_->dealLoginSuccessOrg(org);
    ASSERT_EQ(syncTasks().size(), 1u);
    auto task = syncTasks()[0];
    ASSERT_TRUE(task);
    // The fixture keeps its tasks weakly, but syncTasks() hands out owning pointers. After the
    // reset below, whatever still owns the task is on the manager's side.
    std::weak_ptr<TqRecordingSyncTask> watch = task;
    task.reset();
    EXPECT_FALSE(watch.expired());  // held by its own completion alone

    // lock() gives an owner that lasts to the end of this statement. finish() moves the completion
    // out of the task before calling it, so once both are gone nothing holds the task any longer.
    watch.lock()->finish(0);

    EXPECT_TRUE(watch.expired());
}

TEST_F(TqBuzManagerTest, AForcedSynchronisationStartsFromTheBeginningWithTheManagersTask) {
    auto org = accounts({"a.example"})[0];
    // The synchronisation times are kept in the account's store, so it is opened before the run
    // and stays held, as settings is a plain pointer obtained from it.
    auto platform = openStore(org);
    ASSERT_TRUE(platform);
    auto* settings = platform->dbWithClass<TqDBSettings>();
    // The fourteen times, each set before and 0 after; the state stays.
    using Getter = std::uint64_t (TqDBSettings::*)() const;
    using Setter = void (TqDBSettings::*)(std::uint64_t);
    // Pointers to the accessors let one loop set all the times and another read them back.
    const std::pair<Getter, Setter> times[] = {
        {&TqDBSettings::syncUserMsgTime, &TqDBSettings::setSyncUserMsgTime},
        {&TqDBSettings::syncContactTime, &TqDBSettings::setSyncContactTime},
        {&TqDBSettings::syncSelfCardTime, &TqDBSettings::setSyncSelfCardTime},
        {&TqDBSettings::syncGroupTime, &TqDBSettings::setSyncGroupTime},
        {&TqDBSettings::syncTopDialogTime, &TqDBSettings::setSyncTopDialogTime},
        {&TqDBSettings::syncPermanentDialogIdsTime, &TqDBSettings::setSyncPermanentDialogIdsTime},
        {&TqDBSettings::syncDialogBeenReadTime, &TqDBSettings::setSyncDialogBeenReadTime},
        {&TqDBSettings::syncOrgConfigTime, &TqDBSettings::setSyncOrgConfigTime},
        {&TqDBSettings::syncOrgModifiedStructTime, &TqDBSettings::setSyncOrgModifiedStructTime},
        {&TqDBSettings::syncUpdatePackageTime, &TqDBSettings::setSyncUpdatePackageTime},
        {&TqDBSettings::syncContactInvitationTime, &TqDBSettings::setSyncContactInvitationTime},
        {&TqDBSettings::invitationLastReadedTime, &TqDBSettings::setInvitationLastReadedTime},
        {&TqDBSettings::orgEntityLastQueryTime, &TqDBSettings::setOrgEntityLastQueryTime},
        {&TqDBSettings::syncNoticeTime, &TqDBSettings::setSyncNoticeTime},
    };
    // Gives 900 to 913, all different and none 0, so a time that was not reset shows by its own
    // number.
    std::uint64_t value = 900;
    for (const auto& [get, set] : times) {
        (settings->*set)(value++);
    }
    // Has to differ from 0; otherwise the later comparison could not tell an untouched state from
    // one that was reset along with the times.
    const std::uint64_t state = settings->syncState();
    EXPECT_NE(state, 0u);
    shell_->clear();
    std::vector<std::int32_t> codes;

    manager_->forceSyncData(org, [&](std::int32_t code) {
        EXPECT_TRUE(TqTestMainLoop::shared().isCurrent());
        codes.push_back(code);
    });
    settle();

    EXPECT_EQ(shell_->events(), std::vector<std::string>{"sync:a.example"});
    for (const auto& [get, set] : times) {
        EXPECT_EQ((settings->*get)(), 0u);
    }
    EXPECT_EQ(settings->syncState(), state);
    ASSERT_EQ(syncTasks().size(), 1u);
    std::weak_ptr<TqRecordingSyncTask> task = syncTasks()[0];
    // The caller's callback waits for the task's completion; starting the run must not call it.
    EXPECT_TRUE(codes.empty());
    task.lock()->finish(0);
    // The code comes back through the main loop, as the check inside the callback demands, so the
    // loop has to run once more.
    settle();
    EXPECT_EQ(codes, std::vector<std::int32_t>{0});
    EXPECT_TRUE(task.expired()) << "held by its completion alone";

    // Without an account the callback still gets an answer, -13, so a caller waiting for it is not
    // left hanging.
    manager_->forceSyncData(nullptr, [&](std::int32_t code) { codes.push_back(code); });
    settle();
    EXPECT_EQ(codes, (std::vector<std::int32_t>{0, -13}));
    // syncTasks() keeps a null entry for a task that is gone, so its size counts every task ever
    // made: still the one from the first call.
    EXPECT_EQ(syncTasks().size(), 1u);
}

TEST_F(TqBuzManagerTest, TenDropsGiveOneCloseAndOneQuestion) {
    auto org = current("a.example");
    shell_->alertAnswer = ShellHooks::kAlertFirstButton;  // "重连"

    // Nine stay below the limit: each drop is counted and shown, but the connection is not closed
    // and nobody is asked.
    dropConnection("a.example", 9);
    EXPECT_EQ(org->failedCount(), 9);
    EXPECT_EQ(transportCount("close:a.example"), 0);
    EXPECT_EQ(shell_->count("alert:"), 0);
    // The first drop already takes the account offline, so the other eight are counted while it is
    // logged out.
    EXPECT_EQ(org->userStatus(), LocalOrganization::kLoggedOut);
    EXPECT_EQ(shell_->count("updateOrgOnlineStatus:a.example"), 9);

    // The tenth drop reaches the limit and sets off both the close and the question.
    dropConnection("a.example");

    EXPECT_EQ(transportCount("close:a.example"), 1);
    EXPECT_EQ(shell_->count("alert:"), 1);
    // count() compares beginnings, so together with the line above this says that the one alert
    // has exactly this start: text and both buttons.
    EXPECT_EQ(shell_->count(kAlertText), 1);
    // "重连": the count starts again and a re-login goes out.
    EXPECT_EQ(org->failedCount(), 0);
    EXPECT_EQ(org->userStatus(), LocalOrganization::kConnecting);
    // Nothing answers the re-login here, which is why the account still stands at connecting.
    EXPECT_EQ(sent(kReconnectCode).size(), 1u);
}

TEST_F(TqBuzManagerTest, NoFailureIsCountedWhileTheNetworkIsDown) {
    auto org = current("a.example");
    network_->setStatus({false, false, ""});

    // Twelve lies above the limit of ten, so the close and the alert would appear if the drops
    // were counted.
    dropConnection("a.example", 12);

    EXPECT_EQ(org->failedCount(), 0);
    EXPECT_EQ(transportCount("close:"), 0);
    EXPECT_EQ(shell_->count("alert:"), 0);
    // The account is marked offline all the same.
    EXPECT_EQ(org->userStatus(), LocalOrganization::kLoggedOut);
}

TEST_F(TqBuzManagerTest, FailuresCountedOnTwoQueuesAtOnceAreAllCounted) {
    auto org = current("a.example");
    // Four reports here and four direct calls on the other thread make 8. That is below the limit
    // of ten, so no close or reset can disturb the sum, and an increment lost between the threads
    // shows as a smaller number.
    std::thread first([&] {
        for (int i = 0; i < 4; ++i) manager_->onSocketStateChange(3, std::nullopt, "a.example");
    });
    std::thread second([&] {
        for (int i = 0; i < 4; ++i) manager_->checkCloseSocketWithOrg(org);
    });
    first.join();
    second.join();
    settle();
    EXPECT_EQ(org->failedCount(), 8);
}

TEST_F(TqBuzManagerTest, TheTenthFailureOfAnotherOrganisationExitsItQuietly) {
    current("a.example");
    auto other = onlineAccount("b.example");
    // Two entries that differ in their last argument; the count for the domain comes to 0 only if
    // the exit clears both.
    unread_.updateUnReadNum(5, "b.example", 1);
    unread_.updateUnReadNum(2, "b.example", 2);
    // Both accounts were prepared above, and what that noted must not be mistaken for the exit's
    // own notes.
    shell_->clear();

    dropConnection("b.example", 10);

    // Only the current organisation is worth a question; another one goes straight from the tenth
    // failure to the exit, losing its session and user id and its tab.
    EXPECT_EQ(shell_->count("alert:"), 0);
    EXPECT_EQ(transportCount("close:b.example"), 1);
    EXPECT_EQ(other->userStatus(), LocalOrganization::kExited);
    EXPECT_FALSE(other->isLogined());
    EXPECT_FALSE(other->sessionId());
    EXPECT_FALSE(other->userUniId());
    EXPECT_EQ(unread_.calcCountCurrentDomain("b.example"), 0u);
    EXPECT_EQ(shell_->count("removePlatformTabOrg:b.example"), 1);
    // The current organisation is left alone.
    EXPECT_TRUE(manager_->organizationMgr().getLocalOrganizaton("a.example")->isOnline());
}

TEST_F(TqBuzManagerTest, ExitingTheCurrentOrganisationShowsAnotherOnlineOneOrTheLoginWindow) {
    struct Case {
        bool otherOnline;
        std::vector<std::string> after;
    };
    const std::vector<Case> cases = {
        {true, {"removePlatformTabOrg:a.example", "showMainWindow:b.example"}},
        {false, {"removePlatformTabOrg:a.example", "enableNewLoginWithExit", "terminateApp"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.otherOnline);
        manager_->organizationMgr().removeAllOrgs();
        auto org = current("a.example");
        auto other = onlineAccount("b.example");
        if (!c.otherOnline) {
            // An account that is not online does not qualify as the next one to show, so the login
            // window has to come instead.
            other->updateUserStatus(LocalOrganization::kLoggedOut);
        }
        shell_->alertAnswer = ShellHooks::kAlertFirstButton + 1;  // "退出"
        // With nine failures in place, the single drop below is the tenth.
        org->setFailedCount(9);
        shell_->clear();

        dropConnection("a.example");

        auto events = shell_->events();
        // The subtraction in the next line is unsigned and would wrap on a shorter record, so the
        // length check is fatal.
        ASSERT_GE(events.size(), c.after.size() + 1);
        // Only the tail is fixed: the alert, followed directly by the events of c.after. Notes
        // made before the question, such as the status update, are left open.
        EXPECT_EQ(events[events.size() - c.after.size() - 1], kAlertText);
        EXPECT_EQ(std::vector<std::string>(events.end() - c.after.size(), events.end()), c.after);
        EXPECT_EQ(org->userStatus(), LocalOrganization::kExited);
    }
}

TEST_F(TqBuzManagerTest, ARelogAnswerStartsTheOrganisationOrCountsAFailure) {
    // stateWhenAnswered is forced on the account between request and answer. Answer 1001 counts as
    // a failure only while the account is still connecting, giving 1; once it has gone offline the
    // same answer adds nothing, so one drop is not counted twice.
    struct Case {
        const char* name;
        std::int32_t answer;
        std::int32_t stateWhenAnswered;
        std::int32_t expectedState;
        std::int32_t expectedFailures;
        std::size_t expectedSyncTasks;
    };
    const std::vector<Case> cases = {
        {"success", 0, LocalOrganization::kConnecting, LocalOrganization::kOnline, 0, 1},
        {"failure while connecting", 1001, LocalOrganization::kConnecting,
         LocalOrganization::kLoggedOut, 1, 0},
        {"failure after the account went offline", 1001, LocalOrganization::kLoggedOut,
         LocalOrganization::kLoggedOut, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager_->organizationMgr().removeAllOrgs();
        auto org = onlineAccount("a.example");
        org->updateUserStatus(LocalOrganization::kLoggedOut);
        // Tasks and packages pile up across the cases, so the checks work with differences from
        // these starting values.
        const auto tasksBefore = syncTasks().size();
        const auto reconnectsBefore = sent(kReconnectCode).size();

        // The transport reports the connection back: a re-login goes out.
        manager_->onSocketStateChange(2, std::nullopt, "a.example");
        settle();
        ASSERT_EQ(sent(kReconnectCode).size(), reconnectsBefore + 1);
        EXPECT_EQ(org->userStatus(), LocalOrganization::kConnecting);

        org->updateUserStatus(c.stateWhenAnswered);
        // Answers the newest package of any type, which is right only because the re-login was the
        // last thing sent.
        transport_->answer(transport_->sent().size() - 1, {{"stateCode", c.answer}});
        settle();

        EXPECT_EQ(org->userStatus(), c.expectedState);
        EXPECT_EQ(org->failedCount(), c.expectedFailures);
        EXPECT_EQ(syncTasks().size() - tasksBefore, c.expectedSyncTasks);
    }
}

TEST_F(TqBuzManagerTest, ConnectionStatesOfAccountsThatNeedNoRelogin) {
    // report is the state handed to onSocketStateChange(). The status changes only in the last
    // case, where an account that had logged in before goes from logged out to connecting; the
    // others must keep theirs.
    struct Case {
        const char* name;
        std::int32_t status;
        bool logined;
        std::int32_t report;
        std::int32_t expectedStatus;
    };
    const std::vector<Case> cases = {
        {"connected, already online", LocalOrganization::kOnline, true, 2,
         LocalOrganization::kOnline},
        {"connected, never logged in", LocalOrganization::kLoggedOut, false, 2,
         LocalOrganization::kLoggedOut},
        {"connecting, exited", LocalOrganization::kExited, false, 1, LocalOrganization::kExited},
        {"closed, never logged in", LocalOrganization::kLoggedOut, false, 3,
         LocalOrganization::kLoggedOut},
        {"connecting after a drop", LocalOrganization::kLoggedOut, true, 1,
         LocalOrganization::kConnecting},
    };
    TqEventLog posted(TqEventList<TqSocketStateEvent>{});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager_->organizationMgr().removeAllOrgs();
        auto org = accounts({"a.example"})[0];
        // The flag is set on both sides of the status change, so the case's value holds even if
        // updateUserStatus() alters it.
        org->setHasLogined(c.logined);
        org->updateUserStatus(c.status);
        org->setHasLogined(c.logined);

        manager_->onSocketStateChange(c.report, std::nullopt, "a.example");
        settle();

        EXPECT_EQ(org->userStatus(), c.expectedStatus);
        EXPECT_EQ(org->failedCount(), 0);
    }
    // Covers all the cases together: the record is not cleared between them.
    EXPECT_TRUE(sent(kReconnectCode).empty());
    // Reports for a domain with an account are dealt with on that account and not passed on as
    // events.
    EXPECT_TRUE(posted.empty());
}

TEST_F(TqBuzManagerTest, ConnectionStatesOfDomainsWithoutAccountGoToTheLoginPanes) {
    TqEventLog posted(TqEventList<TqSocketStateEvent>{});

    // No account has these names, so the reports are posted as events under the same domain, in
    // the order they came in.
    manager_->onSocketStateChange(3, "refused", "TqDomainMobile");
    manager_->onSocketStateChange(1, std::nullopt, "TqDomainQrcode");
    settle();

    ASSERT_EQ(posted.size(), 2u);
    const auto& first = posted.entries()[0];
    const auto& second = posted.entries()[1];
    EXPECT_EQ(first.domain, "TqDomainMobile");
    EXPECT_EQ(first.as<TqSocketStateEvent>()->stateCode, 3);
    EXPECT_EQ(first.as<TqSocketStateEvent>()->stateDesc, "refused");
    EXPECT_EQ(second.domain, "TqDomainQrcode");
    EXPECT_EQ(second.as<TqSocketStateEvent>()->stateCode, 1);
    // A missing description has to arrive as missing and not as an empty string.
    EXPECT_EQ(second.as<TqSocketStateEvent>()->stateDesc, std::nullopt);
}

TEST_F(TqBuzManagerTest, ABatchSyncPushStartsATaskOnlyForAKnownDomain) {
    accounts({"a.example"});
    // Sends the frame through the dispatcher, the way a pushed notification takes, instead of
    // calling the manager. The header's model type selects the notification, and synchType 6
    // reappears as the last part of the shell's note.
    auto push = [&](const std::string& domain) {
        auto frame = TqFakeServiceTransport::frame({{"synchType", 6}});
        frame->packageHeader.msgAction = 1;
        frame->packageHeader.ptclModelType = TqPtclNotifyBatchSync::kNotifyType;
        dispatch_->dispatchPtclNotify(frame, domain);
    };

    push("a.example");
    push("unknown.example");
    settle();

    EXPECT_EQ(shell_->events(), std::vector<std::string>{"batchSync:a.example:6"});
}

TEST_F(TqBuzManagerTest, LoggingOutOfAllSendsEveryLogoutAndForgetsTheAccounts) {
    auto orgs = accounts({"a.example", "b.example"});
    manager_->organizationMgr().setCurrentOrganizationWithDomain("a.example");

    manager_->logoutAllOrganizations();
    settle();

    // Each account gets an exit of its own, the current one and the other alike.
    EXPECT_EQ(transportCount("exit:a.example"), 1);
    EXPECT_EQ(transportCount("exit:b.example"), 1);
    EXPECT_TRUE(manager_->organizationMgr().allOrganizations().empty());
    EXPECT_FALSE(manager_->organizationMgr().currentOrganization());

    // With none, only the (empty) list is emptied.
    manager_->logoutAllOrganizations();
    settle();
    EXPECT_TRUE(manager_->organizationMgr().allOrganizations().empty());
}

TEST_F(TqBuzManagerTest, CheckDeviceTokenSendsItOnlyWhereItIsMissing) {
    auto orgs = accounts({"a.example", "b.example", "c.example"});
    manager_->globalSettingsBuz().setDeviceToken("token-2");
    orgs[0]->updateUserStatus(LocalOrganization::kOnline);  // online, no token yet
    orgs[1]->updateUserStatus(LocalOrganization::kOnline);  // online, has it
    orgs[1]->setDeviceTokenUploaded(true);
    orgs[2]->updateUserStatus(LocalOrganization::kLoggedOut);

    manager_->checkDeviceToken();
    settle();

    // Just the first account qualifies: the second already has its token on the server and the
    // third is offline.
    const auto tokens = sent(kDeviceTokenCode);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].domain, "a.example");
    EXPECT_EQ(tokens[0].body["token"], "token-2");
    EXPECT_EQ(tokens[0].body["status"], 1);

    // Refused: still missing, so the next check sends it again.
    answerLast(kDeviceTokenCode, 1001);
    EXPECT_FALSE(orgs[0]->deviceTokenUploaded());
    manager_->checkDeviceToken();
    settle();
    ASSERT_EQ(sent(kDeviceTokenCode).size(), 2u);
    // Finds the second package, as answerLast() searches from the end; the refused one is not
    // answered again.
    answerLast(kDeviceTokenCode, 0);
    EXPECT_TRUE(orgs[0]->deviceTokenUploaded());
    manager_->checkDeviceToken();
    settle();
    // Still two: the accepted token set the flag, so a further check has nothing to send.
    EXPECT_EQ(sent(kDeviceTokenCode).size(), 2u);
}

TEST_F(TqBuzManagerTest, ATokenFromThePushServiceIsSentToTheOnlineOrganisations) {
    // Keeps the manager's callback, which lets the test choose when and on which thread a token
    // arrives.
    class OneToken final : public TqPushTokenProvider {
    public:
        void requestDeviceToken(Callback cb) override { this->cb = std::move(cb); }
        Callback cb;
    };
    auto provider = std::make_shared<OneToken>();
    // The manager made in SetUp() is released and its leftover work run before a second one is
    // built over the same fixture.
    manager_.reset();
    settle();
    makeManager([&](TqBuzEnvironment& environment) { environment.pushTokens = provider; });
    // By the time makeManager() returns, the manager has asked for a token without being told to.
    // Fatal, because the callback is called below.
    ASSERT_TRUE(provider->cb);
    auto org = onlineAccount("a.example");

    // Linux has none: nothing is kept, nothing goes out.
    TqNoPushTokenProvider().requestDeviceToken(provider->cb);
    settle();
    EXPECT_EQ(manager_->globalSettingsBuz().deviceToken(), "");
    EXPECT_TRUE(sent(kDeviceTokenCode).empty());

    // The token arrives off the main thread, so the manager has to cope with a callback from a
    // foreign one.
    std::thread([&] { provider->cb("token-3"); }).join();
    settle();
    EXPECT_EQ(manager_->globalSettingsBuz().deviceToken(), "token-3");
    ASSERT_EQ(sent(kDeviceTokenCode).size(), 1u);
    EXPECT_EQ(sent(kDeviceTokenCode)[0].domain, "a.example");
}

TEST_F(TqBuzManagerTest, AChangedOrganisationListIsLoadedFromTheDirectoryServer) {
    auto orgs = accounts({"a.example", "b.example"});
    platMgr_->setLoginMobile("13800000001");
    transport_->responder =
        [](const TqRequestPackage& package) -> std::optional<nlohmann::ordered_json> {
        // Answers only requests recorded under the directory's domain; for others nullopt means
        // that no answer is scripted.
        if (package.recordDomain != std::optional<std::string>("TqDomainMobile")) {
            return std::nullopt;
        }
        return nlohmann::ordered_json{{"stateCode", 0},
                                      {"serverList",
                                       {{{"tuqoraDomain", "a.example"}, {"orgName", "A"}},
                                        {{"tuqoraDomain", "c.example"}, {"orgName", "C"}}}}};
    };

    TqNotification::post("", TqCrossServerEvent{});
    settle();

    auto all = manager_->organizationMgr().allOrganizations();
    // The server's list decides: "a.example" stays, "b.example" is missing from it and goes,
    // "c.example" is new.
    ASSERT_EQ(all.size(), 2u);
    // Compares pointers: the account must be the same object, so that whoever holds it sees the
    // new values, such as orgName "A".
    EXPECT_EQ(all[0], orgs[0]);  // kept, with its new values
    EXPECT_EQ(all[0]->organization()->info()->orgName, "A");
    EXPECT_EQ(all[1]->domain(), "c.example");
}

TEST_F(TqBuzManagerTest, AFailedListQueryLeavesTheAccountsAsTheyWere) {
    auto orgs = accounts({"a.example"});
    transport_->responder = [](const TqRequestPackage&) -> std::optional<nlohmann::ordered_json> {
        return nlohmann::ordered_json{{"stateCode", 1001}};
    };

    TqNotification::post("", TqCrossServerEvent{});
    settle();

    // Equal here means the same account objects in the same order, not merely the same domains.
    EXPECT_EQ(manager_->organizationMgr().allOrganizations(), orgs);
}

TEST_F(TqBuzManagerTest, StepsForAnOrganisationLoggedOutMeanwhileAreSkipped) {
    auto org = onlineAccount("a.example");
    org->updateUserStatus(LocalOrganization::kLoggedOut);
    manager_->onSocketStateChange(2, std::nullopt, "a.example");
    settle();
    ASSERT_EQ(sent(kReconnectCode).size(), 1u);

    // Logged out of everything before the re-login answers.
    manager_->organizationMgr().removeAllOrgs();
    // A successful answer arrives for an account that is no longer in the manager's list; only org
    // here still holds it.
    transport_->answer(transport_->sent().size() - 1, {{"stateCode", 0}});
    settle();
    // Both outcomes are also reported directly, so the check for a removed account is needed in
    // each of them and not just on the way from the transport.
    manager_->onLoginSuccess(org, true);
    manager_->onLoginFailed(org);

    // The status proves that neither ran: success would have made it online and failure logged
    // out.
    EXPECT_EQ(org->userStatus(), LocalOrganization::kConnecting);
    EXPECT_TRUE(syncTasks().empty());
    EXPECT_EQ(shell_->count("updateOrgOnlineStatus:"), 0);
    EXPECT_EQ(shell_->count("showMainWindow:"), 0);
}

TEST_F(TqBuzManagerTest, AnswersTheProtocolLayersQuestions) {
    // Asks through the interface, as the protocol layer does, so the overrides are what is tested.
    TqServiceManagerDelegate& delegate = *manager_;
    platMgr_->setLoginMobile("13800000009");
    EXPECT_EQ(delegate.onGetLoginMobile(), "13800000009");
    // Literal values: a change of the version the manager reports shows up here and in the next
    // line.
    EXPECT_EQ(delegate.onGetVersionMajor(), "4.0.4");
    EXPECT_EQ(delegate.onGetVersionMin(), "601441");
    EXPECT_EQ(delegate.onGetUpdateEdition(), 0);
    // The application's folders, whatever the domain.
    EXPECT_EQ(delegate.onGetImagePathWithDomain("a.example"), platMgr_->imagePath());
    EXPECT_EQ(delegate.onGetImagePathWithDomain("b.example"), platMgr_->imagePath());
    EXPECT_EQ(delegate.onGetVoicePathWithDomain("a.example"), platMgr_->voicePath());
    EXPECT_EQ(delegate.onGetEncryptPathWithDomain("a.example"), platMgr_->encryptPath());
    EXPECT_EQ(delegate.onGetDecryptPathWithDomain("a.example"), platMgr_->decryptPath());
    EXPECT_EQ(delegate.onGetDownloadPathWithDomain("a.example"), platMgr_->downloadFilesPath());
    EXPECT_EQ(delegate.onGetDownloadTempPathWithDomain("a.example"),
              platMgr_->downloadFilesTempPath());

    EXPECT_FALSE(delegate.isLogPtclBody());
    EXPECT_FALSE(delegate.isLogLocalFile());
    // Switched after the first answers, so the delegate has to read the settings at each call and
    // not keep an early copy.
    manager_->globalSettingsBuz().setOutPutPtclBody(true);
    manager_->globalSettingsBuz().setLogLocalFile(true);
    EXPECT_TRUE(delegate.isLogPtclBody());
    EXPECT_TRUE(delegate.isLogLocalFile());
}

TEST_F(TqBuzManagerTest, TheProtocolLogIsOneFilePerLaunchInTheLogFolder) {
    manager_->onOutputPtclLog("first\n");
    manager_->onOutputPtclLog("second\n");

    std::vector<std::filesystem::path> files;
    // Only the ending of the file name is fixed here, so the folder is searched for it.
    for (const auto& entry : std::filesystem::directory_iterator(platMgr_->logPath())) {
        if (entry.path().string().ends_with("_tqptcl.log")) {
            files.push_back(entry.path());
        }
    }
    // Two calls must share one file. Fatal, since files[0] is read next.
    ASSERT_EQ(files.size(), 1u);
    std::ifstream in(files[0]);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The manager is still alive at this point, so the text must reach the file with each call and
    // not only when it is closed. It is appended in order, with no line breaks added.
    EXPECT_EQ(text, "first\nsecond\n");
    struct stat info {};
    ASSERT_EQ(::stat(files[0].c_str(), &info), 0);
    // The mask strips the file type and leaves the permission bits; 0600 means that the owner
    // alone may read and write the log.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
