#include "TqDB/FTS/TqUserMessageFTS.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Catalog/TqUtf16.h"
#include "TqDB/Base/TqDBConnection.h"
#include "TqDB/Conversation/TqDBConversation.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqDB/UserMessage/TqDBUserMessageRows.h"
#include "TqProtocol/Util/QrLog.h"

// How a page is found. The order is the rank (a row's share of each
// phrase's hits), then the send time, newest first (within a conversation
// the send time alone); only messages that can be searched count, in
// conversations that have a row when searching across them.
//
// Reading every hit's message to learn its send time costs one random read
// per hit, which a common word makes tens of thousands of. So the hits are
// first grouped by rank (from the full-text index alone), and each group
// is searched the cheaper of two ways: a small one by reading its messages
// (by docid) and sorting them, a large one by walking the messages newest
// first (by the send-time index) until the page is full, testing each
// against the group's docids. The page's rows are then read once more with
// their snippet, which the engine makes only for them. Every statement of a
// page reads one snapshot, so the ranks agree between them.
namespace {

// The statements of one search, over the full-text table F, the origin
// table O (docids in its column K) and, across conversations, the
// conversation table C. Arguments: ?1 the match pattern, ?2 the page size,
// ?3 the offset, then ?4 and ?5 the bounds of a group's ranks (across) or
// ?4 the dialog id (within).
class SearchStatements {
public:
    SearchStatements(std::string_view fts, std::string_view snippet, std::string_view origin,
                     std::string_view foreignKey, bool withinDialog)
        : F(fts), O(origin), K(O + "." + std::string(foreignKey)), within_(withinDialog) {
        const std::string C = TqDBConversation::kTableName;
        const std::string rank = "rank(matchinfo(" + F + "), '', 1.0)";
        // CROSS JOIN keeps the full-text table outermost: as an inner table
        // it would run its whole query once per outer row.
        const std::string joins =
            " from " + F + " cross join " + O + " on " + F + ".docid = " + K +
            (within_ ? std::string()
                     : " cross join " + C + " on " + O + ".dialogId = " + C + ".dialogId");
        const std::string newest = O + ".sendTime desc, " + O + ".id desc";
        const std::string order = " order by " + (within_ ? newest : rank + " desc, " + newest);
        const std::string searchable = " and " + O + ".messageType in (1, 2) and " + O +
                                       ".sendingState = 0 and " + O + ".sender is not '" +
                                       TqModelUserMessage::kSystemSender + "'";
        const std::string inGroup = within_ ? std::string() : " and " + rank + " between ?4 and ?5";
        const std::string page = " limit ?2 offset ?3";

        std::string byDocid;
        std::string walk;
        if (within_) {
            byDocid = "select " + F + ".docid" + joins + " where " + F + " match ?1 and " + F +
                      ".docid in (select " + std::string(foreignKey) + " from " + O +
                      " where dialogId = ?4)" + searchable + order + page;
            walk = "select " + K + " from " + O + " indexed by " +
                   TqDBUserMessage::kDialogSendTimeIndex + " where " + O + ".dialogId = ?4 and +" +
                   K + " in (select docid from " + F + " where " + F + " match ?1)" + searchable +
                   order + page;
        } else {
            byDocid = "select " + F + ".docid" + joins + " where " + F + " match ?1" + inGroup +
                      searchable + order + page;
            walk = "select " + K + " from " + O + " indexed by " + TqDBUserMessage::kSendTimeIndex +
                   " cross join " + C + " on " + O + ".dialogId = " + C + ".dialogId where +" + K +
                   " in (select docid from " + F + " where " + F + " match ?1" + inGroup + ")" +
                   searchable + " order by " + newest + page;
            count_ = "select count(*)" + joins + " where " + F + " match ?1 and " + rank +
                     " between ?2 and ?3" + searchable;
        }
        const std::string rows = "select " + O + ".*, " + F + ".*, " + std::string(snippet) +
                                 " as snippet" + (within_ ? std::string() : ", " + C + ".*") +
                                 joins + " where " + F + " match ?1 and " + F + ".docid in (";
        byDocidRows_ = rows + byDocid + ")" + order;
        walkRows_ = rows + walk + ")" + order;
        hits_ = "select count(*) from " + F + " where " + F + " match ?1";
        groups_ = "select r, count(*) from (select " + rank + " as r from " + F + " where " + F +
                  " match ?1 limit -1) group by r order by r desc";
        messages_ = "select max(id) from " + O;
    }

