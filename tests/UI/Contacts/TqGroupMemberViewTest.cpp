/*
 * Checks the group member panel against recorded service calls and a virtual clock, so answers and
 * the delayed click come when a test says so. The fixture's open builds a panel, asks for the
 * members of a fixed dialog and answers at once with a list that puts the user first; tests then
 * read rows, build row menus or click. Requests pile up in the fake in the order made, and a test
 * plays the service by running a stored completion. Row numbers depend on the add entry, which
 * takes row 0 when shown and moves each member down by one.
 */
#include "UI/Contacts/TqGroupMemberViewController.h"

#include <gtest/gtest.h>

#include <QtGui/QAction>
#include <QtWidgets/QMenu>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Controls/TqKitLabelView.h"
#include "Platform/TqClock.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "UI/Contacts/TqGroupMemberServices.h"
#include "UI/Main/TqMainWindowFakes.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqImages.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

using namespace std::chrono_literals;

namespace {

// Records the member list's requests and keeps their completions.
class FakeGroupMemberServices final : public TqGroupMemberServices {
public:
    // The completion is stored, not run, so a test can answer late, out of order or more than
    // once. The dialog id is copied because the caller's reference need not outlive the call.
    struct MembersAsk {
        std::string dialogId;
        std::function<void(std::vector<TqModelGroupMember>)> cb;
    };
    struct Removal {
        std::vector<std::string> ids;
        std::string dialogId;
        std::function<void(std::int32_t)> cb;
    };
    // Keeps the ids handed to the picker, so a test can check that the add entry itself is not
    // among them.
    struct Add {
        std::string dialogId;
        std::vector<std::string> existing;
        std::function<void(int)> done;
    };

    void groupMembers(const std::string& dialogId, const std::shared_ptr<LocalOrganization>&,
                      std::function<void(std::vector<TqModelGroupMember>)> cb) override {
        asks.push_back({dialogId, std::move(cb)});
    }
    void removeGroupMembers(std::vector<std::string> ids, const std::string& dialogId,
                            const std::shared_ptr<LocalOrganization>&,
                            std::function<void(std::int32_t)> cb) override {
        removals.push_back({std::move(ids), dialogId, std::move(cb)});
    }
    void postMembersRemoved(const std::shared_ptr<LocalOrganization>&,
                            const std::string& dialogId) override {
        posted.push_back(dialogId);
    }
    void openPrivateChat(const TqModelGroupMember& member,
                         const std::shared_ptr<LocalOrganization>&) override {
        chats.push_back(member.userUniId.value_or(""));
    }
    void showCardDetail(const std::shared_ptr<LocalOrganization>&, QWidget*,
                        const TqModelGroupMember& member, const QRect& rect) override {
        cards.push_back(member.userUniId.value_or(""));
        cardRects.push_back(rect);
    }
    void showGroupAdd(const std::string& dialogId, const std::vector<std::string>& existing,
                      const std::shared_ptr<LocalOrganization>&, QWidget*,
                      std::function<void(int)> done) override {
        adds.push_back({dialogId, existing, std::move(done)});
    }
    // The pointer refers to a member of this fake, so it is valid only as long as the fake lives.
    TqResImageSource* imageSource() override { return &images; }

