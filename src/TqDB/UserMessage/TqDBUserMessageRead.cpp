// The reads of the message table: single messages, pages, the
// conversation list's dictionaries and the read marks.
#include <array>

#include "TqDB/Base/TqDBColumns.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqDB/UserMessage/TqDBUserMessageRows.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

// The position of each name must equal the value of its Column enumerator in TqDBUserMessageRows,
// since index_ is filled in this order and read by enumerator. For example, "dialogId" is at
// position 6, and so is kDialogId. Add a column at the same place in both lists.
constexpr std::array<const char*, 29> kColumnNames = {
    "id",          "serverId",        "messageType",
    "contentType", "direction",       "category",
    "dialogId",    "displayRule",     "sender",
    "mimeType",    "attachmentResId", "attachmentName",
    "refId",       "status",          "sendingState",
    "sendTime",    "beenRead",        "extraContent",
    "extraProp",   "recordDomain",    "clientRecordId",
    "priority",    "readPermission",  "ignoreMute",
    "readStatus",  "allCount",        "readedCount",
    "extraCache",  "message"};

// A message left sending by an earlier run is shown as failed.
void showSendingAsFailed(TqModelUserMessage& message) {
    if (message.sendingState == TqDBUserMessage::kSendingState) {
        message.sendingState = TqDBUserMessage::kFailedState;
    }
}

void showSendingAsFailed(std::vector<TqModelUserMessage>& messages) {
    for (auto& message : messages) {
        showSendingAsFailed(message);
    }
}

}  // namespace

TqDBUserMessageRows::TqDBUserMessageRows(const TqDBResultSet& rows)
    : index_(tqDBColumnIndexes(rows, kColumnNames)) {
    // Checks the number of names only. Two names swapped would still compile and fill each other's
    // fields, so the order has to be kept by hand.
    static_assert(kColumnNames.size() == kColumnCount);
}

// Builds one model from the row the result set currently stands on, without advancing it; the
// caller does that with next(). The result set must have the same column layout as the one given
// to the constructor, because the positions in index_ were looked up there.
TqModelUserMessage TqDBUserMessageRows::read(const TqDBResultSet& rows) const {
    TqModelUserMessage m;
    const auto int32 = [&](Column column) { return rows.intForColumnIndex(index_[column]); };
    const auto int64 = [&](Column column) {
        return rows.longLongIntForColumnIndex(index_[column]);
    };
    const auto uint64 = [&](Column column) {
        return rows.unsignedLongLongIntForColumnIndex(index_[column]);
    };
    const auto text = [&](Column column) { return rows.stringForColumnIndex(index_[column]); };
    m.msgId = uint64(kId);
    m.serverId = uint64(kServerId);
    m.messageType = int32(kMessageType);
    m.contentType = int32(kContentType);
    m.direction = int32(kDirection);
    m.category = int32(kCategory);
    m.dialogId = text(kDialogId);
    m.displayRule = text(kDisplayRule);
    m.sender = text(kSender);
    m.mimeType = text(kMimeType);
    m.attachmentResId = text(kAttachmentResId);
    m.attachmentName = text(kAttachmentName);
    m.refId = uint64(kRefId);
    m.status = int32(kStatus);
    m.sendingState = int32(kSendingState);
    m.sendTime = uint64(kSendTime);
    m.beenRead = int32(kBeenRead);
    // After the content type, which decides whether it holds attachments.
    m.setExtraContent(text(kExtraContent));
    m.extraProp = text(kExtraProp);
    m.recordDomain = text(kRecordDomain);
    m.clientRecordId = text(kClientRecordId);
    m.priority = int32(kPriority);
    m.readPermission = int32(kReadPermission);
    m.ignoreMute = int32(kIgnoreMute);
    m.readStatus = int64(kReadStatus);
    m.allCount = int32(kAllCount);
    m.readedCount = int32(kReadedCount);
    m.extraCache = text(kExtraCache);
    m.message = text(kMessage);
    return m;
}

// The common path for queries that return whole messages: it binds the arguments by position and
// keeps the rows in the order the statement gives them. States come back as stored, so a caller
// that wants old sending messages shown as failed has to apply showSendingAsFailed itself.
std::vector<TqModelUserMessage> TqDBUserMessage::readMessages(
    std::string_view sql, std::span<const TqDBValue> arguments) {
    std::vector<TqModelUserMessage> messages;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        auto rows = db.executeQueryWithArguments(sql, arguments);
        const TqDBUserMessageRows reader(rows);
        while (rows.next()) {
            messages.push_back(reader.read(rows));
        }
    });
    return messages;
}

