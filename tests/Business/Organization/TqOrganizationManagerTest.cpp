/*
 * Checks how the organisation manager merges a server's list into its accounts, how it tracks the
 * current organisation, and what an account's state changes set and clear. The last test covers
 * the data manager, which makes per-domain holders through factories. Most checks compare shared
 * pointers rather than values: an account, profile or holder that survives must be the same
 * object, since other code may hold it. The accounts themselves come from the fixture's
 * accounts(), which gives them sessions.
 */
#include <gtest/gtest.h>

#include <map>

#include "Business/Organization/TqDataManager.h"
#include "Business/Organization/TqJsVerifyManager.h"
#include "Business/TqBusinessFixture.h"

// A stand-in for the conversation list's holder.
class TqConversationMgr {};

namespace {

class TqOrganizationManagerTest : public TqBusinessTest {
protected:
    void SetUp() override {
        TqBusinessTest::SetUp();
        makeManager();
    }

    TqOrganizationManager& organizations() { return manager_->organizationMgr(); }

    // Keeps the manager's order, so comparing with this list checks the order of the accounts as
    // well as their presence.
    std::vector<std::string> domains() {
        std::vector<std::string> result;
        for (const auto& org : organizations().allOrganizations()) {
            result.push_back(org->domain());
        }
        return result;
    }
};

TEST_F(TqOrganizationManagerTest, MergingAServerList) {
    struct Case {
        const char* name;
        std::vector<std::string> before;
        std::vector<std::string> list;
        std::vector<std::string> after;
    };
    // The list is complete, not a set of additions: with a and b before and b listed, a is
    // dropped. A repeated domain gives one account, and an entry without a domain is skipped.
    const std::vector<Case> cases = {
        {"new domains", {}, {"a.example", "b.example"}, {"a.example", "b.example"}},
        {"known and new", {"a.example"}, {"a.example", "c.example"}, {"a.example", "c.example"}},
        {"a domain left out", {"a.example", "b.example"}, {"b.example"}, {"b.example"}},
        {"empty list", {"a.example", "b.example"}, {}, {}},
        {"twice in one list", {}, {"a.example", "a.example"}, {"a.example"}},
        {"no domain", {"a.example"}, {"a.example", ""}, {"a.example"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one manager, so the accounts of the previous case have to go first.
        organizations().removeAllOrgs();
        accounts(c.before);
        // The accounts before, in a state and with counts and flags of their own.
        std::map<std::string, std::shared_ptr<LocalOrganization>> kept;
        for (const auto& org : organizations().allOrganizations()) {
            // These values differ from those of a new account (logged out, 0, false), so a
            // replaced account would show up in the checks below.
            org->updateUserStatus(LocalOrganization::kOnline);
            org->setFailedCount(3);
            org->setDeviceTokenUploaded(true);
            kept[org->domain()] = org;
        }
        std::vector<std::shared_ptr<TqOrganization>> list;
        for (const auto& domain : c.list) {
            auto org = TqOrganization::organizationWithDomain(domain);
            // The changed name shows whether the listed profile reached the account, for kept and
            // new accounts alike.
            org->updateInfo([&](TqOrgServerInfo& info) { info.orgName = "new " + domain; });
            list.push_back(org);
        }

        organizations().setOrganizations(list);

        EXPECT_EQ(domains(), c.after);
        for (const auto& org : organizations().allOrganizations()) {
            EXPECT_EQ(org->organization()->info()->orgName, "new " + org->domain());
            if (auto old = kept.find(org->domain()); old != kept.end()) {
                // The same account object, its state, counts and flags kept.
                EXPECT_EQ(org, old->second);
                EXPECT_EQ(org->userStatus(), LocalOrganization::kOnline);
                EXPECT_EQ(org->failedCount(), 3);
                EXPECT_TRUE(org->deviceTokenUploaded());
                EXPECT_TRUE(org->isLogined());
            } else {
                // An account the merge created starts logged out, with no failures and no
                // logged-in mark.
                EXPECT_EQ(org->userStatus(), LocalOrganization::kLoggedOut);
                EXPECT_EQ(org->failedCount(), 0);
                EXPECT_FALSE(org->isLogined());
            }
        }
    }
}

TEST_F(TqOrganizationManagerTest, AnAccountThatStaysKeepsItsProfileObject) {
    auto org = accounts({"a.example"})[0];
    // Taken before the merge, as other holders of the profile would have it. The merge must copy
    // the new values into this object instead of putting the fresh one in its place.
    auto held = org->organization();
    auto fresh = TqOrganization::organizationWithDomain("a.example");
    fresh->updateInfo([](TqOrgServerInfo& info) { info.serverIp = "10.0.0.9"; });

    organizations().setOrganizations({fresh});

    // Everything that holds the profile sees the new values.
    EXPECT_EQ(org->organization(), held);
    EXPECT_EQ(held->info()->serverIp, "10.0.0.9");
    // The session stays: a merged list holds no sessions.
    EXPECT_EQ(org->sessionId(), "session-a.example");
}

TEST_F(TqOrganizationManagerTest, AListWithoutTheCurrentDomainLeavesItCurrent) {
    auto orgs = accounts({"a.example", "b.example"});
    organizations().setCurrentOrganizationWithDomain("a.example");

    // Lists the profile of b alone, so a loses its place among the accounts while it is the
    // current one.
    organizations().setOrganizations({orgs[1]->organization()});

    EXPECT_EQ(domains(), std::vector<std::string>{"b.example"});
    // The current organisation is not looked up in the list again: it is still the account of a,
    // although a lookup by domain no longer finds it.
    EXPECT_EQ(organizations().currentOrganization(), orgs[0]);
    EXPECT_FALSE(organizations().getLocalOrganizaton("a.example"));
}

TEST_F(TqOrganizationManagerTest, MakingAnOrganisationCurrent) {
    auto orgs = accounts({"a.example", "b.example"});
    auto& settings = manager_->globalSettingsBuz();
    // Drops the events of the set-up, because the whole event list is compared at the end.
    shell_->clear();

    EXPECT_EQ(organizations().setCurrentOrganizationWithDomain("a.example"), orgs[0]);
    EXPECT_EQ(organizations().setCurrentOrganizationWithDomain("b.example"), orgs[1]);
    EXPECT_EQ(settings.lastDomain(), "b.example");
    // A domain without an account clears the current organisation and
    // leaves the last domain as it was.
    EXPECT_FALSE(organizations().setCurrentOrganizationWithDomain("unknown.example"));
    EXPECT_FALSE(organizations().currentOrganization());
    EXPECT_EQ(settings.lastDomain(), "b.example");
    // The last domain is also written to the user defaults, not just kept by the settings object.
    EXPECT_EQ(TqUserDefaults::standard().stringForKey("lastDomain"), "b.example");

    // Each of the three calls tells the shell once, the failed one too; "-" stands for no current
    // organisation.
    const std::vector<std::string> logger = {"setLoggerSerInfo:a.example",
                                             "setLoggerSerInfo:b.example", "setLoggerSerInfo:-"};
    EXPECT_EQ(shell_->events(), logger);
}

TEST_F(TqOrganizationManagerTest, AnEmptyDomainHasNoAccount) {
    // An account is present, so the empty result comes from the empty domain and not from an empty
    // list.
    accounts({"a.example"});
    EXPECT_FALSE(organizations().getLocalOrganizaton(""));
}

// Walks single state changes. kExited is the one target that clears the session id, the user id,
// the session key and the logged-in mark.
TEST_F(TqOrganizationManagerTest, TheStatesAndWhatTheySetAndClear) {
    struct Case {
        std::int32_t from;
        std::int32_t to;
        bool logined;
        bool sessionKept;
    };
    const std::vector<Case> cases = {
        {LocalOrganization::kLoggedOut, LocalOrganization::kConnecting, false, true},
        {LocalOrganization::kConnecting, LocalOrganization::kOnline, true, true},
        // A dropped connection keeps the logged-in mark: it can reconnect.
        {LocalOrganization::kOnline, LocalOrganization::kLoggedOut, true, true},
        {LocalOrganization::kLoggedOut, LocalOrganization::kConnecting, true, true},
        {LocalOrganization::kOnline, LocalOrganization::kExited, false, false},
        {LocalOrganization::kConnecting, LocalOrganization::kExited, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        organizations().removeAllOrgs();
        auto org = accounts({"a.example"})[0];
        // Going online sets the logged-in mark, and a later kLoggedOut keeps it. The two cases
        // from kLoggedOut to kConnecting differ in this step alone: the first skips it and expects
        // no mark, the other has been online before and expects it.
        if (c.from != LocalOrganization::kLoggedOut || c.logined) {
            org->updateUserStatus(LocalOrganization::kOnline);
        }
        org->updateUserStatus(c.from);

        org->updateUserStatus(c.to);

        EXPECT_EQ(org->userStatus(), c.to);
        EXPECT_EQ(org->isOnline(), c.to == LocalOrganization::kOnline);
        EXPECT_EQ(org->isLogined(), c.logined);
        EXPECT_EQ(org->sessionId().has_value(), c.sessionKept);
        EXPECT_EQ(org->userUniId().has_value(), c.sessionKept);
        // The session object itself is still there after an exit; it is the key in it that is
        // emptied.
        EXPECT_EQ(org->organization()->session()->sessionKey.empty(), !c.sessionKept);
    }
}

TEST_F(TqOrganizationManagerTest, UpdatingTheProfileOfAnAccount) {
    auto given = TqOrganization::organizationWithDomain("a.example");
    // Without a held profile the given one is taken.
    LocalOrganization bare(nullptr);
    // An account without a profile reports an empty domain instead of failing.
    EXPECT_EQ(bare.domain(), "");
    bare.updateTqOrganization(given);
    EXPECT_EQ(bare.organization(), given);
    // The same object changes nothing.
    bare.updateTqOrganization(given);
    EXPECT_EQ(bare.organization(), given);
}

TEST_F(TqOrganizationManagerTest, TheDataManagerKeepsOneHolderOfEachKindPerDomain) {
    TqDataManager data;
    // The trusted-page holder is there before any factory is installed.
    const auto own = data.getJsVerifyManager("own.example");
    ASSERT_TRUE(own);
    EXPECT_EQ(data.getJsVerifyManager("own.example"), own);
    EXPECT_FALSE(data.getJsVerifyManager(""));
    EXPECT_FALSE(data.getConversationMgr("own.example")) << "the windows' class, their factory";
    int made = 0;
    data.setConversationMgrFactory([&](const std::string&) {
        ++made;
        return std::make_shared<TqConversationMgr>();
    });
    // Records the domains the factory is asked for, so a second request for the same domain would
    // show as a second entry.
    std::vector<std::string> asked;
    data.setJsVerifyManagerFactory([&](const std::string& domain) {
        asked.push_back(domain);
        return std::make_shared<TqJsVerifyManager>();
    });

    auto first = data.getConversationMgr("a.example");
    EXPECT_EQ(data.getConversationMgr("a.example"), first);
    EXPECT_NE(data.getConversationMgr("b.example"), first);
    EXPECT_FALSE(data.getConversationMgr(""));
    // One holder each for a and b; neither the repeated request nor the empty domain reached the
    // factory.
    EXPECT_EQ(made, 2);
    // Two lookups give one object, and the recorded list shows the factory ran for the first of
    // them alone.
    EXPECT_EQ(data.getJsVerifyManager("a.example"), data.getJsVerifyManager("a.example"));
    EXPECT_EQ(asked, std::vector<std::string>{"a.example"});
}

}  // namespace
