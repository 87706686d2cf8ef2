/*
 * Stores contacts, invitations and the time a user last read their invitations as SQL rows in the
 * dev store's database, separately for each organisation. Opening creates the tables and lets
 * fixtures seed them; after that the methods run plain statements on the store's handle. A contact
 * row has one direction, so two people who know each other need two rows. Invitations are read
 * out, changed by the caller and written back, and accepting one adds no contacts here: the caller
 * does both. Failed inserts and updates throw, while a failed removal returns false.
 */
#include "TqDevContactStore.h"

#include <nlohmann/json.hpp>

#include "Platform/TqClock.h"
#include "TqDevArea.h"
#include "TqDevSql.h"
#include "TqDevStore.h"

using json = nlohmann::ordered_json;

namespace {

// The script can run again on an existing database, since each statement has IF NOT EXISTS. UNIQUE
// allows one row per owner and user in an organisation, while invitations have no such rule and
// may repeat. The INTEGER PRIMARY KEY columns are SQLite's row ids, which is how addInvitation()
// learns the new number. The two indexes serve the two sides that invitationsOf() searches.
constexpr const char* kContactSchema = R"sql(
CREATE TABLE IF NOT EXISTS contacts (
  contact_id INTEGER PRIMARY KEY, org_id INTEGER NOT NULL, owner_id INTEGER NOT NULL,
  user_id INTEGER NOT NULL, source_type INTEGER NOT NULL, remarks TEXT NOT NULL,
  created INTEGER NOT NULL, modified INTEGER NOT NULL, UNIQUE (org_id, owner_id, user_id));
CREATE TABLE IF NOT EXISTS contact_invitations (
  invitation_id INTEGER PRIMARY KEY, org_id INTEGER NOT NULL, inviter_id INTEGER NOT NULL,
  invitee_id INTEGER NOT NULL, invitee_mobile TEXT NOT NULL, invitee_name TEXT NOT NULL,
  message TEXT NOT NULL, status INTEGER NOT NULL, created INTEGER NOT NULL,
  modified INTEGER NOT NULL, accepted INTEGER NOT NULL, by_inviter INTEGER NOT NULL,
  by_invitee INTEGER NOT NULL, hidden_for_inviter INTEGER NOT NULL,
  hidden_for_invitee INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS contact_invitations_inviter ON contact_invitations (org_id, inviter_id);
CREATE INDEX IF NOT EXISTS contact_invitations_invitee ON contact_invitations (org_id, invitee_id);
CREATE TABLE IF NOT EXISTS contact_invitation_reads (
  org_id INTEGER NOT NULL, user_id INTEGER NOT NULL, last_read INTEGER NOT NULL,
  PRIMARY KEY (org_id, user_id));
)sql";

// readContact() picks these columns by position, so a change of order here needs the same change
// there.
constexpr const char* kContactColumns =
    "SELECT contact_id, org_id, owner_id, user_id, source_type, remarks, created, modified "
    "FROM contacts";
// Same rule as above: readInvitation() relies on this order, from 0 for invitation_id to 14 for
// hidden_for_invitee.
constexpr const char* kInvitationColumns =
    "SELECT invitation_id, org_id, inviter_id, invitee_id, invitee_mobile, invitee_name, "
    "message, status, created, modified, accepted, by_inviter, by_invitee, hidden_for_inviter, "
    "hidden_for_invitee FROM contact_invitations";

// The values fill the struct by position, so the order of its fields matters as well as that of
// the columns. The statement must stand on a row, that is, step() has just returned true.
TqDevContact readContact(TqDevStatement& s) {
    return {s.integer(0),
            s.integer(1),
            s.integer(2),
            s.integer(3),
            static_cast<std::int32_t>(s.integer(4)),
            s.text(5),
            s.integer(6),
            s.integer(7)};
}

// Needs a statement standing on a row. The hidden flags are stored as integers, and a value other
// than 0 reads as true.
TqDevInvitation readInvitation(TqDevStatement& s) {
    TqDevInvitation i;
    i.invitationId = s.integer(0);
    i.orgId = s.integer(1);
    i.inviterId = s.integer(2);
    i.inviteeId = s.integer(3);
    i.inviteeMobile = s.text(4);
    i.inviteeName = s.text(5);
    i.message = s.text(6);
    i.status = static_cast<std::int32_t>(s.integer(7));
    i.created = s.integer(8);
    i.modified = s.integer(9);
    i.accepted = s.integer(10);
    i.byInviter = s.integer(11);
    i.byInvitee = s.integer(12);
    i.hiddenForInviter = s.integer(13) != 0;
    i.hiddenForInvitee = s.integer(14) != 0;
    return i;
}

}  // namespace

