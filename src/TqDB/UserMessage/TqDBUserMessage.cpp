/*
 * Stores messages in userMessage, their text in a full-text table linked by messageDocid, and the
 * newest message of each dialog in two side tables. Writes that touch text go through fts_, which
 * pairs the row's change with the text's. Writers then report the dialog to dialogChanged(), which
 * collects ids in changedDialogs_; writeDeferred() later rebuilds the side rows once per dialog as
 * part of the same transaction, and dropDeferred() forgets them. createTable() must run first,
 * because it sets fts_ and listCopies_, on which the later writes depend.
 */
#include "TqDB/UserMessage/TqDBUserMessage.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "TqDB/Base/TqDBSettings.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

// The indexes every client's file has, in their order, then ours: dialog and send time
// serve the pages of a conversation without sorting it; read flag,
// direction and dialog count the unread messages of every dialog from the
// index alone, without reading each unread row for its direction (at a
// cold start, most pages of the table). An index more leaves the file
// readable wherever the table is.
constexpr std::array<const char*, 9> kCreateIndexSql = {
    "CREATE INDEX if not exists  message_dialogid_index ON userMessage('dialogId' ASC)",
    "CREATE INDEX if not exists  message_sendTime_index ON userMessage('sendTime' DESC)",
    "CREATE INDEX if not exists  message_serverId_index ON userMessage('serverId' DESC)",
    "CREATE INDEX if not exists  message_clientRecordId ON userMessage('clientRecordId' DESC)",
    "CREATE INDEX if not exists  message_sendingState_index ON userMessage('sendingState' DESC, "
    "'dialogId' DESC)",
    "CREATE INDEX if not exists  message_readed_index ON userMessage('beenRead' DESC, 'dialogId' "
    "DESC)",
    "CREATE INDEX if not exists  message_msgId_index ON userMessage('messageDocid' DESC, "
    "'dialogId' DESC)",
    "CREATE INDEX if not exists  message_dialogId_sendTime_index ON userMessage('dialogId' ASC, "
    "'sendTime' ASC)",
    "create index if not exists message_unread_index on userMessage (beenRead, direction, "
    "dialogId)",
};
// From the (dialogId, sendTime) index on.
constexpr std::size_t kFirstOwnIndex = 7;

constexpr const char* kCreateConvGroupFilesIndexSql =
    "create index if not exists convGroupFilesIndex on convGroupFiles('dialogId' desc)";

// The sending state of a draft, as the statements below write it.
std::string draftState() { return std::to_string(TqDBUserMessage::kDraftState); }

// The dialog's newest message that is no draft, the first stored on a tie:
// two seeks in the (dialogId, sendTime) index. `dialog` is the expression
// naming the dialog (a trigger's old or new row, or an outer query's).
std::string newestMessageIdOf(const std::string& dialog) {
    // With messages 7 and 9 both sent at 100 and a draft 12 at 200, the inner query gives 100 and
    // the outer one 7. A dialog of drafts alone gives null. The expression is pasted in twice, so
    // a parameter has to be numbered ("?1"): a plain "?" would count as two.
    return "(select min(m.id) from userMessage m where m.dialogId = " + dialog +
           " and m.sendingState != " + draftState() +
           " and m.sendTime = (select max(x.sendTime) from userMessage x where x.dialogId = " +
           dialog + " and x.sendingState != " + draftState() + "))";
}

// The triggers that kept dialogLastMessage and dialogListMessage row by row
// in earlier files; their work is now done once per dialog and transaction
// (TqDBUserMessage::writeDeferred), and the opening drops them.
constexpr std::array<const char*, 7> kRowTriggers = {
    "dialogLastMessage_insert", "dialogLastMessage_delete", "dialogLastMessage_update",
    "dialogListMessage_add",    "dialogListMessage_move",   "dialogListMessage_remove",
    "dialogListMessage_rewrite"};

// Every dialog's row, for a file that had no such table.
std::string fillLastMessagesSql() {
    // The null filter leaves out a dialog that holds only drafts, which matches refreshDialog():
    // there such a dialog loses its row.
    return "insert into dialogLastMessage (dialogId, msgId) select dialogId, newest from (select "
           "d.dialogId as dialogId, " +
           newestMessageIdOf("d.dialogId") +
           " as newest from (select distinct dialogId from userMessage) d) where newest is not "
           "null";
}

// The message columns dialogListMessage copies, beside its dialogId and the
// text; every one a version 2 table has.
constexpr std::array<const char*, 28> kListedColumns = {
    "id",           "serverId",        "messageType",    "contentType",
    "direction",    "category",        "displayRule",    "sender",
    "mimeType",     "attachmentResId", "attachmentName", "refId",
    "status",       "sendingState",    "sendTime",       "beenRead",
    "extraContent", "extraProp",       "recordDomain",   "clientRecordId",
    "priority",     "readPermission",  "ignoreMute",     "readStatus",
    "allCount",     "readedCount",     "extraCache",     "messageDocid"};

// The text column of the full-text table's content rows, as the engine
// names it.
std::string textContentTable() { return std::string(TqUserMessageFTS::kTableName) + "_content"; }
// SQLite's FTS3 and FTS4 name a content column "c", its position and its own name, so this holds
// as long as the text is the first column.
std::string textContentColumn() { return std::string("c0") + TqUserMessageFTS::kColumnName; }