    TqSilentImageSource images;
    std::vector<MembersAsk> asks;
    std::vector<Removal> removals;
    std::vector<std::string> posted, chats, cards;
    std::vector<QRect> cardRects;
    std::vector<Add> adds;
};

// Counts hide calls instead of setting a flag, so a second, unwanted hide would show up as 2.
struct MemberPanelDelegate final : TqGroupMemberViewControllerDelegate {
    void hideGroupMemberView() override { ++hidden; }
    void atGroupMemberFromMemberView(const TqModelGroupMember& member) override {
        mentioned.push_back(member.name.value_or(""));
    }
    int hidden = 0;
    std::vector<std::string> mentioned;
};

// Members count as registered unless the caller passes 0. The dialog id is the one that open()
// uses, whatever dialog a test asks for.
TqModelGroupMember panelMember(const std::string& id, const std::string& name, const char* role,
                               int registered = 1) {
    TqModelGroupMember member;
    member.userUniId = id;
    member.name = name;
    member.roleCode = role;
    member.registered = registered;
    member.dialogId = "Qun-5@alpha.example";
    member.photoResId = "p-" + id;
    return member;
}

// The creator is "boss" in each conversation, so a test picks its role through the id it passes to
// open(), and whether the group is open through maintainType.
TqConversationItem panelConversation(const std::string& dialogId, std::int32_t maintainType) {
    TqModelConversation model;
    model.dialogId = dialogId;
    auto group = std::make_shared<TqModelGroup>();
    group->creatorUniId = "boss";
    group->maintainType = maintainType;
    model.group = group;
    return std::make_shared<TqConversationItemUIModel>(std::move(model));
}

// Builds the same five members for each user and only changes the order: with "aide" the result is
// aide, boss, me, new, pal. An id that matches nobody leaves the order of the table below.
std::vector<TqModelGroupMember> panelMembers(const std::string& me) {
    std::vector<TqModelGroupMember> members;
    const auto own = [&](const std::string& id, const char* name, const char* role) {
        return panelMember(id, name, role);
    };
    // Two rows are special on purpose: "new" is unregistered and "pal" has an empty name, which
    // the cell tests and the mention test rely on.
    std::vector<TqModelGroupMember> all = {
        own("boss", "王总", TqModelGroupMember::kRoleCreator),
        own("aide", "李助理", TqModelGroupMember::kRoleManager),
        own("me", "我自己", TqModelGroupMember::kRoleMember),
        panelMember("new", "新同事", TqModelGroupMember::kRoleMember, 0),
        own("pal", "", TqModelGroupMember::kRoleMember)};
    // The user first, as the store answers.
    for (const auto& m : all) {
        if (m.userUniId == me) {
            members.push_back(m);
        }
    }
    for (const auto& m : all) {
        if (m.userUniId != me) {
            members.push_back(m);
        }
    }
    return members;
}

class TqGroupMemberViewTest : public testing::Test {
protected:
    // Leaves a shown panel with its members loaded. It may be called again within a test: the new
    // panel replaces the old one, while the services keep the requests of both. It returns void
    // because the ASSERT macros need that.
    void open(const std::string& me, std::int32_t maintainType) {
        panel = std::make_unique<TqGroupMemberViewController>(services, &delegate);
        panel->setSvrOrg(tqMakeAccount("alpha.example", me));
        window.resize(170, 420);
        QWidget* view = panel->view();
        // Qt hides a widget when its parent changes, so show() has to come after this call.
        view->setParent(&window);
        view->setGeometry(window.rect());
        view->show();
        ASSERT_TRUE(tqUiShowWindow(window));
        panel->viewGroupMember(panelConversation("Qun-5@alpha.example", maintainType));
        // The last request belongs to the panel just built; earlier ones may stem from a former
        // open() in the same test.
        services->asks.back().cb(panelMembers(me));
        tqUiDrain();
    }
    std::vector<std::string> ids() const {
        std::vector<std::string> listed;
        for (const auto& m : panel->groupMemberList()) {
            // The add entry has no user id and is listed as "+", which keeps it apart from a real
            // member with the same name.
            listed.push_back(m.userUniId.value_or("+"));
        }
        return listed;
    }
    // Returns the item titles in menu order. The result is empty both when the row has no menu and
    // when no row carries the id, so a test expecting an empty menu should know that the member is
    // listed.
    std::vector<QString> menuOf(const std::string& id) {
        for (int row = 0; row < static_cast<int>(panel->groupMemberList().size()); ++row) {
            if (panel->groupMemberList()[static_cast<std::size_t>(row)].userUniId == id) {
                // The caller owns the menu that menuForRow returns; the unique_ptr deletes it on
                // leaving the block.
                std::unique_ptr<QMenu> menu(panel->menuForRow(*panel->tableMember(), row));
                std::vector<QString> titles;
                if (menu) {
                    for (QAction* action : menu->actions()) {
                        titles.push_back(action->text());
                    }
                }
                return titles;
            }
        }
        return {};
    }
    // Runs the menu item with this exact title, and does nothing if the menu lacks it. Call it
    // only for a member whose row has a menu. A removal triggered here only records a request, so
    // the list keeps its length while the loop runs.
    void trigger(const std::string& id, const QString& title) {
        for (int row = 0; row < static_cast<int>(panel->groupMemberList().size()); ++row) {
            if (panel->groupMemberList()[static_cast<std::size_t>(row)].userUniId == id) {
                std::unique_ptr<QMenu> menu(panel->menuForRow(*panel->tableMember(), row));
                for (QAction* action : menu->actions()) {
                    if (action->text() == title) {
                        action->trigger();
                    }
                }
            }
        }
    }
    // Draining after the clock moves lets the work that has become due run before the test checks
    // its effects.
    void advance(std::chrono::milliseconds by) {
        clock->advance(by);
        tqUiDrain();
    }
    // Drains first so that pending layout and paint work is in the picture. The result of save()
    // is not checked, so the picture plays no part in passing.
    void shot(const char* name) {
        tqUiDrain();
        window.grab().save(tqUiScreenshotPath("groups", name));
    }

