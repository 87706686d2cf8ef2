/*
 * Stores the dialogs of the conversation list, one row per dialogId, and reads them back as
 * models. Lists are read through one row reader that finds the columns once per result. The add
 * methods work on the caller's connection, so that the row joins the caller's transaction: they
 * look for the dialogId first, then keep or update the row they find, or insert a new one.
 * Messages and bare ids insert a sparse placeholder row, which a later group or user dialog with
 * the same id fills in. Statement errors are logged here, and undoing the work is left to the
 * transaction.
 */
#include "TqDB/Conversation/TqDBConversation.h"

#include <nlohmann/json.hpp>

#include "TqDB/Base/TqDBColumns.h"
#include "TqProtocol/Group/TqModelGroup.h"
#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

// The order has to match the column constants that TqDBConversationRows uses as subscripts into
// its indexes, since each name's place here is its place there.
constexpr std::array<const char*, 11> kColumnNames = {
    "dialogId",   "displayRule", "dialogType",        "topFlag",  "topTime",    "name",
    "photoResId", "remarkName",  "dialogGroupIdList", "muteFlag", "dialogEnded"};

constexpr const char* kSelectByIdSql = "select * from conversation where dialogId=?";
// Fills three columns and leaves the others to the table's defaults until a group or user dialog
// supplies them.
constexpr const char* kInsertPlaceholderSql =
    "insert into conversation(dialogId, dialogType, topFlag) values (?, ?, ?)";
// dialogId comes last here because it stands in the WHERE clause, whereas the insert below takes
// it first; the two argument lists are not interchangeable. dialogEnded is not set, so an update
// keeps its stored value.
constexpr const char* kUpdateUserDialogSql =
    "UPDATE conversation SET displayRule = ?, dialogType = ?, topFlag = ?, topTime = ?, name = ?, "
    "photoResId = ?, remarkName = ?, dialogGroupIdList = ?, muteFlag = ? WHERE dialogId = ?";
constexpr const char* kInsertUserDialogSql =
    "insert into conversation(dialogId, displayRule, dialogType, topFlag, topTime, name, "
    "photoResId, remarkName, dialogGroupIdList, muteFlag) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// The group message type of a message.
constexpr std::int32_t kGroupMessage = 2;

// The stored form of the dialog's group id list: its JSON text, or NULL.
std::optional<tq::Bytes> archived(const std::optional<std::vector<std::int64_t>>& list) {
    // An absent list and an empty one stay apart: the first is stored as NULL, the second as the
    // JSON text of an empty array.
    if (!list) {
        return std::nullopt;
    }
    // The parentheses matter: with braces, nlohmann::json could take the list as the single
    // element of a new array and store it one level too deep.
    return tq::toJSONData(nlohmann::ordered_json(*list));
}

// The list back from its stored form; nothing for NULL, and for bytes that
// hold no JSON array of integers (logged: the row keeps them).
std::optional<std::vector<std::int64_t>> unarchived(const std::optional<tq::Bytes>& bytes,
                                                    const std::optional<std::string>& dialogId) {
    if (!bytes) {
        return std::nullopt;
    }
    // The view borrows the bytes without copying them and carries their size, as a blob has no
    // terminating zero.
    const auto json = tq::JSONValue(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    // Covers both text that does not parse and valid JSON of another kind, such as an object or a
    // number.
    if (!json || !json->is_array()) {
        TQLOG_ERROR("conversation dialogGroupIdList unreadable, dialogId:%s, bytes:%zu",
                    dialogId.value_or("").c_str(), bytes->size());
        return std::nullopt;
    }
    std::vector<std::int64_t> list;
    list.reserve(json->size());
    for (const auto& item : *json) {
        // Items that are not integers are skipped one by one instead of spoiling the list: [4,
        // "x", 9] gives 4 and 9. A number written as 2.0 counts as floating point and is skipped
        // too.
        if (item.is_number_integer()) {
            list.push_back(item.get<std::int64_t>());
        }
    }
    return list;
}

}  // namespace

