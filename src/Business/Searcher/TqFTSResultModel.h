#pragma once

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TqDB/FTS/OriFTSResultModel.h"
#include "TqProtocol/Contact/TqModelContact.h"
#include "TqProtocol/Org/TqModelOrgMember.h"
#include "TqProtocol/Searcher/TqFTSModels.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"

// One hit of a search, whatever searched: what a result row shows (title,
// second line, picture, highlights) and where it leads (dialog id and
// type), with the record it was made from. Every searcher fills it its own
// way (see the searchers); no field is required. A value.
class TqFTSResultModel {
public:
    TqFTSResultModel() = default;
    // A person of the server's search (type 1, a single chat): the card's
    // id, picture, name and department path, with the keyword's
    // occurrences in name and path.
    TqFTSResultModel(const TqModelOrgMember& card, std::string_view keyword);
    TqFTSResultModel(const TqModelContact& card, std::string_view keyword);
    // A message of the local full-text search (type 4): the message's
    // dialog, its conversation's picture, name and type, the snippet with
    // its ranges.
    explicit TqFTSResultModel(const OriFTSResultModel& result);

    // The people of a server answer, block after block: organisation
    // members and contacts (anything else is no person and skipped), each
    // person once, from the first block that holds it.
    static std::vector<TqFTSResultModel> createWithServerFTSArray(
        const std::vector<FTSResultModel>& blocks, std::string_view keyword);
    // One hit per local full-text result, in order.
    static std::vector<TqFTSResultModel> createWithLocalFTSArray(
        const std::vector<OriFTSResultModel>& results);

    // The record the hit was made from, when it is a T (TqModelConversation,
    // TqModelOrgMember, TqModelContact, TqModelUserMessage, TqModelFile…).
    template <class T>
    const T* origin() const {
        return std::any_cast<T>(&originData);
    }
    template <class T>
    const T* anotherOrigin() const {
        return std::any_cast<T>(&anotherOriginData);
    }

    // Where the hit leads: a conversation (for a person the person's id).
    std::optional<std::string> dialogId;
    std::optional<std::string> photoResId;
    // The first line, normally a name.
    std::optional<std::string> title;
    // The second line (department path, message snippet).
    std::optional<std::string> extraInfo;
    // The type bit of the searcher that made it.
    std::uint64_t resultType = 0;
    // The conversation type it leads to (2 a single chat; -2 attachments).
    std::int32_t dialogType = 0;
    std::any originData;
    // A second record (a message's conversation).
    std::any anotherOriginData;
    // Ranges (UTF-16 units) to highlight in the title and in the second
    // line (for attachments: in the file name); absent when nothing was
    // searched for.
    std::optional<std::vector<TqTextRange>> titleHighLightArray;
    std::optional<std::vector<TqTextRange>> extrainfoHighLightArray;
};

namespace tq {

// Every occurrence of `keyword` in `text`, case ignored, one after another
// (each search goes on right after the previous occurrence), as UTF-16
// ranges of `text`.
std::vector<TqTextRange> ftsOccurrences(std::string_view text, std::string_view keyword);

}  // namespace tq
