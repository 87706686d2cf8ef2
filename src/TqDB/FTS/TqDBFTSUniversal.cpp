/*
 * Keeps the searchable text of another table's rows in an FTS4 table of one column, and turns the
 * raw results of a search into highlights and an order. Creating the table comes first: it sets
 * the names and statements that the writes and the query builders use. Each write pairs a change
 * of the text row with a callback that handles the origin row, and the docid is what links the
 * two. On the way back, matchinfo and offsets are decoded, then ranges and a score are derived
 * from them, and the hits are sorted by that score.
 */
#include "TqDB/FTS/TqDBFTSUniversal.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "Catalog/TqUtf16.h"
#include "TqDB/Base/TqDBConnection.h"
#include "TqDB/Base/TqDBTokenizer.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

// The leading integer of a piece of text, 0 when it has none.
std::int64_t pieceLeadingInteger(std::string_view piece) {
    // std::from_chars takes a minus sign but no plus sign, so the plus is dropped first.
    if (!piece.empty() && piece.front() == '+') {
        piece.remove_prefix(1);
    }
    std::int64_t value = 0;
    // The result is not checked: without digits, or with a number too large for 64 bits, value
    // keeps its 0. A piece such as "12ab" gives 12.
    std::from_chars(piece.data(), piece.data() + piece.size(), value);
    return value;
}

}  // namespace

bool TqDBFTSUniversal::createTableWithDatabase(TqDBConnection* db, std::string_view tableName,
                                               std::string_view columnName) {
    if (!db || tableName.empty() || columnName.empty()) {
        return false;
    }
    const std::string table(tableName);
    const std::string column(columnName);
    // Table and column names cannot be bound as parameters, so they are written into the statement
    // as they are and must be valid SQL identifiers.
    if (!db->executeUpdate("create virtual table if not exists " + table + " using fts4(" + column +
                           ", " + TqDBTokenizerRegistry::tokenizeOption() + ")")) {
        TQLOG_ERROR("fts create %s Err %d: %s", table.c_str(), db->lastErrorCode(),
                    db->lastErrorMessage().c_str());
        return false;
    }
    // The members are set only after the statement succeeded, so a failed call leaves the earlier
    // names and statements in place. The two builders below read the names, which must therefore
    // be stored before them.
    tableName_ = table;
    columnNames_ = std::vector<std::string>{column};
    insertSql_ = getInsertFormatSQL();
    updateSql_ = getUpdateSQL();
    deleteSql_ = "delete from " + table + " where docid = ?";
    return true;
}

std::string TqDBFTSUniversal::getInsertFormatSQL() const {
    std::string columns;
    std::string values;
    for (const auto& column : columnNames_.value_or(std::vector<std::string>{})) {
        columns += (columns.empty() ? "" : ", ") + column;
        values += values.empty() ? "?" : ", ?";
    }
    return "insert into " + tableName_.value_or("") + " (" + columns + ") values(" + values + ")";
}

std::string TqDBFTSUniversal::getUpdateSQL() const {
    std::string assignments;
    for (const auto& column : columnNames_.value_or(std::vector<std::string>{})) {
        assignments += (assignments.empty() ? "" : ", ") + column + "=?";
    }
    return "update " + tableName_.value_or("") + " set " + assignments + " where docid=?";
}

