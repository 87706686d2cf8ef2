#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "TqDB/Base/TqDBBase.h"
#include "TqDB/FTS/TqUserMessageFTS.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"

class TqDBSettings;

// The organisation's chat messages. A message lives in two places: the
// table `userMessage` holds every field but the text, which lies in the
// full-text table `FTS_userMessage`; the column messageDocid links the two
// (0: no text), and every read joins the text back in. `convGroupFiles`
// caches the server's listings of a dialog's files and pictures.
//
// Messages are known by their client record id, or else by server id and
// domain: storing a known message rewrites its row, keeping the row's
// direction and a read flag once set. A message that cannot be written
// (its row or its text) fails its store, and with it the caller's
// transaction: a batch is stored whole or not at all.
//
// Drafts are rows in sendingState -1: never a history page or a last
// message. Pages read a message left sending by an earlier run (state 1) as
// failed (-2), leaving the row as it is.
//
// The conversation list's side tables (dialogLastMessage, dialogListMessage)
// are made again for each dialog a transaction wrote, once, just before it
// commits (TqDBDeferredWork): a batch of 500 messages in 40 dialogs costs 40
// refreshes, not 500 rounds of row triggers. Every write of this class marks
// the dialogs it touches; a write outside a transaction brings them up to
// date in a transaction of its own. Nothing else writes userMessage.
class TqDBUserMessage final : public TqDBBase, private TqDBDeferredWork {
public:
    static constexpr std::string_view getName() { return "TqDBUserMessage"; }
    // The table of the messages and its column of the text's docid.
    static constexpr const char* kOriginTable = "userMessage";
    static constexpr const char* kForeignKey = "messageDocid";
    // The indexes that give messages newest first: all of them, and a
    // dialog's.
    static constexpr const char* kSendTimeIndex = "message_sendTime_index";
    static constexpr const char* kDialogSendTimeIndex = "message_dialogId_sendTime_index";

    static constexpr std::int32_t kDraftState = -1;
    static constexpr std::int32_t kSendingState = 1;
    static constexpr std::int32_t kFailedState = -2;
    static constexpr std::int32_t kIncoming = 2;

    // The CREATE texts, as `sqlite_master.sql` keeps them apart from the
    // words "if not exists".
    static constexpr const char* kCreateUserMessageSql =
        "create table if not exists userMessage (id integer PRIMARY KEY AUTOINCREMENT, serverId "
        "integer, messageType integer, contentType integer, direction integer, category integer, "
        "dialogId text,  displayRule text, sender text,                      mimeType text, "
        "attachmentResId text, attachmentName text, refId integer, status integer, sendingState "
        "integer, sendTime integer, beenRead integer default 0, extraContent text, extraProp "
        "text, recordDomain text, clientRecordId text, priority integer default 0, "
        "readPermission integer default 0, ignoreMute  integer default 0, readStatus integer "
        "default 0, allCount integer default 0, readedCount integer default 0, extraCache text, "
        "messageDocid integer, FOREIGN KEY(messageDocid) REFERENCES FTS_userMessage(docid))";
    // Each dialog's newest message that is no draft (the first stored on a
    // tie), by row id: the conversation list reads it in one pass instead of
    // searching every dialog's messages. Kept by the writes of this class
    // (above); a file without it gets it, filled from its messages, at its
    // next opening, and the row triggers that kept it in earlier files are
    // dropped then, its rows kept.
    static constexpr const char* kLastMessageTable = "dialogLastMessage";
    static constexpr const char* kCreateLastMessageSql =
        "create table if not exists dialogLastMessage (dialogId text PRIMARY KEY, msgId integer) "
        "without rowid";
    // A copy of each dialog's row of dialogLastMessage: the message's
    // columns and its text, so that the conversation list reads only these
    // rows, in one pass, instead of seeking every last message among all
    // messages and its text among all texts (what a cold start pays for).
    // Made again with dialogLastMessage's row, after the texts were written.
    // Untyped columns keep the values exactly as the rows hold them. A file
    // without it gets it, filled from dialogLastMessage, at its next opening.
    static constexpr const char* kListMessageTable = "dialogListMessage";
    static constexpr const char* kCreateListMessageSql =
        "create table if not exists dialogListMessage (dialogId text PRIMARY KEY, id, serverId, "
        "messageType, contentType, direction, category, displayRule, sender, mimeType, "
        "attachmentResId, attachmentName, refId, status, sendingState, sendTime, beenRead, "
        "extraContent, extraProp, recordDomain, clientRecordId, priority, readPermission, "
        "ignoreMute, readStatus, allCount, readedCount, extraCache, messageDocid, message) "
        "without rowid";
    static constexpr const char* kCreateConvGroupFilesSql =
        "create table if not exists convGroupFiles (id integer PRIMARY KEY AUTOINCREMENT, "
        "serverId integer, messageType integer, contentType integer, direction integer, category "
        "integer, dialogId text, sender text, message text, mimeType text, attachmentResId text, "
        "attachmentName text, refId integer, sendingState integer, sendTime integer, extraContent "
        "text, attachmentType text, recordDomain text)";
    // The listing kind of the file search.
    static constexpr const char* kDocumentListing = "doc";

