/*
 * Runs one synchronisation of an organisation: it asks neighbouring services for the items, hands
 * their answers to the delegate and reports the end once. A start records the run and opens its
 * first tasks; the sync-state answer then opens more for the changed items. Open tasks are kept by
 * name in taskList_, guarded by mutex_ together with the state code and the flags. A task must be
 * entered before its request goes out and closed after the delegate has the answer, because an
 * empty list ends the run. Top dialogs wait until no message or group sequence is open.
 */
#include "TqProtocol/SyncService/TqSyncService.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "TqProtocol/Account/TqAccountServiceProtocol.h"
#include "TqProtocol/Base/TqContactServiceProtocol.h"
#include "TqProtocol/Base/TqGroupServiceProtocol.h"
#include "TqProtocol/Base/TqOrgServiceProtocol.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqPtclNotifyBatchSync.h"
#include "TqProtocol/Base/TqResNetMgrProtocol.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Base/TqServiceManagerDelegate.h"
#include "TqProtocol/Base/TqUserMsgServiceProtocol.h"
#include "TqProtocol/SyncService/SyncRequestPkg.h"
#include "TqProtocol/SyncService/SyncResponse.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/URLHelper.h"

namespace {

constexpr std::string_view kJsVerifyInfoPath = "/jsv/getTrustJsUrl?";
constexpr std::string_view kWorkBenchListPath = "/lop-client/workbenchAppList?";

// How a group answer says where its sequence ends.
constexpr std::int32_t kGroupEndBySize = 0;
constexpr std::int32_t kGroupEndByServer = 1;

// Fewer commands than asked for; a batch size below 1 never ends a sequence
// by size.
bool fewerThan(std::size_t count, std::int32_t batchSize) {
    // The sign is tested before the cast: -1 as size_t would be a huge number and end the sequence
    // at once. With a size of 50, 49 commands end it and 50 do not.
    return batchSize > 0 && count < static_cast<std::size_t>(batchSize);
}

}  // namespace

TqSyncService::TqSyncService(std::shared_ptr<TqServiceTransport> transport, Neighbours neighbours)
    : TqService(std::move(transport)), neighbours_(std::move(neighbours)) {}

TqSyncService::~TqSyncService() = default;

void TqSyncService::registerWith(TqServiceManager& manager) {
    // A factory rather than a shared instance, because beginRun refuses a second start and so each
    // run needs a new service. The neighbours may be null and are tested before each use; the two
    // lookups are kept as functions and called only when a request needs them.
    manager.setSyncServiceFactory([](TqServiceManager& services) {
        Neighbours neighbours;
        neighbours.account = services.getAccountServiceProtocol();
        neighbours.userMsg = services.getUserMsgServiceProtocol();
        neighbours.org = services.getOrgServiceProtocol();
        neighbours.contact = services.getContactServiceProtocol();
        neighbours.group = services.getGroupServiceProtocol();
        neighbours.resNetMgr = services.resNetMgrLookup();
        neighbours.managerDelegate = services.delegateLookup();
        return std::make_shared<TqSyncService>(services.transport(), std::move(neighbours));
    });
}

std::shared_ptr<SyncNotificationProtocol> TqSyncService::delegate() const {
    std::lock_guard lock(mutex_);
    // Gives a strong reference, so the receiver lives through the caller's use of it, or null once
    // it is gone; the run then goes on without it.
    return delegate_.lock();
}

