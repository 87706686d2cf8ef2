#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Business/TqBuzEvents.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/Conversation/TqConversationFakes.h"
#include "UI/Main/TqMainWindowFakes.h"

namespace {

// Mirrors the list from the view's hooks alone, as an item model must, and
// notes the redraws: a hook sent at the wrong index shows as a mirror that
// differs from the list.
class MirrorView final : public TqConversationListView {
public:
    explicit MirrorView(TqConversationList& list) : list_(list) {}

    void listDidLoad() override {
        rows.clear();
        for (int row = 0; row < list_.rowCount(); ++row) {
            rows.push_back(idAt(row));
        }
    }
    void rowWillInsert(int row) override { pendingInsert_ = row; }
    void rowDidInsert() override {
        rows.insert(rows.begin() + pendingInsert_, idAt(pendingInsert_));
    }
    void rowWillMove(int from, int to) override {
        auto id = rows[static_cast<size_t>(from)];
        rows.erase(rows.begin() + from);
        rows.insert(rows.begin() + to, id);
        ++moves;
    }
    void rowWillRemove(int row) override { rows.erase(rows.begin() + row); }
    void rowChanged(int row) override { changed.push_back(idAt(row)); }
    void rowTopFlagChanged(int row) override { topChanged.push_back(idAt(row)); }
    void selectRow(int row) override { selected.push_back(row); }
    bool isChatCurrent(const TqConversationItem&) override { return chatVisible; }
    void callDialogBeenRead(const TqConversationItem& entry) override {
        beenRead.push_back(entry->conversationModel.dialogId.value_or(""));
    }

    std::vector<std::string> rows;
    std::vector<std::string> changed;
    std::vector<std::string> topChanged;
    std::vector<int> selected;
    std::vector<std::string> beenRead;
    int moves = 0;
    bool chatVisible = false;

private:
    std::string idAt(int row) const {
        return list_.conversionList()[static_cast<size_t>(row)]
            ->conversationModel.dialogId.value_or("");
    }

    TqConversationList& list_;
    int pendingInsert_ = 0;
};

class ConversationListTest : public ::testing::Test {
protected:
    void load(std::vector<TqModelConversation> stored, bool immediate = true) {
        holderFake_.stored = std::move(stored);
        holderFake_.immediate = immediate;
        holder = holderFake_.make();
        list = std::make_unique<TqConversationList>(tqMakeAccount("a.example", "me"), holder,
                                                    services);
        view = std::make_unique<MirrorView>(*list);
        list->setView(view.get());
        list->start();
    }
    void finishLoad() { holderFake_.answer(); }

    std::vector<std::string> order() const {
        std::vector<std::string> ids;
        for (const auto& entry : list->conversionList()) {
            ids.push_back(entry->conversationModel.dialogId.value_or(""));
        }
        return ids;
    }
    TqConversationItem entry(const std::string& id) const {
        return list->getConversationItemByDialogId(id, nullptr);
    }
    void update(std::vector<TqModelConversation> conversations, TqConversationUpdate type) {
        TqNotification::post("a.example",
                             TqUpdateConversationEvent{std::move(conversations), type});
    }
    // Two pinned and three unpinned conversations, in order.
    static std::vector<TqModelConversation> fiveRows() {
        return {tqConversation("P1", 1, 500), tqConversation("P2", 1, 300),
                tqConversation("U1", 0, 400, 2), tqConversation("U2", 0, 200, 1),
                tqConversation("U3", 0, 100)};
    }

