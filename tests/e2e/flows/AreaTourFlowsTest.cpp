// The tour of the contacts, groups and favourites areas: one run of the
// client against the dev server through every window of the areas that
// exists today, leaving a numbered screenshot of each stop (NN-name.png in
// the flow's screenshot folder, listed at the end) for review. It runs
// with the other flows, alone by tests/e2e/gui-flow-tour.sh (`make
// tour-area`) and as a chapter of the client's tour (`make tour`).

#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtGui/QContextMenuEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "Business/Group/TqGroupBus.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/TqBuzManager.h"
#include "Controls/TqKitButton.h"
#include "TqProtocol/Group/TqGroupResponses.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "UI/Chat/Table/TqChatMessageView.h"
#include "UI/Chat/Table/TqForwardPicker.h"
#include "UI/Chat/Table/TqMessageListView.h"
#include "UI/ChatHistory/TqFavoritesViewController.h"
#include "UI/ChatHistory/TqSubAllfavViewController.h"
#include "UI/ChatHistory/TqSubMyDocumentViewController.h"
#include "UI/Contacts/TqAddNewContactWindowController.h"
#include "UI/Contacts/TqContactsViewController.h"
#include "UI/Contacts/TqGroupCreateOrgItem.h"
#include "UI/Contacts/TqGroupCreateOrgStructCellView.h"
#include "UI/Contacts/TqGroupCreateOrgViewController.h"
#include "UI/Contacts/TqGroupCreateWindowController.h"
#include "UI/Contacts/TqGroupIntroSettingWidowController.h"
#include "UI/Contacts/TqGroupManagerSettingWindowController.h"
#include "UI/Contacts/TqGroupManagerViewController.h"
#include "UI/Contacts/TqGroupMemberViewController.h"
#include "UI/Contacts/TqGroupNoticeWindowController.h"
#include "UI/Contacts/TqSearchView.h"
#include "UI/Contacts/TqSubNewContactViewController.h"
#include "UI/Conversation/TqBaseChatViewController.h"
#include "UI/Conversation/TqChatDetailViewController.h"
#include "UI/Conversation/TqConversionViewController.h"
#include "UI/Conversation/TqGroupChatViewController.h"
#include "UI/Conversation/TqSingleChatViewController.h"
#include "UI/Main/MainTabController.h"
#include "UI/Main/TqMainWindowController.h"
#include "UI/Main/TqPlatformTabView.h"
#include "UI/NSUIControl/TqSearchInnerTextField.h"
#include "UI/NSUIControl/TqSearchTextField.h"
#include "UI/NSUIControl/TqStateButton.h"
#include "UI/NSUIControl/TqTabView.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/Search/TqFTSAdapter.h"
#include "UI/Search/TqFTSResultViewController.h"
#include "e2e/flows/TqFlowFixture.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

constexpr const char* kTourAlpha = "alpha.tuqora.test";
constexpr const char* kTourTeam = "Qun-5001@alpha.tuqora.test";
constexpr const char* kTourEveryone = "Qun-5002@alpha.tuqora.test";
constexpr const char* kTourSelf = "u20001@alpha.tuqora.test";
constexpr const char* kTourLiNa = "u20002@alpha.tuqora.test";
constexpr const char* kTourWangFang = "u20003@alpha.tuqora.test";
// The department the picker's stops choose from, 桌面小组 (many members),
// and the path of departments down to it.
constexpr std::int64_t kTourDesktopTeam = 5;
// Outermost department first and the target last, because openDepartments looks each one up only
// after it has dealt with the one before it. With the target itself in the path, its members' rows
// can be clicked afterwards.
constexpr std::int64_t kTourDesktopPath[] = {1, 2, 4, kTourDesktopTeam};

std::shared_ptr<LocalOrganization> tourAlpha() {
    return TqBuzManager::share().organizationMgr().getLocalOrganizaton(kTourAlpha);
}

// favoritesStops uses a position in the result as a row number of the table. That holds while each
// row carries a document or a file, since a row of another kind adds no entry; a missing name or
// title adds an empty string and so keeps the positions in step.
std::vector<std::string> tourDocNames(const TqFavDocTableViewModel& model) {
    std::vector<std::string> names;
    for (const auto& row : model.dataArray) {
        if (const auto* document = std::get_if<TqModelDocument>(&row->document)) {
            names.push_back(document->documentName.value_or(""));
        } else if (const auto* file = std::get_if<TqModelFile>(&row->document)) {
            names.push_back(file->title.value_or(""));
        }
    }
    return names;
}

