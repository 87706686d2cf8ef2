// The listings of a dialog's files and pictures (`convGroupFiles`): pages
// the server sent, kept to answer the next page at once.
#include <array>

#include "TqDB/Base/TqDBLikePattern.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

// Fills in the current time only when sendTime is 0, so a time that is already set is kept. It
// writes into the caller's message, not into a copy, so addMedia and updateMedia hand back the
// same time they store. searchMedia sorts on this value.
void stampNow(TqModelUserMessage& message) {
    if (message.sendTime == 0) {
        message.sendTime = static_cast<std::uint64_t>(CoreUtils::getLongFormatWithNowDate());
    }
}

}  // namespace

// Stores one listing entry per dialog, server id and attachment resource id: a match is updated in
// place, otherwise a row is inserted. The same server message can therefore own several rows, one
// for each attachment. Returns the row's id and also puts it in m.msgId, which is what updateMedia
// later finds the row by. Both are 0 after a failure.
std::int64_t TqDBUserMessage::addMedia(TqModelUserMessage& m, std::string_view type) {
    stampNow(m);
    std::int64_t rowId = 0;
    const auto& extraContent = m.extraContent();
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        // The lookup and the write that depends on it share one updateDatabase block and one
        // connection. An empty result can mean either that there is no such row or that the query
        // failed, which is why hadError is asked below before inserting.
        const auto found = db.longForQuery(
            "select id from convGroupFiles where dialogId=? and serverId=? and attachmentResId=?",
            m.dialogId, m.serverId, m.attachmentResId);
        bool done = false;
        if (found) {
            // dialogId is not in the set list because the row was just matched on it. The
            // placeholders are positional, so a column added here needs its value at the same
            // place in the argument list, with the row id staying last.
            done = db.executeUpdate(
                "update convGroupFiles set serverId=?, messageType=?, contentType=?, direction=?, "
                "category=?, sender=?, message=?, mimeType=?, attachmentResId=?, "
                "attachmentName=?, refId=?, sendingState=?, sendTime=?, extraContent=?, "
                "attachmentType=?, recordDomain=? where id = ?",
                m.serverId, m.messageType, m.contentType, m.direction, m.category, m.sender,
                m.message, m.mimeType, m.attachmentResId, m.attachmentName, m.refId, m.sendingState,
                m.sendTime, extraContent, type, m.recordDomain, *found);
            rowId = done ? *found : 0;
        } else if (!db.hadError()) {
            done = db.executeUpdate(
                "insert into convGroupFiles (serverId, messageType, contentType, direction, "
                "category, dialogId, sender, message, mimeType, attachmentResId, attachmentName, "
                "refId, sendingState, sendTime, extraContent, attachmentType, recordDomain) values "
                "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                m.serverId, m.messageType, m.contentType, m.direction, m.category, m.dialogId,
                m.sender, m.message, m.mimeType, m.attachmentResId, m.attachmentName, m.refId,
                m.sendingState, m.sendTime, extraContent, type, m.recordDomain);
            rowId = done ? db.lastInsertRowId() : 0;
        }
        if (!done) {
            // Ids only: the message's text and JSON stay out of the log.
            TQLOG_ERROR("addMedia:%llu, Err %d: %s", static_cast<unsigned long long>(m.serverId),
                        db.lastErrorCode(), db.lastErrorMessage().c_str());
        }
    });
    // Overwrites whatever id the message came with, including with 0 when nothing was stored.
    m.msgId = static_cast<std::uint64_t>(rowId);
    return rowId;
}

// Chooses between two statements by whether there is a server id to continue from. fromEnd must
// take dialog, type and count. fromServerId must take dialog, server id, type and count. The order
// matters because the values are bound by position.
std::vector<TqModelUserMessage> TqDBUserMessage::readMediaPage(
    std::string_view fromEnd, std::string_view fromServerId, std::string_view dialogId,
    std::uint64_t lastServerId, std::int32_t count, std::string_view type) {
    // A server id of 0 means there is no previous page. Bound into the "serverId < ?" of
    // getHistoryMedia, it would ask for ids below 0 instead of the newest page.
    if (lastServerId == 0) {
        const std::array<TqDBValue, 3> arguments = {dialogId, type, count};
        return readMessages(fromEnd, arguments);
    }
    const std::array<TqDBValue, 4> arguments = {dialogId, lastServerId, type, count};
    return readMessages(fromServerId, arguments);
}

// Pages upwards through the server ids, lowest first, excluding lastServerId itself. With rows 5,
// 8 and 12, a last id of 5 and a count of 1 give row 8. A last id of 0 starts at row 5.
std::vector<TqModelUserMessage> TqDBUserMessage::getNewMedia(std::string_view dialogId,
                                                             std::uint64_t lastServerId,
                                                             std::int32_t count,
                                                             std::string_view type) {
    return readMediaPage(
        "select * from convGroupFiles where dialogId = ? and attachmentType=? order by serverId "
        "ASC limit 0,?",
        "select * from convGroupFiles where dialogId = ? and serverId > ? and attachmentType=? "
        "order by serverId ASC limit 0,?",
        dialogId, lastServerId, count, type);
}