// Does the lookup by name once, so that read can go by index for each row. The object is tied to
// the column layout of this result and must not be used on a query with other columns.
TqDBConversationRows::TqDBConversationRows(const TqDBResultSet& rows, int firstColumn)
    : index_(tqDBColumnIndexes(rows, kColumnNames, firstColumn)) {
    // Stops the build when a name is added without its constant or the other way round. It
    // compares the counts only, so the order remains the maintainer's task.
    static_assert(kColumnNames.size() == kColumnCount);
}

// Expects the result to stand on a row, after a next() that answered true. It changes nothing in
// the reader, so one reader serves the whole loop.
TqModelConversation TqDBConversationRows::read(const TqDBResultSet& rows) const {
    TqModelConversation c;
    c.dialogId = rows.stringForColumnIndex(index_[kDialogId]);
    c.displayRule = rows.stringForColumnIndex(index_[kDisplayRule]);
    c.name = rows.stringForColumnIndex(index_[kName]);
    c.photoResId = rows.stringForColumnIndex(index_[kPhotoResId]);
    c.remarkName = rows.stringForColumnIndex(index_[kRemarkName]);
    c.dialogType = rows.intForColumnIndex(index_[kDialogType]);
    c.topFlag = rows.intForColumnIndex(index_[kTopFlag]);
    c.muteFlag = rows.intForColumnIndex(index_[kMuteFlag]);
    c.dialogEnded = rows.intForColumnIndex(index_[kDialogEnded]);
    c.topTime = rows.unsignedLongLongIntForColumnIndex(index_[kTopTime]);
    // A NULL column leaves the list absent. dialogId has to be read before this point, because
    // unarchived names it in its log line when the bytes are unreadable.
    if (!rows.columnIndexIsNull(index_[kDialogGroupIdList])) {
        c.dialogGroupIdList =
            unarchived(rows.dataForColumnIndex(index_[kDialogGroupIdList]), c.dialogId);
    }
    return c;
}

TqDBConversation::TqDBConversation(std::shared_ptr<TqDBQueue> dbQueue)
    : TqDBBase(std::move(dbQueue)) {}

void TqDBConversation::createTable(TqDBConnection& db) {
    // The index is created only together with the table, so an existing table is left exactly as
    // it is.
    if (tableIsExist(db, "conversation")) {
        return;
    }
    if (!db.executeUpdate(kCreateSql) || !db.executeUpdate(kCreateIndexSql)) {
        TQLOG_ERROR("conversation createTable Err %d: %s", db.lastErrorCode(),
                    db.lastErrorMessage().c_str());
    }
}

TqModelConversation TqDBConversation::getConversationWithResultSet(const TqDBResultSet& rows) {
    // Builds a reader for one row, which means a name lookup per call. Loops should hold one
    // TqDBConversationRows instead, as readConversations does.
    return TqDBConversationRows(rows).read(rows);
}

std::vector<TqModelConversation> TqDBConversation::readConversations(
    std::string_view sql, std::span<const TqDBValue> arguments) {
    std::vector<TqModelConversation> conversations;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        auto rows = db.executeQueryWithArguments(sql, arguments);
        // Made before the first next(): SQLite knows the column names once the statement is
        // prepared, so this also works for a result without rows.
        const TqDBConversationRows reader(rows);
        while (rows.next()) {
            conversations.push_back(reader.read(rows));
        }
        // next() answers false both at the end and on an error, and this check tells the two
        // apart. Rows read before an error are still returned, so the list may be shorter than the
        // table.
        if (db.hadError()) {
            TQLOG_ERROR("conversation list Err %d: %s", db.lastErrorCode(),
                        db.lastErrorMessage().c_str());
        }
    });
    return conversations;
}

std::vector<TqModelConversation> TqDBConversation::getAllConversationList() {
    return readConversations("SELECT * FROM conversation", {});
}

