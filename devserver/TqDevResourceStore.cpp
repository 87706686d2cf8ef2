/*
 * Keeps each organisation's resources in two halves: a row in res_resources and a file with a
 * random name in one folder, tied together by the row's blob column. put and copy hand their bytes
 * to keep, which writes the file and then calls insertRow, while join streams its own file and
 * calls insertRow itself. The file is written before the row that names it, and a replaced row's
 * file is removed only once the new row is in. Readers first get a record from one of the lookups
 * and then pass it to read for the stored bytes.
 */
#include "TqDevResourceStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "Platform/TqBase64.h"
#include "Platform/TqClock.h"
#include "Platform/TqFileIO.h"
#include "TqDevCrypto.h"
#include "TqDevSql.h"
#include "TqDevStore.h"
#include "TqProtocol/Util/EncryptUtils.h"
#include "TqProtocol/Util/QrLog.h"

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// size and md5 describe the plain content, file_size and file_md5 the bytes on disk; they differ
// once a cipher is used. The index on md5 is not unique, so the same content may be kept under
// several ids.
constexpr const char* kResourceSchema = R"(
CREATE TABLE IF NOT EXISTS res_resources (
  org_id INTEGER NOT NULL,
  resource_id TEXT NOT NULL,
  file_name TEXT NOT NULL,
  mime_type TEXT NOT NULL,
  app_id TEXT NOT NULL,
  size INTEGER NOT NULL,
  md5 TEXT NOT NULL,
  cipher INTEGER NOT NULL,
  cipher_key TEXT NOT NULL,
  file_size INTEGER NOT NULL,
  file_md5 TEXT NOT NULL,
  blob TEXT NOT NULL,
  created INTEGER NOT NULL,
  modified INTEGER NOT NULL,
  PRIMARY KEY (org_id, resource_id)
);
CREATE INDEX IF NOT EXISTS res_resources_md5 ON res_resources (org_id, md5);
)";

// readRow and insertRow go by the position of these columns. A new column needs a change here, in
// the schema, in both functions and in the row of question marks.
constexpr const char* kResourceColumns =
    "org_id, resource_id, file_name, mime_type, app_id, size, md5, cipher, cipher_key, "
    "file_size, file_md5, blob, created, modified";

// A new record with what the client says of its file; the rest follows
// from the bytes kept.
TqDevResource described(std::int64_t orgId, const std::string& resourceId,
                        const std::string& fileName, const std::string& mimeType,
                        const std::string& appId) {
    TqDevResource r;
    r.orgId = orgId;
    r.resourceId = resourceId;
    r.fileName = fileName;
    r.mimeType = mimeType;
    r.appId = appId;
    return r;
}

// Columns are counted from 0 here, while the binds of insertRow count from 1.
TqDevResource readRow(TqDevStatement& s) {
    TqDevResource r;
    r.orgId = s.integer(0);
    r.resourceId = s.text(1);
    r.fileName = s.text(2);
    r.mimeType = s.text(3);
    r.appId = s.text(4);
    r.size = s.integer(5);
    r.md5 = s.text(6);
    r.cipher = static_cast<int>(s.integer(7));
    r.cipherKey = s.text(8);
    r.fileSize = s.integer(9);
    r.fileMd5 = s.text(10);
    r.blob = s.text(11);
    r.created = s.integer(12);
    r.modified = s.integer(13);
    return r;
}

}  // namespace

// The bytes depend on the index alone, so a test can work them out again. The i / 251 term keeps
// the pattern from repeating every 256 bytes: byte 0 is 0, but byte 256 is 7936 + 1, which is 1
// after the mask.
tq::Bytes TqDevResource::demoContent(std::size_t length) {
    tq::Bytes out(length);
    for (std::size_t i = 0; i < length; ++i) {
        out[i] = static_cast<std::uint8_t>((i * 31 + i / 251) & 0xff);
    }
    return out;
}

// A missing name counts as plain, while an unknown one gives nothing, so a misspelt cipher is not
// stored as plain by mistake. Names are compared with their letter case.
std::optional<int> TqDevResource::cipherNamed(const std::string& name) {
    if (name == "rc4") {
        return kRc4;
    }
    if (name == "sm4") {
        return kSm4;
    }
    if (name.empty() || name == "plain") {
        return kPlain;
    }
    return std::nullopt;
}

