/*
 * Tests message search from the typed keywords to the page of hits, on a database filled through
 * the message and conversation tables. An empty dialog id searches across conversations: dialogs
 * without a row are left out, the order is rank and then time, and a hit carries a marked snippet
 * and its conversation. A given dialog id searches that dialog by time alone and returns the whole
 * text with its first match. The tests hold both modes to the same rules for paging, searchable
 * messages and keyword quoting.
 */
#include "TqDB/FTS/TqUserMessageFTS.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "TqDB/Conversation/TqDBConversationFixture.h"

namespace {

const std::string kM(1, TqDBFTSUniversal::kMarker);

class TqUserMessageFTSTest : public TqDBConversationFixture {
protected:
    // A searchable message of the dialog, stored; the dialog gets a row.
    TqModelUserMessage add(const std::string& dialogId, std::uint64_t serverId,
                           const std::string& text, std::uint64_t sendTime) {
        auto m = message(dialogId, serverId, text, sendTime);
        return addMessage(std::move(m));
    }

    TqModelUserMessage addMessage(TqModelUserMessage m) {
        // Both steps matter: the first stores the message, the second gives its dialog the row
        // without which a search across conversations does not find it.
        inWrite([&](TqDBConnection& db) {
            ASSERT_EQ(table_->insertMessageDB(db, m), TqDBUserMessage::StoreResult::kInserted);
            conversations_->addConversationUserMessage(db, m);
        });
        return m;
    }

    std::vector<OriFTSResultModel> search(const std::string& keywords, std::int64_t size = 50,
                                          std::int64_t offset = 0,
                                          const std::string& dialogId = "") {
        auto hits = table_->getFTSByKeyWords(keywords, size, offset, dialogId);
        // A failed search has no value; it is reported here and goes on as an empty list, so the
        // caller's own checks still run.
        EXPECT_TRUE(hits.has_value()) << keywords;
        return hits.value_or(std::vector<OriFTSResultModel>{});
    }

    static const TqModelUserMessage& messageOf(const OriFTSResultModel& hit) {
        // The reference points into the hit and must not outlive it. any_cast throws if data holds
        // another type.
        return std::any_cast<const TqModelUserMessage&>(hit.data);
    }

    static std::vector<std::uint64_t> serverIds(const std::vector<OriFTSResultModel>& hits) {
        std::vector<std::uint64_t> ids;
        for (const auto& hit : hits) {
            ids.push_back(messageOf(hit).serverId);
        }
        return ids;
    }

