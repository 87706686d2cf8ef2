/*
 * Keeps contacts and contact invitations in two SQLite tables and turns rows into models and back.
 * Writing binds a model's fields by position to a REPLACE statement; reading finds the columns by
 * name first and then takes the values by index, through one reader per table. The helpers
 * readAll, readOne and update wrap a single statement in a block of the queue, while methods that
 * take a connection run inside a block or transaction the caller already holds. A new column has
 * to be added in several places together: the create statement, the REPLACE statement and its
 * arguments, the enum, the name array and the reader.
 */
#include "TqDB/Contact/TqDBContact.h"

#include <array>
#include <nlohmann/json.hpp>

#include "TqDB/Base/TqDBColumns.h"
#include "TqDB/Base/TqDBJsonColumn.h"

#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/ObjectFastJson.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

// The unique index is what makes REPLACE drop another row with the same contactUniId; without it
// only the primary key would conflict. SQLite counts NULLs as distinct in a unique index, so
// several contacts without a contactUniId can stand side by side.
constexpr const char* kContactUniIdIndexSql =
    "CREATE UNIQUE INDEX if not exists  contact_contactUniId_index ON contact('contactUniId' ASC)";
constexpr const char* kContactTimeIndexSql =
    "CREATE INDEX if not exists contact_contactTime_index ON contact('contactTime' DESC)";

// Names 23 columns for 23 placeholders. addContact binds by position, so a column moved here has
// to move in its argument list too.
constexpr const char* kReplaceContactSql =
    "replace into contact (id,sourceType, marked, orgId, orgMemberId, "
    "ownerUserId,mobile,contactUserId,contactDomain,contactUniId,name,photoResId, "
    "position,branchPath, remarks,createTime, modifyTime,registered,status,recordDomain,"
    "contactTime,pinyinOfName,pinyinJsonOfName) values (?, ?, ?, ?,?, ?, ?, ?,?, ?, ?, ?,?, ?, ?, "
    "?,?,?,?,?,?,?,?)";
// The one conflict that replaces a row here is the id. The whole row is written anew, so a status
// set earlier by acceptInvitation gives way to the one in the model.
constexpr const char* kReplaceInvitationSql =
    "REPLACE INTO contactInvitation (id, userId, direction, inviterMobile, inviterName, "
    "inviterUserUniId, inviterPhotoResId, inviterInfo, inviteeMobile, inviteeName, "
    "inviteeUserUniId, inviteePhotoResId, inviteeRegistered, status, createTime, acceptTime, "
    "modifyTime, modTimeByOpp, conversation, conversationForInviter, conversationForInvitee) "
    "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

using Texts = std::vector<std::string>;

// Reads the error from the connection, so it has to be called right after the failed statement, on
// the same connection, before another statement overwrites the code and message.
void logWriteError(const char* operation, TqDBConnection& db) {
    TQLOG_ERROR("%s %d: %s", operation, db.lastErrorCode(), db.lastErrorMessage().c_str());
}

}  // namespace

void TqDBContact::createTable(TqDBConnection& db) {
    // The indexes are made only along with the table: a database that already has `contact` skips
    // all three statements. The chain stops at the first failure, which keeps that statement's
    // error as the one logged.
    if (!tableIsExist(db, "contact")) {
        if (!db.executeUpdate(kCreateContactSql) || !db.executeUpdate(kContactUniIdIndexSql) ||
            !db.executeUpdate(kContactTimeIndexSql)) {
            logWriteError("TqDBContact createTable contact", db);
        }
    }
    if (!tableIsExist(db, "contactInvitation") && !db.executeUpdate(kCreateInvitationSql)) {
        logWriteError("TqDBContact createTable contactInvitation", db);
    }
}

