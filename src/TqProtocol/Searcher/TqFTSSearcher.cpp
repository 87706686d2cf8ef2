/*
 * Turns a search call into one request package and hands it, with the organisation and the typed
 * callback, to the base service.
 */
#include "TqProtocol/Searcher/TqFTSSearcher.h"

#include "TqProtocol/Base/TqServiceManager.h"

TqFTSSearcher::TqFTSSearcher(std::shared_ptr<TqServiceTransport> transport)
    : TqService(std::move(transport)) {}

TqFTSSearcher::~TqFTSSearcher() = default;

void TqFTSSearcher::registerWith(TqServiceManager& manager) {
    manager.addService(std::make_shared<TqFTSSearcher>(manager.transport()));
}

void TqFTSSearcher::queryFullTextWithKeyWords(const std::string& keywords,
                                              const std::vector<std::int32_t>& dataTypes,
                                              std::int64_t start, std::int64_t count,
                                              const std::string& org,
                                              TqRespCallback<TqFTSResp> cb) {
    // A fresh package per call lets overlapping searches keep their own keywords and page;
    // dataTypes goes in as given, duplicates included.
    auto package = std::make_shared<TqFTSReqPkg>();
    package->keywords = keywords;
    package->searchDataType = dataTypes;
    package->start = start;
    package->count = count;
    request(std::move(package), org, std::move(cb));
}
