#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Business/TqBuzEvents.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/Conversation/TqChatSelection.h"
#include "UI/Conversation/TqConversationFakes.h"
#include "UI/Conversation/TqConversationServices.h"
#include "UI/Main/TqMainWindowFakes.h"

namespace {

using Log = std::vector<std::string>;

std::string idOf(const TqConversationItem& entry) {
    return entry ? entry->conversationModel.dialogId.value_or("") : "welcome";
}

class SpyPane final : public TqChatPane {
public:
    SpyPane(TqConversationItem entry, Log& log) : entry_(std::move(entry)), log_(log) {}
    const TqConversationItem& cvsUIModel() const override { return entry_; }
    void setCurrentChat() override { log_.push_back("current:" + idOf(entry_)); }
    void killCurrentChat(const std::shared_ptr<LocalOrganization>&) override {
        log_.push_back("kill:" + idOf(entry_));
    }
    void updateHeaderAndName() override { log_.push_back("header:" + idOf(entry_)); }
    void setInputMessage(const std::string& text) override {
        log_.push_back("input:" + idOf(entry_) + ":" + text);
    }
    void conversationRemoved() override { log_.push_back("removed:" + idOf(entry_)); }

private:
    TqConversationItem entry_;
    Log& log_;
};

// The table and the right side, answering as the widgets do: a selection
// change comes straight back to the selection.
class SpyHost final : public TqChatSelectionHost {
public:
    int selectedRow() const override { return selected; }
    void selectRowIndex(int row) override {
        selected = row;
        selection->selectTableRow(row);
    }
    void scrollRowToVisible(int row) override { scrolledTo.push_back(row); }
    void scrollRowToTop(int row) override { scrolledTop.push_back(row); }
    bool isTableShown() const override { return !tableHidden; }
    void setTableHidden(bool hidden) override { tableHidden = hidden; }
    void cancelSearch() override { ++searchCancels; }
    std::unique_ptr<TqChatPane> makePane(const TqConversationItem& entry, bool group) override {
        log.push_back("make:" + idOf(entry) + (group ? ":group" : ":single"));
        return std::make_unique<SpyPane>(entry, log);
    }
    std::unique_ptr<TqChatPane> makeWelcome() override {
        log.push_back("make:welcome");
        return std::make_unique<SpyPane>(nullptr, log);
    }
    void showPane(TqChatPane& pane) override { log.push_back("show:" + idOf(pane.cvsUIModel())); }
    void dropPaneView(std::unique_ptr<TqChatPane> pane) override {
        log.push_back("drop:" + idOf(pane->cvsUIModel()));
    }
    bool isActiveVisible(TqChatPane&) override { return paneVisible; }
    void setRightSelected(const TqConversationItem& entry) override { rightSelected = entry; }

    TqChatSelection* selection = nullptr;
    int selected = -1;
    Log log;
    std::vector<int> scrolledTo;
    std::vector<int> scrolledTop;
    bool tableHidden = false;
    bool paneVisible = true;
    int searchCancels = 0;
    TqConversationItem rightSelected;
};

class ChatSelectionTest : public ::testing::Test {
protected:
    void load(std::vector<TqModelConversation> stored) {
        holderFake.stored = std::move(stored);
        holder = holderFake.make();
        list = std::make_unique<TqConversationList>(tqMakeAccount("a.example", "me"), holder,
                                                    services);
        selection = std::make_unique<TqChatSelection>(*list, services, host);
        host.selection = selection.get();
        list->setView(selection.get());
        list->start();
        selection->start();
    }
    TqConversationItem entry(const std::string& id) const {
        return list->getConversationItemByDialogId(id, nullptr);
    }
    int rowOf(const std::string& id) const {
        int index = -1;
        list->getConversationItemByDialogId(id, &index);
        return index;
    }
    std::vector<std::string> order() const {
        std::vector<std::string> ids;
        for (const auto& item : list->conversionList()) {
            ids.push_back(idOf(item));
        }
        return ids;
    }
    void open(TqOpenConversationEvent request) {
        TqNotification::post("a.example", std::move(request));
    }

