#include "TqDB/Conversation/TqDBConversation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "TqDB/Conversation/TqDBConversationFixture.h"
#include "TqProtocol/Group/TqModelGroup.h"

namespace {

class TqDBConversationTest : public TqDBConversationFixture {
protected:
    std::map<std::string, TqModelConversation> rows() {
        std::map<std::string, TqModelConversation> byId;
        for (auto& c : conversations_->getAllConversationList()) {
            byId.emplace(c.dialogId.value_or(""), std::move(c));
        }
        return byId;
    }

    std::optional<TqModelConversation> row(const std::string& dialogId) {
        auto all = rows();
        const auto found = all.find(dialogId);
        if (found == all.end()) {
            return std::nullopt;
        }
        return found->second;
    }

    static TqModelUserMessage ofType(const std::string& dialogId, std::int32_t messageType) {
        auto m = message(dialogId, 9001, "hi", 1000);
        m.messageType = messageType;
        return m;
    }
};

TEST_F(TqDBConversationTest, AFirstMessageMakesAPlaceholderRowOrAGroupRowWithAnError) {
    struct Case {
        const char* dialogId;
        std::int32_t messageType;
        std::int32_t expectedType;
        bool groupError;
    };
    const Case cases[] = {
        {"u1@example.org", 1, TqModelConversation::kPlaceholder, false},
        {"Qun-5@example.org", 2, TqModelConversation::kGroup, true},
        {"sys@example.org", 3, TqModelConversation::kPlaceholder, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialogId);
        const std::size_t errorsBefore = loggedErrors().size();
        TqModelConversation made;
        inWrite([&](TqDBConnection& db) {
            made =
                conversations_->addConversationUserMessage(db, ofType(c.dialogId, c.messageType));
        });
        EXPECT_EQ(made.dialogId, c.dialogId);
        EXPECT_EQ(made.dialogType, c.expectedType);
        const auto stored = row(c.dialogId);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->dialogType, c.expectedType);
        EXPECT_EQ(stored->topFlag, 0);
        EXPECT_FALSE(stored->name);
        const auto errors = loggedErrors();
        ASSERT_EQ(errors.size() - errorsBefore, c.groupError ? 1u : 0u);
        if (c.groupError) {
            EXPECT_EQ(errors.back(), "group not exist, dialogId:Qun-5@example.org, msgId:9001");
        }

        // Later messages find the row as it is stored, and log nothing.
        inWrite([&](TqDBConnection& db) {
            conversations_->updateDialog(c.dialogId, 3);
            made =
                conversations_->addConversationUserMessage(db, ofType(c.dialogId, c.messageType));
        });
        EXPECT_EQ(made.topFlag, 3);
        EXPECT_EQ(loggedErrors().size(), errors.size());
    }
    EXPECT_EQ(rows().size(), std::size(cases));
}

TEST_F(TqDBConversationTest, AUserDialogReplacesAPlaceholderAndAnUpdateAloneInsertsNothing) {
    auto dialog = userDialog("u1@example.org", TqModelConversation::kSinglePerson, "Li Lei");
    dialog.topFlag = 1;
    dialog.topTime = 1'700'000'000'000;
    dialog.photoResId = "photo";
    dialog.remarkName = "lei";
    dialog.dialogGroupIdList = std::vector<std::int64_t>{3, -4, 9'007'199'254'740'993};
    dialog.displayRule = "rule";
    dialog.muteFlag = 2;

    bool updated = true;
    inWrite([&](TqDBConnection& db) {
        updated = conversations_->updateConversationUserDialog(db, dialog);
    });
    EXPECT_FALSE(updated);
    EXPECT_TRUE(rows().empty());

    inWrite([&](TqDBConnection& db) {
        conversations_->addConversationUserMessage(db, message("u1@example.org", 1, "hi", 10));
        updated = conversations_->updateConversationUserDialog(db, dialog);
    });
    EXPECT_TRUE(updated);
    const auto stored = row("u1@example.org");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->dialogType, TqModelConversation::kSinglePerson);
    EXPECT_EQ(stored->topFlag, 1);
    EXPECT_EQ(stored->topTime, 1'700'000'000'000u);
    EXPECT_EQ(stored->name, "Li Lei");
    EXPECT_EQ(stored->photoResId, "photo");
    EXPECT_EQ(stored->remarkName, "lei");
    EXPECT_EQ(stored->dialogGroupIdList, dialog.dialogGroupIdList);
    EXPECT_EQ(stored->displayRule, "rule");
    EXPECT_EQ(stored->muteFlag, 2);

    // A later dialog without the list clears it.
    dialog.dialogGroupIdList.reset();
    EXPECT_TRUE(conversations_->updateConversationUserDialog(dialog));
    EXPECT_FALSE(row("u1@example.org")->dialogGroupIdList);
}

