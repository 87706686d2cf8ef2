/*
 * Keeps one row per document in an SQL table on the shared store's database, and reads, lists and
 * removes those rows. Opening creates the table and supplies a callback that fills it from a
 * fixture section, using the same insert path as later additions. Listing and removal are scoped
 * to an organisation and owner, while a single lookup goes by id alone. Only the records live
 * here: each row names its content by a resource id.
 */
#include "TqDevDocumentStore.h"

#include <nlohmann/json.hpp>

#include "Platform/TqClock.h"
#include "TqDevArea.h"
#include "TqDevSql.h"
#include "TqDevStore.h"

using json = nlohmann::ordered_json;

namespace {

// As an INTEGER PRIMARY KEY, document_id is SQLite's rowid, which lets add() read the new id back.
// The index follows the filter and order of page().
constexpr const char* kDocumentSchema = R"sql(
CREATE TABLE IF NOT EXISTS documents (
  document_id INTEGER PRIMARY KEY, org_id INTEGER NOT NULL, owner_id INTEGER NOT NULL,
  folder_id INTEGER NOT NULL, resource_id TEXT NOT NULL, name TEXT NOT NULL,
  mime_type TEXT NOT NULL, descr TEXT NOT NULL, show_size TEXT NOT NULL,
  created INTEGER NOT NULL, modified INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS documents_owner ON documents (org_id, owner_id, document_id);
)sql";

// The order matters: readDocument() picks these columns by position, so change both together.
constexpr const char* kDocumentColumns =
    "SELECT document_id, org_id, owner_id, folder_id, resource_id, name, mime_type, descr, "
    "show_size, created, modified FROM documents";

TqDevDocument readDocument(TqDevStatement& s) {
    return {s.integer(0), s.integer(1), s.integer(2), s.integer(3), s.text(4),    s.text(5),
            s.text(6),    s.text(7),    s.text(8),    s.integer(9), s.integer(10)};
}

}  // namespace

// Returns null when the tables cannot be opened. The object is built first because the seeding
// callback calls into it.
std::unique_ptr<TqDevDocumentStore> TqDevDocumentStore::open(TqDevStore& store,
                                                             const std::filesystem::path& fixtures,
                                                             std::string& error) {
    std::unique_ptr<TqDevDocumentStore> documents(new TqDevDocumentStore(store));
    if (!tqDevOpenAreaTables(
            store, fixtures, kDocumentSchema, "documents",
            [&](const json& section) { documents->seed(section); }, error)) {
        return nullptr;
    }
    return documents;
}

void TqDevDocumentStore::seed(const json& section) {
    // [{"domain", "owner", "name", "mimeType", "size", "descr"}], oldest first.
    const auto list = section.value("items", json::array());
    // Times step back one hour per entry: three entries get now minus 3, 2 and 1 hours, so the
    // order of ids and of creation times agree.
    const std::int64_t now = TqClock::shared().wallMillis();
    std::int64_t age = static_cast<std::int64_t>(list.size());
    for (const auto& entry : list) {
        const auto org = store_.organisation(entry.at("domain").get<std::string>());
        const auto owner = entry.at("owner").get<std::int64_t>();
        // An unknown domain is refused like an owner outside the organisation; the exception ends
        // seeding at that entry.
        if (!org || !store_.isMember(org->orgId, owner)) {
            throw std::runtime_error("a document's owner is a member of its organisation");
        }
        TqDevDocument document;
        document.orgId = org->orgId;
        document.ownerId = owner;
        document.name = entry.at("name").get<std::string>();
        document.mimeType = entry.value("mimeType", std::string());
        document.showSize = entry.value("size", std::string());
        document.descr = entry.value("descr", std::string());
        document.created = document.modified = now - 3600000 * age--;
        // The resource id contains the row's id, which exists only after the insert, hence the
        // second write: document 7 becomes "res-doc-7".
        add(document);
        document.resourceId = "res-doc-" + std::to_string(document.documentId);
        TqDevStatement s(store_.db(), "UPDATE documents SET resource_id = ? WHERE document_id = ?");
        if (!s.bind(1, document.resourceId).bind(2, document.documentId).run()) {
            throw std::runtime_error("cannot store a document");
        }
    }
}

// Ignores any documentId passed in and sets it to the new row's id; throws if the insert fails.
void TqDevDocumentStore::add(TqDevDocument& d) {
    TqDevStatement s(
        store_.db(),
        "INSERT INTO documents (org_id, owner_id, folder_id, resource_id, name, "
        "mime_type, descr, show_size, created, modified) VALUES (?,?,?,?,?,?,?,?,?,?)");
    s.bind(1, d.orgId).bind(2, d.ownerId).bind(3, d.folderId).bind(4, d.resourceId);
    s.bind(5, d.name).bind(6, d.mimeType).bind(7, d.descr).bind(8, d.showSize);
    s.bind(9, d.created).bind(10, d.modified);
    if (!s.run()) {
        throw std::runtime_error("cannot store a document");
    }
    // This value belongs to the connection, so read it before anything else inserts there.
    d.documentId = sqlite3_last_insert_rowid(store_.db());
}

std::optional<TqDevDocument> TqDevDocumentStore::document(std::int64_t documentId) {
    TqDevStatement s(store_.db(),
                     (std::string(kDocumentColumns) + " WHERE document_id = ?").c_str());
    s.bind(1, documentId);
    return s.step() ? std::optional(readDocument(s)) : std::nullopt;
}

// Newest first. `before` is an exclusive cursor, and 0 starts at the top: with ids 9, 7, 4 and a
// limit of 2, 0 gives 9 and 7, then 7 gives 4.
std::vector<TqDevDocument> TqDevDocumentStore::page(std::int64_t orgId, std::int64_t ownerId,
                                                    std::int64_t before, std::int64_t limit) {
    TqDevStatement s(store_.db(),
                     (std::string(kDocumentColumns) +
                      " WHERE org_id = ? AND owner_id = ? AND (? = 0 OR document_id < ?) "
                      "ORDER BY document_id DESC LIMIT ?")
                         .c_str());
    // `before` is bound twice because each question mark is a separate parameter.
    s.bind(1, orgId).bind(2, ownerId).bind(3, before).bind(4, before).bind(5, limit);
    std::vector<TqDevDocument> out;
    while (s.step()) {
        out.push_back(readDocument(s));
    }
    return out;
}

// False also when the id exists but under another owner or organisation; that row stays.
bool TqDevDocumentStore::remove(std::int64_t orgId, std::int64_t ownerId, std::int64_t documentId) {
    TqDevStatement s(store_.db(),
                     "DELETE FROM documents WHERE document_id = ? AND org_id = ? AND owner_id = ?");
    s.bind(1, documentId).bind(2, orgId).bind(3, ownerId);
    // The run must come first and succeed, since a failed statement leaves the change count of an
    // earlier one.
    return s.run() && sqlite3_changes(store_.db()) > 0;
}
