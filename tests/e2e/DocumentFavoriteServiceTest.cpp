/*
 * Sends document and favourite requests through logged-in clients and checks what the dev server
 * answers and keeps. A request hands a completion's callback to the service, and get() then yields
 * the answer, so the steps of a test run one after another. The fixture wraps the two listings,
 * which run from the newest down, and the tests call them around their changes to see the effect.
 * Expected counts build on the demo records and on earlier steps of the same test, so steps cannot
 * be moved freely. The last test also changes an organisation's settings over the server's control
 * interface.
 */
#include "TqProtocol/Document/TqReqDocument.h"
#include "TqProtocol/Favorite/TqModelUserMessageFavorite.h"
#include "TqProtocol/Favorite/TqReqFavorite.h"
#include "TqProtocol/UserMessage/TqReqUserMessage.h"
#include "e2e/TqE2eCompletion.h"
#include "e2e/TqE2eDemoUsers.h"
#include "e2e/TqE2eServiceClient.h"

namespace {

// My documents and the favourites over the real connections, with the dev
// server's demo documents (four of 张伟's in alpha) and favourites (five of
// 张伟's).
class DocumentFavoriteServiceTest : public TqServiceE2eTest {
protected:
    static std::shared_ptr<TqReqDocument> documents(TqE2eServiceClient& client) {
        return client.manager().findService<TqReqDocument>();
    }
    static std::shared_ptr<TqReqFavorite> favorites(TqE2eServiceClient& client) {
        return client.manager().findService<TqReqFavorite>();
    }
    // Lists documents with ids below before, the newest first. A before of 0 starts at the newest,
    // and a count of 0 sets no limit. A refusal is recorded as a failure but does not stop the
    // calling test.
    static std::vector<TqModelDocument> page(TqE2eServiceClient& client, std::int64_t before,
                                             std::int32_t count) {
        TqE2eCompletion<TqRespQueryPreDocuments> answer;
        documents(client)->queryPreDocuments(kAlpha, before, count, answer.callback());
        EXPECT_EQ(answer.get()->stateCode, 0);
        return answer.get()->documents;
    }
    // Asks for at most 20 favourites below the given id, with 0 for the newest. The test never
    // holds more than six, so one call shows them all.
    static std::vector<TqModelFavorite> older(TqE2eServiceClient& client, std::int64_t before) {
        TqE2eCompletion<TqRespQueryPreFavorite> answer;
        favorites(client)->queryHistotyFavorite(before, 20, kAlpha, answer.callback());
        EXPECT_EQ(answer.get()->stateCode, 0);
        return answer.get()->favorites;
    }
};

TEST_F(DocumentFavoriteServiceTest, ADocumentCreatedComesFirstAndPagesGoDown) {
    auto zhang = client(kZhang);
    const auto first = page(*zhang, 0, 0);
    ASSERT_EQ(first.size(), 4u) << "his own, of this organisation";
    EXPECT_EQ(first.front().documentName, "release-notes.txt");
    EXPECT_EQ(first.back().documentName, "项目计划书.pdf");

    TqE2eCompletion<TqRespCreateDocument> created;
    documents(*zhang)->createDocument(kAlpha, "res-upload-1", "设计稿.png", "image/png", "第一版",
                                      0, created.callback());
    ASSERT_EQ(created.get()->stateCode, 0) << created.get()->stateDesc.value_or("");
    ASSERT_TRUE(created.get()->document);
    const auto document = *created.get()->document;
    // Ids grow with time, which is what lets an id serve as the position between pages.
    EXPECT_GT(document.documentId, first.front().documentId);
    EXPECT_EQ(document.documentName, "设计稿.png");
    EXPECT_EQ(document.resourceId, "res-upload-1");
    EXPECT_EQ(document.descr, "第一版");
    EXPECT_EQ(document.recordDomain, kAlpha);

    // Two at a time from the newest, each page before the last one's end.
    std::vector<std::int64_t> seen;
    // With five documents the pages hold 2, 2 and 1, and the fourth request comes back empty and
    // ends the loop.
    for (std::int64_t before = 0;;) {
        const auto part = page(*zhang, before, 2);
        if (part.empty()) {
            break;
        }
        EXPECT_LE(part.size(), 2u);
        for (const auto& d : part) {
            seen.push_back(d.documentId);
        }
        // The last entry has the lowest id of its page and the next request leaves it out. If the
        // bound were included, that entry would come back for ever and the loop would not end.
        before = part.back().documentId;
    }
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen.front(), document.documentId);
    // Read backwards the ids must rise, so in the order received they fall from page to page.
    EXPECT_TRUE(std::is_sorted(seen.rbegin(), seen.rend()));