// Splits a part's id at its last '@': "abc@12" gives 12 and the whole id "abc", and "a@b@3" gives
// 3 and "a@b". An id without a number after the '@', or with nothing before it, is not a part.
std::optional<std::int64_t> TqDevResource::partNumber(const std::string& resourceId,
                                                      std::string* wholeId) {
    // The length compared with 10 includes the '@', so at most nine digits pass and the number
    // stays below 1000000000, well within 64 bits.
    const auto at = resourceId.rfind('@');
    if (at == std::string::npos || at == 0 || at + 1 == resourceId.size() ||
        resourceId.size() - at > 10) {
        return std::nullopt;
    }
    std::int64_t number = 0;
    for (std::size_t i = at + 1; i < resourceId.size(); ++i) {
        if (resourceId[i] < '0' || resourceId[i] > '9') {
            return std::nullopt;
        }
        number = number * 10 + (resourceId[i] - '0');
    }
    // Written only on success; a refused id leaves the caller's string as it was.
    if (wholeId) {
        *wholeId = resourceId.substr(0, at);
    }
    return number;
}

json TqDevResource::describe(const std::string& domain) const {
    return {{"resourceId", resourceId},
            {"mimeType", mimeType},
            {"uri", "tqres://" + domain + "/" + resourceId},
            {"fileName", fileName},
            {"systemFileName", blob},
            {"filePath", "/resources/" + blob},
            {"size", size},
            {"md5", md5},
            {"createTime", created},
            {"modifyTime", modified},
            {"isEncrypted", isEncrypted() ? 1 : 0},
            {"cipherAlgorithm", cipher},
            {"resUrl", "/res/file/" + resourceId},
            {"fileSize", fileSize},
            {"fileMd5", fileMd5},
            {"provider", appId},
            {"recordDomain", domain}};
}

TqDevResourceStore::TqDevResourceStore(TqDevStore& store, fs::path folder)
    : store_(store), folder_(std::move(folder)) {}

TqDevResourceStore::~TqDevResourceStore() = default;

// An area that already exists is returned before the fixtures are read, so later changes to them
// do not reach it. Each failure returns null.
std::unique_ptr<TqDevResourceStore> TqDevResourceStore::open(TqDevStore& store,
                                                             const fs::path& folder,
                                                             const fs::path& fixtures,
                                                             std::string& error) {
    sqlite3* db = store.db();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        error = "cannot make " + folder.string() + ": " + ec.message();
        return nullptr;
    }
    const auto isNew = store.openArea(kResourceSchema, error);
    if (!isNew) {
        return nullptr;
    }
    std::unique_ptr<TqDevResourceStore> resources(new TqDevResourceStore(store, folder));
    if (!*isNew) {
        return resources;
    }
    // The parser is told not to throw. A fixtures file that cannot be read or parsed therefore
    // ends as an empty list, and the store opens with no resources instead of failing.
    const auto text = tq::readSmallFile(fixtures, 16 << 20);
    const json data = text ? json::parse(*text, nullptr, false) : json();
    const json seeds = data.is_object() ? data.value("resources", json::array()) : json::array();
    // One transaction covers all the seeds, so a bad entry late in the list leaves no rows of the
    // earlier ones.
    if (!tqDevExec(db, "BEGIN", error)) {
        return nullptr;
    }
    if (!resources->seed(seeds, error)) {
        // The rollback gets its own string so that it cannot overwrite the reason the seeding
        // failed.
        std::string ignored;
        tqDevExec(db, "ROLLBACK", ignored);
        error = store.seedFault(kResourceSchema, "the fixtures' resources: " + error);
        return nullptr;
    }
    return tqDevExec(db, "COMMIT", error) ? std::move(resources) : nullptr;
}

