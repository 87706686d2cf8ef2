/*
 * Answers the library's web requests from two SQL tables, and lets the control API queue
 * ready-made answers and read back a log. A request passes through web() in a fixed order: method,
 * log entry, signature, queued reply, then the route named by its path. The organisation of the
 * signer bounds the queries that follow. folderPage and searchPage turn rows into cells and attach
 * the URLs of the next requests. open() has to come first, since it sets up the tables and hands
 * over the seeding of them.
 */
#include "TqDevLibrary.h"

#include <charconv>
#include <ctime>

#include "Platform/TqClock.h"
#include "TqDevArea.h"
#include "TqDevDemoMedia.h"
#include "TqDevSql.h"
#include "TqDevState.h"
#include "TqDevStore.h"
#include "TqProtocol/Util/QrLog.h"

using json = nlohmann::ordered_json;

namespace {

// A parent_id or folder_id of 0 means the top of the library, which has no row of its own; SQLite
// numbers the inserted folders from 1, so 0 stays free. Time in created is in milliseconds. IF NOT
// EXISTS lets the script run again over a database that already holds the tables. The index
// matches the organisation and folder filter of a folder listing.
constexpr const char* kLibrarySchema = R"sql(
CREATE TABLE IF NOT EXISTS lib_folders (
  folder_id INTEGER PRIMARY KEY, org_id INTEGER NOT NULL, parent_id INTEGER NOT NULL,
  name TEXT NOT NULL, kind TEXT NOT NULL DEFAULT 'folder',
  searchable INTEGER NOT NULL DEFAULT 1, uploadable INTEGER NOT NULL DEFAULT 1);
CREATE TABLE IF NOT EXISTS lib_files (
  file_id INTEGER PRIMARY KEY, org_id INTEGER NOT NULL, folder_id INTEGER NOT NULL,
  name TEXT NOT NULL, resource_id TEXT NOT NULL, mime_type TEXT NOT NULL, md5 TEXT NOT NULL,
  file_size INTEGER NOT NULL, tags TEXT NOT NULL, uploader_id INTEGER NOT NULL,
  created INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS lib_files_folder ON lib_files (org_id, folder_id);
)sql";

// The action URLs in pages and the route tests in web() both start from this prefix, so a link and
// its route stay in step.
constexpr const char* kApi = "/dms/api/tqclient/";
constexpr const char* kApp = "/dms/app";
// The rows of one page of a folder (its folders first, then its files).
constexpr std::int64_t kLibraryPageSize = 20;
// The root page's id: no ":" (a folder's is "lib:<org>:<id>").
constexpr const char* kRootPageId = "libroot";

// {"response": {"state", "description", …fields}}
json envelope(const std::string& state, const std::string& description,
              json fields = json::object()) {
    json response = {{"state", state}, {"description", description}};
    // The fields are this function's own copy, so their values can be moved out. A field called
    // state or description would replace the one set above.
    for (auto& [key, value] : fields.items()) {
        response[key] = std::move(value);
    }
    return {{"response", std::move(response)}};
}

// Tells a missing number from a bad one: an absent or empty parameter gives the fallback, while
// text that is not wholly a non-negative 64-bit integer gives nothing. With fallback 1, "" yields
// 1 and "12" yields 12, but "12x", "-3" and a number too large to hold yield nothing. Callers test
// the result before they use it.
std::optional<std::int64_t> integerParam(const TqDevHttpRequest& request, const char* name,
                                         std::int64_t fallback) {
    const auto found = request.query.find(name);
    if (found == request.query.end() || found->second.empty()) {
        return fallback;
    }
    std::int64_t value = 0;
    const auto* end = found->second.data() + found->second.size();
    const auto [at, ec] = std::from_chars(found->second.data(), end, value);
    // from_chars stops at the first character it cannot use and still reports success, so the end
    // position is compared too; without that, "12x" would pass as 12.
    if (ec != std::errc() || at != end || value < 0) {
        return std::nullopt;
    }
    return value;
}

// A missing parameter and an empty one look the same to the caller, which suits the upload's test
// for required names.
std::string param(const TqDevHttpRequest& request, const char* name) {
    const auto found = request.query.find(name);
    return found != request.query.end() ? found->second : std::string();
}

json action(const std::string& url, const char* type) {
    return {{"action", url}, {"actionType", type}};
}

// Reads the current row by column number, so the statement must select kFileColumns in its order
// and have stepped onto a row. The resource id becomes the cell's value.
json fileCell(TqDevStatement& s) {
    // file_id, name, resource_id, mime_type, file_size, tags (not listed), created
    const std::string name = s.text(1);
    const auto dot = name.rfind('.');
    // The text after the last dot: "a.tar.gz" gives "gz", and a name without a dot gives an empty
    // type.
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    const std::string size = tqdev::demoSizeText(static_cast<std::size_t>(s.integer(4)));
    // The size and the registration day, as the library lists them.
    const std::time_t created = static_cast<std::time_t>(s.integer(6) / 1000);
    std::tm day{};
    // gmtime_r gives UTC, so the listed time does not depend on the machine's time zone. The
    // stored milliseconds were cut to whole seconds above, as time_t needs.
    gmtime_r(&created, &day);
    char when[32] = {};
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &day);
    return {{"id", s.integer(0)}, {"title", name},    {"subTitle", size + "," + when},
            {"cellType", "file"}, {"fileSize", size}, {"fileType", extension},
            {"value", s.text(2)}};
}