    // Members are destroyed in reverse order, so the panel goes first, while the window, the
    // delegate it holds by raw pointer, the services and the clock still exist. Keep the panel
    // last.
    TqScopedVirtualClock clock;
    std::shared_ptr<FakeGroupMemberServices> services = std::make_shared<FakeGroupMemberServices>();
    MemberPanelDelegate delegate;
    QWidget window;
    std::unique_ptr<TqGroupMemberViewController> panel;
};

}  // namespace

TEST_F(TqGroupMemberViewTest, OwnerSeesTheAddEntryAndMayRemoveEveryOther) {
    open("boss", 1);
    // With the entry in row 0, boss is row 1, new is row 4 and pal is row 5; the cell lookups
    // below use these numbers.
    EXPECT_EQ(ids(), (std::vector<std::string>{"+", "boss", "aide", "me", "new", "pal"}));
    EXPECT_TRUE(menuOf("boss").empty());
    EXPECT_EQ(menuOf("aide"), (std::vector<QString>{"@此人", "发私信", "从群移除", "用户资料"}));
    EXPECT_EQ(panel->heightOfRow(*panel->tableMember(), 0), 40);
    auto* entry = dynamic_cast<TqGroupMemberCellView*>(panel->tableMember()->viewAt(0));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->btnHeader()->image(), tq::images::imgGroupMemberAdd());
    EXPECT_EQ(entry->imgAdmin(), nullptr);
    auto* owner = dynamic_cast<TqGroupMemberCellView*>(panel->tableMember()->viewAt(1));
    ASSERT_TRUE(owner && owner->imgAdmin());
    // The 16 pixel badge is centred in the 40 pixel row: (40 - 16) / 2 gives the top of 12.
    EXPECT_EQ(owner->imgAdmin()->geometry(), QRect(122, 12, 16, 16));
    EXPECT_FALSE(owner->imgAdmin()->pixmap().isNull());
    auto* fresh = dynamic_cast<TqGroupMemberCellView*>(panel->tableMember()->viewAt(4));
    ASSERT_TRUE(fresh);
    // isVisibleTo asks whether the label would show if the cell did, so the check does not depend
    // on the window's state.
    EXPECT_TRUE(fresh->lblRegistered()->isVisibleTo(fresh));
    auto* nameless = dynamic_cast<TqGroupMemberCellView*>(panel->tableMember()->viewAt(5));
    ASSERT_TRUE(nameless);
    // An empty name is drawn as three dots; the model keeps it empty, as the mention in the
    // removal test shows.
    EXPECT_EQ(nameless->lblName()->text(), QStringLiteral("..."));
    shot("members-owner");
}

TEST_F(TqGroupMemberViewTest, AssistantAndPlainMembersByMaintainType) {
    open("aide", 1);
    EXPECT_TRUE(panel->showsAddEntry());
    // The owner's row lacks the removal item even for an assistant, while the plain member below
    // has all four items.
    EXPECT_EQ(menuOf("boss"), (std::vector<QString>{"@此人", "发私信", "用户资料"}));
    EXPECT_EQ(menuOf("me").size(), 4u);
    shot("members-assistant");

    open("me", 1);
    EXPECT_FALSE(panel->showsAddEntry());
    EXPECT_EQ(menuOf("pal"), (std::vector<QString>{"@此人", "发私信", "用户资料"}));
    shot("members-member");

    // Same user as before, but maintainType 0 opens the group: the entry appears and pal can be
    // removed. The assistant's menu stays at three items.
    open("me", 0);
    EXPECT_TRUE(panel->showsAddEntry());
    EXPECT_EQ(menuOf("pal").size(), 4u);
    EXPECT_EQ(menuOf("aide").size(), 3u);
}

