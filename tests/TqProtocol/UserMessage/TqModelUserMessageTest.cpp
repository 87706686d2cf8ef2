/*
 * Pins down how a user message and its attachment files behave from JSON to memory and back.
 * Parsing fills the fields, decodes the Base64 text, settles the read mark and builds the
 * attachment list from the extra content; packing writes a smaller set of keys, so some fields
 * only ever travel inwards. Content type, extra content and attachment list depend on each other,
 * which is why the tests set the type before the other two. The rest covers equality and hashing,
 * damaged input, and which fields a new, forwarded or copied message takes.
 */
#include "TqProtocol/UserMessage/TqModelUserMessage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "Platform/TqClock.h"
#include "TqProtocol/UserMessage/TqMessageContentModels.h"
#include "support/TqTestHome.h"

namespace {

using json = nlohmann::ordered_json;

// Parses into a newly made message, so a field the text lacks shows its starting value. Text that
// is not valid JSON throws from json::parse and fails the calling test.
TqModelUserMessage parsed(std::string_view text) {
    TqModelUserMessage message;
    message.parseJsonData(json::parse(text));
    return message;
}

// Both dumps are compared as whole strings, so a key that is added, dropped or moved in
// packJsonData has to be changed in both. The row id, send time, priority, read status, allCount
// and extra cache are set on purpose: they must not turn up in the output.
TEST(TqModelUserMessageTest, PacksItsOwnKeysInOrderWithBase64TextAndNoNils) {
    TqModelUserMessage message;
    message.msgId = 12;
    message.serverId = 9007199254740993;  // not a double
    message.messageType = 1;
    message.contentType = 0;
    message.direction = 1;
    message.sendingState = 1;
    message.beenRead = 1;
    message.sender = "u20001";
    message.dialogId = "u20002";
    message.message = "你好, world";
    message.clientRecordId = "8E3C2A10-5B7D-4F7B-9C61-0A1B2C3D4E5F";
    // This is text that happens to hold JSON. It must be packed as a string with its quotes
    // escaped, not as a nested object.
    message.extraProp = R"({"k":1})";
    message.recordDomain = "alpha.tuqora.test";
    message.sendTime = 1700000000123;
    message.priority = 3;
    message.readStatus = 4294967298;
    message.allCount = 5;
    message.extraCache = "[]";
    EXPECT_EQ(message.packJsonData().dump(),
              R"({"id":9007199254740993,"messageType":1,"category":0,"refId":0,"contentType":0,)"
              R"("direction":1,"status":0,"sendingState":1,"beenRead":1,"sender":"u20001",)"
              R"("dialogId":"u20002","message":"5L2g5aW9LCB3b3JsZA==","readPermission":0,)"
              R"("clientRecordId":"8E3C2A10-5B7D-4F7B-9C61-0A1B2C3D4E5F","extraProp":"{\"k\":1}",)"
              R"("recordDomain":"alpha.tuqora.test","ignoreMute":0})");
    // A message made by init: numbers only, and no text at all.
    EXPECT_EQ(TqModelUserMessage().packJsonData().dump(),
              R"({"id":0,"messageType":2,"category":0,"refId":0,"contentType":0,"direction":0,)"
              R"("status":0,"sendingState":0,"beenRead":0,"readPermission":0,"ignoreMute":0})");
}

TEST(TqModelUserMessageTest, ParsesTheWireFormWithItsReadOnlyFields) {
    // Two ids here test the number range: 18446744073709551615 is 2^64 - 1 and must survive
    // unsigned, and readStatus 8589934593 is 2 * 2^32 + 1, kept packed in the message.
    const auto message = parsed(
        R"({"ignoreMute":1,"extraContent":"[{\"fileName\":\"a.png, 1KB, 2, 3\",\"resourceId\":\"r1\",)"
        R"(\"mimeType\":\"image/png\"}]","id":18446744073709551615,"messageType":2,)"
        R"("contentType":1,"direction":2,"category":7,"dialogId":"Qun-42@alpha.tuqora.test",)"
        R"("displayRule":"rule","sender":"u20002","message":"5raI5oGvIDEy","mimeType":"image/png",)"
        R"("attachmentResId":"r1","attachmentName":"a.png, 1KB, 2, 3","refId":77,"status":2,)"
        R"("sendingState":0,"sendTime":1700000000999,"beenRead":0,"extraProp":"{}",)"
        R"("recordDomain":"alpha.tuqora.test","clientRecordId":"C-1","priority":4,)"
        R"("readPermission":1,"readStatus":8589934593,"unknown":{"x":1}})");
    EXPECT_EQ(message.serverId, 18446744073709551615u);
    EXPECT_EQ(message.messageType, 2);
    EXPECT_EQ(message.contentType, 1);
    EXPECT_EQ(message.direction, 2);
    EXPECT_EQ(message.category, 7);
    EXPECT_EQ(message.dialogId, "Qun-42@alpha.tuqora.test");
    EXPECT_EQ(message.displayRule, "rule");
    EXPECT_EQ(message.sender, "u20002");
    EXPECT_EQ(message.message, "消息 12");
    EXPECT_EQ(message.attachmentName, "a.png, 1KB, 2, 3");
    EXPECT_EQ(message.refId, 77u);
    EXPECT_EQ(message.status, 2);
    EXPECT_EQ(message.sendTime, 1700000000999u);
    EXPECT_EQ(message.beenRead, 0);
    EXPECT_EQ(message.priority, 4);
    EXPECT_EQ(message.readPermission, 1);
    EXPECT_EQ(message.ignoreMute, 1);
    EXPECT_EQ(message.readStatus, 8589934593);
    EXPECT_EQ(message.msgId, 0u) << "never on the wire";
    // The extra content came before the content type and still made the list.
    const auto list = message.attachmentFileList();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].resourceId, "r1");