    std::shared_ptr<TqFakeConversationServices> services =
        std::make_shared<TqFakeConversationServices>();
    TqFakeHolder holderFake;
    std::shared_ptr<TqConversationMgr> holder;
    SpyHost host;
    std::unique_ptr<TqConversationList> list;
    std::unique_ptr<TqChatSelection> selection;
};

TEST_F(ChatSelectionTest, SwitchingStopsTheOldPaneFirstAndMarksItReadOnlyWithoutNewMessages) {
    struct Case {
        std::int32_t unreadAtSwitch;
        std::vector<std::string> markedRead;
    };
    for (const Case& c : {Case{0, {"A", "A", "B"}}, Case{3, {"A", "B"}}}) {
        SCOPED_TRACE(c.unreadAtSwitch);
        host.log.clear();
        services->markedRead.clear();
        load({tqConversation("A", 0, 300), tqConversation("B", 0, 200)});
        selection->selectTableRow(0);
        // Messages came while the pane was out of view.
        entry("A")->conversationModel.unReadCount = c.unreadAtSwitch;
        selection->selectTableRow(1);
        EXPECT_EQ(host.log, (Log{"make:A:single", "show:A", "current:A", "kill:A", "make:B:single",
                                 "show:B", "current:B"}));
        EXPECT_EQ(services->markedRead, c.markedRead);
        EXPECT_EQ(selection->currChatUIModel(), entry("B"));
        host.selected = -1;
    }
}

TEST_F(ChatSelectionTest, TheCurrentRowAgainOnlyReactivatesItsPaneAndNoticesStayUnmarked) {
    auto notice = tqConversation("N", 0, 300, 0, -3);
    load({notice, tqConversation("B", 0, 200)});
    selection->selectTableRow(0);
    TqChatPane* pane = selection->currChatWidget();
    host.log.clear();
    selection->selectTableRow(0);
    EXPECT_EQ(host.log, Log{"current:N"});
    EXPECT_EQ(selection->currChatWidget(), pane);
    // Leaving the notices conversation marks nothing on the server either.
    selection->selectTableRow(1);
    EXPECT_EQ(services->markedRead, Log{"B"});
}

TEST_F(ChatSelectionTest, SelectingFillsTheHoldersJumpStateAndClearsTheCount) {
    auto group = tqConversation("Qun-1@a.example", 0, 300, 5, 0);
    group.group = tqGroup(0, {77, 1});
    load({group, tqConversation("B", 0, 200, 2)});
    ASSERT_EQ(services->totals.back(), 7u);
    selection->selectTableRow(0);
    EXPECT_EQ(holder->unreadCount, 5);
    EXPECT_EQ(holder->btnAtTop, 2);
    EXPECT_EQ(holder->atReplyMeArray, (std::vector<std::int64_t>{77, 1}));
    EXPECT_EQ(holder->lastMsg, group.lastMsg);
    const auto& model = entry("Qun-1@a.example")->conversationModel;
    EXPECT_EQ(model.unReadCount, 0);
    EXPECT_FALSE(model.group->atReplyMeArray);
    EXPECT_EQ(services->totals.back(), 2u);
}

TEST_F(ChatSelectionTest, SelectingRefreshesTheDialogOrTheGroupByType) {
    struct Case {
        std::int32_t dialogType;
        bool withGroup;
        std::vector<std::string> userDialogs, groups;
    };
    const std::vector<Case> cases = {
        {2, false, {"X"}, {}}, {3, false, {"X"}, {}}, {4, false, {"X"}, {}}, {0, false, {}, {"X"}},
        {0, true, {}, {}},     {1, false, {}, {}},    {-3, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialogType);
        services->userDialogQueries.clear();
        services->groupQueries.clear();
        auto model = tqConversation("X", 0, 100, 0, c.dialogType);
        if (c.withGroup) {
            model.group = tqGroup(0);
        }
        host.selected = -1;
        load({model});
        selection->selectTableRow(0);
        EXPECT_EQ(services->userDialogQueries, c.userDialogs);
        EXPECT_EQ(services->groupQueries, c.groups);
        EXPECT_EQ(host.log[host.log.size() - 3],
                  std::string("make:X:") + (c.dialogType == 0 ? "group" : "single"));
    }
}

TEST_F(ChatSelectionTest, PanesAreKeptByDialogIdUntilTheirConversationLeaves) {
    load({tqConversation("A", 0, 300), tqConversation("B", 0, 200), tqConversation("C", 0, 100)});
    selection->selectTableRow(0);
    TqChatPane* paneA = selection->currChatWidget();
    selection->selectTableRow(1);
    selection->selectTableRow(0);
    EXPECT_EQ(selection->currChatWidget(), paneA);
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "make:A:single"), 1);

    // A is removed while B is current; a new A later gets a new pane.
    selection->selectTableRow(1);
    host.log.clear();
    TqNotification::post("a.example", TqRemoveConversationEvent{{"A"}});
    EXPECT_EQ(host.log, (Log{"removed:A", "drop:A"}));
    EXPECT_EQ(selection->chatViewControllerByModel(entry("B")), selection->currChatWidget());
    TqNotification::post("a.example", TqUpdateConversationEvent{{tqConversation("A", 0, 400)},
                                                                TqConversationUpdate::newMessages});
    selection->selectTableRow(rowOf("A"));
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "make:A:single"), 1);
}