bool TqDevResourceStore::seed(const json& resources, std::string& error) {
    // Bad fixture fields throw from the JSON accessors.
    try {
        // Stops at the first bad entry. The rows put before it are undone by the rollback in open,
        // not here.
        for (const auto& r : resources) {
            const auto org = store_.organisation(r.at("domain").get<std::string>());
            const auto cipher = TqDevResource::cipherNamed(r.value("cipher", std::string()));
            if (!org || !cipher) {
                throw std::runtime_error("an unknown organisation or cipher");
            }
            const auto id = r.at("resourceId").get<std::string>();
            tq::Bytes content;
            // "text" wins when an entry has both; without it "size" is required and the content is
            // generated.
            if (r.contains("text")) {
                const auto text = r.at("text").get<std::string>();
                content.assign(text.begin(), text.end());
            } else {
                content = TqDevResource::demoContent(r.at("size").get<std::size_t>());
            }
            if (!put(org->orgId, id, r.at("fileName").get<std::string>(),
                     r.value("mimeType", std::string("application/octet-stream")),
                     r.value("appId", std::string("tq-demo")), content, *cipher,
                     r.value("key", std::string()))) {
                throw std::runtime_error("resource " + id + " not stored");
            }
        }
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

// The statement must select kResourceColumns in their order and take two parameters, the
// organisation first.
std::vector<TqDevResource> TqDevResourceStore::select(const char* sql, std::int64_t orgId,
                                                      const std::string& value) {
    TqDevStatement s(store_.db(), sql);
    s.bind(1, orgId).bind(2, value);
    std::vector<TqDevResource> out;
    while (s.step()) {
        out.push_back(readRow(s));
    }
    return out;
}

std::optional<TqDevResource> TqDevResourceStore::find(std::int64_t orgId,
                                                      const std::string& resourceId) {
    const std::string sql = std::string("SELECT ") + kResourceColumns +
                            " FROM res_resources WHERE org_id = ? AND resource_id = ?";
    auto found = select(sql.c_str(), orgId, resourceId);
    return found.empty() ? std::nullopt : std::optional(std::move(found.front()));
}

// The digest is that of the plain content, so an enciphered resource matches too. Parts are passed
// over because they hold only a piece of a file, and of the whole resources the oldest is
// returned.
std::optional<TqDevResource> TqDevResourceStore::findByMd5(std::int64_t orgId,
                                                           const std::string& md5) {
    const std::string sql = std::string("SELECT ") + kResourceColumns +
                            " FROM res_resources WHERE org_id = ? AND md5 = ? ORDER BY created";
    for (auto& resource : select(sql.c_str(), orgId, md5)) {
        if (!TqDevResource::partNumber(resource.resourceId)) {
            return std::move(resource);
        }
    }
    return std::nullopt;
}

// The query only narrows by prefix; partNumber decides. For "abc" it also finds "abc@x", which has
// no number, and "abc@1@2", whose whole id is "abc@1", and both are dropped. Gaps are not
// reported: parts 1 and 3 come back as two records.
std::vector<TqDevResource> TqDevResourceStore::partsOf(std::int64_t orgId,
                                                       const std::string& resourceId) {
    // The id's characters are compared as they are: no LIKE pattern.
    const std::string sql = std::string("SELECT ") + kResourceColumns +
                            " FROM res_resources WHERE org_id = ? AND "
                            "substr(resource_id, 1, length(?2) + 1) = ?2 || '@'";
    std::vector<TqDevResource> parts;
    for (auto& resource : select(sql.c_str(), orgId, resourceId)) {
        std::string whole;
        if (TqDevResource::partNumber(resource.resourceId, &whole) && whole == resourceId) {
            parts.push_back(std::move(resource));
        }
    }
    // Sorted by number because text order would put "abc@10" before "abc@2". Reading the optional
    // is fine here, as each id kept above has a number.
    std::sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) {
        return *TqDevResource::partNumber(a.resourceId) < *TqDevResource::partNumber(b.resourceId);
    });
    return parts;
}

// The second condition holds for whatever text is bound; it is there because select binds two
// parameters. Parts are listed along with whole resources.
std::vector<TqDevResource> TqDevResourceStore::all(std::int64_t orgId) {
    const std::string sql = std::string("SELECT ") + kResourceColumns +
                            " FROM res_resources WHERE org_id = ? AND ?2 = ?2 ORDER BY resource_id";
    return select(sql.c_str(), orgId, "");
}