// Reduces the rows of any query to one message per dialog, the one with the greatest sendTime. The
// statement needs neither an order nor a grouping, because the comparison is made here.
std::map<std::string, TqModelUserMessage> TqDBUserMessage::readNewestByDialog(
    std::string_view sql, std::span<const TqDBValue> arguments) {
    std::map<std::string, TqModelUserMessage> newest;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        // Inside a write (on the write connection), the side rows of what it
        // wrote so far, written now rather than at its commit.
        if (db.hasDeferredWork() && !db.writeDeferredWork()) {
            return;
        }
        auto rows = db.executeQueryWithArguments(sql, arguments);
        const TqDBUserMessageRows reader(rows);
        while (rows.next()) {
            TqModelUserMessage message = reader.read(rows);
            // A row without a dialog id has no key to be filed under.
            if (!message.dialogId || message.dialogId->empty()) {
                continue;
            }
            const std::string& dialogId = *message.dialogId;
            // Rows that come in dialog order (the copies do) go in at the
            // end without a search.
            auto at = !newest.empty() && newest.rbegin()->first < dialogId
                          ? newest.end()
                          : newest.lower_bound(dialogId);
            if (at == newest.end() || at->first != dialogId) {
                // dialogId refers to a string inside message, which is moved in the next call, so
                // the key needs a copy of its own.
                std::string key = dialogId;
                newest.emplace_hint(at, std::move(key), std::move(message));
            } else if (at->second.sendTime < message.sendTime) {
                at->second = std::move(message);
            }
        }
    });
    return newest;
}

// Gives the first row of the statement, or nothing if there is none. All the rows are read before
// the first is taken, so a statement that can match many should carry its own order and limit.
std::optional<TqModelUserMessage> TqDBUserMessage::readMessage(
    std::string_view sql, std::span<const TqDBValue> arguments) {
    auto messages = readMessages(sql, arguments);
    if (messages.empty()) {
        return std::nullopt;
    }
    return std::move(messages.front());
}

// Id 0 stands for no stored row, which is also what addMedia leaves in msgId when it fails, so it
// is answered without a query.
std::optional<TqModelUserMessage> TqDBUserMessage::getMessageById(std::int64_t msgId) {
    if (msgId == 0) {
        return std::nullopt;
    }
    const std::array<TqDBValue, 1> arguments = {msgId};
    return readMessage(joined("select * from userMessage where id=?"), arguments);
}

// Reads just the state and not the whole message. Nothing is returned both for an empty id and for
// one that no row has, so a caller can tell a missing message from one whose state is 0.
std::optional<std::int32_t> TqDBUserMessage::sendingStateByClientRecordId(
    std::string_view clientRecordId) {
    if (clientRecordId.empty()) {
        return std::nullopt;
    }
    std::optional<std::int64_t> state;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        state = db.longForQuery("select sendingState from userMessage where clientRecordId=?",
                                clientRecordId);
    });
    if (!state) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*state);
}

// Drafts are excluded, since a draft with a later time would otherwise be taken for the last
// message. The sending state is returned as stored, unlike in getLastMessageDict, which shows
// kSendingState as kFailedState.
std::optional<TqModelUserMessage> TqDBUserMessage::getLastMessageByDialogId(
    std::string_view dialogId) {
    if (dialogId.empty()) {
        return std::nullopt;
    }
    const std::array<TqDBValue, 2> arguments = {dialogId, kDraftState};
    return readMessage(joined("select * from userMessage where dialogId = ? and sendingState != ? "
                              "order by sendTime desc limit 1"),
                       arguments);
}

std::map<std::string, TqModelUserMessage> TqDBUserMessage::getLastMessageDict() {
    // One row a dialog, text included: the pages read are those of the
    // copies, however many messages and texts the store holds. Without
    // them (a message table that never got its read-state columns), the
    // rows dialogLastMessage names, their text by docid.
    constexpr const char* kNamed = "where id in (select msgId from dialogLastMessage)";
    // Neither statement has a placeholder, hence the empty argument list. readNewestByDialog does
    // the keying by dialog in both cases, so the result has the same shape whichever source is
    // used.
    auto newest = readNewestByDialog(
        listCopies_ ? std::string("select * from dialogListMessage") : withContentText(kNamed), {});
    for (auto& [dialogId, message] : newest) {
        showSendingAsFailed(message);
    }
    return newest;
}

// The counterpart of getLastMessageByDialogId with the state test reversed. If a dialog has
// several drafts, the latest by sendTime is returned.
std::optional<TqModelUserMessage> TqDBUserMessage::getDraftMessageByDialogId(
    std::string_view dialogId) {
    if (dialogId.empty()) {
        return std::nullopt;
    }
    const std::array<TqDBValue, 2> arguments = {dialogId, kDraftState};
    return readMessage(joined("select * from userMessage where dialogId = ? and sendingState = ? "
                              "order by sendTime desc limit 1"),
                       arguments);
}