TEST_F(TqDBConversationTest, AddingAUserDialogInsertsOrRewritesAndRefusesOneWithoutAnId) {
    auto dialog = userDialog("pa@example.org", TqModelConversation::kPublicAccount, "News");
    dialog.dialogGroupIdList = std::vector<std::int64_t>{};
    bool added = false;
    inWrite(
        [&](TqDBConnection& db) { added = conversations_->addConversationUserDialog(db, dialog); });
    EXPECT_TRUE(added);
    EXPECT_EQ(row("pa@example.org")->name, "News");
    EXPECT_EQ(row("pa@example.org")->dialogGroupIdList, std::vector<std::int64_t>{});

    dialog.name = "Daily news";
    dialog.dialogType = TqModelConversation::kPublicAccountOther;
    inWrite(
        [&](TqDBConnection& db) { added = conversations_->addConversationUserDialog(db, dialog); });
    EXPECT_TRUE(added);
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(row("pa@example.org")->name, "Daily news");
    EXPECT_EQ(row("pa@example.org")->dialogType, TqModelConversation::kPublicAccountOther);

    for (const auto& id : {std::optional<std::string>(), std::optional<std::string>("")}) {
        auto nameless = dialog;
        nameless.dialogId = id;
        inWrite([&](TqDBConnection& db) {
            added = conversations_->addConversationUserDialog(db, nameless);
        });
        EXPECT_FALSE(added);
    }
    EXPECT_EQ(rows().size(), 1u);
}

TEST_F(TqDBConversationTest, TheListsOfSinglePersonsAndPublicAccountsHoldTheirTypesOnly) {
    inWrite([&](TqDBConnection& db) {
        const std::pair<const char*, std::int32_t> dialogs[] = {
            {"single-a", 2}, {"single-b", 2}, {"pa-3", 3}, {"pa-4", 4}, {"group", 0}, {"bcast", 1}};
        for (const auto& [id, type] : dialogs) {
            ASSERT_TRUE(conversations_->addConversationUserDialog(db, userDialog(id, type, id)));
        }
        conversations_->addConversationDialogId(db, "permanent");
    });
    const auto ids = [](std::vector<TqModelConversation> list) {
        std::vector<std::string> out;
        for (const auto& c : list) {
            out.push_back(*c.dialogId);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(ids(conversations_->getAllSinglePersonList()),
              (std::vector<std::string>{"single-a", "single-b"}));
    // A search's pass: single persons only, those the test takes, up to a limit.
    std::vector<std::string> asked;
    const auto take = [&](const std::optional<std::string>& name) {
        asked.push_back(name.value_or("-"));
        return name != "single-a";
    };
    const auto taken = conversations_->getSinglePersonListWhere(take, 5);
    ASSERT_EQ(ids(taken), std::vector<std::string>{"single-b"});
    EXPECT_EQ(taken[0].name, "single-b");
    EXPECT_EQ(taken[0].dialogType, TqModelConversation::kSinglePerson);
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"single-a", "single-b"}));
    EXPECT_EQ(conversations_->getSinglePersonListWhere([](const auto&) { return true; }, 1).size(),
              1u);
    EXPECT_TRUE(conversations_->getSinglePersonListWhere(take, 0).empty());
    EXPECT_EQ(ids(conversations_->getAllSpokespersonList()),
              (std::vector<std::string>{"pa-3", "pa-4"}));
    EXPECT_EQ(conversations_->getAllConversationList().size(), 7u);
    EXPECT_EQ(row("permanent")->dialogType, TqModelConversation::kPlaceholder);
}

