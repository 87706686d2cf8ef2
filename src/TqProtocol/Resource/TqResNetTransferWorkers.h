#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "TqProtocol/Resource/TqResNetWorker.h"

class TqOrganization;
class TqServiceManager;
class TqServiceManagerDelegate;

// What the real workers read of their surroundings besides their context:
// the folders a transfer writes in and the organisation's profile. Both are
// asked at the moment of use, from the manager's queue.
struct TqResNetWorkerEnvironment {
    // The service manager's delegate, whose six folder answers (each ending
    // in "/") place a transfer's files; null while none is set.
    std::function<std::shared_ptr<TqServiceManagerDelegate>()> folders;
    // The organisation of a domain from the hub (its resource download
    // server and session sign the HTTP ranges); null when it has no route.
    std::function<std::shared_ptr<TqOrganization>(const std::string& domain)> organization;
};

// The folders of one transfer, as the delegate answered them.
struct TqResNetFolders {
    std::string downloadTemp;
    std::string download;
    std::string image;
    std::string voice;
    std::string encrypt;
    std::string decrypt;

    // Nothing when no delegate answers, or an answer is empty.
    static std::optional<TqResNetFolders> ask(const TqResNetWorkerEnvironment& environment,
                                              const std::string& domain);
};

// Makes the download workers (TqResNetDownloadWorker) and upload workers
// (TqResNetUploadWorker) of every domain's transfer manager.
class TqResNetTransferWorkers final : public TqResNetWorkerFactory {
public:
    explicit TqResNetTransferWorkers(TqResNetWorkerEnvironment environment);

    // Over a service manager: its delegate's folders and its transport's
    // hub (held by the factory, so the manager may go first).
    static std::shared_ptr<TqResNetTransferWorkers> forManager(TqServiceManager& manager);

    std::shared_ptr<TqResNetWorker> makeDownloadWorker(
        const TqResNetWorkerContext& context,
        std::weak_ptr<TqResNetDownloadWorkerDelegate> delegate) override;
    std::shared_ptr<TqResNetWorker> makeUploadWorker(
        const TqResNetWorkerContext& context,
        std::weak_ptr<TqResNetUploadWorkerDelegate> delegate) override;

private:
    TqResNetWorkerEnvironment environment_;
};