// The query returns every draft of every dialog in no set order, and readNewestByDialog keeps the
// latest for each. Dialogs without a draft are absent from the map.
std::map<std::string, TqModelUserMessage> TqDBUserMessage::getDraftMessageDict() {
    const std::array<TqDBValue, 1> arguments = {kDraftState};
    // The text from the content rows by docid, as for the last messages:
    // no pass through the full-text table for each draft.
    constexpr const char* kDrafts = "where sendingState = ?";
    return readNewestByDialog(withContentText(kDrafts), arguments);
}

// Counts only messages with direction kIncoming, so the user's own messages never add to it. An
// empty id gives 0 without a query.
std::int64_t TqDBUserMessage::getUnreadMessageCountByDialogId(std::string_view dialogId) {
    if (dialogId.empty()) {
        return 0;
    }
    std::int64_t count = 0;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        count = db.longForQuery(
                      "select count(*) from userMessage where dialogId=? and beenRead=0 and "
                      "direction=?",
                      dialogId, kIncoming)
                    .value_or(0);
    });
    return count;
}

// Counts all dialogs in one grouped query. A dialog with nothing unread forms no group and is
// missing from the map, so callers must read absence as 0. getUnreadMessageCountsDB, in contrast,
// returns an explicit 0 for the dialogs asked about.
std::map<std::string, std::int64_t> TqDBUserMessage::getUnreadMessageCountDict() {
    std::map<std::string, std::int64_t> counts;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        auto rows = db.executeQuery(
            "select count(*),dialogId from userMessage where beenRead=0 and direction=? group by "
            "dialogId",
            kIncoming);
        while (rows.next()) {
            auto dialogId = rows.stringForColumnIndex(1);
            // Messages stored without a dialog id form groups of their own, which belong to no
            // conversation and are dropped.
            if (dialogId && !dialogId->empty()) {
                counts[std::move(*dialogId)] = rows.longLongIntForColumnIndex(0);
            }
        }
    });
    return counts;
}

// Runs on the connection it is given instead of going through dbQueue(). The result has an entry
// for each distinct non-empty id asked for, and 0 where the query returns no group.
std::map<std::string, std::int64_t> TqDBUserMessage::getUnreadMessageCountsDB(
    TqDBConnection& db, std::span<const std::string> dialogIds) {
    // A fixed number of ids a query (the last repeated to fill it): one
    // cached statement serves batches of any size.
    constexpr std::size_t kIdsPerQuery = 32;
    // Built once, on the first call. The text opens with one placeholder and the loop adds 31,
    // which makes the 32 that kIdsPerQuery calls for.
    static const std::string sql = [] {
        std::string text =
            "select dialogId,count(*) from userMessage where beenRead=0 and direction=? and "
            "dialogId in (?";
        for (std::size_t i = 1; i < kIdsPerQuery; ++i) {
            text += ",?";
        }
        return text + ") group by dialogId";
    }();
    std::map<std::string, std::int64_t> counts;
    // Collecting the ids as map keys drops duplicates and gives each one its starting 0. The loop
    // below then walks the map itself to fill the batches.
    for (const auto& dialogId : dialogIds) {
        if (!dialogId.empty()) {
            counts.emplace(dialogId, 0);
        }
    }
    // One slot for the direction and 32 for the ids, matching the placeholders one for one.
    std::array<TqDBValue, kIdsPerQuery + 1> arguments;
    arguments[0] = kIncoming;
    // Each pass runs one query. With 40 ids, the first pass binds ids 1 to 32. The second binds 33
    // to 40 and then repeats the 40th in the 24 slots left. Repeats inside "in (...)" do not
    // change the counts.
    for (auto next = counts.begin(); next != counts.end();) {
        for (std::size_t i = 1; i <= kIdsPerQuery; ++i) {
            arguments[i] = std::string_view(next->first);
            // The iterator stops on the last id bound, not past it: at slot 32 so that the next
            // batch starts with a fresh id, and at the end of the map so that the last id can be
            // repeated. The increment after the loop then moves on in both cases.
            if (i < kIdsPerQuery && std::next(next) != counts.end()) {
                ++next;
            }
        }
        ++next;
        auto rows = db.executeQueryWithArguments(sql, arguments);
        while (rows.next()) {
            if (auto dialogId = rows.stringForColumnIndex(0)) {
                // Uses find rather than operator[], so the result can hold no ids beyond those
                // asked for.
                if (auto found = counts.find(*dialogId); found != counts.end()) {
                    found->second = rows.longLongIntForColumnIndex(1);
                }
            }
        }
    }
    return counts;
}