// The object is made before its tables exist because the seeding callback needs it. If the tables
// cannot be opened, it is thrown away and null is returned; `error` is handed to the helper for
// the reason.
std::unique_ptr<TqDevContactStore> TqDevContactStore::open(TqDevStore& store,
                                                           const std::filesystem::path& fixtures,
                                                           std::string& error) {
    std::unique_ptr<TqDevContactStore> contacts(new TqDevContactStore(store));
    if (!tqDevOpenAreaTables(
            store, fixtures, kContactSchema, "contacts",
            [&](const json& section) { contacts->seed(section); }, error)) {
        return nullptr;
    }
    return contacts;
}

// Fills the tables from one fixture section. A missing list counts as empty, but a missing
// required key or an unknown user or organisation throws, so a wrong fixture shows up at once
// rather than as absent data. Rows stored before the throw are not undone here.
void TqDevContactStore::seed(const json& section) {
    const std::int64_t now = TqClock::shared().wallMillis();
    // {"domain", "users": [a, b]}: each in the other's list.
    std::int64_t step = 0;
    for (const auto& pair : section.value("pairs", json::array())) {
        const auto org = store_.organisation(pair.at("domain").get<std::string>());
        const auto users = pair.at("users").get<std::vector<std::int64_t>>();
        // Tested in this order because the size must be known to be 2 before the elements are
        // read. A pair of one user with themselves is refused too.
        if (!org || users.size() != 2 || users[0] == users[1] || !store_.userById(users[0]) ||
            !store_.userById(users[1])) {
            throw std::runtime_error("a contact pair names an organisation and two users");
        }
        // A day is 86400000 ms, so the first pair is dated 10 days ago, the second 9 and the
        // eleventh now. The different times give contactsOf() a fixed order, with later pairs
        // first.
        const std::int64_t made = now - 86400000 * (10 - step++);
        // Two rows, one for each direction; with just one, the other user's list would lack the
        // contact.
        addContact(org->orgId, users[0], users[1], 1, made);
        addContact(org->orgId, users[1], users[0], 1, made);
    }
    // {"domain", "from", "to": userId} or {"domain", "from", "mobile", "name"}; pending.
    for (const auto& entry : section.value("invitations", json::array())) {
        const auto org = store_.organisation(entry.at("domain").get<std::string>());
        const auto from = store_.userById(entry.at("from").get<std::int64_t>());
        if (!org || !from) {
            throw std::runtime_error("an invitation names an organisation and its inviter");
        }
        TqDevInvitation invitation;
        invitation.orgId = org->orgId;
        invitation.inviterId = from->userId;
        // If an entry has both "to" and "mobile", "to" wins, and the mobile and name are copied
        // from the user's record as it is now.
        if (entry.contains("to")) {
            const auto to = store_.userById(entry["to"].get<std::int64_t>());
            if (!to || to->userId == from->userId) {
                throw std::runtime_error("an invitation to an unknown user");
            }
            invitation.inviteeId = to->userId;
            invitation.inviteeMobile = to->mobile;
            invitation.inviteeName = to->name;
        } else {
            // No user id is set here, because the number need not belong to a known user.
            // invitationsOf() matches such a row by mobile while its stored invitee_id is 0.
            invitation.inviteeMobile = entry.at("mobile").get<std::string>();
            invitation.inviteeName = entry.value("name", std::string());
        }
        invitation.message = entry.value("message", std::string());
        // All three are times, set to one hour (3600000 ms) ago, so the invitation counts as last
        // touched by its inviter.
        invitation.created = invitation.modified = invitation.byInviter = now - 3600000;
        addInvitation(invitation);
    }
}