// The stored messages are searched for this form of a text. Each Chinese character is three bytes
// in UTF-8 and becomes exactly four Base64 characters, so the tour's texts encode without padding:
// five characters give 15 bytes and 20 Base64 characters.
std::string tourBase64(const char* text) { return QByteArray(text).toBase64().toStdString(); }

}  // namespace

class AreaTourFlowTest : public TqFlowTest {
protected:
    // GoogleTest runs this after a failed assertion too, so upload_ may still be empty if the tour
    // ended before the favourites. The error_code overload keeps a file that can't be removed from
    // throwing here, and the base class's own teardown still follows.
    void TearDown() override {
        std::error_code ignored;
        if (!upload_.empty()) {
            std::filesystem::remove(upload_, ignored);
        }
        TqFlowTest::TearDown();
    }

    void showAlpha() { showOrganisation(kTourAlpha); }
    template <class Module>
    static Module* openModule(const char* identifier) {
        // The qualified name is needed: this template hides the base class's one of the same name,
        // and an unqualified call would find only this one. Callers check the result for null.
        return TqFlowTest::openModule<Module>(kTourAlpha, identifier);
    }
    static bool chooseEntry(TqTableView* table, int row, const std::function<bool()>& shown) {
        click(table->viewport(), table->rectOfRow(row).center());
        // The selection is tested first, so shown() is asked only once the clicked row is the
        // selected one. Both have to hold in the same poll; a page still visible from the entry
        // before can't pass by itself.
        return waitFor([&] { return table->selectedRow() == row && shown(); });
    }

    // This and currentDialog() ask again at each call, so after another conversation is opened the
    // pane has to be fetched anew; a pointer kept from before still means the earlier chat.
    static TqBaseChatViewController* currentPane() { return shownPaneOf(kTourAlpha); }
    static std::string currentDialog() { return shownDialogOf(kTourAlpha); }
    // The conversation opened from the chat tab's list.
    bool openChat(const std::string& dialogId) {
        if (openModule<TqConversionViewController>(MainTabController::kChatTab) == nullptr) {
            return false;
        }
        return clickConversation(kTourAlpha, dialogId);
    }
    // The picker's organisation tab opened down a path of departments.
    void openDepartments(TqGroupCreateWindowController& picker,
                         std::span<const std::int64_t> path) {
        // A failed ASSERT leaves only this helper, not its caller, which is why the callers test
        // HasFatalFailure() right after the call and return themselves.
        click(picker.btnOrg());
        ASSERT_NE(picker.orgViewController(), nullptr);
        TqGroupCreateOrgViewController& outline = *picker.orgViewController();
        // The rows arrive some time after the tab is clicked: at first there may be no root item,
        // or a root without children, and a department looked up then would be missing.
        ASSERT_TRUE(waitFor([&] {
            return outline.rootItem() != nullptr && outline.rootItem()->childCount() > 0;
        })) << "the organisation's rows never came";
        waitServerQuiet();
        for (const std::int64_t id : path) {
            TqGroupCreateOrgItem* item = pickerOrgItem(picker, id);
            ASSERT_NE(item, nullptr) << id;
            // The root and departments already open are passed over, so the same path works
            // whatever state the outline is in. If 1 is the root, the path 1, 2, 4, 5 starts its
            // opening with 2.
            if (item == outline.rootItem() ||
                outline.orgOutlineView()->isExpanded(outline.model().indexOf(item))) {
                continue;
            }
            ASSERT_TRUE(openPickerDepartment(picker, id)) << id;
        }
    }
    std::string storedMessages(const std::string& dialog) {
        // The answer is returned as JSON text in which callers search for fragments. dump()
        // without an indent writes no spaces, so a fragment has to be written the same way, as in
        // "contentType":19.
        return api("GET", std::string("/messages?domain=") + kTourAlpha + "&dialog=" + dialog)
            .dump();
    }
    // The server's members of a group still in it.
    std::vector<std::string> serverMembers(const std::string& qunId) {
        std::vector<std::string> members;
        const auto qun =
            api("GET", std::string("/groups?domain=") + kTourAlpha + "&qunId=" + qunId)["qun"];
        for (const auto& member : qun["members"]) {
            // Status 0 means the member is still in the group, and an entry without a status
            // counts as 0 as well. Those with another status stay in the server's list and are
            // left out here.
            if (member.value("status", 0) == 0) {
                members.push_back(member["userUniId"].get<std::string>());
            }
        }
        // Callers depend on this order: pickerStops runs std::binary_search on the result and
        // compares it with a list written in ascending order.
        std::sort(members.begin(), members.end());
        return members;
    }