TEST_F(ChatSelectionTest, RemovingTheCurrentLastEntrySelectsTheNewLastThenTheWelcome) {
    load({tqConversation("A", 0, 300), tqConversation("B", 0, 200)});
    selection->selectTableRow(1);
    host.log.clear();
    // The table loses its selection with the removed row.
    host.selected = -1;
    TqNotification::post("a.example", TqRemoveConversationEvent{{"B"}});
    EXPECT_EQ(selection->currChatUIModel(), entry("A"));
    EXPECT_EQ(host.selected, 0);
    // The removed pane knows it before it hides, which would store its draft.
    EXPECT_EQ(host.log,
              (Log{"removed:B", "kill:B", "make:A:single", "show:A", "current:A", "drop:B"}));

    host.log.clear();
    host.selected = -1;
    TqNotification::post("a.example", TqRemoveConversationEvent{{"A"}});
    EXPECT_FALSE(selection->currChatUIModel());
    EXPECT_FALSE(selection->currChatWidget());
    EXPECT_EQ(host.log, (Log{"removed:A", "kill:A", "make:welcome", "show:welcome", "drop:A"}));
}

TEST_F(ChatSelectionTest, JumpingToUnreadGoesInOrderWrapsAndSkipsMutedGroups) {
    auto muted = tqConversation("Qun-1@a.example", 0, 500, 4, 0);
    muted.group = tqGroup(1);
    load({tqConversation("A", 0, 600), muted, tqConversation("B", 0, 400, 2),
          tqConversation("C", 0, 300), tqConversation("D", 0, 200, 1)});
    for (int i = 0; i < 3; ++i) {
        selection->scrollToUnReadChat();
    }
    EXPECT_EQ(host.scrolledTop, (std::vector<int>{2, 4, 2}));
    EXPECT_EQ(selection->currUnreadDialogId(), "B");
    EXPECT_FALSE(selection->currChatUIModel());
    EXPECT_EQ(host.searchCancels, 3);

    // Nothing unread: nothing moves.
    host.scrolledTop.clear();
    host.selected = -1;
    load({tqConversation("A", 0, 600)});
    selection->scrollToUnReadChat();
    EXPECT_TRUE(host.scrolledTop.empty());
}

TEST_F(ChatSelectionTest, NextAndPreviousStopAtTheEnds) {
    struct Case {
        int from;
        bool next;
        int to;
    };
    for (const Case& c :
         {Case{0, true, 1}, Case{2, true, 2}, Case{2, false, 1}, Case{0, false, 0}}) {
        SCOPED_TRACE(std::to_string(c.from) + (c.next ? " next" : " previous"));
        host.selected = -1;
        load({tqConversation("A", 0, 300), tqConversation("B", 0, 200),
              tqConversation("C", 0, 100)});
        selection->selectTableRow(c.from);
        TqNotification::post("a.example", TqMoveNextConversationEvent{c.next});
        EXPECT_EQ(selection->currChatUIModel(), list->entryAt(c.to));
    }
    // No current entry: no move.
    host.selected = -1;
    load({tqConversation("A", 0, 300)});
    TqNotification::post("a.example", TqMoveNextConversationEvent{true});
    EXPECT_FALSE(selection->currChatUIModel());
}