// Newest first. Contacts created in the same millisecond come in no promised order.
std::vector<TqDevContact> TqDevContactStore::contactsOf(std::int64_t orgId, std::int64_t ownerId) {
    TqDevStatement s(store_.db(), (std::string(kContactColumns) +
                                   " WHERE org_id = ? AND owner_id = ? ORDER BY created DESC")
                                      .c_str());
    s.bind(1, orgId).bind(2, ownerId);
    std::vector<TqDevContact> out;
    while (s.step()) {
        out.push_back(readContact(s));
    }
    return out;
}

// UNIQUE on these three columns means that at most one row can match, so a single step is enough.
std::optional<TqDevContact> TqDevContactStore::contactOf(std::int64_t orgId, std::int64_t ownerId,
                                                         std::int64_t userId) {
    TqDevStatement s(store_.db(), (std::string(kContactColumns) +
                                   " WHERE org_id = ? AND owner_id = ? AND user_id = ?")
                                      .c_str());
    s.bind(1, orgId).bind(2, ownerId).bind(3, userId);
    return s.step() ? std::optional(readContact(s)) : std::nullopt;
}

// Adding a contact twice is no error: the stored row comes back unchanged, and the new source type
// and time are ignored. Without this check the second insert would break the UNIQUE rule and
// throw.
TqDevContact TqDevContactStore::addContact(std::int64_t orgId, std::int64_t ownerId,
                                           std::int64_t userId, std::int32_t sourceType,
                                           std::int64_t now) {
    if (auto existing = contactOf(orgId, ownerId, userId)) {
        return *existing;
    }
    TqDevStatement s(store_.db(),
                     "INSERT INTO contacts (org_id, owner_id, user_id, source_type, remarks, "
                     "created, modified) VALUES (?,?,?,?,'',?,?)");
    s.bind(1, orgId).bind(2, ownerId).bind(3, userId).bind(4, std::int64_t{sourceType});
    s.bind(5, now).bind(6, now);
    if (!s.run()) {
        throw std::runtime_error("cannot store a contact");
    }
    // Read back to get the contact_id that the database assigned. The optional can be dereferenced
    // because the insert has just succeeded.
    return *contactOf(orgId, ownerId, userId);
}

// Organisation and owner are part of the condition, so an id from another user's list deletes
// nothing and gives false. The matching row in the other direction stays; the caller removes it if
// both should go.
bool TqDevContactStore::removeContact(std::int64_t orgId, std::int64_t ownerId,
                                      std::int64_t contactId) {
    TqDevStatement s(store_.db(),
                     "DELETE FROM contacts WHERE contact_id = ? AND org_id = ? AND owner_id = ?");
    s.bind(1, contactId).bind(2, orgId).bind(3, ownerId);
    // The change count belongs to the last completed statement, so it means something only after a
    // successful run. A delete that matches no row still succeeds, and the count tells the two
    // cases apart.
    return s.run() && sqlite3_changes(store_.db()) > 0;
}

// Stores the invitation and writes its new number into `i`. The hidden flags start at 0 whatever
// `i` holds, so that a new invitation shows on both sides.
void TqDevContactStore::addInvitation(TqDevInvitation& i) {
    TqDevStatement s(store_.db(),
                     "INSERT INTO contact_invitations (org_id, inviter_id, invitee_id, "
                     "invitee_mobile, invitee_name, message, status, created, modified, accepted, "
                     "by_inviter, by_invitee, hidden_for_inviter, hidden_for_invitee) VALUES "
                     "(?,?,?,?,?,?,?,?,?,?,?,?,0,0)");
    s.bind(1, i.orgId).bind(2, i.inviterId).bind(3, i.inviteeId).bind(4, i.inviteeMobile);
    s.bind(5, i.inviteeName).bind(6, i.message).bind(7, std::int64_t{i.status});
    s.bind(8, i.created).bind(9, i.modified).bind(10, i.accepted).bind(11, i.byInviter);
    s.bind(12, i.byInvitee);
    if (!s.run()) {
        throw std::runtime_error("cannot store an invitation");
    }
    // SQLite keeps this value per database connection, so it must be read before another insert
    // runs on the same handle.
    i.invitationId = sqlite3_last_insert_rowid(store_.db());
}

