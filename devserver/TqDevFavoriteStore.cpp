/*
 * Keeps favourites in an SQLite table, with a JSON snapshot of the message as it stood when kept.
 * open creates the table and hands the fixtures' section to seed, which goes through the same add
 * as later requests. add builds the snapshot from the message, its sender and its group, then
 * reads the stored row back. Later reads use the snapshot alone, so a changed name or message does
 * not alter a favourite. The message store must be ready before open, because seeding reads
 * dialogs from it.
 */
#include "TqDevFavoriteStore.h"

#include "Platform/TqBase64.h"
#include "Platform/TqClock.h"
#include "TqDevArea.h"
#include "TqDevMessageStore.h"
#include "TqDevSql.h"
#include "TqDevStore.h"

using json = nlohmann::ordered_json;

namespace {

// The UNIQUE key is what lets add treat a repeat as already kept. As an INTEGER PRIMARY KEY,
// fav_id is numbered by SQLite, normally one above the highest present, and the paging relies on
// that order.
constexpr const char* kFavoriteSchema = R"sql(
CREATE TABLE IF NOT EXISTS favorites (
  fav_id INTEGER PRIMARY KEY, org_id INTEGER NOT NULL, user_id INTEGER NOT NULL,
  source_id INTEGER NOT NULL, source_category INTEGER NOT NULL, source_domain TEXT NOT NULL,
  created INTEGER NOT NULL, modified INTEGER NOT NULL, snapshot TEXT NOT NULL,
  UNIQUE (org_id, user_id, source_category, source_id));
)sql";

// readFavorite reads these columns by position, so a change of order here must be made there too.
constexpr const char* kFavoriteColumns =
    "SELECT fav_id, org_id, user_id, source_id, source_category, source_domain, created, "
    "modified, snapshot FROM favorites";

TqDevFavorite readFavorite(TqDevStatement& s) {
    TqDevFavorite f;
    f.favId = s.integer(0);
    f.orgId = s.integer(1);
    f.userId = s.integer(2);
    f.sourceId = s.integer(3);
    f.sourceCategory = static_cast<std::int32_t>(s.integer(4));
    f.sourceDomain = s.text(5);
    f.created = s.integer(6);
    f.modified = s.integer(7);
    // Parsing without exceptions gives a discarded value on bad text. Replacing whatever is not an
    // object with {} lets callers add members to the snapshot.
    f.snapshot = json::parse(s.text(8), nullptr, false);
    if (!f.snapshot.is_object()) {
        f.snapshot = json::object();
    }
    return f;
}