std::vector<TqModelConversation> TqDBConversation::getAllSpokespersonList() {
    // The arguments sit in a named array because readConversations receives a span, which borrows
    // them for the length of the call.
    const std::array<TqDBValue, 2> arguments = {TqModelConversation::kPublicAccount,
                                                TqModelConversation::kPublicAccountOther};
    return readConversations("SELECT * FROM conversation where dialogType = ? or dialogType = ?",
                             arguments);
}

std::vector<TqModelConversation> TqDBConversation::getAllSinglePersonList() {
    const std::array<TqDBValue, 1> arguments = {TqModelConversation::kSinglePerson};
    return readConversations("SELECT * FROM conversation where dialogType = ?", arguments);
}

// `take` decides on the name alone, so a full model is built just for the rows it accepts. It gets
// nullopt for a NULL name and runs inside the database block, occupying the connection while it
// decides.
std::vector<TqModelConversation> TqDBConversation::getSinglePersonListWhere(
    const std::function<bool(const std::optional<std::string>& name)>& take, std::size_t limit) {
    std::vector<TqModelConversation> conversations;
    if (limit == 0) {
        return conversations;
    }
    const std::array<TqDBValue, 1> arguments = {TqModelConversation::kSinglePerson};
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        auto rows = db.executeQueryWithArguments("SELECT * FROM conversation where dialogType = ?",
                                                 arguments);
        const TqDBConversationRows reader(rows);
        const int name = rows.columnIndexForName("name");
        // The count is tested before stepping, so no further row is fetched once the limit is
        // reached. With limit 2 and matches in rows 1 and 4, reading ends at row 4.
        while (conversations.size() < limit && rows.next()) {
            if (take(rows.stringForColumnIndex(name))) {
                conversations.push_back(reader.read(rows));
            }
        }
        if (db.hadError()) {
            TQLOG_ERROR("conversation list Err %d: %s", db.lastErrorCode(),
                        db.lastErrorMessage().c_str());
        }
    });
    return conversations;
}

std::optional<TqModelConversation> TqDBConversation::storedConversation(TqDBConnection& db,
                                                                        std::string_view dialogId) {
    // Runs on the caller's connection and therefore also sees rows that its open transaction has
    // written but not yet committed.
    auto rows = db.executeQuery(kSelectByIdSql, dialogId);
    if (!rows.next()) {
        return std::nullopt;
    }
    return getConversationWithResultSet(rows);
}

// Does not look for an existing row; both callers do so through storedConversation first. The 0
// bound last is the topFlag.
void TqDBConversation::insertPlaceholder(TqDBConnection& db, std::string_view dialogId,
                                         std::int32_t type) {
    // A failure shows in the caller's transaction, which it dooms.
    if (!db.executeUpdate(kInsertPlaceholderSql, dialogId, type, 0)) {
        TQLOG_ERROR("conversation insert dialogId:%.*s Err %d: %s",
                    static_cast<int>(dialogId.size()), dialogId.data(), db.lastErrorCode(),
                    db.lastErrorMessage().c_str());
    }
}

TqModelConversation TqDBConversation::addConversationUserMessage(
    TqDBConnection& db, const TqModelUserMessage& message) {
    TqModelConversation conversation;
    conversation.dialogId = message.dialogId;
    conversation.dialogType = message.messageType == kGroupMessage
                                  ? TqModelConversation::kGroup
                                  : TqModelConversation::kPlaceholder;
    // Without an id the model is still returned but no row is written; otherwise all such messages
    // would gather in one row with an empty key.
    if (!message.dialogId || message.dialogId->empty()) {
        TQLOG_ERROR("addConversationUserMessage without dialogId, msgId:%llu",
                    static_cast<unsigned long long>(message.serverId));
        return conversation;
    }
    // A stored row wins as it is: the message does not change its type, even where its own type
    // would suggest another.
    if (auto stored = storedConversation(db, *message.dialogId)) {
        // The move is needed because `stored` is an optional: returning its content by plain name
        // would copy the model.
        return std::move(*stored);
    }
    // A missing group is logged but not refused. The row is inserted with the group type, and a
    // later addConversationGroup finds it and sets name and photo.
    if (conversation.dialogType == TqModelConversation::kGroup) {
        TQLOG_ERROR("group not exist, dialogId:%s, msgId:%llu", message.dialogId->c_str(),
                    static_cast<unsigned long long>(message.serverId));
    }
    insertPlaceholder(db, *message.dialogId, conversation.dialogType);
    return conversation;
}