// The mirror of getNewMedia, paging downwards with the highest server id first. With rows 5, 8 and
// 12, a last id of 12 and a count of 2 give 8 and then 5. A last id of 0 starts at 12.
std::vector<TqModelUserMessage> TqDBUserMessage::getHistoryMedia(std::string_view dialogId,
                                                                 std::uint64_t lastServerId,
                                                                 std::int32_t count,
                                                                 std::string_view type) {
    return readMediaPage(
        "select * from convGroupFiles where dialogId = ? and attachmentType=? order by serverId "
        "desc limit 0,?",
        "select * from convGroupFiles where dialogId = ? and serverId < ? and attachmentType=? "
        "order by serverId desc limit 0,?",
        dialogId, lastServerId, count, type);
}

// Finds the oldest server id held for one kind of listing in a dialog. Rows with server id 0 are
// left out, since one of them would otherwise become the minimum. That also leaves 0 free to mean
// that nothing was found.
std::uint64_t TqDBUserMessage::getMinMediaServerId(std::string_view dialogId,
                                                   std::string_view type) {
    std::int64_t serverId = 0;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        serverId = db.longForQuery(
                         "select min(serverId) from convGroupFiles where dialogId = ? and "
                         "attachmentType=? and serverId > 0",
                         dialogId, type)
                       .value_or(0);
    });
    return static_cast<std::uint64_t>(serverId);
}

// Searches only entries of the kDocumentListing type, newest first, and pages by offset rather
// than by server id as the other listings do.
std::vector<TqModelUserMessage> TqDBUserMessage::searchMedia(std::string_view dialogId,
                                                             std::string_view text,
                                                             std::int64_t size,
                                                             std::int64_t offset) {
    // The text before the comma that ends the file name ("name, size"),
    // taken literally.
    const std::string pattern = "%" + tqDBEscapeLike(text) + "%,%";
    const std::array<TqDBValue, 5> arguments = {dialogId, kDocumentListing, pattern, size, offset};
    return readMessages(
        "select * from convGroupFiles where dialogId = ? and attachmentType=? and attachmentName "
        "like ? escape '\\' order by sendTime DESC LIMIT ? OFFSET ?",
        arguments);
}

// Rewrites the row whose id is m.msgId, so the message must carry the id that addMedia or an
// earlier read gave it. Direction, dialogId and attachmentType are not in the statement and keep
// their stored values, so this cannot move an entry to another dialog or listing.
bool TqDBUserMessage::updateMedia(TqModelUserMessage& m) {
    stampNow(m);
    bool done = false;
    const auto& extraContent = m.extraContent();
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        done = db.executeUpdate(
            "update convGroupFiles set serverId=?, messageType=?, contentType=?, category=?, "
            "sender=?, message=?, mimeType=?, attachmentResId=?, attachmentName=?, refId=?, "
            "sendingState=?, sendTime=?, extraContent=?, recordDomain=? where id = ?",
            m.serverId, m.messageType, m.contentType, m.category, m.sender, m.message, m.mimeType,
            m.attachmentResId, m.attachmentName, m.refId, m.sendingState, m.sendTime, extraContent,
            m.recordDomain, m.msgId);
        if (!done) {
            TQLOG_ERROR("updateMedia:%llu, Err %d: %s", static_cast<unsigned long long>(m.msgId),
                        db.lastErrorCode(), db.lastErrorMessage().c_str());
        }
    });
    return done;
}

// Deletes by server id and record domain together, so an equal server id under another domain is
// left alone. One call can remove several rows, as addMedia keeps one for each attachment of a
// message.
bool TqDBUserMessage::removeMediabyServerId(std::uint64_t serverId,
                                            const std::string& recordDomain) {
    // With 0 the statement would match each row of the domain stored without a server id, not one
    // message.
    if (serverId == 0) {
        return false;
    }
    bool done = false;
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        done = db.executeUpdate("delete from convGroupFiles where serverId=? and recordDomain=?",
                                serverId, recordDomain);
        if (!done) {
            TQLOG_ERROR("removeMediabyServerId:%llu, recordDomain:%s, Err %d: %s",
                        static_cast<unsigned long long>(serverId), recordDomain.c_str(),
                        db.lastErrorCode(), db.lastErrorMessage().c_str());
        }
    });
    return done;
}

// Clears the dialog's rows of every attachmentType at once. An empty id is refused before any
// statement runs.
bool TqDBUserMessage::removeMediaByDialogId(std::string_view dialogId) {
    if (dialogId.empty()) {
        return false;
    }
    bool done = false;
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        done = db.executeUpdate("delete from convGroupFiles where dialogId=?", dialogId);
        if (!done) {
            // A string_view need not end in a null character, so the length is passed along with
            // the pointer, as the int that "%.*s" requires.
            TQLOG_ERROR("removeMediaByDialogId:%.*s, Err %d: %s", static_cast<int>(dialogId.size()),
                        dialogId.data(), db.lastErrorCode(), db.lastErrorMessage().c_str());
        }
    });
    return done;
}