    void contactsStops();
    void pickerStops();
    void groupStops();
    void favoritesStops();

    // Set by favoritesStops before the file is created, so that TearDown can remove it however far
    // the stop gets after that.
    std::filesystem::path upload_;
};

void AreaTourFlowTest::contactsStops() {
    auto* tab = openModule<TqContactsViewController>(MainTabController::kContactTab);
    ASSERT_NE(tab, nullptr) << "no contacts module";
    TqTableView* entries = tab->contactTable();
    const char* names[] = {"contacts-org", "contacts-contacts", "contacts-new-contacts",
                           "contacts-my-groups"};
    // The row number also picks the screenshot's name, so names has to follow the order of the
    // panel's entries; a new entry in the panel shifts both this array and the test for row 2
    // below.
    for (int row = 0; row < 4; ++row) {
        ASSERT_TRUE(chooseEntry(entries, row, [&] {
            return tab->shownPage() != nullptr && tab->shownPage()->view()->isVisible();
        })) << row;
        waitServerQuiet();
        stopMain(names[row]);
        if (row == 2) {
            // The add-contact window, from the new contacts page.
            auto* page = dynamic_cast<TqSubNewContactViewController*>(tab->shownPage());
            ASSERT_NE(page, nullptr);
            click(page->btnAddContact());
            auto& window = TqAddNewContactWindowController::instance();
            ASSERT_TRUE(waitFor([&] { return window.window()->isVisible(); }));
            stop(window.window(), "add-contact");
            window.window()->close();
            // The window is one shared instance, so the loop goes on only when it is really hidden
            // and the next entry is not clicked while it is still up.
            ASSERT_TRUE(waitFor([&] { return !window.window()->isVisible(); }));
        }
    }

    // The panel's search hides the entries.
    TqSearchInnerTextField* field = tab->searchView()->searchField()->textField();
    type(field, QStringLiteral("wang"));
    ASSERT_TRUE(waitFor([&] { return tab->contactTable()->isHidden(); }));
    auto* popup = dynamic_cast<TqFTSResultViewController*>(tab->searchView()->ftsResultView());
    ASSERT_NE(popup, nullptr) << "no search popup";
    // Rows in the adapter are not enough for the picture: the table that shows them has to be
    // visible as well, and the two may come at different moments.
    ASSERT_TRUE(waitFor([&] {
        return popup->adapter()->getNumOfRows() > 0 && popup->resultTableView()->isVisible();
    })) << "the search found nothing for wang";
    waitServerQuiet();
    stopMain("contacts-search");
    // Escape is what brings the entries back, and it is sent only once the field reports that it
    // is watching keys. Sent earlier, the key could go unnoticed and the wait for the entries
    // below would run out.
    ASSERT_TRUE(waitFor([&] { return tab->searchView()->searchField()->isWatchingKeys(); }));
    QTest::keyClick(field, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return tab->contactTable()->isVisible(); }));

    // The member picker as the panel's add-group button opens it.
    click(tab->searchView()->addGroupButton());
    TqGroupCreateDialog* picker = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // The click hands back no pointer to the dialog, so it is looked for by type among all
        // widgets of the application. Hidden dialogs are skipped, because one closed earlier may
        // still exist.
        for (QWidget* widget : QApplication::allWidgets()) {
            if (auto* dialog = qobject_cast<TqGroupCreateDialog*>(widget);
                dialog != nullptr && dialog->isVisible()) {
                picker = dialog;
            }
        }
        return picker != nullptr;
    })) << "no member picker";
    waitServerQuiet();
    stop(picker, "picker-new-group");
    // Rejecting makes no group, and waiting until the dialog is hidden keeps the picker lookups in
    // pickerStops from meeting this one.
    picker->reject();
    ASSERT_TRUE(waitFor([&] { return !picker->isVisible(); }));
}

