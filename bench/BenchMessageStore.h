/*
 * Messages are computed from their index alone, written in chunks through a bare SQLite
 * connection, and kept as a file that later runs reuse. cachedStore first lets the real table
 * classes create the schema, then fills it through RawStore, then has the table class build its
 * side tables, closing each connection before the next step. workingCopy hands out a copy, so the
 * cached file is not changed by a benchmark. RawStore prepares its statements when it opens, so
 * the tables must exist by then.
 */
#pragma once

// The generated message history of the store benchmarks and its cached
// stores: realistic chat text (15 % Chinese, 10 % attachments without text,
// a client record id each) over 2,000 conversations, the same fields for
// both sides of a benchmark. A store of `size` messages is generated once
// into <build>/bench-cache, through the bare connection below, and each
// benchmark works on a fresh copy of it. The bare connection is also the
// floor of the message table's benchmarks: the same statements written
// directly against the sqlite3 API, prepared once and reused.

#include <sqlcipher/sqlite3.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "BenchHome.h"
#include "BenchRawSQLCipher.h"
#include "BenchSmoke.h"
#include "TqDB/Base/TqDBQueue.h"
#include "TqDB/Base/TqDBSettings.h"
#include "TqDB/Base/TqDBTokenizer.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"

namespace tqbench::messagestore {

namespace fs = std::filesystem;

// Used both by the queue that creates the schema and by RawStore's default, because the two open
// the same encrypted file in turn.
inline constexpr const char* kKey = "bench-message-store-key";
inline constexpr const char* kDomain = "example.org";
inline constexpr int kDialogs = 2000;
// Send time of message 0; each later index adds 1000, so message 5 has 1,600,000,005,000 and a
// higher index is always newer.
inline constexpr std::uint64_t kTimeBase = 1'600'000'000'000;
// Bumped whenever the generated data or the schema changes.
inline constexpr const char* kCacheVersion = "v2";

// makeMessage picks by position, so reordering or adding words changes the generated texts and
// calls for a new cache version.
inline const char* const kWords[] = {
    "the",     "meeting", "is",      "moved",   "to",     "ten",      "please",  "review",
    "release", "notes",   "before",  "friday",  "client", "asked",    "about",   "crash",
    "fixed",   "build",   "server",  "deploy",  "thanks", "tomorrow", "morning", "report",
    "budget",  "draft",   "version", "feature", "design", "test",     "ok",      "sure",
    "call",    "later",   "shared",  "folder",  "link",   "update",   "plan",    "sprint"};
inline const char* const kChinese[] = {
    "早上好", "今天", "例会",   "改到", "十点", "请",   "大家", "准时", "参加",   "收到",
    "马上",   "处理", "下午",   "答复", "版本", "崩溃", "修复", "客户", "会议室", "评审",
    "电脑",   "项目", "计划书", "同步", "消息", "文件", "已经", "确认", "谢谢",   "明天"};

// One message of the generated history, by its index: the same fields for
// both sides.
struct BenchMessage {
    std::uint64_t serverId = 0;
    std::int32_t contentType = 0;
    std::int32_t direction = 2;
    std::string dialogId;
    std::string sender;
    std::string clientRecordId;
    std::uint64_t sendTime = 0;
    // Stays empty for attachments, which then get no full-text row.
    std::optional<std::string> text;
    std::optional<std::string> mimeType;
    std::optional<std::string> attachmentResId;
    std::optional<std::string> attachmentName;
    // Not filled by makeMessage; the raw insert binds it as NULL.
    std::optional<std::string> extraContent;
};

// The generator is seeded from the index, so a message does not depend on which others were made
// before it. Any benchmark can make message i again and get the one in the store, without reading
// it back.
inline BenchMessage makeMessage(std::uint64_t index) {
    std::mt19937_64 random(index * 7919 + 17);
    const auto pick = [&](std::uint64_t n) { return random() % n; };
    BenchMessage m;
    m.serverId = 5'000'000'000 + index;
    m.sendTime = kTimeBase + index * 1000;
    // 5 % in the busy conversation, the rest spread unevenly.
    const std::uint64_t roll = pick(100);
    // Multiplying two draws from 0 to 1998 and dividing by 1999 favours low numbers: draws of 1000
    // and 1000 give 500, so dialog501, while 100 and 1000 give 50, so dialog51. The 1 added keeps
    // these apart from dialog0, the busy one. The two draws may run in either order, since the
    // product is the same.
    const std::uint64_t dialog =
        roll < 5 ? 0 : 1 + (pick(kDialogs - 1) * pick(kDialogs - 1)) / (kDialogs - 1);
    m.dialogId = "dialog" + std::to_string(dialog);
    m.sender = "u" + std::to_string(100000 + pick(500));
    // About one message in three gets direction 1, the others 2.
    m.direction = pick(3) == 0 ? 1 : 2;
    char crid[64];
    // Has the shape of a version 4 UUID: 36 characters, with a fixed 4 opening the third group and
    // the fourth group between 8000 and BFFF.
    std::snprintf(crid, sizeof crid, "%08llX-%04X-4%03X-%04X-%012llX",
                  static_cast<unsigned long long>(random() & 0xFFFFFFFF),
                  static_cast<unsigned>(pick(0x10000)), static_cast<unsigned>(pick(0x1000)),
                  static_cast<unsigned>(0x8000 | pick(0x4000)),
                  static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFF));
    m.clientRecordId = crid;
    // One draw from 0 to 99 settles the kind: 0 to 9 is an attachment, 10 to 24 Chinese text, 25
    // to 99 English text.
    const std::uint64_t kind = pick(100);
    if (kind < 10) {
        m.contentType = 1;
        m.mimeType = "application/pdf";
        m.attachmentResId = "res-" + std::to_string(index);
        m.attachmentName = "report-" + std::to_string(index) + ".pdf, 1.2 MB";
    } else if (kind < 25) {
        std::string text;
        // 3 to 14 words, joined without spaces; about one in four is followed by a comma.
        const std::uint64_t words = 3 + pick(12);
        for (std::uint64_t i = 0; i < words; ++i) {
            text += kChinese[pick(std::size(kChinese))];
            if (pick(4) == 0) {
                text += "，";
            }
        }
        m.text = text + "。";
    } else {
        std::string text;
        // 3 to 27 words, with a space before each but the first.
        const std::uint64_t words = 3 + pick(25);
        for (std::uint64_t i = 0; i < words; ++i) {
            text += (i ? " " : "") + std::string(kWords[pick(std::size(kWords))]);
        }
        m.text = text;
    }
    return m;
}