// fileCell depends on this column order; a new column goes at the end, or its indexes move. Each
// user appends its own WHERE clause.
constexpr const char* kFileColumns =
    "SELECT file_id, name, resource_id, mime_type, file_size, tags, created FROM lib_files";

}  // namespace

std::unique_ptr<TqDevLibrary> TqDevLibrary::open(TqDevStore& store,
                                                 const std::filesystem::path& fixtures,
                                                 std::string& error) {
    // The object exists before the tables are opened because the seeding callback runs on it. Its
    // constructor is private, hence the plain new held at once by a unique_ptr.
    std::unique_ptr<TqDevLibrary> library(new TqDevLibrary(store));
    if (!tqDevOpenAreaTables(
            store, fixtures, kLibrarySchema, "library",
            [&](const json& section) { library->seed(section); }, error)) {
        return nullptr;
    }
    return library;
}

// Inserts folders before files, because files find their folder by name among the rows already
// stored. A broken rule ends the seeding with an exception, as does a required key that at()
// cannot find.
void TqDevLibrary::seed(const json& section) {
    // {"folders": [{"domain", "name", "parent" (a folder's name, none for
    // the top), "kind" ("lib" or "folder"), "search", "upload" (false: the
    // folder offers none)}], "files": [{"domain", "folder" (a folder's
    // name, or none for the top), "name", "mimeType", "size", "uploader",
    // "tags", "count" (that many files, the name's "%d" their number)}]}
    const std::int64_t now = TqClock::shared().wallMillis();
    for (const auto& entry : section.value("folders", json::array())) {
        const auto org = store_.organisation(entry.at("domain").get<std::string>());
        if (!org) {
            throw std::runtime_error("a library folder names a known organisation");
        }
        std::int64_t parentId = 0;
        if (const auto parent = entry.value("parent", std::string()); !parent.empty()) {
            // The parent is looked up by name within the same organisation, so its entry must
            // stand earlier in the array. An entry without a parent keeps parentId 0 and hangs
            // from the root.
            TqDevStatement s(store_.db(),
                             "SELECT folder_id FROM lib_folders WHERE org_id = ? AND name = ?");
            if (!s.bind(1, org->orgId).bind(2, parent).step()) {
                throw std::runtime_error("a library folder's parent comes before it");
            }
            parentId = s.integer(0);
        }
        // folder_id is left out, so SQLite assigns it; later entries learn it through the name.
        TqDevStatement s(store_.db(),
                         "INSERT INTO lib_folders (org_id, parent_id, name, kind, searchable, "
                         "uploadable) VALUES (?, ?, ?, ?, ?, ?)");
        s.bind(1, org->orgId).bind(2, parentId).bind(3, entry.at("name").get<std::string>());
        s.bind(4, entry.value("kind", std::string("folder")));
        s.bind(5, std::int64_t{entry.value("search", true) ? 1 : 0});
        s.bind(6, std::int64_t{entry.value("upload", true) ? 1 : 0});
        if (!s.run()) {
            throw std::runtime_error("cannot store a library folder");
        }
    }
    for (const auto& entry : section.value("files", json::array())) {
        const auto org = store_.organisation(entry.at("domain").get<std::string>());
        const auto uploader = entry.at("uploader").get<std::int64_t>();
        // The order of the test matters: org is dereferenced only once it is known to hold a
        // value.
        if (!org || !store_.isMember(org->orgId, uploader)) {
            throw std::runtime_error("a library file's uploader is a member of its organisation");
        }
        std::int64_t folderId = 0;
        if (const auto folder = entry.value("folder", std::string()); !folder.empty()) {
            TqDevStatement s(store_.db(),
                             "SELECT folder_id FROM lib_folders WHERE org_id = ? AND name = ?");
            if (!s.bind(1, org->orgId).bind(2, folder).step()) {
                throw std::runtime_error("a library file names a folder of the fixtures");
            }
            folderId = s.integer(0);
        }
        const std::int64_t count = entry.value("count", std::int64_t{1});
        // One entry can stand for many files, enough to fill several pages. A count of 0 stores
        // none.
        for (std::int64_t n = 1; n <= count; ++n) {
            std::string name = entry.at("name").get<std::string>();
            if (const auto at = name.find("%d"); at != std::string::npos) {
                // Only the first "%d" is replaced, with at least two digits: for "plan-%d.pdf", n
                // = 3 gives "plan-03.pdf" and n = 12 gives "plan-12.pdf". Without the mark, the
                // copies share one name.
                name.replace(at, 2, (n < 10 ? "0" : "") + std::to_string(n));
            }
            TqDevStatement s(
                store_.db(),
                "INSERT INTO lib_files (org_id, folder_id, name, resource_id, mime_type, "
                "md5, file_size, tags, uploader_id, created) VALUES (?,?,?,?,?,?,?,?,?,?)");
            // The resource id follows from the numbered name, "res-lib-plan-03.pdf" for the
            // example, so numbered copies get different ids.
            s.bind(1, org->orgId).bind(2, folderId).bind(3, name).bind(4, "res-lib-" + name);
            s.bind(5, entry.value("mimeType", std::string())).bind(6, std::string());
            s.bind(7, entry.value("size", std::int64_t{0}))
                .bind(8, entry.value("tags", std::string()));
            s.bind(9, uploader).bind(10, now);
            if (!s.run()) {
                throw std::runtime_error("cannot store a library file");
            }
        }
    }
}

