#pragma once

#include "Business/Searcher/TqFTSBaseSearcher.h"

// Public accounts (type 16): the stored public-account conversations (types
// 3 and 4) whose name the keyword matcher matches, all at once (start and
// count are not used). Next start: the number of hits; never more.
class TqFTSGonghao final : public TqFTSBaseSearcher {
public:
    using TqFTSBaseSearcher::TqFTSBaseSearcher;

    std::uint64_t searchType() const override { return kPublicAccounts; }
    bool serverSupport() const override { return false; }
    bool localSupport() const override { return true; }

    void search(std::string keyword, std::int64_t start, std::int64_t count,
                std::optional<std::string> dialogId, std::string domain, DataCallBack cb) override;
};
