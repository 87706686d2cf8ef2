/*
 * Opens a picker dialog as a sheet of a plain test window and drives it over fake services, whose
 * pending callbacks the tests take out and answer by hand. A test opens the picker in one mode,
 * answers the requests it needs, clicks rows or calls the selection handlers directly, and then
 * reads the chosen list, the label, the row states and the sheet's return code. The event queue is
 * drained between steps because the picker reacts through queued events. The picker deletes itself
 * some time after its sheet ends, so its pointer is watched until it becomes null before another
 * one is opened. Later tests press OK and follow creating, adding and sending through to the end
 * of the sheet.
 */
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>

#include <chrono>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/TqClock.h"
#include "UI/Contacts/TqContactsFakes.h"
#include "UI/Contacts/TqGroupCreateContactViewController.h"
#include "UI/Contacts/TqGroupCreateFakes.h"
#include "UI/Contacts/TqGroupCreateOrgStructCellView.h"
#include "UI/Contacts/TqGroupCreateRightMemberCellView.h"
#include "UI/Contacts/TqGroupCreateWindowController.h"
#include "UI/Contacts/TqGroupCreateWindowFakes.h"
#include "UI/Contacts/TqPickerSourcesFakes.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqSearchTextField.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

using PickerWindow = TqGroupCreateWindowController;
// The user of the session. Creating a group puts this id last in the list of members, after the
// chosen and the fixed people.
constexpr const char* kWindowMe = "me@contacts.example";

// Gives the id that contacts_test::contact(name) is expected to carry, so "甲" becomes "c-甲@" plus
// the test domain. Search hits built with it count as the same person as the contact.
std::string windowIdOf(const std::string& name) {
    return "c-" + name + "@" + contacts_test::kDomain;
}

// A directory node as the store gives it, with its query code.
TqModelOrgStruct windowDepartment(std::int64_t id, const std::string& name,
                                  const std::string& queryCode) {
    // The codes passed in extend the parent's code by two digits per level: 01 for the root, 0101
    // for 研发部, 010103 for 前端组.
    TqModelOrgStruct node = contacts_test::department(id, name, "阿尔法科技-" + name, queryCode);
    node.queryCode = queryCode;
    return node;
}

// The person behind an entry is expected to have the id "u" plus the entry's number at the test
// domain. The break-up test relies on this when it fixes 李四 (202) by passing "u202@...".
TqModelOrgStruct windowMember(std::int64_t id, const std::string& name,
                              const std::string& queryCode) {
    TqModelOrgStruct node = contacts_test::memberEntry(id, name);
    node.queryCode = queryCode;
    return node;
}

// The picker opened as a sheet of a test window over the fake services.
class TqGroupCreateWindowTest : public ::testing::Test {
protected:
    // The parent has to be on screen before a picker is opened on it, as the sheet is attached to
    // this widget.
    void SetUp() override {
        parent_.resize(800, 600);
        ASSERT_TRUE(tqUiShowWindow(parent_));
    }
    // Closes a picker the test left open. The pointer is already null when the test closed it, and
    // then there is nothing to end. Waiting for the deletion keeps the controller from outliving
    // the fixture members its sheet callback writes to.
    void TearDown() override {
        if (window_) {
            window_->processCloseWithReturnCode(PickerWindow::kReturnCancel);
        }
        ASSERT_TRUE(gone());
    }