// Searching backwards from position 0 can match only at the start, which makes this a prefix test.
// It claims every path below the prefix; one that names no route gets its 404 from web().
bool TqDevLibrary::serves(const std::string& path) { return path.rfind("/dms/", 0) == 0; }

std::optional<json> TqDevLibrary::folderPage(std::int64_t orgId, std::int64_t folderId,
                                             const std::string& base, const std::string& state,
                                             std::int64_t page) {
    // These values describe the root, which has no row to read: it can be searched but takes no
    // uploads. Any other folder replaces all four below.
    std::string title = "工作文档";
    std::string kind = "lib";
    bool searchable = true;
    bool uploadable = false;
    if (folderId != 0) {
        TqDevStatement s(store_.db(),
                         "SELECT name, kind, searchable, uploadable FROM lib_folders "
                         "WHERE folder_id = ? AND org_id = ?");
        // The organisation is part of the lookup, so another organisation's folder id gives
        // nothing, just like an unknown one.
        if (!s.bind(1, folderId).bind(2, orgId).step()) {
            return std::nullopt;
        }
        title = s.text(0);
        // The kind becomes a parameter name in the refresh URL: folder 7 of kind "folder" gives
        // list.do?folderId=7, and of kind "lib" list.do?libId=7. The list route reads only these
        // two names, so with another kind the link would lead to the root.
        kind = s.text(1);
        searchable = s.integer(2) != 0;
        uploadable = s.integer(3) != 0;
    }
    const std::string api = base + kApi;
    const std::string folder = std::to_string(folderId);
    // Folders first, then files; one page of them.
    json rows = json::array();
    {
        TqDevStatement s(
            store_.db(),
            "SELECT folder_id, name, kind FROM lib_folders WHERE org_id = ? AND parent_id = ? "
            "ORDER BY folder_id");
        s.bind(1, orgId).bind(2, folderId);
        // All rows are gathered before the page is cut, because folders and files come from two
        // queries but share one numbering of rows.
        while (s.step()) {
            rows.push_back({{"id", s.integer(0)},
                            {"title", s.text(1)},
                            {"cellType", s.text(2)},
                            {"arrow", "1"}});
        }
    }
    {
        TqDevStatement s(store_.db(), (std::string(kFileColumns) +
                                       " WHERE org_id = ? AND folder_id = ? ORDER BY file_id")
                                          .c_str());
        s.bind(1, orgId).bind(2, folderId);
        while (s.step()) {
            rows.push_back(fileCell(s));
        }
    }
    json cells = json::array();
    // Pages count from 1, and the caller has to rule out lower numbers. With 45 rows, page 2 takes
    // indexes 20 to 39, page 3 takes 40 to 44, and page 4 is an empty list, still answered as a
    // page.
    const auto first = static_cast<std::size_t>((page - 1) * kLibraryPageSize);
    for (std::size_t i = first; i < rows.size() && i < first + kLibraryPageSize; ++i) {
        cells.push_back(std::move(rows[i]));
    }
    // The child listing (the client names the item), this folder's own
    // listing, the delete action.
    json section = {
        {"id", "folder-" + folder},
        {"style", "list"},
        {"cells", std::move(cells)},
        {"actions", json::array({action(api + "list.do", "list"),
                                 action(api + "list.do?" + kind + "Id=" + folder, "refresh"),
                                 action(api + "remove.do", "delete")})},
        {"page", page}};
    // The search action exists only when the folder offers it, and carries the folder's id so that
    // the search starts there.
    if (searchable) {
        section["headerView"] = {
            {"id", "header-" + folder},
            {"actions", json::array({action(api + "search.do?folderId=" + folder, "search")})}};
    }
    // Folder 7 of organisation 3 gets the id "lib:3:7".
    json fields = {{"id", folderId == 0 ? std::string(kRootPageId)
                                        : "lib:" + std::to_string(orgId) + ":" + folder},
                   {"classType", "folder"},
                   {"title", title},
                   {"content", json::array({std::move(section)})}};
    if (uploadable) {
        fields["navigationRight"] = {
            {"id", "nav-" + folder},
            {"subButtons",
             json::array({{{"id", "upload-" + folder},
                           {"title", "上传"},
                           {"actions", json::array({action(api + "upload.do?folderId=" + folder,
                                                           "upload")})}}})}};
    }
    return envelope(state, "", std::move(fields));
}

