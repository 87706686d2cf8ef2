#pragma once

#include "Business/Searcher/TqFTSBaseSearcher.h"

// Chat messages (type 4): one page of the store's full-text search over
// message texts, in one conversation (the dialog id) or in all of them
// (none, or an empty one), `count` hits from the offset `start` (-1: the
// first page, as 0). Each hit is made from a raw hit with its snippet,
// ranges, message and conversation (TqFTSResultModel::createWithLocalFTSArray).
// Next start: start plus the raw hits of the page; more while a page comes
// back full, so an exactly full last page is followed by an empty one. A
// domain without an open store answers no hits, the start as next start
// and no more.
class MessageFTS final : public TqFTSBaseSearcher {
public:
    using TqFTSBaseSearcher::TqFTSBaseSearcher;

    std::uint64_t searchType() const override { return kMessages; }
    bool serverSupport() const override { return false; }
    bool localSupport() const override { return true; }

    void search(std::string keyword, std::int64_t start, std::int64_t count,
                std::optional<std::string> dialogId, std::string domain, DataCallBack cb) override;
};
