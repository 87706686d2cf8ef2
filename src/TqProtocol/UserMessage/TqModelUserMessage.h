#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Platform/TqExport.h"
#include "TqProtocol/UserMessage/TqModelAttachmentFile.h"

// A range of a message's text in UTF-16 units, as the search views mark matches.
struct TqTextRange {
    std::size_t location = 0;
    std::size_t length = 0;
    bool operator==(const TqTextRange&) const = default;
};

// One chat message: what the server sends in answers and notifications,
// what the message table stores and what every chat view draws. A value:
// copy it to hand it to another queue.
//
// Its JSON form is its own (packJsonData, parseJsonData): the server id
// under "id", the text as base64 of its UTF-8 bytes, a fixed key order,
// and the send time, priority and read receipt only read, never written.
// For content types 1, 2 and 10 the attachments travel as a JSON array in
// `extraContent`; setExtraContent and setAttachmentFileList keep the two
// in step.
class TQ_PROGRAM_EXPORT TqModelUserMessage {
public:
    // Content types with a meaning of their own here.
    enum ContentType : std::int32_t {
        kContentText = 0,
        kContentFile = 1,
        kContentRichMedia = 2,
        kContentLink = 3,
        kContentBizphone = 4,
        kContentMail = 5,
        kContentGroupCard = 7,
        kContentSystemNotice = 8,
        kContentAnimatedFace = 10,
        kContentBizcard = 19,
        kContentSystemLinks = 20,
        kContentNotice = 25,
        kContentTitled = 27,
        kContentBizchart = 29,
        kContentVideoCall = 30,
        kContentRedPacket = 31,
        kContentGroupSystem = 32,
        kContentTransfer = 33,
        kContentVoiceCall = 35,
        kContentMerged = 36,
        kContentMeeting = 103,
    };
    // The `messageType` of a message in a single dialog and in a group dialog.
    enum MessageType : std::int32_t {
        kMessageSingle = 1,
        kMessageGroup = 2,
    };
    static constexpr const char* kSystemSender = "system";

    // Local row id of the message table; 0 until stored.
    std::uint64_t msgId = 0;
    // The server's id ("id" on the wire); 0 until the send is answered.
    std::uint64_t serverId = 0;
    // 1 single dialog, 2 group dialog, 4 a favourite's message view.
    std::int32_t messageType = 2;
    std::int32_t contentType = kContentText;
    // 1 sent by the signed-in user, 2 received.
    std::int32_t direction = 0;
    std::int32_t category = 0;
    // The peer's user id, or "Qun-<group id>@<domain>" for a group.
    std::optional<std::string> dialogId;
    std::optional<std::string> displayRule;
    // The author's user id; "system" for messages the server made.
    std::optional<std::string> sender;
    // The text (for rich kinds a JSON text).
    std::optional<std::string> message;
    // Of the (first) attachment.
    std::optional<std::string> mimeType;
    std::optional<std::string> attachmentResId;
    // Name and size text of the (first) attachment, "name, size".
    std::optional<std::string> attachmentName;
    std::uint64_t refId = 0;
    std::int32_t status = 0;
    // 1 sending, 0 sent, -2 failed (and -1 for a draft in the table).
    std::int32_t sendingState = 0;
    // Milliseconds since 1970: the server's time once the send is answered.
    std::uint64_t sendTime = 0;
    std::optional<std::string> extraProp;
    std::optional<std::string> recordDomain;
    // Made by the sending client (a UUID); the send's transaction id.
    std::optional<std::string> clientRecordId;
    // 0 unread, 1 read on this side.
    std::int32_t beenRead = 0;
    std::int32_t priority = 0;
    std::int32_t readPermission = 0;
    // Non-zero: announced even in a muted dialog.
    std::int32_t ignoreMute = 0;
    // The receipt as the server sends it: receivers in the high 32 bits,
    // readers in the low ones (TqReadCounts).
    std::int64_t readStatus = 0;
    // The receipt as the views and the table use it.
    std::int32_t allCount = 0;
    std::int32_t readedCount = 0;
    // Content fetched for rich-media and mail messages.
    std::optional<std::string> extraCache;
    // Transient: matches marked by the search views.
    std::vector<TqTextRange> searchHighlight;
    // Transient: the author's description that comes with merged chat records.
    std::optional<std::string> senderNameAndPhoto;

    TqModelUserMessage() = default;

    // A new outgoing text message of the dialog: sending, sent now, a new
    // client record id; a group message for dialog types 0 and 1.
    static TqModelUserMessage createUserMessageDialogId(std::string dialogId,
                                                        std::int32_t dialogType);
    // Takes over the content of `source` (what is said, not who, where or
    // when), rebuilding the extra content from its attachments.
    void copyForwardMsg(const TqModelUserMessage& source);
    // A copy whose attachment list is derived again from its own extra
    // content, without the sender description.
    TqModelUserMessage copy() const;

    const std::optional<std::string>& extraContent() const { return extraContent_; }
    // Stores the text; for content types 1, 2 and 10 the attachment list
    // becomes the attachments it holds, for 36 it stays, otherwise (and for
    // no text) it is cleared.
    void setExtraContent(std::optional<std::string> text);

    // The held list; without one, for content types 1, 2 and 10, the list
    // that `extraContent`, or else the attachment fields, describe.
    std::optional<std::vector<TqModelAttachmentFile>> attachmentFileList() const;
    // Only for content types 1, 2 and 10: stores the list and makes the
    // extra content its JSON text, or nothing for a single attachment that
    // is not a picture (which travels in the attachment fields alone).
    void setAttachmentFileList(std::vector<TqModelAttachmentFile> list);

    // Content types 8, 20 and 32, and anything received from "system".
    bool isSystemMessage() const;
    // Read as soon as it exists: own messages, the server's (except types 8
    // and 20), and call records (type 4) outside category 23.
    bool isDefaultReaded() const;

    nlohmann::ordered_json packJsonData() const;
    // Sets every field of the wire form (a missing number is 0, a missing
    // text nil, a missing "message" ""); values of the wrong type are
    // skipped, a text that is not base64 reads as "" and bytes that are not
    // UTF-8 keep their valid characters.
    void parseJsonData(const nlohmann::ordered_json& json);

    // The same message, by one key: the server id when the message has
    // one (two rows of one server message, a push and its synchronised
    // copy), else the stored row, else the client record id. A message
    // with none of them equals only itself.
    bool operator==(const TqModelUserMessage& other) const;
    // The hash of that same key, so equal messages hash alike.
    std::size_t hash() const;

private:
    static bool carriesAttachmentList(std::int32_t contentType);

    std::optional<std::string> extraContent_;
    std::optional<std::vector<TqModelAttachmentFile>> attachmentFileList_;
};

template <>
struct std::hash<TqModelUserMessage> {
    std::size_t operator()(const TqModelUserMessage& message) const { return message.hash(); }
};
