#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "TqDB/FTS/TqDBFTSUniversal.h"

// The full-text object of the message table: the engine bound to
// `FTS_userMessage`, whose one column `message` holds the text of the
// messages, and the message search on it: within one conversation, newest
// first, or across all conversations that have a row, best ranked first.
//
// What the user typed is split by the store's word tokenizer and each word
// is quoted (matchPattern), so that no text acts as query syntax; text with
// no word in it finds nothing. Only messages that can be searched
// (messageCanBeSearch) are counted, before the page is cut, so a page is
// full while enough of them match. The snippet is made for the rows of the
// page only.
class TqUserMessageFTS : public TqDBFTSUniversal {
public:
    static constexpr const char* kTableName = "FTS_userMessage";
    static constexpr const char* kColumnName = "message";

    // One page of hits, in the order of the search: each with its message
    // (`data`), its text (`hitString`) and, within a conversation, the whole
    // text with one range (the first occurrence of the first matched text),
    // or, across conversations, the snippet with a range per marked token
    // and the conversation (`anotherData`). `originTableName` and
    // `foreignKeyName` name the message table and its docid column (ours:
    // they become part of the statement). An empty dialog id searches every
    // conversation. Nothing for a missing connection or empty keywords; an
    // empty page for keywords without a word and for a statement that fails.
    std::optional<std::vector<OriFTSResultModel>> searchingMessageFormDB(
        TqDBConnection* db, std::string_view keywords, std::string_view originTableName,
        std::string_view foreignKeyName, std::int64_t size, std::int64_t offset,
        std::string_view dialogId) const;

    // A message is found only when it is a chat message (type 1 or 2), has
    // been sent (state 0) and was not sent by "system".
    static bool messageCanBeSearch(const TqModelUserMessage& message);

    // The range, in UTF-16 units of the whole text, of the first occurrence
    // of the text that the snippet's first two markers enclose; empty
    // without a second marker or when the text lacks it.
    static std::vector<TqTextRange> getFullMsg(std::string_view text, std::string_view snippet);
};
