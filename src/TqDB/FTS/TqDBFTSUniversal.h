#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TqDB/FTS/OriFTSResultModel.h"

class TqDBConnection;

// Keeps an ordinary table (the origin table) and the FTS4 table that holds
// its text in step, and orders search hits.
//
// The origin table keeps, in a column of its own (the foreign key), the
// docid of its row's text, or 0 when the row has none. Every write goes
// through the engine with an origin block, the caller's statement on the
// origin table: an insert writes the text first and hands the block its
// docid; an update runs the block first and acts on the code it answers; a
// delete removes the text and runs the block. A query on the origin table
// is rewritten (transFormOriQuerySQL) so that each row also carries its
// text.
//
// The engine owns no connection, queue or transaction: it runs on the
// connection it is given, inside its caller's transaction on the write
// queue, whose failed statements roll the whole transaction back. Its table
// name and columns are set once, by a successful create, before any other
// use.
class TqDBFTSUniversal {
public:
    // An origin block of an insert: the caller's statement with the text's
    // docid (0: no text); true when it stored its row.
    using InsertOrigin = std::function<bool(TqDBConnection& db, std::int64_t docid)>;
    // An origin block of an update: a code telling what to do with the text
    // (kKeepText, 0 failure, -docid delete that text row, docid rewrite it).
    using UpdateOrigin = std::function<std::int64_t(TqDBConnection& db)>;
    // An origin block of a delete; true when it did its work.
    using DeleteOrigin = std::function<bool(TqDBConnection& db)>;

    // The update code that leaves the full-text table as it is.
    static constexpr std::int64_t kKeepText = std::numeric_limits<std::int64_t>::max();
    // The character that opens and closes each matched token of a snippet.
    static constexpr char kMarker = '\x01';
    // What a snippet shows where text is left out.
    static constexpr std::string_view kEllipsis = "...";
    // "Not found" as a range location (a term missing from the snippet).
    static constexpr std::size_t kNotFound = std::numeric_limits<std::size_t>::max();

    TqDBFTSUniversal() = default;
    virtual ~TqDBFTSUniversal() = default;
    TqDBFTSUniversal(const TqDBFTSUniversal&) = delete;
    TqDBFTSUniversal& operator=(const TqDBFTSUniversal&) = delete;

    // Creates the FTS4 table with its one column and the store's tokenizer
    // when it does not exist yet, and binds the engine to it. Names are ours
    // (they become part of the statements); false, with nothing run, for a
    // missing connection or an empty name.
    bool createTableWithDatabase(TqDBConnection* db, std::string_view tableName,
                                 std::string_view columnName);

    const std::optional<std::string>& mTableName() const { return tableName_; }
    const std::optional<std::vector<std::string>>& mColumnNames() const { return columnNames_; }

    // Writes the text, then the origin row with the text's docid (no text
    // row and docid 0 for an empty text). A text that cannot be written
    // fails the whole operation: the origin block does not run, so no row is
    // stored without its text. The answer is the origin block's.
    bool beginInsert(TqDBConnection& db, const InsertOrigin& origin,
                     const std::optional<std::string>& text);
    // Runs the origin block, then acts on its code (see UpdateOrigin).
    bool beginUpdate(TqDBConnection& db, const UpdateOrigin& origin,
                     const std::optional<std::string>& text);
    // Deletes the text row (none for docid 0), then runs the origin block
    // whatever that gave; true only when both succeeded.
    bool beginDelete(TqDBConnection& db, const DeleteOrigin& origin, std::int64_t docid);
    // The text row of one docid and nothing else: a text written before its
    // origin row failed. False when the delete failed.
    bool deleteText(TqDBConnection& db, std::int64_t docid);

    // " left join <table> on <foreignKey>=docid" inserted right after the
    // first occurrence of the origin table's name; a statement that does
    // not name it comes back unchanged.
    std::string transFormOriQuerySQL(std::string_view sql, std::string_view foreignKey,
                                     std::string_view originTableName) const;

    // "select <origin>.*, <text> as <column> from <origin> left join
    // <table>_content on <foreignKey>=docid <rest>": the text read from the
    // table FTS4 keeps it in (its column "c0<column>") by row id, without a
    // call into the full-text module per row; for lists that search
    // nothing. The rows have the columns transFormOriQuerySQL gives them.
    std::string contentJoinedQuerySQL(std::string_view rest, std::string_view foreignKey,
                                      std::string_view originTableName) const;

    // "insert into T (c) values(?)" and "update T set c=? where docid=?".
    std::string getInsertFormatSQL() const;
    std::string getUpdateSQL() const;

    // The snippet column of a search: each matched token between two
    // markers, "..." where text is left out, column 0, at most 5 tokens.
    std::string snippetSql() const;
    // The match pattern of what a user typed: every word of it (as the
    // store's tokenizer splits it) quoted, the last one matched as a prefix,
    // all of them required. Quoting keeps the user's text from acting as
    // query syntax (OR, NOT, -, quotes, parentheses, NEAR). Empty when the
    // text holds no word.
    static std::string matchPattern(std::string_view keywords);

    // The ranges of a snippet's marked tokens: each pair of markers gives
    // (opening marker, distance to the closing one); a last marker without a
    // partner adds nothing. UTF-16 units.
    static std::vector<TqTextRange> getHighLightRanges(std::string_view snippet);

    // The models in the in-memory order: highest score first, those without
    // matchinfo or offsets last, each with its derived fields filled; the
    // order of equal models is kept.
    static std::vector<OriFTSResultModel> rankingByData(std::vector<OriFTSResultModel> models);
    // -1 when `a` goes before `b`, 0 for the same score, 1 after; fills the
    // derived fields of both. A missing `b` goes after a model with
    // matchinfo and offsets.
    static int compareResultModelA(OriFTSResultModel* a, OriFTSResultModel* b);
    // 0.5 × min / (sum / p) + 0.5 × s0 / p over the phrases' hits in column
    // 0 of this row; 0 where a count is 0 (no division by it).
    static double caculateLastRankingScore(const OriFTSResultModel& model);
    // Words beyond what the header announces are ignored; words missing
    // from a short blob are left out, never read.
    static std::optional<TqFTSMatchInfo> convertMatchInfoDataToArray(
        const std::optional<tq::Bytes>& matchinfo);
    // Nothing when the numbers are not whole groups of four (or not numbers).
    static std::optional<std::vector<TqFTSOffset>> convertOffsetsStringToArray(
        const std::optional<std::string>& offsets);
    // The range in the snippet of each matched term that the snippet holds.
    static std::vector<TqTextRange> convertOffsetsToRange(const OriFTSResultModel& model);
    // The range of the term at those bytes of the whole text, at its first
    // occurrence in the snippet ({kNotFound, 0} when the snippet lacks it);
    // nothing for no snippet, or bytes outside the text or not UTF-8.
    static std::optional<TqTextRange> rangeByStartBytes(std::int64_t startByte, std::int64_t bytes,
                                                        std::string_view text,
                                                        const std::optional<std::string>& snippet);

private:
    // Fills what the ordering derives from matchinfo and offsets.
    static void fillDerivedFields(OriFTSResultModel& model);
    static bool canBeRanked(const OriFTSResultModel& model);

    std::optional<std::string> tableName_;
    std::optional<std::vector<std::string>> columnNames_;
    // The statements of the bound table, made once by the create.
    std::string insertSql_;
    std::string updateSql_;
    std::string deleteSql_;
};
