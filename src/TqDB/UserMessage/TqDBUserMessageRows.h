#pragma once

// Inside the store only (the message table and its search): rows of
// `userMessage` (with the joined text) and of `convGroupFiles` read into
// message models.

#include <array>

#include "TqDB/Base/TqDBResultSet.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"

// The columns of one result set, looked up by name once, not once per row.
// A column the statement lacks reads as 0 or nothing: the listing table has
// only some of them, and a row without text gets no `message`.
class TqDBUserMessageRows {
public:
    explicit TqDBUserMessageRows(const TqDBResultSet& rows);

    TqModelUserMessage read(const TqDBResultSet& rows) const;

private:
    enum Column {
        kId,
        kServerId,
        kMessageType,
        kContentType,
        kDirection,
        kCategory,
        kDialogId,
        kDisplayRule,
        kSender,
        kMimeType,
        kAttachmentResId,
        kAttachmentName,
        kRefId,
        kStatus,
        kSendingState,
        kSendTime,
        kBeenRead,
        kExtraContent,
        kExtraProp,
        kRecordDomain,
        kClientRecordId,
        kPriority,
        kReadPermission,
        kIgnoreMute,
        kReadStatus,
        kAllCount,
        kReadedCount,
        kExtraCache,
        kMessage,
        kColumnCount
    };
    std::array<int, kColumnCount> index_{};
};