    // Packed again: the read-only fields stay behind.
    const json again = message.packJsonData();
    for (const char* key : {"sendTime", "priority", "readStatus", "unknown"}) {
        EXPECT_FALSE(again.contains(key)) << key;
    }
    EXPECT_EQ(again["message"], "5raI5oGvIDEy");
    EXPECT_EQ(again["id"], 18446744073709551615u);

    // Parsing sets every field: what is missing is 0, nil or "".
    TqModelUserMessage reused = message;
    // The message starts as a full copy so that leftovers would show. Unlike the dialog record,
    // whose absent keys keep their values, a message is reset by each object it parses, its
    // attachment list included.
    reused.parseJsonData(json::parse(R"({"contentType":0,"direction":2})"));
    EXPECT_EQ(reused.message, "");
    EXPECT_EQ(reused.serverId, 0u);
    EXPECT_EQ(reused.sender, std::nullopt);
    EXPECT_EQ(reused.extraContent(), std::nullopt);
    EXPECT_EQ(reused.attachmentFileList(), std::nullopt);
}

// The read mark is worked out while parsing, from four fields. Direction 1 counts as read; an
// incoming message from "system" does too, unless its content type is 8 or 20; from another sender
// only content type 4 outside category 23 does. So direction 2, "u20002", type 4 gives 1 in
// category 0 and 0 in category 23.
TEST(TqModelUserMessageTest, ReadFromTheStart) {
    struct Case {
        int direction;
        const char* sender;
        int contentType;
        int category;
        bool read;
    };
    const Case cases[] = {
        {1, "u20001", 0, 0, true},    // own message
        {1, "system", 8, 0, true},    // own, whatever else
        {2, "system", 0, 0, true},    // the server's
        {2, "system", 8, 0, false},   // a system notice stays unread
        {2, "system", 20, 0, false},  // and system links
        {2, "u20002", 4, 0, true},    // a call record
        {2, "u20002", 4, 23, false},  // but not in category 23
        {2, "u20002", 0, 0, false},   // anything else a peer sends
        {2, "u20002", 8, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sender) + " " + std::to_string(c.contentType) + "/" +
                     std::to_string(c.category));
        json body = {{"direction", c.direction},
                     {"sender", c.sender},
                     {"contentType", c.contentType},
                     {"category", c.category},
                     {"beenRead", 0}};
        EXPECT_EQ(parsed(body.dump()).beenRead, c.read ? 1 : 0);
        // The rule can only raise the mark. A 1 from the server holds even where the table says
        // unread, as for "system" with type 8.
        body["beenRead"] = 1;
        EXPECT_EQ(parsed(body.dump()).beenRead, 1) << "the server's mark stays";
    }
    TqModelUserMessage system;
    system.direction = 2;
    system.sender = "system";
    EXPECT_TRUE(system.isSystemMessage());
    // Sender "system" alone is not enough: with direction 1 the answer turns false. Content type
    // 32 then makes it true again although the direction is still 1.
    system.direction = 1;
    EXPECT_FALSE(system.isSystemMessage());
    system.contentType = 32;
    EXPECT_TRUE(system.isSystemMessage());
}

