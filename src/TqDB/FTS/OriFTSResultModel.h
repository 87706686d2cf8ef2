#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/TqTypes.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"

// A hit's matchinfo decoded: the phrase count p, the column count c, then
// for each phrase and, within it, each column the three numbers hits in this
// row, hits in all rows and rows with hits ("x"), then per column the
// longest run of phrases matched in order ("s").
struct TqFTSMatchInfo {
    std::uint32_t p = 0;
    std::uint32_t c = 0;
    std::vector<std::uint32_t> x;
    std::vector<std::uint32_t> s;
    bool operator==(const TqFTSMatchInfo&) const = default;
};

// One matched term of a hit: column, term, byte offset and byte length.
using TqFTSOffset = std::array<std::int64_t, 4>;

// One hit of a full-text search: the row as a model, the texts shown for
// it, and what the in-memory ordering reads (matchinfo and offsets) and
// derives from them (decoded forms, score, highlight ranges). Ranges count
// UTF-16 units of `snippetString`.
struct OriFTSResultModel {
    // The hit's row as a model (for messages a TqModelUserMessage).
    std::any data;
    // A second model of the hit (for a search across conversations, its
    // conversation).
    std::any anotherData;
    // The whole text of the row.
    std::string hitString;
    // What is shown for the hit: the snippet, or the whole text.
    std::optional<std::string> snippetString;
    std::vector<TqTextRange> highLightRanges;
    // FTS4's matchinfo in the form "pcxs", as the engine gives it.
    std::optional<tq::Bytes> matchinfos;
    // FTS4's offsets text: four numbers per matched term.
    std::optional<std::string> offsets;
    std::optional<TqFTSMatchInfo> sparseMatchinfos;
    std::optional<std::vector<TqFTSOffset>> sparseOffsets;
    // 0 stands for not yet computed.
    double lastRankingScore = 0;
};
