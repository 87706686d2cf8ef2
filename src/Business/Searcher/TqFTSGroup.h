#pragma once

#include "Business/Searcher/TqFTSBaseSearcher.h"

// Groups (type 2): every stored group of the organisation whose name the
// keyword matcher matches (literally or by pinyin), in the store's order,
// all at once: start, count and dialog id are not used. Each hit carries
// the group as its record and the matched ranges of its name. Next start:
// the number of hits; never more. A domain without an open store answers
// no hits.
class TqFTSGroup final : public TqFTSBaseSearcher {
public:
    using TqFTSBaseSearcher::TqFTSBaseSearcher;

    std::uint64_t searchType() const override { return kGroups; }
    bool serverSupport() const override { return false; }
    bool localSupport() const override { return true; }

    void search(std::string keyword, std::int64_t start, std::int64_t count,
                std::optional<std::string> dialogId, std::string domain, DataCallBack cb) override;
};