TEST(TqModelUserMessageTest, AttachmentListFollowsTheExtraContentForFileKinds) {
    const std::string two =
        R"([{"fileName":"a.pdf","resourceId":"r1","mimeType":"application/pdf"},)"
        R"({"fileName":"b.png","resourceId":"r2","mimeType":"image/png","deleted":true}])";
    TqModelUserMessage message;
    message.contentType = 1;
    // The setter reads the JSON text and fills the list according to the content type in force, so
    // the type has to be set first. An entry marked as deleted stays in the list and still counts.
    message.setExtraContent(two);
    ASSERT_TRUE(message.attachmentFileList());
    EXPECT_EQ(message.attachmentFileList()->size(), 2u);
    EXPECT_TRUE((*message.attachmentFileList())[1].deleted);

    message.setExtraContent(std::nullopt);
    EXPECT_EQ(message.attachmentFileList(), std::nullopt) << "nil clears it";

    // A merged chat record keeps what it holds; other kinds hold nothing.
    message.contentType = 10;
    message.setExtraContent(two);
    message.contentType = 36;
    // This text holds no file entries, so the two found next can only be those stored by the call
    // before it. Type 36 leaves the stored list alone, where type 0 below empties it.
    message.setExtraContent(R"({"x":1})");
    EXPECT_EQ(message.attachmentFileList()->size(), 2u);
    message.contentType = 0;
    message.setExtraContent(two);
    EXPECT_EQ(message.attachmentFileList(), std::nullopt);
    message.setAttachmentFileList({TqModelAttachmentFile("x", "r", "image/png")});
    EXPECT_EQ(message.attachmentFileList(), std::nullopt) << "ignored for text";
    // Only the list is refused for a text message; the raw extra content is still kept as given.
    EXPECT_EQ(message.extraContent(), two);

    // Without extra content the attachment fields describe the one file.
    TqModelUserMessage single;
    single.contentType = 1;
    single.attachmentResId = "r9";
    single.attachmentName = "报告.pdf, 1.5MB";
    single.mimeType = "application/pdf";
    ASSERT_TRUE(single.attachmentFileList());
    // The entry takes the attachment name whole, with its size suffix. It is built from the single
    // fields because no extra content was set, and with the resource id reset below there is no
    // list at all.
    EXPECT_EQ((*single.attachmentFileList())[0],
              TqModelAttachmentFile("报告.pdf, 1.5MB", "r9", "application/pdf"));
    single.contentType = 2;
    single.attachmentResId.reset();
    EXPECT_EQ(single.attachmentFileList(), std::nullopt);
}

TEST(TqModelUserMessageTest, SettingTheListWritesExtraContentOnlyWhenItMustTravel) {
    TqModelUserMessage message;
    message.contentType = 1;
    message.mimeType = "application/pdf";
    // One PDF with a plain name leaves the extra content nil, so the key is missing from the
    // packed message, yet the list can still be read back from the object.
    message.setAttachmentFileList({TqModelAttachmentFile("doc.pdf", "r1", "application/pdf")});
    EXPECT_EQ(message.extraContent(), std::nullopt);
    EXPECT_FALSE(message.packJsonData().contains("extraContent"));
    EXPECT_EQ(message.attachmentFileList()->size(), 1u);

    // A second file forces the extra content to be written. It holds only the last part of a path,
    // so "x/y.txt" travels as "y.txt".
    message.setAttachmentFileList({TqModelAttachmentFile("doc.pdf", "r1", "application/pdf"),
                                   TqModelAttachmentFile("x/y.txt", "r2", "text/plain")});
    EXPECT_EQ(message.extraContent(),
              R"([{"fileName":"doc.pdf","resourceId":"r1","mimeType":"application/pdf",)"
              R"("deleted":false},{"fileName":"y.txt","resourceId":"r2","mimeType":"text/plain",)"
              R"("deleted":false}])");

    message.mimeType = "image/jpeg";
    // A single file can need the extra content too. The empty name is filled in from the resource
    // id and the picture type, which gives "r3.jpeg" for "r3" and "image/jpeg".
    message.setAttachmentFileList({TqModelAttachmentFile("", "r3", "image/jpeg")});
    EXPECT_EQ(
        message.extraContent(),
        R"([{"fileName":"r3.jpeg","resourceId":"r3","mimeType":"image/jpeg","deleted":false}])");
    // Looks for a backslash followed by a slash: the slash in a type such as "image/jpeg" must be
    // written bare.
    EXPECT_EQ(message.extraContent()->find("\\/"), std::string::npos);
}

