/*
 * Runs the contact, attachment, public account and document searchers against a real store and a
 * scripted server, and checks the hits, highlights and paging they report. Local searches read
 * chats and files the test has stored; server searches go out through the fake transport and wait
 * until the test answers the request; document searches fetch from scripted URLs. Helpers collect
 * the answers and check that they come once and on the main thread. Highlights are pairs of offset
 * and length, and a start of -1 asks for the first page.
 */
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Business/Document/TqDocumentBus.h"
#include "Business/Searcher/ContactFTS.h"
#include "Business/Searcher/TqFTSAttachment.h"
#include "Business/Searcher/TqFTSDocument.h"
#include "Business/Searcher/TqFTSGonghao.h"
#include "Business/TqBusinessFixture.h"
#include "Business/TqScriptedResourceService.h"
#include "TqDB/Conversation/TqDBConversation.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqProtocol/Document/TqModelFileStruct.h"
#include "TqProtocol/TqServicesRegistration.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/ObjectFastJson.h"

namespace {

using json = nlohmann::ordered_json;

constexpr const char* kSearcherDomain = "search.example";
constexpr const char* kSearcherLibrary = "https://kb.search.example:8443";
constexpr std::int32_t kFullTextCommand = 25101;

// The searchers over the service layer on the fake hub (the server's
// full-text service answers when the test says), a store in the test's
// home and the document bus with its URL fetches scripted.
class TqSearchersTest : public TqBusinessTest {
protected:
    void SetUp() override {
        TqBusinessTest::SetUp();
        tqRegisterServices(*serviceManager_);
        resources_ = std::make_shared<TqScriptedResourceService>(transport_);
        serviceManager_->addService(resources_);
        makeManager();
        org_ = onlineAccount(kSearcherDomain);
        // The document searcher accepts addresses inside this library, so it has to be set before
        // a document search can send anything.
        org_->organization()->updateInfo(
            [](TqOrgServerInfo& info) { info.serverAttr.knowledgeBaseUrl = kSearcherLibrary; });
        store_ = openStore(org_);
        ASSERT_TRUE(store_);
        // These are borrowed pointers into the fixture, so a searcher built from them must not be
        // used after the manager is gone.
        services_.serviceManager = serviceManager_.get();
        services_.platMgr = platMgr_.get();
        services_.organizations = &manager_->organizationMgr();
        services_.documents = &manager_->documentBuz();
    }

    // Every answer of searches, each checked to come on the main thread.
    struct Heard {
        std::vector<TqFTSAnswer> answers;
        int offMain = 0;
    };
    // The callback refers to the collector, which therefore has to stay in scope until the search
    // has settled.
    static FTSProtocol::DataCallBack hear(Heard& heard) {
        return [&heard](TqFTSAnswer answer) {
            heard.offMain += TqTestMainLoop::shared().isCurrent() ? 0 : 1;
            heard.answers.push_back(std::move(answer));
        };
    }
    // One search, settled: its one answer.
    TqFTSAnswer searchOnce(FTSProtocol& searcher, const std::string& keyword, std::int64_t start,
                           std::int64_t count, std::optional<std::string> dialogId = std::nullopt,
                           const std::string& domain = kSearcherDomain) {
        // Exactly one answer is demanded, for failures too. Without any, an empty answer is
        // returned so that the caller's checks fail normally instead of reading past the end.
        Heard heard;
        searcher.search(keyword, start, count, std::move(dialogId), domain, hear(heard));
        settle();
        EXPECT_EQ(heard.answers.size(), 1u);
        EXPECT_EQ(heard.offMain, 0);
        return heard.answers.empty() ? TqFTSAnswer{} : heard.answers[0];
    }
    template <class Searcher>
    std::shared_ptr<Searcher> make() {
        return std::make_shared<Searcher>(services_);
    }