    std::shared_ptr<TqFakeConversationServices> services =
        std::make_shared<TqFakeConversationServices>();
    std::shared_ptr<TqConversationMgr> holder;
    std::unique_ptr<TqConversationList> list;
    std::unique_ptr<MirrorView> view;

private:
    TqFakeHolder holderFake_;
};

TEST_F(ConversationListTest, TheListIsTheHoldersOwnAndMovesAreSeenByEveryReader) {
    load(fiveRows());
    EXPECT_EQ(&list->conversionList(), &holder->getConversation());
    update({tqConversation("U3", 0, 900)}, TqConversationUpdate::newMessages);
    EXPECT_EQ(holder->getConversation()[2]->conversationModel.dialogId, "U3");
    EXPECT_EQ(view->rows, order());
}

TEST_F(ConversationListTest, PlacementTable) {
    struct Case {
        const char* what;
        TqModelConversation change;
        TqConversationUpdate type;
        std::vector<std::string> expected;
    };
    auto pinned = [](const char* id, std::int32_t top) {
        TqModelConversation model;
        model.dialogId = id;
        model.topFlag = top;
        return model;
    };
    const Case cases[] = {
        {"a newest message goes to the first unpinned place, never above a pinned one",
         tqConversation("U3", 0, 9000),
         TqConversationUpdate::newMessages,
         {"P1", "P2", "U3", "U1", "U2"}},
        {"an equal key stops the search and the entry goes in front of it",
         tqConversation("U3", 0, 400),
         TqConversationUpdate::newMessages,
         {"P1", "P2", "U3", "U1", "U2"}},
        {"an older message without server id moves down",
         tqConversation("U1", 0, 150),
         TqConversationUpdate::newMessages,
         {"P1", "P2", "U2", "U1", "U3"}},
        {"equal to the entry below moves in front of it, i.e. stays",
         tqConversation("U1", 0, 200),
         TqConversationUpdate::newMessages,
         {"P1", "P2", "U1", "U2", "U3"}},
        {"pinning moves below the pinned ones by time",
         pinned("U2", 1),
         TqConversationUpdate::pinned,
         {"P1", "P2", "U2", "U1", "U3"}},
        {"unpinning moves below the pinned ones",
         pinned("P1", 0),
         TqConversationUpdate::pinned,
         {"P2", "P1", "U1", "U2", "U3"}},
        {"a new conversation is inserted at its sorted place",
         tqConversation("N", 0, 250),
         TqConversationUpdate::newMessages,
         {"P1", "P2", "U1", "N", "U2", "U3"}},
        {"a newer draft moves up",
         [] {
             auto model = tqConversation("U3", 0, 0);
             TqModelUserMessage draft = *tqMessageAt(450);
             draft.sendingState = -1;
             model.draftMsg = std::make_shared<const TqModelUserMessage>(draft);
             return model;
         }(),
         TqConversationUpdate::draft,
         {"P1", "P2", "U3", "U1", "U2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(fiveRows());
        update({c.change}, c.type);
        EXPECT_EQ(order(), c.expected);
        EXPECT_EQ(view->rows, order());
    }
}

TEST_F(ConversationListTest, UpdatesThatAreDroppedChangeAndCountNothing) {
    struct Case {
        const char* what;
        TqModelConversation change;
        TqConversationUpdate type;
    };
    auto older = tqConversation("U1", 0, 150);
    older.lastMsg = tqMessageAt(150, 77);
    const Case cases[] = {
        {"an older message the server numbered", older, TqConversationUpdate::newMessages},
        {"a history page for an entry with a last message", tqConversation("U1", 0, 9000),
         TqConversationUpdate::historyPage},
        {"read marks of an unknown dialog", tqConversation("X", 0, 0, 4),
         TqConversationUpdate::unreadCounts},
        {"a draft of an unknown dialog", tqConversation("X", 0, 9000), TqConversationUpdate::draft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(fiveRows());
        const auto totals = services->totals.size();
        update({c.change}, c.type);
        EXPECT_EQ(order(), (std::vector<std::string>{"P1", "P2", "U1", "U2", "U3"}));
        EXPECT_TRUE(view->changed.empty());
        EXPECT_EQ(services->totals.size(), totals);
        EXPECT_EQ(entry("U1")->conversationModel.lastMsg->sendTime, 400u);
    }
}

TEST_F(ConversationListTest, UnreadCountsMinusOneKeepsAndNewEntriesStartAtZero) {
    load(fiveRows());
    update({tqConversation("U1", 0, 900, -1), tqConversation("N", 0, 50, -1)},
           TqConversationUpdate::newMessages);
    EXPECT_EQ(entry("U1")->conversationModel.unReadCount, 2);
    EXPECT_EQ(entry("N")->conversationModel.unReadCount, 0);
    update({tqConversation("U1", 0, 900, 7)}, TqConversationUpdate::unreadCounts);
    EXPECT_EQ(entry("U1")->conversationModel.unReadCount, 7);
    EXPECT_EQ(services->totals.back(), 8u);  // U1 7 + U2 1
    EXPECT_EQ(view->rows, order());
}

TEST_F(ConversationListTest, MutedGroupsAreOutsideTheUnreadTotal) {
    auto muted = tqConversation("G1", 0, 50, 5, 0);
    muted.group = tqGroup(1);
    auto open = tqConversation("G2", 0, 40, 3, 0);
    open.group = tqGroup(0);
    load({tqConversation("S", 0, 60, 2), muted, open});
    EXPECT_EQ(services->totals.back(), 5u);

    // The user turns the group's notifications on again.
    TqModelGroupMember me;
    me.userUniId = "me";
    me.dialogId = "G1";
    me.forbidSmsDown = 0;
    TqNotification::post("a.example", TqModifyGroupMembersEvent{"G1", {me}});
    EXPECT_EQ(services->totals.back(), 10u);
}

TEST_F(ConversationListTest, NameOrPhotoChangesAreAnnouncedOnce) {
    load(fiveRows());
    std::vector<std::string> announced;
    auto subscription = TqNotification::observe<TqUpdateUserDialogEvent>(
        [&](const TqUpdateUserDialogEvent& event) { announced.push_back(event.dialogId); },
        std::string("a.example"));
    auto renamed = tqConversation("U2", 0, 0);
    renamed.name = "new name";
    auto same = tqConversation("U3", 0, 0);
    auto pinnedRecord = tqConversation("U1", 1, 0);
    update({renamed, same, pinnedRecord}, TqConversationUpdate::dialogRecords);
    EXPECT_EQ(announced, std::vector<std::string>{"U2"});
    EXPECT_EQ(entry("U2")->conversationModel.name, "new name");
    EXPECT_EQ(view->topChanged, std::vector<std::string>{"U1"});
    EXPECT_EQ(order(), (std::vector<std::string>{"P1", "U1", "P2", "U2", "U3"}));
    EXPECT_EQ(view->rows, order());
}

TEST_F(ConversationListTest, GroupUpdatesKeepOrSettleTheMuteValue) {
    struct Case {
        std::int32_t entryMute;
        std::int32_t updateMute;
        std::int32_t expected;
    };
    for (const Case& c : {Case{-1, -1, 0}, Case{1, -1, 1}, Case{0, 1, 1}, Case{1, 0, 0}}) {
        SCOPED_TRACE(std::to_string(c.entryMute) + " " + std::to_string(c.updateMute));
        auto group = tqConversation("G", 0, 50, 0, 0);
        group.group = tqGroup(c.entryMute, {10, 1});
        load({group});
        auto changed = tqConversation("G", 0, 0, 0, 0);
        auto fresh = std::make_shared<TqModelGroup>();
        fresh->name = "renamed";
        fresh->isForbidSMS = c.updateMute;
        changed.group = fresh;
        update({changed}, TqConversationUpdate::groupData);
        const auto& kept = entry("G")->conversationModel.group;
        EXPECT_EQ(kept->isForbidSMS, c.expected);
        EXPECT_EQ(kept->name, "renamed");
        EXPECT_EQ(kept->atReplyMeArray, (std::vector<std::int64_t>{10, 1}));
    }
}

TEST_F(ConversationListTest, OnlyADefiniteAnswerRemovesAGroupTheUserMayHaveLeft) {
    struct Case {
        bool member;
        std::int32_t code;
        bool removed;
    };
    for (const Case& c : {Case{false, 0, true}, Case{false, 117, true}, Case{false, 116, true},
                          Case{true, 0, false}, Case{false, -13, false}, Case{false, -12, false},
                          Case{false, 500, false}}) {
        SCOPED_TRACE(std::to_string(c.code));
        services = std::make_shared<TqFakeConversationServices>();
        load({});
        update({tqConversation("Qun-1@a.example", 0, 50, 1, 0)}, TqConversationUpdate::newMessages);
        ASSERT_EQ(services->memberQueries.size(), 1u);
        EXPECT_EQ(services->memberQueries[0].userUniId, "me");
        std::optional<TqModelGroupMember> member;
        if (c.member) {
            member.emplace();
        }
        services->memberQueries[0].cb(member, c.code);
        EXPECT_EQ(services->removed.size(), c.removed ? 1u : 0u);
    }
}

TEST_F(ConversationListTest, ChangesBeforeTheFirstLoadAreReplayedInArrivalOrder) {
    load(fiveRows(), false);
    update({tqConversation("U3", 0, 900, 4)}, TqConversationUpdate::newMessages);
    update({tqConversation("U3", 0, 900, 9)}, TqConversationUpdate::unreadCounts);
    TqNotification::post("a.example", TqRemoveConversationEvent{{"P2"}});
    // Never held: nothing would act on it.
    update({}, TqConversationUpdate::newMessages);
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_TRUE(services->totals.empty());

    finishLoad();
    EXPECT_EQ(order(), (std::vector<std::string>{"P1", "U3", "U1", "U2"}));
    EXPECT_EQ(entry("U3")->conversationModel.unReadCount, 9);
    EXPECT_EQ(view->rows, order());
    EXPECT_EQ(services->totals.back(), 12u);

    // Afterwards a change acts at once.
    TqNotification::post("a.example", TqRemoveConversationEvent{{"U3"}});
    EXPECT_EQ(order(), (std::vector<std::string>{"P1", "U1", "U2"}));
}

TEST_F(ConversationListTest, RemovingTheCurrentEntrySelectsItsNeighbourOrNothing) {
    load(fiveRows());
    list->setCurrChatUIModel(entry("U3"));
    TqNotification::post("a.example", TqRemoveConversationEvent{{"U3"}});
    EXPECT_EQ(view->selected, std::vector<int>{3});
    EXPECT_EQ(list->currChatUIModel(), nullptr);

    list->setCurrChatUIModel(entry("P2"));
    TqNotification::post("a.example", TqRemoveConversationEvent{{"P2"}});
    EXPECT_EQ(view->selected.back(), 1);

    load({tqConversation("only", 0, 10)});
    list->setCurrChatUIModel(entry("only"));
    TqNotification::post("a.example", TqRemoveConversationEvent{{"only"}});
    EXPECT_EQ(view->selected, std::vector<int>{-1});
    EXPECT_TRUE(order().empty());
}

TEST_F(ConversationListTest, ARemovedLastMessageIsFetchedAgainAndTheEntryMovesDown) {
    auto first = tqConversation("U1", 0, 400, 2);
    first.lastMsg = tqMessageAt(400, 40, 4);
    load({first, tqConversation("U2", 0, 200), tqConversation("U3", 0, 100)});
    TqModelUserMessage gone = *first.lastMsg;
    TqModelUserMessage other = *tqMessageAt(300, 30, 3);
    TqNotification::post("a.example", TqRemoveMessagesEvent{{{"U1", {gone}}, {"U2", {other}}}});
    ASSERT_EQ(services->lastQueries.size(), 1u);
    EXPECT_EQ(services->lastQueries[0].dialogId, "U1");
    services->lastQueries[0].cb(*tqMessageAt(150, 15, 1));
    EXPECT_EQ(order(), (std::vector<std::string>{"U2", "U1", "U3"}));
    EXPECT_EQ(entry("U1")->conversationModel.unReadCount, 2);
    EXPECT_EQ(view->rows, order());

    // None remains: no last message, sorted by time 0.
    TqNotification::post("a.example", TqRemoveMessagesEvent{{{"U1", {*tqMessageAt(150, 15, 1)}}}});
    services->lastQueries[1].cb(std::nullopt);
    EXPECT_EQ(entry("U1")->conversationModel.lastMsg, nullptr);
    EXPECT_EQ(order(), (std::vector<std::string>{"U2", "U3", "U1"}));
}

TEST_F(ConversationListTest, ARemovedMessageTakesOnlyItsOwnMarkPair) {
    struct Case {
        const char* what;
        std::vector<std::int64_t> marks;
        std::uint64_t removedServerId;
        std::vector<std::int64_t> expected;
        bool refetched;
    };
    const Case cases[] = {
        {"the pair of that id goes", {10, 1, 20, 2}, 20, {10, 1}, true},
        {"a kind equal to the id is no match", {2, 1, 1, 2}, 1, {2, 1}, true},
        {"an id equal to another pair's kind", {2, 1, 1, 2}, 2, {1, 2}, true},
        {"no matching id changes nothing", {10, 1}, 1, {10, 1}, false},
        {"an odd tail is never read past", {10, 1, 2}, 2, {10, 1, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        services = std::make_shared<TqFakeConversationServices>();
        auto group = tqConversation("G", 0, 400, 0, 0);
        group.lastMsg = tqMessageAt(400, 99, 9);
        group.group = tqGroup(0, c.marks);
        load({group});
        TqModelUserMessage removed = *tqMessageAt(100, c.removedServerId, 5);
        TqNotification::post("a.example", TqRemoveMessagesEvent{{{"G", {removed}}}});
        EXPECT_EQ(entry("G")->conversationModel.group->atReplyMeArray.value_or(
                      std::vector<std::int64_t>{}),
                  c.expected);
        EXPECT_EQ(services->lastQueries.size(), c.refetched ? 1u : 0u);
    }
}

TEST_F(ConversationListTest, AMessageInTheVisibleCurrentChatStaysRead) {
    load(fiveRows());
    list->setCurrChatUIModel(entry("U2"));
    view->chatVisible = true;
    update({tqConversation("U2", 0, 900, 3)}, TqConversationUpdate::newMessages);
    EXPECT_EQ(entry("U2")->conversationModel.unReadCount, 0);
    EXPECT_EQ(view->beenRead, std::vector<std::string>{"U2"});

    view->chatVisible = false;
    update({tqConversation("U2", 0, 950, 3)}, TqConversationUpdate::newMessages);
    EXPECT_EQ(entry("U2")->conversationModel.unReadCount, 3);
}

}  // namespace