class TqAttachmentFileTest : public TqTestHome {};

TEST_F(TqAttachmentFileTest, PacksNameSizeAndPictureSizeWhileTheFileIsHere) {
    // A 640 by 480 PNG of 12,800 bytes: its header, then padding.
    const auto path = home() / "pic.png";
    // The lengths 16 and 13 are passed because the literals contain zero bytes; without them
    // std::string would stop at the first one and the header would be cut short.
    std::string data = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) +
                       std::string("\0\0\x02\x80\0\0\x01\xe0\x08\x06\0\0\0", 13);
    data.resize(12800, '\0');
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the model reads its size. The same holds for the text files below.
    std::ofstream(path, std::ios::binary) << data;

    // Built from a real path, the entry remembers where the file is and shows only its last part
    // as the name. With no type given it arrives at "image/png" itself.
    TqModelAttachmentFile file(path.string(), "r1", std::nullopt);
    EXPECT_EQ(file.mimeType, "image/png");
    EXPECT_EQ(file.filePath(), path.string());
    EXPECT_EQ(file.displayFileName(), "pic.png");
    // The packed name is a comma-separated list of name, size, width and height. 12,800 bytes
    // divided by 1024 give 12.5KB.
    EXPECT_EQ(file.packJsonData()["fileName"], "pic.png, 12.5KB, 640, 480");

    const auto text = home() / "notes,v2.txt";
    std::ofstream(text) << "hello";
    // Commas separate the parts of the packed name, so the one in "notes,v2.txt" is dropped. A
    // text file has no picture size, and the list ends after the 5 bytes.
    EXPECT_EQ(TqModelAttachmentFile(text.string(), "r2", "text/plain").packJsonData()["fileName"],
              "notesv2.txt, 5B");

    // Path and size are looked up at each call, not remembered: once the file is gone the same
    // object packs its bare name.
    std::filesystem::remove(path);
    EXPECT_EQ(file.filePath(), std::nullopt);
    EXPECT_EQ(file.packJsonData().dump(),
              R"({"fileName":"pic.png","resourceId":"r1","mimeType":"image/png","deleted":false})");
}

TEST_F(TqAttachmentFileTest, ANameFromOutsideNeverBecomesAPath) {
    // This file has to exist. Otherwise a nil path and a name without a size would prove nothing,
    // since a missing file gives the same result.
    std::ofstream(home() / "secret.txt") << "x";
    for (const std::string& name : {(home() / "secret.txt").string(), std::string("../../x.pdf"),
                                    std::string("a/b\\c.doc")}) {
        SCOPED_TRACE(name);
        TqModelAttachmentFile file;
        // A name that arrives by parsing loses its slashes and gives no local path, whereas the
        // path handed to the constructor above does.
        file.parseJsonData(json{{"fileName", name}, {"resourceId", "r"}});
        ASSERT_TRUE(file.fileName);
        EXPECT_EQ(file.fileName->find('/'), std::string::npos);
        EXPECT_EQ(file.filePath(), std::nullopt);
        EXPECT_EQ(file.packJsonData()["fileName"], *file.fileName) << "no size read";
    }
    // Nor does the name of a message's own attachment fields.
    TqModelUserMessage message;
    message.contentType = 1;
    message.attachmentResId = "r";
    message.attachmentName = (home() / "secret.txt").string();
    // The entry is built here from the message's single attachment fields, a different way in from
    // parsing, and it must follow the same rule.
    EXPECT_EQ((*message.attachmentFileList())[0].filePath(), std::nullopt);
}

TEST(TqModelUserMessageTest, ReadCountsPackIntoOneNumber) {
    struct Case {
        std::int64_t packed;
        std::int32_t all;
        std::int32_t read;
    };
    for (const auto& c : {Case{4294967298, 1, 2}, Case{0, 0, 0}, Case{-1, -1, -1},
                          Case{(std::int64_t{12} << 32) | 1, 12, 1}}) {
        // The table is checked in both directions. The last case is 12 * 2^32 + 1 = 51539607553,
        // which splits into 12 and 1; its 12 is widened to 64 bits first because a 32-bit int
        // cannot be shifted by 32.
        EXPECT_EQ(TqReadCounts::unpack(c.packed), (TqReadCounts{c.all, c.read})) << c.packed;
        EXPECT_EQ((TqReadCounts{c.all, c.read}).pack(), c.packed);
    }
}

