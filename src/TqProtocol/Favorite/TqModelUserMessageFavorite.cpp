/*
 * Builds a chat message out of a favourite by plain field copies into a fresh message returned by
 * value, leaving the favourite untouched.
 */
#include "TqProtocol/Favorite/TqModelUserMessageFavorite.h"

TqModelUserMessage createUserMessageFavorite(const TqModelFavorite& favorite) {
    TqModelUserMessage message;
    message.dialogId = "TqFavorite";
    // The favourite's ids and times are signed, the message's unsigned, so a negative value wraps:
    // -1 becomes 18446744073709551615.
    message.serverId = static_cast<std::uint64_t>(favorite.sourceId);
    message.msgId = static_cast<std::uint64_t>(favorite.favId);
    message.messageType = 4;
    message.message = favorite.content;
    message.attachmentResId = favorite.resId;
    message.mimeType = favorite.mimeType;
    message.attachmentName = favorite.attachmentName;
    message.sendTime = static_cast<std::uint64_t>(favorite.createTime);
    message.contentType = favorite.contentType;
    message.recordDomain = favorite.sourceDomain;
    message.category = favorite.sourceCategory;
    message.extraCache = favorite.cache;
    // After the content type: the attachment list follows from both.
    message.setExtraContent(favorite.extraContent);
    message.sender = favorite.authorName;
    // sendTime already holds the favourite's own createTime, so the source's time travels in
    // refId, as the title does in clientRecordId.
    message.refId = static_cast<std::uint64_t>(favorite.sourceCreateTime);
    message.clientRecordId = favorite.title;
    message.status = favorite.status;
    return message;
}
