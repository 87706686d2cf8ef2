#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class LocalOrganization;
class TqPlatMgr;
class TqPtclNotifyBatchSync;
class TqRespQueryContactList;

// One synchronisation run of one organisation: its stored times to a new
// synchronisation service, the answers into its store. The starter keeps the
// task only until the completion has run (see TqBuzManager). The run itself
// comes with the synchronisation area; until then a start ends at once with
// -1, nothing synchronised.
class ClientServerSyncTask {
public:
    // The run's final state code (0 when every item was stored).
    using Callback = std::function<void(std::int32_t stateCode)>;

    ClientServerSyncTask() = default;
    virtual ~ClientServerSyncTask();
    ClientServerSyncTask(const ClientServerSyncTask&) = delete;
    ClientServerSyncTask& operator=(const ClientServerSyncTask&) = delete;

    // The full set of items.
    virtual void startSync(std::shared_ptr<LocalOrganization> org, Callback cb);
    // The item the push names.
    virtual void startNotifyBatchSync(std::shared_ptr<LocalOrganization> org,
                                      std::shared_ptr<TqPtclNotifyBatchSync> batchSync,
                                      Callback cb);

    // A contact-list answer into the organisation's store: in one
    // transaction the stored contacts become the answer's list and the
    // contact time its server time; then "NFCContactList". A failed answer
    // is logged and stores nothing.
    void onSyncContactList(TqPlatMgr& platMgr, const std::shared_ptr<LocalOrganization>& org,
                           const TqRespQueryContactList& answer);
};