// The ids are tried in order, and the first that either message has decides. Server ids 99 and 99
// match whatever the rows are, while 0 and 99 differ even in the same row 5. With both server ids
// 0 the rows decide, and with both rows 0 the client record ids must be equal and not empty.
TEST(TqModelUserMessageTest, EqualityByServerIdThenRowThenClientRecordIdAndHashAgrees) {
    auto make = [](std::uint64_t msgId, std::uint64_t serverId, const char* crid) {
        TqModelUserMessage m;
        m.msgId = msgId;
        m.serverId = serverId;
        // A null pointer leaves the record id nil, while "" sets it to empty text. Both cases are
        // needed, as neither may count as an id.
        if (crid != nullptr) {
            m.clientRecordId = crid;
        }
        return m;
    };
    struct Case {
        const char* name;
        TqModelUserMessage a;
        TqModelUserMessage b;
        bool equal;
    };
    const Case cases[] = {
        {"same row, both answered", make(5, 99, "A"), make(5, 99, "A"), true},
        {"same row, one not answered", make(5, 0, "A"), make(5, 0, "A"), true},
        {"same server message, two rows", make(5, 99, "A"), make(6, 99, "A"), true},
        {"received, not yet stored", make(0, 99, "A"), make(7, 99, "A"), true},
        {"a push and its synchronised copy", make(0, 99, nullptr), make(0, 99, "A"), true},
        {"a push without the client's record id", make(0, 99, ""), make(8, 99, "B"), true},
        {"two unsaved of one client record", make(0, 0, "A"), make(0, 0, "A"), true},
        {"two unsaved messages", make(0, 0, "A"), make(0, 0, "B"), false},
        {"unsaved without record ids", make(0, 0, nullptr), make(0, 0, nullptr), false},
        {"one stored, one not", make(0, 0, "A"), make(3, 0, "A"), false},
        {"different everything", make(1, 2, "A"), make(3, 4, "A"), false},
        {"one row answered, the other not", make(5, 0, "A"), make(5, 99, "A"), false},
        {"no id at all", make(0, 0, nullptr), make(0, 0, ""), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        // Equality must not depend on which side a message stands, and equal messages need equal
        // hashes, or an unordered set could keep both.
        EXPECT_EQ(c.b == c.a, c.equal);
        if (c.equal) {
            EXPECT_EQ(std::hash<TqModelUserMessage>()(c.a), std::hash<TqModelUserMessage>()(c.b));
        }
    }
    std::unordered_set<TqModelUserMessage> drafts;
    for (int i = 0; i < 3; ++i) {
        // These drafts share dialog, type and row id 0, so only the client record id made for each
        // one keeps them apart.
        drafts.insert(TqModelUserMessage::createUserMessageDialogId("u2", 2));
    }
    EXPECT_EQ(drafts.size(), 3u) << "unsaved messages do not collapse into one";

    // One server message seen twice, from a push and from a synchronisation,
    // is kept once.
    std::unordered_set<TqModelUserMessage> seen;
    // Row ids and client record ids differ among the three, so the hash may not use them once
    // there is a server id.
    seen.insert(make(0, 4242, nullptr));
    seen.insert(make(17, 4242, "c-4242"));
    seen.insert(make(0, 4242, ""));
    EXPECT_EQ(seen.size(), 1u);
}

TEST(TqModelUserMessageTest, WrongTypesHugeNumbersAndBadTextKeepWhatIsValid) {
    const auto message =
        parsed(R"({"id":-5,"messageType":"2","contentType":1e30,"direction":[1],"category":true,)"
               R"("dialogId":42,"sender":{"a":1},"message":"%%%not base64","mimeType":null,)"
               R"("refId":-1e300,"status":2147483648,"sendTime":"soon","readStatus":1.5e19,)"
               R"("extraContent":["not","text"],"recordDomain":"alpha.tuqora.test"})");
    // A negative id wraps round instead of becoming 0: -5 is stored as 2^64 - 5, or
    // 18446744073709551611.
    EXPECT_EQ(message.serverId, static_cast<std::uint64_t>(-5));
    EXPECT_EQ(message.messageType, 2);
    EXPECT_EQ(message.direction, 0) << "an array is no number";
    EXPECT_EQ(message.category, 1);
    EXPECT_EQ(message.dialogId, "42");
    EXPECT_EQ(message.sender, std::nullopt);
    EXPECT_EQ(message.message, "");
    EXPECT_EQ(message.sendTime, 0u);
    // 1.5e19 lies above the signed 64-bit limit of about 9.22e18 and is held at that limit.
    EXPECT_EQ(message.readStatus, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(message.extraContent(), std::nullopt);
    EXPECT_EQ(message.recordDomain, "alpha.tuqora.test");

    // Bytes that are not UTF-8 inside valid base64: the characters around stay.
    EXPECT_EQ(parsed(R"({"message":"b2sg//4gZW5k"})").message, "ok \uFFFD\uFFFD end");
    EXPECT_EQ(parsed(R"({"message":"8J+ZgiBoaQ=="})").message, "🙂 hi");
    // An attachment list that is not JSON gives none.
    EXPECT_EQ(parsed(R"({"contentType":1,"extraContent":"[{broken"})").attachmentFileList(),
              std::nullopt);
    // Not an object at all: nothing changes.
    TqModelUserMessage kept;
    kept.serverId = 8;
    // An array must be turned away before the fields are reset, or the server id would fall back
    // to 0 as it does for an object without one.
    kept.parseJsonData(json::array({1, 2}));
    EXPECT_EQ(kept.serverId, 8u);
}

TEST(TqModelUserMessageTest, NewForwardAndCopyTakeTheRightFields) {
    // The send time is compared with a second reading of the clock, so time must not move on in
    // between. The scoped clock has to be in place before the first message is made.
    TqScopedVirtualClock clock;
    const auto outgoing = TqModelUserMessage::createUserMessageDialogId("Qun-1@alpha", 0);
    EXPECT_EQ(outgoing.messageType, 2);
    EXPECT_EQ(outgoing.direction, 1);
    EXPECT_EQ(outgoing.sendingState, 1);
    EXPECT_EQ(outgoing.sendTime, static_cast<std::uint64_t>(TqClock::shared().wallMillis()));
    ASSERT_TRUE(outgoing.clientRecordId);
    EXPECT_EQ(outgoing.clientRecordId->size(), 36u);
    // The second argument selects the message type: 0 gave type 2 above, and 2 gives type 1.
    EXPECT_EQ(TqModelUserMessage::createUserMessageDialogId("u2", 2).messageType, 1);

    TqModelUserMessage source = parsed(
        R"({"id":5,"contentType":1,"direction":2,"sender":"u9","message":"5raI5oGvIDEy",)"
        R"("mimeType":"image/png","attachmentResId":"r1","attachmentName":"p.png",)"
        R"("extraContent":"[{\"fileName\":\"p.png\",\"resourceId\":\"r1\"},{\"resourceId\":\"r2\"}]",)"
        R"("extraProp":"{\"summary\":\"s\"}","priority":2,"recordDomain":"beta"})");
    // These three are set by hand to tell the two ways of copying apart: forwarding takes the
    // extra cache, and copy() keeps the search highlight but drops the sender's name and photo.
    source.extraCache = "cache";
    source.searchHighlight = {{1, 2}};
    source.senderNameAndPhoto = "张伟";

    auto forward = TqModelUserMessage::createUserMessageDialogId("u3", 2);
    // Taken before the copy, so that a forward which took over another record id would be noticed.
    const auto crid = forward.clientRecordId;
    // Brings over the content, the files and the priority only. The source has id 5, sender "u9",
    // direction 2 and a record domain, and none of these may reach the new message.
    forward.copyForwardMsg(source);
    EXPECT_EQ(forward.message, "消息 12");
    EXPECT_EQ(forward.contentType, 1);
    EXPECT_EQ(forward.attachmentFileList()->size(), 2u);
    EXPECT_EQ(forward.extraCache, "cache");
    EXPECT_EQ(forward.priority, 2);
    EXPECT_EQ(forward.serverId, 0u) << "ids, people and places stay the new message's";
    EXPECT_EQ(forward.sender, std::nullopt);
    EXPECT_EQ(forward.direction, 1);
    EXPECT_EQ(forward.recordDomain, std::nullopt);
    EXPECT_EQ(forward.clientRecordId, crid);

    const auto copy = source.copy();
    EXPECT_EQ(copy.serverId, 5u);
    EXPECT_EQ(copy.attachmentFileList(), source.attachmentFileList());
    EXPECT_EQ(copy.searchHighlight, source.searchHighlight);
    EXPECT_EQ(copy.senderNameAndPhoto, std::nullopt);
    // A copy goes out exactly as its source does, so the field it drops is one that is not packed.
    EXPECT_EQ(copy.packJsonData(), source.packJsonData());
}

}  // namespace