    // The ids are people who are fixed from the start: they use up places in the limit but are not
    // in the chosen list. The dialog id names the group that mode 1 adds to. A test may call this
    // again once gone() has returned true; the picker takes whatever services_ holds at that
    // moment.
    void open(std::int32_t mode, std::optional<std::vector<std::string>> ids = std::nullopt,
              std::optional<std::string> dialogId = std::nullopt) {
        auto org = contacts_test::organisation();
        TqOrgSession session;
        session.userUniId = kWindowMe;
        org->organization()->setSession(session);
        // Nothing here deletes the controller. It goes by itself after its sheet ended, and the
        // QPointer then reads null.
        window_ = new PickerWindow(mode, std::move(ids), std::move(dialogId), org, services_,
                                   searchers_.table());
        window_->beginSheet(&parent_, [this](int code) { codes_.push_back(code); });
        // A fatal assertion in a helper leaves only the helper, so the calling test would still
        // run on after a failure here.
        ASSERT_TRUE(tqUiRunUntil([this] { return window_->dialog()->isVisible(); }));
        tqUiDrain();
    }
    // Answers the oldest contact request. The callback is moved out and popped before it runs, so
    // a request made from inside it would queue up behind without disturbing the one being
    // answered.
    void answerContacts(std::vector<TqModelContact> contacts) {
        ASSERT_FALSE(services_->sources->contacts.empty());
        auto cb = std::move(services_->sources->contacts.front());
        services_->sources->contacts.pop_front();
        cb(std::move(contacts));
        tqUiDrain();
    }
    // The organisation tab with 研发部 (10) open: 张三 and 李四, and the
    // group 前端组 (30) with 王五; 市场部 (20) closed.
    void openOrganisation() {
        // The answers have to come in this order, because one leads to the next request: the tab
        // click asks for the root, the root for its children, and expanding a row for that row's
        // children.
        window_->onButtonOrgClicked();
        tqUiDrain();
        auto& fake = *services_->sources;
        ASSERT_EQ(fake.roots.size(), 1u);
        auto root = std::move(fake.roots.front());
        fake.roots.pop_front();
        root(windowDepartment(1, "阿尔法科技", "01"));
        tqUiDrain();
        // The first list holds members and the second departments. The root has two departments
        // and no members of its own.
        fake.takeChildren().cb(
            {}, {windowDepartment(10, "研发部", "0101"), windowDepartment(20, "市场部", "0102")}, 0,
            std::nullopt);
        tqUiDrain();
        auto* outline = window_->orgViewController();
        // Row 10 exists in the model only now that the root's children arrived. Expanding it
        // causes the request answered below.
        outline->orgOutlineView()->expand(outline->model().indexOf(item(10)));
        tqUiDrain();
        fake.takeChildren().cb(
            {windowMember(201, "张三", "010101"), windowMember(202, "李四", "010102")},
            {windowDepartment(30, "前端组", "010103")}, 0, std::nullopt);
        tqUiDrain();
        outline->orgOutlineView()->expand(outline->model().indexOf(item(30)));
        tqUiDrain();
        fake.takeChildren().cb({windowMember(301, "王五", "01010301")}, {}, 0, std::nullopt);
        tqUiDrain();
    }
    // Finds a loaded node, department or member, with a probe that carries nothing but the id. The
    // result points into the outline's own tree, so it is looked up afresh at each use instead of
    // being kept.
    TqGroupCreateOrgItem* item(std::int64_t structId) {
        TqModelOrgStruct node;
        node.structId = structId;
        auto* outline = window_->orgViewController();
        return outline->findOrgStruct(node, outline->rootItem());
    }
    // Clicks through the viewport, in whose coordinates the row rectangle is given, 100 pixels in
    // from the left edge and at half the row's height.
    void clickTableRow(TqTableView* table, int row) {
        TqUiPointer mouse(window_->dialog());
        mouse.pause();
        const QRect rect = table->rectOfRow(row);
        mouse.click(table->viewport(), QPoint(rect.left() + 100, rect.center().y()));
        tqUiDrain();
    }
    // Clicks the image in a row of the right-hand list, which takes that entry out of the choice.
    // The cast yields null when the row has no view or one of another type.
    void clickRemove(int row) {
        auto* cell =
            dynamic_cast<TqGroupCreateRightMemberCellView*>(window_->rightTable()->viewAt(row));
        ASSERT_NE(cell, nullptr);
        TqUiPointer mouse(window_->dialog());
        mouse.pause();
        mouse.click(cell->imgCheck(), cell->imgCheck()->rect().center());
        tqUiDrain();
    }
    // The controller goes with deleteLater once its sheet ended.
    bool gone() {
        // Qt holds back deferred deletes while events are merely processed from the same loop
        // level, so they are sent explicitly on each turn. The result is false when the pointer is
        // still set after the wait ran out.
        return tqUiRunUntil([this] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !window_;
        });
    }
    std::string label() const { return window_->lblSelectedCount()->text().toStdString(); }
    // Writes the chosen list as one line in list order, with a prefix for the kind of entry: none
    // for the organisation, "c:" for a contact, "v:" for a conversation. A contact 阿明 followed by
    // the member 李四 reads "c:阿明 李四".
    std::string names() const {
        std::string text;
        for (const auto& entry : window_->chosenList().entries()) {
            std::string name;
            if (const auto* node = entry.orgStruct()) {
                name = node->name.value_or("");
            } else if (const auto* contact = entry.contactCard()) {
                name = "c:" + contact->name.value_or("");
            } else if (const auto* conversation = entry.conversation()) {
                name = "v:" + conversation->name.value_or("");
            }
            text += (text.empty() ? "" : " ") + name;
        }
        return text;
    }
    // Reads 1 for a chosen row and 0 for one that is not. The contacts must have been answered
    // first, as the row is indexed directly.
    std::int32_t contactState(int row) const {
        return window_->contactViewController()
            ->contactArray()[static_cast<std::size_t>(row)]
            .selectType;
    }
    // Looks inside the picker's dialog, so it needs an open picker. No toast gives an empty
    // string.
    QString toastText() const {
        auto* toast = window_->dialog()->findChild<TqToastGeneralView*>();
        return toast != nullptr ? toast->text() : QString();
    }
    // Drains first so that pending layout and painting are in the picture. The image is only
    // saved, not compared.
    void screenshot(const QString& name) {
        tqUiDrain();
        window_->dialog()->grab().save(tqUiScreenshotPath(QStringLiteral("picker"), name));
    }

    // Declared first, so it is in place before the other members and goes last. Tests move time
    // forward with it instead of waiting.
    TqScopedVirtualClock clock_;
    QWidget parent_;
    // Shared with the picker. The fixture's own reference keeps pending callbacks alive after the
    // picker went, which lets tests answer too late on purpose.
    std::shared_ptr<TqFakeGroupCreateServices> services_ =
        std::make_shared<TqFakeGroupCreateServices>();
    TqPickerSearchers searchers_;
    QPointer<PickerWindow> window_;
    // Return codes in the order the sheets ended. They add up over several pickers opened in one
    // test.
    std::vector<int> codes_;
};