    void addChat(const std::string& dialogId, std::int32_t type, const std::string& name) {
        auto* table = store_->dbWithClass<TqDBConversation>();
        TqModelUserDialog dialog;
        dialog.dialogId = dialogId;
        dialog.dialogType = type;
        dialog.name = name;
        // The photo id is derived from the dialog id, so a test can work out what a hit should
        // carry: dialog "u-1" has the photo "photo-u-1".
        dialog.photoResId = "photo-" + dialogId;
        ASSERT_TRUE(table->inTransactionCatchException(
            [&](TqDBConnection& db) { table->addConversationUserDialog(db, dialog); }));
    }
    // The send time doubles as server id and as part of the resource id, so it should differ from
    // file to file. A larger one means a newer file.
    void addFile(const std::string& dialogId, const std::string& fileName, std::uint64_t sendTime) {
        TqModelUserMessage message;
        message.dialogId = dialogId;
        message.serverId = sendTime;
        message.sendTime = sendTime;
        message.contentType = TqModelUserMessage::kContentFile;
        message.attachmentResId = "res-" + std::to_string(sendTime);
        // The stored name includes the size: 2048 bytes turn "a_b.txt" into "a_b.txt, 2KB", which
        // is the form the hits show.
        message.attachmentName = CoreUtils::appendFileName(fileName, 2048);
        ASSERT_NE(store_->dbWithClass<TqDBUserMessage>()->addMedia(
                      message, TqDBUserMessage::kDocumentListing),
                  0);
    }

    // The full-text requests sent, their bodies.
    std::vector<json> fullTextRequests() const {
        std::vector<json> out;
        for (const auto& sent : transport_->sent()) {
            if (sent.package->getPtclModelType() == kFullTextCommand) {
                out.push_back(sent.body);
            }
        }
        return out;
    }
    std::size_t lastFullTextIndex() const {
        const auto sent = transport_->sent();
        // Walks back from the newest request. Testing before decrementing keeps the unsigned index
        // in range: three requests are read as 2, 1, 0, and an empty list is not entered.
        for (std::size_t i = sent.size(); i-- > 0;) {
            if (sent[i].package->getPtclModelType() == kFullTextCommand) {
                return i;
            }
        }
        ADD_FAILURE() << "no full-text request";
        return 0;
    }
    // A server search started from `start`, answered with `body`.
    TqFTSAnswer serverSearch(const std::string& keyword, std::int64_t start, const json& body) {
        // A new searcher for each call, so no state is carried from one server page to the next.
        auto searcher = make<ContactFTS>();
        Heard heard;
        searcher->search(keyword, start, 5, std::nullopt, kSearcherDomain, hear(heard));
        // The first settle lets the request go out, the second delivers the reply. The check in
        // between proves that no local answer came first, so callers need a keyword the store does
        // not match, or a start of 0.
        settle();
        EXPECT_TRUE(heard.answers.empty()) << "answered before the server";
        EXPECT_TRUE(transport_->answer(lastFullTextIndex(), body));
        settle();
        EXPECT_EQ(heard.answers.size(), 1u);
        EXPECT_EQ(heard.offMain, 0);
        return heard.answers.empty() ? TqFTSAnswer{} : heard.answers[0];
    }

    // Contacts and members name their fields differently, but the searcher maps both alike: either
    // unique id becomes the dialog id of the hit, and branchPath or path becomes its extra info.
    static json contact(const std::string& id, const std::string& name,
                        const std::string& branchPath = "") {
        return {{"id", 1}, {"contactUniId", id}, {"name", name}, {"branchPath", branchPath}};
    }
    static json member(const std::string& id, const std::string& name,
                       const std::string& path = "") {
        return {{"id", 2}, {"userUniId", id}, {"name", name}, {"path", path}};
    }
    static json block(std::int32_t type, std::int64_t nextStart, json records) {
        // The order of the entries matters: a braced list is evaluated from left to right, so the
        // size is read before the records are moved away.
        return {{"dataType", type},
                {"count", records.size()},
                {"nextStart", nextStart},
                {"resultList", std::move(records)}};
    }
    static std::vector<std::string> titles(const TqFTSAnswer& answer) {
        std::vector<std::string> out;
        for (const auto& hit : answer.hits) {
            out.push_back(hit.title.value_or("-"));
        }
        return out;
    }