// The steps change the server's data and build on each other: a group is created, the capacity
// goes down to 3 and up again, 王芳 leaves 研发部 and comes back, and messages are forwarded. The
// capacity has to be raised before members are added, and 王芳 has to be out of the group before she
// can be chosen for it.
void AreaTourFlowTest::pickerStops() {
    // A group from the single chat with 李娜: the desktop team chosen
    // whole, then broken up by one member unchosen. The server makes groups
    // of accounts only and the team's members have none yet, so that
    // picker is cancelled and in a second one 王芳 is chosen from the
    // contacts tab; OK makes the group of 张伟, 李娜 and 王芳, and its chat
    // opens.
    ASSERT_TRUE(openChat(kTourLiNa));
    auto* single = dynamic_cast<TqSingleChatViewController*>(currentPane());
    ASSERT_NE(single, nullptr);
    click(single->btnAddPerson());
    TqGroupCreateWindowController* window = shownPicker();
    ASSERT_NE(window, nullptr) << "the add-person button opened no picker";
    ASSERT_EQ(window->groupCreateMode(), tq::pickerMode::kCreateGroup);
    openDepartments(*window, kTourDesktopPath);
    if (HasFatalFailure()) {
        return;
    }
    // The cell is looked up at the moment of the click, from the outline's current item, and the
    // click goes to the check image inside it instead of the middle of the row.
    const auto clickTeam = [&] {
        pickerOrgRow(*window, kTourDesktopTeam);
        auto* cell = dynamic_cast<TqGroupCreateOrgStructCellView*>(
            window->orgViewController()->cellOf(pickerOrgItem(*window, kTourDesktopTeam)));
        ASSERT_NE(cell, nullptr);
        click(cell->imgCheck());
    };
    clickTeam();
    // A department chosen whole is a single entry in the chosen list while selectedNumber() counts
    // more than one. The three conditions together tell this state from one chosen person, where
    // the number would be 1 too.
    ASSERT_TRUE(waitFor([&] {
        return window->chosenList().size() == 1 && window->selectedNumber() > 1 &&
               pickerOrgItem(*window, kTourDesktopTeam)->selectType == 1;
    })) << "the department was never chosen";
    stop(window->dialog(), "picker-department-chosen");
    const std::int64_t member = pickerFirstBelow(*window, kTourDesktopTeam, false);
    ASSERT_NE(member, -1);
    clickPickerOrgRow(*window, member);
    // With one member unchosen, the single department entry gives way to entries for the members
    // who remain. The list therefore grows from 1 to more than 1 although fewer people are chosen,
    // its first entry is a member, and the unchosen one is back at selectType 0.
    ASSERT_TRUE(waitFor([&] {
        return window->chosenList().size() > 1 &&
               window->chosenList().entries().front().rightType() ==
                   TqGroupCreateRightUiModel::kOrgMember &&
               pickerOrgItem(*window, member)->selectType == 0;
    })) << "the department never broke up";
    stop(window->dialog(), "picker-department-broken-up");
    click(window->cancelButton());
    ASSERT_TRUE(pickerGone());
    click(single->btnAddPerson());
    // The first picker is gone after the cancel, so window has to be set again before it is used.
    window = shownPicker();
    ASSERT_NE(window, nullptr) << "the add-person button opened no picker again";
    ASSERT_TRUE(pickContact(*window, kTourWangFang));
    ASSERT_TRUE(waitFor([&] { return window->chosenList().size() == 1; }));
    click(window->createButton());
    ASSERT_TRUE(pickerGone()) << "the picker stayed after the creation";
    // The shown conversation is still the one with 李娜, whose id starts with u, until the new
    // group's chat opens. An id that begins with Qun- is therefore the sign of the change; rfind
    // with position 0 tests only the beginning.
    ASSERT_TRUE(waitFor([] { return currentDialog().rfind("Qun-", 0) == 0; }))
        << "the new group's chat never opened: " << currentDialog();
    const std::string group = currentDialog();
    EXPECT_EQ(serverMembers(group.substr(4, group.find('@') - 4)),
              (std::vector<std::string>{kTourSelf, kTourLiNa, kTourWangFang}))
        << "the server's group is not the choice";
    waitServerQuiet();
    stopMain("new-group-chat");

    // The over-limit alert once the control lowered the capacity to 3.
    const auto lowered =
        api("PUT", "/org-authority", {{"domain", kTourAlpha}, {"qunChatCapacity", 3}});
    // The answer has to confirm the new value before the picker is opened; a reply without the
    // field reads as 0 and fails here.
    ASSERT_EQ(lowered.value("qunChatCapacity", 0), 3);
    QPointer<TqGroupCreateWindowController> limited =
        TqGroupCreateWindowController::showGroupCreateWindowWithMode(
            0, std::nullopt, std::nullopt, tourAlpha(), mainWindow()->window(), [](int) {});
    // The QPointer turns null if the controller is destroyed, so it is tested before each use in
    // the wait. The picker must have the limit of 3 before people are clicked, or the fourth click
    // would raise no alert.
    ASSERT_TRUE(waitFor([&] { return limited && limited->groupMaxNumber() == 3; }));
    openDepartments(*limited, kTourDesktopPath);
    if (HasFatalFailure()) {
        return;
    }
    // One person more than the capacity is needed: three fill the list and the fourth goes over.
    // Only people directly in the team who aren't marked yet are taken, since a click on somebody
    // already chosen would take them out instead of adding them.
    std::vector<std::int64_t> people;
    for (const auto& child : pickerOrgItem(*limited, kTourDesktopTeam)->children()) {
        if (!child.isDepartment() && child.selectType == 0 && people.size() < 4) {
            people.push_back(child.orgStruct().structId);
        }
    }
    ASSERT_EQ(people.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        clickPickerOrgRow(*limited, people[i]);
    }
    ASSERT_TRUE(waitFor([&] { return limited->chosenList().size() == 3; }));
    clickPickerOrgRow(*limited, people[3]);
    ASSERT_TRUE(waitFor([&] { return limited->exceedAlert() != nullptr; })) << "no alert";
    // The alert alone is not the whole rule: the fourth person must also have stayed out of the
    // list.
    EXPECT_EQ(limited->chosenList().size(), 3u);
    tqUiDrain();
    stop(limited->exceedAlert(), "picker-over-limit-alert");
    limited->exceedAlert()->accept();
    tqUiDrain();
    click(limited->cancelButton());
    ASSERT_TRUE(pickerGone());
    // The later stops choose members and targets again and must not run into the limit of 3.
    api("PUT", "/org-authority", {{"domain", kTourAlpha}, {"qunChatCapacity", 500}});

    // 王芳 taken out of 研发部, then added back from its member list.
    auto removed = std::make_shared<std::atomic<int>>(-1);
    TqBuzManager::share().groupBuz().removeGroupMembers(
        {kTourWangFang}, kTourTeam, tourAlpha(),
        [removed](std::shared_ptr<TqRespGroupRemoveMember> answer) {
            removed->store(answer ? answer->stateCode : -2);
        });
    ASSERT_TRUE(waitFor([&] { return removed->load() == 0; })) << "王芳 was not removed";
    const auto without = serverMembers("5001");
    ASSERT_FALSE(std::binary_search(without.begin(), without.end(), std::string(kTourWangFang)));
    waitServerQuiet();
    ASSERT_TRUE(openChat(kTourTeam));
    auto* pane = dynamic_cast<TqGroupChatViewController*>(currentPane());
    ASSERT_NE(pane, nullptr);
    click(pane->membersBtn());
    TqGroupMemberViewController* list = nullptr;
    ASSERT_TRUE(waitFor([&] {
        list = dynamic_cast<TqGroupMemberViewController*>(pane->memberPanel());
        if (list == nullptr || list->tableMember() == nullptr ||
            !list->tableMember()->isVisible() || list->groupMemberList().size() < 2) {
            return false;
        }
        // The panel counts as in place only when its right edge has reached that of its parent.
        // QRect::right() is left + width - 1, so a panel 300 wide at x 700 in a parent 1000 wide
        // ends at 999, which is 1000 - 1. Before that, the row's place on the screen could still
        // change under the click.
        const QWidget* panel = list->view();
        return panel->parentWidget() != nullptr &&
               panel->geometry().right() == panel->parentWidget()->width() - 1;
    })) << "no member list";
    // Row 0 of the member table is the add entry, not a person.
    click(list->tableMember()->viewport(), list->tableMember()->rectOfRow(0).center());
    window = shownPicker();
    ASSERT_NE(window, nullptr) << "the add entry opened no picker";
    ASSERT_EQ(window->groupCreateMode(), tq::pickerMode::kAddMembers);
    ASSERT_TRUE(pickContact(*window, kTourWangFang));
    ASSERT_TRUE(waitFor([&] { return window->chosenList().size() == 1; }));
    stop(window->dialog(), "picker-add-members");
    click(window->createButton());
    ASSERT_TRUE(pickerGone());
    // The picker closes without waiting for the group to change on the server, so the members are
    // asked for repeatedly until 王芳 is among them.
    EXPECT_TRUE(waitFor([&] {
        const auto now = serverMembers("5001");
        return std::binary_search(now.begin(), now.end(), std::string(kTourWangFang));
    })) << "the server never took 王芳 back";
    // The panel is fetched from the pane again instead of through list, as it may be gone by now;
    // no panel and a hidden one both count as closed.
    ASSERT_TRUE(waitFor([&] {
        auto* shownList = dynamic_cast<TqGroupMemberViewController*>(pane->memberPanel());
        return shownList == nullptr || !shownList->view()->isVisible();
    })) << "the member list stayed open";

    // A text forwarded to 李娜 and 研发部.
    TqModelUserMessage text;
    text.message = "巡览转发";
    tq::forwardPicker::showWindowForwardMessage(text, tourAlpha(), mainWindow()->window());
    window = shownPicker();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->groupCreateMode(), tq::pickerMode::kForward);
    ASSERT_TRUE(pickConversation(*window, kTourLiNa));
    ASSERT_TRUE(pickConversation(*window, kTourTeam));
    ASSERT_TRUE(waitFor([&] { return window->chosenList().size() == 2; }));
    stop(window->dialog(), "picker-forward");
    click(window->createButton());
    ASSERT_TRUE(pickerGone());
    const std::string forwarded = tourBase64("巡览转发");
    // One poll has to find the text in both conversations, so a forward that reached only one of
    // the two targets fails.
    EXPECT_TRUE(waitFor([&] {
        return storedMessages("20001:20002").find(forwarded) != std::string::npos &&
               storedMessages(kTourTeam).find(forwarded) != std::string::npos;
    })) << "the forward never reached both conversations";

    // Two texts one by one to 研发部, in order.
    std::vector<TqModelUserMessage> two(2);
    two[0].message = "巡览逐条一";
    two[1].message = "巡览逐条二";
    tq::forwardPicker::showWindowMultiForward(two, tourAlpha(), mainWindow()->window());
    window = shownPicker();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->groupCreateMode(), tq::pickerMode::kMultiForward);
    ASSERT_TRUE(pickConversation(*window, kTourTeam));
    ASSERT_TRUE(waitFor([&] { return window->chosenList().size() == 1; }));
    stop(window->dialog(), "picker-one-by-one-forward");
    click(window->createButton());
    ASSERT_TRUE(pickerGone());
    // Kept outside the lambda so that the comparison of the order reads the same answer that ended
    // the wait.
    std::string stored;
    EXPECT_TRUE(waitFor([&] {
        stored = storedMessages(kTourTeam);
        return stored.find(tourBase64("巡览逐条二")) != std::string::npos;
    })) << "the one-by-one forward never arrived";
    // The wait looks only for the second text. If the first is missing, find() gives npos, the
    // largest value of its type, and the comparison fails, so this line checks both the presence
    // and the order.
    EXPECT_LT(stored.find(tourBase64("巡览逐条一")), stored.find(tourBase64("巡览逐条二")));

    // 王芳's card into the chat with 李娜.
    ASSERT_TRUE(openChat(kTourLiNa));
    TqChatDetailViewController* body = currentPane()->detailViewController();
    ASSERT_NE(body, nullptr);
    click(body->btnCard());
    window = shownPicker();
    ASSERT_NE(window, nullptr) << "the card button opened no picker";
    ASSERT_EQ(window->groupCreateMode(), tq::pickerMode::kCard);
    ASSERT_TRUE(pickContact(*window, kTourWangFang));
    ASSERT_TRUE(waitFor([&] { return window->chosenList().size() == 1; }));
    stop(window->dialog(), "picker-card");
    click(window->createButton());
    ASSERT_TRUE(pickerGone());
    EXPECT_TRUE(waitFor([&] {
        return storedMessages("20001:20002").find("\"contentType\":19") != std::string::npos;
    })) << "the server never stored the card";
}