    // What storing one message did.
    enum class StoreResult {
        kInserted,  // a new row
        kKnown,     // the message was stored before; its row was rewritten
        kFailed,    // not stored; the caller gives up its transaction
    };

    explicit TqDBUserMessage(std::shared_ptr<TqDBQueue> dbQueue);
    std::string_view tableClassName() const override { return getName(); }

    // A new full-text object bound to FTS_userMessage; then, for a new
    // database, userMessage with its indexes and convGroupFiles with its;
    // and, where they are missing, dialogLastMessage, filled from the stored
    // messages, and dialogListMessage, filled from dialogLastMessage (for a
    // version 1 table: after its upgrade, which gives it the columns the
    // copy has); the row triggers of earlier files dropped.
    void createTable(TqDBConnection& db) override;
    // Version 1 or less: the three read-receipt columns, then the copy of
    // the last messages.
    void updateTable(TqDBConnection& db, std::int64_t oldVersion, std::int64_t newVersion) override;

    // Set by createTable during the platform's opening, then only read.
    const std::shared_ptr<TqUserMessageFTS>& FTSdb() const { return fts_; }
    void setFTSdb(std::shared_ptr<TqUserMessageFTS> fts) { fts_ = std::move(fts); }

    // --- Storing and changing messages ---

    // In a transaction of its own. kInserted or kKnown with msgId set; on
    // kFailed nothing is stored and the message is as it was given.
    [[nodiscard]] StoreResult insertMessage(TqModelUserMessage& message);
    // In the caller's transaction: stores with de-duplication, setting
    // msgId, and for a known message its stored direction and read flag. A
    // send time of 0 becomes now.
    [[nodiscard]] StoreResult insertMessageDB(TqDBConnection& db, TqModelUserMessage& message);
    // A synchronisation batch and the new synchronisation time of messages,
    // in one transaction: what each message's store did, in order, or
    // nothing when the batch was rolled back (the messages as given, the
    // time unmoved). Call it outside a transaction.
    std::optional<std::vector<StoreResult>> insertSyncBatch(
        std::vector<TqModelUserMessage>& messages, TqDBSettings& settings, std::uint64_t syncTime);

    // In a transaction of its own; true when the row was rewritten.
    bool updateMessage(const TqModelUserMessage& message);
    // Rewrites the row of msgId (all but direction and the read counts) and
    // its text row; false when there is no such row or a write failed.
    bool updateMessageDB(TqDBConnection& db, const TqModelUserMessage& message);

