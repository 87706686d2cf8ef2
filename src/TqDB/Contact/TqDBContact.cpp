#include "TqDB/Contact/TqDBContact.h"

#include <nlohmann/json.hpp>

#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/ObjectFastJson.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

constexpr const char* kContactUniIdIndexSql =
    "CREATE UNIQUE INDEX if not exists  contact_contactUniId_index ON contact('contactUniId' ASC)";
constexpr const char* kContactTimeIndexSql =
    "CREATE INDEX if not exists contact_contactTime_index ON contact('contactTime' DESC)";

constexpr const char* kReplaceContactSql =
    "replace into contact (id,sourceType, marked, orgId, orgMemberId, "
    "ownerUserId,mobile,contactUserId,contactDomain,contactUniId,name,photoResId, "
    "position,branchPath, remarks,createTime, modifyTime,registered,status,recordDomain,"
    "contactTime,pinyinOfName,pinyinJsonOfName) values (?, ?, ?, ?,?, ?, ?, ?,?, ?, ?, ?,?, ?, ?, "
    "?,?,?,?,?,?,?,?)";
constexpr const char* kReplaceInvitationSql =
    "REPLACE INTO contactInvitation (id, userId, direction, inviterMobile, inviterName, "
    "inviterUserUniId, inviterPhotoResId, inviterInfo, inviteeMobile, inviteeName, "
    "inviteeUserUniId, inviteePhotoResId, inviteeRegistered, status, createTime, acceptTime, "
    "modifyTime, modTimeByOpp, conversation, conversationForInviter, conversationForInvitee) "
    "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// An array column: its compact JSON text, NULL for nil.
template <class T>
std::optional<std::string> jsonText(const std::optional<T>& value) {
    return value ? tq::JSONRepresentation(tq::toJson(*value)) : std::nullopt;
}

// An array column read back; nil for NULL and for text that is not such an
// array.
template <class T>
std::optional<T> fromJsonText(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    const auto json = tq::JSONValue(*text);
    if (!json || !json->is_array()) {
        return std::nullopt;
    }
    return tq::fromJson<T>(*json);
}

using Rows = std::vector<std::vector<std::string>>;
using Texts = std::vector<std::string>;

void logWriteError(const char* operation, TqDBConnection& db) {
    TQLOG_ERROR("%s %d: %s", operation, db.lastErrorCode(), db.lastErrorMessage().c_str());
}

}  // namespace

