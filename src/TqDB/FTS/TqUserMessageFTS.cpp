#include "TqDB/FTS/TqUserMessageFTS.h"

#include <algorithm>

#include "Catalog/TqUtf16.h"
#include "TqDB/Base/TqDBConnection.h"
#include "TqDB/Conversation/TqDBConversation.h"
#include "TqDB/UserMessage/TqDBUserMessageRows.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

// The statements of one search. Arguments: ?1 the match pattern, ?2 the
// page size, ?3 the offset, ?4 the dialog id (within a conversation).
//
// The page's docids are chosen first, with the searchability rule and the
// conversation join in the condition, so that LIMIT counts only what is
// shown; the snippet, which reads each row's text again, is then made for
// the page alone. The rank's second argument (the offsets, which it does not
// read) is left empty for the same reason. The message id breaks ties, so
// that pages neither repeat nor skip rows of equal rank and time.
std::string searchSql(std::string_view fts, std::string_view snippet, std::string_view origin,
                      std::string_view foreignKey, bool withinDialog) {
    const std::string F(fts);
    const std::string O(origin);
    const std::string joins =
        " from " + F + " inner join " + O + " on " + F + ".docid = " + O + "." +
        std::string(foreignKey) +
        (withinDialog ? std::string()
                      : std::string(" inner join ") + TqDBConversation::kTableName + " on " + O +
                            ".dialogId = " + TqDBConversation::kTableName + ".dialogId");
    const std::string order = withinDialog
                                  ? " order by " + O + ".sendTime desc, " + O + ".id desc"
                                  : " order by rank(matchinfo(" + F + "), '', 1.0) desc, " + O +
                                        ".sendTime desc, " + O + ".id desc";
    // messageCanBeSearch in SQL.
    const std::string searchable = " and " + O + ".messageType in (1, 2) and " + O +
                                   ".sendingState = 0 and " + O + ".sender is not '" +
                                   TqModelUserMessage::kSystemSender + "'";
    const std::string scope = withinDialog
                                  ? " and " + F + ".docid in (select " + std::string(foreignKey) +
                                        " from " + O + " where dialogId = ?4)"
                                  : std::string();
    const std::string page = "select " + F + ".docid" + joins + " where " + F + " match ?1" +
                             scope + searchable + order + " limit ?2 offset ?3";
    return "select " + O + ".*, " + F + ".*, " + std::string(snippet) + " as snippet" +
           (withinDialog ? std::string()
                         : std::string(", ") + TqDBConversation::kTableName + ".*") +
           joins + " where " + F + " match ?1 and " + F + ".docid in (" + page + ")" + order;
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
    if (pattern.empty() || !mTableName()) {
        return results;
    }
    const bool withinDialog = !dialogId.empty();
    const std::string sql =
        searchSql(*mTableName(), snippetSql(), originTableName, foreignKeyName, withinDialog);
    auto rows = withinDialog ? db->executeQuery(sql, pattern, size, offset, dialogId)
                             : db->executeQuery(sql, pattern, size, offset);
    const TqDBUserMessageRows messages(rows);
    const int snippetColumn = rows.columnIndexForName("snippet");
    std::optional<TqDBConversationRows> conversations;
    if (!withinDialog) {
        // The conversation's columns follow the snippet's.
        conversations.emplace(rows, snippetColumn + 1);
    }
    while (rows.next()) {
        TqModelUserMessage message = messages.read(rows);
        OriFTSResultModel model;
        model.hitString = message.message.value_or(std::string());
        std::string snippet = rows.stringForColumnIndex(snippetColumn).value_or(std::string());
        // A snippet that starts at the text's first word but not with the
        // mention's "@" (a word the tokenizer began after it) gets it back;
        // one that starts with the ellipsis left the mention out.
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
    if (db->hadError()) {
        // The keywords are the user's words: their size only.
        TQLOG_ERROR("searchingMessageFormDB bytes:%zu, Err %d: %s", keywords.size(),
                    db->lastErrorCode(), db->lastErrorMessage().c_str());
        results.clear();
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