// "insert or replace into dialogListMessage ... select ..." of the rows of
// `from` (where the message table is u) that `where` picks, each under the
// dialog that `dialog` names, with its text joined in as every list read
// joins it.
std::string copyListMessagesSql(const std::string& dialog, const std::string& from,
                                const std::string& where) {
    // Both lists grow in the same loop, so each target column meets its source by position;
    // dialogId leads and the text ends both.
    std::string into = "insert or replace into dialogListMessage (dialogId";
    std::string select = " select " + dialog;
    for (const char* column : kListedColumns) {
        into += std::string(", ") + column;
        select += std::string(", u.") + column;
    }
    // A left join, because a message without text has no content row: an inner join would drop it,
    // and the dialog would show nothing.
    return into + ", message)" + select + ", c." + textContentColumn() + " from " + from +
           " left join " + textContentTable() + " c on c.docid = u.messageDocid where " + where;
}

// The statements that make one dialog's side rows again (?1 the dialog).
std::string newestOfDialogSql() { return "select " + newestMessageIdOf("?1"); }
constexpr const char* kSetLastMessageSql =
    "insert or replace into dialogLastMessage (dialogId, msgId) values (?, ?)";
constexpr const char* kDropLastMessageSql = "delete from dialogLastMessage where dialogId = ?";
constexpr const char* kDropListMessageSql = "delete from dialogListMessage where dialogId = ?";

// insertMessageToDBAtOnce() binds by position, so a column added or moved here needs the same
// change in its array of 28 values.
constexpr const char* kInsertSql =
    "insert into userMessage (serverId, messageType, contentType, direction, category, dialogId, "
    "displayRule, sender, mimeType, attachmentResId, attachmentName, refId, status, sendingState, "
    "sendTime, beenRead, extraContent, extraProp, recordDomain, clientRecordId, priority, "
    "readPermission, ignoreMute, readStatus, allCount, readedCount, extraCache, messageDocid) "
    "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// Leaves direction, allCount and readedCount alone, so rewriting a known message keeps its stored
// read counts. Note that extraCache stands before priority here, unlike in the insert.
constexpr const char* kUpdateSql =
    "update userMessage set serverId=?, messageType=?, contentType=?, category=?, dialogId=?, "
    "displayRule=?, sender=?, mimeType=?, attachmentResId=?, attachmentName=?, refId=?, status=?, "
    "sendingState=?, sendTime=?, beenRead=?, extraContent=?, extraProp=?, recordDomain=?, "
    "clientRecordId=?, extraCache=?, priority=?, readPermission=?, ignoreMute=?, "
    "readStatus=?,messageDocid = ? where id = ?";
constexpr const char* kSelectDocidSql =
    "select messageDocid, dialogId from userMessage where id = ?";
constexpr const char* kDeleteByIdSql = "delete from userMessage where id=?";

// What a store changes on the model, kept to undo it when the store fails.
struct StoredFields {
    // These four are the fields insertMessageDB() writes on the model; if it came to change
    // another, that one would have to be kept here too.
    std::uint64_t msgId;
    std::int32_t direction;
    std::int32_t beenRead;
    std::uint64_t sendTime;

    explicit StoredFields(const TqModelUserMessage& message)
        : msgId(message.msgId),
          direction(message.direction),
          beenRead(message.beenRead),
          sendTime(message.sendTime) {}
    void restore(TqModelUserMessage& message) const {
        message.msgId = msgId;
        message.direction = direction;
        message.beenRead = beenRead;
        message.sendTime = sendTime;
    }
};

// The row a message is known by.
struct KnownRow {
    std::int64_t id = 0;
    std::int32_t direction = 0;
    std::int32_t beenRead = 0;
};

// The indexes fit the two lookups in insertMessageDB(), which select id, serverId, direction and
// beenRead; serverId is skipped. A failed query looks like an empty one here, so the caller has to
// ask hadError() before it believes a missing row.
std::optional<KnownRow> knownRow(TqDBResultSet rows) {
    if (!rows.next()) {
        return std::nullopt;
    }
    return KnownRow{rows.longLongIntForColumnIndex(0), rows.intForColumnIndex(2),
                    rows.intForColumnIndex(3)};
}

// An absent text and an empty one count the same in updateMessageDB(): the message keeps no text
// row.
bool hasText(const TqModelUserMessage& message) {
    return message.message && !message.message->empty();
}

}  // namespace

TqDBUserMessage::TqDBUserMessage(std::shared_ptr<TqDBQueue> dbQueue)
    : TqDBBase(std::move(dbQueue)) {}