void TqDBContact::createTable(TqDBConnection& db) {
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

// --- Contacts ------------------------------------------------------------------

TqModelContact TqDBContact::getContactFromResultSet(const TqDBResultSet& row) {
    TqModelContact c;
    c.contactId = row.unsignedLongLongIntForColumn("id");
    c.sourceType = row.intForColumn("sourceType");
    c.marked = row.intForColumn("marked");
    c.orgId = row.unsignedLongLongIntForColumn("orgId");
    c.orgMemberId = row.unsignedLongLongIntForColumn("orgMemberId");
    c.ownerUserId = row.unsignedLongLongIntForColumn("ownerUserId");
    c.mobile = row.stringForColumn("mobile");
    c.contactUserId = row.unsignedLongLongIntForColumn("contactUserId");
    c.contactDomain = row.stringForColumn("contactDomain");
    c.contactUniId = row.stringForColumn("contactUniId");
    c.name = row.stringForColumn("name");
    c.photoResId = row.stringForColumn("photoResId");
    c.position = row.stringForColumn("position");
    c.branchPath = row.stringForColumn("branchPath");
    c.remarks = row.stringForColumn("remarks");
    c.createTime = row.unsignedLongLongIntForColumn("createTime");
    c.modifyTime = row.unsignedLongLongIntForColumn("modifyTime");
    c.registered = row.intForColumn("registered");
    c.status = row.intForColumn("status");
    c.recordDomain = row.stringForColumn("recordDomain");
    c.contactTime = row.unsignedLongLongIntForColumn("contactTime");
    c.pinyinOfName = row.stringForColumn("pinyinOfName");
    c.pinyinOfNameArray = fromJsonText<Rows>(row.stringForColumn("pinyinJsonOfName"));
    return c;
}

namespace {

template <class Model, class Read, class... Args>
std::vector<Model> readAll(TqDBQueue& queue, Read read, std::string_view sql, const Args&... args) {
    std::vector<Model> out;
    queue.queryInDatabase([&](TqDBConnection& db) {
        auto rows = db.executeQuery(sql, args...);
        while (rows.next()) {
            out.push_back(read(rows));
        }
    });
    return out;
}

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

std::vector<TqModelContact> TqDBContact::allContacts() {
    return readAll<TqModelContact>(*dbQueue(), getContactFromResultSet, "SELECT * FROM contact");
}

std::optional<TqModelContact> TqDBContact::contactWithId(std::int64_t contactId) {
    return readOne<TqModelContact>(*dbQueue(), getContactFromResultSet,
                                   "SELECT * FROM contact where id = ?", contactId);
}

std::optional<TqModelContact> TqDBContact::contactWithUserUniId(const std::string& contactUniId) {
    return readOne<TqModelContact>(*dbQueue(), getContactFromResultSet,
                                   "SELECT * FROM contact where contactUniId = ?", contactUniId);
}

std::vector<TqModelContact> TqDBContact::contactsWithMobile(const std::string& mobile) {
    return readAll<TqModelContact>(*dbQueue(), getContactFromResultSet,
                                   "SELECT * FROM contact where mobile = ?", mobile);
}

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
    dbQueue()->updateDatabase([&](TqDBConnection& db) { stored = addContact(db, contact); });
    return stored;
}

bool TqDBContact::addContacts(const std::vector<TqModelContact>& contacts) {
    return inTransactionCatchException([&](TqDBConnection& db) {
        for (const auto& contact : contacts) {
            addContact(db, contact);
        }
    });
}

bool TqDBContact::replaceAllContacts(const std::vector<TqModelContact>& contacts) {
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
    for (const auto& contact : contacts) {
        if (!addContact(db, contact)) {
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

TqModelContactInvitation TqDBContact::getContactInvitationFromResultSet(const TqDBResultSet& row) {
    TqModelContactInvitation i;
    i.invitationId = row.unsignedLongLongIntForColumn("id");
    i.userId = row.unsignedLongLongIntForColumn("userId");
    i.direction = row.intForColumn("direction");
    i.inviterMobile = row.stringForColumn("inviterMobile");
    i.inviterName = row.stringForColumn("inviterName");
    i.inviterUserUniId = row.stringForColumn("inviterUserUniId");
    i.inviterPhotoResId = row.stringForColumn("inviterPhotoResId");
    i.inviterInfo = row.stringForColumn("inviterInfo");
    i.inviteeMobile = row.stringForColumn("inviteeMobile");
    i.inviteeName = row.stringForColumn("inviteeName");
    i.inviteeUserUniId = row.stringForColumn("inviteeUserUniId");
    i.inviteePhotoResId = row.stringForColumn("inviteePhotoResId");
    i.inviteeRegistered = row.intForColumn("inviteeRegistered");
    i.status = row.intForColumn("status");
    i.createTime = row.unsignedLongLongIntForColumn("createTime");
    i.acceptTime = row.unsignedLongLongIntForColumn("acceptTime");
    i.modifyTime = row.unsignedLongLongIntForColumn("modifyTime");
    i.modTimeByOpp = row.unsignedLongLongIntForColumn("modTimeByOpp");
    i.conversation = row.stringForColumn("conversation");
    i.conversationForInviter = fromJsonText<Texts>(row.stringForColumn("conversationForInviter"));
    i.conversationForInvitee = fromJsonText<Texts>(row.stringForColumn("conversationForInvitee"));
    return i;
}

std::vector<TqModelContactInvitation> TqDBContact::getAllInvitations() {
    return readAll<TqModelContactInvitation>(
        *dbQueue(), getContactInvitationFromResultSet,
        "SELECT * FROM contactInvitation WHERE status != 1 order by modifyTime desc");
}

std::optional<TqModelContactInvitation> TqDBContact::getInvitationWithId(
    std::int64_t invitationId) {
    return readOne<TqModelContactInvitation>(*dbQueue(), getContactInvitationFromResultSet,
                                             "SELECT * FROM contactInvitation WHERE id=?",
                                             invitationId);
}

std::int64_t TqDBContact::getMaxTimeOfInvitations() {
    std::int64_t time = 0;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        auto rows = db.executeQuery("SELECT max(modifyTime) as modifyTime FROM contactInvitation");
        if (rows.next()) {
            time = rows.longLongIntForColumn("modifyTime");
        }
    });
    return time;
}

bool TqDBContact::addInvitation(const TqModelContactInvitation& i) {
    const auto forInviter = jsonText(i.conversationForInviter);
    const auto forInvitee = jsonText(i.conversationForInvitee);
    return update(*dbQueue(), "addInvitation", kReplaceInvitationSql, i.invitationId, i.userId,
                  i.direction, i.inviterMobile, i.inviterName, i.inviterUserUniId,
                  i.inviterPhotoResId, i.inviterInfo, i.inviteeMobile, i.inviteeName,
                  i.inviteeUserUniId, i.inviteePhotoResId, i.inviteeRegistered, i.status,
                  i.createTime, i.acceptTime, i.modifyTime, i.modTimeByOpp, i.conversation,
                  forInviter, forInvitee);
}

bool TqDBContact::removeInvitation(std::int64_t invitationId) {
    if (invitationId == 0) {
        TQLOG_WARN("removeInvitation: id 0 names no invitation; nothing removed");
        return false;
    }
    return update(*dbQueue(), "removeInvitation", "DELETE FROM contactInvitation WHERE id=?",
                  invitationId);
}

bool TqDBContact::removeAllInvitations() {
    return update(*dbQueue(), "removeInvitation", "DELETE FROM contactInvitation");
}

bool TqDBContact::acceptInvitation(std::int64_t invitationId) {
    return update(*dbQueue(), "acceptInvitation",
                  "UPDATE contactInvitation SET status=? WHERE id=?",
                  TqModelContactInvitation::kStatusAccepted, invitationId);
}