void AreaTourFlowTest::groupStops() {
    auto* chat = openModule<TqConversionViewController>(MainTabController::kChatTab);
    ASSERT_NE(chat, nullptr) << "no chat module";
    QListView* table = chat->conversationTable();
    ASSERT_TRUE(waitFor([&] { return rowOf(table, kTourTeam) >= 0; }));
    ASSERT_TRUE(clickConversation(kTourAlpha, kTourTeam));
    TqGroupChatViewController* pane = nullptr;
    ASSERT_TRUE(waitFor([&] {
        pane = dynamic_cast<TqGroupChatViewController*>(chat->currChatWidget());
        return pane != nullptr && pane->view()->isVisible();
    }));

    // The member list and a member's menu.
    click(pane->membersBtn());
    TqGroupMemberViewController* list = nullptr;
    ASSERT_TRUE(waitFor([&] {
        list = dynamic_cast<TqGroupMemberViewController*>(pane->memberPanel());
        // At least three members are awaited here, against two in pickerStops, because the menu is
        // opened on row 2 below.
        if (list == nullptr || list->groupMemberList().size() < 3 ||
            list->tableMember() == nullptr || !list->tableMember()->isVisible()) {
            return false;
        }
        const QWidget* panel = list->view();
        return panel->parentWidget() != nullptr &&
               panel->geometry().right() == panel->parentWidget()->width() - 1;
    })) << "no member list";
    stopMain("member-list");
    TqTableView* members = list->tableMember();
    const QPoint at = members->rectOfRow(2).center();
    // The event is built by hand because a right click simulated by QTest sends only mouse events;
    // the context menu event normally comes from the platform. It needs the position twice, in the
    // viewport for finding the row and on the screen for placing the menu.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, members->viewport()->mapToGlobal(at));
    QApplication::sendEvent(members->viewport(), &event);
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitFor([&] { return (menu = shownAs<QMenu>("GroupMemberMenu")) != nullptr; }));
    stop(menu, "member-menu");
    menu->close();
    // The button that opened the member list also closes it. The panel has to be gone before the
    // settings are opened on the same pane.
    click(pane->membersBtn());
    ASSERT_TRUE(waitFor([&] { return pane->memberPanel() == nullptr; }));

    // The settings panel as the owner, and from it the administration's
    // three categories and the introduction.
    TqGroupManagerViewController* panel = openGroupSettings(pane);
    ASSERT_NE(panel, nullptr) << "the owner's settings panel never showed";
    ASSERT_TRUE(panel->showsOwnerRows());
    stopMain("settings-owner");
    auto& manager = TqGroupManagerSettingWindowController::instance();
    const char* categories[] = {"admin-mute", "admin-assistants", "admin-transfer"};
    // The order of the three rows doesn't matter for the pictures, since each is named by the
    // category the window reports and not by its turn in the loop.
    for (QWidget* opener : std::initializer_list<QWidget*>{
             panel->lblMemberSilence(), panel->lblSetAssistant(), panel->lblTransferManager()}) {
        pressInSettings(panel, opener);
        ASSERT_TRUE(
            waitFor([&] { return manager.window()->isVisible() && manager.model().count() > 0; }));
        const std::int32_t category = manager.model().category();
        ASSERT_TRUE(category >= 1 && category <= 3) << category;
        // Categories count from 1 and the array from 0, so category 3 takes categories[2],
        // admin-transfer. The range check above keeps the index inside the array.
        stop(manager.window(), categories[category - 1]);
        manager.window()->close();
        // All three categories use the same window. If it were still visible at the next turn, the
        // wait there could pass at once with the previous category's rows.
        ASSERT_TRUE(waitFor([&] { return !manager.window()->isVisible(); }));
    }
    pressInSettings(panel, panel->btnEditInfo());
    auto& intro = TqGroupIntroSettingWidowController::instance();
    ASSERT_TRUE(waitFor([&] { return intro.window()->isVisible(); }));
    stop(intro.window(), "introduction");
    intro.btnCancelClicked();
    ASSERT_TRUE(waitFor([&] { return !intro.window()->isVisible(); }));
    click(pane->settingsBtn());
    ASSERT_TRUE(waitFor([&] { return pane->managerPanel() == nullptr; }));

    // The notices.
    click(pane->noticeBtn());
    QWidget* notices = waitShown("GroupNoticeWindow");
    ASSERT_NE(notices, nullptr) << "the notice window never opened";
    auto& noticeWindow = TqGroupNoticeWindowController::instance();
    // The window can be up before its notices have arrived, and the picture would then show an
    // empty list.
    ASSERT_TRUE(waitFor([&] { return !noticeWindow.activities().empty(); }));
    stop(notices, "notices");
    notices->close();

    // The settings panel as a plain member of 阿尔法全员.
    ASSERT_TRUE(openChat(kTourEveryone));
    auto* everyone = dynamic_cast<TqGroupChatViewController*>(currentPane());
    ASSERT_NE(everyone, nullptr);
    panel = openGroupSettings(everyone);
    ASSERT_NE(panel, nullptr) << "the member's settings panel never showed";
    // An EXPECT, so the picture is still taken when the rows are wrong, which is when it is most
    // useful.
    EXPECT_FALSE(panel->showsManagerRows());
    stopMain("settings-member");
    click(everyone->settingsBtn());
    ASSERT_TRUE(waitFor([&] { return everyone->managerPanel() == nullptr; }));
}