namespace {

// The columns of `contact`, in the order of the model's fields.
enum ContactColumn : std::size_t {
    // The enumerators serve as subscripts into both kContactColumnNames and the indexes made from
    // it, so they start at 0 and have no gaps. For example, kName is 10, and the name at subscript
    // 10 is "name".
    kId,
    kSourceType,
    kMarked,
    kOrgId,
    kOrgMemberId,
    kOwnerUserId,
    kMobile,
    kContactUserId,
    kContactDomain,
    kContactUniId,
    kName,
    kPhotoResId,
    kPosition,
    kBranchPath,
    kRemarks,
    kCreateTime,
    kModifyTime,
    kRegistered,
    kStatus,
    kRecordDomain,
    kContactTime,
    kPinyinOfName,
    kPinyinJsonOfName,
    // Not a column but the count, 23, which sizes the arrays; it has to stay last.
    kContactColumns
};
// Has to follow the enum's order entry by entry. Too many names fail to compile, but too few do
// not: the remaining elements would be null pointers. Two swapped names would compile as well and
// fill the wrong fields.
constexpr std::array<const char*, kContactColumns> kContactColumnNames = {
    "id",          "sourceType",   "marked",          "orgId",         "orgMemberId",
    "ownerUserId", "mobile",       "contactUserId",   "contactDomain", "contactUniId",
    "name",        "photoResId",   "position",        "branchPath",    "remarks",
    "createTime",  "modifyTime",   "registered",      "status",        "recordDomain",
    "contactTime", "pinyinOfName", "pinyinJsonOfName"};
using ContactIndexes = std::array<int, kContactColumns>;

// The row must already stand on a result, after a next() that answered true. `at` holds the place
// of each column in that result, so it can be reused for further rows of the same query but not
// for a query with other columns.
TqModelContact readContact(const TqDBResultSet& row, const ContactIndexes& at) {
    TqModelContact c;
    c.contactId = row.unsignedLongLongIntForColumnIndex(at[kId]);
    c.sourceType = row.intForColumnIndex(at[kSourceType]);
    c.marked = row.intForColumnIndex(at[kMarked]);
    c.orgId = row.unsignedLongLongIntForColumnIndex(at[kOrgId]);
    c.orgMemberId = row.unsignedLongLongIntForColumnIndex(at[kOrgMemberId]);
    c.ownerUserId = row.unsignedLongLongIntForColumnIndex(at[kOwnerUserId]);
    c.mobile = row.stringForColumnIndex(at[kMobile]);
    c.contactUserId = row.unsignedLongLongIntForColumnIndex(at[kContactUserId]);
    c.contactDomain = row.stringForColumnIndex(at[kContactDomain]);
    c.contactUniId = row.stringForColumnIndex(at[kContactUniId]);
    c.name = row.stringForColumnIndex(at[kName]);
    c.photoResId = row.stringForColumnIndex(at[kPhotoResId]);
    c.position = row.stringForColumnIndex(at[kPosition]);
    c.branchPath = row.stringForColumnIndex(at[kBranchPath]);
    c.remarks = row.stringForColumnIndex(at[kRemarks]);
    c.createTime = row.unsignedLongLongIntForColumnIndex(at[kCreateTime]);
    c.modifyTime = row.unsignedLongLongIntForColumnIndex(at[kModifyTime]);
    c.registered = row.intForColumnIndex(at[kRegistered]);
    c.status = row.intForColumnIndex(at[kStatus]);
    c.recordDomain = row.stringForColumnIndex(at[kRecordDomain]);
    c.contactTime = row.unsignedLongLongIntForColumnIndex(at[kContactTime]);
    c.pinyinOfName = row.stringForColumnIndex(at[kPinyinOfName]);
    // The array is kept as JSON text in pinyinJsonOfName, the counterpart of what addContact takes
    // from the model's pinyinJsonOfName(); pinyinOfName beside it is plain text.
    c.pinyinOfNameArray = tqDBPinyinColumn(row.stringForColumnIndex(at[kPinyinJsonOfName]));
    return c;
}

// The columns of `contactInvitation`, in the order of the model's fields.
enum InvitationColumn : std::size_t {
    // Id, status and the two times carry the Invitation prefix because both enums are unscoped in
    // the same namespace, where a second kStatus or kCreateTime would clash with the contact's.
    kInvitationId,
    kUserId,
    kDirection,
    kInviterMobile,
    kInviterName,
    kInviterUserUniId,
    kInviterPhotoResId,
    kInviterInfo,
    kInviteeMobile,
    kInviteeName,
    kInviteeUserUniId,
    kInviteePhotoResId,
    kInviteeRegistered,
    kInvitationStatus,
    kInvitationCreateTime,
    kAcceptTime,
    kInvitationModifyTime,
    kModTimeByOpp,
    kConversation,
    kConversationForInviter,
    kConversationForInvitee,
    kInvitationColumns
};
// Paired with the enum by position, under the same rule as the contact names: 21 entries in the
// same order.
constexpr std::array<const char*, kInvitationColumns> kInvitationColumnNames = {
    "id",
    "userId",
    "direction",
    "inviterMobile",
    "inviterName",
    "inviterUserUniId",
    "inviterPhotoResId",
    "inviterInfo",
    "inviteeMobile",
    "inviteeName",
    "inviteeUserUniId",
    "inviteePhotoResId",
    "inviteeRegistered",
    "status",
    "createTime",
    "acceptTime",
    "modifyTime",
    "modTimeByOpp",
    "conversation",
    "conversationForInviter",
    "conversationForInvitee"};
using InvitationIndexes = std::array<int, kInvitationColumns>;

// Works like readContact, on a row already stepped to and with indexes that belong to its result.
TqModelContactInvitation readInvitation(const TqDBResultSet& row, const InvitationIndexes& at) {
    TqModelContactInvitation i;
    i.invitationId = row.unsignedLongLongIntForColumnIndex(at[kInvitationId]);
    i.userId = row.unsignedLongLongIntForColumnIndex(at[kUserId]);
    i.direction = row.intForColumnIndex(at[kDirection]);
    i.inviterMobile = row.stringForColumnIndex(at[kInviterMobile]);
    i.inviterName = row.stringForColumnIndex(at[kInviterName]);
    i.inviterUserUniId = row.stringForColumnIndex(at[kInviterUserUniId]);
    i.inviterPhotoResId = row.stringForColumnIndex(at[kInviterPhotoResId]);
    i.inviterInfo = row.stringForColumnIndex(at[kInviterInfo]);
    i.inviteeMobile = row.stringForColumnIndex(at[kInviteeMobile]);
    i.inviteeName = row.stringForColumnIndex(at[kInviteeName]);
    i.inviteeUserUniId = row.stringForColumnIndex(at[kInviteeUserUniId]);
    i.inviteePhotoResId = row.stringForColumnIndex(at[kInviteePhotoResId]);
    i.inviteeRegistered = row.intForColumnIndex(at[kInviteeRegistered]);
    i.status = row.intForColumnIndex(at[kInvitationStatus]);
    i.createTime = row.unsignedLongLongIntForColumnIndex(at[kInvitationCreateTime]);
    i.acceptTime = row.unsignedLongLongIntForColumnIndex(at[kAcceptTime]);
    i.modifyTime = row.unsignedLongLongIntForColumnIndex(at[kInvitationModifyTime]);
    i.modTimeByOpp = row.unsignedLongLongIntForColumnIndex(at[kModTimeByOpp]);
    i.conversation = row.stringForColumnIndex(at[kConversation]);
    // The two per-side conversations are lists kept as JSON text, written by addInvitation through
    // tqDBJsonText. The plain `conversation` above is a single text and is not parsed.
    i.conversationForInviter =
        tqDBJsonColumn<Texts>(row.stringForColumnIndex(at[kConversationForInviter]));
    i.conversationForInvitee =
        tqDBJsonColumn<Texts>(row.stringForColumnIndex(at[kConversationForInvitee]));
    return i;
}

// Every row of a query, read by column indexes looked up once.
template <class Model, std::size_t N, class Read, class... Args>
std::vector<Model> readAll(TqDBQueue& queue, const std::array<const char*, N>& columns, Read read,
                           std::string_view sql, const Args&... args) {
    std::vector<Model> out;
    // The block fills `out` by reference, which works because the call returns only after the
    // block has run.
    queue.queryInDatabase([&](TqDBConnection& db) {
        auto rows = db.executeQuery(sql, args...);
        // Empty until the first row arrives, so a query without rows never looks up a column, and
        // one with a thousand rows looks them up once.
        std::optional<std::array<int, N>> at;
        while (rows.next()) {
            if (!at) {
                at = tqDBColumnIndexes(rows, columns);
            }
            out.push_back(read(rows, *at));
        }
    });
    return out;
}

// Takes the first row and leaves any others unread, so it suits conditions on a unique column.
// `read` gets just the row and finds the columns itself, which costs one lookup for the one row.
// No row gives nullopt.
template <class Model, class Read, class... Args>
std::optional<Model> readOne(TqDBQueue& queue, Read read, std::string_view sql,
                             const Args&... args) {
    std::optional<Model> out;
    queue.queryInDatabase([&](TqDBConnection& db) {
        auto rows = db.executeQuery(sql, args...);
        if (rows.next()) {
            out = read(rows);
        }
    });
    return out;
}

// One write statement as its own block of the write queue.
template <class... Args>
bool update(TqDBQueue& queue, const char* operation, std::string_view sql, const Args&... args) {
    // Set inside the block and returned after it. The error is logged within the block because the
    // connection is at hand only there.
    bool done = false;
    queue.updateDatabase([&](TqDBConnection& db) {
        done = db.executeUpdate(sql, args...);
        if (!done) {
            logWriteError(operation, db);
        }
    });
    return done;
}

}  // namespace

