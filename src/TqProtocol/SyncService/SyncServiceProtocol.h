#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

struct LocalSyncTime;
class TqPtclNotifyBatchSync;
class TqRespDataBase;
class TqRespQueryUpdatePackage;
class TqRespSyncGroupBase;
class TqRespSyncUserMessageBase;

// The receiver of one synchronisation run: the business layer's start-up
// synchronisation task. It gets every answer of the run (the item answers
// as objects of their operation's own response class, which it may cast
// to; the two web lists as decoded JSON, null when nothing came), stores
// each with the item's new time, and is told once when the run ends.
// Answers arrive on the protocol-response queue and may run at the same
// time as each other.
class SyncNotificationProtocol {
public:
    virtual ~SyncNotificationProtocol() = default;

    virtual void onStartSync() = 0;
    // A message batch; `finished` tells whether it was the last. Answers
    // the largest message server id of the batch (0 for none): the next
    // batch continues after it. The commands are the delegate's to take:
    // after the call the service reads only the answer's state and time.
    virtual std::uint64_t onSyncUserMsg(std::shared_ptr<TqRespSyncUserMessageBase> resp,
                                        bool finished) = 0;
    // Runs `next`, the request of the following message batch, once the
    // delegate can take another batch: at once unless it says otherwise. A
    // delegate that stores batches behind the network keeps `next` until
    // one is stored, so that no thread waits for the store.
    virtual void whenReadyForNextUserMsgBatch(std::function<void()> next) { next(); }
    // A group batch; answers the largest group id of the batch.
    virtual std::uint64_t onSyncGroup(std::shared_ptr<TqRespSyncGroupBase> resp, bool finished) = 0;
    virtual void onSyncSelfCard(std::shared_ptr<TqRespDataBase> resp) = 0;
    virtual void onSyncContactList(std::shared_ptr<TqRespDataBase> resp) = 0;
    virtual void onSyncTopDialog(std::shared_ptr<TqRespDataBase> resp) = 0;
    virtual void onSyncPermanentDialogIds(std::shared_ptr<TqRespDataBase> resp) = 0;
    virtual void onSyncDialogBeenRead(std::shared_ptr<TqRespDataBase> resp) = 0;
    virtual void onSyncOrgConfig(std::shared_ptr<TqRespDataBase> resp) = 0;
    virtual void onSyncOrgModifiedStruct(std::shared_ptr<TqRespDataBase> resp) = 0;
    virtual void onSyncOrgDefaultData(std::shared_ptr<TqRespDataBase> resp) = 0;
    virtual void onSyncUpdatePackage(std::shared_ptr<TqRespQueryUpdatePackage> resp) = 0;
    // Every request of the run has been answered; the first failure's state
    // code, 0 when nothing failed, -1 when the organisation had no route.
    virtual void onEndSync(std::int32_t stateCode) = 0;
    virtual void onSyncContactInvitationList(std::shared_ptr<TqRespDataBase> resp) = 0;
    virtual void onSyncJsVerifyInfo(std::shared_ptr<const nlohmann::ordered_json> object) = 0;
    virtual void onSyncWorkBenchList(std::shared_ptr<const nlohmann::ordered_json> object) = 0;
};

// One synchronisation run of one organisation, as the business layer
// drives it: set the batch sizes and the delegate, then start once. A
// start returns false, after onEndSync(-1), when the organisation has no
// route.
class SyncServiceProtocol {
public:
    virtual ~SyncServiceProtocol() = default;

    // A full run: the sync-state request, the messages and the
    // organisation structure at once, then each item the server reports
    // as changed.
    virtual bool startSync(const LocalSyncTime& syncTime, const std::string& domain) = 0;
    // A run for the one item a batch-sync notification names.
    virtual bool startNotifyBatchSync(const LocalSyncTime& syncTime, const std::string& domain,
                                      const TqPtclNotifyBatchSync& batchSync) = 0;

    virtual std::int32_t userMsgBatchSize() const = 0;
    virtual void setUserMsgBatchSize(std::int32_t size) = 0;
    virtual std::int32_t groupBatchSize() const = 0;
    virtual void setGroupBatchSize(std::int32_t size) = 0;

    // Held weakly; fetched at each use.
    virtual std::shared_ptr<SyncNotificationProtocol> delegate() const = 0;
    virtual void setDelegate(std::weak_ptr<SyncNotificationProtocol> delegate) = 0;
};