// Runs the same checks over a table of modes. Modes 0, 1 and 7 have the two tabs, while 2 and 6
// show a single list of conversations.
TEST_F(TqGroupCreateWindowTest, EachModeOpensWithItsSourcesLayoutAndLabel) {
    struct Case {
        std::int32_t mode;
        bool tabs;
        std::optional<std::string> dialogId;
        // A limit of 10 with one fixed person leaves 9 to choose. The forward modes show 50
        // without asking a service, and mode 7 shows a prompt in place of a number.
        std::string labelAfterLimit;
    };
    const std::vector<Case> cases = {
        {0, true, std::nullopt, "最多可选9人"},
        {1, true, "Qun-7@contacts.example", "最多可选9人"},
        {2, false, std::nullopt, "最多可选50人"},
        {6, false, std::nullopt, "最多可选50人"},
        {7, true, std::nullopt, "选择1名成员名片"},
    };
    for (const auto& c : cases) {
        // A fresh fake for each mode, so the request counts below start from zero.
        services_ = std::make_shared<TqFakeGroupCreateServices>();
        open(c.mode,
             c.tabs ? std::optional(std::vector<std::string>{"partner@contacts.example"})
                    : std::nullopt,
             c.dialogId);
        // Vertical positions are checked as distances from the bottom edge. Both layouts end 60
        // pixels above it: 417 - 357 with tabs and 445 - 385 without, so the list without tabs is
        // 28 pixels taller.
        const int height = window_->dialog()->height();
        EXPECT_EQ(window_->searchField()->geometry(), QRect(12, 12, 306, 24));
        EXPECT_EQ(window_->btnContact()->isVisible(), c.tabs) << c.mode;
        EXPECT_EQ(window_->tabHorzLine()->isVisible(), c.tabs) << c.mode;
        EXPECT_FALSE(window_->createButton()->isEnabled());
        if (c.tabs) {
            // The line is one pixel high and ends where the content begins, at height - 417. The
            // highlight is two pixels high from height - 419, so it covers the line under the
            // active tab.
            EXPECT_EQ(window_->tabHorzLine()->geometry(), QRect(0, height - 418, 330, 1));
            EXPECT_EQ(window_->tabHilightView()->geometry(), QRect(24, height - 419, 117, 2));
            ASSERT_NE(window_->contactViewController(), nullptr);
            EXPECT_EQ(window_->contactViewController()->view()->geometry(),
                      QRect(0, height - 417, 330, 357));
            EXPECT_TRUE(window_->contactViewController()->view()->isVisible());
            EXPECT_EQ(services_->payAccounts.size(), 1u);
            EXPECT_EQ(services_->modifiedQueries, 1);
        } else {
            ASSERT_NE(window_->forwardViewController(), nullptr);
            EXPECT_EQ(window_->forwardViewController()->view()->geometry(),
                      QRect(0, height - 445, 330, 385));
            EXPECT_EQ(services_->payAccounts.size(), 0u);
        }
        // Only the two group modes ask for a capacity. Creating sends no dialog id with the
        // question, adding sends the id of the group.
        if (c.mode == 0 || c.mode == 1) {
            ASSERT_EQ(services_->authorities.size(), 1u) << c.mode;
            EXPECT_EQ(services_->authorities.front().qunDialogId, c.dialogId);
            EXPECT_EQ(window_->groupMaxNumber(), 0) << "no limit until it answers";
            services_->answerLimit("10");
        } else {
            EXPECT_TRUE(services_->authorities.empty()) << c.mode;
        }
        EXPECT_EQ(label(), c.labelAfterLimit) << c.mode;
        // The picker must be gone before the next round, since open() overwrites the one pointer
        // the fixture has.
        window_->processCloseWithReturnCode(PickerWindow::kReturnCancel);
        ASSERT_TRUE(gone());
    }
}

// A maximum of 0 stands for no limit. It stays 0 for a missing answer, for text that is not a
// number, and for a readable "3" that comes with an error code. TearDown closes the last picker.
TEST_F(TqGroupCreateWindowTest, AFailedOrMissingCapacityLimitsNothing) {
    for (const auto& answer : {std::optional<std::string>(), std::optional<std::string>("abc")}) {
        services_ = std::make_shared<TqFakeGroupCreateServices>();
        open(0);
        services_->answerLimit(answer);
        EXPECT_EQ(window_->groupMaxNumber(), 0);
        window_->processCloseWithReturnCode(PickerWindow::kReturnCancel);
        ASSERT_TRUE(gone());
    }
    services_ = std::make_shared<TqFakeGroupCreateServices>();
    open(0);
    services_->answerLimit("3", 1017);
    EXPECT_EQ(window_->groupMaxNumber(), 0);
}

// The search starts from the organisation tab, not the one shown at opening, so that going back to
// the tab left can be told apart from going back to the default.
TEST_F(TqGroupCreateWindowTest, TheSearchCoversTheSourcesAndClearingReturnsToTheTabItLeft) {
    open(0);
    window_->onButtonOrgClicked();
    tqUiDrain();
    ASSERT_NE(window_->orgViewController(), nullptr);
    EXPECT_FALSE(window_->contactViewController()->view()->isVisible());
    // The highlight's x tells which tab is active: 24 for the contacts, 184 for the organisation.
    EXPECT_EQ(window_->tabHilightView()->x(), 184);

    window_->searchField()->setStringValue(QStringLiteral("王"));
    tqUiDrain();
    ASSERT_NE(window_->searchViewController(), nullptr);
    EXPECT_TRUE(window_->searchViewController()->view()->isVisible());
    // The results start 445 pixels above the bottom edge, 28 higher than a tab's content, and so
    // take the space of the tab bar, which is hidden meanwhile.
    EXPECT_EQ(window_->searchViewController()->view()->geometry(),
              QRect(0, window_->dialog()->height() - 445, 330, 385));
    EXPECT_FALSE(window_->searchViewController()->enableGroupSearch());
    EXPECT_FALSE(window_->orgViewController()->view()->isVisible());
    EXPECT_FALSE(window_->btnOrg()->isVisible());
    EXPECT_FALSE(window_->tabHilightView()->isVisible());
    EXPECT_EQ(window_->searchViewController()->keyWords(), std::string("王"));

    window_->searchField()->setStringValue(QString());
    tqUiDrain();
    EXPECT_FALSE(window_->searchViewController()->view()->isVisible());
    EXPECT_TRUE(window_->orgViewController()->view()->isVisible());
    EXPECT_FALSE(window_->contactViewController()->view()->isVisible());
    EXPECT_TRUE(window_->tabHilightView()->isVisible());
    EXPECT_EQ(window_->tabHilightView()->x(), 184);
}

