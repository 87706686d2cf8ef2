#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "TqProtocol/Base/TqService.h"
#include "TqProtocol/Searcher/TqFTSModels.h"

class TqServiceManager;

// The protocol service of the server's full-text search: one query (25101)
// on the organisation's session connection and its typed answer (see
// TqService for the pattern). Stateless; the caller keeps each block's
// nextStart to ask for the next page.
class TqFTSSearcher final : public TqService {
public:
    static constexpr std::string_view getName() { return "TqFTSSearcher"; }
    std::string_view serviceName() const override { return getName(); }

    explicit TqFTSSearcher(std::shared_ptr<TqServiceTransport> transport);
    ~TqFTSSearcher() override;

    // Makes the service over the manager's transport and registers it.
    static void registerWith(TqServiceManager& manager);

    // At most `count` hits from `start` of each of `dataTypes` (see
    // FTSResultModel) matching `keywords`, one block per type in that order.
    void queryFullTextWithKeyWords(const std::string& keywords,
                                   const std::vector<std::int32_t>& dataTypes, std::int64_t start,
                                   std::int64_t count, const std::string& org,
                                   TqRespCallback<TqFTSResp> cb);
};