// Runs at each opening, on new and old files alike, so each step has to bear finding its work
// done. The order matters: userMessage comes before the side tables, which are filled from it.
void TqDBUserMessage::createTable(TqDBConnection& db) {
    auto fts = std::make_shared<TqUserMessageFTS>();
    if (!fts->createTableWithDatabase(&db, TqUserMessageFTS::kTableName,
                                      TqUserMessageFTS::kColumnName)) {
        TQLOG_ERROR("userMessage createTable: the full-text table was not created");
    }
    // Storing and removing refuse to work while this is null, so it marks that createTable() has
    // run.
    fts_ = std::move(fts);
    if (!tableIsExist(db, kOriginTable)) {
        db.executeUpdate(kCreateUserMessageSql);
        // The first seven indexes come with a table made here; an existing table is taken to have
        // them.
        for (std::size_t i = 0; i < kFirstOwnIndex; ++i) {
            db.executeUpdate(kCreateIndexSql[i]);
        }
        db.executeUpdate(kCreateConvGroupFilesSql);
        db.executeUpdate(kCreateConvGroupFilesIndexSql);
    }
    // Also in a file whose table another release made.
    for (std::size_t i = kFirstOwnIndex; i < kCreateIndexSql.size(); ++i) {
        db.executeUpdate(kCreateIndexSql[i]);
    }
    dropRowTriggers(db);
    // Read before the table is made, since afterwards the answer would always be that it exists.
    // It also tells makeListMessageTable() to discard old copies.
    const bool lastMessagesMade = !tableIsExist(db, kLastMessageTable);
    if (lastMessagesMade) {
        db.executeUpdate(kCreateLastMessageSql);
        // In the opening's transaction: a file is never left with the
        // table but without its rows.
        db.executeUpdate(fillLastMessagesSql());
    }
    // Has to follow the filling of dialogLastMessage, because the copies are picked by joining
    // through it.
    makeListMessageTable(db, lastMessagesMade);
    if (db.failedInCurrentScope()) {
        TQLOG_ERROR("userMessage createTable Err %d: %s", db.lastErrorCode(),
                    db.lastErrorMessage().c_str());
    }
}

// Versions 0 and 1 get the three read-count columns; from 2 on they are there. The savepoint
// confines a "duplicate column" error to its own ALTER, so the opening's transaction can go on.
void TqDBUserMessage::updateTable(TqDBConnection& db, std::int64_t oldVersion, std::int64_t) {
    if (oldVersion > 1) {
        return;
    }
    // A table made just now has the columns: each ALTER may fail on its own.
    for (const char* sql : {"alter table userMessage add column readStatus integer default 0",
                            "alter table userMessage add column allCount integer default 0",
                            "alter table userMessage add column readedCount integer default 0"}) {
        (void)dbQueue()->inSavePoint(
            [sql](TqDBConnection& inner, bool&) { inner.executeUpdate(sql); });
    }
    // For a version 1 table createTable() had to skip the copies; with the columns added they can
    // be made. If the copy table is already there, this just sets listCopies_ again.
    makeListMessageTable(db, false);
}

// Ends with listCopies_ telling refreshDialog() whether dialogListMessage can be written. It may
// run twice in one opening, from createTable() and from updateTable(), and the second run finds
// the first one's table.
void TqDBUserMessage::makeListMessageTable(TqDBConnection& db, bool remake) {
    if (!remake && tableIsExist(db, kListMessageTable)) {
        listCopies_ = true;
        return;
    }
    // False until the table is filled, so that an early return leaves refreshDialog() writing only
    // dialogLastMessage.
    listCopies_ = false;
    if (remake) {
        // Copies kept without dialogLastMessage cannot be trusted.
        db.executeUpdate("drop table if exists dialogListMessage");
    }
    std::size_t present = 0;
    {
        auto rows = db.executeQuery("pragma table_info(userMessage)");
        while (rows.next()) {
            const auto name = rows.stringForColumnIndex(1).value_or("");
            // Adds 1 for a listed name and 0 for another. A complete table reaches 28 however many
            // further columns it has; a version 1 table, without the three read-count columns,
            // stops at 25.
            present += static_cast<std::size_t>(
                std::count(kListedColumns.begin(), kListedColumns.end(), name));
        }
    }
    if (present != kListedColumns.size()) {
        // A version 1 table: its upgrade makes the copy.
        return;
    }
    // The table comes first, then one copied row for each row of dialogLastMessage; the "1" is a
    // condition that all of them meet.
    db.executeUpdate(kCreateListMessageSql);
    // In the opening's transaction, as dialogLastMessage is filled.
    db.executeUpdate(copyListMessagesSql(
        "l.dialogId", "dialogLastMessage l join userMessage u on u.id = l.msgId", "1"));
    // A failure rolls the opening back, which then leaves the store closed.
    listCopies_ = !db.failedInCurrentScope();
}

void TqDBUserMessage::dropRowTriggers(TqDBConnection& db) {
    // The rows the triggers kept are right as they are: only the triggers
    // go, in the opening's transaction.
    std::vector<std::string> present;
    {
        // The names are collected and the read closed before anything is dropped, so that the
        // schema does not change under an open query of sqlite_master. Triggers with other names
        // stay.
        auto rows = db.executeQuery("select name from sqlite_master where type = 'trigger'");
        while (rows.next()) {
            auto name = rows.stringForColumnIndex(0).value_or("");
            if (std::find(kRowTriggers.begin(), kRowTriggers.end(), name) != kRowTriggers.end()) {
                present.push_back(std::move(name));
            }
        }
    }
    for (const auto& name : present) {
        // A name of the fixed list above, never outside text.
        db.executeUpdate("drop trigger if exists " + name);
    }
}

// --- The side tables ---