TEST_F(TqDBConversationTest, APermanentDialogIdKeepsAKnownRowAndMakesAPlaceholderOtherwise) {
    auto dialog = userDialog("u2", TqModelConversation::kSinglePerson, "Han Meimei");
    dialog.topFlag = 1;
    TqModelConversation known;
    TqModelConversation made;
    inWrite([&](TqDBConnection& db) {
        ASSERT_TRUE(conversations_->addConversationUserDialog(db, dialog));
        known = conversations_->addConversationDialogId(db, "u2");
        made = conversations_->addConversationDialogId(db, "u3");
    });
    EXPECT_EQ(known.name, "Han Meimei");
    EXPECT_EQ(known.topFlag, 1);
    EXPECT_EQ(made.dialogId, "u3");
    EXPECT_EQ(made.dialogType, TqModelConversation::kPlaceholder);
    EXPECT_EQ(row("u3")->dialogType, TqModelConversation::kPlaceholder);
    EXPECT_EQ(row("u2")->name, "Han Meimei");
}

TEST_F(TqDBConversationTest, AGroupMakesItsRowOrRewritesOnlyItsTypeNameAndPicture) {
    const std::optional<std::string> none;
    TqModelGroup group;
    group.dialogId = "Qun-1";
    group.mode = 3;
    group.name = "Team";
    group.photoResId = "pic-1";
    TqModelConversation made;
    inWrite([&](TqDBConnection& db) { made = conversations_->addConversationGroup(db, group); });
    EXPECT_EQ(made.dialogType, TqModelConversation::kGroup);
    EXPECT_EQ(made.name, "Team");
    EXPECT_EQ(row("Qun-1")->photoResId, "pic-1");

    // A group the user pinned, muted and renamed, known again as a group of
    // another mode: the pin, the mute and the remark stay.
    auto dialog = userDialog("Qun-1", TqModelConversation::kGroup, "Team");
    dialog.topFlag = 2;
    dialog.muteFlag = 1;
    dialog.remarkName = "mine";
    ASSERT_TRUE(conversations_->updateConversationUserDialog(dialog));
    group.mode = 2;
    group.name = "Team 2";
    group.photoResId.reset();
    inWrite([&](TqDBConnection& db) { made = conversations_->addConversationGroup(db, group); });
    for (const auto& c : {made, *row("Qun-1")}) {
        EXPECT_EQ(c.dialogType, TqModelConversation::kBroadcastGroup);
        EXPECT_EQ(c.name, "Team 2");
        EXPECT_FALSE(c.photoResId);
        EXPECT_EQ(c.topFlag, 2);
        EXPECT_EQ(c.muteFlag, 1);
        EXPECT_EQ(c.remarkName, "mine");
    }

    // A group message after its group finds the group's row and logs nothing.
    inWrite([&](TqDBConnection& db) {
        made = conversations_->addConversationUserMessage(db, ofType("Qun-1", 2));
        conversations_->addConversationGroup(db, "", TqModelConversation::kGroup, "x", none);
    });
    EXPECT_EQ(made.name, "Team 2");
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_EQ(loggedErrors().size(), 1u);  // the group without an id
}

TEST_F(TqDBConversationTest, TheTopFlagChangesOnlyTheFlagAndOnlyOfAnExistingRow) {
    auto dialog = userDialog("u1", TqModelConversation::kSinglePerson, "Li Lei");
    dialog.topFlag = 1;
    dialog.topTime = 777;
    inWrite([&](TqDBConnection& db) { conversations_->addConversationUserDialog(db, dialog); });

    EXPECT_TRUE(conversations_->updateDialog("u1", 0));
    EXPECT_TRUE(conversations_->updateDialog("nobody", 1));
    const auto stored = row("u1");
    EXPECT_EQ(stored->topFlag, 0);
    EXPECT_EQ(stored->topTime, 777u);
    EXPECT_EQ(stored->name, "Li Lei");
    EXPECT_EQ(rows().size(), 1u);
}

