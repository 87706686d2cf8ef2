/*
 * Gathers the folders a transfer writes in and builds the workers that carry transfers out. The
 * factory keeps one environment of two lookups, filled from a service manager or given by the
 * caller. Download workers receive it along with their context and delegate, while upload workers
 * get just the latter two.
 */
#include "TqProtocol/Resource/TqResNetTransferWorkers.h"

#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Base/TqServiceManagerDelegate.h"
#include "TqProtocol/Base/TqServiceTransport.h"
#include "TqProtocol/Resource/TqResNetDownloadWorker.h"
#include "TqProtocol/Resource/TqResNetUploadWorker.h"

std::optional<TqResNetFolders> TqResNetFolders::ask(const TqResNetWorkerEnvironment& environment,
                                                    const std::string& domain) {
    // An unset lookup is treated like one that answers null, so an empty environment gives nothing
    // instead of throwing on the call.
    const auto delegate = environment.folders ? environment.folders() : nullptr;
    if (!delegate) {
        return std::nullopt;
    }
    // The answers are matched to the fields by position, so their order must follow the
    // declaration order of the struct.
    TqResNetFolders folders{delegate->onGetDownloadTempPathWithDomain(domain),
                            delegate->onGetDownloadPathWithDomain(domain),
                            delegate->onGetImagePathWithDomain(domain),
                            delegate->onGetVoicePathWithDomain(domain),
                            delegate->onGetEncryptPathWithDomain(domain),
                            delegate->onGetDecryptPathWithDomain(domain)};
    for (const std::string* folder : {&folders.downloadTemp, &folders.download, &folders.image,
                                      &folders.voice, &folders.encrypt, &folders.decrypt}) {
        // One empty answer voids the whole set, so a caller gets six usable prefixes or none.
        if (folder->empty()) {
            return std::nullopt;
        }
    }
    return folders;
}

TqResNetTransferWorkers::TqResNetTransferWorkers(TqResNetWorkerEnvironment environment)
    : environment_(std::move(environment)) {}

std::shared_ptr<TqResNetTransferWorkers> TqResNetTransferWorkers::forManager(
    TqServiceManager& manager) {
    TqResNetWorkerEnvironment environment;
    environment.folders = manager.delegateLookup();
    // Captures the transport pointer by value, because a reference to the manager could dangle
    // once this function is stored.
    environment.organization = [transport = manager.transport()](const std::string& domain) {
        return transport->findOrganization(domain);
    };
    return std::make_shared<TqResNetTransferWorkers>(std::move(environment));
}

std::shared_ptr<TqResNetWorker> TqResNetTransferWorkers::makeDownloadWorker(
    const TqResNetWorkerContext& context, std::weak_ptr<TqResNetDownloadWorkerDelegate> delegate) {
    return std::make_shared<TqResNetDownloadWorker>(context, std::move(delegate), environment_);
}

std::shared_ptr<TqResNetWorker> TqResNetTransferWorkers::makeUploadWorker(
    const TqResNetWorkerContext& context, std::weak_ptr<TqResNetUploadWorkerDelegate> delegate) {
    // Uploads read the record's local path and write to none of the folders, so the environment is
    // not passed on.
    return std::make_shared<TqResNetUploadWorker>(context, std::move(delegate));
}