bool TqDBUserMessage::dialogChanged(TqDBConnection& db, std::string_view dialogId) {
    // A message without a dialog has no side rows, so there is nothing to do and that is a
    // success.
    if (dialogId.empty()) {
        return true;
    }
    // The set makes repeated changes cheap: fifty messages stored for one dialog in one
    // transaction leave one entry and cause one refresh. Looking up by view avoids building a
    // string for a dialog already noted.
    if (changedDialogs_.find(dialogId) == changedDialogs_.end()) {
        changedDialogs_.emplace(dialogId);
    }
    // True here means that the dialog is noted, not that its side rows are written; an error in
    // writing them shows at the commit.
    if (db.isInTransaction()) {
        db.deferUntilCommit(*this);
        return true;
    }
    // A write that committed on its own: its dialog's side rows follow in
    // a transaction of their own.
    if (!db.beginDeferredTransaction()) {
        // Left in the set, the id would be carried into some later transaction that has nothing to
        // do with it.
        changedDialogs_.clear();
        return false;
    }
    // This transaction has no statement of its own: its commit is what gets the deferred side rows
    // written.
    db.deferUntilCommit(*this);
    return db.commit();
}

bool TqDBUserMessage::writeDeferred(TqDBConnection& db) {
    // The set is taken out before the work, so it is empty even when a refresh fails. The clear()
    // is needed because a moved-from container has no guaranteed content.
    auto dialogs = std::move(changedDialogs_);
    changedDialogs_.clear();
    for (const auto& dialogId : dialogs) {
        // Stops at the first dialog that fails; the rest are not tried, since the false answer
        // counts for the whole set.
        if (!refreshDialog(db, dialogId)) {
            TQLOG_ERROR("userMessage side rows of %s, Err %d: %s", dialogId.c_str(),
                        db.lastErrorCode(), db.lastErrorMessage().c_str());
            return false;
        }
    }
    return true;
}

// Nothing is refreshed: once the message changes are undone, the side rows fit the messages as
// they stand.
void TqDBUserMessage::dropDeferred() { changedDialogs_.clear(); }

// Works the side rows out from userMessage alone, not from what changed, so an insert, an update,
// a move and a removal all end in the same call.
bool TqDBUserMessage::refreshDialog(TqDBConnection& db, const std::string& dialogId) {
    static const std::string newestSql = newestOfDialogSql();
    // "u.id = ?2" picks the row by its key; ?1 names the dialog.
    static const std::string copySql = copyListMessagesSql("?1", "userMessage u", "u.id = ?2");
    const std::int64_t newest = db.longForQuery(newestSql, dialogId).value_or(0);
    // A failed query also arrives as 0. Without this test it would pass for an empty dialog, and
    // its side rows would be deleted.
    if (db.hadError()) {
        return false;
    }
    // No message but drafts is left, so the dialog's rows go. The copy table is touched only when
    // listCopies_ says it is there.
    if (newest == 0) {
        return db.executeUpdate(kDropLastMessageSql, dialogId) &&
               (!listCopies_ || db.executeUpdate(kDropListMessageSql, dialogId));
    }
    // The copy is written even when the newest id is the same as before, because a column or the
    // text of that message may have changed.
    return db.executeUpdate(kSetLastMessageSql, dialogId, newest) &&
           (!listCopies_ || db.executeUpdate(copySql, dialogId, newest));
}

// Takes its verdict from the function's return value, where inTransactionCatchException() is told
// by an exception. Answers true only when the write and, if the transaction began here, its commit
// both worked.
bool TqDBUserMessage::writeInTransaction(const std::function<bool(TqDBConnection&)>& write) {
    bool done = false;
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        // Inside a transaction of the caller's, a failure is just reported: rolling back here
        // would undo the caller's earlier writes as well.
        if (db.isInTransaction()) {
            done = write(db);
            return;
        }
        if (!db.beginDeferredTransaction()) {
            return;
        }
        done = write(db);
        if (!done) {
            db.rollback();
            return;
        }
        // The commit also brings the deferred side rows, so its result decides, not that of the
        // write alone.
        done = db.commit();
    });
    return done;
}

// Before createTable() has set fts_, the statement goes out unchanged and reads userMessage
// without the joined text.
std::string TqDBUserMessage::joined(std::string_view sql) const {
    return fts_ ? fts_->transFormOriQuerySQL(sql, kForeignKey, kOriginTable) : std::string(sql);
}

// `where` is pasted in behind the table name, so it has to bring its own keyword, such as "where"
// or "order by", and must be fixed SQL, not outside text.
std::string TqDBUserMessage::withContentText(const char* where) const {
    return fts_ ? fts_->contentJoinedQuerySQL(where, kForeignKey, kOriginTable)
                : std::string("select * from userMessage ") + where;
}

// --- Storing ---

TqDBUserMessage::StoreResult TqDBUserMessage::insertMessage(TqModelUserMessage& message) {
    // Kept here although insertMessageDB() restores its own failures: a commit that fails after a
    // good insert would leave the model with the id of a row that does not exist.
    const StoredFields given(message);
    StoreResult result = StoreResult::kFailed;
    const bool committed = inTransactionCatchException([&](TqDBConnection& db) {
        result = insertMessageDB(db, message);
        if (result == StoreResult::kFailed) {
            // Throwing is how the transaction learns of the failure; a plain return would commit
            // what was written so far.
            throw std::runtime_error("insertMessage: the message was not stored");
        }
    });
    if (!committed) {
        given.restore(message);
        return StoreResult::kFailed;
    }
    return result;
}