    // Every page of the search, in order, until a short one.
    std::vector<std::vector<std::uint64_t>> pages(const std::string& keywords, std::int64_t size,
                                                  const std::string& dialogId = "") {
        std::vector<std::vector<std::uint64_t>> all;
        // size must be above 0, since no page can be shorter than 0. A full last page costs one
        // more search: 7 hits in threes give 3, 3 and 1, but 3 hits give 3 and then an empty page.
        for (std::int64_t offset = 0;; offset += size) {
            all.push_back(serverIds(search(keywords, size, offset, dialogId)));
            if (all.back().size() < static_cast<std::size_t>(size)) {
                return all;
            }
        }
    }
};

TEST_F(TqUserMessageFTSTest, WithinAConversationTheNewestComeFirstEachWholeWithItsFirstMatch) {
    add("u1", 1, "the release is ready", 100);
    add("u1", 2, "please review the 版本 before the release", 300);
    add("u1", 3, "nothing to see", 400);
    add("u1", 4, "我们明天发布新版本，明天见", 200);
    add("u2", 5, "release elsewhere", 500);

    const auto hits = search("release", 50, 0, "u1");
    ASSERT_EQ(serverIds(hits), (std::vector<std::uint64_t>{2, 1}));
    EXPECT_EQ(hits[0].snippetString, "please review the 版本 before the release");
    EXPECT_EQ(hits[0].hitString, "please review the 版本 before the release");
    // "版本" counts two units: the range is in the whole text's UTF-16 units.
    EXPECT_EQ(hits[0].highLightRanges, (std::vector<TqTextRange>{{32, 7}}));
    EXPECT_EQ(hits[1].highLightRanges, (std::vector<TqTextRange>{{4, 7}}));
    EXPECT_FALSE(hits[0].anotherData.has_value());

    // Chinese words, found by the start of a word as typed; the first
    // occurrence is the range even where a later one was marked.
    const auto chinese = search("明天", 50, 0, "u1");
    ASSERT_EQ(serverIds(chinese), (std::vector<std::uint64_t>{4}));
    EXPECT_EQ(chinese[0].snippetString, "我们明天发布新版本，明天见");
    EXPECT_EQ(chinese[0].highLightRanges, (std::vector<TqTextRange>{{2, 2}}));
}

TEST_F(TqUserMessageFTSTest, AcrossConversationsEachHitCarriesItsSnippetRangesAndConversation) {
    auto dialog = userDialog("u1", TqModelConversation::kSinglePerson, "Li Lei");
    dialog.displayRule = "the dialog's rule";
    inWrite([&](TqDBConnection& db) {
        ASSERT_TRUE(conversations_->addConversationUserDialog(db, dialog));
    });
    auto m = message("u1", 1, "budget\nfor 项目 budget", 100);
    // The message and its dialog both have a displayRule; with different texts the checks below
    // notice one read in place of the other.
    m.displayRule = "the message's rule";
    addMessage(m);
    add("u2", 2, "no match here", 200);
    // A message whose dialog has no row is not found across conversations.
    stored(message("orphan", 3, "budget without a conversation", 300));

    const auto hits = search("budget");
    ASSERT_EQ(hits.size(), 1u);
    const auto& hit = hits[0];
    EXPECT_EQ(messageOf(hit).message, "budget\nfor 项目 budget");
    EXPECT_EQ(messageOf(hit).displayRule, "the message's rule");
    EXPECT_EQ(hit.hitString, "budget\nfor 项目 budget");
    // Line breaks shown as spaces; each marked word has its range.
    const std::string snippet = kM + "budget" + kM + " for 项目 " + kM + "budget" + kM;
    EXPECT_EQ(hit.snippetString, snippet);
    // The ranges include the opening marker: the pairs stand at 0 and 7 and at 16 and 23, so both
    // lengths are 7.
    EXPECT_EQ(hit.highLightRanges, (std::vector<TqTextRange>{{0, 7}, {16, 7}}));
    const auto& conversation = std::any_cast<const TqModelConversation&>(hit.anotherData);
    EXPECT_EQ(conversation.dialogId, "u1");
    EXPECT_EQ(conversation.name, "Li Lei");
    EXPECT_EQ(conversation.dialogType, TqModelConversation::kSinglePerson);
    EXPECT_EQ(conversation.displayRule, "the dialog's rule");

    // Within its own conversation the orphan is found.
    EXPECT_EQ(serverIds(search("budget", 50, 0, "orphan")), (std::vector<std::uint64_t>{3}));
}

TEST_F(TqUserMessageFTSTest, AcrossConversationsTheBetterRankedComeFirstThenTheNewest) {
    // The rank is a row's share of all the word's hits: two hits in a row
    // beat one, however old.
    add("u1", 1, "deploy today", 100);
    add("u1", 2, "deploy deploy now", 50);
    add("u2", 3, "deploy later", 300);
    add("u2", 4, "deploy again", 200);
    // deploy occurs 5 times in all. Message 2 has 2/5 and goes first although it is the oldest;
    // the other three have 1/5 each and follow by time: 300, 200, 100.
    EXPECT_EQ(serverIds(search("deploy")), (std::vector<std::uint64_t>{2, 3, 4, 1}));
}

TEST_F(TqUserMessageFTSTest, PagesAreFullWhileEnoughSearchableMessagesMatch) {
    // The newest matches cannot be searched; a page cut before the rule
    // would come back short.
    std::uint64_t id = 1;
    // Adds a message that matches the keyword but breaks the searchability rule in the one way
    // change applies. The five times, 10'001 to 10'005, are later than the searchable ones, 1006
    // to 1012.
    const auto unsearchable = [&](auto change) {
        auto m = message("u1", id, "meeting moved", 10'000 + id);
        change(m);
        ++id;
        addMessage(m);
    };
    unsearchable([](TqModelUserMessage& m) { m.sender = "system"; });
    unsearchable([](TqModelUserMessage& m) { m.sendingState = 1; });
    unsearchable([](TqModelUserMessage& m) { m.sendingState = -2; });
    unsearchable([](TqModelUserMessage& m) { m.sendingState = TqDBUserMessage::kDraftState; });
    unsearchable([](TqModelUserMessage& m) { m.messageType = 3; });
    std::set<std::uint64_t> searchable;
    for (int i = 0; i < 7; ++i, ++id) {
        add(i % 2 ? "u1" : "u2", id, "meeting at ten", 1000 + id);
        searchable.insert(id);
    }

    for (const std::string dialogId : {"", "u1"}) {
        SCOPED_TRACE(dialogId.empty() ? "across" : "within");
        const auto all = pages("meeting", 3, dialogId);
        // Odd values of i go to u1, so 3 of the 7 searchable messages are there and 4 in u2.
        const std::size_t expected = dialogId.empty() ? 7 : 3;
        std::vector<std::uint64_t> seen;
        for (std::size_t i = 0; i + 1 < all.size(); ++i) {
            EXPECT_EQ(all[i].size(), 3u);
        }
        for (const auto& page : all) {
            seen.insert(seen.end(), page.begin(), page.end());
        }
        EXPECT_EQ(seen.size(), expected);
        // The set drops repeated ids, so an equal count means that no message came back on two
        // pages.
        EXPECT_EQ(std::set<std::uint64_t>(seen.begin(), seen.end()).size(), expected);
        for (const auto found : seen) {
            EXPECT_TRUE(searchable.count(found)) << found;
        }
    }
}

// Pages of a generated history against the order the search promises,
// worked out apart: every hit in the engine's rank order (within a
// conversation by time alone), then the newest, then the later row,
// filtered here by the searchability rule and, across conversations, by
// the dialog's row. Words of very different frequency, repeated in a
// message or combined, give rank groups small and large, so both ways of
// searching a group run, and deep pages skip whole groups.
TEST_F(TqUserMessageFTSTest, EveryPageIsTheSliceOfTheWholeOrderedResult) {
    const std::vector<std::pair<std::string, int>> vocabulary = {
        {"alpha", 60},  {"beta", 30}, {"gamma", 10}, {"delta", 3},
        {"epsilon", 1}, {"项目", 20}, {"会议", 5},   {"filler", 40}};
    std::vector<int> weights;
    for (const auto& entry : vocabulary) {
        weights.push_back(entry.second);
    }
    // The seed is fixed, but the distribution's picks may differ between standard libraries. That
    // does no harm, as the expected pages are worked out from the same messages.
    std::mt19937 random(20240613);
    std::discrete_distribution<std::size_t> pickWord(weights.begin(), weights.end());
    const std::vector<std::string> dialogs = {"d0", "d1", "d2", "d3", "lost0", "lost1"};
    std::map<std::int64_t, TqModelUserMessage> byDocid;
    std::set<std::string> withRow;
    for (std::uint64_t id = 1; id <= 400; ++id) {
        std::string text;
        for (std::uint32_t n = 1 + random() % 8; n > 0; --n) {
            text += vocabulary[pickWord(random)].first + " ";
        }
        // 400 messages share 60 possible times, so many tie and the row id has to settle their
        // order.
        auto m = message(dialogs[random() % dialogs.size()], id, text, 1 + random() % 60);
        // Of the 20 rolls, 0 and 1 set a sending state other than 0, 2 the system sender and 3
        // message type 3, so about one message in five can't be searched. Roll 4 gives type 2,
        // which can.
        const auto roll = random() % 20;
        m.sendingState = roll == 0 ? 1 : roll == 1 ? -2 : 0;
        if (roll == 2) {
            m.sender = "system";
        }
        m.messageType = roll == 3 ? 3 : roll == 4 ? 2 : 1;
        inWrite([&](TqDBConnection& db) {
            ASSERT_EQ(table_->insertMessageDB(db, m), TqDBUserMessage::StoreResult::kInserted);
            // The lost dialogs get no conversation row, so their messages can be found only by
            // searching within the dialog.
            if (!m.dialogId->starts_with("lost")) {
                conversations_->addConversationUserMessage(db, m);
                withRow.insert(*m.dialogId);
            }
            // Keyed by docid, because that is what the query in expected returns to find the
            // message again.
            byDocid[db.longForQuery("select messageDocid from userMessage where id=?", m.msgId)
                        .value_or(0)] = m;
        });
    }

    const auto expected = [&](const std::string& keywords, const std::string& dialogId) {
        std::vector<std::uint64_t> ids;
        const std::string order =
            dialogId.empty() ? "rank(matchinfo(FTS_userMessage), '', 1.0) desc, " : "";
        queue_->queryInDatabase([&](TqDBConnection& db) {
            auto rows = db.executeQuery(
                "select docid from FTS_userMessage cross join userMessage on docid = "
                "messageDocid where FTS_userMessage match ? order by " +
                    order + "sendTime desc, id desc",
                TqDBFTSUniversal::matchPattern(keywords));
            while (rows.next()) {
                const auto& m = byDocid.at(rows.longLongIntForColumnIndex(0));
                const bool inScope =
                    dialogId.empty() ? withRow.count(*m.dialogId) > 0 : m.dialogId == dialogId;
                // The rule is applied here in C++ and the query has no limit, so this list doesn't
                // depend on how the search filters rows or cuts its pages.
                if (inScope && TqUserMessageFTS::messageCanBeSearch(m)) {
                    ids.push_back(m.serverId);
                }
            }
        });
        return ids;
    };

    for (const std::string keywords : {"alpha", "beta", "gamma", "delta", "epsilon", "项目", "会议",
                                       "alpha beta", "项目 alph", "gam", "alpha 会议 beta"}) {
        for (const std::string dialogId : {"", "d1", "lost0"}) {
            SCOPED_TRACE(keywords + " in '" + dialogId + "'");
            const auto all = expected(keywords, dialogId);
            // 1000 is more than the 400 messages stored, so this one page is the whole result.
            EXPECT_EQ(serverIds(search(keywords, 1000, 0, dialogId)), all);
            for (const std::int64_t size : {1, 7, 50}) {
                // Pages of 7 and 50 follow each other without gaps, while pages of 1 are sampled
                // at every 13th offset. The end is included: an offset equal to the number of hits
                // must give an empty page.
                for (std::int64_t offset = 0; offset <= static_cast<std::int64_t>(all.size());
                     offset += size == 1 ? 13 : size) {
                    const auto from = all.begin() + offset;
                    // Cut at the end of the list: with 60 hits, the page of 50 at offset 50 holds
                    // 10.
                    const auto to = all.begin() + std::min<std::int64_t>(offset + size, all.size());
                    ASSERT_EQ(serverIds(search(keywords, size, offset, dialogId)),
                              std::vector<std::uint64_t>(from, to))
                        << "size " << size << ", offset " << offset;
                }
            }
        }
    }
    for (const auto& line : loggedErrors()) {
        EXPECT_FALSE(line.starts_with("searchingMessageFormDB")) << line;
    }
}

TEST_F(TqUserMessageFTSTest, TheStatementFindsExactlyTheMessagesThatCanBeSearched) {
    struct Case {
        const char* name;
        std::int32_t messageType;
        std::int32_t sendingState;
        std::optional<std::string> sender;
    };
    // Ids count the cases from 1. The sender check is exact, so "System" passes and "system" does
    // not. A missing sender passes too, which the statement must allow for: in SQL comparing null
    // with a text gives null, and a where clause drops such a row.
    const Case cases[] = {
        {"single chat", 1, 0, "peer"},     {"group chat", 2, 0, "peer"},
        {"no sender", 1, 0, std::nullopt}, {"system", 2, 0, "system"},
        {"System", 1, 0, "System"},        {"sending", 1, 1, "peer"},
        {"failed", 1, -2, "peer"},         {"draft", 1, -1, "peer"},
        {"type 0", 0, 0, "peer"},          {"type 3", 3, 0, "peer"},
    };
    std::set<std::uint64_t> expected;
    std::uint64_t id = 1;
    for (const auto& c : cases) {
        auto m = message("u1", id, std::string("quarterly numbers: ") + c.name, 100 + id);
        m.messageType = c.messageType;
        m.sendingState = c.sendingState;
        m.sender = c.sender;
        addMessage(m);
        if (TqUserMessageFTS::messageCanBeSearch(m)) {
            expected.insert(id);
        }
        ++id;
    }
    // Fixed ids pin the C++ rule itself; otherwise the rule and the statement could change
    // together and still agree.
    EXPECT_EQ(expected, (std::set<std::uint64_t>{1, 2, 3, 5}));
    for (const std::string dialogId : {"", "u1"}) {
        const auto found = serverIds(search("quarterly", 50, 0, dialogId));
        EXPECT_EQ(std::set<std::uint64_t>(found.begin(), found.end()), expected);
    }
}

TEST_F(TqUserMessageFTSTest, KeywordsAreWordsNeverQuerySyntax) {
    add("u1", 1, "order the pizza", 100);
    add("u1", 2, "pizza near the office", 200);
    add("u1", 3, "don't forget the pizza", 300);
    add("u1", 4, "(draft) notes", 400);
    add("u1", 5, "unrelated text", 500);

    struct Case {
        const char* typed;
        std::vector<std::uint64_t> found;
    };
    // As an operator, OR would make "pizza OR unrelated" find four messages; as words all three
    // are required and no text has them. OR alone is a prefix and finds order. "NEAR/2" needs a
    // word starting with 2, and "piz*za" the whole word piz.
    const Case cases[] = {
        // Operators are words like any other (the last a prefix)...
        {"OR", {1}},
        {"pizza OR unrelated", {}},
        {"NEAR", {2}},
        {"pizza NEAR office", {2}},
        {"pizza NEAR/2 office", {}},
        {"-pizza", {3, 2, 1}},
        {"pizza -near", {2}},
        {"don't", {3}},
        {"don't forget", {3}},
        {"(draft", {4}},
        {"draft)", {4}},
        {"\"pizza", {3, 2, 1}},
        {"piz*za", {}},
        // ... and operators alone find nothing.
        {"*", {}},
        {"\"", {}},
        {"\"\"", {}},
        {"( ) \" * -", {}},
        {"'", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        for (const std::string dialogId : {"", "u1"}) {
            // Across conversations equal ranks come newest first, as within.
            EXPECT_EQ(serverIds(search(c.typed, 50, 0, dialogId)), c.found);
        }
    }
    // gtest evaluates the streamed text only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(loggedErrors().empty()) << loggedErrors().front();
    // Empty keywords are no search at all.
    EXPECT_FALSE(table_->getFTSByKeyWords("", 50, 0, ""));
}

TEST_F(TqUserMessageFTSTest, AMentionKeepsItsAtSignAndACutSnippetGetsNone) {
    add("u1", 1, "@Alice please review the plan", 100);
    add("u1", 2, "@Alice one two three four five six seven eight nine budget", 200);
    // The store's words keep a mention's "@".
    const auto hits = search("@alice");
    // Both texts hold the mention once, so their ranks are equal and the newer message 2 comes
    // first.
    ASSERT_EQ(serverIds(hits), (std::vector<std::uint64_t>{2, 1}));
    EXPECT_EQ(hits[1].snippetString, kM + "@Alice" + kM + " please review the plan");
    // 7 here and 6 below for the same mention: this range counts the opening marker, and the full
    // text has none.
    EXPECT_EQ(hits[1].highLightRanges, (std::vector<TqTextRange>{{0, 7}}));

    const auto within = search("@alice", 50, 0, "u1");
    ASSERT_EQ(within.size(), 2u);
    EXPECT_EQ(within[1].snippetString, "@Alice please review the plan");
    EXPECT_EQ(within[1].highLightRanges, (std::vector<TqTextRange>{{0, 6}}));

    // A snippet that leaves the mention out starts with its ellipsis.
    const auto cut = search("budget");
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].snippetString, "...six seven eight nine " + kM + "budget" + kM);
}

TEST_F(TqUserMessageFTSTest, TheFullTextRangeIsTheFirstOccurrenceOfTheFirstMarkedText) {
    struct Case {
        const char* text;
        std::string snippet;
        std::vector<TqTextRange> expected;
    };
    // The text between the first two markers is looked up in the message, case included: "Fox" is
    // found at 9, past the fox at 2, while a marked "fox" gives 2. The emoji counts two units, so
    // the fox after it starts at 3. Without a pair of markers, or when the message lacks the
    // marked text, there is no range.
    const Case cases[] = {
        {"a fox, a Fox", "a fox, a " + kM + "Fox" + kM, {{9, 3}}},
        {"a fox, a fox", "..." + kM + "fox" + kM + ", a " + kM + "fox" + kM, {{2, 3}}},
        {"😀 fox", "😀 " + kM + "fox" + kM, {{3, 3}}},
        {"no marker", "no marker", {}},
        {"one marker", kM + "one marker", {}},
        {"elsewhere", kM + "gone" + kM, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TqUserMessageFTS::getFullMsg(c.text, c.snippet), c.expected) << c.text;
    }
}

}  // namespace