// --- Contacts ------------------------------------------------------------------

TqModelContact TqDBContact::getContactFromResultSet(const TqDBResultSet& row) {
    // Looks up all 23 names on each call. That is fine for a single row; loops go through readAll,
    // which keeps the indexes.
    return readContact(row, tqDBColumnIndexes(row, kContactColumnNames));
}

TqModelContactInvitation TqDBContact::getContactInvitationFromResultSet(const TqDBResultSet& row) {
    return readInvitation(row, tqDBColumnIndexes(row, kInvitationColumnNames));
}

// Without an ORDER BY SQLite promises no order, so a caller that needs one has to sort.
std::vector<TqModelContact> TqDBContact::allContacts() {
    return readAll<TqModelContact>(*dbQueue(), kContactColumnNames, readContact,
                                   "SELECT * FROM contact");
}

std::optional<TqModelContact> TqDBContact::contactWithId(std::int64_t contactId) {
    return readOne<TqModelContact>(*dbQueue(), getContactFromResultSet,
                                   "SELECT * FROM contact where id = ?", contactId);
}

// At most one row can match, thanks to the unique index on contactUniId.
std::optional<TqModelContact> TqDBContact::contactWithUserUniId(const std::string& contactUniId) {
    return readOne<TqModelContact>(*dbQueue(), getContactFromResultSet,
                                   "SELECT * FROM contact where contactUniId = ?", contactUniId);
}

