#pragma once

#include "Business/Searcher/TqFTSBaseSearcher.h"

// The files of one conversation (type 8; the dialog id names it): one page
// of its stored file listings whose name holds the keyword, newest first
// (`count` of them from offset `start`, -1 read as 0), kept where the
// keyword matcher matches the attachment name, its ranges as the hit's
// highlights. Next start: the number of hits; never more.
class TqFTSAttachment final : public TqFTSBaseSearcher {
public:
    using TqFTSBaseSearcher::TqFTSBaseSearcher;

    std::uint64_t searchType() const override { return kAttachments; }
    bool serverSupport() const override { return false; }
    bool localSupport() const override { return true; }

    void search(std::string keyword, std::int64_t start, std::int64_t count,
                std::optional<std::string> dialogId, std::string domain, DataCallBack cb) override;
};