    TqE2eCompletion<TqRespSaveToMyDocuments> saved;
    documents(*zhang)->saveToMyDocuments(kAlpha, "res-7", "合同.pdf", saved.callback());
    ASSERT_EQ(saved.get()->stateCode, 0);
    // The call passes no MIME type, so the one in the answer has to be worked out along the way;
    // it fits the name's ending .pdf.
    EXPECT_EQ(saved.get()->document->mimeType, "application/pdf");

    // Another user sees none of them and cannot delete them.
    auto li = client(kLi);
    // The one document is from her own demo data.
    EXPECT_EQ(page(*li, 0, 0).size(), 1u);
    TqE2eCompletion<TqRespDeleteDocument> notHers;
    documents(*li)->deleteDocument(kAlpha, document.documentId, notHers.callback());
    // The refusal must leave the document in place, or the owner's own deletion below could not
    // succeed.
    EXPECT_EQ(notHers.get()->stateCode, 114);

    TqE2eCompletion<TqRespDeleteDocument> deleted;
    documents(*zhang)->deleteDocument(kAlpha, document.documentId, deleted.callback());
    EXPECT_EQ(deleted.get()->stateCode, 0);
    EXPECT_EQ(deleted.get()->documentId, document.documentId);
    // Four seeded, one created and one saved make six, less the one deleted.
    EXPECT_EQ(page(*zhang, 0, 0).size(), 5u) << "four and the saved one";
}