// Gives the store's own table the same message that RawStore::insert writes. The message type 1
// matches that method's default argument, so the two must change together.
inline TqModelUserMessage toModel(const BenchMessage& b) {
    TqModelUserMessage m;
    m.serverId = b.serverId;
    m.messageType = 1;
    m.contentType = b.contentType;
    m.direction = b.direction;
    m.dialogId = b.dialogId;
    m.sender = b.sender;
    m.message = b.text;
    m.mimeType = b.mimeType;
    m.attachmentResId = b.attachmentResId;
    m.attachmentName = b.attachmentName;
    m.sendTime = b.sendTime;
    m.recordDomain = kDomain;
    m.clientRecordId = b.clientRecordId;
    return m;
}

// --- The floor: the statements on a bare connection ---

inline constexpr const char* kFtsInsert = "insert into FTS_userMessage (message) values(?)";
// 28 columns, bound by position in RawStore::insert. A column added or moved here needs the same
// change in the order of the binds there.
inline constexpr const char* kInsert =
    "insert into userMessage (serverId, messageType, contentType, direction, category, dialogId, "
    "displayRule, sender, mimeType, attachmentResId, attachmentName, refId, status, sendingState, "
    "sendTime, beenRead, extraContent, extraProp, recordDomain, clientRecordId, priority, "
    "readPermission, ignoreMute, readStatus, allCount, readedCount, extraCache, messageDocid) "
    "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
inline constexpr const char* kByClientId =
    "select id,serverId,direction,beenRead from userMessage where clientRecordId=?";
inline constexpr const char* kByServerId =
    "select id,serverId,direction,beenRead from userMessage where serverId=? and recordDomain=?";
