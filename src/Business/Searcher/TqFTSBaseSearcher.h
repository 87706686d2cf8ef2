#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Business/Searcher/FTSProtocol.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqProtocol/Searcher/TqFTSModels.h"

class TqDocumentBus;
class TqOrganizationManager;
class TqServiceManager;

// What the searchers search through: the server's full-text service, the
// organisations' stores and, for the library, the accounts and the document
// bus. Non-owning: they live as long as the process's core and business
// manager. A searcher that needs one that is missing answers -13.
struct TqSearchServices {
    TqServiceManager* serviceManager = nullptr;
    TqPlatMgr* platMgr = nullptr;
    TqOrganizationManager* organizations = nullptr;
    TqDocumentBus* documents = nullptr;

    // The installed core's and the business manager's (main thread).
    static TqSearchServices standard();
};

// The base of the searchers. A searcher is made with what it searches
// through and kept by its owner (a search task keeps one per type); each
// search holds it until its answer is given, so its work may run on the
// service queue after the owner let it go. Subclasses implement the
// protocol's two operations and the two flags, and follow one pattern:
//   1. the work runs on the service queue (TqQueue::dispatchOnServiceQueue),
//      where the store is read synchronously through its read queue;
//   2. the answer goes through a TqFTSCompletion, which delivers it once on
//      the main thread.
class TqFTSBaseSearcher : public FTSProtocol,
                          public std::enable_shared_from_this<TqFTSBaseSearcher> {
public:
    using ServerCallback = std::function<void(std::shared_ptr<TqFTSResp> response)>;

    explicit TqFTSBaseSearcher(TqSearchServices services);
    ~TqFTSBaseSearcher() override;

    // Whether the searcher asks a server, and whether it reads the store.
    virtual bool serverSupport() const = 0;
    virtual bool localSupport() const = 0;

    // The server's full-text search with these values; `cb` gets the
    // response, whatever its state (-13 without the service or a route), on
    // the service queue.
    void searchFromServer(std::string keyword, std::vector<std::int32_t> dataTypes,
                          std::int64_t start, std::int64_t count, std::string domain,
                          ServerCallback cb) const;

    const TqSearchServices& services() const { return services_; }

    // The organisation's open store, or null (logged): keep it while its
    // tables are read.
    std::shared_ptr<TqPlatform> platform(const std::string& domain) const;

private:
    TqSearchServices services_;
};