    std::shared_ptr<TqScriptedResourceService> resources_;
    std::shared_ptr<LocalOrganization> org_;
    std::shared_ptr<TqPlatform> store_;
    TqSearchServices services_;
};

// The letter z stands for the pinyin initial of a name. Five of the six persons match (Zhang
// twice, Zhao, Zhou, Zheng), Li Na does not, and the count of 3 cuts the page short. The group's
// name starts with Zhang too, but a group is no contact.
TEST_F(TqSearchersTest, TheLocalPassAnswersStoredChatsBeforeTheCallReturnsAndAsksNoServer) {
    for (const char* name : {"张三", "张四", "李娜", "赵五", "周六", "郑七"}) {
        addChat(std::string("u-") + name, TqModelConversation::kSinglePerson, name);
    }
    addChat("group-z", TqModelConversation::kGroup, "张家群");
    auto searcher = make<ContactFTS>();
    Heard heard;
    searcher->search("z", -1, 3, std::nullopt, kSearcherDomain, hear(heard));
    ASSERT_EQ(heard.answers.size(), 1u) << "answered before the call returned";
    settle();
    ASSERT_EQ(heard.answers.size(), 1u);
    EXPECT_TRUE(fullTextRequests().empty());
    const TqFTSAnswer& answer = heard.answers[0];
    EXPECT_EQ(answer.type, FTSProtocol::kContacts);
    // The next start is 0 and not an offset into the local matches: passed to the next search, it
    // leads on to the server.
    EXPECT_EQ(answer.nextStart, 0);
    EXPECT_TRUE(answer.hasMore);
    EXPECT_EQ(answer.code, 0);
    ASSERT_EQ(answer.hits.size(), 3u);
    for (const auto& hit : answer.hits) {
        SCOPED_TRACE(hit.title.value_or("-"));
        EXPECT_NE(hit.title, "李娜");
        EXPECT_EQ(hit.dialogId, "u-" + hit.title.value_or(""));
        EXPECT_EQ(hit.photoResId, "photo-u-" + hit.title.value_or(""));
        EXPECT_EQ(hit.resultType, FTSProtocol::kContacts);
        EXPECT_EQ(hit.dialogType, TqModelConversation::kSinglePerson);
        // One typed letter highlights the one character whose pinyin it begins.
        EXPECT_EQ(hit.titleHighLightArray, (std::vector<TqTextRange>{{0, 1}}));
        ASSERT_TRUE(hit.origin<TqModelConversation>());
        EXPECT_EQ(hit.origin<TqModelConversation>()->dialogId, hit.dialogId);
    }
}

// The stored chat does not match, so the local pass finds nothing and the same search goes on to
// the server. The request still carries -1, not the 0 that a local page with hits would have
// handed on.
TEST_F(TqSearchersTest, AnEmptyLocalPassAsksTheServerOnceFromTheSameStart) {
    addChat("u-1", TqModelConversation::kSinglePerson, "张三");
    const TqFTSAnswer answer =
        serverSearch("李", -1,
                     {{"stateCode", 0},
                      {"searchResultList",
                       {block(1, 0, json::array()),
                        block(0, 1, json::array({member("u-2", "李娜", "研发部")}))}}});
    const auto requests = fullTextRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["keywords"], "李");
    // Block type 1 holds contacts and type 0 holds organization members.
    EXPECT_EQ(requests[0]["searchDataType"], json({1, 0}));
    EXPECT_EQ(requests[0]["start"], -1);
    EXPECT_EQ(requests[0]["count"], 30) << "a server page whatever the caller asked";
    ASSERT_EQ(answer.hits.size(), 1u);
    const TqFTSResultModel& hit = answer.hits[0];
    EXPECT_EQ(hit.dialogId, "u-2");
    EXPECT_EQ(hit.title, "李娜");
    EXPECT_EQ(hit.extraInfo, "研发部");
    EXPECT_EQ(hit.dialogType, TqModelConversation::kSinglePerson);
    EXPECT_EQ(hit.titleHighLightArray, (std::vector<TqTextRange>{{0, 1}}));
    // A keyword that does not occur gives an empty list, which differs from the absent list of a
    // search without a keyword.
    EXPECT_EQ(hit.extrainfoHighLightArray, std::vector<TqTextRange>{});
    ASSERT_TRUE(hit.origin<TqModelOrgMember>());
    EXPECT_EQ(hit.origin<TqModelOrgMember>()->name, "李娜");
}

