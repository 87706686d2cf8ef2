#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "Platform/TqUseGate.h"
#include "TqProtocol/SyncService/LocalSyncTime.h"
#include "TqProtocol/SyncService/SyncServiceProtocol.h"

class LocalOrganization;
class SyncServiceProtocol;
class TqPlatMgr;
class TqPlatform;
class TqPtclNotifyBatchSync;
class TqRespQueryDialogBeenRead;
class TqRespSyncTopDialog;
class TqSerialQueue;
class TqServiceManager;
struct TqModelDialogBeedReadInfo;
class TqModelGroup;
class TqModelUserMessage;

// One synchronisation run of one organisation: its stored times to a new
// synchronisation service, every answer of the run into its store through
// the item handlers, the item's new time with its data. The starter keeps
// the task only until the completion has run (see TqBuzManager); the
// service holds the task weakly, the task owns the service.
//
// The handlers are also called outside any run, on a task with `localOrg`
// set and nothing started (the directory buses refresh through them).
//
// What the handlers keep to, so that no data is lost:
// - an item's time moves only in the transaction that stored its data (or,
//   for read positions and configuration, after it committed), so that
//   data not stored is asked for again by the next run;
// - messages and groups write their time only after the last batch, and
//   not at all when an earlier batch of the same run failed to store;
// - nothing is announced that was not committed; a handler whose store
//   failed marks the run, and the end report carries a failure code.
//
// Handlers run on the protocol-response queue and may run at the same time;
// they share only `localOrg` and `localSyncTime`, fixed once the run starts.
//
// During a run, message batches are stored on a writer queue of the run's
// own, so that the next batch is fetched while one is stored: the handler
// answers the batch's largest id at once. The writer keeps the rules above
// by order: batches are stored as they came, the time is decided when the
// last batch's store runs (after every earlier one), read positions and
// pinned dialogs, which mark rows of the run, follow the batches before
// them, and the end report follows everything queued. At most
// kQueuedBatches wait: while they do, the request of the next batch is held
// (whenReadyForNextUserMsgBatch) and sent once a store has started, so that
// no protocol-response thread waits for the store. Outside a run the
// handlers store at once.
//
// The first run of an organisation's messages (its message time 0)
// releases the conversation list the login held
// (LocalOrganization::holdConversationList) once its last message batch is
// stored, or when it ends or stops: the list is read once, complete,
// instead of moving row by row as the batches land oldest first.
class ClientServerSyncTask : public SyncNotificationProtocol,
                             public std::enable_shared_from_this<ClientServerSyncTask> {
public:
    // The run's final state code: the first failing answer's, else kStoreFailed
    // when an answer could not be stored, else 0.
    using Callback = std::function<void(std::int32_t stateCode)>;

    // The state code of a run in which some answer was not stored.
    static constexpr std::int32_t kStoreFailed = -40;
    static constexpr std::int32_t kUserMsgBatchSize = 500;
    static constexpr std::int32_t kGroupBatchSize = 50;
    // Message batches received but not yet stored, at most (memory).
    static constexpr int kQueuedBatches = 2;

    // Groups of a batch into the store: added and changed groups, then the
    // dialog ids of removed ones; true when both committed. The default is
    // storeGroups below.
    using GroupWriter = std::function<bool(const std::vector<TqModelGroup>& groups,
                                           const std::vector<std::string>& removedDialogIds,
                                           const std::string& domain)>;
    // The default: a group store of its own over `platMgr`, the user known
    // from `org`. Both lists are tried, so that a failed addition does not
    // keep removals back.
    static bool storeGroups(TqPlatMgr& platMgr, const std::shared_ptr<LocalOrganization>& org,
                            const std::vector<TqModelGroup>& groups,
                            const std::vector<std::string>& removedDialogIds,
                            const std::string& domain);

    // A batch's added, changed and removed messages, and read positions,
    // into the store and announced; true when stored. The message bus's
    // deal operations are the one writer (TqUserMessageBus::syncMessageWriter);
    // a task without one stores no message and reports kStoreFailed.
    struct MessageWriter {
        std::function<bool(std::vector<TqModelUserMessage> added,
                           std::vector<TqModelUserMessage> changed,
                           std::vector<TqModelUserMessage> removed, const std::string& domain)>
            batch;
        std::function<bool(const std::vector<TqModelDialogBeedReadInfo>& positions,
                           const std::string& domain)>
            reads;
    };

    // What the task works with; the business manager hands in its own.
    struct Parts {
        TqServiceManager* serviceManager = nullptr;
        TqPlatMgr* platMgr = nullptr;
        // Keeps an organisation's configuration for the account (the
        // global settings); false when it could not. Null: it reaches the
        // server profile only.
        std::function<bool(const nlohmann::ordered_json& config, const std::string& domain)>
            saveOrgConfig;
        // The group bus's store; null: the default above.
        GroupWriter groupWriter;
        MessageWriter messageWriter;
        // Fetches the names of dialogs stored without one (the conversation
        // bus); null: they stay nameless until the list asks.
        std::function<void(std::vector<std::string> dialogIds,
                           std::shared_ptr<LocalOrganization> org)>
            queryUserDialog;
    };

    ClientServerSyncTask() = default;
    explicit ClientServerSyncTask(Parts parts);
    ~ClientServerSyncTask() override;
    ClientServerSyncTask(const ClientServerSyncTask&) = delete;
    ClientServerSyncTask& operator=(const ClientServerSyncTask&) = delete;

    // The full set of items. Only the first start of a task does anything:
    // a later one drops its callback uncalled. The task must be held by a
    // shared_ptr (the service holds it weakly).
    virtual void startSync(std::shared_ptr<LocalOrganization> org, Callback cb);
    // The item the push names.
    virtual void startNotifyBatchSync(std::shared_ptr<LocalOrganization> org,
                                      std::shared_ptr<TqPtclNotifyBatchSync> batchSync,
                                      Callback cb);

    std::shared_ptr<LocalOrganization> localOrg() const;
    void setLocalOrg(std::shared_ptr<LocalOrganization> org);
    // The times this run was started with (all 0 before a start).
    const LocalSyncTime& localSyncTime() const { return localSyncTime_; }
    // Whether a start has made the run's service.
    bool started() const;

    // Ends the task's use of the stores: waits for the stores running now
    // (a caller inside one of them is not waited for), then every later
    // answer and queued store is dropped. The run's callback hears
    // kStoreFailed, once, unless it already heard the end.
    void stop();
    // Stops every started run over these stores: their owner calls it
    // before the stores go, since a run's answers and queued stores may
    // arrive until its connection is long closed.
    static void stopRunsOver(const TqPlatMgr& platMgr);

    // --- SyncNotificationProtocol ---
    void onStartSync() override;
    void onEndSync(std::int32_t stateCode) override;
    std::uint64_t onSyncUserMsg(std::shared_ptr<TqRespSyncUserMessageBase> resp,
                                bool finished) override;
    // Holds the next batch's request while kQueuedBatches batches wait.
    void whenReadyForNextUserMsgBatch(std::function<void()> next) override;
    std::uint64_t onSyncGroup(std::shared_ptr<TqRespSyncGroupBase> resp, bool finished) override;
    void onSyncSelfCard(std::shared_ptr<TqRespDataBase> resp) override;
    void onSyncContactList(std::shared_ptr<TqRespDataBase> resp) override;
    void onSyncContactInvitationList(std::shared_ptr<TqRespDataBase> resp) override;
    void onSyncTopDialog(std::shared_ptr<TqRespDataBase> resp) override;
    void onSyncPermanentDialogIds(std::shared_ptr<TqRespDataBase> resp) override;
    void onSyncDialogBeenRead(std::shared_ptr<TqRespDataBase> resp) override;
    void onSyncOrgConfig(std::shared_ptr<TqRespDataBase> resp) override;
    void onSyncOrgModifiedStruct(std::shared_ptr<TqRespDataBase> resp) override;
    void onSyncOrgDefaultData(std::shared_ptr<TqRespDataBase> resp) override;
    void onSyncUpdatePackage(std::shared_ptr<TqRespQueryUpdatePackage> resp) override;
    void onSyncJsVerifyInfo(std::shared_ptr<const nlohmann::ordered_json> object) override;
    void onSyncWorkBenchList(std::shared_ptr<const nlohmann::ordered_json> object) override;

private:
    enum class Kind { kFull, kBatch };

    void start(Kind kind, std::shared_ptr<LocalOrganization> org,
               std::shared_ptr<TqPtclNotifyBatchSync> batchSync, Callback cb);
    // Builds localSyncTime and the service; false when the store or the
    // service manager is missing.
    bool createSyncData();

    std::string domain() const;
    std::shared_ptr<TqPlatform> platform() const;
    bool writeGroups(const std::vector<TqModelGroup>& groups,
                     const std::vector<std::string>& removed, const std::string& name) const;
    // Notes a store that failed: the run's report says so.
    void storeFailed(const char* item);
    // Runs the work behind what the run has queued on its writer, or at
    // once outside a run. The work gets the task, held until it ran.
    void inOrder(std::function<void(ClientServerSyncTask&)> work);
    // During a run, counts a message batch as waiting for the writer; false
    // outside a run. releaseRoom: the batch's store has started, and a held
    // request of the next batch goes out when there is room again.
    bool reserveRoom();
    void releaseRoom();
    void storeUserMessages(std::vector<TqModelUserMessage> added,
                           std::vector<TqModelUserMessage> changed,
                           std::vector<TqModelUserMessage> removed, const std::string& name,
                           bool finished, std::uint64_t serverSynchTime, std::uint64_t maxId);
    void storeDialogBeenRead(const std::shared_ptr<TqRespQueryDialogBeenRead>& resp,
                             const std::string& name);
    void storeTopDialogs(const std::shared_ptr<TqRespSyncTopDialog>& resp, const std::string& name);
    void reportEnd(std::int32_t stateCode);
    // A first run lets the conversation list load (see above).
    void releaseConversationList();

    Parts parts_;
    mutable std::mutex mutex_;
    std::shared_ptr<LocalOrganization> localOrg_;
    std::shared_ptr<SyncServiceProtocol> syncService_;
    // The run's ordered stores; made with the service.
    std::shared_ptr<TqSerialQueue> writer_;
    // Message batches queued on the writer and not yet stored (mutex_).
    int queuedBatches_ = 0;
    // The next batch's request, held while the writer is full (mutex_).
    std::function<void()> nextBatch_;
    Callback cb_;
    // Written by createSyncData before the service starts; read-only after.
    LocalSyncTime localSyncTime_;
    std::atomic<bool> storeFailed_{false};
    // A message or group batch of this run was not stored: the series'
    // time must stay where it was.
    std::atomic<bool> userMsgBatchFailed_{false};
    std::atomic<bool> groupBatchFailed_{false};
    // Held by whatever uses the stores; stop() closes it.
    TqUseGate storeGate_;
};
