/*
 * Holds what download and upload workers share: reading the id of the record in work, hopping onto
 * the manager's queue, and passing a server description on to the record.
 */
#include "TqProtocol/Resource/TqResNetWorker.h"

#include "TqProtocol/Resource/TqNetFileProcessInfo.h"

TqResNetWorker::TqResNetWorker(std::string domain, std::shared_ptr<TqExecutor> maintainerQueue)
    : domain_(std::move(domain)), maintainerQueue_(std::move(maintainerQueue)) {}

TqResNetWorker::~TqResNetWorker() = default;

std::optional<std::string> TqResNetWorker::getCurrentFileIndentity() const {
    if (!info_) {
        return std::nullopt;
    }
    return info_->resourceId();
}

void TqResNetWorker::dispatchOnQueue(TqTask block) const {
    maintainerQueue_->dispatch(std::move(block));
}

void TqResNetWorker::updateDownLoadFileInfo(const TqModelResourceInfo& serverInfo) {
    if (!info_) {
        return;
    }
    // Merged before the blocks run, so that they see the new description.
    info_->resouceInfo.copyFromOther(serverInfo);
    info_->callUpdateInfo();
}
