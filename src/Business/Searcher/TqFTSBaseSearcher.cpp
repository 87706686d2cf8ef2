/*
 * Holds what the searchers share: delivering an answer once, gathering the process's services,
 * asking the server and finding a store. The copies of one completion share a State, whose flag
 * lets the first answer through and whose destructor answers if the last copy goes without one.
 * Server responses hop to the service queue before the caller's callback sees them, and a missing
 * service takes the same path with a null response.
 */
#include "Business/Searcher/TqFTSBaseSearcher.h"

#include <atomic>
#include <utility>

#include "Business/TqBuzManager.h"
#include "Business/TqCore.h"
#include "Platform/TqExecutor.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Searcher/TqFTSSearcher.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqQueue.h"

// --- TqFTSCompletion -----------------------------------------------------------

struct TqFTSCompletion::State {
    std::uint64_t type;
    FTSProtocol::DataCallBack cb;
    // Atomic because copies of one completion may be called from different threads.
    std::atomic<bool> answered{false};

    // Runs when the last copy of the completion is gone, so nobody else can be answering any more
    // and `cb` may be moved out. A search that was answered, or that has no callback, ends here
    // silently.
    ~State() {
        if (answered.load() || !cb) {
            return;
        }
        TQLOG_ERROR("search of type %llu dropped unanswered",
                    static_cast<unsigned long long>(type));
        TqFTSAnswer answer;
        answer.type = type;
        answer.code = tq::kStateNetworkError;
        answer.text = tq::kStateNetworkErrorText;
        // Never inline: whatever let the search go may be running.
        TqMainThread::executor()->post(
            [cb = std::move(cb), answer = std::move(answer)]() mutable { cb(std::move(answer)); });
    }
};

TqFTSCompletion::TqFTSCompletion(std::uint64_t type, FTSProtocol::DataCallBack cb)
    : state_(std::make_shared<State>()) {
    state_->type = type;
    state_->cb = std::move(cb);
}

void TqFTSCompletion::operator()(TqFTSAnswer answer) const {
    // exchange returns the old value: the first caller reads false and goes on, a later one reads
    // true and is dropped, even if both arrive at the same moment.
    if (state_->answered.exchange(true)) {
        TQLOG_ERROR("search of type %llu answered twice",
                    static_cast<unsigned long long>(state_->type));
        return;
    }
    if (!state_->cb) {
        return;
    }
    // The callback is copied into the task, so the delivery does not need the State to live until
    // the main queue runs it.
    TqQueue::dispatchOnMainQueue(
        [cb = state_->cb, answer = std::move(answer)]() mutable { cb(std::move(answer)); });
}

// Goes through the call operator, so a failure counts as the search's one answer and a later
// success is dropped. The hits, next start and more flag keep their defaults.
void TqFTSCompletion::fail(std::int32_t code, std::optional<std::string> text) const {
    TqFTSAnswer answer;
    answer.type = state_->type;
    answer.code = code;
    answer.text = std::move(text);
    (*this)(std::move(answer));
}

// --- TqSearchServices ----------------------------------------------------------

TqSearchServices TqSearchServices::standard() {
    TqCore& core = TqCore::shared();
    TqBuzManager& business = TqBuzManager::share();
    TqSearchServices services;
    services.serviceManager = &core.serviceManager();
    services.platMgr = &core.platMgr();
    services.organizations = &business.organizationMgr();
    services.documents = &business.documentBuz();
    return services;
}

// --- TqFTSBaseSearcher ---------------------------------------------------------

TqFTSBaseSearcher::TqFTSBaseSearcher(TqSearchServices services) : services_(services) {}

TqFTSBaseSearcher::~TqFTSBaseSearcher() = default;

void TqFTSBaseSearcher::searchFromServer(std::string keyword, std::vector<std::int32_t> dataTypes,
                                         std::int64_t start, std::int64_t count, std::string domain,
                                         ServerCallback cb) const {
    // The answer comes on the protocol-response queue; the searcher goes on
    // on the service queue.
    auto onService = [cb = std::move(cb)](std::shared_ptr<TqFTSResp> response) {
        // `cb` is copied because the outer lambda is not mutable; the inner one is, so it can
        // replace a null response and move it on.
        TqQueue::dispatchOnServiceQueue([cb, response = std::move(response)]() mutable {
            // Null is turned into a network-error response, so the callback can read a state code
            // in this case too.
            if (!response) {
                response =
                    TqRespDataBase::createResp<TqFTSResp>(tq::kStateNetworkError, std::nullopt);
            }
            cb(std::move(response));
        });
    };
    auto service =
        services_.serviceManager ? services_.serviceManager->findService<TqFTSSearcher>() : nullptr;
    if (!service) {
        TQLOG_ERROR("searchFromServer without the full-text service, domain:%s", domain.c_str());
        onService(nullptr);
        return;
    }
    service->queryFullTextWithKeyWords(keyword, dataTypes, start, count, domain,
                                       std::move(onService));
}

std::shared_ptr<TqPlatform> TqFTSBaseSearcher::platform(const std::string& domain) const {
    // A missing store manager and a domain the manager has no store for both end as null, which
    // callers have to test.
    auto platform = services_.platMgr ? services_.platMgr->platformWithDomain(domain) : nullptr;
    if (!platform) {
        TQLOG_INFO("search without a store, domain:%s", domain.c_str());
    }
    return platform;
}
