/*
 * Tests favorites in three steps: the model's id rule, its conversion into a chat message, and the
 * requests that create, remove and page through them. createUserMessageFavorite copies a parsed
 * favorite into the message model so that it can be shown like a message. The request tests use
 * the operation table with the shared fixture, then answer by index to check how pages of
 * favorites are read.
 */
#include <gtest/gtest.h>

#include "TqProtocol/Favorite/TqModelUserMessageFavorite.h"
#include "TqProtocol/Favorite/TqReqFavorite.h"
#include "TqProtocol/Util/ObjectFastJson.h"
#include "support/TqServiceFixture.h"

namespace {

using json = nlohmann::ordered_json;

TEST(TqModelFavoriteTest, TheIdIsReadFromIdOnlyAndWrittenUnderBothKeys) {
    EXPECT_EQ(tq::fromJson<TqModelFavorite>(json::parse(R"({"favId":5})")).favId, 0);
    // The id is 2^53 + 1, which a double would round, and "favId" holds a different number, so the
    // check catches both a lost digit and the wrong key.
    const auto favorite = tq::fromJson<TqModelFavorite>(json::parse(
        R"({"id":9007199254740993,"favId":5,"content":"好","sourceId":77,"cache":"c"})"));
    EXPECT_EQ(favorite.favId, 9007199254740993);
    EXPECT_EQ(favorite.content, "好");
    const json out = tq::toJson(favorite);
    EXPECT_EQ(out["favId"], 9007199254740993);
    EXPECT_EQ(out["id"], 9007199254740993);
    EXPECT_EQ(out["cache"], "c");
}

TEST(TqModelFavoriteTest, ItsMessageViewIsDrawnAsAChatMessage) {
    // "extraContent" is a string that itself contains a JSON array, hence the escaped quotes. It
    // is parsed only later, when the attachment list is asked for.
    const auto favorite = tq::fromJson<TqModelFavorite>(json::parse(R"({
        "id": 31, "title": "研发部", "authorName": "李娜", "status": 1,
        "content": "", "resId": "res-7", "mimeType": "image/jpeg",
        "attachmentName": "IMG_1.jpg, 245.3KB, 1280, 960", "sourceCategory": 0,
        "sourceId": 7001, "createTime": 1700000000000, "sourceCreateTime": 1690000000000,
        "contentType": 1, "sourceDomain": "alpha.example", "cache": "fetched",
        "extraContent": "[{\"fileName\":\"IMG_1.jpg, 245.3KB, 1280, 960\",\"resourceId\":\"res-7\",\"mimeType\":\"image/jpeg\"}]"})"));
    // Several message members are reused for other content: the title lands in clientRecordId, and
    // the creation time of the source in refId. The favorite's own id becomes msgId while the id
    // of the source message becomes serverId, so the two must not be mixed up.
    const auto message = createUserMessageFavorite(favorite);
    EXPECT_EQ(message.messageType, 4);
    // Favorites share one fixed dialog id instead of that of the chat they came from.
    EXPECT_EQ(message.dialogId, "TqFavorite");
    EXPECT_EQ(message.msgId, 31u);
    EXPECT_EQ(message.serverId, 7001u);
    EXPECT_EQ(message.sender, "李娜");
    EXPECT_EQ(message.clientRecordId, "研发部");
    EXPECT_EQ(message.refId, 1690000000000u);
    EXPECT_EQ(message.sendTime, 1700000000000u);
    EXPECT_EQ(message.recordDomain, "alpha.example");
    EXPECT_EQ(message.extraCache, "fetched");
    EXPECT_EQ(message.status, 1);
    EXPECT_EQ(message.attachmentResId, "res-7");
    // The attachment list follows from the extra content for a file message.
    const auto files = message.attachmentFileList();
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 1u);
    EXPECT_EQ((*files)[0].resourceId, "res-7");
    // What the message model starts with stays.
    EXPECT_EQ(message.direction, TqModelUserMessage().direction);
    EXPECT_EQ(message.beenRead, TqModelUserMessage().beenRead);
}

class TqReqFavoriteTest : public TqServiceFixture<TqReqFavorite> {
protected:
    static std::vector<Operation> operations() {
        return {
            {"create",
             [](auto& s, auto& org, Done d) {
                 // The domain of the source message is an argument but not part of the expected
                 // body, which has only the source id and category. It is given to the fixture as
                 // the extra last entry instead.
                 s.createFavorite(7001, "beta.example", 0, org, forward<TqRespCreateFavorite>(d));
             },
             11101, R"("sourceId":7001,"sourceCategory":0)", "TqRespCreateFavorite",
             "beta.example"},
            {"remove",
             [](auto& s, auto& org, Done d) {
                 s.removeFavorite(9007199254740993, org, forward<TqRespRemoveFavorite>(d));
             },
             11102, R"("favoriteId":9007199254740993)", "TqRespRemoveFavorite"},
            {"older",
             [](auto& s, auto& org, Done d) {
                 // Older and newer pages send the same two keys and differ in packet number and
                 // answer class. This call answers with TqRespQueryPreFavorite, although the
                 // method's name says history.
                 s.queryHistotyFavorite(0, 20, org, forward<TqRespQueryPreFavorite>(d));
             },
             11103, R"("favoriteId":0,"count":20)", "TqRespQueryPreFavorite"},
            {"newer",
             [](auto& s, auto& org, Done d) {
                 s.queryNewFavorite(40, 10, org, forward<TqRespQueryNewFavorite>(d));
             },
             11104, R"("favoriteId":40,"count":10)", "TqRespQueryNewFavorite"},
        };
    }
};

TEST_F(TqReqFavoriteTest, EachOperationSendsItsOnePacketAndAnswersWithItsClass) {
    expectEachSendsItsPacket(operations());
}

TEST_F(TqReqFavoriteTest, WithoutARouteEachOperationAnswersMinus13AtOnce) {
    expectEachAnswersMinus13WithoutARoute(operations());
}

TEST_F(TqReqFavoriteTest, PagesAreReadAsFavorites) {
    TqAnswer<TqRespQueryPreFavorite> older;
    TqAnswer<TqRespQueryNewFavorite> empty;
    TqAnswer<TqRespQueryPreFavorite> missing;
    // Here the organisation comes after the numbers, unlike in the contact and document requests,
    // where it is the first argument.
    service_->queryHistotyFavorite(0, 20, kAlpha, older.callback());
    service_->queryNewFavorite(3, 20, kAlpha, empty.callback());
    service_->queryHistotyFavorite(1, 20, kAlpha, missing.callback());
    transport_->answer(0,
                       json::parse(R"({"stateCode":0,"favorites":[{"id":3},{"id":2,"favId":9}]})"));
    transport_->answer(1, json::parse(R"({"stateCode":0,"favorites":[]})"));
    transport_->answer(2, json::parse(R"({"stateCode":0})"));
    ASSERT_EQ(older.get()->favorites.size(), 2u);
    EXPECT_EQ(older.get()->favorites[0].favId, 3);
    // The second entry has both keys, and "id" wins: 2, not 9.
    EXPECT_EQ(older.get()->favorites[1].favId, 2);
    EXPECT_TRUE(empty.get()->favorites.empty());
    EXPECT_EQ(empty.get()->stateCode, 0);
    // A missing "favorites" key gives an empty list, the same as an empty array, so a caller
    // cannot tell the two apart. The contact list, by contrast, stays unset.
    EXPECT_TRUE(missing.get()->favorites.empty());
}

}  // namespace