inline constexpr const char* kSetTime = "REPLACE INTO settings (s_key,s_value) VALUES(?,?)";
// The left join keeps attachments in the page: their messageDocid is 0, which matches no text row.
inline constexpr const char* kNewestPage =
    "select * from userMessage left join FTS_userMessage on messageDocid=docid where dialogId = "
    "? and sendingState != ? order by sendTime desc limit 0,?";

// A text that outlives the statement's step, bound without a copy; a plain
// string binds itself here rather than through a temporary optional.
inline void bindText(sqlite3_stmt* stmt, int index, const std::string& text) {
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// An absent value becomes NULL, while an empty string stays an empty text.
inline void bindText(sqlite3_stmt* stmt, int index, const std::optional<std::string>& text) {
    if (text) {
        sqlite3_bind_text(stmt, index, text->data(), static_cast<int>(text->size()), SQLITE_STATIC);
    } else {
        sqlite3_bind_null(stmt, index);
    }
}

// Owns one connection and six statements that are prepared once and reset after each use. Pass it
// by reference: the destructor finalizes the statements and closes the connection, so only one
// object may hold them.
class RawStore {
public:
    // `key` and `domain`: the store's and its messages' (the generated
    // history's by default).
    explicit RawStore(const fs::path& path, std::string key = kKey, std::string domain = kDomain)
        : domain_(std::move(domain)) {
        db_ = openRawSQLCipher(path, key, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        (void)TqDBTokenizerRegistry::installModule(db_);
        // Preparing resolves table names, so the schema must already be in the file. The tokenizer
        // is installed before this because two of the statements use the full-text table.
        for (const auto& [name, sql] :
             {std::pair{&fts_, kFtsInsert}, std::pair{&insert_, kInsert},
              std::pair{&byClientId_, kByClientId}, std::pair{&byServerId_, kByServerId},
              std::pair{&setTime_, kSetTime}, std::pair{&page_, kNewestPage}}) {
            // A failure is printed and leaves that statement null; the object is still built, and
            // the methods that step the statement then report no success.
            if (sqlite3_prepare_v2(db_, sql, -1, name, nullptr) != SQLITE_OK) {
                std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(db_));
            }
        }
    }
    ~RawStore() {
        // Statements go before the connection, because sqlite3_close refuses to close while any is
        // left. Finalizing a null one does nothing.
        for (auto* stmt : {fts_, insert_, byClientId_, byServerId_, setTime_, page_}) {
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db_);
    }

    bool exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == 0; }
    sqlite3* db() const { return db_; }

    // The store's algorithm for a message not stored yet: both lookups, the
    // text, the row.
    bool insert(const BenchMessage& m, std::int32_t messageType = 1) {
        // The server id is looked up only if the client record id was not found. A hit on either
        // returns false, the same result as a failed write, so callers cannot tell a duplicate
        // from an error.
        if (found(byClientId_,
                  [&] {
                      sqlite3_bind_text(byClientId_, 1, m.clientRecordId.data(),
                                        static_cast<int>(m.clientRecordId.size()), SQLITE_STATIC);
                  }) ||
            found(byServerId_, [&] {
                sqlite3_bind_int64(byServerId_, 1, static_cast<sqlite3_int64>(m.serverId));
                sqlite3_bind_text(byServerId_, 2, domain_.data(), static_cast<int>(domain_.size()),
                                  SQLITE_STATIC);
            })) {
            return false;
        }
        sqlite3_int64 docid = 0;
        // Absent and empty texts both skip the full-text table and leave docid at 0.
        if (m.text && !m.text->empty()) {
            bindText(fts_, 1, m.text);
            const bool done = sqlite3_step(fts_) == SQLITE_DONE;
            sqlite3_reset(fts_);
            if (!done) {
                return false;
            }
            // Read before the message row goes in, since that insert would replace the
            // connection's last row id.
            docid = sqlite3_last_insert_rowid(db_);
        }
        int i = 0;
        // SQLite numbers parameters from 1, so i is raised before each bind. The calls below must
        // follow the column order of kInsert.
        const auto integer = [&](sqlite3_int64 value) { sqlite3_bind_int64(insert_, ++i, value); };
        const auto text = [&](const std::optional<std::string>& value) {
            bindText(insert_, ++i, value);
        };
        // Named copies that live until the step. Passing the plain strings to the lambda would
        // make temporaries that end with each call, leaving SQLite with pointers to freed text.
        const std::optional<std::string> dialogId = m.dialogId;
        const std::optional<std::string> sender = m.sender;
        const std::optional<std::string> domain = domain_;
        const std::optional<std::string> clientRecordId = m.clientRecordId;
        integer(static_cast<sqlite3_int64>(m.serverId));
        integer(messageType);
        integer(m.contentType);
        integer(m.direction);
        integer(0);
        text(dialogId);
        text(std::nullopt);
        text(sender);
        text(m.mimeType);
        text(m.attachmentResId);
        text(m.attachmentName);
        integer(0);
        integer(0);
        integer(0);
        integer(static_cast<sqlite3_int64>(m.sendTime));
        integer(0);
        text(m.extraContent);
        text(std::nullopt);
        text(domain);
        text(clientRecordId);
        // The six columns from priority to readedCount.
        for (int k = 0; k < 6; ++k) {
            integer(0);
        }
        text(std::nullopt);
        // Ties the row to its text in the full-text table, which the page query joins on.
        integer(docid);
        const bool done = sqlite3_step(insert_) == SQLITE_DONE;
        sqlite3_reset(insert_);
        // Drops the pointers to this call's local strings before they go out of scope.
        sqlite3_clear_bindings(insert_);
        // If this is false, the text row may already be written; storeBatch's rollback removes it.
        return done;
    }

    bool setTime(std::uint64_t time) {
        const std::string value = std::to_string(time);
        sqlite3_bind_text(setTime_, 1, "syncMsgTime", -1, SQLITE_STATIC);
        sqlite3_bind_text(setTime_, 2, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
        const bool done = sqlite3_step(setTime_) == SQLITE_DONE;
        sqlite3_reset(setTime_);
        return done;
    }

    // Stores the whole batch and its time, or nothing. A single message that is already stored
    // also undoes the batch, because insert returns false for it.
    bool storeBatch(const std::vector<BenchMessage>& batch, std::uint64_t time) {
        if (!exec("begin exclusive transaction")) {
            return false;
        }
        for (const auto& m : batch) {
            if (!insert(m)) {
                exec("rollback transaction");
                return false;
            }
        }
        if (!setTime(time)) {
            exec("rollback transaction");
            return false;
        }
        return exec("commit transaction");
    }

    // The page read into plain values, as a careful caller keeps them.
    std::size_t newestPage(const char* dialogId, int count) {
        struct Row {
            std::vector<std::optional<std::string>> texts;
            std::vector<sqlite3_int64> numbers;
        };
        std::vector<Row> rows;
        sqlite3_bind_text(page_, 1, dialogId, -1, SQLITE_STATIC);
        // Generated rows have sendingState 0, so this filter lets all of them through.
        sqlite3_bind_int(page_, 2, -1);
        sqlite3_bind_int(page_, 3, count);
        const int columns = sqlite3_column_count(page_);
        while (sqlite3_step(page_) == SQLITE_ROW) {
            Row row;
            for (int c = 0; c < columns; ++c) {
                const int type = sqlite3_column_type(page_, c);
                // Integers and other values go to separate lists, and a NULL from any column lands
                // among the texts, so a position in either list is not a column number.
                if (type == SQLITE_INTEGER) {
                    row.numbers.push_back(sqlite3_column_int64(page_, c));
                } else if (type == SQLITE_NULL) {
                    row.texts.emplace_back();
                } else {
                    // Copied at once, because SQLite's pointer is good only until the next step.
                    row.texts.emplace_back(
                        std::string(reinterpret_cast<const char*>(sqlite3_column_text(page_, c)),
                                    static_cast<std::size_t>(sqlite3_column_bytes(page_, c))));
                }
            }
            rows.push_back(std::move(row));
        }
        // Ends the read, which would otherwise stay open on the connection, and readies the
        // statement for the next page.
        sqlite3_reset(page_);
        return rows.size();
    }

private:
    // Binds, steps once and resets, so the statement can be used again whether or not a row came.
    template <class Bind>
    bool found(sqlite3_stmt* stmt, Bind&& bind) {
        bind();
        const bool row = sqlite3_step(stmt) == SQLITE_ROW;
        sqlite3_reset(stmt);
        return row;
    }

    // Bound without a copy in insert, so it has to live as long as the statements that use it.
    std::string domain_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* fts_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* byClientId_ = nullptr;
    sqlite3_stmt* byServerId_ = nullptr;
    sqlite3_stmt* setTime_ = nullptr;
    sqlite3_stmt* page_ = nullptr;
};

// --- The stores ---

inline fs::path cacheFolder() { return fs::path(TQ_BENCH_CACHE_DIR); }

// The generated store of `size` messages (a smoke run's at most 5,000):
// made once, kept across runs.
inline fs::path cachedStore(std::uint64_t size) {
    // Done before the name is built, so a shortened store gets its own file: a smoke run asking
    // for 100,000 uses the one for 5,000, while one asking for 1,000 keeps its size.
    size = tqbench::smokeSize(size, std::min<std::uint64_t>(size, 5000));
    const fs::path path = cacheFolder() / ("messages-" + std::string(kCacheVersion) + "-" +
                                           std::to_string(size) + ".db");
    if (fs::exists(path)) {
        return path;
    }
    fs::create_directories(cacheFolder());
    // Renamed only once whole: an interrupted run leaves no store behind.
    const fs::path partial = path.string() + ".partial";
    // Clears what an interrupted run left, including its log files, which must not be paired with
    // a new database.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        fs::remove(partial.string() + suffix);
    }
    std::fprintf(stderr, "generating %s (%llu messages, once)\n", path.c_str(),
                 static_cast<unsigned long long>(size));
    {
        // The schema as the store makes it.
        auto queue = TqDBQueue::databaseQueueWithPath(partial, kKey);
        TqDBSettings settings(queue);
        TqDBUserMessage table(queue);
        queue->inTransaction([&](TqDBConnection& db, bool&) {
            settings.createTable(db);
            table.createTable(db);
        });
    }
    {
        // The block closes this connection before the queue below opens the same file.
        RawStore raw(partial);
        std::vector<BenchMessage> chunk;
        // One transaction for each 10,000 messages: 25,000 are written as 10,000, 10,000 and
        // 5,000.
        for (std::uint64_t start = 0; start < size; start += 10000) {
            chunk.clear();
            for (std::uint64_t i = start; i < std::min(size, start + 10000); ++i) {
                chunk.push_back(makeMessage(i));
            }
            if (!raw.storeBatch(chunk, kTimeBase + start)) {
                std::fprintf(stderr, "generating the store failed\n");
                // Only the partial file is left at this point, and the next run removes it and
                // starts again.
                std::abort();
            }
        }
    }
    {
        // The side tables of the conversation list, which the store keeps
        // at its commits and the raw writes above did not: made from the
        // messages as an opening makes them for a file without them.
        auto queue = TqDBQueue::databaseQueueWithPath(partial, kKey);
        TqDBUserMessage table(queue);
        const bool rolledBack = queue->inTransaction([&](TqDBConnection& db, bool&) {
            // Dropped first because the schema step ran createTable on an empty message table;
            // createTable must find both missing to fill them from the messages.
            db.executeUpdate("drop table if exists dialogListMessage");
            db.executeUpdate("drop table if exists dialogLastMessage");
            table.createTable(db);
        });
        if (rolledBack) {
            std::fprintf(stderr, "the side tables were not made\n");
            std::abort();
        }
    }
    // Closed: the WAL is folded into the file and removed.
    fs::rename(partial, path);
    return path;
}

// A fresh copy of the store of `size` messages for one side.
inline fs::path workingCopy(std::uint64_t size, const char* side) {
    const fs::path source = cachedStore(size);
    // The side's name keeps the two sides of a comparison in separate files. A second call with
    // the same side and size replaces the first copy, so that one must be closed by then.
    const fs::path copy =
        tqbench::benchHome() / (std::string(side) + "-" + std::to_string(size) + ".db");
    for (const char* suffix : {"", "-wal", "-shm"}) {
        // copy_file throws if the target exists, and an old log must not be applied to the new
        // copy.
        fs::remove(copy.string() + suffix);
    }
    // The one file is enough, since the cached store was closed with its log folded in.
    fs::copy_file(source, copy);
    return copy;
}

}  // namespace tqbench::messagestore