TEST_F(ChatSelectionTest, PinningFollowsOnlyTheServersConsent) {
    load({tqConversation("P", 1, 100), tqConversation("A", 0, 300), tqConversation("B", 0, 200)});
    selection->menuWillOpen(2);
    EXPECT_EQ(host.rightSelected, entry("B"));
    selection->onMenuItemChangeTopFlag(entry("B"));
    selection->menuDidClose("B");
    EXPECT_FALSE(host.rightSelected);
    ASSERT_EQ(services->pins.size(), 1u);
    ASSERT_TRUE(services->pins[0].add);
    services->pins[0].add(9, 1);  // refused
    EXPECT_EQ(order(), (std::vector<std::string>{"P", "A", "B"}));
    EXPECT_EQ(entry("B")->conversationModel.topFlag, 0);
    services->pins[0].add(0, 1);
    EXPECT_EQ(order(), (std::vector<std::string>{"B", "P", "A"}));
    EXPECT_EQ(entry("B")->conversationModel.topFlag, 1);

    selection->onMenuItemChangeTopFlag(entry("P"));
    ASSERT_TRUE(services->pins[1].remove);
    services->pins[1].remove(-1);  // no answer
    EXPECT_EQ(entry("P")->conversationModel.topFlag, 1);
    services->pins[1].remove(0);
    EXPECT_EQ(order(), (std::vector<std::string>{"B", "A", "P"}));

    // An answer for an entry that left meanwhile makes no entry again.
    selection->onMenuItemChangeTopFlag(entry("A"));
    selection->onMenuItemDelete(entry("A"));
    EXPECT_EQ(services->removed, std::vector<std::string>{"A"});
    TqNotification::post("a.example", TqRemoveConversationEvent{{"A"}});
    services->pins[2].add(0, 1);
    EXPECT_EQ(order(), (std::vector<std::string>{"B", "P"}));
}

TEST_F(ChatSelectionTest, OpenRequestsSelectListedEntriesAndAddUnlistedPeople) {
    auto withDraft = tqConversation("D", 0, 0);
    withDraft.draftMsg = tqMessageAt(50);
    load({tqConversation("P", 1, 0), tqConversation("A", 0, 300), withDraft});

    TqOpenConversationEvent listed;
    listed.dialogId = "A";
    listed.dialogType = 2;
    open(listed);
    EXPECT_EQ(selection->currChatUIModel(), entry("A"));
    EXPECT_EQ(host.scrolledTo.back(), 1);

    TqOpenConversationEvent person;
    person.dialogId = "u7@a.example";
    person.dialogType = 2;
    person.name = "新同事";
    person.isNeedScrollToVisible = true;
    person.message = "你好";
    open(person);
    EXPECT_EQ(order(), (std::vector<std::string>{"P", "A", "D", "u7@a.example"}));
    EXPECT_EQ(selection->currChatUIModel(), entry("u7@a.example"));
    EXPECT_EQ(host.log.back(), "input:u7@a.example:你好");
    EXPECT_EQ(host.scrolledTo.back(), 3);
    // The selections' refreshes only: the new entry came with its name.
    EXPECT_EQ(services->userDialogQueries, (Log{"A", "u7@a.example"}));

    // Groups not in the list, foreign or malformed ids open nothing.
    for (const std::string& id :
         std::vector<std::string>{"Qun-5@a.example", "u8@b.example", "u\n9@a.example", ""}) {
        TqOpenConversationEvent other;
        other.dialogId = id;
        other.dialogType = id.starts_with("Qun-") ? 0 : 2;
        open(other);
    }
    EXPECT_EQ(order(), (std::vector<std::string>{"P", "A", "D", "u7@a.example"}));
    EXPECT_EQ(selection->currChatUIModel(), entry("u7@a.example"));
    EXPECT_EQ(host.searchCancels, 6);
}