json TqDevLibrary::searchPage(std::int64_t orgId, const std::string& key, const std::string& base,
                              std::int64_t folderId) {
    json cells = json::array();
    // The files of the folder searched and of every folder below it (the
    // whole library from its root).
    TqDevStatement s(
        store_.db(),
        (std::string("WITH RECURSIVE below(id) AS (SELECT ? UNION "
                     "SELECT folder_id FROM lib_folders, below WHERE parent_id = below.id "
                     "AND org_id = ?) ") +
         kFileColumns +
         " WHERE org_id = ? AND folder_id IN (SELECT id FROM below) "
         "AND instr(name, ?) > 0 ORDER BY file_id")
            .c_str());
    // The first value starts the recursion, and the folder itself is part of the result. From 0 it
    // reaches every folder whose chain of parents ends at the top. UNION drops ids already found,
    // so even a loop of parents would end. The organisation is bound twice, for the folders and
    // for the files. instr compares literally, so "%" and "_" in the key have no special meaning,
    // and upper and lower case differ.
    s.bind(1, folderId).bind(2, orgId).bind(3, orgId).bind(4, key);
    while (s.step()) {
        cells.push_back(fileCell(s));
    }
    // Search results are one section of a page, not a page.
    return envelope("OK", "",
                    {{"id", "search"},
                     {"style", "list"},
                     {"cells", std::move(cells)},
                     {"actions", json::array({action(base + kApi + "remove.do", "delete")})},
                     {"page", 1}});
}