TEST_F(TqDBConversationTest, UserDialogsOfABatchAreAppliedTogether) {
    inWrite([&](TqDBConnection& db) {
        conversations_->addConversationDialogId(db, "a");
        conversations_->addConversationDialogId(db, "b");
    });
    auto a = userDialog("a", 2, "A");
    a.topFlag = 1;
    const auto b = userDialog("b", 2, "B");
    const auto unknown = userDialog("c", 2, "C");
    EXPECT_TRUE(conversations_->updateConversationUserDialogs({a, unknown, b}));
    EXPECT_TRUE(conversations_->updateConversationUserDialogs({}));
    const auto all = rows();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all.at("a").name, "A");
    EXPECT_EQ(all.at("a").topFlag, 1);
    EXPECT_EQ(all.at("b").name, "B");
}

TEST_F(TqDBConversationTest, RemovingARowLeavesTheOthersAndAMissingRowIsNoError) {
    inWrite([&](TqDBConnection& db) {
        conversations_->addConversationDialogId(db, "a");
        conversations_->addConversationDialogId(db, "b");
    });
    bool removed = false;
    inWrite([&](TqDBConnection& db) {
        removed = conversations_->removeConversationDialogId(db, "a") &&
                  conversations_->removeConversationDialogId(db, "gone");
    });
    EXPECT_TRUE(removed);
    const auto all = rows();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(all.count("b"));
}

TEST_F(TqDBConversationTest, AMessageWithoutADialogIdMakesNoRow) {
    auto nameless = message("", 1, "hi", 10);
    TqModelConversation made;
    inWrite([&](TqDBConnection& db) {
        made = conversations_->addConversationUserMessage(db, nameless);
        nameless.dialogId.reset();
        conversations_->addConversationUserMessage(db, nameless);
        conversations_->addConversationDialogId(db, "");
    });
    EXPECT_EQ(made.dialogType, TqModelConversation::kPlaceholder);
    EXPECT_TRUE(rows().empty());
}

TEST_F(TqDBConversationTest, AGroupIdListTheReaderCannotReadIsLeftOutOfTheModel) {
    inWrite([&](TqDBConnection& db) {
        conversations_->addConversationDialogId(db, "a");
        ASSERT_TRUE(
            db.executeUpdate("update conversation set dialogGroupIdList = ? where dialogId = 'a'",
                             tq::Bytes{'b', 'p', 'l', 'i', 's', 't'}));
    });
    const auto stored = row("a");
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->dialogGroupIdList);
    EXPECT_FALSE(loggedErrors().empty());
}