// Follows one person through the contact list, the search results and the right-hand list. The
// capacity is left unanswered, so the label gives the count without a maximum.
TEST_F(TqGroupCreateWindowTest, RemovingAChosenRowTurnsItBackInEverySourceAndOkFollows) {
    open(0);
    answerContacts({contacts_test::contact("阿明"), contacts_test::contact("阿红")});
    clickTableRow(window_->contactViewController()->contactTableView(), 1);
    EXPECT_EQ(names(), "c:阿红");
    EXPECT_EQ(contactState(1), 1);
    EXPECT_TRUE(window_->createButton()->isEnabled());
    EXPECT_EQ(label(), "已选1人");

    // The same person found by search is held once and shows chosen there.
    window_->searchField()->setStringValue(QStringLiteral("阿红"));
    // Moves the virtual clock on so that the delayed search reaches the fake, without the test
    // having to wait.
    clock_->advance(std::chrono::milliseconds(300));
    tqUiDrain();
    ASSERT_FALSE(searchers_.people->searches.empty());
    TqFTSAnswer answer;
    // The hit carries the id of the contact chosen above. That id makes the row appear as chosen
    // as soon as it is listed.
    answer.hits = {tqPickerPersonHit(windowIdOf("阿红"), "阿红")};
    answer.type = FTSProtocol::kContacts;
    answer.nextStart = -1;
    searchers_.people->take().cb(std::move(answer));
    tqUiDrain();
    ASSERT_EQ(window_->searchViewController()->contactArray().size(), 1u);
    EXPECT_EQ(window_->searchViewController()->contactArray()[0].selectType, 1);

    // One click has to reset the row in both sources, including the contact list hidden behind the
    // search.
    clickRemove(0);
    EXPECT_EQ(names(), "");
    EXPECT_EQ(contactState(1), 0);
    EXPECT_EQ(window_->searchViewController()->contactArray()[0].selectType, 0);
    EXPECT_FALSE(window_->createButton()->isEnabled());
    EXPECT_EQ(label(), "已选1人") << "count 0 without a limit leaves the label";
}

// Calls the handlers directly, without rows. With a limit of 5 and nobody fixed, the label offers
// the full 5 places.
TEST_F(TqGroupCreateWindowTest,
       APersonChosenFromTwoSourcesCountsOnceAndUnchoosingNobodyChangesNothing) {
    open(0);
    answerContacts({contacts_test::contact("阿明")});
    services_->answerLimit("5");
    window_->contactSelected(contacts_test::contact("阿明"));
    // An entry as a search gives it, with just the member part filled in. Its user id equals the
    // contact's, so the second choice finds the person already held.
    TqModelOrgStruct found;
    TqModelOrgMember same;
    same.userUniId = windowIdOf("阿明");
    same.name = "阿明";
    found.orgMember = same;
    window_->orgMemberSearchSelected(found);
    EXPECT_EQ(window_->chosenList().size(), 1u);
    EXPECT_EQ(window_->selectedNumber(), 1);
    EXPECT_EQ(label(), "已选1人，最多可选5人");

    // Neither of these is in the chosen list, and the second call has no chosen department around
    // it. Both must leave the count and the label alone.
    window_->contactUnselected("nobody@contacts.example");
    window_->orgMemberOrStructUnselected(windowMember(999, "无人", "0199"), nullptr);
    EXPECT_EQ(window_->chosenList().size(), 1u);
    EXPECT_EQ(label(), "已选1人，最多可选5人");
}

// The cached count of 4 for 研发部 is deliberately not the number of people loaded below it, which is
// 3. The total therefore shows which of the two was used.
TEST_F(TqGroupCreateWindowTest, ADepartmentCoversItsMembersAndBreaksUpWhenOneIsUnchosen) {
    open(0);
    answerContacts({contacts_test::contact("阿明")});
    services_->cachedCounts = {{10, 4}, {30, 1}};
    openOrganisation();
    auto* outline = window_->orgViewController();
    window_->contactSelected(contacts_test::contact("阿明"));
    // The tree row and the chosen list are kept by different objects. Calling the handler directly
    // bypasses a click on the row, so both are set here.
    outline->updateOrgMember(*&item(202)->orgStruct(), 1);
    window_->orgMemberSelected(item(202)->orgStruct());
    EXPECT_EQ(names(), "c:阿明 李四");

    outline->orgStructImageBtnClicked(*item(10));
    EXPECT_EQ(names(), "c:阿明 研发部") << "the member inside goes, the contact stays";
    // 4 from the cached count of 研发部 plus 1 for the contact. 李四 no longer counts on his own, being
    // covered by the department.
    EXPECT_EQ(window_->selectedNumber(), 5);
    EXPECT_EQ(item(301)->selectType, 1);
    screenshot(QStringLiteral("window-create-department"));

    // 王五 sits two levels down: 前端组 is on the way and breaks up too.
    outline->orgOutlineView()->scrollTo(outline->model().indexOf(item(301)));
    tqUiDrain();
    // The second argument is the chosen department that has to be broken up to leave one person
    // out. 张三 and 李四 take its place; 前端组 had 王五 alone and leaves no entry. The total falls from 5
    // to 3, now counting the listed people instead of the cached number.
    window_->orgMemberOrStructUnselected(item(301)->orgStruct(), item(10));
    EXPECT_EQ(names(), "c:阿明 张三 李四");
    EXPECT_EQ(window_->rightTable()->numberOfRows(), 3);
    EXPECT_EQ(window_->selectedNumber(), 3);
    screenshot(QStringLiteral("window-create-broken-up"));
}