void TqSyncService::setDelegate(std::weak_ptr<SyncNotificationProtocol> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

std::vector<std::string> TqSyncService::taskList() const {
    std::lock_guard lock(mutex_);
    return taskList_;
}

std::int32_t TqSyncService::stateCode() const {
    std::lock_guard lock(mutex_);
    return stateCode_;
}

// --- Starting a run -------------------------------------------------------

std::shared_ptr<TqOrganization> TqSyncService::beginRun(const LocalSyncTime& syncTime,
                                                        const std::string& domain,
                                                        const char* operation) {
    auto organization = transport()->findOrganization(domain);
    {
        std::lock_guard lock(mutex_);
        if (started_) {
            // A second run would share the first one's bookkeeping.
            TQLOG_ERROR("%s: sync service already used, domain:%s", operation, domain.c_str());
            return nullptr;
        }
        // Set even when no route is found: a failed start uses the service up as well.
        started_ = true;
        if (!organization) {
            TQLOG_ERROR("%s route empty:%s", operation, domain.c_str());
            stateCode_ = -1;
            // Marks the end as told, since onEndSync(-1) is called below and popupAndCheckFinish
            // must not call it again.
            ended_ = true;
        } else {
            syncTime_ = syncTime;
            domain_ = domain;
            organization_ = organization;
        }
    }
    if (!organization) {
        if (auto receiver = delegate()) {
            receiver->onEndSync(-1);
        }
        return nullptr;
    }
    // This task keeps the run open while the first requests are made; without it, an early answer
    // could empty the list before the other tasks are entered. It is closed at the end of
    // onSyncResponse or of startNotifyBatchSync.
    pushTask(kTaskStartSync);
    if (auto receiver = delegate()) {
        receiver->onStartSync();
    }
    return organization;
}

bool TqSyncService::startSync(const LocalSyncTime& syncTime, const std::string& domain) {
    auto organization = beginRun(syncTime, domain, "startSync");
    if (!organization) {
        return false;
    }
    TQLOG_INFO("startSync domain:%s", domain.c_str());
    // Every task of the first wave is entered before any request goes out:
    // an early answer must not find the list empty and end the run.
    pushTask(kTaskUserMessage);
    pushTask(syncTime.orgModifiedStructTime != 0 ? kTaskOrgModifiedStruct : kTaskOrgDefaultData);

    auto package = std::make_shared<SyncRequestPkg>();
    package->localSyncTime = syncTime;
    // The callback holds the service through self, so the service lives until the answer comes
    // even if its owner lets go of it.
    send<SyncResponse>(std::move(package), organization,
                       [self = shared_from_this()](std::shared_ptr<SyncResponse> response) {
                           self->onSyncResponse(response);
                       });
    syncUserMessage(syncTime.message, userMsgBatchSize(), syncTime.msgStepBeginTime,
                    syncTime.msgStepMaxId);
    requestOrgStruct();
    return true;
}

bool TqSyncService::startNotifyBatchSync(const LocalSyncTime& syncTime, const std::string& domain,
                                         const TqPtclNotifyBatchSync& batchSync) {
    auto organization = beginRun(syncTime, domain, "startNotifyBatchSync");
    if (!organization) {
        return false;
    }
    TQLOG_INFO("startNotifyBatchSync domain:%s, type:%d", domain.c_str(), batchSync.synchType);
    switch (batchSync.synchType) {
        case 1:
            queryTopContact();
            break;
        case 3:
            pushTask(kTaskUserMessage);
            syncUserMessage(syncTime.message, userMsgBatchSize(), syncTime.msgStepBeginTime,
                            syncTime.msgStepMaxId);
            break;
        case 4:
        case 5:
            querySelfCard(organization);
            break;
        case 6:
            pushTask(kTaskGroup);
            syncGroup(syncTime.qun, groupBatchSize(), syncTime.qunStepBeginTime,
                      syncTime.qunStepMaxId);
            break;
        case 7:
            setNeedSyncTopDialog(true);
            syncTopDialog();
            break;
        case 8:
            queryContactInvitationList();
            break;
        case 9:
        case 3003:
            // No item is asked for: closing the start task below leaves the list empty and ends
            // the run before this call returns.
            break;
        default:
            TQLOG_ERROR("notify sync type is:%d", batchSync.synchType);
            break;
    }
    // Closed only after the switch, so an answer given on this thread cannot end the run while the
    // case is still at work.
    popupAndCheckFinish(kTaskStartSync);
    return true;
}

void TqSyncService::onSyncResponse(const std::shared_ptr<SyncResponse>& response) {
    setStateCode(response->stateCode);
    if (response->stateCode == tq::kStateSuccess) {
        std::shared_ptr<TqOrganization> organization;
        LocalSyncTime syncTime;
        {
            // Copies are taken so that the queries below run without the lock; pushTask takes
            // mutex_ itself.
            std::lock_guard lock(mutex_);
            organization = organization_;
            syncTime = syncTime_;
        }
        if (response->shouldSyncSelfcard()) {
            querySelfCard(organization);
        }
        if (response->shouldSyncContact()) {
            queryTopContact();
        }
        if (response->shouldSyncGroup()) {
            // Entered before the top dialogs are looked at below: an open group task is what makes
            // them wait for the group sequence.
            pushTask(kTaskGroup);
            syncGroup(syncTime.qun, groupBatchSize(), syncTime.qunStepBeginTime,
                      syncTime.qunStepMaxId);
        }
        if (response->shouldSyncTopDialog()) {
            // The flag stays set while a message or group sequence is open; the end of that
            // sequence then calls syncTopDialog again.
            setNeedSyncTopDialog(true);
            syncTopDialog();
        }
        if (response->shouldSyncPermDialog()) {
            queryPermanentDialog();
        }
        if (response->shouldSyncBeenReadDialog()) {
            queryReadedDialog();
        }
        if (response->shouldSyncOrgConfig()) {
            queryOrgConfig();
        }
        if (response->shouldSyncUpdatePackage()) {
            queryUpdatePackage();
        }
        if (response->shouldSyncContactInvitation()) {
            queryContactInvitationList();
        }
        // Asked for whatever the answer says; notices are not synchronised.
        queryJsVerifyInfo(organization);
        queryWorkBenchList(organization);
    } else {
        // A failed answer asks for no items; the message sequence and the structure query already
        // sent go on.
        TQLOG_WARN("sync state failed:%d, domain:%s", response->stateCode, domain_.c_str());
    }
    popupAndCheckFinish(kTaskStartSync);
}

// --- Batches --------------------------------------------------------------

void TqSyncService::syncUserMessage(std::uint64_t lastSynchTime, std::int32_t batchSize,
                                    std::uint64_t beginTime, std::uint64_t maxId) {
    // lastSynchTime stays the same through the whole sequence; beginTime and maxId move on from
    // batch to batch.
    TqRespCallback<TqRespSyncUserMessageBase> cb =
        [self = shared_from_this(), lastSynchTime,
         batchSize](std::shared_ptr<TqRespSyncUserMessageBase> response) {
            self->onUserMessageBatch(lastSynchTime, batchSize, std::move(response));
        };
    if (!neighbours_.userMsg) {
        answerMissing(TqUserMsgServiceProtocol::kServiceName, cb);
        return;
    }
    neighbours_.userMsg->querySyncUserMessage(lastSynchTime, batchSize, beginTime, maxId, domain_,
                                              std::move(cb));
}

void TqSyncService::onUserMessageBatch(std::uint64_t lastSynchTime, std::int32_t batchSize,
                                       std::shared_ptr<TqRespSyncUserMessageBase> response) {
    if (!response) {
        response = TqRespDataBase::createResp<TqRespSyncUserMessageBase>(tq::kStateNotParsed,
                                                                         std::nullopt);
    }
    setStateCode(response->stateCode);
    // With a batch size of 100, an answer of 100 commands and a nonzero lastSynchTimeServer leads
    // to another batch; 99 commands, or a time of 0, end the sequence. When the messages run out
    // at exactly 100, one more batch with no commands can be needed to close it.
    const bool last = fewerThan(response->synchUserMessageCmdCount(), batchSize) ||
                      response->lastSynchTimeServer == 0;
    std::uint64_t maxId = 0;
    auto receiver = delegate();
    if (receiver) {
        maxId = receiver->onSyncUserMsg(response, last);
    }
    // A failure stops the sequence even when `last` is false. The task is closed before
    // syncTopDialog, which would otherwise still find it open; if top dialogs are wanted,
    // needSyncTopDialog_ keeps popupAndCheckFinish from ending the run in between.
    if (last || response->stateCode != tq::kStateSuccess) {
        popupAndCheckFinish(kTaskUserMessage);
        syncTopDialog();
        return;
    }
    auto next = [self = shared_from_this(), lastSynchTime, batchSize,
                 beginTime = response->serverSynchTime,
                 maxId] { self->syncUserMessage(lastSynchTime, batchSize, beginTime, maxId); };
    if (receiver) {
        // Until the delegate runs `next`, the message task stays open and so does the run; `next`
        // holds the service and keeps it alive meanwhile.
        receiver->whenReadyForNextUserMsgBatch(std::move(next));
    } else {
        next();
    }
}

void TqSyncService::syncGroup(std::uint64_t lastSynchTime, std::int32_t batchSize,
                              std::uint64_t beginTime, std::uint64_t maxId) {
    TqRespCallback<TqRespSyncGroupBase> cb = [self = shared_from_this(), lastSynchTime, batchSize](
                                                 std::shared_ptr<TqRespSyncGroupBase> response) {
        self->onGroupBatch(lastSynchTime, batchSize, std::move(response));
    };
    if (!neighbours_.group) {
        answerMissing(TqGroupServiceProtocol::kServiceName, cb);
        return;
    }
    neighbours_.group->querySyncGroup(lastSynchTime, batchSize, beginTime, maxId, domain_,
                                      std::move(cb));
}

void TqSyncService::onGroupBatch(std::uint64_t lastSynchTime, std::int32_t batchSize,
                                 std::shared_ptr<TqRespSyncGroupBase> response) {
    if (!response) {
        response =
            TqRespDataBase::createResp<TqRespSyncGroupBase>(tq::kStateNotParsed, std::nullopt);
    }
    bool last = true;
    if (response->serverBatchSize == kGroupEndBySize) {
        last = fewerThan(response->synchQunCmdCount(), batchSize) ||
               response->lastSynchTimeServer == 0;
    } else if (response->serverBatchSize == kGroupEndByServer) {
        // The count has no say here: 3 groups where 100 were asked for, with synchComplete 0,
        // still lead to another batch.
        last = response->synchComplete == 1;
    } else if (response->stateCode == tq::kStateSuccess) {
        // An end rule this client does not know could never end the
        // sequence: end it here, as a failure the delegate stores nothing
        // of.
        TQLOG_ERROR("sync group batch size unknown:%d, domain:%s", response->serverBatchSize,
                    domain_.c_str());
        response->stateCode = tq::kStateNotParsed;
    }
    setStateCode(response->stateCode);
    std::uint64_t maxId = 0;
    if (auto receiver = delegate()) {
        maxId = receiver->onSyncGroup(response, last);
    }
    if (last || response->stateCode != tq::kStateSuccess) {
        popupAndCheckFinish(kTaskGroup);
        syncTopDialog();
        return;
    }
    // Asked for at once: group batches have no step like whenReadyForNextUserMsgBatch. The
    // server's time and the largest id the delegate answered, 0 without a delegate, say where the
    // next batch begins.
    syncGroup(lastSynchTime, batchSize, static_cast<std::uint64_t>(response->serverSynchTime),
              maxId);
}

// --- Single items ---------------------------------------------------------

TqRespCallback<TqRespDataBase> TqSyncService::itemAnswer(std::string_view task,
                                                         DelegateItem method) {
    // The order matters: the state is read before the response is moved away, and the task is
    // closed last, so onEndSync cannot come before the delegate has had this answer. Without a
    // delegate the answer is dropped and the task still closes. `task` is only a view, so its text
    // must outlive the callback.
    return [self = shared_from_this(), task, method](std::shared_ptr<TqRespDataBase> response) {
        if (!response) {
            response =
                TqRespDataBase::createResp<TqRespDataBase>(tq::kStateNotParsed, std::nullopt);
        }
        self->setStateCode(response->stateCode);
        if (auto receiver = self->delegate()) {
            ((*receiver).*method)(std::move(response));
        }
        self->popupAndCheckFinish(task);
    };
}

template <class Response>
void TqSyncService::answerMissing(std::string_view service,
                                  const TqRespCallback<Response>& cb) const {
    // Nothing would ever answer: the run would never end.
    TQLOG_ERROR("sync service missing:%.*s, domain:%s", static_cast<int>(service.size()),
                service.data(), domain_.c_str());
    // The callback runs here, on the calling thread, and takes the path of a failed answer: the
    // state is recorded, the delegate told and the task closed. The task therefore has to be
    // entered before this call.
    cb(TqRespDataBase::createResp<Response>(tq::kStateNetworkError, std::nullopt));
}

void TqSyncService::querySelfCard(const std::shared_ptr<TqOrganization>& org) {
    pushTask(kTaskSelfCard);
    auto cb = itemAnswer(kTaskSelfCard, &SyncNotificationProtocol::onSyncSelfCard);
    if (!neighbours_.org) {
        answerMissing(TqOrgServiceProtocol::kServiceName, cb);
        return;
    }
    neighbours_.org->queryOrgCard(org->session()->userUniId.value_or(""), domain_, std::move(cb));
}

void TqSyncService::queryTopContact() {
    pushTask(kTaskContact);
    // Built before the service is tested, because a missing service is answered through the same
    // callback.
    auto cb = itemAnswer(kTaskContact, &SyncNotificationProtocol::onSyncContactList);
    if (!neighbours_.contact) {
        answerMissing(TqContactServiceProtocol::kServiceName, cb);
        return;
    }
    neighbours_.contact->queryContactList(domain_, std::move(cb));
}

void TqSyncService::queryContactInvitationList() {
    pushTask(kTaskContactInvitation);
    auto cb =
        itemAnswer(kTaskContactInvitation, &SyncNotificationProtocol::onSyncContactInvitationList);
    if (!neighbours_.contact) {
        answerMissing(TqContactServiceProtocol::kServiceName, cb);
        return;
    }
    neighbours_.contact->queryContactInvitationList(domain_, std::move(cb));
}

void TqSyncService::queryPermanentDialog() {
    pushTask(kTaskPermDialog);
    auto cb = itemAnswer(kTaskPermDialog, &SyncNotificationProtocol::onSyncPermanentDialogIds);
    if (!neighbours_.userMsg) {
        answerMissing(TqUserMsgServiceProtocol::kServiceName, cb);
        return;
    }
    neighbours_.userMsg->queryPermanentDialogIdsOrg(domain_, std::move(cb));
}

void TqSyncService::queryReadedDialog() {
    pushTask(kTaskBeenReadDialog);
    auto cb = itemAnswer(kTaskBeenReadDialog, &SyncNotificationProtocol::onSyncDialogBeenRead);
    if (!neighbours_.userMsg) {
        answerMissing(TqUserMsgServiceProtocol::kServiceName, cb);
        return;
    }
    neighbours_.userMsg->queryDialogBeenReadOrg(domain_, std::move(cb));
}

void TqSyncService::queryOrgConfig() {
    pushTask(kTaskOrgConfig);
    auto cb = itemAnswer(kTaskOrgConfig, &SyncNotificationProtocol::onSyncOrgConfig);
    if (!neighbours_.org) {
        answerMissing(TqOrgServiceProtocol::kServiceName, cb);
        return;
    }
    neighbours_.org->queryOrgConfigWithOrg(domain_, std::move(cb));
}

void TqSyncService::requestOrgStruct() {
    // No task is entered here: startSync has done so already, by the same test on the same time.
    // The two tests must agree, or the answer would close a name that was never entered and the
    // run would stay open.
    const bool changesOnly = syncTime_.orgModifiedStructTime != 0;
    auto cb =
        changesOnly
            ? itemAnswer(kTaskOrgModifiedStruct, &SyncNotificationProtocol::onSyncOrgModifiedStruct)
            : itemAnswer(kTaskOrgDefaultData, &SyncNotificationProtocol::onSyncOrgDefaultData);
    if (!neighbours_.org) {
        answerMissing(TqOrgServiceProtocol::kServiceName, cb);
        return;
    }
    if (changesOnly) {
        neighbours_.org->queryModifiedStructWithServerTime(
            static_cast<std::int64_t>(syncTime_.orgModifiedStructTime), domain_, std::move(cb));
    } else {
        neighbours_.org->queryOrgDefaultDataWithOrg(domain_, std::move(cb));
    }
}

void TqSyncService::queryUpdatePackage() {
    pushTask(kTaskUpdatePackage);
    // Written out because itemAnswer only fits delegate methods that take a TqRespDataBase; the
    // steps and their order are the same.
    TqRespCallback<TqRespQueryUpdatePackage> cb =
        [self = shared_from_this()](std::shared_ptr<TqRespQueryUpdatePackage> response) {
            if (!response) {
                response = TqRespDataBase::createResp<TqRespQueryUpdatePackage>(tq::kStateNotParsed,
                                                                                std::nullopt);
            }
            self->setStateCode(response->stateCode);
            if (auto receiver = self->delegate()) {
                receiver->onSyncUpdatePackage(std::move(response));
            }
            self->popupAndCheckFinish(kTaskUpdatePackage);
        };
    if (!neighbours_.account) {
        answerMissing("TqReqAccount", cb);
        return;
    }
    // The lookup is made at each query; without a delegate the request goes out with an empty
    // mobile and edition 0.
    auto business = neighbours_.managerDelegate ? neighbours_.managerDelegate() : nullptr;
    const std::string mobile = business ? business->onGetLoginMobile() : std::string();
    const std::int32_t edition = business ? business->onGetUpdateEdition() : 0;
    neighbours_.account->queryUpdatePackageWithMobile(mobile, edition, domain_, std::move(cb));
}

void TqSyncService::queryJsVerifyInfo(const std::shared_ptr<TqOrganization>& org) {
    queryWebList(org, kTaskJsVerifyInfo, kJsVerifyInfoPath,
                 &SyncNotificationProtocol::onSyncJsVerifyInfo);
}

void TqSyncService::queryWorkBenchList(const std::shared_ptr<TqOrganization>& org) {
    queryWebList(org, kTaskWorkBenchList, kWorkBenchListPath,
                 &SyncNotificationProtocol::onSyncWorkBenchList);
}

void TqSyncService::queryWebList(const std::shared_ptr<TqOrganization>& org, std::string_view task,
                                 std::string_view path, DelegateWebItem method) {
    const auto baseUrl = org->info()->serverAttr.publicPlatformBaseUrl;
    if (!baseUrl || baseUrl->empty()) {
        // Without a base URL there is nothing to ask. The return comes before pushTask, so no task
        // is left open, and the delegate is not called for this list.
        return;
    }
    pushTask(task);
    TqResNetMgrProtocol::UrlResponse cb =
        [self = shared_from_this(), task, method](
            std::int32_t code, std::optional<std::string> desc,
            std::shared_ptr<const nlohmann::ordered_json> object) {
            if (code != tq::kStateSuccess) {
                TQLOG_WARN("sync %.*s failed:%d, %s", static_cast<int>(task.size()), task.data(),
                           code, desc.value_or("").c_str());
            }
            self->setStateCode(code);
            if (auto receiver = self->delegate()) {
                ((*receiver).*method)(std::move(object));
            }
            self->popupAndCheckFinish(task);
        };
    auto manager = neighbours_.resNetMgr ? neighbours_.resNetMgr(domain_) : nullptr;
    if (!manager) {
        TQLOG_ERROR("sync no transfer manager, domain:%s", domain_.c_str());
        // Called directly, as answerMissing does for the other services, so that the task entered
        // above is closed.
        cb(tq::kStateNetworkError, tq::kStateNetworkErrorText, nullptr);
        return;
    }
    TqQueryParams params;
    const auto url =
        URLHelper::TuqoraSecureUrl(params, *baseUrl + std::string(path), org->urlSigningInfo());
    manager->responseFromUrl(*url, std::move(cb));
}

// --- Top dialogs ----------------------------------------------------------

void TqSyncService::syncTopDialog() {
    // Tried from several places: the sync-state answer, a notification, and the end of a message
    // or group sequence. Whichever call finds nothing in the way sends the request;
    // canSyncTopDialog has then entered the task already.
    if (!canSyncTopDialog()) {
        return;
    }
    auto cb = itemAnswer(kTaskTopDialog, &SyncNotificationProtocol::onSyncTopDialog);
    if (!neighbours_.userMsg) {
        answerMissing(TqUserMsgServiceProtocol::kServiceName, cb);
        return;
    }
    neighbours_.userMsg->querySyncTopDialog(syncTime_.topDialog, domain_, std::move(cb));
}

// More than a test: a true result has entered the top-dialog task and cleared the flag, so the
// caller must send the request. Test and change share one lock, so when a message and a group
// sequence end together only one of them gets true. If the group is still open, the call at the
// end of the messages gets false and the one at the end of the groups gets true.
bool TqSyncService::canSyncTopDialog() {
    std::lock_guard lock(mutex_);
    const auto open = [this](std::string_view name) {
        return std::find(taskList_.begin(), taskList_.end(), name) != taskList_.end();
    };
    if (!needSyncTopDialog_ || open(kTaskUserMessage) || open(kTaskGroup)) {
        return false;
    }
    taskList_.emplace_back(kTaskTopDialog);
    needSyncTopDialog_ = false;
    return true;
}

// --- Bookkeeping ----------------------------------------------------------

void TqSyncService::pushTask(std::string_view name) {
    std::lock_guard lock(mutex_);
    taskList_.emplace_back(name);
}

void TqSyncService::popupAndCheckFinish(std::string_view name) {
    std::int32_t code = 0;
    {
        std::lock_guard lock(mutex_);
        // Removes every entry of the name, so two requests open under one name would both be
        // closed by the first answer; a name not in the list is no error.
        std::erase(taskList_, name);
        // A set flag means a top-dialog request is still to come: if the message task is the last
        // one open, closing it empties the list, yet the run goes on until that request has been
        // answered. ended_ makes onEndSync come only once.
        if (!taskList_.empty() || needSyncTopDialog_ || ended_) {
            return;
        }
        ended_ = true;
        code = stateCode_;
    }
    // delegate() takes mutex_ again and the receiver's own code runs here, so the block above has
    // released the lock.
    if (auto receiver = delegate()) {
        receiver->onEndSync(code);
    }
}

void TqSyncService::setNeedSyncTopDialog(bool need) {
    std::lock_guard lock(mutex_);
    // A set flag also holds back the end of the run, so a caller that sets it must call
    // syncTopDialog afterwards.
    needSyncTopDialog_ = need;
}

void TqSyncService::setStateCode(std::int32_t code) {
    std::lock_guard lock(mutex_);
    // The run reports its first failure: a later success must not hide it.
    if (stateCode_ == tq::kStateSuccess) {
        // Codes 0, 5, 0 and 7 in turn leave 5.
        stateCode_ = code;
    }
}