TqDevHttpResponse TqDevLibrary::web(TqDevState& state, const TqDevHttpRequest& request) {
    if (request.method != "GET") {
        return tqDevHttpError(405, "GET only");
    }
    json query = json::object();
    for (const auto& [name, value] : request.query) {
        const bool secret =
            name == "sessionId" || name == "timestamp" || name == "nonce" || name == "signature";
        query[name] = secret ? json("***") : json(value);
    }
    // Logged before the signature is checked, so refused requests appear in the log too; those
    // with another method than GET do not. The four signing values are masked but their names
    // stay, which still shows that they were sent.
    requests_.push_back({{"path", request.path}, {"query", std::move(query)}});
    std::string why;
    const auto caller = tqDevSignerOf(*state.store, request, why);
    if (!caller) {
        TQLOG_INFO("library: %s refused: %s", request.path.c_str(), why.c_str());
        return tqDevHttpError(403, why);
    }
    // A queued reply is used up only by a request with a valid signature. It goes out as it was
    // given, without an envelope, before the path is looked at.
    if (!replies_.empty()) {
        json reply = std::move(replies_.front());
        replies_.pop_front();
        return {200, std::move(reply)};
    }
    const std::int64_t orgId = caller->org.orgId;
    const std::string base = "https://127.0.0.1:" + std::to_string(state.resourceServerPort);
    const std::string& path = request.path;
    // A refusal by the library itself travels with HTTP status 200 and tells its reason in the
    // envelope's state. HTTP error statuses are left for the method, the signature, unknown paths
    // and failed storage.
    const auto refused = [](const char* stateText, const char* description) {
        return TqDevHttpResponse{200, envelope(stateText, description)};
    };
    if (path == std::string(kApi) + "auth.do" || path == kApp) {
        // The result can be dereferenced untested: folder 0 skips the lookup, which is the one
        // place where folderPage returns nothing.
        return {200, *folderPage(orgId, 0, base, "OK", 1)};
    }
    if (path == std::string(kApi) + "list.do") {
        // The item is named by its type: a library or a folder.
        const bool lib = request.query.count("libId") != 0;
        // libId wins when both names are present, and with neither the root is listed. Both kinds
        // share one table, so the number is looked up in the same way.
        const auto folder = integerParam(request, lib ? "libId" : "folderId", 0);
        const auto number = integerParam(request, "page", 1);
        // A malformed number or a page of 0 ends in the same NOT_FOUND as an unknown folder. The
        // page number is checked here because folderPage computes its first index from it.
        auto page = folder && number && *number >= 1
                        ? folderPage(orgId, *folder, base, "0", *number)
                        : std::nullopt;
        return page ? TqDevHttpResponse{200, std::move(*page)}
                    : refused("NOT_FOUND", "文件夹不存在");
    }
    if (path == std::string(kApi) + "upload.do") {
        const auto folder = integerParam(request, "folderId", 0);
        const auto size = integerParam(request, "fileSize", 0);
        const std::string name = param(request, "fileName");
        const std::string resourceId = param(request, "resourceId");
        if (!folder || !size || name.empty() || resourceId.empty()) {
            return refused("BAD_PARAM", "缺少文件名、资源号或大小");
        }
        TqDevStatement allowed(
            store_.db(), "SELECT uploadable FROM lib_folders WHERE folder_id = ? AND org_id = ?");
        // The root has no row, so an upload to folder 0, or without a folderId, is answered
        // NOT_FOUND. This agrees with the root page, which shows no upload button.
        if (!allowed.bind(1, *folder).bind(2, orgId).step()) {
            return refused("NOT_FOUND", "文件夹不存在");
        }
        if (allowed.integer(0) == 0) {
            return refused("NO_RIGHT", "该文件夹不允许上传");
        }
        TqDevStatement s(
            store_.db(),
            "INSERT INTO lib_files (org_id, folder_id, name, resource_id, mime_type, "
            "md5, file_size, tags, uploader_id, created) VALUES (?,?,?,?,?,?,?,?,?,?)");
        s.bind(1, orgId).bind(2, *folder).bind(3, name).bind(4, resourceId);
        s.bind(5, param(request, "mimeType")).bind(6, param(request, "md5")).bind(7, *size);
        // The uploader is the user of the signing session, not a parameter, and the remove route
        // later compares against it.
        s.bind(8, param(request, "fileTags")).bind(9, caller->session.userId);
        s.bind(10, TqClock::shared().wallMillis());
        if (!s.run()) {
            return tqDevHttpError(500, "the file cannot be stored");
        }
        // The registration sends the client back to the library's app.
        return {200, envelope("OK", "", {{"redirectionURL", base + kApp + "/backload"}})};
    }
    if (path == std::string(kApi) + "remove.do") {
        const auto fileId = integerParam(request, "fileId", 0);
        TqDevStatement s(store_.db(),
                         "SELECT uploader_id FROM lib_files WHERE file_id = ? AND org_id = ?");
        // fileId is tested before it is dereferenced. A missing one becomes 0, which matches none
        // of the ids SQLite assigned.
        if (!fileId || !s.bind(1, *fileId).bind(2, orgId).step()) {
            return refused("NOT_FOUND", "文件不存在");
        }
        if (s.integer(0) != caller->session.userId) {
            return refused("NO_RIGHT", "无权删除该文件");
        }
        // The id alone is enough here, since the query above has tied it to the organisation and
        // the test to its uploader.
        TqDevStatement remove(store_.db(), "DELETE FROM lib_files WHERE file_id = ?");
        if (!remove.bind(1, *fileId).run()) {
            return tqDevHttpError(500, "the file cannot be removed");
        }
        return {200, envelope("OK", "", {{"fileId", *fileId}})};
    }
    if (path == std::string(kApi) + "search.do") {
        const auto folder = integerParam(request, "folderId", 0);
        if (!folder) {
            return refused("BAD_PARAM", "文件夹不存在");
        }
        // The folder is not checked for existence: an unknown one gives an empty result, not a
        // refusal.
        return {200, searchPage(orgId, param(request, "searchKey"), base, *folder)};
    }
    return tqDevHttpError(404, "no such library page");
}