// Writes the text row first, because the origin row has to store its docid. The result is that of
// the origin callback once the text is in.
bool TqDBFTSUniversal::beginInsert(TqDBConnection& db, const InsertOrigin& origin,
                                   const std::optional<std::string>& text) {
    if (!text || text->empty()) {
        // Docid 0 tells the origin that there is no text row. beginDelete reads 0 the same way and
        // leaves the full-text table alone.
        return origin(db, 0);
    }
    if (!tableName_) {
        TQLOG_ERROR("fts beginInsert: the full-text table was never created");
        return false;
    }
    if (!db.executeUpdate(insertSql_, *text)) {
        // The text stays out of the log; its size says enough.
        TQLOG_ERROR("fts beginInsert:%s, bytes:%zu, Err %d: %s", insertSql_.c_str(), text->size(),
                    db.lastErrorCode(), db.lastErrorMessage().c_str());
        return false;
    }
    // The insert's own row id is the new docid: no search of the table for
    // its largest, which a full-text table answers only by reading it all.
    const std::int64_t docid = db.lastInsertRowId();
    // A real docid of 0 could not be told apart from "no text", so it counts as a failure.
    if (docid == 0) {
        TQLOG_ERROR("fts beginInsert rowid:%s, bytes:%zu", insertSql_.c_str(), text->size());
        return false;
    }
    if (origin(db, docid)) {
        return true;
    }
    // No text row without the row that points at it.
    (void)deleteText(db, docid);
    return false;
}

// The origin runs first, and its code decides what happens to the text: 7 rewrites the text of
// docid 7, -7 deletes that text row, and 0 reports failure. kKeepText is tested before the others
// and leaves the text as it is.
bool TqDBFTSUniversal::beginUpdate(TqDBConnection& db, const UpdateOrigin& origin,
                                   const std::optional<std::string>& text) {
    const std::int64_t code = origin(db);
    if (code == kKeepText) {
        return true;
    }
    // The smallest 64-bit value has no positive counterpart, so negating it below would overflow.
    if (code == 0 || code == std::numeric_limits<std::int64_t>::min()) {
        return false;
    }
    if (code < 0) {
        // The caller's origin has already run, so beginDelete gets one that does nothing and
        // removes the text row alone.
        return beginDelete(
            db, [](TqDBConnection&) { return true; }, -code);
    }
    if (!db.executeUpdate(updateSql_, text, code)) {
        TQLOG_ERROR("fts beginUpdate docid:%lld, Err %d: %s", static_cast<long long>(code),
                    db.lastErrorCode(), db.lastErrorMessage().c_str());
        return false;
    }
    return true;
}

bool TqDBFTSUniversal::beginDelete(TqDBConnection& db, const DeleteOrigin& origin,
                                   std::int64_t docid) {
    if (docid == 0) {
        return origin(db);
    }
    // The origin runs even when the text could not be deleted, and both must succeed for true.
    // Nothing is rolled back here, so after false one of the two deletions may stand unless the
    // caller's transaction undoes it.
    const bool deleted = deleteText(db, docid);
    const bool done = origin(db);
    return deleted && done;
}

bool TqDBFTSUniversal::deleteText(TqDBConnection& db, std::int64_t docid) {
    if (!db.executeUpdate(deleteSql_, docid)) {
        TQLOG_ERROR("fts delete:%lld", static_cast<long long>(docid));
        return false;
    }
    return true;
}

// Adds the text table to a query by placing a left join right after the origin table's name. With
// the text table t, the key k and the origin msg, "select * from msg where a=1" becomes "select *
// from msg left join t on k=docid where a=1". A query that doesn't hold the name comes back
// unchanged.
std::string TqDBFTSUniversal::transFormOriQuerySQL(std::string_view sql,
                                                   std::string_view foreignKey,
                                                   std::string_view originTableName) const {
    std::string out(sql);
    // This is a plain substring search, so the first occurrence of the name must be the one in the
    // from clause.
    const auto at = originTableName.empty() ? std::string_view::npos : sql.find(originTableName);
    if (at == std::string_view::npos) {
        return out;
    }
    out.insert(at + originTableName.size(), " left join " + tableName_.value_or("") + " on " +
                                                std::string(foreignKey) + "=docid");
    return out;
}

