#pragma once

#include "Business/Searcher/TqFTSBaseSearcher.h"

// The work-document library (type 32): the library's search at the address
// the dialog id carries (a folder page's search action), through the
// document bus, which signs and sends only to the library's own origin. A
// successful reply is a section of a page whose rows (`cells`, each a
// TqModelFile) become the hits; a refusal or a failed request passes its
// code and text on, no hits. Start and count change nothing. Next start:
// the number of hits; never more.
class TqFTSDocument final : public TqFTSBaseSearcher {
public:
    using TqFTSBaseSearcher::TqFTSBaseSearcher;

    std::uint64_t searchType() const override { return kDocuments; }
    bool serverSupport() const override { return true; }
    bool localSupport() const override { return false; }

    void search(std::string keyword, std::int64_t start, std::int64_t count,
                std::optional<std::string> dialogId, std::string domain, DataCallBack cb) override;
};