// Stores a message once, however often it arrives: a known one is rewritten in place, an unknown
// one inserted. A message saved locally with client record id "a" and server id 0 is found again
// when a synchronisation brings "a" with server id 50, and its row then takes the 50. On failure
// the model is put back, while the rows are left for the caller's transaction to undo.
TqDBUserMessage::StoreResult TqDBUserMessage::insertMessageDB(TqDBConnection& db,
                                                              TqModelUserMessage& message) {
    const StoredFields given(message);
    // A message without a time gets the current one, as the dialog's newest message is chosen by
    // sendTime.
    if (message.sendTime == 0) {
        message.sendTime = static_cast<std::uint64_t>(CoreUtils::getLongFormatWithNowDate());
    }
    // The client record id first; a message seen once without it (a
    // notification) and once with it (a synchronisation) is still one
    // message, known by its server id.
    std::optional<KnownRow> known;
    if (message.clientRecordId && !message.clientRecordId->empty()) {
        known = knownRow(db.executeQuery(
            "select id,serverId,direction,beenRead from userMessage where clientRecordId=?",
            *message.clientRecordId));
    }
    // Server id 0 means none was given, so matching on it would merge unrelated messages. The
    // error test keeps a failed first lookup from being covered by a second query.
    if (!known && message.serverId != 0 && !db.hadError()) {
        known = knownRow(db.executeQuery(
            "select id,serverId,direction,beenRead from userMessage where serverId=? and "
            "recordDomain=?",
            message.serverId, message.recordDomain));
    }
    // A failed lookup must not pass for an unknown message, or the insert below would store it
    // twice.
    if (db.hadError()) {
        TQLOG_ERROR("insertMessage lookup serverId:%llu, Err %d: %s",
                    static_cast<unsigned long long>(message.serverId), db.lastErrorCode(),
                    db.lastErrorMessage().c_str());
        given.restore(message);
        return StoreResult::kFailed;
    }
    if (known) {
        message.msgId = static_cast<std::uint64_t>(known->id);
        // The update statement does not write direction, so the model takes the stored value and
        // stays equal to its row.
        message.direction = known->direction;
        // A read message does not become unread again: stored 1 and incoming 0 gives 1. Stored 0
        // leaves the incoming value, so an arriving 1 still marks it read.
        if (known->beenRead != 0) {
            if (message.beenRead == 0) {
                TQLOG_ERROR("been read notset dialog:%s, msgId:%llu, serverId:%llu",
                            message.dialogId.value_or("").c_str(),
                            static_cast<unsigned long long>(message.msgId),
                            static_cast<unsigned long long>(message.serverId));
            }
            message.beenRead = known->beenRead;
        }
        if (!updateMessageDB(db, message)) {
            given.restore(message);
            return StoreResult::kFailed;
        }
        return StoreResult::kKnown;
    }
    const std::int64_t rowId = insertMessageToDBAtOnce(db, message);
    if (rowId == 0) {
        // Ids only: the text and the JSON of a message stay out of the log.
        TQLOG_ERROR("insertMessage %d: %s, serverId:%llu, dialog:%s", db.lastErrorCode(),
                    db.lastErrorMessage().c_str(),
                    static_cast<unsigned long long>(message.serverId),
                    message.dialogId.value_or("").c_str());
        given.restore(message);
        return StoreResult::kFailed;
    }
    message.msgId = static_cast<std::uint64_t>(rowId);
    return StoreResult::kInserted;
}

// Returns the new row's id, or 0 when the message was not stored. Does no lookup, so calling it
// for a known message would make a second row; insertMessageDB() does the lookup first.
std::int64_t TqDBUserMessage::insertMessageToDBAtOnce(TqDBConnection& db,
                                                      const TqModelUserMessage& m) {
    if (!fts_) {
        TQLOG_ERROR("insertMessage: the message table was never created");
        return 0;
    }
    std::int64_t rowId = 0;
    const auto& extraContent = m.extraContent();
    fts_->beginInsert(
        db,
        [&](TqDBConnection& inner, std::int64_t docid) {
            // In the order of kInsertSql, closing with the docid that fts_ hands in: it becomes
            // messageDocid and ties the row to its text.
            const std::array<TqDBValue, 28> values = {
                m.serverId,   m.messageType,     m.contentType,    m.direction,
                m.category,   m.dialogId,        m.displayRule,    m.sender,
                m.mimeType,   m.attachmentResId, m.attachmentName, m.refId,
                m.status,     m.sendingState,    m.sendTime,       m.beenRead,
                extraContent, m.extraProp,       m.recordDomain,   m.clientRecordId,
                m.priority,   m.readPermission,  m.ignoreMute,     m.readStatus,
                m.allCount,   m.readedCount,     m.extraCache,     docid};
            if (!inner.executeUpdateWithArguments(kInsertSql, values)) {
                return false;
            }
            // Read straight after the insert, because a later insert on this connection, such as
            // one for the side rows, would change it.
            rowId = inner.lastInsertRowId();
            return true;
        },
        m.message);
    // A draft is never a dialog's last message.
    if (rowId != 0 && m.dialogId && m.sendingState != kDraftState &&
        !dialogChanged(db, *m.dialogId)) {
        // The row is written but its dialog could not be noted; 0 makes insertMessageDB() report
        // the whole store as failed.
        return 0;
    }
    return rowId;
}