TEST_F(TqGroupMemberViewTest, AnswerForAnotherDialogDropped) {
    panel = std::make_unique<TqGroupMemberViewController>(services, &delegate);
    panel->setSvrOrg(tqMakeAccount("alpha.example", "me"));
    panel->viewGroupMember(panelConversation("Qun-A@alpha.example", 0));
    panel->viewGroupMember(panelConversation("Qun-B@alpha.example", 0));
    // The older request is answered after the panel has moved on to Qun-B, so its members must not
    // appear.
    services->asks[0].cb(panelMembers("me"));
    EXPECT_TRUE(panel->groupMemberList().empty());
    services->asks[1].cb(panelMembers("me"));
    // Five members and the add entry. These members carry the id of a third dialog, so the panel
    // goes by the request and not by the ids inside the answer.
    EXPECT_EQ(panel->groupMemberList().size(), 6u);
}

TEST_F(TqGroupMemberViewTest, ClickShowsTheCardLaterDoubleClickOpensTheChat) {
    open("me", 1);
    // A plain member of a closed group sees no add entry, so the rows are me, boss, aide, new, pal
    // and row 2 is aide.
    panel->clickRow(*panel->tableMember(), 2);
    // The card is due 100 ms after the click: nothing at 99, shown at 99 + 1.
    advance(99ms);
    EXPECT_TRUE(services->cards.empty());
    advance(1ms);
    ASSERT_EQ(services->cards, std::vector<std::string>{"aide"});
    // The card is anchored to the clicked row: top 2 * 40 = 80, as wide as the 170 pixel window.
    EXPECT_EQ(services->cardRects[0], QRect(0, 80, 170, 40));

    panel->clickRow(*panel->tableMember(), 3);
    // The second click arrives while the card of the first is pending and cancels it, so 200 ms
    // later there is still one card, and one chat.
    panel->tableDoubleClicked(3);
    advance(200ms);
    EXPECT_EQ(services->cards.size(), 1u);
    EXPECT_EQ(services->chats, std::vector<std::string>{"new"});

    // The user's own row shows the user's own card.
    panel->clickRow(*panel->tableMember(), 0);
    advance(100ms);
    EXPECT_EQ(services->cards.back(), "me");
}

TEST_F(TqGroupMemberViewTest, AddEntryOpensThePickerWithEveryListedMember) {
    open("aide", 1);
    panel->clickRow(*panel->tableMember(), 0);
    advance(100ms);
    ASSERT_EQ(services->adds.size(), 1u);
    EXPECT_EQ(services->adds[0].existing,
              (std::vector<std::string>{"aide", "boss", "me", "new", "pal"}));
    // The picker's result decides whether the panel closes: -1000 leaves it open, -1002 hides it
    // once.
    services->adds[0].done(-1000);
    EXPECT_EQ(delegate.hidden, 0);
    services->adds[0].done(-1002);
    EXPECT_EQ(delegate.hidden, 1);
    // A member named like the entry is a member.
    EXPECT_TRUE(services->cards.empty());
}

TEST_F(TqGroupMemberViewTest, RemovalTakesTheRowAndPostsOnce) {
    open("me", 0);
    trigger("pal", QStringLiteral("@此人"));
    // The delegate receives the stored empty name, not the dots that the cell shows.
    EXPECT_EQ(delegate.mentioned, std::vector<std::string>{""});
    trigger("new", QStringLiteral("从群移除"));
    trigger("pal", QStringLiteral("从群移除"));
    // Both removals are under way together, so each completion has to find its own member by id;
    // row numbers may shift in between.
    ASSERT_EQ(services->removals.size(), 2u);
    EXPECT_EQ(services->removals[0].ids, std::vector<std::string>{"new"});
    EXPECT_EQ(services->removals[0].dialogId, "Qun-5@alpha.example");
    // A click on the last row waits while both removals land.
    panel->clickRow(*panel->tableMember(), 5);
    // A result other than 0 keeps the member, and nothing is posted for it.
    services->removals[1].cb(110);
    EXPECT_EQ(panel->groupMemberList().size(), 6u);
    services->removals[0].cb(0);
    services->removals[1].cb(0);
    EXPECT_EQ(ids(), (std::vector<std::string>{"+", "me", "boss", "aide"}));
    // The table must shrink along with the list, from six rows to four, or it would ask for rows
    // that are gone.
    EXPECT_EQ(panel->tableMember()->numberOfRows(), 4);
    EXPECT_EQ(services->posted,
              (std::vector<std::string>{"Qun-5@alpha.example", "Qun-5@alpha.example"}));
    // A second answer for the same member removes and posts nothing.
    services->removals[0].cb(0);
    EXPECT_EQ(services->posted.size(), 2u);
    // The pending click named row 5, which no longer exists when its delay ends, so no card may
    // open.
    advance(100ms);
    EXPECT_TRUE(services->cards.empty());
}
