#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "TqProtocol/Base/TqService.h"
#include "TqProtocol/SyncService/LocalSyncTime.h"
#include "TqProtocol/SyncService/SyncServiceProtocol.h"

class SyncResponse;
class TqAccountServiceProtocol;
class TqServiceManager;
class TqContactServiceProtocol;
class TqGroupServiceProtocol;
class TqOrgServiceProtocol;
class TqOrganization;
class TqResNetMgrProtocol;
class TqServiceManagerDelegate;
class TqUserMsgServiceProtocol;

// One synchronisation run of one organisation. It sends the sync-state
// request together with the first message batch and the structure query,
// then requests every item the answer marks as changed (groups in batches,
// the top dialogs only after both batch sequences), asks the open-API
// server for the trusted pages and the workbench list, hands every answer
// to its delegate and tells it once, when every request of the run has
// been answered, with the first failure's state code.
//
// The run's bookkeeping is a list of open tasks: a task is entered before
// its request goes out and leaves when its answer has been handed on, so
// the list can only empty once. Answers arrive on the protocol-response
// queue, concurrently; the delegate is never called under the lock. A
// service serves one run: the service manager makes a new one per run, and
// pending requests keep it alive until they are answered.
class TqSyncService final : public TqService,
                            public SyncServiceProtocol,
                            public std::enable_shared_from_this<TqSyncService> {
public:
    static constexpr std::string_view getName() { return "SyncService"; }
    std::string_view serviceName() const override { return getName(); }

    // What a run reaches besides the hub and the pool.
    struct Neighbours {
        std::shared_ptr<TqAccountServiceProtocol> account;
        std::shared_ptr<TqUserMsgServiceProtocol> userMsg;
        std::shared_ptr<TqOrgServiceProtocol> org;
        std::shared_ptr<TqContactServiceProtocol> contact;
        std::shared_ptr<TqGroupServiceProtocol> group;
        // The domain's file-transfer manager (its HTTP client); null while none.
        std::function<std::shared_ptr<TqResNetMgrProtocol>(const std::string& domain)> resNetMgr;
        // The business layer's answers (login mobile, update edition); null while none.
        std::function<std::shared_ptr<TqServiceManagerDelegate>()> managerDelegate;
    };

    // Task names, as the log shows them.
    static constexpr std::string_view kTaskStartSync = "StartSync";
    static constexpr std::string_view kTaskUserMessage = "SyncUserMessage";
    static constexpr std::string_view kTaskGroup = "SyncGroup";
    static constexpr std::string_view kTaskTopDialog = "SyncTopDialog";
    static constexpr std::string_view kTaskSelfCard = "SyncSelfcard";
    static constexpr std::string_view kTaskContact = "SyncContact";
    static constexpr std::string_view kTaskContactInvitation = "SyncContactInvitation";
    static constexpr std::string_view kTaskPermDialog = "SyncPermDialog";
    static constexpr std::string_view kTaskBeenReadDialog = "SyncBeenReadDialog";
    static constexpr std::string_view kTaskOrgConfig = "SyncOrgConfig";
    static constexpr std::string_view kTaskOrgModifiedStruct = "queryOrgModifiedStruct";
    static constexpr std::string_view kTaskOrgDefaultData = "queryOrgDefaultData";
    static constexpr std::string_view kTaskUpdatePackage = "queryUpdatePackage";
    static constexpr std::string_view kTaskJsVerifyInfo = "queryJsVerifyInfo";
    static constexpr std::string_view kTaskWorkBenchList = "queryWorkBenchList";

    TqSyncService(std::shared_ptr<TqServiceTransport> transport, Neighbours neighbours);
    ~TqSyncService() override;

    // Makes the manager's createSyncService() answer a new run over the
    // services registered with it at that moment.
    static void registerWith(TqServiceManager& manager);

    bool startSync(const LocalSyncTime& syncTime, const std::string& domain) override;
    bool startNotifyBatchSync(const LocalSyncTime& syncTime, const std::string& domain,
                              const TqPtclNotifyBatchSync& batchSync) override;

    std::int32_t userMsgBatchSize() const override { return userMsgBatchSize_; }
    void setUserMsgBatchSize(std::int32_t size) override { userMsgBatchSize_ = size; }
    std::int32_t groupBatchSize() const override { return groupBatchSize_; }
    void setGroupBatchSize(std::int32_t size) override { groupBatchSize_ = size; }

    std::shared_ptr<SyncNotificationProtocol> delegate() const override;
    void setDelegate(std::weak_ptr<SyncNotificationProtocol> delegate) override;

    // The open tasks, in the order they were entered.
    std::vector<std::string> taskList() const;
    // The run's state code so far: its first failure's.
    std::int32_t stateCode() const;

private:
    using DelegateItem = void (SyncNotificationProtocol::*)(std::shared_ptr<TqRespDataBase>);
    using DelegateWebItem =
        void (SyncNotificationProtocol::*)(std::shared_ptr<const nlohmann::ordered_json>);

    // Takes the run's profile; false (after the end report -1) without one,
    // or when this service has run already.
    std::shared_ptr<TqOrganization> beginRun(const LocalSyncTime& syncTime,
                                             const std::string& domain, const char* operation);

    void onSyncResponse(const std::shared_ptr<SyncResponse>& response);

    // Batch sequences; their task is entered by the caller and stays across
    // batches.
    void syncUserMessage(std::uint64_t lastSynchTime, std::int32_t batchSize,
                         std::uint64_t beginTime, std::uint64_t maxId);
    void onUserMessageBatch(std::uint64_t lastSynchTime, std::int32_t batchSize,
                            std::shared_ptr<TqRespSyncUserMessageBase> response);
    void syncGroup(std::uint64_t lastSynchTime, std::int32_t batchSize, std::uint64_t beginTime,
                   std::uint64_t maxId);
    void onGroupBatch(std::uint64_t lastSynchTime, std::int32_t batchSize,
                      std::shared_ptr<TqRespSyncGroupBase> response);

    // Single items: each enters its task and sends its request.
    void querySelfCard(const std::shared_ptr<TqOrganization>& org);
    void queryTopContact();
    void queryContactInvitationList();
    void queryPermanentDialog();
    void queryReadedDialog();
    void queryOrgConfig();
    void queryUpdatePackage();
    // The structure query; its task is entered by the caller.
    void requestOrgStruct();
    void queryJsVerifyInfo(const std::shared_ptr<TqOrganization>& org);
    void queryWorkBenchList(const std::shared_ptr<TqOrganization>& org);
    void queryWebList(const std::shared_ptr<TqOrganization>& org, std::string_view task,
                      std::string_view path, DelegateWebItem method);

    // Top dialogs wait for both batch sequences.
    void syncTopDialog();
    bool canSyncTopDialog();

    // The answer of a single item: state, delegate, end of its task.
    TqRespCallback<TqRespDataBase> itemAnswer(std::string_view task, DelegateItem method);
    // A neighbour that is not there answers like a request without route.
    template <class Response>
    void answerMissing(std::string_view service, const TqRespCallback<Response>& cb) const;

    void pushTask(std::string_view name);
    void popupAndCheckFinish(std::string_view name);
    void setNeedSyncTopDialog(bool need);
    void setStateCode(std::int32_t code);

    Neighbours neighbours_;
    std::atomic<std::int32_t> userMsgBatchSize_{500};
    std::atomic<std::int32_t> groupBatchSize_{50};

    mutable std::mutex mutex_;
    std::weak_ptr<SyncNotificationProtocol> delegate_;
    // Fixed when the run starts.
    LocalSyncTime syncTime_;
    std::string domain_;
    std::shared_ptr<TqOrganization> organization_;
    // The run's bookkeeping.
    std::vector<std::string> taskList_;
    std::int32_t stateCode_ = 0;
    bool needSyncTopDialog_ = false;
    bool started_ = false;
    bool ended_ = false;
};
