#pragma once

// The content and read-count models of messages: the cards of rich-media
// messages and mail notices (kept as JSON text in a message's extraCache),
// the rich messages the server search finds, and the read counts the
// server answers or pushes. Plain values; only their JSON forms.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "TqProtocol/Util/TqJsonModel.h"

// A read receipt packed into one number, as the server sends it: receivers
// in the high 32 bits, readers in the low 32 bits.
struct TqReadCounts {
    std::int32_t allCount = 0;
    std::int32_t readedCount = 0;

    static TqReadCounts unpack(std::int64_t packed);
    std::int64_t pack() const;
    bool operator==(const TqReadCounts&) const = default;
};

// One article or official-document card of a rich-media message. Type 5
// is an official document; the fields marked carried are kept, not read.
struct TqModelRichMediaData {
    TQ_JSON_MODEL(TqModelRichMediaData);

    std::optional<std::string> link;
    std::optional<std::string> summary;
    std::optional<std::string> title;
    std::int32_t type = 0;
    std::int32_t flag = 0;                // carried
    std::optional<std::string> secSrcA;   // carried
    std::optional<std::string> resId;     // carried
    std::optional<std::string> textOnly;  // carried
    std::optional<std::string> archivesNo;
    std::optional<std::string> yearNo;
    std::optional<std::string> dispatchNo;
    std::int32_t category = 0;  // carried
    std::optional<std::string> secTitle;
    std::int32_t sumFrom = 0;         // carried
    std::int32_t enableDiscuss = 0;   // carried
    std::optional<std::string> auth;  // carried
    std::optional<std::string> img;
};

// The summary of a mail notice.
struct TqModelMailData {
    TQ_JSON_MODEL(TqModelMailData);

    std::optional<std::string> title;
    std::optional<std::string> link;
    std::int32_t flag = 0;  // carried
    std::optional<std::string> mailFrom;
    std::optional<std::string> mainText;
    std::optional<std::string> time;  // as sent
};

// A rich message found by the server search.
struct KwModelRichMessage {
    TQ_JSON_MODEL(KwModelRichMessage);

    std::optional<std::string> img;
    std::optional<std::string> link;
    std::optional<std::string> summary;
    std::optional<std::string> title;
    std::int32_t type = 0;
    std::optional<std::string> mainText;
    std::optional<std::string> resId;
};

// The read counts of one message as the unread-count query answers them:
// {"itemName": server id, "itemValue": packed counts}.
struct TqModelMessageUnread {
    TQ_JSON_MODEL(TqModelMessageUnread);

    std::int64_t serverId = 0;
    std::int32_t allCount = 0;
    std::int32_t readedCount = 0;

    // What is absent keeps its value.
    void parseJsonData(const nlohmann::ordered_json& json);
};

// The read counts of one message as the server pushes them:
// {"dialogId", "messageUniId": server id, "readStatus": packed counts}.
struct TqModelMessageReadNotifyItem {
    TQ_JSON_MODEL(TqModelMessageReadNotifyItem);

    std::optional<std::string> dialogId;
    std::int64_t serverId = 0;
    std::int32_t allCount = 0;
    std::int32_t readedCount = 0;

    // What is absent keeps its value; so do the counts for a "readStatus" of 0.
    void parseJsonData(const nlohmann::ordered_json& json);
};