void AreaTourFlowTest::favoritesStops() {
    auto* tab = openModule<TqFavoritesViewController>(MainTabController::kFavoriteTab);
    ASSERT_NE(tab, nullptr) << "no favourites module";
    ASSERT_TRUE(waitFor([&] { return tab->favoriteList().size() == 6; }))
        << "alpha offers the work-document library";
    auto* all = dynamic_cast<TqSubAllfavViewController*>(tab->shownSection());
    ASSERT_NE(all, nullptr);
    ASSERT_TRUE(waitFor([&] {
        return all->viewAllfav() != nullptr && all->viewAllfav()->numberOfData() > 0;
    })) << "the server's favourites never listed";
    stopMain("favorites-all");

    // My documents, with an upload in progress.
    TqTableView* sections = tab->tableViewFavorites();
    ASSERT_TRUE(chooseEntry(sections, 1, [&] {
        return tab->shownSection() != nullptr && tab->shownSection()->view()->isVisible();
    }));
    auto* mine = dynamic_cast<TqSubMyDocumentViewController*>(tab->shownSection());
    ASSERT_NE(mine, nullptr);
    // The list has to be complete before the upload starts: before is counted from it, and rows
    // still coming in would be mistaken for the new document.
    ASSERT_TRUE(waitFor([&] {
        return !mine->tableModel()->isDocFetching() && mine->tableModel()->numberOfData() > 0;
    }));
    upload_ = std::filesystem::temp_directory_path() / "区域巡览-上传.bin";
    // The stream is a temporary and closes the file at the end of the statement, before it is
    // resized. 8 << 20 makes it 8,388,608 bytes, which gives the upload some length for the
    // picture of it in progress.
    std::ofstream(upload_, std::ios::binary).put('d');
    std::filesystem::resize_file(upload_, 8 << 20);
    const int before = mine->tableModel()->numberOfData();
    mine->tableModel()->uploadLocalFiles({upload_.string()});
    ASSERT_TRUE(waitFor([&] { return mine->tableModel()->numberOfData() == before + 1; }));
    stopMain("favorites-my-documents-upload");
    // The new document is expected in row 0, and status 1 is an upload still running. Any other
    // status ends the wait, whether the upload succeeded or not.
    ASSERT_TRUE(waitFor([&] { return mine->tableModel()->dataArray[0]->status != 1; }))
        << "the upload never ended";

    // Work documents: the root, a folder, a search step.
    ASSERT_TRUE(chooseEntry(sections, 2, [&] {
        // My documents and the work documents are pages of the same class, so the cast below can't
        // tell them apart; only the comparison with mine shows that the page has changed.
        return tab->shownSection() != nullptr && tab->shownSection() != mine &&
               tab->shownSection()->view()->isVisible();
    }));
    auto* work = dynamic_cast<TqSubMyDocumentViewController*>(tab->shownSection());
    ASSERT_NE(work, nullptr);
    auto& model = *work->tableModel();
    ASSERT_TRUE(waitFor([&] { return !model.isDocFetching() && model.numberOfData() > 0; }));
    stopMain("favorites-work-documents");
    const auto names = tourDocNames(model);
    int folder = -1;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == "制度文件") {
            folder = static_cast<int>(i);
        }
    }
    // folder stays -1 when no row has the name, and the tour stops here before that value could be
    // used as a row.
    ASSERT_GE(folder, 0);
    model.clickRow(*work->getTableView(), folder);
    // The path holds the root and the opened folder, hence 2. The row count would prove nothing,
    // as the root already had rows.
    ASSERT_TRUE(
        waitFor([&] { return !model.isDocFetching() && model.currentFolderPaths().size() == 2; }));
    stopMain("favorites-work-folder");
    work->btnShowSearch()->click();
    work->searchField()->setStringValue(QStringLiteral("入职须知2"));
    // A search is a step of its own with the folder id -1. Without that condition the rows of the
    // folder opened before could satisfy the wait before the search had begun.
    ASSERT_TRUE(waitFor([&] {
        return !model.isDocFetching() && model.currentFolderId() == -1 && model.numberOfData() > 0;
    }));
    stopMain("favorites-work-search");
}

// An assertion that fails inside one of the four parts returns only from that part, so each next
// one is guarded by HasFatalFailure(). The list of screenshots is still printed then, with the
// stops reached so far. Alpha is shown first because all parts work in its tabs, and pickerStops
// has put 王芳 back into 研发部 before groupStops opens that group's member list.
TEST_F(AreaTourFlowTest, ContactsGroupsAndFavourites) {
    startServer("tour-area");
    launch();
    ASSERT_TRUE(loginTwoOrganisations());
    waitServerQuiet();
    showAlpha();

    contactsStops();
    if (!HasFatalFailure()) {
        pickerStops();
    }
    if (!HasFatalFailure()) {
        groupStops();
    }
    if (!HasFatalFailure()) {
        favoritesStops();
    }
    printStops("area tour");
}