// Stores the content under the id, replacing what was there but keeping its creation time. A given
// plainMd5 is taken as the digest of the content without hashing it again.
std::optional<TqDevResource> TqDevResourceStore::put(
    std::int64_t orgId, const std::string& resourceId, const std::string& fileName,
    const std::string& mimeType, const std::string& appId, const tq::Bytes& plain, int cipher,
    std::string key, std::string plainMd5) {
    TqDevResource r = described(orgId, resourceId, fileName, mimeType, appId);
    r.size = static_cast<std::int64_t>(plain.size());
    r.md5 = plainMd5.empty() ? tqdev::md5Hex(plain) : std::move(plainMd5);
    r.cipher = cipher;
    // A plain file is stored as it came: no copy of it, and its digest is the
    // stored file's.
    tq::Bytes sealed;
    // Points at plain or at sealed, which is declared outside the switch so that it lives until
    // keep has written the bytes.
    const tq::Bytes* stored = &plain;
    switch (cipher) {
        case TqDevResource::kPlain:
            r.fileMd5 = r.md5;
            break;
        case TqDevResource::kRc4:
        case TqDevResource::kSm4: {
            // The key goes into the row, as a generated one would otherwise be lost and the file
            // unreadable.
            r.cipherKey = key.empty() ? tqdev::randomHex(8) : std::move(key);
            auto enciphered = cipher == TqDevResource::kRc4
                                  ? std::optional(tqdev::rc4PerChunk(plain, r.cipherKey))
                                  : tqdev::sm4EncryptPadded(plain, r.cipherKey);
            // Only the SM4 branch can yield nothing; RC4 is wrapped in an optional to give both
            // the same type. Nothing has been written yet, so there is nothing to clean up.
            if (!enciphered) {
                return std::nullopt;
            }
            sealed = std::move(*enciphered);
            stored = &sealed;
            r.fileMd5 = tqdev::md5Hex(sealed);
            break;
        }
        default:
            return std::nullopt;
    }
    r.fileSize = static_cast<std::int64_t>(stored->size());
    r.created = TqClock::shared().wallMillis();
    // Looked up before the row is replaced, since afterwards its creation time and the name of its
    // file would be gone.
    auto old = find(orgId, resourceId);
    if (old) {
        r.created = old->created;
    }
    return replacing(std::move(old), keep(std::move(r), *stored, true));
}

// Removes the old file only when a new record was kept. If storing failed, the old row still
// stands and needs its file.
std::optional<TqDevResource> TqDevResourceStore::replacing(std::optional<TqDevResource> old,
                                                           std::optional<TqDevResource> kept) {
    if (kept && old && old->blob != kept->blob) {
        std::error_code ignored;
        fs::remove(folder_ / old->blob, ignored);
    }
    return kept;
}

// Appends the parts in the order given, so the caller must sort them as partsOf does. The result
// is a plain resource, and the parts themselves stay. digestMismatch is set only when the digest
// differs from the expected one, which sets that case apart from the other failures.
std::optional<TqDevResource> TqDevResourceStore::join(
    std::int64_t orgId, const std::string& resourceId, const std::vector<TqDevResource>& parts,
    const std::string& fileName, const std::string& mimeType, const std::string& appId,
    const std::string& expectedMd5, bool& digestMismatch) {
    digestMismatch = false;
    TqDevResource r = described(orgId, resourceId, fileName, mimeType, appId);
    r.blob = tqdev::randomHex(12);
    const fs::path file = folder_ / r.blob;
    auto failed = [&](const char* why) {
        TQLOG_WARN("resource %s: cannot join its parts: %s", resourceId.c_str(), why);
        std::error_code ignored;
        fs::remove(file, ignored);
        return std::nullopt;
    };
    // Written and flushed to disk as the store writes every file, then named by the row.
    const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        return failed("its file cannot be made");
    }
    // Closes the descriptor on every return. On a failure the file is removed while still open,
    // which POSIX allows.
    const struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{out};
    TqMd5Stream digest;
    std::vector<char> chunk(1u << 20);
    for (const auto& part : parts) {
        // Stored bytes are joined as they are, so an enciphered part would put ciphertext in the
        // middle of a plain file.
        if (part.isEncrypted()) {
            return failed("a part is stored enciphered");
        }
        std::ifstream in(folder_ / part.blob, std::ios::binary);
        std::int64_t left = part.fileSize;
        // A part of 2.5 MiB is read as 1, 1 and 0.5 MiB. A file that is missing or too short ends
        // the loop with bytes left over, which the check below turns into a failure.
        while (in && left > 0) {
            in.read(chunk.data(), static_cast<std::streamsize>(
                                      std::min<std::int64_t>(left, std::int64_t(chunk.size()))));
            const auto n = static_cast<std::size_t>(in.gcount());
            digest.update(reinterpret_cast<const std::uint8_t*>(chunk.data()), n);
            if (!tq::writeAll(out, std::string_view(chunk.data(), n))) {
                return failed("its file cannot be written");
            }
            left -= static_cast<std::int64_t>(n);
        }
        if (left != 0) {
            return failed("a part's file is shorter than stored");
        }
        r.size += part.fileSize;
    }
    const auto md5 = digest.hexDigest();
    // Flushed before the row is inserted, so that a row does not name a file whose content could
    // be lost in a crash.
    if (!md5 || ::fsync(out) != 0) {
        return failed("its file cannot be written");
    }
    // An empty expectation skips the check. The texts are compared exactly, so the letter case
    // must be that of hexDigest.
    if (!expectedMd5.empty() && expectedMd5 != *md5) {
        digestMismatch = true;
        return failed("the joined file is not the digest the request named");
    }
    r.md5 = r.fileMd5 = *md5;
    r.fileSize = r.size;
    r.cipher = TqDevResource::kPlain;
    r.created = TqClock::shared().wallMillis();
    auto old = find(orgId, resourceId);
    if (old) {
        r.created = old->created;
    }
    r.modified = TqClock::shared().wallMillis();
    // Goes past keep, which would choose another name and write the bytes a second time.
    return replacing(std::move(old), insertRow(std::move(r), true));
}