TEST_F(TqSearchersTest, ServerPagesTakeEachPersonOnceAndTheLargestNextStart) {
    json contacts = json::array();
    json members = json::array();
    // The contacts are u0 to u9 and the members u7 to u26, so u7, u8 and u9 appear in both.
    for (int i = 0; i < 10; ++i) {
        contacts.push_back(contact("u" + std::to_string(i), "c" + std::to_string(i)));
    }
    // Three of the members are contacts too.
    for (int i = 7; i < 27; ++i) {
        members.push_back(member("u" + std::to_string(i), "m" + std::to_string(i)));
    }
    struct Case {
        const char* what;
        json blocks;
        std::size_t hits;
        std::int64_t nextStart;
        bool hasMore;
    };
    // The full page has 10 + 20 = 30 records, of which the three repeated ones are dropped,
    // leaving 27 hits, and it still reports more. The next start is the larger of the blocks'
    // values: 20 from 10 and 20, then 3 from 3 and 2. In the last case the block of another type
    // gives no hit, yet its 4 still wins over 1.
    const std::vector<Case> cases = {
        {"a full page", {block(1, 10, contacts), block(0, 20, members)}, 27, 20, true},
        {"a short page",
         {block(1, 3, json::array({contacts[0]})), block(0, 2, json::array())},
         1,
         3,
         false},
        {"no blocks", json::array(), 0, 0, false},
        // Rich messages are no person.
        {"another type",
         {block(5, 4, json::array({{{"title", "t"}}})), block(0, 1, json::array({members[0]}))},
         1,
         4,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto answer =
            serverSearch("x", 0, {{"stateCode", 0}, {"searchResultList", c.blocks}});
        EXPECT_EQ(answer.hits.size(), c.hits);
        EXPECT_EQ(answer.nextStart, c.nextStart);
        EXPECT_EQ(answer.hasMore, c.hasMore);
        EXPECT_EQ(answer.code, 0);
        EXPECT_EQ(answer.type, FTSProtocol::kContacts);
        EXPECT_EQ(fullTextRequests().back()["start"], 0);
    }
    const auto full =
        serverSearch("x", 0, {{"stateCode", 0}, {"searchResultList", cases[0].blocks}});
    ASSERT_EQ(full.hits.size(), 27u);
    // The contacts' own block first; a person met again later is left out.
    EXPECT_TRUE(full.hits[9].origin<TqModelContact>());
    // The repeated u9 keeps its contact record, and the member block then adds u10 first, as its
    // u7 to u9 have been met already.
    EXPECT_EQ(full.hits[9].dialogId, "u9");
    EXPECT_TRUE(full.hits[10].origin<TqModelOrgMember>());
    EXPECT_EQ(full.hits[10].dialogId, "u10");
}

TEST_F(TqSearchersTest, KeywordOccurrencesIgnoreCaseAndFollowOneAnother) {
    const auto answer = serverSearch(
        "ZHANG", 0,
        {{"stateCode", 0},
         {"searchResultList",
          {block(1, 1, json::array({contact("u1", "Zhang zhang", "研发-zhang组")})),
           block(0, 1, json::array({member("u1", "Zhang again"), member("u2", "Li", "zhAng")}))}}});
    // Three records give two hits, because the member u1 repeats the contact u1. Titles and extra
    // info are matched separately, so u2 is highlighted in its path alone.
    ASSERT_EQ(answer.hits.size(), 2u);
    EXPECT_EQ(answer.hits[0].titleHighLightArray, (std::vector<TqTextRange>{{0, 5}, {6, 5}}));
    EXPECT_EQ(answer.hits[0].extrainfoHighLightArray, (std::vector<TqTextRange>{{3, 5}}));
    EXPECT_EQ(answer.hits[1].titleHighLightArray, std::vector<TqTextRange>{});
    EXPECT_EQ(answer.hits[1].extrainfoHighLightArray, (std::vector<TqTextRange>{{0, 5}}));

    struct Case {
        const char* text;
        const char* keyword;
        std::vector<TqTextRange> ranges;
    };
    // Offsets count UTF-16 units, so an emoji takes two and the "Ab" after it starts at 2. The
    // search resumes behind each match, which gives 0 and 2 for "aa" in "aaaa", never 1. Case
    // folding goes beyond ASCII, and an empty keyword matches nowhere.
    for (const Case& c : std::vector<Case>{{"abcABCabc", "aBc", {{0, 3}, {3, 3}, {6, 3}}},
                                           {"aaaa", "aa", {{0, 2}, {2, 2}}},
                                           {"\U0001F600Ab\U0001F600ab", "AB", {{2, 2}, {6, 2}}},
                                           {"ÄRGER ärger", "ärger", {{0, 5}, {6, 5}}},
                                           {"abc", "", {}}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tq::ftsOccurrences(c.text, c.keyword), c.ranges);
    }

    // Nothing searched for: no highlights at all.
    FTSResultModel contacts;
    // Built without a request, since the conversion from server records to hits can be called
    // directly.
    contacts.dataType = FTSResultModel::kContact;
    contacts.contacts.push_back(tq::fromJson<TqModelContact>(contact("u1", "Zhang")));
    const auto hits = TqFTSResultModel::createWithServerFTSArray({contacts}, "");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_FALSE(hits[0].titleHighLightArray);
    EXPECT_FALSE(hits[0].extrainfoHighLightArray);
}

TEST_F(TqSearchersTest, ServerFailuresArePassedOnWithoutHits) {
    const auto refused = serverSearch(
        "x", 0, {{"stateCode", 9}, {"stateDesc", "服务繁忙"}, {"searchResultList", json::array()}});
    EXPECT_TRUE(refused.hits.empty());
    // The server's own state code and description reach the caller unchanged.
    EXPECT_EQ(refused.code, 9);
    EXPECT_EQ(refused.text, "服务繁忙");
    EXPECT_EQ(refused.nextStart, 0);
    EXPECT_FALSE(refused.hasMore);

    // No route to the organisation: -13 from the service, nothing sent.
    const auto before = transport_->sent().size();
    auto searcher = make<ContactFTS>();
    // This failure comes from the service and not from a reply, and must still arrive as a single
    // answer on the main thread.
    const auto unrouted = searchOnce(*searcher, "x", 0, 10, std::nullopt, "nowhere.example");
    EXPECT_EQ(unrouted.code, -13);
    EXPECT_TRUE(unrouted.hits.empty());
    EXPECT_FALSE(unrouted.hasMore);
    EXPECT_EQ(transport_->sent().size(), before);
}

// The names come in pairs that a pattern match would confuse: as wildcards, "50%" would also find
// "report 500.pdf" and "a_b" would find "axb.txt", while a backslash could be lost as an escape
// sign. The file in dialog-b matches "50%" as well and is kept out by the dialog alone.
TEST_F(TqSearchersTest, AttachmentsMatchTheirFileNamesLiterallyOnePageAtATime) {
    addFile("dialog-a", "report 50%.pdf", 1000);
    addFile("dialog-a", "report 500.pdf", 2000);
    addFile("dialog-a", "a_b.txt", 3000);
    addFile("dialog-a", "axb.txt", 4000);
    addFile("dialog-a", "C:\\dir.txt", 5000);
    addFile("dialog-a", "Cdir.txt", 6000);
    addFile("dialog-b", "report 50% b.pdf", 7000);
    auto searcher = make<TqFTSAttachment>();
    struct Case {
        const char* keyword;
        std::vector<std::string> names;
        std::vector<TqTextRange> ranges;
    };
    // The ranges are offsets into the name: "report " has seven characters, so "50%" starts at 7,
    // and the backslash in "C:\dir.txt" is at 2.
    for (const Case& c : std::vector<Case>{{"50%", {"report 50%.pdf, 2KB"}, {{7, 3}}},
                                           {"a_b", {"a_b.txt, 2KB"}, {{0, 3}}},
                                           {"\\", {"C:\\dir.txt, 2KB"}, {{2, 1}}}}) {
        SCOPED_TRACE(c.keyword);
        const auto answer = searchOnce(*searcher, c.keyword, -1, 50, "dialog-a");
        std::vector<std::string> names;
        for (const auto& hit : answer.hits) {
            ASSERT_TRUE(hit.origin<TqModelUserMessage>());
            names.push_back(hit.origin<TqModelUserMessage>()->attachmentName.value_or(""));
            EXPECT_EQ(hit.dialogId, "dialog-a");
            EXPECT_EQ(hit.dialogType, -2);
            EXPECT_EQ(hit.resultType, FTSProtocol::kAttachments);
            EXPECT_EQ(hit.extrainfoHighLightArray, c.ranges);
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(answer.nextStart, 1);
        EXPECT_FALSE(answer.hasMore);
    }
    // Pages from an offset, newest first; the next start is the page's
    // number of hits.
    const auto first = searchOnce(*searcher, "report", -1, 1, "dialog-a");
    ASSERT_EQ(first.hits.size(), 1u);
    EXPECT_EQ(first.hits[0].origin<TqModelUserMessage>()->attachmentName, "report 500.pdf, 2KB");
    // Offset 1 skips that file and leaves the one sent at 1000. The next start is again 1, the
    // size of this page, and not 1 + 1 = 2, so it is no running offset.
    const auto second = searchOnce(*searcher, "report", 1, 5, "dialog-a");
    ASSERT_EQ(second.hits.size(), 1u);
    EXPECT_EQ(second.hits[0].origin<TqModelUserMessage>()->attachmentName, "report 50%.pdf, 2KB");
    EXPECT_EQ(second.nextStart, 1);
    EXPECT_FALSE(second.hasMore);
}

TEST_F(TqSearchersTest, PublicAccountsAreTheStoredOnesWhoseNameMatches) {
    auto searcher = make<TqFTSGonghao>();
    const auto none = searchOnce(*searcher, "kj", 0, 10);
    EXPECT_TRUE(none.hits.empty());
    EXPECT_EQ(none.type, FTSProtocol::kPublicAccounts);
    EXPECT_EQ(none.nextStart, 0);
    EXPECT_FALSE(none.hasMore);
    EXPECT_EQ(none.code, 0);
    EXPECT_FALSE(none.text);
    // A domain without a store never fails.
    EXPECT_EQ(searchOnce(*searcher, "kj", 0, 10, std::nullopt, "nowhere.example").code, 0);

    // "kj" matches the pinyin initials of the first two characters in three of these names. The
    // third account does not match, and the last chat does but belongs to a person, so two remain.
    addChat("pa-1", TqModelConversation::kPublicAccount, "科技日报");
    addChat("pa-2", TqModelConversation::kPublicAccountOther, "科技周刊");
    addChat("pa-3", TqModelConversation::kPublicAccount, "体育新闻");
    addChat("u-1", TqModelConversation::kSinglePerson, "科技小王");
    const auto found = searchOnce(*searcher, "kj", -1, 1);
    ASSERT_EQ(found.hits.size(), 2u) << "start and count are not used";
    // Next start is the number of hits, although no further page follows.
    EXPECT_EQ(found.nextStart, 2);
    EXPECT_FALSE(found.hasMore);
    for (const auto& hit : found.hits) {
        SCOPED_TRACE(hit.title.value_or("-"));
        EXPECT_TRUE(hit.dialogId == "pa-1" || hit.dialogId == "pa-2");
        EXPECT_EQ(hit.dialogType, hit.dialogId == "pa-1" ? 3 : 4);
        EXPECT_EQ(hit.resultType, FTSProtocol::kPublicAccounts);
        EXPECT_EQ(hit.photoResId, "photo-" + hit.dialogId.value_or(""));
        // Each letter matches a character of its own, so there are two ranges of length 1 and not
        // one of length 2.
        EXPECT_EQ(hit.titleHighLightArray, (std::vector<TqTextRange>{{0, 1}, {1, 1}}));
        EXPECT_TRUE(hit.origin<TqModelConversation>());
    }
}

// For this searcher the domain argument carries the full address of the search, not the name of an
// organization.
TEST_F(TqSearchersTest, DocumentsComeFromTheLibrarysSearchAtTheGivenAddress) {
    const std::string searchUrl = std::string(kSearcherLibrary) + "/dms/api/tqclient/search.do";
    auto searcher = make<TqFTSDocument>();
    // The reply is chosen by the searchKey in the fetched URL, so the refusal below also proves
    // that the keyword was sent in it.
    resources_->responder = [](const std::string& url) {
        TqScriptedResourceService::Fetch fetch;
        if (url.find("searchKey=other") != std::string::npos) {
            fetch.object = json{{"response", {{"state", "NO_RIGHT"}, {"description", "无权搜索"}}}};
            return fetch;
        }
        fetch.object = json{{"response",
                             {{"state", "OK"},
                              {"id", "search"},
                              {"cells",
                               {{{"id", 11}, {"title", "季度报告.pdf"}, {"cellType", "file"}},
                                {{"id", 12}, {"title", "季度计划"}, {"cellType", "folder"}}}}}}};
        return fetch;
    };
    const auto found = searchOnce(*searcher, "季", -1, 50, searchUrl);
    EXPECT_EQ(found.code, 0);
    EXPECT_EQ(found.nextStart, 2);
    EXPECT_FALSE(found.hasMore);
    ASSERT_EQ(found.hits.size(), 2u);
    for (const auto& hit : found.hits) {
        EXPECT_EQ(hit.resultType, FTSProtocol::kDocuments);
        EXPECT_EQ(hit.dialogType, 0);
        // Document hits carry no title; whoever shows them has to read the file from the origin.
        // Folders are returned along with files.
        EXPECT_FALSE(hit.title);
    }
    ASSERT_TRUE(found.hits[1].origin<TqModelFile>());
    EXPECT_EQ(found.hits[1].origin<TqModelFile>()->fileId, 12);
    EXPECT_EQ(found.hits[1].origin<TqModelFile>()->cellType, "folder");

    const auto refused = searchOnce(*searcher, "other", -1, 50, searchUrl);
    EXPECT_TRUE(refused.hits.empty());
    // A state other than OK in the reply becomes the library's refusal code, with the server's
    // description as text.
    EXPECT_EQ(refused.code, TqLibraryReply::kRefused);
    EXPECT_EQ(refused.text, "无权搜索");
    EXPECT_EQ(refused.type, FTSProtocol::kDocuments);
    EXPECT_EQ(resources_->urls().size(), 2u);

    // An address outside the library gets neither the signature nor a request.
    const auto elsewhere = searchOnce(*searcher, "季", -1, 50, "https://elsewhere.example/s.do");
    EXPECT_TRUE(elsewhere.hits.empty());
    EXPECT_EQ(elsewhere.code, TqDocumentBus::kUnsupportedUrl);
    EXPECT_EQ(resources_->urls().size(), 2u);
}

TEST_F(TqSearchersTest, ASearchLetGoUnansweredStillAnswersOnceOnTheMainThread) {
    Heard heard;
    {
        // Copies share one pending answer, which falls due when the last of them is gone. One copy
        // travels into a block on the service queue, so that last release may happen off the main
        // thread, and the answer must still arrive on it, with code -13 and the type given here.
        const TqFTSCompletion done(FTSProtocol::kGroups, hear(heard));
        const TqFTSCompletion copy = done;
        TqQueue::dispatchOnServiceQueue([copy] {});
    }
    settle();
    ASSERT_EQ(heard.answers.size(), 1u);
    EXPECT_EQ(heard.offMain, 0);
    EXPECT_EQ(heard.answers[0].type, FTSProtocol::kGroups);
    EXPECT_EQ(heard.answers[0].code, -13);
    EXPECT_TRUE(heard.answers[0].hits.empty());

    // A second answer is dropped.
    Heard twice;
    const TqFTSCompletion done(FTSProtocol::kGroups, hear(twice));
    // The first call settles the answer for good: 7 is reported, and neither the second call nor
    // the destruction of `done` adds another.
    done.fail(7, "first");
    done.fail(8, "second");
    settle();
    ASSERT_EQ(twice.answers.size(), 1u);
    EXPECT_EQ(twice.answers[0].code, 7);
}

}  // namespace
