/*
 * Keeps each organisation's workspace entries as JSON bodies in one SQLite table, where
 * organisation, kind and item id together name a row. Opening creates the table, seeds it from the
 * fixtures and then picks up the highest change time stored. Seeding, single writes and whole-list
 * replacement go through the same write method, which stamps the row with a change time above the
 * last one handed out. Listing sorts by that stamp, so entries come back in the order they were
 * last written.
 */
#include "TqDevWorkspaceStore.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>

#include "Platform/TqClock.h"
#include "TqDevArea.h"
#include "TqDevSql.h"
#include "TqDevStore.h"
#include "TqProtocol/Util/QrLog.h"

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

constexpr const char* kWorkspaceSchema = R"sql(
CREATE TABLE IF NOT EXISTS ws_items (
  org_id INTEGER NOT NULL, kind TEXT NOT NULL, item_id INTEGER NOT NULL,
  changed INTEGER NOT NULL, removed INTEGER NOT NULL DEFAULT 0, body TEXT NOT NULL,
  PRIMARY KEY (org_id, kind, item_id));
)sql";

// Reads columns by position, so the indexes must follow the column order of kItemColumns. A body
// that fails to parse, or isn't an object, becomes an empty object, so callers can look up keys
// without a type check.
TqDevWorkspaceItem readItem(TqDevStatement& s) {
    TqDevWorkspaceItem item;
    item.orgId = s.integer(0);
    item.kind = s.text(1);
    item.itemId = s.integer(2);
    item.changed = s.integer(3);
    item.removed = s.integer(4) != 0;
    item.body = json::parse(s.text(5), nullptr, false);
    if (!item.body.is_object()) {
        item.body = json::object();
    }
    return item;
}

constexpr const char* kItemColumns =
    "SELECT org_id, kind, item_id, changed, removed, body FROM ws_items";

// The participants of a seeded notice: its sender, then its receivers, each
// with the reading and confirming the fixture gives them.
json noticeMembers(const json& fixture, std::int64_t createTime) {
    // A missing list counts as empty, so a fixture may leave out "readers" or "confirmed".
    const auto listed = [&](const char* key, std::int64_t user) {
        const auto list = fixture.value(key, json::array());
        return std::find(list.begin(), list.end(), json(user)) != list.end();
    };
    json members = json::array();
    // Member ids are built from the notice id: notice 12 gives its sender 1201 and its receivers
    // 1202, 1203 and so on. They stay distinct between neighbouring notices up to 100 participants
    // each.
    std::int64_t memberId = fixture.at("noticeId").get<std::int64_t>() * 100;
    const auto add = [&](std::int64_t user, const char* role) {
        const bool read = listed("readers", user);
        const bool confirmed = listed("confirmed", user);
        // Confirming outranks reading in "status", while "readStatus" looks at the readers alone.
        // A fixture therefore has to name a confirmed user in both lists to get status 2 together
        // with readStatus 1. The times are one and two minutes after creation, or 0 for what
        // hasn't happened.
        members.push_back({{"memberId", ++memberId},
                           {"userId", user},
                           {"roleCode", role},
                           {"status", confirmed ? 2 : (read ? 1 : 0)},
                           {"readStatus", read ? 1 : 0},
                           {"readTime", read ? createTime + 60000 : 0},
                           {"confirmedTime", confirmed ? createTime + 120000 : 0}});
    };
    add(fixture.at("creator").get<std::int64_t>(), "NOTICE-CREATOR");
    for (const auto& receiver : fixture.at("receivers")) {
        add(receiver.get<std::int64_t>(), "NOTICE-RECEIVER");
    }
    return members;
}

}  // namespace

TqDevWorkspaceStore::TqDevWorkspaceStore(TqDevStore& store) : store_(store) {}

TqDevWorkspaceStore::~TqDevWorkspaceStore() = default;

std::unique_ptr<TqDevWorkspaceStore> TqDevWorkspaceStore::open(TqDevStore& store,
                                                               const fs::path& fixtures,
                                                               std::string& error) {
    std::unique_ptr<TqDevWorkspaceStore> workspace(new TqDevWorkspaceStore(store));
    if (!tqDevOpenAreaTables(
            store, fixtures, kWorkspaceSchema, "workspace",
            [&](const json& section) { workspace->seed(section); }, error)) {
        return nullptr;
    }
    // Read after seeding, so the seeded rows count too. Starting from the stored maximum keeps new
    // stamps above old ones even if the clock has since gone back; an empty table gives 0.
    TqDevStatement last(store.db(), "SELECT COALESCE(MAX(changed), 0) FROM ws_items");
    workspace->lastChange_ = last.step() ? last.integer(0) : 0;
    return workspace;
}