TEST_F(DocumentFavoriteServiceTest, AFavoriteAddedIsListedFirst) {
    auto zhang = client(kZhang);
    const auto seeded = older(*zhang, 0);
    ASSERT_EQ(seeded.size(), 5u);

    // A message of his to 李娜, kept as a favourite.
    auto message = TqModelUserMessage::createUserMessageDialogId("u20002@alpha.tuqora.test", 2);
    message.message = "周五的评审材料在这里";
    message.recordDomain = kAlpha;
    TqE2eCompletion<TqRespSendInstantMessage> sent;
    zhang->manager().findService<TqReqUserMessage>()->sendMessage(message, -1, kAlpha,
                                                                  sent.callback());
    ASSERT_EQ(sent.get()->stateCode, 0);
    // The favourite is made from the id the server gave the message, which exists only once the
    // send has been answered.
    const auto serverId = static_cast<std::int64_t>(sent.get()->userMessageId);
    // The second request is answered with 0 like the first but adds nothing: the list grows from
    // five to six, not to seven.
    for (int twice = 0; twice < 2; ++twice) {
        TqE2eCompletion<TqRespCreateFavorite> created;
        favorites(*zhang)->createFavorite(serverId, kAlpha, 0, kAlpha, created.callback());
        ASSERT_EQ(created.get()->stateCode, 0) << created.get()->stateDesc.value_or("");
    }

    const auto listed = older(*zhang, 0);
    ASSERT_EQ(listed.size(), 6u) << "kept once";
    const auto& kept = listed.front();
    EXPECT_GT(kept.favId, seeded.front().favId);
    EXPECT_EQ(kept.sourceId, serverId);
    EXPECT_EQ(kept.content, "周五的评审材料在这里");
    EXPECT_EQ(kept.authorName, "张伟");
    EXPECT_EQ(kept.sourceDomain, kAlpha);
    const auto view = createUserMessageFavorite(kept);
    EXPECT_EQ(view.message, "周五的评审材料在这里");
    EXPECT_EQ(view.serverId, static_cast<std::uint64_t>(serverId));

    // Newer than the newest seeded one: just it; older than it: the rest.
    TqE2eCompletion<TqRespQueryNewFavorite> newer;
    // Both directions leave out the id they are given: the newer query does not return the seeded
    // favourite, and the older one returns the other five of six.
    favorites(*zhang)->queryNewFavorite(seeded.front().favId, 10, kAlpha, newer.callback());
    ASSERT_EQ(newer.get()->favorites.size(), 1u);
    EXPECT_EQ(newer.get()->favorites[0].favId, kept.favId);
    EXPECT_EQ(older(*zhang, kept.favId).size(), 5u);

    // Not a member of the dialog: refused.
    auto wang = client(kWang);
    TqE2eCompletion<TqRespCreateFavorite> notHers;
    favorites(*wang)->createFavorite(serverId, kAlpha, 0, kAlpha, notHers.callback());
    EXPECT_EQ(notHers.get()->stateCode, 110);

    // The order matters: the first removal succeeds, the same id is then unknown and gives 115,
    // and 0 is turned down with 2 as no valid id.
    for (const auto& [id, code] : std::vector<std::pair<std::int64_t, std::int32_t>>{
             {kept.favId, 0}, {kept.favId, 115}, {0, 2}}) {
        TqE2eCompletion<TqRespRemoveFavorite> removed;
        favorites(*zhang)->removeFavorite(id, kAlpha, removed.callback());
        EXPECT_EQ(removed.get()->stateCode, code) << id;
    }
    EXPECT_EQ(older(*zhang, 0).size(), 5u);
}

}  // namespace

TEST_F(DocumentFavoriteServiceTest, CountZeroIsTheWholeListAndTheUploadLimitIsSet) {
    auto zhang = client(kZhang);
    // With the four seeded ones this makes 26, more than a page of 20, so a hidden limit of that
    // size would show when the count is 0.
    for (int i = 0; i < 22; ++i) {
        TqE2eCompletion<TqRespCreateDocument> created;
        documents(*zhang)->createDocument(kAlpha, "res-many-" + std::to_string(i),
                                          "第" + std::to_string(i) + "份.txt", "text/plain", "", 0,
                                          created.callback());
        ASSERT_EQ(created.get()->stateCode, 0);
    }
    EXPECT_EQ(page(*zhang, 0, 0).size(), 26u) << "the four seeded and the new ones";
    EXPECT_EQ(page(*zhang, 0, 20).size(), 20u);

    const auto set =
        server_.control("PUT", "/org-profile", {{"domain", kAlpha}, {"resourceMaxSize", 4096}});
    ASSERT_EQ(set.status, 200);
    // Guards against a list without alpha, for which the loop would pass without checking the new
    // limit.
    bool seen = false;
    const auto organisations = server_.control("GET", "/organisations").body["organisations"];
    for (const auto& org : organisations) {
        if (org["tuqoraDomain"] == kAlpha) {
            EXPECT_EQ(org["serverAttr"]["resourceMaxSize"], 4096);
            seen = true;
        } else {
            // The change is made for one organisation, so the others keep 100 * 1024 * 1024 =
            // 104857600.
            EXPECT_EQ(org["serverAttr"]["resourceMaxSize"], 100 * 1024 * 1024);
        }
    }
    EXPECT_TRUE(seen);
    // An unknown domain and, below, a request without the limit are both turned down with 400.
    EXPECT_EQ(
        server_.control("PUT", "/org-profile", {{"domain", "nowhere.test"}, {"resourceMaxSize", 1}})
            .status,
        400);
    EXPECT_EQ(server_.control("PUT", "/org-profile", {{"domain", kAlpha}}).status, 400);
}