// The column is not unique, so several contacts may share a number. The comparison is on the exact
// text: a number stored with a country prefix is not found without it.
std::vector<TqModelContact> TqDBContact::contactsWithMobile(const std::string& mobile) {
    return readAll<TqModelContact>(*dbQueue(), kContactColumnNames, readContact,
                                   "SELECT * FROM contact where mobile = ?", mobile);
}

// One REPLACE can remove two rows. If row 3 holds contactUniId "a" and contact 7 arrives with "a"
// while a row 7 exists, both old rows go and the new row 7 remains.
bool TqDBContact::addContact(TqDBConnection& db, const TqModelContact& c) {
    const auto pinyinJson = c.pinyinJsonOfName();
    if (!db.executeUpdate(kReplaceContactSql, c.contactId, c.sourceType, c.marked, c.orgId,
                          c.orgMemberId, c.ownerUserId, c.mobile, c.contactUserId, c.contactDomain,
                          c.contactUniId, c.name, c.photoResId, c.position, c.branchPath, c.remarks,
                          c.createTime, c.modifyTime, c.registered, c.status, c.recordDomain,
                          c.contactTime, c.pinyinOfName, pinyinJson)) {
        logWriteError("addContact", db);
        return false;
    }
    return true;
}

bool TqDBContact::addContact(const TqModelContact& contact) {
    bool stored = false;
    // Runs the connection form in a block of its own. Code already inside a block or transaction
    // calls that form directly.
    dbQueue()->updateDatabase([&](TqDBConnection& db) { stored = addContact(db, contact); });
    return stored;
}

bool TqDBContact::addContacts(const std::vector<TqModelContact>& contacts) {
    return inTransactionCatchException([&](TqDBConnection& db) {
        for (const auto& contact : contacts) {
            // The result is not looked at: a failed statement is logged in addContact and dooms
            // the transaction, whose outcome is the answer of the whole call.
            addContact(db, contact);
        }
    });
}

bool TqDBContact::replaceAllContacts(const std::vector<TqModelContact>& contacts) {
    // As in addContacts, the inner answer is dropped and the transaction's outcome counts.
    return inTransactionCatchException(
        [&](TqDBConnection& db) { replaceAllContacts(db, contacts); });
}

