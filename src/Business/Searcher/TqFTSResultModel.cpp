/*
 * Builds hits from person cards and from raw message rows, and finds the highlight ranges of
 * person hits. For that, text is split into folded characters that remember their UTF-16 position,
 * so matching ignores case while the ranges still fit the original text. Server blocks pass a
 * filter that keeps the first record of each person id; local rows are converted one for one and
 * bring their own ranges.
 */
#include "Business/Searcher/TqFTSResultModel.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_set>
#include <utility>

#include "Business/Searcher/FTSProtocol.h"
#include "Catalog/TqUtf16.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

// One character of a text compared without case: its folded code point and
// where it stands in UTF-16 units.
struct FtsFoldedChar {
    char32_t folded;
    std::size_t unit;
    // 1, or 2 for a code point above 0xFFFF, which UTF-16 writes as a surrogate pair.
    std::size_t units;
};

// Walks the UTF-8 bytes with two counters, `at` in bytes and `unit` in UTF-16 units. For "é😀a" the
// characters start at bytes 0, 2 and 6 but at units 0, 1 and 3.
std::vector<FtsFoldedChar> ftsFolded(std::string_view text) {
    std::vector<FtsFoldedChar> out;
    out.reserve(text.size());
    std::size_t unit = 0;
    for (std::size_t at = 0; at < text.size();) {
        const tq::Utf8Char c = tq::decodeUtf8(text, at);
        // An invalid sequence counts as one unit, whatever code point the decoder gives for it.
        const std::size_t units = c.valid && c.codePoint > 0xFFFF ? 2 : 1;
        // u_foldCase maps one code point to one code point, which keeps a single entry per
        // character; "ß" therefore does not match "ss".
        out.push_back({static_cast<char32_t>(
                           u_foldCase(static_cast<UChar32>(c.codePoint), U_FOLD_CASE_DEFAULT)),
                       unit, units});
        unit += units;
        at += c.bytes;
    }
    return out;
}

// The fields a person card gives its hit.
template <class Card>
void ftsFillPerson(TqFTSResultModel& hit, const Card& card,
                   const std::optional<std::string>& userUniId,
                   const std::optional<std::string>& branchPath, std::string_view keyword) {
    hit.dialogId = userUniId;
    hit.photoResId = card.photoResId;
    hit.title = card.name;
    hit.extraInfo = branchPath;
    hit.resultType = FTSProtocol::kContacts;
    hit.dialogType = TqModelConversation::kSinglePerson;
    // The any holds exactly the card's type, so origin<T>() finds it only when asked for that same
    // type.
    hit.originData = card;
    // Without a keyword both highlight lists stay absent, which differs from the present but empty
    // list of a keyword that did not occur.
    if (keyword.empty()) {
        TQLOG_ERROR("search keyword empty");
        return;
    }
    hit.titleHighLightArray = tq::ftsOccurrences(hit.title.value_or(""), keyword);
    hit.extrainfoHighLightArray = tq::ftsOccurrences(hit.extraInfo.value_or(""), keyword);
}

}  // namespace

std::vector<TqTextRange> tq::ftsOccurrences(std::string_view text, std::string_view keyword) {
    std::vector<TqTextRange> ranges;
    // The keyword test is needed for the loop below: std::search finds an empty needle at `from`
    // itself, so the loop would never advance.
    if (text.empty() || keyword.empty()) {
        return ranges;
    }
    const std::vector<FtsFoldedChar> haystack = ftsFolded(text);
    const std::vector<FtsFoldedChar> needle = ftsFolded(keyword);
    const auto same = [](const FtsFoldedChar& a, const FtsFoldedChar& b) {
        return a.folded == b.folded;
    };
    for (auto from = haystack.begin();;) {
        const auto found = std::search(from, haystack.end(), needle.begin(), needle.end(), same);
        if (found == haystack.end()) {
            return ranges;
        }
        const auto last = found + static_cast<std::ptrdiff_t>(needle.size()) - 1;
        // The length reaches from the first unit of the match to the end of its last character. In
        // "a😀b" the keyword "😀b" gives start 1 and length 3 + 1 - 1 = 3.
        ranges.push_back({found->unit, last->unit + last->units - found->unit});
        // Going on behind the match keeps ranges from overlapping: "aa" in "aaaa" gives starts 0
        // and 2, in "aaa" only start 0.
        from = last + 1;
    }
}

TqFTSResultModel::TqFTSResultModel(const TqModelOrgMember& card, std::string_view keyword) {
    ftsFillPerson(*this, card, card.userUniId, card.path, keyword);
}

TqFTSResultModel::TqFTSResultModel(const TqModelContact& card, std::string_view keyword) {
    ftsFillPerson(*this, card, card.contactUniId, card.branchPath, keyword);
}

TqFTSResultModel::TqFTSResultModel(const OriFTSResultModel& result) {
    // The pointer form of any_cast gives null for another type or an empty any instead of
    // throwing, so a row without a message or conversation just leaves those fields unset.
    if (const auto* message = std::any_cast<TqModelUserMessage>(&result.data)) {
        dialogId = message->dialogId;
        originData = *message;
    }
    if (const auto* conversation = std::any_cast<TqModelConversation>(&result.anotherData)) {
        photoResId = conversation->photoResId;
        title = conversation->name;
        dialogType = conversation->dialogType;
        anotherOriginData = *conversation;
    }
    extraInfo = result.snippetString;
    resultType = FTSProtocol::kMessages;
    extrainfoHighLightArray = result.highLightRanges;
}

std::vector<TqFTSResultModel> TqFTSResultModel::createWithServerFTSArray(
    const std::vector<FTSResultModel>& blocks, std::string_view keyword) {
    std::vector<TqFTSResultModel> hits;
    std::unordered_set<std::string> taken;
    // The first record of each person wins.
    const auto isNew = [&taken](const std::optional<std::string>& userUniId) {
        // insert tells whether the id was new. A missing id counts as the empty string, so of
        // several people without an id only the first is kept.
        return taken.insert(userUniId.value_or("")).second;
    };
    // `taken` spans all blocks and both lists, and members are read before contacts, so a member
    // card wins over a contact with the same id in its block.
    for (const FTSResultModel& block : blocks) {
        // A block holds the records of its one data type.
        for (const auto& json : block.members) {
            if (!json || !json->is_object()) {
                continue;
            }
            TqModelOrgMember member;
            member.parseJsonData(*json);
            if (isNew(member.userUniId)) {
                hits.emplace_back(member, keyword);
            }
        }
        for (const TqModelContact& contact : block.contacts) {
            if (isNew(contact.contactUniId)) {
                hits.emplace_back(contact, keyword);
            }
        }
    }
    return hits;
}

std::vector<TqFTSResultModel> TqFTSResultModel::createWithLocalFTSArray(
    const std::vector<OriFTSResultModel>& results) {
    std::vector<TqFTSResultModel> hits;
    hits.reserve(results.size());
    for (const OriFTSResultModel& result : results) {
        hits.emplace_back(result);
    }
    return hits;
}