std::optional<TqDevInvitation> TqDevContactStore::invitation(std::int64_t invitationId) {
    TqDevStatement s(store_.db(),
                     (std::string(kInvitationColumns) + " WHERE invitation_id = ?").c_str());
    s.bind(1, invitationId);
    return s.step() ? std::optional(readInvitation(s)) : std::nullopt;
}

// Writes just the parts that change over an invitation's life; organisation, inviter, mobile,
// name, message and creation time keep their stored values even if `i` differs. invitee_id is
// among the written ones, so an invitation sent to a mobile number can be tied to a user later.
// The caller sets `modified`, and an unknown id changes no row without an error.
void TqDevContactStore::updateInvitation(const TqDevInvitation& i) {
    TqDevStatement s(store_.db(),
                     "UPDATE contact_invitations SET invitee_id = ?, status = ?, modified = ?, "
                     "accepted = ?, by_inviter = ?, by_invitee = ?, hidden_for_inviter = ?, "
                     "hidden_for_invitee = ? WHERE invitation_id = ?");
    s.bind(1, i.inviteeId).bind(2, std::int64_t{i.status}).bind(3, i.modified);
    s.bind(4, i.accepted).bind(5, i.byInviter).bind(6, i.byInvitee);
    s.bind(7, std::int64_t{i.hiddenForInviter}).bind(8, std::int64_t{i.hiddenForInvitee});
    s.bind(9, i.invitationId);
    if (!s.run()) {
        throw std::runtime_error("cannot update an invitation");
    }
}

// Returns what the user sent and received, leaving out what was hidden on their side. For user 7,
// a row counts if inviter_id is 7, if invitee_id is 7, or if invitee_id is 0 and the mobile
// matches. Once an invitee id is stored the mobile no longer matters, so a user who takes over a
// number does not see it.
std::vector<TqDevInvitation> TqDevContactStore::invitationsOf(std::int64_t orgId,
                                                              std::int64_t userId,
                                                              const std::string& mobile) {
    TqDevStatement s(store_.db(),
                     (std::string(kInvitationColumns) +
                      " WHERE org_id = ? AND ((inviter_id = ? AND hidden_for_inviter = 0) OR "
                      "((invitee_id = ? OR (invitee_id = 0 AND invitee_mobile = ?)) AND "
                      "hidden_for_invitee = 0)) ORDER BY modified DESC, invitation_id DESC")
                         .c_str());
    // The user id is bound twice, once as inviter and once as invitee.
    s.bind(1, orgId).bind(2, userId).bind(3, userId).bind(4, mobile);
    std::vector<TqDevInvitation> out;
    while (s.step()) {
        out.push_back(readInvitation(s));
    }
    return out;
}

// A user without a row gets 0, which is earlier than any current wall-clock time, so existing
// invitations compare as newer.
std::int64_t TqDevContactStore::readTime(std::int64_t orgId, std::int64_t userId) {
    TqDevStatement s(store_.db(),
                     "SELECT last_read FROM contact_invitation_reads WHERE org_id = ? AND "
                     "user_id = ?");
    s.bind(1, orgId).bind(2, userId);
    return s.step() ? s.integer(0) : 0;
}

// The primary key of organisation and user makes this replace the earlier row, so one time is kept
// per user. An earlier time than the stored one overwrites it too.
void TqDevContactStore::setReadTime(std::int64_t orgId, std::int64_t userId, std::int64_t time) {
    TqDevStatement s(store_.db(),
                     "INSERT OR REPLACE INTO contact_invitation_reads (org_id, user_id, last_read) "
                     "VALUES (?,?,?)");
    s.bind(1, orgId).bind(2, userId).bind(3, time);
    if (!s.run()) {
        throw std::runtime_error("cannot store a read time");
    }
}