// Expects exactly four arguments in this order: dialog, draft state, send time, count. fromTime
// uses them all. fromEnd has no placeholder for the time and gets the other three. sendTime must
// be the same value as the third argument, as it alone decides which statement runs.
std::vector<TqModelUserMessage> TqDBUserMessage::readPage(std::string_view fromEnd,
                                                          std::string_view fromTime,
                                                          std::span<const TqDBValue> arguments,
                                                          std::int64_t sendTime) {
    // The arguments end in the send time; from the end of the
    // conversation there is none.
    std::vector<TqModelUserMessage> messages;
    if (sendTime == 0) {
        // Leaves out index 2, the send time, so that the count moves up to the third placeholder.
        std::array<TqDBValue, 3> withoutTime = {arguments[0], arguments[1], arguments[3]};
        messages = readMessages(joined(fromEnd), withoutTime);
    } else {
        messages = readMessages(joined(fromTime), arguments);
    }
    showSendingAsFailed(messages);
    return messages;
}

// Pages back through a conversation, newest first, leaving out drafts. With messages at times 100,
// 200 and 300, a sendTime of 300 and a count of 2 give 200 and then 100. The bound is strict, so
// the message at 300 is not repeated. A sendTime of 0 starts from the newest message.
std::vector<TqModelUserMessage> TqDBUserMessage::getHistoryMsgs(std::string_view dialogId,
                                                                std::int64_t sendTime,
                                                                std::int64_t count) {
    const std::array<TqDBValue, 4> arguments = {dialogId, kDraftState, sendTime, count};
    return readPage(
        "select * from userMessage where dialogId = ? and sendingState != ? order by sendTime "
        "desc limit 0,?",
        "select * from userMessage where dialogId = ? and sendingState != ? and sendTime < ? "
        "order by sendTime desc limit 0,?",
        arguments, sendTime);
}

// Pages forward, oldest first. With times 100, 200 and 300, a sendTime of 100 and a count of 2
// give 200 and then 300. A sendTime of 0 starts at the oldest stored message, not at the newest.
std::vector<TqModelUserMessage> TqDBUserMessage::getNewMsgs(std::string_view dialogId,
                                                            std::int64_t sendTime,
                                                            std::int64_t count) {
    const std::array<TqDBValue, 4> arguments = {dialogId, kDraftState, sendTime, count};
    return readPage(
        "select * from userMessage where dialogId = ? and sendingState != ? order by sendTime "
        "ASC limit 0,?",
        "select * from userMessage where dialogId = ? and sendingState != ? and sendTime > ? "
        "order by sendTime ASC limit 0,?",
        arguments, sendTime);
}

// Takes only rows whose sendingState is 0 into the minimum, so the server ids of rows in other
// states cannot lower it. The result is 0 for an empty dialog id.
std::uint64_t TqDBUserMessage::getMinMessageServerIdByDialogId(std::string_view dialogId) {
    if (dialogId.empty()) {
        return 0;
    }
    std::int64_t serverId = 0;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        serverId = db.longForQuery(
                         "select min(serverId) from userMessage where dialogId = ? and "
                         "sendingState=?",
                         dialogId, 0)
                       .value_or(0);
    });
    return static_cast<std::uint64_t>(serverId);
}

// Unlike the minimum above, this looks at the dialog's rows in every sending state.
std::uint64_t TqDBUserMessage::getMaxMessageServerIdByDialogId(std::string_view dialogId) {
    if (dialogId.empty()) {
        return 0;
    }
    std::int64_t serverId = 0;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        serverId =
            db.longForQuery("select max(serverId) from userMessage where dialogId = ?", dialogId)
                .value_or(0);
    });
    return static_cast<std::uint64_t>(serverId);
}

// Selects incoming messages whose allCount is 1, across all dialogs and without a limit. The
// statement does not go through joined() as the paged reads do, so it adds no text to the rows.
std::vector<TqModelUserMessage> TqDBUserMessage::getNeedModifyBeenRead() {
    const std::array<TqDBValue, 1> arguments = {kIncoming};
    return readMessages("select * from userMessage where allCount=1 and direction=?", arguments);
}

// Hands the search to fts_ on a connection from the queue. No value at all is returned when fts_
// is not set, which callers should keep apart from a search that ran and found nothing.
std::optional<std::vector<OriFTSResultModel>> TqDBUserMessage::getFTSByKeyWords(
    std::string_view keyWords, std::int64_t size, std::int64_t offset, std::string_view dialogId) {
    if (!fts_) {
        TQLOG_ERROR("getFTSByKeyWords: the message table was never created");
        return std::nullopt;
    }
    std::optional<std::vector<OriFTSResultModel>> hits;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        hits = fts_->searchingMessageFormDB(&db, keyWords, kOriginTable, kForeignKey, size, offset,
                                            dialogId);
    });
    return hits;
}