// Stores the messages and the new sync time in one transaction. If the time were saved without
// them, the next synchronisation would start behind messages that were never stored.
std::optional<std::vector<TqDBUserMessage::StoreResult>> TqDBUserMessage::insertSyncBatch(
    std::vector<TqModelUserMessage>& messages, TqDBSettings& settings, std::uint64_t syncTime) {
    // The messages are written on the settings' connection, so with another queue they would land
    // in another database.
    if (settings.dbQueue() != dbQueue()) {
        TQLOG_ERROR("insertSyncBatch: the settings belong to another database");
        return std::nullopt;
    }
    // Kept for the whole batch, since insertMessageDB() restores only the message that failed and
    // not those stored before it.
    std::vector<StoredFields> given;
    given.reserve(messages.size());
    for (const auto& message : messages) {
        given.emplace_back(message);
    }
    std::vector<StoreResult> results;
    const bool committed =
        settings.storeWithTime(TqDBSettings::kUserMsg, syncTime, [&](TqDBConnection& db) {
            results.clear();
            results.reserve(messages.size());
            for (auto& message : messages) {
                const StoreResult result = insertMessageDB(db, message);
                if (result == StoreResult::kFailed) {
                    // One failure undoes the batch: if the 60th of 100 messages fails, the 59
                    // before it are rolled back too.
                    throw std::runtime_error("insertSyncBatch: a message was not stored");
                }
                results.push_back(result);
            }
        });
    if (!committed) {
        for (std::size_t i = 0; i < messages.size(); ++i) {
            // Restores all models, also those the loop never reached, for which this changes
            // nothing.
            given[i].restore(messages[i]);
        }
        TQLOG_ERROR("insertSyncBatch: %zu messages rolled back, sync time stays %llu",
                    messages.size(), static_cast<unsigned long long>(settings.syncUserMsgTime()));
        return std::nullopt;
    }
    return results;
}

// --- Changing ---

bool TqDBUserMessage::updateMessage(const TqModelUserMessage& message) {
    // Expects msgId to name an existing row; unlike insertMessage(), nothing is looked up by
    // client record id or server id.
    bool rewritten = false;
    const bool committed = inTransactionCatchException([&](TqDBConnection& db) {
        rewritten = updateMessageDB(db, message);
        if (!rewritten) {
            throw std::runtime_error("updateMessage: the message was not rewritten");
        }
    });
    return committed && rewritten;
}

// Rewrites the row and keeps its text in step. The function given to beginUpdate() answers what is
// to happen to the text: a positive docid rewrites it, a negative one removes it, kKeepText leaves
// it, and 0 reports failure. For a row with docid 5, a message with text answers 5 and one without
// answers -5.
bool TqDBUserMessage::updateMessageDB(TqDBConnection& db, const TqModelUserMessage& m) {
    if (m.msgId == 0) {
        TQLOG_ERROR("updateMessageDB msgId empty %llu:",
                    static_cast<unsigned long long>(m.serverId));
        return false;
    }
    if (!fts_) {
        TQLOG_ERROR("updateMessageDB: the message table was never created");
        return false;
    }
    const bool withText = hasText(m);
    const auto& extraContent = m.extraContent();
    std::optional<std::string> oldDialogId;
    const bool rewritten = fts_->beginUpdate(
        db,
        [&](TqDBConnection& inner) -> std::int64_t {
            std::int64_t docid = 0;
            {
                // The old docid and dialog have to be read before the update overwrites them; the
                // block closes the query first.
                auto current = inner.executeQuery(kSelectDocidSql, m.msgId);
                if (!current.next()) {
                    TQLOG_ERROR("updateMessageDB no row %llu",
                                static_cast<unsigned long long>(m.msgId));
                    return 0;
                }
                docid = current.longLongIntForColumnIndex(0);
                oldDialogId = current.stringForColumnIndex(1);
            }
            bool textWritten = false;
            // The row had no text until now. A text row is made first, because its docid has to go
            // into the update below; the inner function writes no message row, as that exists
            // already.
            if (withText && docid == 0) {
                const bool inserted = fts_->beginInsert(
                    inner,
                    [&docid](TqDBConnection&, std::int64_t newDocid) {
                        docid = newDocid;
                        return true;
                    },
                    m.message);
                if (!inserted) {
                    return 0;
                }
                textWritten = true;
            }
            // In the order of kUpdateSql, with the row's id last. Without text messageDocid
            // becomes 0, so the row does not point at a text about to be removed.
            const std::array<TqDBValue, 26> values = {
                m.serverId,           m.messageType,    m.contentType,    m.category,
                m.dialogId,           m.displayRule,    m.sender,         m.mimeType,
                m.attachmentResId,    m.attachmentName, m.refId,          m.status,
                m.sendingState,       m.sendTime,       m.beenRead,       extraContent,
                m.extraProp,          m.recordDomain,   m.clientRecordId, m.extraCache,
                m.priority,           m.readPermission, m.ignoreMute,     m.readStatus,
                withText ? docid : 0, m.msgId};
            if (!inner.executeUpdateWithArguments(kUpdateSql, values)) {
                TQLOG_ERROR(withText ? "updateMessageDB update message has content failed %llu:"
                                     : "updateMessageDB update message empty content failed %llu:",
                            static_cast<unsigned long long>(m.msgId));
                return 0;
            }
            // textWritten keeps a text that was inserted a moment ago from being written a second
            // time.
            if (withText && docid != 0 && !textWritten) {
                return docid;
            }
            if (!withText && docid != 0) {
                return -docid;
            }
            return TqDBFTSUniversal::kKeepText;
        },
        m.message);
    if (!rewritten) {
        return false;
    }
    // Any column may be the one the list shows, and the row may have left
    // its dialog: both dialogs' side rows follow, text included.
    if (oldDialogId && !dialogChanged(db, *oldDialogId)) {
        return false;
    }
    // A message moved from dialog "a" to "b" refreshes both: "a" may need an older newest message,
    // "b" may have gained one. With an unchanged dialog the second call is skipped.
    return !m.dialogId || m.dialogId == oldDialogId || dialogChanged(db, *m.dialogId);
}

