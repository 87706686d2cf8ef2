/*
 * Runs one synchronisation of an organisation's local store with its server. A start keeps the
 * callback and the organisation; the service queue then reads the stored times and makes the
 * service, which answers through the onSync handlers. Message batches, read positions, pinned
 * conversations and the end report pass through inOrder to one serial writer, in the order they
 * came; the other storing handlers write on the thread that called them. storeGate_ keeps stores
 * out after stop(). storeFailed() marks the run, so that an end code of 0 is reported as
 * kStoreFailed, and cb_ is taken out under the lock, so the end is heard once.
 */
#include "Business/ClientServerSyncTask.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "Business/Group/TqGroupStore.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqDataManager.h"
#include "Business/Organization/TqJsVerifyManager.h"
#include "Business/Organization/TqOrgBus.h"
#include "Business/TqBuzEvents.h"
#include "Platform/TqExecutor.h"
#include "TqDB/Base/TqDBSettings.h"
#include "TqDB/Contact/TqDBContact.h"
#include "TqDB/Conversation/TqDBConversation.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "TqDB/Org/TqDBOrg.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqProtocol/Account/TqAccountResponses.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqPtclNotifyBatchSync.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Contact/TqContactResponses.h"
#include "TqProtocol/Group/TqGroupResponses.h"
#include "TqProtocol/Org/TqOrgResponses.h"
#include "TqProtocol/UserMessage/TqUserMessageResponses.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqNotification.h"
#include "TqProtocol/Util/TqQueue.h"