void TqDevWorkspaceStore::seed(const json& workspace) {
    const std::int64_t now = TqClock::shared().wallMillis();
    // Bad fixture fields throw from the JSON accessors.
    const auto orgOf = [&](const json& entry) {
        const auto org = store_.organisation(entry.at("domain").get<std::string>());
        if (!org) {
            throw std::runtime_error("workspace entry of an unknown organisation");
        }
        return org->orgId;
    };
    // Stores one fixture section under one kind, with `shape` turning an entry into its body.
    // Without an id key, entries are numbered through the whole section, not per organisation: if
    // the first belongs to one organisation and the second to another, they get 1 and 2.
    const auto putAll = [&](const char* section, const char* kind, const char* idKey,
                            const auto& shape) {
        std::int64_t position = 0;
        for (const auto& entry : workspace.value(section, json::array())) {
            TqDevWorkspaceItem item;
            item.orgId = orgOf(entry);
            item.kind = kind;
            item.itemId = idKey ? entry.at(idKey).get<std::int64_t>() : ++position;
            item.body = shape(entry);
            // The row's org_id already carries the organisation, so the body doesn't repeat it.
            item.body.erase("domain");
            if (!put(item)) {
                throw std::runtime_error(std::string(kind) + " " + std::to_string(item.itemId));
            }
        }
    };
    const auto asIs = [](const json& entry) { return entry; };
    putAll("notices", kNotice, "noticeId", [&](const json& entry) {
        // Seeded notices were sent in the hours before the start.
        const std::int64_t createTime =
            now - entry.value("hoursAgo", std::int64_t{1}) * 3600 * 1000;
        json body = entry;
        body["createTime"] = createTime;
        body["members"] = noticeMembers(entry, createTime);
        // These keys are input for the members and the creation time only. Three hours ago, for
        // instance, has become now minus 10,800,000 ms. The row's change time is still the moment
        // of seeding, not this earlier time.
        for (const char* key : {"receivers", "readers", "confirmed", "hoursAgo"}) {
            body.erase(key);
        }
        return body;
    });
    putAll("activities", kActivity, "activityId", [&](const json& entry) {
        // Seeded activities were made in the hours before the start, when
        // they say how many.
        json body = entry;
        // An explicit "createTime" wins over "hoursAgo"; with neither, the body has no creation
        // time.
        if (entry.contains("hoursAgo") && !entry.contains("createTime")) {
            body["createTime"] = now - entry.at("hoursAgo").get<std::int64_t>() * 3600 * 1000;
        }
        body.erase("hoursAgo");
        return body;
    });
    putAll("spokespersons", kSpokesPerson, "id", asIs);
    putAll("richMessages", kRichMessage, "id", asIs);
    putAll("trustedPages", kTrustedPage, nullptr, asIs);
    putAll("workbench", kWorkbenchApp, nullptr, asIs);
}

// Removed items are returned as well, so callers must look at `removed` themselves.
std::vector<TqDevWorkspaceItem> TqDevWorkspaceStore::items(std::int64_t orgId,
                                                           const std::string& kind) {
    TqDevStatement s(store_.db(), (std::string(kItemColumns) +
                                   " WHERE org_id=? AND kind=? ORDER BY changed, item_id")
                                      .c_str());
    s.bind(1, orgId).bind(2, kind);
    std::vector<TqDevWorkspaceItem> out;
    while (s.step()) {
        out.push_back(readItem(s));
    }
    return out;
}

std::optional<TqDevWorkspaceItem> TqDevWorkspaceStore::item(std::int64_t orgId,
                                                            const std::string& kind,
                                                            std::int64_t itemId) {
    TqDevStatement s(
        store_.db(),
        (std::string(kItemColumns) + " WHERE org_id=? AND kind=? AND item_id=?").c_str());
    s.bind(1, orgId).bind(2, kind).bind(3, itemId);
    if (!s.step()) {
        return std::nullopt;
    }
    return readItem(s);
}

// Writes the new stamp back into the caller's item. The whole row is replaced, so the item must
// hold the full body and the right removed flag, not just what changed.
bool TqDevWorkspaceStore::put(TqDevWorkspaceItem& item) {
    // Taking at least the last stamp plus one keeps stamps unique and rising within a single
    // millisecond. With the last at 5000, a clock at 5000 or 4000 gives 5001, and one at 9000
    // gives 9000.
    item.changed = lastChange_ = std::max(lastChange_ + 1, TqClock::shared().wallMillis());
    TqDevStatement s(store_.db(),
                     "INSERT OR REPLACE INTO ws_items (org_id, kind, item_id, changed, removed, "
                     "body) VALUES (?,?,?,?,?,?)");
    return s.bind(1, item.orgId)
        .bind(2, item.kind)
        .bind(3, item.itemId)
        .bind(4, item.changed)
        .bind(5, std::int64_t{item.removed ? 1 : 0})
        .bind(6, item.body.dump())
        .run();
}

// Deletes the old rows outright instead of marking them removed, then numbers the new ones from 1
// in list order. An id here is only a position and may mean another entry after the next call. An
// empty list leaves the kind empty.
bool TqDevWorkspaceStore::replaceAll(std::int64_t orgId, const std::string& kind,
                                     const json& bodies) {
    TqDevStatement clear(store_.db(), "DELETE FROM ws_items WHERE org_id=? AND kind=?");
    if (!clear.bind(1, orgId).bind(2, kind).run()) {
        return false;
    }
    std::int64_t position = 0;
    for (const auto& body : bodies) {
        // The change time of 0 is a placeholder that put() overwrites.
        TqDevWorkspaceItem item{orgId, kind, ++position, 0, false, body};
        if (!put(item)) {
            return false;
        }
    }
    return true;
}

// Removed rows still count, so their ids aren't handed out again while the row exists: ids 1, 2
// and 7 give 8. Nothing is reserved, so the item must be stored before asking for another id.
std::int64_t TqDevWorkspaceStore::nextId(std::int64_t orgId, const std::string& kind) {
    TqDevStatement s(
        store_.db(),
        "SELECT COALESCE(MAX(item_id), 0) + 1 FROM ws_items WHERE org_id=? AND kind=?");
    s.bind(1, orgId).bind(2, kind);
    return s.step() ? s.integer(0) : 1;
}