// Sets up the two reasons why a member is not listed on a break-up: 李四 is fixed through his id,
// and 张三 is already held as a contact.
TEST_F(TqGroupCreateWindowTest, ABreakUpListsNeitherAPersonHeldAsAContactNorAFixedOne) {
    open(0, std::vector<std::string>{"u202@" + std::string(contacts_test::kDomain)});
    TqModelContact held = contacts_test::contact("张三");
    // Gives the contact the user id of member 201. People are matched across sources by id, so the
    // equal name alone would not be enough.
    held.contactUniId = "u201@" + std::string(contacts_test::kDomain);
    answerContacts({held});
    services_->cachedCounts = {{10, 4}, {30, 1}};
    openOrganisation();
    window_->contactSelected(held);
    window_->orgViewController()->orgStructImageBtnClicked(*item(10));
    // The contact stays listed beside a department that contains the same person, because only
    // entries chosen from inside the department are absorbed.
    EXPECT_EQ(names(), "c:张三 研发部");

    window_->orgMemberOrStructUnselected(item(301)->orgStruct(), item(10));
    EXPECT_EQ(names(), "c:张三") << "张三 is held once, 李四 is fixed, 王五 unchosen";
    EXPECT_EQ(window_->rightTable()->numberOfRows(), 1);
}

// With no cached counts, choosing a department returns false at first and only sends a request.
// The decision against the limit is made when the answer arrives.
TEST_F(TqGroupCreateWindowTest, ADepartmentWithoutCachedCountIsChosenWhenItsCountArrivesAndFits) {
    open(0);
    services_->answerLimit("6");
    const TqModelOrgStruct research = windowDepartment(10, "研发部", "0101");
    const TqModelOrgStruct market = windowDepartment(20, "市场部", "0102");
    EXPECT_FALSE(window_->orgStructSelected(research));
    EXPECT_EQ(names(), "");
    auto arrived = services_->countFor(10);
    ASSERT_TRUE(arrived);
    // The answer carries the head count, a result code where 0 means success, and an optional
    // message. 4 people fit into 6, so the department is now chosen.
    arrived(4, 0, std::nullopt);
    tqUiDrain();
    EXPECT_EQ(names(), "研发部");
    EXPECT_EQ(label(), "已选4人，最多可选6人");

    EXPECT_FALSE(window_->orgStructSelected(market));
    services_->countFor(20)(3, 0, std::nullopt);
    tqUiDrain();
    EXPECT_EQ(names(), "研发部") << "4 + 3 exceed 6";
    ASSERT_NE(window_->exceedAlert(), nullptr);
    // Closes the alert so that it does not stand in the way of the failing request that follows.
    window_->exceedAlert()->close();
    tqUiDrain();

    // A failure is told; nothing changes.
    const TqModelOrgStruct sales = windowDepartment(40, "销售部", "0104");
    EXPECT_FALSE(window_->orgStructSelected(sales));
    services_->countFor(40)(0, 1017, std::string("部门不存在"));
    tqUiDrain();
    EXPECT_EQ(toastText(), QStringLiteral("部门不存在"));
    EXPECT_EQ(names(), "研发部");
}

