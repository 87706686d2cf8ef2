#include "Business/ClientServerSyncTask.h"

#include "TqProtocol/Util/TqQueue.h"

ClientServerSyncTask::~ClientServerSyncTask() = default;

void ClientServerSyncTask::startSync(std::shared_ptr<LocalOrganization>, Callback cb) {
    TqQueue::dispatchOnServiceQueue([cb = std::move(cb)] { cb(-1); });
}

void ClientServerSyncTask::startNotifyBatchSync(std::shared_ptr<LocalOrganization>,
                                                std::shared_ptr<TqPtclNotifyBatchSync>,
                                                Callback cb) {
    TqQueue::dispatchOnServiceQueue([cb = std::move(cb)] { cb(-1); });
}