namespace {

// Every started run, weakly (stopRunsOver).
std::mutex g_runsMutex;
// Held weakly so that the list keeps no ended task alive; start() drops the expired entries
// whenever it adds one. Guarded by g_runsMutex.
std::vector<std::weak_ptr<ClientServerSyncTask>> g_runs;

// A failing or missing answer is logged with the handler's prefix; true
// when there is nothing to store.
bool failed(const TqRespDataBase* resp, const char* prefix, const std::string& domain) {
    if (!resp) {
        TQLOG_ERROR("%s:%s, no answer", prefix, domain.c_str());
        return true;
    }
    if (resp->stateCode != 0) {
        TQLOG_ERROR("%s:%s, code:%d, desc:%s", prefix, domain.c_str(), resp->stateCode,
                    resp->stateDesc.value_or("").c_str());
        return true;
    }
    return false;
}

// The answer as the handler's class, or null (logged) when it failed or is
// of another class.
template <class Response, class Base>
std::shared_ptr<Response> accepted(const std::shared_ptr<Base>& base, const char* prefix,
                                   const std::string& domain) {
    // When the cast gives nothing, the base answer is examined instead: a failed answer of a
    // plainer class is still logged with its own code and description rather than as missing.
    auto resp = std::dynamic_pointer_cast<Response>(base);
    return failed(resp ? resp.get() : base.get(), prefix, domain) ? nullptr : resp;
}

// Negative times become 0. A plain cast would turn -1 into 18446744073709551615, a time later than
// any real one.
std::uint64_t unsignedTime(std::int64_t time) {
    return time > 0 ? static_cast<std::uint64_t>(time) : 0;
}

// A URL the web bridge may trust: http or https, a host, nothing that a
// browser would read differently (blanks, control characters).
bool wellFormedPageUrl(const std::string& url) {
    std::string lower(url.size(), '\0');
    std::transform(url.begin(), url.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::size_t hostStart = 0;
    if (lower.rfind("https://", 0) == 0) {
        // The length of the prefix, 8 here and 7 below. Lowering keeps every character in its
        // place, so the offset found in the copy is valid in the original text.
        hostStart = 8;
    } else if (lower.rfind("http://", 0) == 0) {
        hostStart = 7;
    } else {
        return false;
    }
    // Refuses everything up to and including the blank, the delete character and the backslash,
    // anywhere in the URL. Browsers treat a backslash like a slash here, so the host they open
    // could differ from the one cut out below.
    if (std::any_of(url.begin(), url.end(),
                    [](unsigned char c) { return c <= 0x20 || c == 0x7f || c == '\\'; })) {
        return false;
    }
    const auto hostEnd = url.find_first_of("/?#", hostStart);
    const auto host = url.substr(
        hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
    return !host.empty() && host.find('@') == std::string::npos && host.front() != ':';
}

// The names of one of the two web lists.
struct WebList {
    const char* badAnswer;
    const char* error;
    const char* listKey;
    const char* count;
    const char* dropped;
};
constexpr WebList kJsVerify{"onSyncJsVerifyInfo reason:%s",
                            "onSyncJsVerifyInfo:%s, code:%d, desc:%s", "trustJsUrl",
                            "JsVerify sync:%zu, domain:%s", "onSyncJsVerifyInfo dic:%s"};
constexpr WebList kWorkBench{"WorkBenchAppList reason:%s",
                             "onSyncWorkBenchList:%s, code:%d, desc:%s", "result",
                             "WorkBench sync:%zu, domain:%s", "onSyncWorkBenchList dic:%s"};

// The web answer's list as a map by key field; nothing when the answer is
// bad or reports an error.
template <class Model>
std::optional<std::map<std::string, Model>> webListMap(
    const std::shared_ptr<const nlohmann::ordered_json>& object, const WebList& names,
    const std::string& domain, std::optional<std::string> Model::*key,
    bool (*accept)(const Model&)) {
    // Nothing and an empty map mean different things to the callers. On nothing they return and
    // leave the receiver's list alone; an empty map is passed on as a list without entries.
    if (!object || !object->is_object()) {
        TQLOG_ERROR(names.badAnswer,
                    object ? tq::JSONRepresentation(*object).value_or("").c_str() : "null");
        return std::nullopt;
    }
    // The error code is accepted as a number or as text: 40001, 40001.0 and "40001" all give
    // 40001. A missing code, one of another type, or text that does not start with a number leaves
    // 0, which means no error.
    std::int64_t code = 0;
    if (auto it = object->find("errcode"); it != object->end()) {
        if (it->is_number_integer() || it->is_number_unsigned()) {
            code = it->get<std::int64_t>();
        } else if (it->is_number_float()) {
            code = static_cast<std::int64_t>(it->get<double>());
        } else if (it->is_string()) {
            code = std::atoll(it->get<std::string>().c_str());
        }
    }
    if (code != 0) {
        std::string message;
        if (auto it = object->find("errmsg"); it != object->end() && it->is_string()) {
            message = it->get<std::string>();
        }
        TQLOG_ERROR(names.error, domain.c_str(), static_cast<int>(code), message.c_str());
        return std::nullopt;
    }
    std::map<std::string, Model> map;
    const auto list = object->find(names.listKey);
    // A missing list, or a value that is not an array, counts as 0 entries and gives the empty
    // map, not a failure.
    const std::size_t count = list != object->end() && list->is_array() ? list->size() : 0;
    TQLOG_INFO(names.count, count, domain.c_str());
    if (count == 0) {
        return map;
    }
    for (const auto& element : *list) {
        // An element that is no object leaves the model unparsed and thus without a key, so the
        // check below drops it like any other incomplete entry.
        Model model;
        if (element.is_object()) {
            model.parseJsonData(element);
        }
        const auto& value = model.*key;
        // The order matters: accept may read the key field without checking it, because it is
        // called only once the key is known to be there and not empty. One bad entry is skipped,
        // the rest of the list still counts.
        if (!value || value->empty() || (accept && !accept(model))) {
            TQLOG_ERROR(names.dropped, tq::JSONRepresentation(element).value_or("").c_str());
            continue;
        }
        // The key is copied into the map before the assignment moves the model it belongs to. Of
        // two entries with the same key the later one stays.
        map[*value] = std::move(model);
    }
    return map;
}

// Needs a jsUrl that is set, which webListMap checks before it calls this.
bool acceptPage(const TqModelJSVerifyInfo& info) { return wellFormedPageUrl(*info.jsUrl); }

}  // namespace

ClientServerSyncTask::ClientServerSyncTask(Parts parts) : parts_(std::move(parts)) {}

ClientServerSyncTask::~ClientServerSyncTask() = default;

// Hands out a shared pointer of the caller's own, so the organisation stays alive while it is used
// even if setLocalOrg replaces it meanwhile.
std::shared_ptr<LocalOrganization> ClientServerSyncTask::localOrg() const {
    std::lock_guard lock(mutex_);
    return localOrg_;
}

void ClientServerSyncTask::setLocalOrg(std::shared_ptr<LocalOrganization> org) {
    std::lock_guard lock(mutex_);
    localOrg_ = std::move(org);
}

// True from the moment createSyncData has put the service in place. Neither stop() nor the end
// report clears the service, so this does not tell whether the run is still going.
bool ClientServerSyncTask::started() const {
    std::lock_guard lock(mutex_);
    return syncService_ != nullptr;
}

// Takes mutex_ through localOrg(), so it is called before locking, not under the lock. Without an
// organisation the name is empty.
std::string ClientServerSyncTask::domain() const {
    auto org = localOrg();
    return org ? org->domain() : std::string();
}

// Looked up anew at each call from the current organisation's domain. Callers check for null
// before they ask for a table.
std::shared_ptr<TqPlatform> ClientServerSyncTask::platform() const {
    return parts_.platMgr ? parts_.platMgr->platformWithDomain(domain()) : nullptr;
}

// Only logs and sets the flag; the run goes on with its other items. The flag takes effect in
// reportEnd, which is why one failed item is enough to change the code of the whole run.
void ClientServerSyncTask::storeFailed(const char* item) {
    TQLOG_ERROR("%s not stored, domain:%s", item, domain().c_str());
    storeFailed_.store(true);
}

// --- Starting and ending ----------------------------------------------------

void ClientServerSyncTask::startSync(std::shared_ptr<LocalOrganization> org, Callback cb) {
    start(Kind::kFull, std::move(org), nullptr, std::move(cb));
}

void ClientServerSyncTask::startNotifyBatchSync(std::shared_ptr<LocalOrganization> org,
                                                std::shared_ptr<TqPtclNotifyBatchSync> batchSync,
                                                Callback cb) {
    start(Kind::kBatch, std::move(org), std::move(batchSync), std::move(cb));
}

// Common path of both kinds of run. The callback and organisation are set on the calling thread,
// everything that needs the store or the service happens later on the service queue. The job holds
// the task strongly, so the caller may let go of it at once.
void ClientServerSyncTask::start(Kind kind, std::shared_ptr<LocalOrganization> org,
                                 std::shared_ptr<TqPtclNotifyBatchSync> batchSync, Callback cb) {
    {
        std::lock_guard lock(mutex_);
        // The service is made later on the service queue: the callback
        // marks the task as taken at once, so that two starts in a row
        // cannot both run.
        if (syncService_ || cb_) {
            // A second start is ignored and its callback is not called. A start that ended before
            // a service was made leaves both members empty, so the task can be started again.
            return;
        }
        cb_ = std::move(cb);
        localOrg_ = std::move(org);
    }
    {
        // Registered before the job is queued, so that stopRunsOver also finds a run whose service
        // does not exist yet.
        std::lock_guard lock(g_runsMutex);
        std::erase_if(g_runs, [](const auto& run) { return run.expired(); });
        g_runs.push_back(weak_from_this());
    }
    TqQueue::dispatchOnServiceQueue([self = shared_from_this(), kind,
                                     batchSync = std::move(batchSync)] {
        const auto use = self->storeGate_.enter();
        // stop() came before this job. It has already called the callback, so there is nothing
        // left to report.
        if (!use) {
            return;
        }
        auto org = self->localOrg();
        // If createSyncData fails there is no writer yet, and onEndSync then reports -1 right here
        // on the service queue through the direct branch of inOrder.
        if (!org || !self->createSyncData()) {
            self->onEndSync(-1);
            return;
        }
        std::shared_ptr<SyncServiceProtocol> service;
        {
            // Copied out so that the service is called without the lock: its answers come back
            // into methods that take mutex_ themselves.
            std::lock_guard lock(self->mutex_);
            service = self->syncService_;
        }
        if (kind == Kind::kFull) {
            auto profile = org->organization();
            (void)service->startSync(self->localSyncTime_, profile ? profile->domain() : "");
        } else if (batchSync) {
            (void)service->startNotifyBatchSync(self->localSyncTime_, org->domain(), *batchSync);
        } else {
            // A batch run without its batch has nothing to ask for. The writer exists by now, so
            // this report goes through it.
            self->onEndSync(-1);
        }
    });
}

// Prepares everything a run needs, and sets service and writer only when all of it is there; on
// false neither member has been touched. It must run before the service starts, since the handlers
// rely on the times and the writer.
bool ClientServerSyncTask::createSyncData() {
    auto db = platform();
    auto* settings = db ? db->dbWithClass<TqDBSettings>() : nullptr;
    if (!settings || !parts_.serviceManager) {
        TQLOG_ERROR("start sync without %s, domain:%s", settings ? "services" : "an open store",
                    domain().c_str());
        return false;
    }
    // The run works from this copy. A time stored halfway through does not change it, so a run
    // that began with message time 0 is treated as a first run to its end.
    LocalSyncTime time;
    time.contact = settings->syncContactTime();
    time.selfCard = settings->syncSelfCardTime();
    time.qun = settings->syncGroupTime();
    time.topDialog = settings->syncTopDialogTime();
    time.permDialog = settings->syncPermanentDialogIdsTime();
    time.beenReadDialog = settings->syncDialogBeenReadTime();
    time.orgConfig = settings->syncOrgConfigTime();
    time.updatePackage = settings->syncUpdatePackageTime();
    time.notice = settings->syncNoticeTime();
    time.message = settings->syncUserMsgTime();
    time.orgModifiedStructTime = settings->syncOrgModifiedStructTime();
    localSyncTime_ = time;

    auto service = parts_.serviceManager->createSyncService();
    if (!service) {
        TQLOG_ERROR("start sync without a synchronisation service, domain:%s", domain().c_str());
        return false;
    }
    service->setUserMsgBatchSize(kUserMsgBatchSize);
    service->setGroupBatchSize(kGroupBatchSize);
    // Given weakly because the task holds the service strongly; a strong reference back could keep
    // both alive for good.
    service->setDelegate(weak_from_this());
    // Built before the lock is taken, as domain() locks mutex_ as well.
    auto writer = std::make_shared<TqSerialQueue>("SyncStore." + domain());
    // Service and writer appear together under one lock, so whoever sees the service also finds
    // the writer.
    std::lock_guard lock(mutex_);
    syncService_ = std::move(service);
    writer_ = std::move(writer);
    return true;
}

// Ends the run early. Closing the gate comes first, so that queued writer jobs still run but find
// it closed and skip their work. If the run had already reported its end, the callback is gone and
// only the log line is left.
void ClientServerSyncTask::stop() {
    // The callback may hold the task last: it ends here, not under it.
    const auto keep = weak_from_this().lock();
    storeGate_.close();
    // Nothing of this run is coming any more.
    if (auto org = localOrg()) {
        // Released whatever the message time was, unlike in releaseConversationList(), which acts
        // only for a first run.
        org->releaseConversationList();
    }
    Callback cb;
    {
        std::lock_guard lock(mutex_);
        // Whoever exchanges the callback first, this or reportEnd, is the one to call it. It is
        // called after the lock is released, so it may use the task freely. A parked request for
        // the next batch is dropped with it.
        cb = std::exchange(cb_, nullptr);
        nextBatch_ = nullptr;
    }
    TQLOG_INFO("sync stopped domain:%s%s", domain().c_str(), cb ? "" : ", its end already heard");
    if (cb) {
        cb(kStoreFailed);
    }
}

void ClientServerSyncTask::stopRunsOver(const TqPlatMgr& platMgr) {
    std::vector<std::shared_ptr<ClientServerSyncTask>> runs;
    {
        // The runs are only collected under the lock and stopped after it. stop() calls back into
        // code that may start another run, and start() takes the same mutex, which a thread must
        // not lock twice. The strong references keep the tasks alive in between.
        std::lock_guard lock(g_runsMutex);
        for (const auto& run : g_runs) {
            // Runs are matched by the address of their platform manager, so those over another
            // manager go on.
            if (auto task = run.lock(); task && task->parts_.platMgr == &platMgr) {
                runs.push_back(std::move(task));
            }
        }
    }
    for (const auto& task : runs) {
        task->stop();
    }
}

void ClientServerSyncTask::onStartSync() { TQLOG_INFO("start sync domain:%s", domain().c_str()); }

// Called when the service has no more answers to give, or by start() with -1 when a run cannot
// begin.
void ClientServerSyncTask::onEndSync(std::int32_t stateCode) {
    // Behind every store the run queued: the report tells whether they held.
    inOrder([stateCode](ClientServerSyncTask& self) { self.reportEnd(stateCode); });
}

// Runs on the writer behind the queued stores, or directly when there is no writer. The
// conversation list is released before the callback, so that it is no longer held back when the
// end is heard.
void ClientServerSyncTask::reportEnd(std::int32_t stateCode) {
    releaseConversationList();
    Callback cb;
    {
        std::lock_guard lock(mutex_);
        cb = std::exchange(cb_, nullptr);
    }
    // Only a successful end is changed: with a failed store 0 becomes kStoreFailed, while a code
    // such as -1 is passed on as it is.
    if (stateCode == 0 && storeFailed_.load()) {
        stateCode = kStoreFailed;
    }
    // Read before the callback runs, so the closing log line names the organisation of this run
    // whatever the callback changes.
    const std::string name = domain();
    if (cb) {
        cb(stateCode);
    }
    TQLOG_INFO("end sync domain:%s, code:%d", name.c_str(), stateCode);
}

// May run twice in one run, after the last message batch and again at the end; the second covers
// runs whose last batch never reached the store.
void ClientServerSyncTask::releaseConversationList() {
    // Only a first run's: the times are fixed once the run started.
    if (localSyncTime_.message != 0) {
        return;
    }
    if (auto org = localOrg()) {
        org->releaseConversationList();
    }
}

// Runs work one piece at a time in the order of the calls. Every piece enters the gate just before
// it runs, not when it is queued, so work still waiting when stop() closes the gate is skipped.
void ClientServerSyncTask::inOrder(std::function<void(ClientServerSyncTask&)> work) {
    std::shared_ptr<TqSerialQueue> writer;
    {
        std::lock_guard lock(mutex_);
        writer = writer_;
    }
    // No service was set up, so there is no queued store to wait for and the work runs on the
    // calling thread.
    if (!writer) {
        if (const auto use = storeGate_.enter()) {
            work(*this);
        }
        return;
    }
    // The strong reference keeps the task, and with it the members the work uses, alive until the
    // job has run.
    writer->post([self = shared_from_this(), work = std::move(work)]() mutable {
        if (const auto use = self->storeGate_.enter()) {
            work(*self);
        }
        // This job may hold the task last, and the task owns the writer: a
        // queue cannot join its own thread, so the task is let go elsewhere.
        TqQueue::dispatchOnPtclRespQueue([self = std::move(self)] {});
    });
}

// Counts a message batch as waiting for the writer. On false there is no writer, the batch is
// stored directly, and the caller must not call releaseRoom for it.
bool ClientServerSyncTask::reserveRoom() {
    std::lock_guard lock(mutex_);
    if (!writer_) {
        return false;
    }
    ++queuedBatches_;
    return true;
}

// Counterpart of a reserveRoom that returned true. When the count falls from kQueuedBatches to one
// less, the parked request is taken out and called, on the writer's thread.
void ClientServerSyncTask::releaseRoom() {
    std::function<void()> next;
    {
        std::lock_guard lock(mutex_);
        --queuedBatches_;
        if (queuedBatches_ < kQueuedBatches) {
            next = std::exchange(nextBatch_, nullptr);
        }
    }
    // Called without the lock, because asking for a batch can lead back into methods that lock
    // mutex_.
    if (next) {
        next();
    }
}

// Keeps the memory held by unsaved batches bounded when the server answers faster than the store
// writes. Below the limit the next batch is asked for at once on the calling thread; at the limit
// the request is parked. There is one place for it, so a second parked request would replace the
// first.
void ClientServerSyncTask::whenReadyForNextUserMsgBatch(std::function<void()> next) {
    {
        std::lock_guard lock(mutex_);
        if (writer_ && queuedBatches_ >= kQueuedBatches) {
            // Asked for once a store has started (releaseRoom): no thread
            // waits meanwhile.
            nextBatch_ = std::move(next);
            return;
        }
    }
    next();
}

// --- Messages and groups ----------------------------------------------------

std::uint64_t ClientServerSyncTask::onSyncUserMsg(std::shared_ptr<TqRespSyncUserMessageBase> base,
                                                  bool finished) {
    // Sorts one batch into three lists and queues them for the writer. Returns the highest server
    // id seen, before anything is stored; 0 when the answer failed or brought nothing.
    const std::string name = domain();
    auto resp = accepted<TqRespSyncUserMessage>(base, "SyncUserMsg", name);
    if (!resp) {
        return 0;
    }
    auto& cmds = resp->synchUserMessageCmds;
    const auto& reads = resp->dialogBeenReadList;
    // A batch with read positions but no messages goes on: it queues three empty lists, and if it
    // is the last one it still moves the time and releases the conversation list.
    if (cmds.empty() && reads.empty()) {
        TQLOG_ERROR("SyncUserMsg count0:%s, code:%d, desc:%s", name.c_str(), resp->stateCode,
                    resp->stateDesc.value_or("").c_str());
        return 0;
    }
    // No message time was stored when the run began, so this is the whole history. It is all
    // marked as read, and the read positions are not needed.
    const bool firstSync = localSyncTime_.message == 0;
    std::map<std::string, std::uint64_t, std::less<>> readTo;
    // Maps each dialog to the last message read in it; if a dialog is named twice the later entry
    // counts. With position 120, message 118 is marked as read and message 121 keeps the state it
    // came with.
    if (!firstSync) {
        for (const auto& read : reads) {
            if (read.dialogId) {
                readTo[*read.dialogId] = read.lastReadMessageId;
            }
        }
    }
    std::vector<TqModelUserMessage> added;
    std::vector<TqModelUserMessage> changed;
    std::vector<TqModelUserMessage> removed;
    added.reserve(cmds.size());
    std::uint64_t maxId = 0;
    for (auto& cmd : cmds) {
        // The answer's messages are this handler's to take (the service
        // reads only its state and time after it).
        TqModelUserMessage message = std::move(cmd.userMsg);
        // A removal may lack its message, so its id comes from the command. An added message 40
        // and a removal of 55 give 55. Commands with an unknown action count here too, though they
        // are not stored.
        maxId = std::max(maxId, cmd.action == TqModelSyncUserMsgCmd::kRemoved ? cmd.serverRecId
                                                                              : message.serverId);
        if (firstSync) {
            message.beenRead = 1;
        } else if (auto it = readTo.find(message.dialogId.value_or(""));
                   it != readTo.end() && it->second >= message.serverId) {
            message.beenRead = 1;
        }
        switch (cmd.action) {
            case TqModelSyncUserMsgCmd::kAdded:
                added.push_back(std::move(message));
                break;
            case TqModelSyncUserMsgCmd::kChanged:
                changed.push_back(std::move(message));
                break;
            case TqModelSyncUserMsgCmd::kRemoved:
                // A removal may come without its message: it is named by the
                // command's own server id and record domain.
                message.serverId = cmd.serverRecId;
                message.recordDomain = cmd.recordDomain;
                removed.push_back(std::move(message));
                break;
            default:
                break;
        }
    }
    // Reserved before the job is queued, so that the batch is counted by the time the service asks
    // whether it may fetch another.
    const bool counted = reserveRoom();
    // The domain is captured now, so the rows go to the organisation the answer was for even if
    // the task's organisation changes before the job runs.
    inOrder([added = std::move(added), changed = std::move(changed), removed = std::move(removed),
             name, finished, time = resp->serverSynchTime, maxId,
             counted](ClientServerSyncTask& self) mutable {
        // Given back before the store begins, not after it, so the next batch can be fetched while
        // this one is being written.
        if (counted) {
            self.releaseRoom();
        }
        self.storeUserMessages(std::move(added), std::move(changed), std::move(removed), name,
                               finished, time, maxId);
    });
    return maxId;
}

void ClientServerSyncTask::storeUserMessages(std::vector<TqModelUserMessage> added,
                                             std::vector<TqModelUserMessage> changed,
                                             std::vector<TqModelUserMessage> removed,
                                             const std::string& name, bool finished,
                                             std::uint64_t serverSynchTime, std::uint64_t maxId) {
    // The time moves with the last batch's rows, and only when every batch
    // of the run was stored: a lost batch is asked for again next time.
    // Decided here, when the store runs: every earlier batch has run.
    const std::uint64_t time = finished && !userMsgBatchFailed_.load() ? serverSynchTime : 0;
    // Taken before the lists are moved away below, as the log line at the end needs their sizes.
    const std::size_t counts[] = {added.size(), changed.size(), removed.size()};
    bool stored = false;
    if (parts_.messageWriter.batch) {
        // The bus stores each list in a transaction of its own; the time
        // follows once all three committed.
        stored = parts_.messageWriter.batch(std::move(added), std::move(changed),
                                            std::move(removed), name);
        // Time 0 means that the stored time must stay: either more batches follow or an earlier
        // one was lost. The rows of this batch are kept all the same.
        if (stored && time != 0) {
            auto db = parts_.platMgr ? parts_.platMgr->platformWithDomain(name) : nullptr;
            auto* settings = db ? db->dbWithClass<TqDBSettings>() : nullptr;
            // The rows are already in the store, so the body is empty and only the time is
            // written. If that fails the batch counts as failed, and the run ends with
            // kStoreFailed.
            stored = settings &&
                     settings->storeWithTime(TqDBSettings::kUserMsg, time, [](TqDBConnection&) {});
        }
    } else {
        TQLOG_ERROR("SyncUserMsg without a message writer:%s", name.c_str());
    }
    if (!stored) {
        userMsgBatchFailed_.store(true);
        storeFailed("SyncUserMsg");
    }
    if (finished) {
        // Every batch of the run is in the store.
        releaseConversationList();
    }
    TQLOG_INFO(
        "SyncUserMsg add:%zu, update:%zu, remove:%zu, maxId:%llu, time:%llu, base:%llu, "
        "domain:%s, finished:%d",
        counts[0], counts[1], counts[2], static_cast<unsigned long long>(maxId),
        static_cast<unsigned long long>(serverSynchTime),
        static_cast<unsigned long long>(localSyncTime_.message), name.c_str(), finished ? 1 : 0);
}

std::uint64_t ClientServerSyncTask::onSyncGroup(std::shared_ptr<TqRespSyncGroupBase> base,
                                                bool finished) {
    // Held until the method returns, because the groups are written right here and not through
    // inOrder. Returns the highest group id of the answer, or 0 when it failed, was empty or came
    // after stop().
    const auto use = storeGate_.enter();
    if (!use) {
        return 0;
    }
    const std::string name = domain();
    auto resp = accepted<TqRespSyncGroup>(base, "SyncGroup", name);
    if (!resp) {
        return 0;
    }
    if (resp->synchQunCmds.empty()) {
        TQLOG_ERROR("SyncGroup count0:%s, code:%d, desc:%s", name.c_str(), resp->stateCode,
                    resp->stateDesc.value_or("").c_str());
        return 0;
    }
    std::vector<TqModelGroup> groups;
    std::vector<std::string> removed;
    std::uint64_t maxId = 0;
    for (const auto& cmd : resp->synchQunCmds) {
        // A copy, as a removal fills in the id and dialog below and the answer itself stays
        // unchanged.
        TqModelGroup group = cmd.qun;
        switch (cmd.action) {
            case TqModelSyncGroupCmd::kAdded:
            case TqModelSyncGroupCmd::kChanged:
                groups.push_back(group);
                break;
            case TqModelSyncGroupCmd::kRemoved:
                group.groupId = static_cast<std::int64_t>(cmd.serverRecId);
                // The dialog id is made from the group id and the record domain together. Without
                // the domain the dialog to remove cannot be named, so the removal is logged and
                // skipped.
                if (cmd.recordDomain && !cmd.recordDomain->empty()) {
                    group.recordDomain = cmd.recordDomain;
                    group.dialogId =
                        CoreUtils::dialogIdWithGroupId(cmd.serverRecId, *cmd.recordDomain);
                    removed.push_back(*group.dialogId);
                } else {
                    TQLOG_ERROR("SyncGroup delete:%s, qunId:%llu", name.c_str(),
                                static_cast<unsigned long long>(cmd.serverRecId));
                }
                break;
            default:
                break;
        }
        // Signed group ids are raised to at least 0 before the cast, as -1 would otherwise become
        // the largest possible id. Groups that are dropped below still count.
        maxId =
            std::max(maxId, static_cast<std::uint64_t>(std::max<std::int64_t>(group.groupId, 0)));
    }
    // Without a dialog id a group cannot be tied to its conversation. It is left out with a log
    // line, and this alone does not make the batch fail.
    std::erase_if(groups, [&](const TqModelGroup& group) {
        if (group.dialogId && !group.dialogId->empty()) {
            return false;
        }
        TQLOG_ERROR("SyncGroup group without dialog:%s, qunId:%lld", name.c_str(),
                    static_cast<long long>(group.groupId));
        return true;
    });
    const bool stored = writeGroups(groups, removed, name);
    if (!stored) {
        // Remembered for the rest of the run: a later batch that is stored well must not move the
        // group time past the one that was lost.
        groupBatchFailed_.store(true);
        storeFailed("SyncGroup");
    } else if (finished && !groupBatchFailed_.load()) {
        // The last batch moves the time in a step of its own, after the groups. If this step fails
        // the groups stay stored and the old time makes the next run fetch them again.
        auto db = platform();
        auto* settings = db ? db->dbWithClass<TqDBSettings>() : nullptr;
        if (!settings || !settings->storeWithTime(TqDBSettings::kGroup, resp->serverSynchTime,
                                                  [](TqDBConnection&) {})) {
            storeFailed("SyncGroup time");
        }
    }
    TQLOG_INFO("SyncGroup add:%zu, remove:%zu, maxId:%llu, time:%llu, domain:%s, finished:%d",
               groups.size(), removed.size(), static_cast<unsigned long long>(maxId),
               static_cast<unsigned long long>(resp->serverSynchTime), name.c_str(),
               finished ? 1 : 0);
    return maxId;
}

bool ClientServerSyncTask::writeGroups(const std::vector<TqModelGroup>& groups,
                                       const std::vector<std::string>& removed,
                                       const std::string& name) const {
    // A writer given in the parts takes the place of the group store completely; without one a
    // platform manager is needed, or the result is false.
    if (parts_.groupWriter) {
        return parts_.groupWriter(groups, removed, name);
    }
    return parts_.platMgr && storeGroups(*parts_.platMgr, localOrg(), groups, removed, name);
}

bool ClientServerSyncTask::storeGroups(TqPlatMgr& platMgr,
                                       const std::shared_ptr<LocalOrganization>& org,
                                       const std::vector<TqModelGroup>& groups,
                                       const std::vector<std::string>& removedDialogIds,
                                       const std::string& domain) {
    // The store asks for the user's id by domain; the answer is that of the given organisation
    // whatever domain is asked for, and nothing without one.
    TqGroupStore store(platMgr,
                       [org](const std::string&) { return org ? org->userUniId() : std::nullopt; });
    // Additions go first, so a group that is both changed and removed in one answer is removed
    // last. Both results are taken before they are combined, so a failed addition does not skip
    // the removals.
    const bool added = store.dealAddGroups(groups, domain);
    const bool removedAll = store.dealRemoveGroups(removedDialogIds, domain);
    return added && removedAll;
}

// --- Contacts ---------------------------------------------------------------

void ClientServerSyncTask::onSyncContactList(std::shared_ptr<TqRespDataBase> base) {
    // Entered before the answer is examined and held to the end, so the contacts are either
    // handled before stop() closes the gate or not at all.
    const auto use = storeGate_.enter();
    if (!use) {
        return;
    }
    const std::string name = domain();
    auto resp = accepted<TqRespQueryContactList>(base, "onSyncContactList", name);
    if (!resp) {
        return;
    }
    auto db = platform();
    auto* contacts = db ? db->dbWithClass<TqDBContact>() : nullptr;
    auto* settings = db ? db->dbWithClass<TqDBSettings>() : nullptr;
    // The answer is the complete list, not a set of changes. One without a list counts as empty
    // and replaces the stored contacts with none.
    const auto list = resp->contactList.value_or(std::vector<TqModelContact>{});
    if (!contacts || !settings ||
        !settings->storeWithTime(TqDBSettings::kContact, unsignedTime(resp->serverSynchTime),
                                 [&](TqDBConnection& conn) {
                                     // The body has no return value, so it reports a failure by
                                     // throwing; the list and its time are given to storeWithTime
                                     // as one piece of work.
                                     if (!contacts->replaceAllContacts(conn, list)) {
                                         throw std::runtime_error("contacts not replaced");
                                     }
                                 })) {
        storeFailed("onSyncContactList");
        return;
    }
    // Posted only after the store succeeded, so observers that read the database find the same
    // contacts.
    TqNotification::post(name, TqContactListEvent{list});
}

void ClientServerSyncTask::onSyncContactInvitationList(std::shared_ptr<TqRespDataBase> base) {
    const auto use = storeGate_.enter();
    if (!use) {
        return;
    }
    const std::string name = domain();
    auto resp =
        accepted<TqRespQueryContactInvitationList>(base, "onSyncContactInvitationList", name);
    if (!resp) {
        return;
    }
    auto db = platform();
    auto* contacts = db ? db->dbWithClass<TqDBContact>() : nullptr;
    auto* settings = db ? db->dbWithClass<TqDBSettings>() : nullptr;
    auto list = resp->invitationList.value_or(std::vector<TqModelContactInvitation>{});
    std::int64_t unread = 0;
    const bool stored =
        contacts && settings &&
        settings->storeWithTime(
            TqDBSettings::kContactInvitation, unsignedTime(resp->serverSynchTime),
            [&](TqDBConnection&) {
                // Set again inside the body, so that running it a second time would not add to an
                // earlier count.
                unread = 0;
                std::uint64_t lastRead = settings->invitationLastReadedTime();
                // The read time only moves forward. With 100 stored and 150 from the server, 150
                // is written and used below; with 100 stored and 80 from the server, 100 stays.
                if (unsignedTime(resp->lastReadTime) > lastRead) {
                    lastRead = unsignedTime(resp->lastReadTime);
                    settings->setInvitationLastReadedTime(lastRead);
                }
                // The answer holds the full list, so the old rows go first. A failure in either
                // step throws, and no event is posted.
                if (!contacts->removeAllInvitations()) {
                    throw std::runtime_error("invitations not removed");
                }
                for (auto& invitation : list) {
                    if (!contacts->addInvitation(invitation)) {
                        throw std::runtime_error("an invitation was not stored");
                    }
                    invitation.unBeenRead = 0;
                    // Unread means still at status 0 and changed by the other side after the last
                    // reading. With a last reading at 150, a change at 160 counts and one at 150
                    // does not. The flags go to the observers with the event, and their sum is its
                    // unread count.
                    if (invitation.status == 0 && invitation.modTimeByOpp > lastRead) {
                        invitation.unBeenRead = 1;
                        ++unread;
                    }
                }
            });
    if (!stored) {
        storeFailed("onSyncContactInvitationList");
        return;
    }
    TqNotification::post(name, TqContactInvitationListEvent{std::move(list), unread});
}

// --- Read positions ---------------------------------------------------------

void ClientServerSyncTask::onSyncDialogBeenRead(std::shared_ptr<TqRespDataBase> base) {
    const std::string name = domain();
    auto resp = accepted<TqRespQueryDialogBeenRead>(base, "onSyncDialogBeenRead", name);
    if (!resp) {
        return;
    }
    TQLOG_INFO("beenread sync:%zu, time:%llu, domain:%s", resp->dialogBeenReadList.size(),
               static_cast<unsigned long long>(resp->serverSynchTime), name.c_str());
    // An empty list marks nothing, and the stored read time is left as it was.
    if (resp->dialogBeenReadList.empty()) {
        return;
    }
    // Behind the run's queued batches: the rows they mark must be there.
    inOrder([resp = std::move(resp), name](ClientServerSyncTask& self) {
        self.storeDialogBeenRead(resp, name);
    });
}

void ClientServerSyncTask::storeDialogBeenRead(
    const std::shared_ptr<TqRespQueryDialogBeenRead>& resp, const std::string& name) {
    if (!parts_.messageWriter.reads) {
        TQLOG_ERROR("onSyncDialogBeenRead without a message writer:%s", name.c_str());
    }
    // A missing writer counts as a failed store, so the run ends with kStoreFailed and the time
    // below stays.
    const bool stored =
        parts_.messageWriter.reads && parts_.messageWriter.reads(resp->dialogBeenReadList, name);
    if (!stored) {
        storeFailed("onSyncDialogBeenRead");
        return;
    }
    auto db = parts_.platMgr ? parts_.platMgr->platformWithDomain(name) : nullptr;
    if (auto* settings = db ? db->dbWithClass<TqDBSettings>() : nullptr) {
        // Written only after the positions were stored, so a failure makes the next run ask from
        // the old time again.
        settings->setSyncDialogBeenReadTime(resp->serverSynchTime);
    }
}

// --- The own card and the conversations -----------------------------------

void ClientServerSyncTask::onSyncSelfCard(std::shared_ptr<TqRespDataBase> base) {
    const auto use = storeGate_.enter();
    if (!use) {
        return;
    }
    const std::string name = domain();
    auto resp = accepted<TqRespQueryCard>(base, "onSyncSelfCard", name);
    if (!resp) {
        return;
    }
    // A good answer may still lack the card. Nothing is stored then, the time stays, and the run
    // is not marked as failed.
    if (!resp->card) {
        TQLOG_ERROR("onSyncSelfCard:%s, code:%d, desc:%s", name.c_str(), resp->stateCode,
                    "no card");
        return;
    }
    auto db = platform();
    auto* org = db ? db->dbWithClass<TqDBOrg>() : nullptr;
    auto* settings = db ? db->dbWithClass<TqDBSettings>() : nullptr;
    if (!org || !settings ||
        !settings->storeWithTime(TqDBSettings::kSelfCard, unsignedTime(resp->serverTime),
                                 [&](TqDBConnection& conn) {
                                     org->addOrgCard(*resp->card);
                                     // The outcome of addOrgCard is read from the connection;
                                     // throwing turns an error there into a failed store, so no
                                     // event is sent for a card that was not written.
                                     if (conn.hadError()) {
                                         throw std::runtime_error("the own card was not stored");
                                     }
                                 })) {
        storeFailed("onSyncSelfCard");
        return;
    }
    TqNotification::post(name, TqQueryOrgCardEvent{*resp->card});
}

void ClientServerSyncTask::onSyncTopDialog(std::shared_ptr<TqRespDataBase> base) {
    const std::string name = domain();
    auto resp = accepted<TqRespSyncTopDialog>(base, "SyncTopDialog", name);
    if (!resp) {
        return;
    }
    TQLOG_INFO("topdialog sync:%zu, time:%llu, domain:%s", resp->synchTopDialogCmds.size(),
               static_cast<unsigned long long>(resp->serverSynchTime), name.c_str());
    if (resp->synchTopDialogCmds.empty()) {
        return;
    }
    // Behind the run's queued batches: they make the conversations pinned.
    inOrder([resp = std::move(resp), name](ClientServerSyncTask& self) {
        self.storeTopDialogs(resp, name);
    });
}

void ClientServerSyncTask::storeTopDialogs(const std::shared_ptr<TqRespSyncTopDialog>& resp,
                                           const std::string& name) {
    auto db = parts_.platMgr ? parts_.platMgr->platformWithDomain(name) : nullptr;
    auto* conversations = db ? db->dbWithClass<TqDBConversation>() : nullptr;
    auto* settings = db ? db->dbWithClass<TqDBSettings>() : nullptr;
    std::vector<TqModelConversation> changed;
    const bool stored =
        conversations && settings &&
        settings->storeWithTime(
            TqDBSettings::kTopDialog, resp->serverSynchTime, [&](TqDBConnection& conn) {
                // Cleared at the start of the body, so that a repeated run would not list a
                // conversation twice in the event.
                changed.clear();
                for (const auto& cmd : resp->synchTopDialogCmds) {
                    if (!cmd.userDialog) {
                        continue;
                    }
                    // False has two meanings, told apart by the connection: with an error the
                    // whole store is given up, without one the conversation does not exist. The
                    // latter is only logged, and the time still moves.
                    if (conversations->updateConversationUserDialog(conn, *cmd.userDialog)) {
                        changed.emplace_back(*cmd.userDialog);
                    } else if (conn.hadError()) {
                        throw std::runtime_error("a top dialog was not stored");
                    } else {
                        // Only conversations the user has are pinned; none is made.
                        TQLOG_ERROR("sync top dialog not exist name:%s, dialog:%s",
                                    cmd.userDialog->name.value_or("").c_str(),
                                    cmd.userDialog->dialogId.value_or("").c_str());
                    }
                }
            });
    if (!stored) {
        storeFailed("SyncTopDialog");
        return;
    }
    TqNotification::post(
        name, TqUpdateConversationEvent{std::move(changed), TqConversationUpdate::dialogRecords});
}

void ClientServerSyncTask::onSyncPermanentDialogIds(std::shared_ptr<TqRespDataBase> base) {
    const auto use = storeGate_.enter();
    if (!use) {
        return;
    }
    const std::string name = domain();
    auto resp = accepted<TqRespQueryPermanentDialogIds>(base, "onSyncPermanentDialogIds", name);
    if (!resp) {
        return;
    }
    TQLOG_INFO("permanentDialog sync:%zu, time:%llu, domain:%s", resp->dialogIdList.size(),
               static_cast<unsigned long long>(resp->serverSynchTime), name.c_str());
    if (resp->dialogIdList.empty()) {
        return;
    }
    auto db = platform();
    auto* conversations = db ? db->dbWithClass<TqDBConversation>() : nullptr;
    auto* settings = db ? db->dbWithClass<TqDBSettings>() : nullptr;
    std::vector<std::string> nameless;
    const bool stored =
        conversations && settings &&
        settings->storeWithTime(
            TqDBSettings::kPermanentDialogIds, resp->serverSynchTime, [&](TqDBConnection& conn) {
                // Emptied at the start for the same reason as the pinned list: names gathered by
                // an earlier run of the body must not stay.
                nameless.clear();
                for (const auto& dialogId : resp->dialogIdList) {
                    auto conversation = conversations->addConversationDialogId(conn, dialogId);
                    // Checked before the returned conversation is used, since after an error its
                    // fields say nothing.
                    if (conn.hadError()) {
                        throw std::runtime_error("a permanent dialog was not stored");
                    }
                    // The server sends only ids, so a conversation added here can lack a name.
                    // These are gathered and asked for after the store has succeeded.
                    if (!conversation.name || conversation.name->empty()) {
                        nameless.push_back(dialogId);
                    }
                }
            });
    if (!stored) {
        storeFailed("onSyncPermanentDialogIds");
        return;
    }
    if (!nameless.empty() && parts_.queryUserDialog) {
        parts_.queryUserDialog(std::move(nameless), localOrg());
    }
}

void ClientServerSyncTask::onSyncOrgConfig(std::shared_ptr<TqRespDataBase> base) {
    const auto use = storeGate_.enter();
    if (!use) {
        return;
    }
    const std::string name = domain();
    auto resp = accepted<TqRespQueryOrgConfig>(base, "onSyncOrgConfig", name);
    if (!resp) {
        return;
    }
    const auto list = resp->orgConfigList.value_or(std::vector<TqModelOrgConfig>{});
    TQLOG_INFO("orgconfig sync:%zu, time:%lld, domain:%s", list.size(),
               static_cast<long long>(resp->serverSynchTime), name.c_str());
    // An organisation may send several configurations: they add up (a later
    // one's keys win), instead of each replacing the one before.
    nlohmann::ordered_json merged = nlohmann::ordered_json::object();
    // Keys are merged at the top level: {"a":1,"b":2} followed by {"b":3} gives {"a":1,"b":3}. A
    // nested object is replaced whole. Entries whose attributes are missing or are no object are
    // passed over.
    for (const auto& config : list) {
        if (config.confAttr && config.confAttr->is_object()) {
            merged.update(*config.confAttr);
        }
    }
    // With nothing to merge, neither the profile nor the saved configuration is touched, but the
    // time below still moves.
    if (!merged.empty()) {
        auto org = localOrg();
        if (auto profile = org ? org->organization() : nullptr) {
            // Loaded before saving, so the running client uses the new values even when they could
            // not be saved.
            profile->loadOrgConfig(merged);
        }
        if (parts_.saveOrgConfig && !parts_.saveOrgConfig(merged, name)) {
            // The time stays, so that the next run fetches it again.
            TQLOG_ERROR("orgconfig not saved, domain:%s", name.c_str());
            return;
        }
    }
    auto db = platform();
    if (auto* settings = db ? db->dbWithClass<TqDBSettings>() : nullptr) {
        settings->setSyncOrgConfigTime(unsignedTime(resp->serverSynchTime));
    }
}

void ClientServerSyncTask::onSyncOrgModifiedStruct(std::shared_ptr<TqRespDataBase> base) {
    const auto use = storeGate_.enter();
    if (!use) {
        return;
    }
    auto resp = accepted<TqRespQueryModifiedStruct>(base, "onSyncOrgModifiedStruct", domain());
    if (!resp) {
        return;
    }
    // The bus works on the platform manager itself; without one nothing can be stored, and that
    // counts as a failure like any other.
    if (!parts_.platMgr || !TqOrgBus::storeModifiedStructs(*parts_.platMgr, domain(), *resp)) {
        storeFailed("onSyncOrgModifiedStruct");
    }
}

void ClientServerSyncTask::onSyncOrgDefaultData(std::shared_ptr<TqRespDataBase> base) {
    const auto use = storeGate_.enter();
    if (!use) {
        return;
    }
    auto resp = accepted<TqRespQueryOrgDefaultData>(base, "onSyncOrgDefaultData", domain());
    if (!resp) {
        return;
    }
    // The check for the manager comes first because it is dereferenced in the same expression.
    if (!parts_.platMgr || !TqOrgBus::storeOrgDefaultData(*parts_.platMgr, domain(), *resp)) {
        storeFailed("onSyncOrgDefaultData");
    }
}

// --- Update package and web lists -------------------------------------------

void ClientServerSyncTask::onSyncUpdatePackage(std::shared_ptr<TqRespQueryUpdatePackage> resp) {
    const std::string name = domain();
    // The answer already has its final class, so there is no cast and failed() is used directly.
    // Nothing is stored here, which is why the gate is not entered either.
    if (failed(resp.get(), "onSyncUpdatePackage", name)) {
        return;
    }
    TQLOG_INFO("update sync code:%d, need:%u, time:%lld, domain:%s", resp->stateCode,
               resp->needUpdate, static_cast<long long>(resp->serverTime), name.c_str());
    if (resp->needUpdate == 0) {
        return;
    }
    // The observers get a copy of their own: the answer stays the service's.
    auto update = std::make_shared<TqRespQueryUpdatePackage>(*resp);
    // Fills in the domain only where the server left it out, so that observers can tell which
    // organisation the package belongs to.
    if (update->updatePackageInfo && (!update->updatePackageInfo->recordDomain ||
                                      update->updatePackageInfo->recordDomain->empty())) {
        update->updatePackageInfo->recordDomain = name;
    }
    // Posted under an empty name, not the domain as the other events are, so observers have to
    // take the domain from the package.
    TqNotification::post("", TqUpdatePackageEvent{std::move(update)});
}

void ClientServerSyncTask::onSyncJsVerifyInfo(
    std::shared_ptr<const nlohmann::ordered_json> object) {
    const std::string name = domain();
    // The list decides which pages reach native actions: it counts only
    // when it came over https, and only entries with a proper page URL.
    auto org = localOrg();
    auto profile = org ? org->organization() : nullptr;
    auto info = profile ? profile->info() : nullptr;
    const auto& base = info ? info->serverAttr.publicPlatformBaseUrl : std::nullopt;
    std::string scheme = base ? base->substr(0, 8) : std::string();
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme != "https://") {
        TQLOG_ERROR("onSyncJsVerifyInfo:%s, the open-API address is not https; list refused",
                    name.c_str());
        return;
    }
    auto map = webListMap<TqModelJSVerifyInfo>(object, kJsVerify, name, &TqModelJSVerifyInfo::jsUrl,
                                               &acceptPage);
    // A bad answer ends here, so the manager keeps the list it has.
    if (!map) {
        return;
    }
    // The manager is looked up and filled on the main queue. The job carries the name and the map
    // by value and does not need the task, which may be gone by then. Without a manager for the
    // domain the list is dropped.
    TqQueue::dispatchOnMainQueue([name, map = std::move(*map)]() mutable {
        if (auto manager = TqDataManager::instance().getJsVerifyManager(name)) {
            manager->setJsVerifyInfo(std::move(map));
        }
    });
}

void ClientServerSyncTask::onSyncWorkBenchList(
    std::shared_ptr<const nlohmann::ordered_json> object) {
    const std::string name = domain();
    // Entries are keyed by path and need no further check, hence the null accept; an entry without
    // a path is dropped.
    auto map =
        webListMap<TqModelWorkBench>(object, kWorkBench, name, &TqModelWorkBench::path, nullptr);
    if (!map) {
        return;
    }
    TqQueue::dispatchOnMainQueue([name, map = std::move(*map)]() mutable {
        if (auto manager = TqDataManager::instance().getJsVerifyManager(name)) {
            manager->setWorkBenchAppList(std::move(map));
        }
        // Posted in the same job after the list was set, so observers that ask the manager get the
        // new list. The event goes out even when the domain has no manager.
        TqNotification::post(name, TqGetWorkBenchListEvent{});
    });
}