// The limit of 3 counts the one fixed member, which leaves 2 places. The label speaks of those 2,
// while the alert names the group's full limit of 3.
TEST_F(TqGroupCreateWindowTest, TheLimitStopsChoicesWithTheAlertInTheGroupModes) {
    open(1, std::vector<std::string>{"old1@contacts.example"}, "Qun-7@contacts.example");
    services_->answerLimit("3");
    answerContacts({contacts_test::contact("甲"), contacts_test::contact("乙"),
                    contacts_test::contact("丙"), contacts_test::contact("old1")});
    auto* table = window_->contactViewController()->contactTableView();
    clickTableRow(table, 0);
    clickTableRow(table, 1);
    EXPECT_EQ(label(), "已选2人，最多可选2人");
    // The third click does turn its row on, so the refusal has to set the row back as well as
    // leave the chosen list unchanged.
    clickTableRow(table, 2);
    EXPECT_EQ(names(), "c:甲 c:乙");
    EXPECT_EQ(contactState(2), 0) << "the refused row is turned back";
    ASSERT_NE(window_->exceedAlert(), nullptr);
    EXPECT_EQ(window_->exceedAlert()->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(window_->exceedAlert()->informativeText().startsWith(
        QStringLiteral("添加失败，已超3人上限，可联系客服")));
    EXPECT_EQ(window_->exceedAlert()->text(), TqUIUtils::appDisplayName());
    // Brings the alert to its preferred size so that the saved picture holds the whole text.
    window_->exceedAlert()->resize(window_->exceedAlert()->sizeHint());
    window_->exceedAlert()->grab().save(
        tqUiScreenshotPath(QStringLiteral("picker"), QStringLiteral("window-over-limit-alert")));
    screenshot(QStringLiteral("window-add-over-limit"));
}

// The forward modes refuse with a toast where the group modes show an alert. Targets 0 to 49 fill
// the 50 places, and number 50 is the one turned away.
TEST_F(TqGroupCreateWindowTest, TheFiftyFirstForwardTargetIsRefusedWithTheToast) {
    for (int i = 0; i < 51; ++i) {
        services_->sources->conversations.push_back(tqPickerConversation(
            "u" + std::to_string(i) + "@contacts.example", "会话" + std::to_string(i), 2));
    }
    open(2);
    ASSERT_NE(window_->forwardViewController(), nullptr);
    for (int i = 0; i < 51; ++i) {
        // Each target is offered through the handler, which spares 51 clicks and scrolling through
        // the list.
        window_->conversationSelected(services_->sources->conversations[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(window_->chosenList().size(), 50u);
    EXPECT_EQ(toastText(), QStringLiteral("超过人数上限"));
    EXPECT_EQ(label(), "已选50人，最多可选50人");
}

// In these modes a search result is turned into a conversation, so that the chosen list and the
// forward list can match it by dialog id. A person gets dialog type 2; a group keeps the type 0
// passed along with it.
TEST_F(TqGroupCreateWindowTest, SearchHitsAreChosenAsConversationsInTheForwardModes) {
    services_->sources->conversations = {
        tqPickerConversation("Qun-5@contacts.example", "项目群", 0),
        tqPickerConversation(windowIdOf("阿明"), "阿明", 2),
    };
    open(6);
    window_->searchField()->setStringValue(QStringLiteral("阿"));
    tqUiDrain();
    EXPECT_TRUE(window_->searchViewController()->enableGroupSearch());
    TqModelOrgStruct found;
    TqModelOrgMember person;
    person.userUniId = windowIdOf("阿明");
    person.name = "阿明";
    found.orgMember = person;
    window_->orgMemberSearchSelected(found);
    TqModelContact group;
    group.contactUniId = "Qun-5@contacts.example";
    group.name = "项目群";
    window_->contactSearchSelected(group, 0);
    // The order is that of choosing, not that of the forward list, where the group comes first.
    EXPECT_EQ(names(), "v:阿明 v:项目群");
    ASSERT_EQ(window_->chosenList().entries()[0].conversation()->dialogType, 2);
    EXPECT_EQ(window_->chosenList().entries()[1].conversation()->dialogType, 0);
    // Held by reference, so the check after the unchoosing below sees the changed state without
    // fetching the list again.
    const auto& rows = window_->forwardViewController()->contactArray();
    EXPECT_EQ(rows[0].selectType, 1);
    EXPECT_EQ(rows[1].selectType, 1);

    window_->contactSearchUnselected("Qun-5@contacts.example");
    EXPECT_EQ(names(), "v:阿明");
    EXPECT_EQ(rows[0].selectType, 0);
    window_->searchField()->setStringValue(QString());
    screenshot(QStringLiteral("window-forward"));
}

// There is room for one choice, and a second one replaces the first instead of being refused. The
// first row must therefore be turned off, and departments cannot be chosen at all.
TEST_F(TqGroupCreateWindowTest, TheCardModeReplacesItsChoiceAndRefusesDepartments) {
    open(7);
    answerContacts({contacts_test::contact("甲"), contacts_test::contact("乙")});
    auto* table = window_->contactViewController()->contactTableView();
    clickTableRow(table, 0);
    EXPECT_EQ(label(), "发送成员名片到聊天");
    clickTableRow(table, 1);
    EXPECT_EQ(names(), "c:乙");
    EXPECT_EQ(contactState(0), 0);
    EXPECT_EQ(contactState(1), 1);
    EXPECT_TRUE(window_->isStructAllwaysNoneSelected(windowDepartment(10, "研发部", "0101")));
    screenshot(QStringLiteral("window-card"));
    clickRemove(0);
    EXPECT_EQ(label(), "选择1名成员名片");
}

// The creation request is never answered here, which keeps the picker busy for as long as the
// checks need.
TEST_F(TqGroupCreateWindowTest, OkEntersTheBusyStateWhereCancelOkAndEscAreOff) {
    open(0);
    answerContacts({contacts_test::contact("甲")});
    clickTableRow(window_->contactViewController()->contactTableView(), 0);
    ASSERT_TRUE(window_->createButton()->isEnabled());
    window_->createButton()->click();
    tqUiDrain();
    ASSERT_TRUE(window_->isBusy());
    EXPECT_TRUE(window_->progressIndicator()->isVisible());
    EXPECT_EQ(window_->progressIndicator()->geometry().center(),
              window_->dialog()->rect().center());
    EXPECT_FALSE(window_->cancelButton()->isEnabled());
    EXPECT_FALSE(window_->createButton()->isEnabled());
    // If Esc still worked, the controller would be deleted or a return code recorded; both are
    // looked at below.
    QTest::keyClick(window_->dialog(), Qt::Key_Escape);
    tqUiDrain();
    EXPECT_TRUE(window_) << "Esc is off while busy";
    EXPECT_TRUE(codes_.empty());

    // Ends the busy state by hand. OK comes back enabled because the chosen contact is still
    // there.
    window_->stopLoadingIndicator();
    EXPECT_FALSE(window_->isBusy());
    EXPECT_TRUE(window_->cancelButton()->isEnabled());
    EXPECT_TRUE(window_->createButton()->isEnabled());
}

// Covers the two ways a user can give up, in a picker with tabs and in a forward picker. Both
// report the same code.
TEST_F(TqGroupCreateWindowTest, EscAndCancelCloseWithCancelAndLateAnswersChangeNothing) {
    open(0);
    window_->dialog()->activateWindow();
    tqUiDrain();
    QTest::keyClick(window_->dialog(), Qt::Key_Escape);
    ASSERT_TRUE(gone());
    EXPECT_EQ(codes_, std::vector<int>{PickerWindow::kReturnCancel});
    // The limit and the pay account answer after the window went.
    services_->answerLimit("5");
    // The controller is already deleted when its callback runs, so the callback has to notice that
    // by itself and do nothing.
    services_->payAccounts.front()(TqModelPayAccount{});
    tqUiDrain();

    open(2);
    window_->cancelButton()->click();
    ASSERT_TRUE(gone());
    // Two entries, since the code of the first picker is still in the list.
    EXPECT_EQ(codes_, (std::vector<int>{PickerWindow::kReturnCancel, PickerWindow::kReturnCancel}));
}

// --- OK ---

TqModelConversation confirmChat(const std::string& dialogId) {
    // The id is also part of the name, so "c1" is shown as "会话c1".
    TqModelConversation conversation;
    conversation.dialogId = dialogId;
    conversation.name = "会话" + dialogId;
    conversation.dialogType = TqModelConversation::kSinglePerson;
    return conversation;
}

TqModelUserMessage confirmText(const std::string& text) {
    // The message has no dialog id yet. The picker has to set it to the target's id for each send.
    TqModelUserMessage message;
    message.message = text;
    return message;
}

// For results shown on the parent window once the picker is gone, when its dialog can no longer be
// searched.
QString confirmToastOn(QWidget& parent) {
    auto* toast = parent.findChild<TqToastGeneralView*>();
    return toast != nullptr ? toast->text() : QString();
}

// The first OK is refused and the second succeeds, with the same picker and the same choice. This
// shows that a failure leaves everything ready for another try.
TEST_F(TqGroupCreateWindowTest, AFailedCreationKeepsTheChoicesAndASecondOkCreatesAndOpensTheChat) {
    open(0, std::vector<std::string>{"partner@contacts.example"});
    services_->answerLimit("10");
    answerContacts({contacts_test::contact("甲")});
    clickTableRow(window_->contactViewController()->contactTableView(), 0);
    window_->createButton()->click();
    tqUiDrain();
    ASSERT_EQ(services_->creates.size(), 1u);
    // The order is fixed: chosen people first, then those passed to open(), then the user.
    EXPECT_EQ(services_->creates.front().param.userUniIdList,
              (std::vector<std::string>{windowIdOf("甲"), "partner@contacts.example", kWindowMe}));
    EXPECT_TRUE(window_->isBusy());

    // The refused request is taken out before it is answered, so the count of 1 after the second
    // OK can only be the new request.
    auto refused = std::move(services_->creates.front());
    services_->creates.pop_front();
    refused.cb(5, std::string("群人数已达上限"), std::nullopt);
    tqUiDrain();
    ASSERT_TRUE(window_);
    EXPECT_FALSE(window_->isBusy());
    EXPECT_EQ(toastText(), QStringLiteral("群人数已达上限"));
    screenshot(QStringLiteral("window-create-refused"));
    EXPECT_EQ(names(), "c:甲");
    EXPECT_TRUE(window_->createButton()->isEnabled());
    EXPECT_TRUE(window_->cancelButton()->isEnabled());
    EXPECT_TRUE(codes_.empty());

    window_->createButton()->click();
    tqUiDrain();
    ASSERT_EQ(services_->creates.size(), 1u);
    TqModelGroup qun;
    qun.dialogId = "Qun-7001@contacts.example";
    qun.name = "甲、乙";
    qun.photoResId = "qun-photo";
    services_->creates.front().cb(0, std::nullopt, qun);
    // Success ends the sheet, and the chat opened is built from the group in the answer, not from
    // the choices.
    ASSERT_TRUE(gone());
    EXPECT_EQ(codes_, std::vector<int>{PickerWindow::kReturnOk});
    ASSERT_EQ(services_->opened.size(), 1u);
    EXPECT_EQ(services_->opened.front().dialogId, "Qun-7001@contacts.example");
    EXPECT_EQ(services_->opened.front().name, std::optional<std::string>("甲、乙"));
    EXPECT_EQ(services_->opened.front().dialogType, 0);
    EXPECT_TRUE(services_->opened.front().isNeedScrollToVisible);
}

// The contact is chosen while no limit is known. The limit of 2 then arrives, and 2 fixed people
// plus 1 chosen make 3. The choice is kept, so OK has to check again before it asks the service.
TEST_F(TqGroupCreateWindowTest, OkOverTheLoweredLimitShowsTheAlertAndAsksNothing) {
    open(0, std::vector<std::string>{"p1@contacts.example", "p2@contacts.example"});
    answerContacts({contacts_test::contact("甲")});
    clickTableRow(window_->contactViewController()->contactTableView(), 0);
    services_->answerLimit("2");
    tqUiDrain();
    window_->createButton()->click();
    tqUiDrain();
    EXPECT_NE(window_->exceedAlert(), nullptr);
    EXPECT_FALSE(window_->isBusy());
    EXPECT_TRUE(services_->creates.empty());
}

// Unlike creation, the request leaves out both the fixed member and the user, and names the group
// it adds to.
TEST_F(TqGroupCreateWindowTest, AddingSendsOnlyTheNewPeopleAndTheCallerHearsOk) {
    open(1, std::vector<std::string>{"old@contacts.example"}, "Qun-7@contacts.example");
    services_->answerLimit("10");
    answerContacts({contacts_test::contact("甲"), contacts_test::contact("乙")});
    auto* table = window_->contactViewController()->contactTableView();
    clickTableRow(table, 0);
    clickTableRow(table, 1);
    window_->createButton()->click();
    tqUiDrain();
    ASSERT_EQ(services_->adds.size(), 1u);
    EXPECT_EQ(services_->adds.front().userUniIds,
              (std::vector<std::string>{windowIdOf("甲"), windowIdOf("乙")}));
    EXPECT_EQ(services_->adds.front().dialogId, "Qun-7@contacts.example");
    services_->adds.front().cb(0, std::nullopt);
    ASSERT_TRUE(gone());
    EXPECT_EQ(codes_, std::vector<int>{PickerWindow::kReturnOk});
}

// Two messages to two targets make four sends, target by target: both messages go to c1 before c2
// gets the first. The next send starts only after the previous answer.
TEST_F(TqGroupCreateWindowTest, OneByOneSendsOneAtATimeFromTheSnapshotAndCountsAFailure) {
    open(6);
    // The type passed in depends on the mode: a list of messages here, one message for mode 2 and
    // a conversation for mode 7. It has to be set before OK is pressed.
    window_->setForwardmsg(std::vector<TqModelUserMessage>{confirmText("m1"), confirmText("m2")});
    window_->conversationSelected(confirmChat("c1"));
    window_->conversationSelected(confirmChat("c2"));
    tqUiDrain();
    window_->createButton()->click();
    tqUiDrain();
    EXPECT_EQ(services_->sends.size(), 1u) << "one send in flight";
    EXPECT_EQ(services_->hideEvents, std::vector<int>{1}) << "right after the first started";
    // A click in the sources while the chain runs changes nothing it sends.
    window_->conversationUnselected("c2");
    window_->conversationSelected(confirmChat("c3"));
    std::vector<std::string> order;
    // The second send fails with 7. The chain still goes on to the end, the sheet closes with OK,
    // and the one failure is reported afterwards.
    std::vector<std::int32_t> answers{0, 7, 0, 0};
    for (const std::int32_t answer : answers) {
        ASSERT_EQ(services_->sends.size(), 1u);
        // The reference is read before answerSend(), after which the front of the queue is the
        // next send.
        const auto& send = services_->sends.front();
        order.push_back(send.conversation.dialogId.value_or("") + ":" +
                        send.message.message.value_or(""));
        EXPECT_EQ(send.message.dialogId, send.conversation.dialogId);
        services_->answerSend(answer);
        tqUiDrain();
    }
    // c2 is still served although it was unchosen during the run, and c3 is missing: the targets
    // were copied when OK was pressed.
    EXPECT_EQ(order, (std::vector<std::string>{"c1:m1", "c1:m2", "c2:m1", "c2:m2"}));
    ASSERT_TRUE(gone());
    EXPECT_EQ(codes_, std::vector<int>{PickerWindow::kReturnOk});
    EXPECT_EQ(confirmToastOn(parent_), QStringLiteral("1条发送失败"));
}

// In contrast to the one-by-one mode, both sends are in flight at once. The picker has to count
// the answers and may close only after the second.
TEST_F(TqGroupCreateWindowTest, AForwardStartsEverySendAndClosesAfterTheLastAnswer) {
    open(2);
    TqModelUserMessage record = confirmText("合并");
    record.contentType = TqModelUserMessage::kContentMerged;
    window_->setForwardmsg(record);
    window_->conversationSelected(confirmChat("c1"));
    window_->conversationSelected(confirmChat("c2"));
    tqUiDrain();
    screenshot(QStringLiteral("window-forward-chosen"));
    window_->createButton()->click();
    tqUiDrain();
    EXPECT_EQ(services_->sends.size(), 2u);
    EXPECT_EQ(services_->hideEvents, std::vector<int>{2}) << "after every send started";
    services_->answerSend(0);
    tqUiDrain();
    EXPECT_TRUE(window_) << "one answer still to come";
    services_->answerSend(0);
    ASSERT_TRUE(gone());
    EXPECT_EQ(codes_, std::vector<int>{PickerWindow::kReturnOk});
    // No send failed, so nothing is shown on the parent.
    EXPECT_TRUE(confirmToastOn(parent_).isEmpty());
}

// The roles are swapped in this mode: the target is the conversation handed over beforehand, and
// the person chosen in the picker becomes the content of the message.
TEST_F(TqGroupCreateWindowTest, ACardGoesIntoTheCallersChat) {
    open(7);
    window_->setForwardmsg(confirmChat("chat@contacts.example"));
    answerContacts({contacts_test::contact("甲")});
    clickTableRow(window_->contactViewController()->contactTableView(), 0);
    window_->createButton()->click();
    tqUiDrain();
    ASSERT_EQ(services_->sends.size(), 1u);
    EXPECT_EQ(services_->sends.front().conversation.dialogId,
              std::optional<std::string>("chat@contacts.example"));
    EXPECT_EQ(services_->sends.front().message.contentType, TqModelUserMessage::kContentBizcard);
    EXPECT_TRUE(services_->hideEvents.empty());
    services_->answerSend(0);
    ASSERT_TRUE(gone());
    EXPECT_EQ(codes_, std::vector<int>{PickerWindow::kReturnOk});
}

// Even a successful answer must not open the chat once the picker was closed with cancel.
TEST_F(TqGroupCreateWindowTest, AnswersAfterTheWindowWentChangeNothing) {
    open(0);
    answerContacts({contacts_test::contact("甲")});
    clickTableRow(window_->contactViewController()->contactTableView(), 0);
    window_->createButton()->click();
    tqUiDrain();
    ASSERT_EQ(services_->creates.size(), 1u);
    // Closes from code while the request is pending. The cancel button would not do, as it is
    // disabled in the busy state.
    window_->processCloseWithReturnCode(PickerWindow::kReturnCancel);
    ASSERT_TRUE(gone());
    TqModelGroup qun;
    qun.dialogId = "Qun-7001@contacts.example";
    services_->creates.front().cb(0, std::nullopt, qun);
    tqUiDrain();
    EXPECT_TRUE(services_->opened.empty());
    EXPECT_EQ(codes_, std::vector<int>{PickerWindow::kReturnCancel});
}

}  // namespace