TqModelConversation TqDBConversation::addConversationGroup(TqDBConnection& db,
                                                           const TqModelGroup& group) {
    // A missing dialogId becomes an empty string, which the other form catches and logs.
    return addConversationGroup(db, group.dialogId.value_or(std::string()), group.getDialogType(),
                                group.name, group.photoResId);
}

TqModelConversation TqDBConversation::addConversationGroup(
    TqDBConnection& db, std::string_view dialogId, std::int32_t dialogType,
    const std::optional<std::string>& name, const std::optional<std::string>& photoResId) {
    TqModelConversation conversation;
    if (dialogId.empty()) {
        TQLOG_ERROR("addConversationGroup without dialogId, name:%s", name.value_or("").c_str());
    } else if (auto stored = storedConversation(db, dialogId)) {
        // The stored model is the base of the answer, so fields the group does not carry survive.
        // With topFlag 1 and name "A" stored, a call with name "B" returns topFlag 1 and name "B".
        conversation = std::move(*stored);
        if (!db.executeUpdate("UPDATE conversation SET dialogType = ?, name = ?, photoResId = ? "
                              "WHERE dialogId = ?",
                              dialogType, name, photoResId, dialogId)) {
            TQLOG_ERROR("addConversationGroup update Err %d: %s", db.lastErrorCode(),
                        db.lastErrorMessage().c_str());
        }
    } else if (!db.executeUpdate(
                   "insert into conversation(dialogId, dialogType, name, photoResId) values (?, ?, "
                   "?, ?)",
                   dialogId, dialogType, name, photoResId)) {
        // A failure shows in the caller's transaction, which it dooms.
        TQLOG_ERROR("addConversationGroup insert Err %d: %s", db.lastErrorCode(),
                    db.lastErrorMessage().c_str());
    }
    // Runs on all three branches, also for an empty id or after a failed statement. The result
    // thus shows the values asked for, and whether they were stored shows in the transaction. An
    // absent name replaces a stored one, here as in the UPDATE.
    conversation.dialogId = std::string(dialogId);
    conversation.dialogType = dialogType;
    conversation.name = name;
    conversation.photoResId = photoResId;
    return conversation;
}

bool TqDBConversation::updateConversationUserDialog(TqDBConnection& db,
                                                    const TqModelUserDialog& dialog) {
    // The model's 32-bit top flag, as it is shown and sorted.
    const TqModelConversation fields(dialog);
    const auto list = archived(dialog.dialogGroupIdList);
    if (!db.executeUpdate(kUpdateUserDialogSql, dialog.displayRule, dialog.dialogType,
                          fields.topFlag, dialog.topTime, dialog.name, dialog.photoResId,
                          dialog.remarkName, list, dialog.muteFlag, dialog.dialogId)) {
        TQLOG_ERROR("updateConversationUserDialog dialogId:%s Err %d: %s",
                    dialog.dialogId.value_or("").c_str(), db.lastErrorCode(),
                    db.lastErrorMessage().c_str());
        return false;
    }
    // SQLite counts the rows the WHERE clause matched, even if the values were already the same.
    // So false after a successful statement means there is no such dialog, which includes an
    // absent dialogId: it binds as NULL, and = NULL matches nothing.
    return db.changes() > 0;
}