bool TqDBUserMessage::removeMessageById(TqDBConnection& db, std::int64_t msgId) {
    // An id of 0 names no row, so there is nothing to remove and the answer is true.
    if (msgId == 0) {
        return true;
    }
    if (!fts_) {
        return false;
    }
    std::int64_t docid = 0;
    std::optional<std::string> dialogId;
    {
        // Read before the delete, since the row is the only place that tells its docid and dialog.
        auto current = db.executeQuery(kSelectDocidSql, msgId);
        if (current.next()) {
            docid = current.longLongIntForColumnIndex(0);
            dialogId = current.stringForColumnIndex(1);
        }
    }
    const bool removed = fts_->beginDelete(
        db, [msgId](TqDBConnection& inner) { return inner.executeUpdate(kDeleteByIdSql, msgId); },
        docid);
    return removed && (!dialogId || dialogChanged(db, *dialogId));
}

// Returns a partly filled model: msgId, dialogId, messageType, serverId and recordDomain, the rest
// at its defaults. Null stands for "not found" as well as for a failure, and only the failure is
// logged.
std::optional<TqModelUserMessage> TqDBUserMessage::removeMessageDB(
    TqDBConnection& db, std::uint64_t serverId, const std::string& recordDomain) {
    // Server id 0 marks messages that have none, so it cannot pick one out.
    if (serverId == 0 || !fts_) {
        return std::nullopt;
    }
    TqModelUserMessage removed;
    std::int64_t docid = 0;
    {
        auto rows = db.executeQuery(
            "select id,dialogId,messageType,messageDocid from userMessage where serverId=? and "
            "recordDomain=?",
            serverId, recordDomain);
        if (!rows.next()) {
            if (db.hadError()) {
                TQLOG_ERROR("removeMessageByServerId:%llu recordDomain:%s, Err %d: %s",
                            static_cast<unsigned long long>(serverId), recordDomain.c_str(),
                            db.lastErrorCode(), db.lastErrorMessage().c_str());
            }
            return std::nullopt;
        }
        removed.msgId = rows.unsignedLongLongIntForColumnIndex(0);
        removed.dialogId = rows.stringForColumnIndex(1);
        removed.messageType = rows.intForColumnIndex(2);
        docid = rows.longLongIntForColumnIndex(3);
    }
    removed.serverId = serverId;
    removed.recordDomain = recordDomain;
    const auto id = static_cast<std::int64_t>(removed.msgId);
    if (!fts_->beginDelete(
            db, [id](TqDBConnection& inner) { return inner.executeUpdate(kDeleteByIdSql, id); },
            docid)) {
        TQLOG_ERROR("removeMessageByServerId:%llu recordDomain:%s, Err %d: %s",
                    static_cast<unsigned long long>(serverId), recordDomain.c_str(),
                    db.lastErrorCode(), db.lastErrorMessage().c_str());
        return std::nullopt;
    }
    if (removed.dialogId && !dialogChanged(db, *removed.dialogId)) {
        return std::nullopt;
    }
    return removed;
}

// Deletes a dialog's messages, or only its drafts, without a transaction of its own. It can stop
// halfway with some texts already gone, so the caller has to roll back on false, as both callers
// here do by throwing.
bool TqDBUserMessage::removeDialogRows(TqDBConnection& db, std::string_view dialogId,
                                       bool draftsOnly) {
    if (!fts_) {
        return false;
    }
    // The text rows first, each by its docid: a full-text table finds rows
    // by docid, not by a column of ours.
    std::vector<std::int64_t> docids;
    {
        auto rows = draftsOnly ? db.executeQuery(
                                     "select messageDocid from userMessage where dialogId = ? and "
                                     "sendingState=? and messageDocid != 0",
                                     dialogId, kDraftState)
                               : db.executeQuery(
                                     "select messageDocid from userMessage where dialogId=? and "
                                     "messageDocid != 0",
                                     dialogId);
        while (rows.next()) {
            // Collected first, so that no query is still reading userMessage when the deletes
            // begin. Rows with docid 0 have no text and are left out by the queries.
            docids.push_back(rows.longLongIntForColumnIndex(0));
        }
    }
    for (const std::int64_t docid : docids) {
        if (!fts_->deleteText(db, docid)) {
            return false;
        }
    }
    if (draftsOnly) {
        // No draft is a dialog's last message.
        return db.executeUpdate("delete from userMessage where dialogId = ? and sendingState=?",
                                dialogId, kDraftState);
    }
    // The dialog is noted after the delete; the refresh then finds no message and drops the side
    // rows.
    return db.executeUpdate("delete from userMessage where dialogId=?", dialogId) &&
           dialogChanged(db, dialogId);
}