    // The row and its text; nothing for id 0.
    bool removeMessageById(TqDBConnection& db, std::int64_t msgId);
    // The row of that server message and its text; the removed message's id,
    // dialog id, message type, server id and domain, or nothing.
    std::optional<TqModelUserMessage> removeMessageDB(TqDBConnection& db, std::uint64_t serverId,
                                                      const std::string& recordDomain);
    // Every message of the dialog and their text, in one transaction.
    bool removeMessageByDialogId(std::string_view dialogId);
    // Replaces the dialog's drafts (their text too) with this one, or with
    // none, in one transaction.
    bool resetDraftMessage(const std::optional<TqModelUserMessage>& draft,
                           std::string_view dialogId);
    bool setTheMsgAndBeforeToReaded(std::uint64_t serverId, std::string_view dialogId);
    bool updateMsgId(std::int64_t msgId, std::int32_t allCount, std::int32_t readedCount);
    // The counts of the dialog's row with that server id; its row id, or 0.
    std::int64_t updateServerId(std::uint64_t serverId, std::string_view dialogId,
                                std::int32_t allCount, std::int32_t readedCount);
    bool updateMsgExtraCache(std::int64_t msgId, std::string_view extraCache);

    // --- Reading messages (with their text) ---

    std::optional<TqModelUserMessage> getMessageById(std::int64_t msgId);
    // The stored sending state of the message made with that client record
    // id; nothing when no row has it.
    std::optional<std::int32_t> sendingStateByClientRecordId(std::string_view clientRecordId);
    // The newest that is no draft, in its stored state.
    std::optional<TqModelUserMessage> getLastMessageByDialogId(std::string_view dialogId);
    // For the conversation list: each dialog's newest message that is no
    // draft, the first stored on a tie (read from dialogListMessage).
    std::map<std::string, TqModelUserMessage> getLastMessageDict();
    std::optional<TqModelUserMessage> getDraftMessageByDialogId(std::string_view dialogId);
    std::map<std::string, TqModelUserMessage> getDraftMessageDict();
    // Incoming messages not read.
    std::int64_t getUnreadMessageCountByDialogId(std::string_view dialogId);
    std::map<std::string, std::int64_t> getUnreadMessageCountDict();
    // Incoming messages not read of each dialog given (0 for one with none),
    // in the caller's transaction: a few grouped queries, not one a dialog.
    std::map<std::string, std::int64_t> getUnreadMessageCountsDB(
        TqDBConnection& db, std::span<const std::string> dialogIds);
    // At most `count` messages sent before `sendTime` (0: the newest),
    // newest first; drafts left out.
    std::vector<TqModelUserMessage> getHistoryMsgs(std::string_view dialogId, std::int64_t sendTime,
                                                   std::int64_t count);
    // At most `count` messages sent after `sendTime` (0: the oldest), oldest
    // first; drafts left out.
    std::vector<TqModelUserMessage> getNewMsgs(std::string_view dialogId, std::int64_t sendTime,
                                               std::int64_t count);
    // The smallest server id among the dialog's sent messages, or 0.
    std::uint64_t getMinMessageServerIdByDialogId(std::string_view dialogId);
    std::uint64_t getMaxMessageServerIdByDialogId(std::string_view dialogId);
    // Incoming messages whose receipt is still to be sent (without text).
    std::vector<TqModelUserMessage> getNeedModifyBeenRead();

    // --- Searching the text ---

    // One page of the messages whose text holds every word of the keywords
    // (the last one as a prefix), on the read path: within the dialog when
    // it is not empty, else across every conversation that has a row (see
    // TqUserMessageFTS). Nothing for empty keywords.
    std::optional<std::vector<OriFTSResultModel>> getFTSByKeyWords(std::string_view keyWords,
                                                                   std::int64_t size,
                                                                   std::int64_t offset,
                                                                   std::string_view dialogId);

    // --- The listings of files and pictures (convGroupFiles) ---