bool TqDBConversation::addConversationUserDialog(TqDBConnection& db,
                                                 const TqModelUserDialog& dialog) {
    if (!dialog.dialogId || dialog.dialogId->empty()) {
        TQLOG_ERROR("addConversationUserDialog without dialogId, name:%s",
                    dialog.name.value_or("").c_str());
        return false;
    }
    // Asks for a single column rather than reading the whole model, as only the presence of an
    // answer matters here, not the type itself.
    const bool exists =
        db.longForQuery("select dialogType from conversation where dialogId=?", *dialog.dialogId)
            .has_value();
    if (exists) {
        return updateConversationUserDialog(db, dialog);
    }
    const TqModelConversation fields(dialog);
    const auto list = archived(dialog.dialogGroupIdList);
    // Same values as in the update but with dialogId in front, following kInsertUserDialogSql.
    if (!db.executeUpdate(kInsertUserDialogSql, dialog.dialogId, dialog.displayRule,
                          dialog.dialogType, fields.topFlag, dialog.topTime, dialog.name,
                          dialog.photoResId, dialog.remarkName, list, dialog.muteFlag)) {
        TQLOG_ERROR("addConversationUserDialog dialogId:%s Err %d: %s", dialog.dialogId->c_str(),
                    db.lastErrorCode(), db.lastErrorMessage().c_str());
        return false;
    }
    return true;
}

bool TqDBConversation::updateConversationUserDialog(const TqModelUserDialog& dialog) {
    bool updated = false;
    // Runs the connection form in a block of its own; false covers both an error and a dialog
    // without a row.
    dbQueue()->updateDatabase(
        [&](TqDBConnection& db) { updated = updateConversationUserDialog(db, dialog); });
    return updated;
}

bool TqDBConversation::updateConversationUserDialogs(
    const std::vector<TqModelUserDialog>& dialogs) {
    // Nothing to do counts as success, and no transaction is opened for it.
    if (dialogs.empty()) {
        return true;
    }
    return inTransactionCatchException([&](TqDBConnection& db) {
        // The single answers are dropped because false may just mean that a dialog has no row,
        // which must not fail the batch: of three dialogs with one unknown, two are updated. This
        // call never inserts.
        for (const auto& dialog : dialogs) {
            (void)updateConversationUserDialog(db, dialog);
        }
    });
}

TqModelConversation TqDBConversation::addConversationDialogId(TqDBConnection& db,
                                                              std::string_view dialogId) {
    TqModelConversation conversation;
    conversation.dialogId = std::string(dialogId);
    conversation.dialogType = TqModelConversation::kPlaceholder;
    if (dialogId.empty()) {
        TQLOG_ERROR("addConversationDialogId without dialogId");
        return conversation;
    }
    // Returns the row whatever its type, so an id that already belongs to a group is not turned
    // back into a placeholder.
    if (auto stored = storedConversation(db, dialogId)) {
        return std::move(*stored);
    }
    insertPlaceholder(db, dialogId, TqModelConversation::kPlaceholder);
    return conversation;
}

bool TqDBConversation::removeConversationDialogId(TqDBConnection& db, std::string_view dialogId) {
    if (!db.executeUpdate("delete from conversation where dialogId=?", dialogId)) {
        TQLOG_ERROR("removeConversationDialogId Err %d: %s", db.lastErrorCode(),
                    db.lastErrorMessage().c_str());
        return false;
    }
    // True also when no row had this id, since a DELETE that matches nothing is no error.
    return true;
}

bool TqDBConversation::updateDialog(std::string_view dialogId, std::int32_t topFlag) {
    bool done = false;
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        // Sets the flag alone and leaves topTime as it was. Unlike updateConversationUserDialog,
        // the answer does not depend on changes(), so an unknown dialogId gives true.
        done = db.executeUpdate("UPDATE conversation SET topFlag = ? WHERE dialogId = ?", topFlag,
                                dialogId);
        if (!done) {
            TQLOG_ERROR("updateDialog topFlag Err %d: %s", db.lastErrorCode(),
                        db.lastErrorMessage().c_str());
        }
    });
    return done;
}