// Copies the stored bytes without deciphering them, so the cipher, key, sizes and digests of the
// source stay right for the copy. It stays in the same organisation, and an empty name or app id
// keeps the source's.
std::optional<TqDevResource> TqDevResourceStore::copy(const TqDevResource& from,
                                                      const std::string& toId,
                                                      const std::string& toFileName,
                                                      const std::string& toAppId) {
    auto bytes = read(from, 0, static_cast<std::uint64_t>(from.fileSize));
    if (!bytes) {
        return std::nullopt;
    }
    TqDevResource r = from;
    r.resourceId = toId;
    r.fileName = toFileName.empty() ? from.fileName : toFileName;
    r.appId = toAppId.empty() ? from.appId : toAppId;
    r.created = TqClock::shared().wallMillis();
    // Inserted without replacing: an id already in use makes the copy fail and leaves the existing
    // resource alone.
    return keep(std::move(r), *bytes, false);
}

// Sets only blob and modified; the caller fills in the rest. The name is new even for a
// replacement, so the old file stays whole until its row is gone.
std::optional<TqDevResource> TqDevResourceStore::keep(TqDevResource r, const tq::Bytes& stored,
                                                      bool replace) {
    r.blob = tqdev::randomHex(12);
    r.modified = TqClock::shared().wallMillis();
    if (!tq::writeFileAtomically(
            folder_ / r.blob,
            std::string_view(reinterpret_cast<const char*>(stored.data()), stored.size()), 0600)) {
        TQLOG_WARN("resource %s: cannot write its file", r.resourceId.c_str());
        return std::nullopt;
    }
    return insertRow(std::move(r), replace);
}

// Takes charge of the file named by blob, which must already be written: if the row cannot be
// stored, the file is deleted, so callers need no cleanup.
std::optional<TqDevResource> TqDevResourceStore::insertRow(TqDevResource r, bool replace) {
    const std::string sql = std::string(replace ? "REPLACE" : "INSERT") + " INTO res_resources (" +
                            kResourceColumns + ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
    TqDevStatement s(store_.db(), sql.c_str());
    s.bind(1, r.orgId)
        .bind(2, r.resourceId)
        .bind(3, r.fileName)
        .bind(4, r.mimeType)
        .bind(5, r.appId)
        .bind(6, r.size)
        .bind(7, r.md5)
        .bind(8, std::int64_t{r.cipher})
        .bind(9, r.cipherKey)
        .bind(10, r.fileSize)
        .bind(11, r.fileMd5)
        .bind(12, r.blob)
        .bind(13, r.created)
        .bind(14, r.modified);
    if (!s.run()) {
        std::error_code ignored;
        std::filesystem::remove(folder_ / r.blob, ignored);
        return std::nullopt;
    }
    return r;
}

// Returns bytes as stored, still enciphered if the resource is. With a fileSize of 100, position
// 90 and length 50 give 10 bytes, position 100 gives an empty result and position 101 gives
// nothing.
std::optional<tq::Bytes> TqDevResourceStore::read(const TqDevResource& resource,
                                                  std::uint64_t position, std::uint64_t length) {
    const auto size = static_cast<std::uint64_t>(resource.fileSize);
    if (position > size) {
        return std::nullopt;
    }
    // The check above keeps the subtraction from wrapping, and clamping before the buffer is made
    // keeps a huge length from allocating more than the file holds.
    length = std::min(length, size - position);
    std::ifstream in(folder_ / resource.blob, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    tq::Bytes out(length);
    in.seekg(static_cast<std::streamoff>(position));
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(length));
    // A file shorter than its row says is a failure, not a short answer.
    if (static_cast<std::uint64_t>(in.gcount()) != length) {
        return std::nullopt;
    }
    return out;
}