    // Adds or rewrites the row of (dialog, server id, resource id); the row
    // id (also set as msgId), or 0. A send time of 0 becomes now.
    std::int64_t addMedia(TqModelUserMessage& message, std::string_view type);
    // Ascending server ids above `lastServerId` (0: from the first).
    std::vector<TqModelUserMessage> getNewMedia(std::string_view dialogId,
                                                std::uint64_t lastServerId, std::int32_t count,
                                                std::string_view type);
    // Descending server ids below `lastServerId` (0: from the last).
    std::vector<TqModelUserMessage> getHistoryMedia(std::string_view dialogId,
                                                    std::uint64_t lastServerId, std::int32_t count,
                                                    std::string_view type);
    // The smallest server id of the dialog's listings of the type (0: none).
    std::uint64_t getMinMediaServerId(std::string_view dialogId, std::string_view type);
    // The dialog's documents whose file name (the part before the comma of
    // "name, size") contains the text, newest first.
    std::vector<TqModelUserMessage> searchMedia(std::string_view dialogId, std::string_view text,
                                                std::int64_t size, std::int64_t offset);
    bool updateMedia(TqModelUserMessage& message);
    bool removeMediabyServerId(std::uint64_t serverId, const std::string& recordDomain);
    bool removeMediaByDialogId(std::string_view dialogId);

private:
    // The statement with the text column joined in.
    std::string joined(std::string_view sql) const;
    // The messages `where` picks with their text from the full-text table's
    // content rows by docid: no call into the full-text module per row.
    std::string withContentText(const char* where) const;
    // The messages of a query on the read path.
    std::vector<TqModelUserMessage> readMessages(std::string_view sql,
                                                 std::span<const TqDBValue> arguments);
    std::optional<TqModelUserMessage> readMessage(std::string_view sql,
                                                  std::span<const TqDBValue> arguments);
    // Each dialog's message with the greatest send time among the rows of
    // a query on the read path, the first read on a tie; messages without a
    // dialog id are left out. Read straight into the map: a list of
    // thousands of dialogs is neither held twice nor moved about.
    std::map<std::string, TqModelUserMessage> readNewestByDialog(
        std::string_view sql, std::span<const TqDBValue> arguments);
    // A page of messages from the end of a conversation (`fromEnd`, send
    // time 0) or from a send time (`fromTime`), drafts left out, sending
    // shown as failed; `arguments`: dialog, draft state, send time, count.
    std::vector<TqModelUserMessage> readPage(std::string_view fromEnd, std::string_view fromTime,
                                             std::span<const TqDBValue> arguments,
                                             std::int64_t sendTime);
    // A page of a listing from its end (`lastServerId` 0) or from a server id.
    std::vector<TqModelUserMessage> readMediaPage(std::string_view fromEnd,
                                                  std::string_view fromServerId,
                                                  std::string_view dialogId,
                                                  std::uint64_t lastServerId, std::int32_t count,
                                                  std::string_view type);
    // The new row's id, or 0 when the row or its text was not written.
    std::int64_t insertMessageToDBAtOnce(TqDBConnection& db, const TqModelUserMessage& message);
    // dialogListMessage with its rows, when it is missing (or `remake`:
    // dialogLastMessage was just made) and the message table has every
    // column it copies.
    void makeListMessageTable(TqDBConnection& db, bool remake);
    void dropRowTriggers(TqDBConnection& db);

    // The dialog's side rows are made again before the running transaction
    // commits, or at once outside one; false when that failed.
    bool dialogChanged(TqDBConnection& db, std::string_view dialogId);
    // The same for the dialog of the row (none: nothing to do).
    bool rowChanged(TqDBConnection& db, std::int64_t msgId);
    // Each marked dialog's row of dialogLastMessage and its copy in
    // dialogListMessage made again (or removed: no message left).
    bool writeDeferred(TqDBConnection& db) override;
    void dropDeferred() override;
    bool refreshDialog(TqDBConnection& db, const std::string& dialogId);
    // `write` on the write queue in the caller's transaction, or in one of
    // its own (rolled back when it answers false); whether it was done.
    bool writeInTransaction(const std::function<bool(TqDBConnection&)>& write);
    // The dialog's rows (only its drafts) and their text rows.
    bool removeDialogRows(TqDBConnection& db, std::string_view dialogId, bool draftsOnly);

    // Made by createTable at the opening, before any other use.
    std::shared_ptr<TqUserMessageFTS> fts_;
    // Whether dialogListMessage exists; set at the opening, then only read.
    bool listCopies_ = false;
    // The dialogs the running transaction wrote (write queue only).
    std::set<std::string, std::less<>> changedDialogs_;
};
