/*
 * Runs the group and message searchers against a real store opened for a test account. Tests fill
 * the store through addGroup and addText, search through searchOnce, which insists on a single,
 * asynchronous answer on the main thread, and then check the hits, the highlight ranges and the
 * paging values. Groups come back whole whatever page is asked for, while messages come in pages
 * continued from nextStart. The last test runs both searchers together through a search task built
 * from the standard factory table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Business/Searcher/MessageFTS.h"
#include "Business/Searcher/TqFTSGroup.h"
#include "Business/Searcher/TqSearchTask.h"
#include "Business/Searcher/TqSearcherFactories.h"
#include "Business/TqBusinessFixture.h"
#include "TqDB/Conversation/TqDBConversation.h"
#include "TqDB/Group/TqDBGroup.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"

namespace {

// The account, the stored messages and the default search all use this domain. A search finds the
// store through it, so they have to agree.
constexpr const char* kLocalSearchDomain = "local-search.example";

// The group and message searchers over a store in the test's home.
class TqGroupMessageSearchersTest : public TqBusinessTest {
protected:
    void SetUp() override {
        TqBusinessTest::SetUp();
        makeManager();
        org_ = onlineAccount(kLocalSearchDomain);
        store_ = openStore(org_);
        ASSERT_TRUE(store_);
        // Only a borrowed pointer: platMgr_ keeps the ownership and must outlive the searchers
        // that are given services_.
        services_.platMgr = platMgr_.get();
    }

    // The one answer of a search, checked to come once and on the main
    // thread, after the call returned.
    TqFTSAnswer searchOnce(FTSProtocol& searcher, const std::string& keyword, std::int64_t start,
                           std::int64_t count, std::optional<std::string> dialogId = std::nullopt,
                           const std::string& domain = kLocalSearchDomain) {
        // The callback writes to these locals by reference, which works because settle() runs
        // before the function returns.
        std::vector<TqFTSAnswer> answers;
        int offMain = 0;
        searcher.search(keyword, start, count, std::move(dialogId), domain,
                        [&](TqFTSAnswer answer) {
                            offMain += TqTestMainLoop::shared().isCurrent() ? 0 : 1;
                            answers.push_back(std::move(answer));
                        });
        EXPECT_TRUE(answers.empty()) << "answered before the store was read";
        settle();
        EXPECT_EQ(answers.size(), 1u);
        EXPECT_EQ(offMain, 0);
        // ASSERT macros need a function returning void, so the empty case is handled by hand to
        // keep answers[0] from being read when nothing arrived.
        if (answers.empty()) {
            return {};
        }
        EXPECT_EQ(answers[0].code, 0);
        EXPECT_FALSE(answers[0].text);
        return answers[0];
    }

    void addGroup(const std::string& dialogId, const std::string& name, std::int32_t mode = 3) {
        TqModelGroup group;
        group.dialogId = dialogId;
        group.name = name;
        group.photoResId = "photo-" + dialogId;
        // The mode decides the dialogType of a hit: 2 gives 1, and the default of 3 gives 0, as
        // the first test checks.
        group.mode = mode;
        ASSERT_TRUE(store_->dbWithClass<TqDBGroup>()->addGroup(group));
    }
    // A text message of the dialog, stored with its conversation row.
    void addText(const std::string& dialogId, std::uint64_t serverId, const std::string& text) {
        TqModelUserMessage m;
        m.dialogId = dialogId;
        m.serverId = serverId;
        // Send times rise by 1000 with each server id, so a higher id is also a newer message. The
        // expected order of hits relies on this.
        m.sendTime = 1700000000000 + serverId * 1000;
        m.message = text;
        m.recordDomain = kLocalSearchDomain;
        m.messageType = 1;
        m.direction = TqDBUserMessage::kIncoming;
        m.sender = "peer";
        auto* messages = store_->dbWithClass<TqDBUserMessage>();
        auto* conversations = store_->dbWithClass<TqDBConversation>();
        // The message and its conversation row are written on one connection in one transaction.
        // Message hits carry their conversation as second origin, so a message stored alone would
        // not be enough for the paging test.
        ASSERT_TRUE(messages->inTransactionCatchException([&](TqDBConnection& db) {
            ASSERT_EQ(messages->insertMessageDB(db, m), TqDBUserMessage::StoreResult::kInserted);
            conversations->addConversationUserMessage(db, m);
        }));
    }

    static std::vector<std::uint64_t> serverIds(const TqFTSAnswer& answer) {
        std::vector<std::uint64_t> ids;
        for (const auto& hit : answer.hits) {
            const auto* message = hit.origin<TqModelUserMessage>();
            // The tests number messages from 1, so a 0 in the list shows a hit that doesn't carry
            // a message.
            ids.push_back(message ? message->serverId : 0);
        }
        return ids;
    }

    std::shared_ptr<LocalOrganization> org_;
    std::shared_ptr<TqPlatform> store_;
    TqSearchServices services_;
};

TEST_F(TqGroupMessageSearchersTest, AGroupFoundOnlyByItsPinyinInitialsCarriesItsRanges) {
    addGroup("qun-1", "产品研发群");
    addGroup("qun-2", "市场部", 2);
    addGroup("qun-3", "Design");
    auto searcher = std::make_shared<TqFTSGroup>(services_);
    EXPECT_EQ(searcher->searchType(), FTSProtocol::kGroups);
    EXPECT_FALSE(searcher->serverSupport());
    EXPECT_TRUE(searcher->localSupport());

    const TqFTSAnswer initials = searchOnce(*searcher, "yfq", -1, 3);
    EXPECT_EQ(initials.type, FTSProtocol::kGroups);
    ASSERT_EQ(initials.hits.size(), 1u);
    const TqFTSResultModel& hit = initials.hits[0];
    EXPECT_EQ(hit.dialogId, "qun-1");
    EXPECT_EQ(hit.title, "产品研发群");
    EXPECT_EQ(hit.photoResId, "photo-qun-1");
    EXPECT_FALSE(hit.extraInfo);
    EXPECT_EQ(hit.resultType, FTSProtocol::kGroups);
    EXPECT_EQ(hit.dialogType, 0);
    // Ranges are a start and a length in characters of the title, not in UTF-8 bytes: y, f and q
    // match the initials of 研, 发 and 群 at positions 2, 3 and 4. The first two characters are
    // skipped.
    EXPECT_EQ(hit.titleHighLightArray, (std::vector<TqTextRange>{{2, 1}, {3, 1}, {4, 1}}));
    EXPECT_FALSE(hit.extrainfoHighLightArray);
    EXPECT_FALSE(hit.anotherOriginData.has_value());
    ASSERT_TRUE(hit.origin<TqModelGroup>());
    EXPECT_EQ(hit.origin<TqModelGroup>()->name, "产品研发群");

    // A broadcast group leads to a conversation of type 1.
    const TqFTSAnswer broadcast = searchOnce(*searcher, "sc", 0, 10);
    // The initials s and c select 市场 at positions 0 and 1; the keyword needn't reach the end of
    // the name.
    ASSERT_EQ(broadcast.hits.size(), 1u);
    EXPECT_EQ(broadcast.hits[0].dialogType, 1);
    EXPECT_EQ(broadcast.hits[0].titleHighLightArray, (std::vector<TqTextRange>{{0, 1}, {1, 1}}));
}

TEST_F(TqGroupMessageSearchersTest, AGroupSearchAnswersEveryMatchWhateverStartAndCount) {
    for (int i = 0; i < 5; ++i) {
        addGroup("qun-" + std::to_string(i), "项目组" + std::to_string(i));
    }
    addGroup("qun-other", "市场部");
    auto searcher = std::make_shared<TqFTSGroup>(services_);
    struct Case {
        std::int64_t start;
        std::int64_t count;
    };
    // These cover the start of a fresh search, a page smaller than the result, a start inside it,
    // and a start beyond it with a count of zero.
    for (const Case c : {Case{-1, 3}, Case{0, 1}, Case{4, 30}, Case{100, 0}}) {
        SCOPED_TRACE(std::to_string(c.start) + "/" + std::to_string(c.count));
        // The dialog id given belongs to a group whose name doesn't match. If the id limited the
        // search, the result would be empty instead of five hits.
        const TqFTSAnswer answer = searchOnce(*searcher, "xm", c.start, c.count, "qun-other");
        EXPECT_EQ(answer.hits.size(), 5u);
        EXPECT_EQ(answer.nextStart, 5);
        EXPECT_FALSE(answer.hasMore);
    }
    const TqFTSAnswer none = searchOnce(*searcher, "zzz", 0, 10);
    EXPECT_TRUE(none.hits.empty());
    EXPECT_EQ(none.nextStart, 0);
    EXPECT_FALSE(none.hasMore);
}

TEST_F(TqGroupMessageSearchersTest, ADomainWithoutAStoreAnswersNoHits) {
    // The data is stored under the account's own domain, so the empty answers below are due to the
    // domain asked for and not to an empty store.
    addGroup("qun-1", "项目组");
    addText("qun-1", 1, "项目 report");
    auto groups = std::make_shared<TqFTSGroup>(services_);
    auto messages = std::make_shared<MessageFTS>(services_);
    for (const std::string domain : {"nowhere.example", ""}) {
        SCOPED_TRACE(domain);
        const TqFTSAnswer group = searchOnce(*groups, "xm", 0, 10, std::nullopt, domain);
        EXPECT_TRUE(group.hits.empty());
        EXPECT_EQ(group.type, FTSProtocol::kGroups);
        EXPECT_EQ(group.nextStart, 0);
        EXPECT_FALSE(group.hasMore);
        // Without a store the message searcher hands back the start it was given, here 7, so a
        // caller's position isn't lost. The group searcher above answers 0.
        const TqFTSAnswer message = searchOnce(*messages, "report", 7, 10, std::nullopt, domain);
        EXPECT_TRUE(message.hits.empty());
        EXPECT_EQ(message.type, FTSProtocol::kMessages);
        EXPECT_EQ(message.nextStart, 7);
        EXPECT_FALSE(message.hasMore);
        // A start of -1 means from the beginning and is reported as 0, not passed back as it came.
        const TqFTSAnswer first = searchOnce(*messages, "report", -1, 10, std::nullopt, domain);
        EXPECT_EQ(first.nextStart, 0);
    }
}

TEST_F(TqGroupMessageSearchersTest, MessagesComeInPagesFromTheNextStartUntilAnEmptyOne) {
    // 33 hits in two conversations, one text without the word.
    for (std::uint64_t id = 1; id <= 33; ++id) {
        // Even ids go to qun-a and odd ones to u-b, 16 and 17 messages, so the pages have to mix
        // two conversations.
        addText(id % 2 == 0 ? "qun-a" : "u-b", id, "budget review " + std::to_string(id));
    }
    addText("qun-a", 40, "nothing to see");
    auto searcher = std::make_shared<MessageFTS>(services_);
    EXPECT_EQ(searcher->searchType(), FTSProtocol::kMessages);
    EXPECT_FALSE(searcher->serverSupport());
    EXPECT_TRUE(searcher->localSupport());

    // The first page takes 3 of the 33 hits, which leaves exactly 30 for the next one.
    const TqFTSAnswer first = searchOnce(*searcher, "budget", -1, 3);
    EXPECT_EQ(first.type, FTSProtocol::kMessages);
    ASSERT_EQ(first.hits.size(), 3u);
    EXPECT_EQ(first.nextStart, 3);
    EXPECT_TRUE(first.hasMore);
    for (const auto& hit : first.hits) {
        EXPECT_EQ(hit.resultType, FTSProtocol::kMessages);
        ASSERT_TRUE(hit.origin<TqModelUserMessage>());
        ASSERT_TRUE(hit.anotherOrigin<TqModelConversation>());
        // Both origins and the hit itself must name the same dialog, or a hit would open a
        // conversation that its message isn't in.
        EXPECT_EQ(hit.dialogId, hit.origin<TqModelUserMessage>()->dialogId);
        EXPECT_EQ(hit.anotherOrigin<TqModelConversation>()->dialogId, hit.dialogId);
        ASSERT_TRUE(hit.extrainfoHighLightArray);
        EXPECT_FALSE(hit.extrainfoHighLightArray->empty());
    }
    // The next page goes on from there; 30 fill it exactly.
    const TqFTSAnswer second = searchOnce(*searcher, "budget", first.nextStart, 30);
    ASSERT_EQ(second.hits.size(), 30u);
    EXPECT_EQ(second.nextStart, 33);
    // hasMore is judged by whether the page came back full, 30 of 30, not by looking for a 34th
    // hit. A caller learns of the end from the next page.
    EXPECT_TRUE(second.hasMore) << "an exactly full page may be followed by more";
    std::vector<std::uint64_t> all = serverIds(first);
    for (const auto id : serverIds(second)) {
        EXPECT_EQ(std::count(all.begin(), all.end(), id), 0) << id << " listed twice";
        all.push_back(id);
    }
    std::sort(all.begin(), all.end());
    // There are 3 + 30 = 33 ids, none repeated, with 1 the smallest and 33 the largest, so every
    // message was listed exactly once.
    EXPECT_EQ(all.front(), 1u);
    EXPECT_EQ(all.back(), 33u);
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());

    const TqFTSAnswer last = searchOnce(*searcher, "budget", second.nextStart, 30);
    EXPECT_TRUE(last.hits.empty());
    // An empty page leaves the position where it was, at 33, and is what finally clears hasMore.
    EXPECT_EQ(last.nextStart, 33);
    EXPECT_FALSE(last.hasMore);
}

TEST_F(TqGroupMessageSearchersTest, ADialogIdLimitsTheMessagesToItsConversation) {
    addText("qun-a", 1, "release notes");
    addText("u-b", 2, "release party");
    addText("qun-a", 3, "the release is out");
    auto searcher = std::make_shared<MessageFTS>(services_);
    const TqFTSAnswer limited = searchOnce(*searcher, "release", -1, 10, "qun-a");
    // Newest first: message 3 was sent after message 1, and message 2 belongs to the other
    // conversation.
    EXPECT_EQ(serverIds(limited), (std::vector<std::uint64_t>{3, 1}));
    for (const auto& hit : limited.hits) {
        EXPECT_EQ(hit.dialogId, "qun-a");
    }
    EXPECT_EQ(limited.nextStart, 2);
    // Two hits fall short of the 10 asked for, so no further page is announced.
    EXPECT_FALSE(limited.hasMore);
    // An empty dialog id searches every conversation.
    EXPECT_EQ(searchOnce(*searcher, "release", -1, 10, std::string()).hits.size(), 3u);
}

TEST_F(TqGroupMessageSearchersTest, TheApplicationsTableMakesBothAndATaskFindsAGroupAndAMessage) {
    const TqSearcherFactories table = TqSearcherFactories::standard(services_);
    EXPECT_TRUE(std::dynamic_pointer_cast<TqFTSGroup>(table.make(FTSProtocol::kGroups)));
    EXPECT_TRUE(std::dynamic_pointer_cast<MessageFTS>(table.make(FTSProtocol::kMessages)));

    addGroup("qun-1", "周报小组");
    addText("u-b", 5, "周报 已提交");
    auto task = TqSearchTask::create(table);
    task->setKeyWords("周报");
    std::vector<TqSearchTask::Answer> answers;
    // The types are combined as bits, and each one gets its own answer. The callback is therefore
    // expected twice, and it is the last answer that must be marked finished.
    task->searchTextWithCount(
        20, FTSProtocol::kGroups | FTSProtocol::kMessages, std::nullopt, org_,
        [&answers](TqSearchTask::Answer answer) { answers.push_back(std::move(answer)); });
    settle();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(answers.back().finished);
    for (const auto& answer : answers) {
        ASSERT_EQ(answer.hits.size(), 1u);
        // The two answers may come in either order, so they are told apart by their type and not
        // by their position.
        if (answer.type == FTSProtocol::kGroups) {
            EXPECT_EQ(answer.hits[0].title, "周报小组");
        } else {
            EXPECT_EQ(answer.type, FTSProtocol::kMessages);
            EXPECT_EQ(answer.hits[0].dialogId, "u-b");
        }
    }
    EXPECT_EQ(task->nextStartForType(FTSProtocol::kGroups), -1) << "the groups came whole";
    // The single message hit is less than the 20 asked for, so this type has no next page either.
    EXPECT_EQ(task->nextStartForType(FTSProtocol::kMessages), -1);
}

}  // namespace