std::optional<TqDevHttpResponse> TqDevLibrary::control(const TqDevHttpRequest& request,
                                                       const std::vector<std::string>& parts,
                                                       const json& body) {
    // Nothing means that the path is not the library's to answer; once the first part matches, an
    // unknown route gets a 404 here. The size is tested first, so both parts can be read.
    if (parts.size() != 2 || parts[0] != "library") {
        return std::nullopt;
    }
    if (parts[1] == "replies" && request.method == "POST") {
        const auto replies = body.find("replies");
        // find gives end() also for a body that is no object, so this one test covers that case.
        if (replies == body.end() || !replies->is_array()) {
            return TqDevHttpResponse{400, {{"error", "replies is an array"}, {"field", "replies"}}};
        }
        for (const auto& reply : *replies) {
            // Added behind the replies still waiting, so several posts add up; the count returned
            // covers them all.
            replies_.push_back(reply);
        }
        return TqDevHttpResponse{200, {{"waiting", replies_.size()}}};
    }
    if (parts[1] == "requests" && request.method == "GET") {
        // Reading copies the log and leaves it in place; it grows until it is deleted.
        return TqDevHttpResponse{200, {{"requests", requests_}}};
    }
    if (parts[1] == "requests" && request.method == "DELETE") {
        // Reset to an empty array, not to null, so that the next GET still lists an array.
        requests_ = json::array();
        return TqDevHttpResponse{200, json::object()};
    }
    return tqDevHttpError(404,
                          "library routes: POST /library/replies, GET or DELETE /library/requests");
}