    // A page of a group's rows, with their snippet.
    const std::string& rows(bool walk) const { return walk ? walkRows_ : byDocidRows_; }
    // The group's messages that count (across).
    const std::string& count() const { return count_; }
    // The number of hits (within).
    const std::string& hits() const { return hits_; }
    // Each rank with its number of hits, best first (across).
    const std::string& groups() const { return groups_; }
    // About how many messages there are.
    const std::string& messages() const { return messages_; }

private:
    const std::string F;
    const std::string O;
    const std::string K;
    const bool within_;
    std::string byDocidRows_;
    std::string walkRows_;
    std::string count_;
    std::string hits_;
    std::string groups_;
    std::string messages_;
};

// Hits of neighbouring ranks searched by one statement: either one large
// group walked, or small ones read by docid.
struct Segment {
    double best = 0;
    double worst = 0;
    std::int64_t hits = 0;
    bool walk = false;
};

// Walking finds a group's rows at about `wanted` × messages / hits rows
// read in a row, reading them by docid costs about two random reads each;
// the walk pays off once hits² exceed wanted × messages / 8.
bool shouldWalk(std::int64_t hits, double wanted, std::int64_t messages) {
    const double h = static_cast<double>(hits);
    return h * h * 8 > wanted * static_cast<double>(messages);
}

}  // namespace