// The list as it is read for display: the rows, each with its last message,
// draft and unread count from the message table, in the list's order.
TEST_F(TqDBConversationTest, TheListShowsPinnedFirstThenByLastMessageOrNewerDraft) {
    inWrite([&](TqDBConnection& db) {
        for (const char* id : {"a", "b", "c", "d"}) {
            ASSERT_TRUE(conversations_->addConversationUserDialog(db, userDialog(id, 2, id)));
        }
    });
    stored(message("a", 1, "a1", 300));
    stored(message("b", 2, "b1", 100));
    stored(message("c", 3, "c1", 200));
    auto draft = message("c", 0, "unsent", 400);
    draft.sendingState = TqDBUserMessage::kDraftState;
    draft.direction = 1;
    ASSERT_TRUE(table_->resetDraftMessage(draft, "c"));
    ASSERT_TRUE(conversations_->updateDialog("b", 1));

    const auto displayed = [&] {
        auto list = conversations_->getAllConversationList();
        auto last = table_->getLastMessageDict();
        auto drafts = table_->getDraftMessageDict();
        auto unread = table_->getUnreadMessageCountDict();
        std::string order;
        for (auto& c : list) {
            const auto& id = *c.dialogId;
            if (last.count(id)) {
                c.lastMsg = std::make_shared<const TqModelUserMessage>(last.at(id));
            }
            if (drafts.count(id)) {
                c.draftMsg = std::make_shared<const TqModelUserMessage>(drafts.at(id));
            }
            c.unReadCount = static_cast<std::int32_t>(unread[id]);
        }
        std::stable_sort(list.begin(), list.end(), TqModelConversation::listOrder);
        for (const auto& c : list) {
            order += *c.dialogId + std::to_string(c.unReadCount) + " ";
        }
        return order;
    };
    EXPECT_EQ(displayed(), "b1 c1 a1 d0 ");
    ASSERT_TRUE(conversations_->updateDialog("b", 0));
    EXPECT_EQ(displayed(), "c1 a1 b1 d0 ");
    ASSERT_TRUE(table_->resetDraftMessage(std::nullopt, "c"));
    EXPECT_EQ(displayed(), "a1 c1 b1 d0 ");
    ASSERT_TRUE(table_->setTheMsgAndBeforeToReaded(1, "a"));
    EXPECT_EQ(displayed(), "a0 c1 b1 d0 ");
}

// The unread count the list shows: the dialog's incoming messages not yet
// read, from the message table.
TEST_F(TqDBConversationTest, UnreadCountsFollowMessagesAddedReadAndDeleted) {
    for (std::uint64_t id = 1; id <= 5; ++id) {
        auto m = message("u1", id, "text " + std::to_string(id), id * 100);
        inWrite([&](TqDBConnection& db) {
            ASSERT_NE(table_->insertMessageDB(db, m), TqDBUserMessage::StoreResult::kFailed);
            conversations_->addConversationUserMessage(db, m);
        });
    }
    auto own = message("u1", 6, "mine", 700);
    own.direction = 1;
    stored(own);
    stored(message("u2", 7, "other", 800));

    // A batch's counts, grouped, over more dialogs than one query takes:
    // they agree with the list's, and a dialog without any counts 0.
    const auto grouped = [&] {
        std::vector<std::string> ids{"u2", ""};
        for (int i = 0; i < 40; ++i) {
            ids.push_back("none" + std::to_string(i));
        }
        ids.push_back("u1");
        std::map<std::string, std::int64_t> counts;
        inWrite([&](TqDBConnection& db) { counts = table_->getUnreadMessageCountsDB(db, ids); });
        EXPECT_EQ(counts.size(), 42u);
        for (const auto& [id, count] : counts) {
            EXPECT_EQ(count, id.starts_with("none") ? 0 : table_->getUnreadMessageCountDict()[id])
                << id;
        }
        return counts;
    };
    const auto unread = [&](const std::string& id) {
        return table_->getUnreadMessageCountDict()[id];
    };
    EXPECT_EQ(unread("u1"), 5);
    EXPECT_EQ(unread("u2"), 1);
    EXPECT_EQ(table_->getUnreadMessageCountByDialogId("u1"), 5);
    EXPECT_EQ(grouped()["u1"], 5);

    ASSERT_TRUE(table_->setTheMsgAndBeforeToReaded(3, "u1"));
    EXPECT_EQ(unread("u1"), 2);
    EXPECT_EQ(unread("u2"), 1);
    EXPECT_EQ(grouped()["u1"], 2);

    inWrite([&](TqDBConnection& db) { ASSERT_TRUE(table_->removeMessageDB(db, 5, kDomain)); });
    EXPECT_EQ(unread("u1"), 1);
    EXPECT_EQ(grouped()["u1"], 1);

    ASSERT_TRUE(table_->removeMessageByDialogId("u1"));
    EXPECT_EQ(table_->getUnreadMessageCountDict().count("u1"), 0u);
    EXPECT_EQ(table_->getUnreadMessageCountByDialogId("u1"), 0);
    // The conversation's row stays until its own removal.
    EXPECT_TRUE(row("u1"));
}

}  // namespace