bool TqDBUserMessage::removeMessageByDialogId(std::string_view dialogId) {
    if (dialogId.empty()) {
        return false;
    }
    const bool removed = inTransactionCatchException([&](TqDBConnection& db) {
        if (!removeDialogRows(db, dialogId, false)) {
            // The id is a view without a guaranteed end mark, so its length goes to the log with
            // it.
            TQLOG_ERROR("removeMessageByDialogId:%.*s, err:%d: %s",
                        static_cast<int>(dialogId.size()), dialogId.data(), db.lastErrorCode(),
                        db.lastErrorMessage().c_str());
            throw std::runtime_error("removeMessageByDialogId failed");
        }
    });
    return removed;
}

// Swaps the draft in one transaction: if the new one cannot be stored, the old one is still there.
// Without a draft, this only removes.
bool TqDBUserMessage::resetDraftMessage(const std::optional<TqModelUserMessage>& draft,
                                        std::string_view dialogId) {
    return inTransactionCatchException([&](TqDBConnection& db) {
        // The removal has to come first, or the new draft would be deleted along with the old
        // ones.
        if (!removeDialogRows(db, dialogId, true)) {
            throw std::runtime_error("resetDraftMessage: the drafts were not removed");
        }
        if (draft) {
            // A copy, because storing writes the id and possibly the time on the model; the
            // caller's draft does not learn its msgId.
            TqModelUserMessage stored = *draft;
            if (insertMessageDB(db, stored) == StoreResult::kFailed) {
                throw std::runtime_error("resetDraftMessage: the draft was not stored");
            }
        }
    });
}

// With serverId 50, unread messages 40 and 50 become read and 51 stays unread; rows with server id
// 0 are below the limit and are included. The side rows follow because the list's copy carries
// beenRead.
bool TqDBUserMessage::setTheMsgAndBeforeToReaded(std::uint64_t serverId,
                                                 std::string_view dialogId) {
    return writeInTransaction([&](TqDBConnection& db) {
        return db.executeUpdate(
                   "update userMessage set beenRead=1  where beenRead=0 and dialogId = ? and "
                   "serverId<= ?",
                   dialogId, serverId) &&
               dialogChanged(db, dialogId);
    });
}

// For writes that know only the row's id: finds its dialog and notes it. A row that does not
// exist, or has no dialog, counts as success; only a database error gives false.
bool TqDBUserMessage::rowChanged(TqDBConnection& db, std::int64_t msgId) {
    const auto dialogId = db.stringForQuery("select dialogId from userMessage where id = ?", msgId);
    return !db.hadError() && (!dialogId || dialogChanged(db, *dialogId));
}

// True does not prove that a row was changed: an id without a row updates nothing and still
// succeeds.
bool TqDBUserMessage::updateMsgId(std::int64_t msgId, std::int32_t allCount,
                                  std::int32_t readedCount) {
    return writeInTransaction([&](TqDBConnection& db) {
        return db.executeUpdate("update userMessage set allCount=?, readedCount=? where id = ?",
                                allCount, readedCount, msgId) &&
               rowChanged(db, msgId);
    });
}

// Changes the read counts of the message that serverId picks out in the dialog, not the server id
// itself. Returns the row's id, or 0 when there is no such message or the write failed.
std::int64_t TqDBUserMessage::updateServerId(std::uint64_t serverId, std::string_view dialogId,
                                             std::int32_t allCount, std::int32_t readedCount) {
    if (serverId == 0) {
        return 0;
    }
    std::int64_t msgId = 0;
    const bool done = writeInTransaction([&](TqDBConnection& db) {
        msgId = db.longForQuery("select id from userMessage where serverId=? and dialogId=?",
                                serverId, dialogId)
                    .value_or(0);
        // An unknown message stops here with false, which rolls back a transaction that has
        // written nothing.
        return msgId != 0 &&
               db.executeUpdate("update userMessage set allCount=?, readedCount=? where id = ?",
                                allCount, readedCount, msgId) &&
               dialogChanged(db, dialogId);
    });
    // msgId may already be set when the update or the commit fails, so it is returned only
    // together with success.
    return done ? msgId : 0;
}

bool TqDBUserMessage::updateMsgExtraCache(std::int64_t msgId, std::string_view extraCache) {
    // An empty cache is refused, so this cannot be used to clear a stored one.
    if (msgId == 0 || extraCache.empty()) {
        return false;
    }
    return writeInTransaction([&](TqDBConnection& db) {
        if (!db.executeUpdate("UPDATE userMessage SET extraCache=? where id=?", extraCache,
                              msgId)) {
            // The cached content is the message's: its size only.
            TQLOG_ERROR("updateMsgExtraCache:%lld, bytes:%zu Err %d: %s",
                        static_cast<long long>(msgId), extraCache.size(), db.lastErrorCode(),
                        db.lastErrorMessage().c_str());
            return false;
        }
        // extraCache is one of the columns copied for the list, so the dialog's copy has to
        // follow.
        return rowChanged(db, msgId);
    });
}