std::optional<std::vector<OriFTSResultModel>> TqUserMessageFTS::searchingMessageFormDB(
    TqDBConnection* db, std::string_view keywords, std::string_view originTableName,
    std::string_view foreignKeyName, std::int64_t size, std::int64_t offset,
    std::string_view dialogId) const {
    if (!db || keywords.empty()) {
        return std::nullopt;
    }
    std::vector<OriFTSResultModel> results;
    const std::string pattern = matchPattern(keywords);
    if (pattern.empty() || !mTableName() || size == 0) {
        return results;
    }
    const bool withinDialog = !dialogId.empty();
    const SearchStatements sql(*mTableName(), snippetSql(), originTableName, foreignKeyName,
                               withinDialog);
    // A negative size or offset means what it means to LIMIT and OFFSET.
    std::int64_t wanted = size < 0 ? std::numeric_limits<std::int64_t>::max() : size;
    std::int64_t skipped = std::max<std::int64_t>(offset, 0);

    // One snapshot for every statement of the page.
    const bool ownTransaction = !db->isInTransaction();
    if (ownTransaction && !db->beginDeferredTransaction()) {
        TQLOG_ERROR("searchingMessageFormDB begin Err %d: %s", db->lastErrorCode(),
                    db->lastErrorMessage().c_str());
        return results;
    }
    const std::int64_t messages = db->longForQuery(sql.messages()).value_or(0);
    bool failed = db->hadError();
    // What the walk must pass: the rows skipped and the page.
    const double reach = static_cast<double>(skipped) + static_cast<double>(wanted);
    std::vector<Segment> segments;
    if (!failed && withinDialog) {
        const std::int64_t hits = db->longForQuery(sql.hits(), pattern).value_or(0);
        failed = db->hadError();
        if (hits > 0) {
            segments.push_back({0, 0, hits, shouldWalk(hits, reach, messages)});
        }
    } else if (!failed) {
        auto groups = db->executeQuery(sql.groups(), pattern);
        while (groups.next()) {
            const double rank = groups.doubleForColumnIndex(0);
            const std::int64_t hits = groups.longLongIntForColumnIndex(1);
            const bool walk = shouldWalk(hits, reach, messages);
            if (!walk && !segments.empty() && !segments.back().walk) {
                segments.back().worst = rank;
                segments.back().hits += hits;
            } else {
                segments.push_back({rank, rank, hits, walk});
            }
        }
        failed = db->hadError();
    }

    for (std::size_t i = 0; i < segments.size() && wanted > 0 && !failed; ++i) {
        const Segment& segment = segments[i];
        auto rows = withinDialog ? db->executeQuery(sql.rows(segment.walk), pattern, wanted,
                                                    skipped, dialogId)
                                 : db->executeQuery(sql.rows(segment.walk), pattern, wanted,
                                                    skipped, segment.worst, segment.best);
        const TqDBUserMessageRows messageRows(rows);
        const int snippetColumn = rows.columnIndexForName("snippet");
        std::optional<TqDBConversationRows> conversations;
        if (!withinDialog) {
            // The conversation's columns follow the snippet's.
            conversations.emplace(rows, snippetColumn + 1);
        }
        std::int64_t found = 0;
        while (rows.next()) {
            ++found;
            TqModelUserMessage message = messageRows.read(rows);
            OriFTSResultModel model;
            model.hitString = message.message.value_or(std::string());
            std::string snippet = rows.stringForColumnIndex(snippetColumn).value_or(std::string());
            // A snippet that starts at the text's first word but not with the
            // mention's "@" (a word the tokenizer began after it) gets it
            // back; one that starts with the ellipsis left the mention out.
            if (model.hitString.starts_with('@')) {
                const std::string_view shown = std::string_view(snippet).substr(
                    std::min(snippet.find_first_not_of(kMarker), snippet.size()));
                if (!shown.starts_with('@') && !shown.starts_with(kEllipsis)) {
                    snippet.insert(0, 1, '@');
                }
            }
            if (withinDialog) {
                model.highLightRanges = getFullMsg(model.hitString, snippet);
                model.snippetString = model.hitString;
            } else {
                std::replace(snippet.begin(), snippet.end(), '\n', ' ');
                model.highLightRanges = getHighLightRanges(snippet);
                model.snippetString = std::move(snippet);
                model.anotherData = conversations->read(rows);
            }
            model.data = std::move(message);
            results.push_back(std::move(model));
        }
        failed = db->hadError();
        if (found > 0) {
            // The offset lay in this segment; what is still wanted follows it.
            wanted -= found;
            skipped = 0;
        } else if (skipped > 0 && !withinDialog && i + 1 < segments.size() && !failed) {
            // The whole segment lies before the page.
            skipped -=
                db->longForQuery(sql.count(), pattern, segment.worst, segment.best).value_or(0);
            failed = db->hadError();
        }
    }
    if (failed) {
        // The keywords are the user's words: their size only.
        TQLOG_ERROR("searchingMessageFormDB bytes:%zu, Err %d: %s", keywords.size(),
                    db->lastErrorCode(), db->lastErrorMessage().c_str());
        results.clear();
    }
    if (ownTransaction) {
        (void)db->rollback();
    }
    return results;
}

bool TqUserMessageFTS::messageCanBeSearch(const TqModelUserMessage& message) {
    return (message.messageType == 1 || message.messageType == 2) && message.sendingState == 0 &&
           message.sender != TqModelUserMessage::kSystemSender;
}

std::vector<TqTextRange> TqUserMessageFTS::getFullMsg(std::string_view text,
                                                      std::string_view snippet) {
    const auto opening = snippet.find(kMarker);
    const auto closing =
        opening == std::string_view::npos ? opening : snippet.find(kMarker, opening + 1);
    if (closing == std::string_view::npos) {
        return {};
    }
    const std::string_view matched = snippet.substr(opening + 1, closing - opening - 1);
    const auto at = text.find(matched);
    if (matched.empty() || at == std::string_view::npos) {
        return {};
    }
    return {TqTextRange{tq::utf16Length(text.substr(0, at)), tq::utf16Length(matched)}};
}