TEST_F(ChatSelectionTest, AddressIdsOpenThroughTheShellOnceAndGroupsMustBeListed) {
    auto group = tqConversation("Qun-1@a.example", 0, 300, 0, 0);
    group.group = tqGroup(0);
    load({group});
    struct Case {
        std::string id;
        std::int32_t openedType;  // -1: nothing opened
        std::string alert;
    };
    const std::vector<Case> cases = {
        {"Qun-1@a.example", 0, ""},
        {"u2@a.example", 2, ""},
        {"Qun-2@a.example", -1, "提示/请先加入该群组"},
        {"u2@b.example", -1, ""},
        {std::string(300, 'x') + "@a.example", -1, ""},
        {"", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        services->opened.clear();
        services->alerts.clear();
        services->webUrlDialogId = c.id;
        selection->openWebUrlDialogId();
        EXPECT_TRUE(services->webUrlDialogId.empty());
        if (c.openedType < 0) {
            EXPECT_TRUE(services->opened.empty());
        } else {
            ASSERT_EQ(services->opened.size(), 1u);
            EXPECT_EQ(services->opened[0].dialogId, c.id);
            EXPECT_EQ(services->opened[0].dialogType, c.openedType);
            EXPECT_TRUE(services->opened[0].isNeedScrollToVisible);
        }
        EXPECT_EQ(services->alerts, c.alert.empty() ? Log{} : Log{c.alert});
    }
}

TEST_F(ChatSelectionTest, RequestsBeforeTheFirstLoadWaitForIt) {
    holderFake.immediate = false;
    load({tqConversation("A", 0, 300)});
    services->webUrlDialogId = "u2@a.example";
    selection->openWebUrlDialogId();
    TqOpenConversationEvent request;
    request.dialogId = "A";
    open(request);
    EXPECT_FALSE(selection->currChatUIModel());
    EXPECT_EQ(services->webUrlDialogId, "u2@a.example");
    holderFake.answer();
    EXPECT_EQ(selection->currChatUIModel(), entry("A"));
    ASSERT_EQ(services->opened.size(), 1u);
    EXPECT_EQ(services->opened[0].dialogId, "u2@a.example");
}

TEST_F(ChatSelectionTest, VisibilityDecidesWhatIsReadAndTheSearchHidesTheList) {
    load({tqConversation("A", 0, 300), tqConversation("B", 0, 200)});
    selection->selectTableRow(0);
    host.paneVisible = false;
    EXPECT_FALSE(selection->isChatCurrent(entry("A")));
    // A message while the pane is out of view stays unread.
    TqNotification::post("a.example", TqUpdateConversationEvent{{tqConversation("A", 0, 400, 1)},
                                                                TqConversationUpdate::newMessages});
    EXPECT_EQ(entry("A")->conversationModel.unReadCount, 1);
    host.paneVisible = true;
    EXPECT_TRUE(selection->isChatCurrent(entry("A")));
    EXPECT_FALSE(selection->isChatCurrent(entry("B")));

    host.log.clear();
    selection->visibleChanged(true);
    EXPECT_EQ(entry("A")->conversationModel.unReadCount, 0);
    EXPECT_EQ(host.log, Log{"current:A"});

    // Becoming active with the list hidden by a search does nothing.
    selection->showSearchResultView(true, false);
    EXPECT_TRUE(host.tableHidden);
    host.log.clear();
    selection->applicationDidBecomeActive();
    EXPECT_TRUE(host.log.empty());
    selection->showSearchResultView(false, true);
    EXPECT_EQ(host.log, Log{"current:A"});
}

TEST(DialogIdCheckTest, OnlyPlainIdsOfTheOrganisationPass) {
    struct Case {
        std::string id;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"u1@a.example", true},
        {"Qun-12@a.example", true},
        {"u1", true},
        {"x@y@a.example", true},
        {"u1@b.example", false},
        {"u1@a.example.evil", false},
        {"", false},
        {std::string("u1\t@a.example"), false},
        {std::string("u1\x7f@a.example"), false},
        {std::string(246, 'u') + "@a.example", true},
        {std::string(247, 'u') + "@a.example", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tq::isAcceptableDialogId(c.id, "a.example"), c.accepted) << c.id;
    }
}

}  // namespace