// A text member of a stored message body, or "".
std::string textOf(const json& body, const char* key) {
    // On a body that is not an object, find returns end, so that case also yields empty text.
    const auto found = body.find(key);
    return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

std::unique_ptr<TqDevFavoriteStore> TqDevFavoriteStore::open(TqDevStore& store,
                                                             TqDevMessageStore& messages,
                                                             const std::filesystem::path& fixtures,
                                                             std::string& error) {
    // The constructor is private, so make_unique cannot be used. The object has to exist before
    // the tables are opened, as the seeding callback calls it.
    std::unique_ptr<TqDevFavoriteStore> favorites(new TqDevFavoriteStore(store, messages));
    if (!tqDevOpenAreaTables(
            store, fixtures, kFavoriteSchema, "favorites",
            [&](const json& section) { favorites->seed(section); }, error)) {
        return nullptr;
    }
    return favorites;
}

void TqDevFavoriteStore::seed(const json& section) {
    // [{"domain", "userId", "qunId" | "members": [a, b], "count"}]: the
    // dialog's latest messages, kept oldest first so the newest has the
    // highest id.
    const std::int64_t now = TqClock::shared().wallMillis();
    // A section without "items" seeds nothing. A missing or wrongly typed required member throws,
    // as do the checks below.
    for (const auto& entry : section.value("items", json::array())) {
        const auto org = store_.organisation(entry.at("domain").get<std::string>());
        const auto userId = entry.at("userId").get<std::int64_t>();
        if (!org) {
            throw std::runtime_error("a favourite of an unknown organisation");
        }
        TqDevDialogKey dialog{org->orgId, 0, 0, entry.value("qunId", std::int64_t{0})};
        if (!dialog.isGroup()) {
            const auto members = entry.at("members").get<std::vector<std::int64_t>>();
            if (members.size() != 2) {
                throw std::runtime_error("a single dialog has two members");
            }
            // The two ids are put in order so that members [9, 4] and [4, 9] name the same dialog,
            // with low 4 and high 9.
            dialog.peerLow = std::min(members[0], members[1]);
            dialog.peerHigh = std::max(members[0], members[1]);
        }
        const auto users = messages_.membersOf(dialog);
        if (std::find(users.begin(), users.end(), userId) == users.end()) {
            throw std::runtime_error("a favourite of a dialog its user is not in");
        }
        // An entry without "count" asks for 3 messages. Overlapping entries do no harm, since add
        // keeps a message once per user.
        for (const auto& message :
             messages_.page(dialog, 0, true, entry.value("count", std::int64_t{3}), "")) {
            add(org->orgId, userId, message, org->domain, now);
        }
    }
}

// Collects the display fields as they are at this moment. A message in a group is titled with the
// group's name, another with its sender's; a sender who is not found is shown as the system. Text
// that does not decode gives empty content.
json TqDevFavoriteStore::snapshotOf(const TqDevMessage& message) {
    const auto author = store_.userById(message.senderId);
    std::string title;
    if (message.qunId != 0) {
        const auto group = messages_.group(message.orgId, message.qunId);
        title = group ? group->name : std::string();
    } else {
        title = author ? author->name : std::string();
    }
    // The message's text travels as base64; a favourite's content is text.
    const auto text = tq::base64Decode(textOf(message.body, "message"));
    return {{"qunId", message.qunId},
            {"title", title},
            {"authorName", author ? author->name : "系统"},
            {"authorResId", ""},
            {"content", text ? std::string(text->begin(), text->end()) : std::string()},
            {"extraContent", textOf(message.body, "extraContent")},
            {"resId", textOf(message.body, "attachmentResId")},
            {"mimeType", message.mimeType},
            {"attachmentName", textOf(message.body, "attachmentName")},
            {"loginName", author ? author->userUniId : "system"},
            {"sourceCreateTime", message.sendTime},
            {"contentType", message.contentType}};
}

// Safe to repeat: for a message the user already keeps, the insert is ignored and the earlier row
// comes back with its own id, times and snapshot. The new snapshot is built in either case. Throws
// when the row cannot be stored or read back.
TqDevFavorite TqDevFavoriteStore::add(std::int64_t orgId, std::int64_t userId,
                                      const TqDevMessage& message, const std::string& sourceDomain,
                                      std::int64_t now) {
    TqDevStatement s(store_.db(),
                     "INSERT OR IGNORE INTO favorites (org_id, user_id, source_id, "
                     "source_category, source_domain, created, modified, snapshot) VALUES "
                     "(?,?,?,0,?,?,?,?)");
    s.bind(1, orgId).bind(2, userId).bind(3, message.serverId).bind(4, sourceDomain);
    s.bind(5, now).bind(6, now).bind(7, snapshotOf(message).dump());
    if (!s.run()) {
        throw std::runtime_error("cannot store a favourite");
    }
    // Looks the row up by its unique key rather than by the last inserted id, which would be wrong
    // after an ignored insert.
    TqDevStatement found(store_.db(),
                         (std::string(kFavoriteColumns) +
                          " WHERE org_id = ? AND user_id = ? AND source_category = 0 AND "
                          "source_id = ?")
                             .c_str());
    found.bind(1, orgId).bind(2, userId).bind(3, message.serverId);
    if (!found.step()) {
        throw std::runtime_error("a favourite went missing");
    }
    return readFavorite(found);
}

// With ids 1 to 5 and a limit of 2, boundary 4 gives 3, 2 for older and boundary 2 gives 3, 4 for
// newer. Boundary 0 lifts the bound for older; for newer it starts at the lowest id.
std::vector<TqDevFavorite> TqDevFavoriteStore::page(std::int64_t orgId, std::int64_t userId,
                                                    std::int64_t boundary, bool newer,
                                                    std::int64_t limit) {
    // ?3 is the boundary in both forms.
    const std::string sql = std::string(kFavoriteColumns) +
                            " WHERE org_id = ?1 AND user_id = ?2 AND " +
                            (newer ? "fav_id > ?3 ORDER BY fav_id ASC"
                                   : "(?3 = 0 OR fav_id < ?3) ORDER BY fav_id DESC") +
                            " LIMIT ?4";
    // The older form uses ?3 twice; numbered parameters let one bind fill both places.
    TqDevStatement s(store_.db(), sql.c_str());
    s.bind(1, orgId).bind(2, userId).bind(3, boundary).bind(4, limit);
    std::vector<TqDevFavorite> out;
    while (s.step()) {
        out.push_back(readFavorite(s));
    }
    return out;
}

bool TqDevFavoriteStore::remove(std::int64_t orgId, std::int64_t userId, std::int64_t favId) {
    TqDevStatement s(store_.db(),
                     "DELETE FROM favorites WHERE fav_id = ? AND org_id = ? AND user_id = ?");
    s.bind(1, favId).bind(2, orgId).bind(3, userId);
    // A DELETE that matches no row still runs without error, so the change count tells whether
    // something was removed. It belongs to the connection's latest statement and has to be read
    // straight after the run.
    return s.run() && sqlite3_changes(store_.db()) > 0;
}
