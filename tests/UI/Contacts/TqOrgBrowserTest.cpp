/*
 * Drives an organisation browser against fake services that queue requests with their callbacks,
 * so a test decides when, in which order and how often an answer arrives. A navigation asks for a
 * department and checks for modified ones; the department's answer sets the path and leads to a
 * request for its children, whose answer rebuilds the rows. The recording host reads the browser's
 * state back on each reload and counts loading starts and stops, which is how a late or repeated
 * answer shows up. Many tests hold a callback back, navigate on, and then call it to prove that it
 * changes nothing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TqProtocol/Base/TqStateCodes.h"
#include "UI/Contacts/TqContactsFakes.h"
#include "UI/Contacts/TqOrgBrowser.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

using contacts_test::department;
using contacts_test::members;

// What the page would show, noted: the rows, the path bar's titles, the
// notices, and the loading bar's starts and stops.
class RecordingOrgHost final : public TqOrgBrowserHost {
public:
    explicit RecordingOrgHost(const TqOrgBrowser* browser = nullptr) : browser_(browser) {}
    // The browser takes its host by reference, so the host has to exist first and learns of the
    // browser afterwards. Call this before the first navigation: reloadRows() and
    // genCurrentStructPath() follow the pointer without a check.
    void watch(const TqOrgBrowser& browser) { browser_ = &browser; }

    // Takes a snapshot at the moment of the call. Rows the browser changes without announcing a
    // reload therefore stay unseen here, and reloads tells a rebuild with equal content from no
    // rebuild.
    void reloadRows() override {
        ++reloads;
        shownMembers = browser_->orgMembers()->size();
        shownDepartments.clear();
        for (const auto& node : browser_->orgStructs()) {
            shownDepartments.push_back(node.name.value_or(""));
        }
    }
    void genCurrentStructPath() override { path = browser_->pathElementTitles(); }
    // The browser says whether to hide the notice; the flag is kept the other way round, so true
    // means that the failure is on show.
    void hideReloadLabel(bool hidden) override { failureShown = !hidden; }
    void showNoResultView(bool shown) override { emptyShown = shown; }
    void startLoading() override { ++starts; }
    void stopLoading() override { ++stops; }

    int reloads = 0;
    std::size_t shownMembers = 0;
    std::vector<std::string> shownDepartments;
    std::vector<QString> path;
    bool failureShown = false;
    bool emptyShown = false;
    // Counted rather than kept as one on/off flag, so that an extra or a lost stop is noticed even
    // when the bar ends up off.
    int starts = 0;
    int stops = 0;

private:
    const TqOrgBrowser* browser_;
};

class TqOrgBrowserTest : public ::testing::Test {
protected:
    TqOrgBrowserTest() : browser_(services_, host_) {
        host_.watch(browser_);
        browser_.setSvrOrg(contacts_test::organisation());
    }

    // Answers the oldest department request with `node`.
    void answerStruct(std::optional<TqModelOrgStruct> node) {
        // The request leaves the queue before its callback runs, so a request that the answer
        // brings about is the next one found. Draining lets work left on the UI loop finish before
        // the test looks.
        auto ask = services_.takeStruct();
        ask.cb(std::move(node));
        tqUiDrain();
    }
    void answerChildren(std::vector<TqModelOrgStruct> memberEntries,
                        std::vector<TqModelOrgStruct> departments,
                        std::int32_t code = tq::kStateSuccess) {
        // The code defaults to success; a test passes another one, such as -13, to take the
        // failure path with the same lists.
        auto ask = services_.takeChildren();
        ask.cb(std::move(memberEntries), std::move(departments), code, std::nullopt);
        tqUiDrain();
    }
    // Drops the modified-departments checks of the navigations so far.
    void dropChecks() { services_.modified.clear(); }

    // The order of these three matters: the browser holds on to the services and the host, so it
    // is declared last, built last and destroyed first.
    TqFakeContactsServices services_;
    RecordingOrgHost host_;
    TqOrgBrowser browser_;
};

// The arguments are the id, the name, the names from the root down and the ids from the root down,
// both joined by dashes. For 12 the names split into two and "1-12" into two, so they pair up
// position by position.
const TqModelOrgStruct kOrgRoot = department(1, "阿尔法科技", "阿尔法科技", "1");
const TqModelOrgStruct kOrgA = department(12, "研发部", "阿尔法科技-研发部", "1-12");
const TqModelOrgStruct kOrgB = department(13, "市场部", "阿尔法科技-市场部", "1-13");

TEST_F(TqOrgBrowserTest, TheFirstDepartmentIsTheUsersOwnWithItsPathAndCount) {
    // Set before navigating, and no count request is answered in this test: the 9 in the path
    // below comes from the cached value alone.
    services_.cachedCount = 9;
    // Id 0 asks for the user's own department. The real id is known once the answer comes, which
    // is why currentStructId() is 12 afterwards and not 0.
    browser_.genOrgStructWithStructId(0);
    ASSERT_EQ(services_.structs.front().structId, 0);
    EXPECT_EQ(services_.modified.size(), 1u) << "every navigation checks for changes";
    EXPECT_EQ(host_.starts, 1);
    answerStruct(kOrgA);
    EXPECT_EQ(browser_.currentStructId(), 12);
    EXPECT_EQ(host_.path,
              (std::vector<QString>{QStringLiteral("阿尔法科技"), QStringLiteral("研发部（9）")}));
    // The rows change only when the children come.
    EXPECT_EQ(host_.reloads, 0);
    answerChildren(members(3),
                   {department(121, "客户端组", "", ""), department(122, "测试组", "", "")});
    EXPECT_EQ(host_.shownMembers, 3u);
    EXPECT_EQ(host_.shownDepartments, (std::vector<std::string>{"客户端组", "测试组"}));
    // One start with the navigation and one stop with the children: the bar runs across both
    // requests, not once for each.
    EXPECT_EQ(host_.stops, 1);
    EXPECT_FALSE(host_.emptyShown);
    EXPECT_FALSE(host_.failureShown);
}

TEST_F(TqOrgBrowserTest, AnswersForAThenBInEitherOrderShowOnlyB) {
    // Each order gets fakes of its own instead of the fixture's, so the counts and queues start
    // from nothing both times.
    for (const bool bFirst : {false, true}) {
        SCOPED_TRACE(bFirst ? "B answers first" : "A answers first");
        TqFakeContactsServices services;
        RecordingOrgHost host;
        TqOrgBrowser browser(services, host);
        host.watch(browser);
        browser.genOrgStructWithStructId(kOrgA.structId);
        browser.genOrgStructWithStructId(kOrgB.structId);
        // Both requests are out before either is answered. The queue gives the oldest first, so
        // the first one taken is A's.
        auto a = services.takeStruct();
        auto b = services.takeStruct();
        if (bFirst) {
            b.cb(kOrgB);
            a.cb(kOrgA);
        } else {
            a.cb(kOrgA);
            b.cb(kOrgB);
        }
        tqUiDrain();
        ASSERT_EQ(services.children.size(), 1u) << "only B's children are asked for";
        EXPECT_EQ(services.children.front().parent.structId, kOrgB.structId);
        services.takeChildren().cb(members(2), {department(131, "B1", "", "")}, 0, std::nullopt);
        EXPECT_EQ(browser.currentStruct()->structId, kOrgB.structId);
        EXPECT_EQ(host.shownDepartments, std::vector<std::string>{"B1"});
        EXPECT_EQ(host.path.back(), QStringLiteral("市场部"));
        EXPECT_EQ(host.starts, 2);
        EXPECT_EQ(host.stops, 2) << "the stale answer stops the bar once, B's children once";
    }
}

TEST_F(TqOrgBrowserTest, ChildrenOfAnEarlierVisitToTheSameDepartmentAreDropped) {
    browser_.genOrgStructWithStructId(kOrgA.structId);
    answerStruct(kOrgA);
    // Kept unanswered across the second visit. Both visits have the id 12, so comparing department
    // ids would not tell this answer from the current one.
    auto first = services_.takeChildren();
    // The same department again (the retry, a path click) before the first
    // children came: the first answer belongs to the earlier visit.
    browser_.genOrgStructWithStructId(kOrgA.structId);
    answerStruct(kOrgA);
    first.cb(members(7), {}, 0, std::nullopt);
    // The seven members of the earlier visit must not show, not even for a moment; the two that
    // follow belong to the current visit.
    EXPECT_EQ(host_.reloads, 0);
    answerChildren(members(2), {});
    EXPECT_EQ(host_.shownMembers, 2u);
}

TEST_F(TqOrgBrowserTest, AChildrenAnswerGivenTwiceReplacesTheRows) {
    browser_.genOrgStructWithStructId(kOrgA.structId);
    answerStruct(kOrgA);
    // The request is kept in a variable so that its callback can be called twice.
    auto ask = services_.takeChildren();
    ask.cb(members(2), {department(121, "旧组", "", "")}, 0, std::nullopt);
    EXPECT_EQ(host_.shownDepartments, std::vector<std::string>{"旧组"});
    ask.cb(members(5), {department(121, "新组", "", ""), department(123, "二组", "", "")}, 0,
           std::nullopt);
    // Five and not seven: the second answer replaces the first one's rows instead of adding to
    // them.
    EXPECT_EQ(host_.shownMembers, 5u);
    EXPECT_EQ(host_.shownDepartments, (std::vector<std::string>{"新组", "二组"}));
    EXPECT_EQ(host_.reloads, 2);
}

TEST_F(TqOrgBrowserTest, AFailedLookupShowsTheFailureAndTheRetryAsksForTheUsersOwnDepartment) {
    browser_.genOrgStructWithStructId(kOrgA.structId);
    answerStruct(kOrgA);
    // A is opened in full first, so that the failure below has rows, a current department and a
    // path to act on.
    answerChildren(members(4), {});
    browser_.genOrgStructWithStructId(kOrgB.structId);
    answerStruct(std::nullopt);
    EXPECT_TRUE(host_.failureShown);
    EXPECT_EQ(host_.shownMembers, 0u) << "the rows are cleared";
    EXPECT_FALSE(browser_.currentStruct());
    EXPECT_EQ(browser_.currentStructId(), 0);
    EXPECT_EQ(host_.path.back(), QStringLiteral("研发部")) << "the bar keeps what it showed";
    // One stop for A's children and one for B's failed lookup, which ends its navigation without
    // any children request.
    EXPECT_EQ(host_.stops, 2);

    browser_.onLblRetryClicked();
    EXPECT_FALSE(host_.failureShown) << "hidden while it loads again";
    // The retry goes back to 0, not to B's 13, the id whose lookup failed.
    EXPECT_EQ(services_.structs.front().structId, 0);
}

TEST_F(TqOrgBrowserTest, FailedChildrenShowTheFailureWithTheRowsTheyCarried) {
    browser_.genOrgStructWithStructId(kOrgA.structId);
    answerStruct(kOrgA);
    // Two empty lists would call for the empty state if the code were success; the failure code
    // has to win over the emptiness.
    answerChildren({}, {}, -13);
    EXPECT_TRUE(host_.failureShown);
    EXPECT_FALSE(host_.emptyShown) << "a failure is no empty branch";
    EXPECT_EQ(host_.stops, 1);
}

TEST_F(TqOrgBrowserTest, ADepartmentWithoutMembersOrDepartmentsShowsTheEmptyState) {
    browser_.genOrgStructWithStructId(kOrgA.structId);
    answerStruct(kOrgA);
    answerChildren({}, {});
    EXPECT_TRUE(host_.emptyShown);
    browser_.genOrgStructWithStructId(kOrgB.structId);
    // Checked before B is answered: the empty state goes as the navigation starts, not when new
    // rows come.
    EXPECT_FALSE(host_.emptyShown) << "a navigation leaves the empty state";
}

TEST_F(TqOrgBrowserTest, ALateCountForADepartmentNoLongerCurrentChangesNothing) {
    services_.cachedCount = 3;
    browser_.genOrgStructWithStructId(kOrgA.structId);
    answerStruct(kOrgA);
    // Taken out of the queue so that the same callback can be called before and after A stops
    // being current.
    auto countOfA = std::move(services_.counts.front());
    services_.counts.pop_front();
    // The same count again changes nothing either; a new one is shown.
    countOfA.cb(3, 0);
    EXPECT_EQ(host_.path.back(), QStringLiteral("研发部（3）"));
    countOfA.cb(8, 0);
    EXPECT_EQ(host_.path.back(), QStringLiteral("研发部（8）"));

    browser_.genOrgStructWithStructId(kOrgB.structId);
    answerStruct(kOrgB);
    countOfA.cb(40, 0);
    // B's title shows the cached 3. Had the late answer been taken for the current department, it
    // would read 40.
    EXPECT_EQ(host_.path.back(), QStringLiteral("市场部（3）"));
    EXPECT_EQ(browser_.orgMemberNum(), 3);
}

TEST_F(TqOrgBrowserTest, AProfileThatHidesCountsNeverAsksNorShowsOne) {
    services_.hideCounts = true;
    // A count is on hand here, so its absence from the title comes from the hiding and not from a
    // missing number.
    services_.cachedCount = 5;
    browser_.genOrgStructWithStructId(kOrgA.structId);
    answerStruct(kOrgA);
    EXPECT_TRUE(services_.counts.empty());
    EXPECT_EQ(host_.path.back(), QStringLiteral("研发部"));
}

TEST_F(TqOrgBrowserTest, ANameHoldingADashTakesItsPathFromTheChain) {
    // Split at the dashes, the names make four pieces and the ids "1-12-7" three, so they can't be
    // paired; the browser asks for the chain of departments instead.
    const auto dashed = department(7, "渲染-性能组", "阿尔法科技-研发部-渲染-性能组", "1-12-7");
    browser_.genOrgStructWithStructId(7);
    answerStruct(dashed);
    ASSERT_EQ(services_.chains.size(), 1u);
    EXPECT_TRUE(host_.path.empty()) << "nothing drawn until the chain came";
    auto chain = std::move(services_.chains.front());
    services_.chains.pop_front();
    chain.cb(std::vector<TqModelOrgStruct>{kOrgRoot, kOrgA, dashed});
    EXPECT_EQ(host_.path,
              (std::vector<QString>{QStringLiteral("阿尔法科技"), QStringLiteral("研发部"),
                                    QStringLiteral("渲染-性能组")}));
    // The second element opens the division.
    browser_.onClickPath(1);
    EXPECT_EQ(services_.structs.back().structId, 12);
}

TEST_F(TqOrgBrowserTest, APathClickOpensItsDepartmentButTheCurrentOneDoesNothing) {
    browser_.genOrgStructWithStructId(kOrgA.structId);
    answerStruct(kOrgA);
    services_.structs.clear();
    browser_.onClickPath(1);
    EXPECT_TRUE(services_.structs.empty()) << "the last element is the current department";
    browser_.onClickPath(0);
    ASSERT_EQ(services_.structs.size(), 1u);
    EXPECT_EQ(services_.structs.front().structId, 1);
}

TEST_F(TqOrgBrowserTest, TheChangeCheckReloadsOnlyACurrentDepartmentMarkedForRefresh) {
    browser_.genOrgStructWithStructId(kOrgA.structId);
    answerStruct(kOrgA);
    answerChildren(members(2), {});
    dropChecks();

    struct Case {
        const char* what;
        std::int32_t code;
        std::vector<std::int64_t> changed;
        // What the department lookup answers, used only if the check leads to a lookup at all.
        std::optional<TqModelOrgStruct> lookedUp;
        bool reloads;
    };
    auto stale = kOrgA;
    stale.needRefresh = 1;
    const std::vector<Case> cases = {
        {"a failed check", -13, {12}, stale, false},
        {"nothing changed", 0, {}, stale, false},
        {"changed but not marked", 0, {12}, kOrgA, false},
        {"marked for refresh", 0, {12}, stale, true},
    };
    // A check goes up to three steps: the modified ids, the department's lookup, its children. The
    // queues are tested with if rather than asserted, since the cases stop at different steps; the
    // reload count then decides.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = host_.reloads;
        browser_.queryModifiedStruct();
        services_.takeModified()(c.code, c.changed);
        if (!services_.structs.empty()) {
            EXPECT_EQ(services_.structs.front().structId, 12) << "the current department";
            answerStruct(c.lookedUp);
        }
        if (!services_.children.empty()) {
            answerChildren(members(6), {});
        }
        EXPECT_EQ(host_.reloads - before, c.reloads ? 1 : 0);
    }
    // The two members from before the checks became six through the last case, the one that may
    // reload.
    EXPECT_EQ(host_.shownMembers, 6u);
    EXPECT_EQ(host_.starts, 1) << "the loading bar is not involved";

    // A reload whose department is no longer current by the time it answers.
    browser_.queryModifiedStruct();
    services_.takeModified()(0, {12});
    auto lookup = services_.takeStruct();
    browser_.genOrgStructWithStructId(kOrgB.structId);
    lookup.cb(stale);
    EXPECT_TRUE(services_.children.empty());
}

TEST_F(TqOrgBrowserTest, TheChecksOnReappearingRunOnlyAwayFromTheFirstDepartment) {
    browser_.viewWillAppear();
    EXPECT_TRUE(services_.modified.empty()) << "still on department 0";
    browser_.genOrgStructWithStructId(0);
    answerStruct(kOrgA);
    // Removes the check that the navigation itself made, so the one counted below is due to the
    // reappearing.
    dropChecks();
    browser_.viewWillAppear();
    EXPECT_EQ(services_.modified.size(), 1u);
}

TEST_F(TqOrgBrowserTest, AnAnswerForABrowserThatIsGoneIsDropped) {
    // The services and the host have to outlive the browser here, and the browser has to go early,
    // which the fixture's member can't do.
    TqFakeContactsServices services;
    RecordingOrgHost host;
    auto browser = std::make_unique<TqOrgBrowser>(services, host);
    host.watch(*browser);
    browser->genOrgStructWithStructId(kOrgA.structId);
    browser.reset();
    services.takeStruct().cb(kOrgA);
    EXPECT_TRUE(services.children.empty());
    // The navigation did start the bar, so a late answer that still reached the host would show as
    // a stop.
    EXPECT_EQ(host.stops, 0);
}

}  // namespace
