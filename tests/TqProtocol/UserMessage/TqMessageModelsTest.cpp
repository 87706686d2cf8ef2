/*
 * Runs the small message models through JSON and back: cards, read counts, synchronisation
 * commands and dialog records. Input goes in through tq::fromJson or a model's own parseJsonData,
 * and tq::toJson output is compared as exact text or by key. Ordered JSON is used throughout
 * because the order of the written keys is part of what is checked. Several tests parse twice into
 * one object, to show which fields a later, partial document leaves alone.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TqProtocol/UserMessage/TqMessageContentModels.h"
#include "TqProtocol/UserMessage/TqMessageSyncModels.h"
#include "TqProtocol/Util/ObjectFastJson.h"

namespace {

using json = nlohmann::ordered_json;

TEST(TqMessageModelsTest, CardsKeepEveryFieldAndLeaveMissingTextsNil) {
    const json document = json::parse(
        R"({"link":"https://x/doc","summary":"s","title":"通知","type":5,"flag":"2",)"
        R"("secSrcA":"a","resId":"r","textOnly":"t","archivesNo":"A-1","dispatchNo":"9",)"
        R"("category":3,"secTitle":"二","sumFrom":1,"enableDiscuss":1,"auth":"z","img":"i"})");
    // The flag arrives as the text "2" and is written back below as the number 2, so a round trip
    // need not give the same bytes.
    const auto card = tq::fromJson<TqModelRichMediaData>(document);
    EXPECT_EQ(card.type, 5);
    EXPECT_EQ(card.flag, 2) << "integers through their integer value";
    EXPECT_EQ(card.yearNo, std::nullopt);
    // Written back in the table's order: the missing year sits between.
    EXPECT_EQ(
        tq::toJson(card).dump(),
        R"({"link":"https://x/doc","summary":"s","title":"通知","type":5,"flag":2,)"
        R"("secSrcA":"a","resId":"r","textOnly":"t","archivesNo":"A-1","dispatchNo":"9",)"
        R"("category":3,"secTitle":"二","sumFrom":1,"enableDiscuss":1,"auth":"z","img":"i"})");

    const auto mail =
        tq::fromJson<TqModelMailData>(json::parse(R"({"title":"周报","mailFrom":"a"})"));
    // The mail's flag is a plain number and is written as 0 though the input had none, while the
    // card's yearNo above is nil and stays out.
    EXPECT_EQ(tq::toJson(mail).dump(), R"({"title":"周报","flag":0,"mailFrom":"a"})");
    const auto rich = tq::fromJson<KwModelRichMessage>(json::parse(R"({"type":2,"mainText":"m"})"));
    EXPECT_EQ(rich.type, 2);
    EXPECT_EQ(rich.mainText, "m");
}

TEST(TqMessageModelsTest, ReadCountItemsUnpackAndKeepWhatIsAbsent) {
    TqModelMessageUnread unread;
    // One 64-bit value carries two 32-bit counts, all in the upper half and read in the lower:
    // 4294967298 is 1 * 2^32 + 2.
    unread.parseJsonData(json::parse(R"({"itemName":7,"itemValue":4294967298})"));
    EXPECT_EQ(unread.serverId, 7);
    EXPECT_EQ(unread.allCount, 1);
    EXPECT_EQ(unread.readedCount, 2);
    unread.parseJsonData(json::object());
    EXPECT_EQ(unread.allCount, 1) << "nothing changes";
    unread.parseJsonData(json::parse(R"({"itemValue":0})"));
    EXPECT_EQ(unread.allCount, 0);
    EXPECT_EQ(unread.readedCount, 0);
    // In -1 all 64 bits are set, so each half reads as -1; unpacking must keep the sign of both.
    unread.parseJsonData(json::parse(R"({"itemValue":-1})"));
    EXPECT_EQ(unread.allCount, -1);
    EXPECT_EQ(unread.readedCount, -1);

    TqModelMessageReadNotifyItem item;
    item.parseJsonData(
        json::parse(R"({"dialogId":"u2","messageUniId":8,"readStatus":12884901889})"));
    EXPECT_EQ(item.dialogId, "u2");
    EXPECT_EQ(item.serverId, 8);
    EXPECT_EQ(item.allCount, 3);
    EXPECT_EQ(item.readedCount, 1);
    // Here a 0 is ignored, unlike the itemValue of 0 above, which clears both counts. The dialogId
    // is absent and stays as well.
    item.parseJsonData(json::parse(R"({"messageUniId":9,"readStatus":0})"));
    EXPECT_EQ(item.serverId, 9);
    EXPECT_EQ(item.allCount, 3) << "a receipt of 0 keeps the counts";
    EXPECT_EQ(item.dialogId, "u2");
}

TEST(TqMessageModelsTest, SyncCommandAlwaysHoldsAMessage) {
    auto cmd = tq::fromJson<TqModelSyncUserMsgCmd>(
        json::parse(R"({"action":2,"clientRecId":-1,"serverRecId":12,"recordDomain":"beta"})"));
    EXPECT_EQ(cmd.action, 2u);
    EXPECT_EQ(cmd.clientRecId, 18446744073709551615u) << "read as a signed number";
    EXPECT_EQ(cmd.userMsg.message, "");
    EXPECT_EQ(cmd.recordDomain, "beta");
    cmd = tq::fromJson<TqModelSyncUserMsgCmd>(
        json::parse(R"({"action":0,"userMessage":{"id":5,"recordDomain":"alpha"}})"));
    EXPECT_EQ(cmd.userMsg.serverId, 5u);
    EXPECT_EQ(cmd.userMsg.message, "");
    // Packed with the message's record domain.
    const json packed = tq::toJson(cmd);
    EXPECT_EQ(packed["recordDomain"], "alpha");
    EXPECT_EQ(packed["userMessage"]["id"], 5);
    // Both record ids are written although the second command had neither, and a key added to the
    // command must be added here in its place.
    EXPECT_EQ(std::vector<std::string>(
                  {"action", "clientRecId", "serverRecId", "userMessage", "recordDomain"}),
              [&] {
                  std::vector<std::string> keys;
                  for (const auto& [key, value] : packed.items()) {
                      keys.push_back(key);
                  }
                  return keys;
              }());
}

TEST(TqMessageModelsTest, DialogRecordsAndTopCommands) {
    TqModelUserDialog dialog;
    dialog.parseJsonData(json::parse(
        R"({"id":9007199254740993,"dialogId":"Qun-1@alpha","dialogType":1,"topFlag":1,)"
        R"("topTime":1700000000000,"name":"研发群","dialogGroupIdList":[3,4],"muteFlag":2})"));
    // This is 2^53 + 1, which a double would round to 9007199254740992, so the id has to stay an
    // integer all the way.
    EXPECT_EQ(dialog.modelId, 9007199254740993);
    EXPECT_EQ(dialog.dialogGroupIdList, (std::vector<std::int64_t>{3, 4}));
    // A second parse works as an update: muteFlag goes from 2 to 1, and the keys that are absent,
    // such as name and topTime, keep their values in the dump below.
    dialog.parseJsonData(json::parse(R"({"dialogGroupIdList":[],"muteFlag":1})"));
    EXPECT_EQ(dialog.dialogGroupIdList, (std::vector<std::int64_t>{3, 4})) << "an empty list keeps";
    EXPECT_EQ(dialog.muteFlag, 1);
    EXPECT_EQ(tq::toJson(dialog).dump(),
              R"({"id":9007199254740993,"dialogId":"Qun-1@alpha","dialogType":1,"topFlag":1,)"
              R"("topTime":1700000000000,"name":"研发群","dialogGroupIdList":[3,4],)"
              R"("dialogEnded":0,"muteFlag":1})");

    const auto top = tq::fromJson<TqModelSyncTopDialogCmd>(json::parse(R"({"action":3})"));
    ASSERT_TRUE(top.userDialog) << "a dialog record also without the key";
    EXPECT_EQ(top.userDialog->dialogId, std::nullopt);
    EXPECT_EQ(top.userDialog->topFlag, 0);
    // The empty record shows the split: its numbers are written as 0, while the nil id, dialogId
    // and name and the empty group list are left out.
    EXPECT_EQ(tq::toJson(top).dump(),
              R"({"action":3,"serverRecId":0,"userDialog":{"dialogType":0,"topFlag":0,)"
              R"("topTime":0,"dialogEnded":0,"muteFlag":0}})");
    const auto read = tq::fromJson<TqModelDialogBeedReadInfo>(
        json::parse(R"({"dialogId":"u1","lastReadMessageId":18446744073709551615})"));
    // The largest unsigned 64-bit value does not fit a signed number, and a double would round it
    // up to 2^64.
    EXPECT_EQ(read.lastReadMessageId, 18446744073709551615u);
}

}  // namespace