bool TqDBContact::replaceAllContacts(TqDBConnection& db,
                                     const std::vector<TqModelContact>& contacts) {
    // A failed statement dooms the caller's transaction, so the deletion
    // never stays without the new list.
    if (!db.executeUpdate("DELETE FROM contact")) {
        logWriteError("Err", db);
        return false;
    }
    // An empty list is valid input and leaves the table empty. If two contacts in the list share
    // an id or a contactUniId, the later one wins, so three contacts with one such pair end up as
    // two rows.
    for (const auto& contact : contacts) {
        if (!addContact(db, contact)) {
            // Stops with the deletion and the earlier inserts still pending in the transaction; it
            // is the caller's rollback that brings the old list back.
            return false;
        }
    }
    return true;
}

bool TqDBContact::removeAllContact() { return update(*dbQueue(), "Err", "DELETE FROM contact"); }

bool TqDBContact::removeContactWithId(std::int64_t contactId) {
    return update(*dbQueue(), "Err", "DELETE FROM contact where id = ?", contactId);
}

// --- Invitations --------------------------------------------------------------

std::vector<TqModelContactInvitation> TqDBContact::getAllInvitations() {
    // A row whose status is NULL is left out too, since NULL != 1 is not true in SQL.
    return readAll<TqModelContactInvitation>(
        *dbQueue(), kInvitationColumnNames, readInvitation,
        "SELECT * FROM contactInvitation WHERE status != 1 order by modifyTime desc");
}

// Has no status condition, so it also finds an invitation of status 1 that getAllInvitations
// leaves out.
std::optional<TqModelContactInvitation> TqDBContact::getInvitationWithId(
    std::int64_t invitationId) {
    return readOne<TqModelContactInvitation>(*dbQueue(), getContactInvitationFromResultSet,
                                             "SELECT * FROM contactInvitation WHERE id=?",
                                             invitationId);
}

std::int64_t TqDBContact::getMaxTimeOfInvitations() {
    std::int64_t time = 0;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        // An aggregate without GROUP BY gives one row even for an empty table, with NULL in it,
        // which reads as 0. The alias is needed because the value is fetched by column name.
        // Invitations of status 1 count as well.
        auto rows = db.executeQuery("SELECT max(modifyTime) as modifyTime FROM contactInvitation");
        if (rows.next()) {
            time = rows.longLongIntForColumn("modifyTime");
        }
    });
    return time;
}

bool TqDBContact::addInvitation(const TqModelContactInvitation& i) {
    // The lists become JSON text first, as their columns are text; readInvitation parses them
    // back.
    const auto forInviter = tqDBJsonText(i.conversationForInviter);
    const auto forInvitee = tqDBJsonText(i.conversationForInvitee);
    return update(*dbQueue(), "addInvitation", kReplaceInvitationSql, i.invitationId, i.userId,
                  i.direction, i.inviterMobile, i.inviterName, i.inviterUserUniId,
                  i.inviterPhotoResId, i.inviterInfo, i.inviteeMobile, i.inviteeName,
                  i.inviteeUserUniId, i.inviteePhotoResId, i.inviteeRegistered, i.status,
                  i.createTime, i.acceptTime, i.modifyTime, i.modTimeByOpp, i.conversation,
                  forInviter, forInvitee);
}

bool TqDBContact::removeInvitation(std::int64_t invitationId) {
    // Answered before the queue is used, so this false means a refused id rather than an engine
    // error. removeContactWithId has no such check and runs its statement for 0 too.
    if (invitationId == 0) {
        TQLOG_WARN("removeInvitation: id 0 names no invitation; nothing removed");
        return false;
    }
    return update(*dbQueue(), "removeInvitation", "DELETE FROM contactInvitation WHERE id=?",
                  invitationId);
}

bool TqDBContact::removeAllInvitations() {
    // Also deletes the invitations of status 1, which getAllInvitations does not show.
    return update(*dbQueue(), "removeInvitation", "DELETE FROM contactInvitation");
}

// Changes the status alone. acceptTime and modifyTime keep their values, so the invitation holds
// its place in getAllInvitations and getMaxTimeOfInvitations does not move.
bool TqDBContact::acceptInvitation(std::int64_t invitationId) {
    return update(*dbQueue(), "acceptInvitation",
                  "UPDATE contactInvitation SET status=? WHERE id=?",
                  TqModelContactInvitation::kStatusAccepted, invitationId);
}