std::string TqDBFTSUniversal::contentJoinedQuerySQL(std::string_view rest,
                                                    std::string_view foreignKey,
                                                    std::string_view originTableName) const {
    // FTS4 keeps the original text in an ordinary table named after the virtual one with
    // "_content" added. Its columns are called c, the column's number and its name, so a first
    // column body is stored as c0body. The left join keeps origin rows without text, whose text
    // column is then null.
    const std::string content = tableName_.value_or("") + "_content";
    const std::string column = columnNames_ && !columnNames_->empty() ? columnNames_->front() : "";
    const std::string origin(originTableName);
    return "select " + origin + ".*, " + content + ".c0" + column + " as " + column + " from " +
           origin + " left join " + content + " on " + std::string(foreignKey) + "=" + content +
           ".docid " + std::string(rest);
}

std::string TqDBFTSUniversal::snippetSql() const {
    // The same character opens and closes each marked term, so a reader has to pair the marks by
    // turns. The last two arguments pick column 0 and a length of about 5 tokens.
    return "snippet(" + tableName_.value_or("") + ", char(1), char(1), '" + std::string(kEllipsis) +
           "', 0, 5)";
}

// Turns keywords into a match expression: each token becomes a quoted phrase, and the spaces
// between them mean that all must match. The last one is a prefix, since it may still be half
// typed: the tokens ab and cd give "ab" "cd*". Keywords without tokens give an empty pattern.
std::string TqDBFTSUniversal::matchPattern(std::string_view keywords) {
    auto tokenizer = TqDBTokenizerRegistry::tokenizer(TqDBTokenizerRegistry::kTokenizerKey);
    if (!tokenizer) {
        static const auto fallback = std::make_shared<TqDBWordTokenizer>();
        tokenizer = fallback;
    }
    std::string pattern;
    const auto tokens = tokenizer->tokenize(keywords);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (i > 0) {
            pattern += ' ';
        }
        pattern += '"';
        // A word holds no quote; one that did would end the phrase early.
        for (const char c : tokens[i].text) {
            if (c != '"') {
                pattern += c;
            }
        }
        if (i + 1 == tokens.size()) {
            pattern += '*';
        }
        pattern += '"';
    }
    return pattern;
}

// Markers are taken in pairs, and one left open at the end gives no range. Positions refer to the
// snippet as passed, markers included: for x, marker, ab, marker the range starts at 1 and has
// length 3, as it covers the opening marker.
std::vector<TqTextRange> TqDBFTSUniversal::getHighLightRanges(std::string_view snippet) {
    std::vector<TqTextRange> ranges;
    std::optional<std::size_t> opening;
    std::size_t scanned = 0;
    std::size_t units = 0;
    for (std::size_t at = snippet.find(kMarker); at != std::string_view::npos;
         at = snippet.find(kMarker, at + 1)) {
        // Only the part since the previous marker is counted, so the snippet is walked once
        // however many markers it has.
        units += tq::utf16Length(snippet.substr(scanned, at - scanned));
        scanned = at;
        if (opening) {
            ranges.push_back({*opening, units - *opening});
            opening.reset();
        } else {
            opening = units;
        }
    }
    return ranges;
}

// Reads the blob as little-endian 32-bit words: p, c, then three numbers per phrase and column,
// then one per column. With p 2 and c 1 that is 2 + 6 + 1 = 9 words, or 36 bytes. A blob too short
// for p and c gives nothing.
std::optional<TqFTSMatchInfo> TqDBFTSUniversal::convertMatchInfoDataToArray(
    const std::optional<tq::Bytes>& matchinfo) {
    if (!matchinfo || matchinfo->size() < 8) {
        return std::nullopt;
    }
    const tq::Bytes& bytes = *matchinfo;
    const std::size_t words = bytes.size() / 4;
    const auto word = [&bytes](std::size_t index) {
        const std::size_t at = index * 4;
        return static_cast<std::uint32_t>(bytes[at]) |
               (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
               (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
               (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
    };
    TqFTSMatchInfo info;
    info.p = word(0);
    info.c = word(1);
    const std::size_t available = words - 2;
    const std::uint64_t cells = static_cast<std::uint64_t>(info.p) * info.c;
    // The counts come from the blob and may promise more than it holds. Comparing with a third of
    // the available words avoids overflow in cells * 3; a short blob gives all its remaining words
    // to x and none to s.
    const std::size_t xCount =
        cells > available / 3 ? available : static_cast<std::size_t>(cells * 3);
    const std::size_t sCount = std::min<std::size_t>(info.c, available - xCount);
    info.x.reserve(xCount);
    for (std::size_t i = 0; i < xCount; ++i) {
        info.x.push_back(word(2 + i));
    }
    info.s.reserve(sCount);
    for (std::size_t i = 0; i < sCount; ++i) {
        info.s.push_back(word(2 + xCount + i));
    }
    return info;
}

std::optional<std::vector<TqFTSOffset>> TqDBFTSUniversal::convertOffsetsStringToArray(
    const std::optional<std::string>& offsets) {
    if (!offsets) {
        return std::nullopt;
    }
    std::vector<std::int64_t> numbers;
    std::string_view rest = *offsets;
    while (true) {
        const auto space = rest.find(' ');
        numbers.push_back(pieceLeadingInteger(rest.substr(0, space)));
        if (space == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(space + 1);
    }
    // Each space ends a piece, so a doubled or trailing space adds a 0 and usually breaks the
    // groups of four. The whole text is then refused, as the entries could no longer be told
    // apart.
    if (numbers.size() % 4 != 0) {
        return std::nullopt;
    }
    std::vector<TqFTSOffset> entries;
    entries.reserve(numbers.size() / 4);
    for (std::size_t i = 0; i < numbers.size(); i += 4) {
        entries.push_back({numbers[i], numbers[i + 1], numbers[i + 2], numbers[i + 3]});
    }
    return entries;
}

// The offsets are bytes of the whole text, while the result counts UTF-16 units of the snippet, so
// the term is cut from the text and looked up in the snippet. For the text "say abc", start 4, 3
// bytes and the snippet "é abc", the term is found at byte 3 and the range is location 2, length
// 3.
std::optional<TqTextRange> TqDBFTSUniversal::rangeByStartBytes(
    std::int64_t startByte, std::int64_t bytes, std::string_view text,
    const std::optional<std::string>& snippet) {
    // The start is checked against the size before it is subtracted from it, otherwise the
    // unsigned difference could wrap round.
    if (!snippet || startByte < 0 || bytes < 0 ||
        static_cast<std::uint64_t>(startByte) > text.size() ||
        static_cast<std::uint64_t>(bytes) > text.size() - static_cast<std::size_t>(startByte)) {
        return std::nullopt;
    }
    const std::string_view term =
        text.substr(static_cast<std::size_t>(startByte), static_cast<std::size_t>(bytes));
    if (!tq::isValidUtf8(term)) {
        return std::nullopt;
    }
    const std::size_t at = snippet->find(term);
    if (at == std::string::npos) {
        return TqTextRange{kNotFound, 0};
    }
    return TqTextRange{tq::utf16Length(std::string_view(*snippet).substr(0, at)),
                       tq::utf16Length(term)};
}

std::vector<TqTextRange> TqDBFTSUniversal::convertOffsetsToRange(const OriFTSResultModel& model) {
    std::vector<TqTextRange> ranges;
    if (!model.sparseOffsets) {
        return ranges;
    }
    for (const auto& entry : *model.sparseOffsets) {
        const auto range =
            rangeByStartBytes(entry[2], entry[3], model.hitString, model.snippetString);
        // A term the snippet does not show has nothing to highlight: a range
        // at "not found" would point outside the text.
        if (range && range->location != kNotFound) {
            ranges.push_back(*range);
        }
    }
    return ranges;
}

// Half of the score is how evenly the phrases hit, the least count over the average, and half is
// the longest ordered run over the phrase count. Two phrases with 2 and 4 hits and a run of 2 give
// 0.5 * 2/3 + 0.5 * 2/2, about 0.83.
double TqDBFTSUniversal::caculateLastRankingScore(const OriFTSResultModel& model) {
    if (!model.sparseMatchinfos || model.sparseMatchinfos->p == 0) {
        return 0;
    }
    const TqFTSMatchInfo& info = *model.sparseMatchinfos;
    const double phrases = info.p;
    // Each phrase takes three numbers per column, so this step goes from one phrase's column 0 to
    // the next one's.
    const std::size_t stride = 3 * static_cast<std::size_t>(info.c);
    // The hits of phrase i in column 0; a phrase the blob does not reach
    // counts 0.
    std::uint64_t sum = 0;
    std::uint64_t least = 0;
    std::size_t seen = 0;
    for (std::size_t at = 0; stride > 0 && at < info.x.size() && seen < info.p; at += stride) {
        const std::uint32_t hits = info.x[at];
        sum += hits;
        least = seen == 0 ? hits : std::min<std::uint64_t>(least, hits);
        ++seen;
    }
    if (seen < info.p) {
        least = 0;
    }
    const double s0 = info.s.empty() ? 0.0 : static_cast<double>(info.s.front());
    const double evenness =
        sum == 0 ? 0.0 : static_cast<double>(least) / (static_cast<double>(sum) / phrases);
    return 0.5 * evenness + 0.5 * s0 / phrases;
}

bool TqDBFTSUniversal::canBeRanked(const OriFTSResultModel& model) {
    // Only the raw values count: a hit whose matchinfo cannot be decoded is still rankable, with
    // score 0.
    return model.matchinfos.has_value() && model.offsets.has_value();
}

// Fills only what is missing, so repeated calls are cheap. The hit's text and snippet must be set
// before the first call, as the ranges are not derived again once the offsets are decoded.
void TqDBFTSUniversal::fillDerivedFields(OriFTSResultModel& model) {
    if (!model.sparseMatchinfos) {
        model.sparseMatchinfos = convertMatchInfoDataToArray(model.matchinfos);
    }
    if (!model.sparseOffsets) {
        model.sparseOffsets = convertOffsetsStringToArray(model.offsets);
        // Ranges the search set stay when there are no offsets to replace them.
        if (model.sparseOffsets) {
            model.highLightRanges = convertOffsetsToRange(model);
        }
    }
    if (model.lastRankingScore == 0) {
        model.lastRankingScore = caculateLastRankingScore(model);
    }
}

// Gives -1 when a goes first, 1 when b does and 0 for equal scores. It fills the derived fields of
// both models, and a null pointer counts as a hit that cannot be ranked.
int TqDBFTSUniversal::compareResultModelA(OriFTSResultModel* a, OriFTSResultModel* b) {
    if (a) {
        fillDerivedFields(*a);
    }
    if (b) {
        fillDerivedFields(*b);
    }
    if (!a || !canBeRanked(*a)) {
        return 1;
    }
    if (!b || !canBeRanked(*b)) {
        return -1;
    }
    if (a->lastRankingScore > b->lastRankingScore) {
        return -1;
    }
    return a->lastRankingScore == b->lastRankingScore ? 0 : 1;
}

std::vector<OriFTSResultModel> TqDBFTSUniversal::rankingByData(
    std::vector<OriFTSResultModel> models) {
    // The comparison below sees const models and cannot fill them, so the scores must be ready
    // before the sort.
    for (auto& model : models) {
        fillDerivedFields(model);
    }
    // A strict order (the pairwise comparison is not one among models that
    // cannot be ranked): rankable first, then by score.
    std::stable_sort(models.begin(), models.end(),
                     [](const OriFTSResultModel& a, const OriFTSResultModel& b) {
                         const bool rankA = canBeRanked(a);
                         const bool rankB = canBeRanked(b);
                         if (rankA != rankB) {
                             return rankA;
                         }
                         // Two hits that cannot be ranked compare as equal, so the stable sort
                         // leaves them in the order they came in, as it does with equal scores.
                         return rankA && a.lastRankingScore > b.lastRankingScore;
                     });
    return models;
}
