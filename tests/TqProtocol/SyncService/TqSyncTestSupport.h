/*
 * Gives synchronisation tests a complete service manager in which the account and synchronisation
 * services are real and their neighbours only record. A request to a neighbour becomes a Call in
 * the shared TqNeighbourCalls; the test answers it, and the answer reaches the caller's callback
 * on the protocol-response queue. Packages of the real services go to the fake transport instead,
 * where syncStates and answerSyncState find the sync-state requests. The fixture ties both
 * together, sets up the session and, between cases and at the end, drops open calls and lets the
 * queue run dry.
 */
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Platform/TqClock.h"
#include "TqProtocol/Account/TqAccountResponses.h"
#include "TqProtocol/Account/TqReqAccount.h"
#include "TqProtocol/Base/TqContactServiceProtocol.h"
#include "TqProtocol/Base/TqGroupServiceProtocol.h"
#include "TqProtocol/Base/TqOrgServiceProtocol.h"
#include "TqProtocol/Base/TqResNetMgrProtocol.h"
#include "TqProtocol/Base/TqResponseRegistry.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Base/TqUserMsgServiceProtocol.h"
#include "TqProtocol/ProtocolNotify/TqPtclNotifyDispatch.h"
#include "TqProtocol/SyncService/LocalSyncTime.h"
#include "TqProtocol/SyncService/SyncServiceProtocol.h"
#include "TqProtocol/SyncService/TqSyncService.h"
#include "TqProtocol/Util/TqQueue.h"
#include "support/TqFakeServiceManagerDelegate.h"
#include "support/TqFakeServiceTransport.h"
#include "support/TqRecordingSyncDelegate.h"

// Every request the neighbouring services (message, group, organisation,
// contact, file transfer) were asked for, in order, each answerable once
// with a body, as their answer class reads it, on the protocol-response
// queue. A responder may answer at once.
class TqNeighbourCalls {
public:
    using json = nlohmann::ordered_json;

    // One recorded request. Copies share their callback state, so a copy taken from calls() can be
    // answered just like the stored entry.
    struct Call {
        std::string op;
        json args;
        std::function<void(json body)> deliver;
    };

    // Asked for each request before it is added to the list, so calls() does not yet contain the
    // current one at that point. It runs without the lock held and may read the list. Returning
    // nothing leaves the call open for a later answer.
    std::function<std::optional<json>(const Call&)> responder;

    template <class Response>
    void record(std::string op, json args, TqRespCallback<Response> cb) {
        // Held by pointer because a once flag cannot be copied while the deliver function is
        // copied with each Call. All copies share this flag, so a second answer through any of
        // them has no effect.
        auto answered = std::make_shared<std::once_flag>();
        Call call{std::move(op), std::move(args), [cb, answered](json body) {
                      std::call_once(*answered, [&] {
                          // The body is turned into the answer class on the answering thread; only
                          // the callback goes to the queue. The caller therefore is not called
                          // back from within its own request, even when a responder replies at
                          // once.
                          auto response =
                              TqFakeServiceTransport::frame(body)->convertToClassObj<Response>();
                          TqQueue::dispatchOnPtclRespQueue([cb, response] { cb(response); });
                      });
                  }};
        std::optional<json> reply;
        if (responder) {
            reply = responder(call);
        }
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(call);
        }
        // Delivered only after the call has been stored, so that whoever reacts to the answer
        // already finds it in the list, and outside the lock, because the reaction may lead to
        // further requests being recorded.
        if (reply) {
            call.deliver(std::move(*reply));
        }
    }

    // The web queries: code and decoded object.
    void recordUrl(const std::string& url, TqResNetMgrProtocol::UrlResponse cb) {
        Call call{"GET", json{{"url", url}}, [cb](json body) {
                      // A body without a code counts as success.
                      const std::int32_t code = body.value("code", 0);
                      std::shared_ptr<const json> object;
                      // A missing object stays a null pointer, which is different from an empty
                      // list or object in the body. A failed query with only a code therefore
                      // hands on no data.
                      if (body.contains("object")) {
                          object = std::make_shared<const json>(body["object"]);
                      }
                      TqQueue::dispatchOnPtclRespQueue([cb, code, object] {
                          // An error text goes along only with a non-zero code.
                          cb(code, code == 0 ? std::nullopt : std::optional<std::string>("失败"),
                             object);
                      });
                  }};
        std::optional<json> reply;
        if (responder) {
            reply = responder(call);
        }
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(call);
        }
        if (reply) {
            call.deliver(std::move(*reply));
        }
    }

    // Returns a copy taken under the lock, so a test can walk through it while other threads go on
    // recording. It is a snapshot: calls made afterwards need a new call of this method.
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // Drops every call with its callback (which keeps its run alive).
    void releaseAll() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }
    std::vector<std::string> ops() const {
        std::vector<std::string> out;
        for (const auto& call : calls()) {
            out.push_back(call.op);
        }
        return out;
    }
    // The index of the n-th call of `op`, or nothing.
    std::optional<std::size_t> find(const std::string& op, std::size_t nth = 0) const {
        // Works on one snapshot, so the index is consistent with the list even while it grows. It
        // stays valid until releaseAll, as entries are only appended.
        const auto all = calls();
        for (std::size_t i = 0; i < all.size(); ++i) {
            // The counter goes down only for calls whose op matches, because the right side is not
            // evaluated otherwise. With messages, GET, GET and nth 1, the first GET lowers it to 0
            // and the second is returned as index 2.
            if (all[i].op == op && nth-- == 0) {
                return i;
            }
        }
        return std::nullopt;
    }
    // Answers the n-th call of `op`; false when there is none.
    bool answer(const std::string& op, json body, std::size_t nth = 0) {
        const auto index = find(op, nth);
        if (!index) {
            // Marks the test as failed but lets it go on, so a forgotten request is named here
            // even if the caller ignores the result.
            ADD_FAILURE() << "no call " << op << " #" << nth;
            return false;
        }
        // Delivers through a copy, with the lock already released, so new requests can be recorded
        // meanwhile.
        calls().at(*index).deliver(std::move(body));
        return true;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

// The neighbouring services as the synchronisation reaches them through the
// service manager; each records into one shared call list.
class TqFakeUserMsgService final : public TqService, public TqUserMsgServiceProtocol {
public:
    static constexpr std::string_view getName() { return "TqReqUserMessage"; }
    std::string_view serviceName() const override { return getName(); }
    // The transport is handed to the base class only. The queries below send nothing through it;
    // they put their arguments and callback into the shared list.
    TqFakeUserMsgService(std::shared_ptr<TqServiceTransport> transport,
                         std::shared_ptr<TqNeighbourCalls> calls)
        : TqService(std::move(transport)), calls_(std::move(calls)) {}

    void querySyncUserMessage(std::uint64_t lastSynchTime, std::int32_t batchSize,
                              std::uint64_t beginTime, std::uint64_t maxId,
                              const std::string& domain,
                              TqRespCallback<TqRespSyncUserMessageBase> cb) override {
        // The arguments are kept in an ordered object, and comparing two of those takes the order
        // of the keys into account. Expected values in the tests must list the keys in the same
        // order as here.
        calls_->record("messages",
                       {{"lastSynchTime", lastSynchTime},
                        {"batchSize", batchSize},
                        {"beginTime", beginTime},
                        {"maxId", maxId},
                        {"domain", domain}},
                       std::move(cb));
    }
    // Takes a single time and no batch size or position: top dialogs come in one answer, not in a
    // sequence.
    void querySyncTopDialog(std::uint64_t lastSynchTime, const std::string& domain,
                            TqRespCallback<TqRespDataBase> cb) override {
        calls_->record("topDialog", {{"lastSynchTime", lastSynchTime}, {"domain", domain}},
                       std::move(cb));
    }
    void queryPermanentDialogIdsOrg(const std::string& domain,
                                    TqRespCallback<TqRespDataBase> cb) override {
        calls_->record("permDialog", {{"domain", domain}}, std::move(cb));
    }
    void queryDialogBeenReadOrg(const std::string& domain,
                                TqRespCallback<TqRespDataBase> cb) override {
        calls_->record("beenRead", {{"domain", domain}}, std::move(cb));
    }

private:
    std::shared_ptr<TqNeighbourCalls> calls_;
};

class TqFakeGroupService final : public TqService, public TqGroupServiceProtocol {
public:
    static constexpr std::string_view getName() { return "TqReqGroup"; }
    std::string_view serviceName() const override { return getName(); }
    TqFakeGroupService(std::shared_ptr<TqServiceTransport> transport,
                       std::shared_ptr<TqNeighbourCalls> calls)
        : TqService(std::move(transport)), calls_(std::move(calls)) {}

    void querySyncGroup(std::uint64_t lastSynchTime, std::int32_t batchSize,
                        std::uint64_t beginTime, std::uint64_t maxId, const std::string& domain,
                        TqRespCallback<TqRespSyncGroupBase> cb) override {
        // Same keys in the same order as for messages, so the expected arguments of both sequences
        // read alike; only the op tells them apart.
        calls_->record("groups",
                       {{"lastSynchTime", lastSynchTime},
                        {"batchSize", batchSize},
                        {"beginTime", beginTime},
                        {"maxId", maxId},
                        {"domain", domain}},
                       std::move(cb));
    }

private:
    std::shared_ptr<TqNeighbourCalls> calls_;
};

class TqFakeOrgService final : public TqService, public TqOrgServiceProtocol {
public:
    static constexpr std::string_view getName() { return "TqReqOrg"; }
    std::string_view serviceName() const override { return getName(); }
    TqFakeOrgService(std::shared_ptr<TqServiceTransport> transport,
                     std::shared_ptr<TqNeighbourCalls> calls)
        : TqService(std::move(transport)), calls_(std::move(calls)) {}

    void queryOrgCard(const std::string& userUniId, const std::string& domain,
                      TqRespCallback<TqRespDataBase> cb) override {
        calls_->record("selfCard", {{"userUniId", userUniId}, {"domain", domain}}, std::move(cb));
    }
    void queryOrgConfigWithOrg(const std::string& domain,
                               TqRespCallback<TqRespDataBase> cb) override {
        calls_->record("orgConfig", {{"domain", domain}}, std::move(cb));
    }
    // Carries no time, as it asks for everything. The variant below is given the time since which
    // changes are wanted.
    void queryOrgDefaultDataWithOrg(const std::string& domain,
                                    TqRespCallback<TqRespDataBase> cb) override {
        calls_->record("orgDefaultData", {{"domain", domain}}, std::move(cb));
    }
    void queryModifiedStructWithServerTime(std::int64_t serverTime, const std::string& domain,
                                           TqRespCallback<TqRespDataBase> cb) override {
        calls_->record("orgModifiedStruct", {{"serverTime", serverTime}, {"domain", domain}},
                       std::move(cb));
    }

private:
    std::shared_ptr<TqNeighbourCalls> calls_;
};

class TqFakeContactService final : public TqService, public TqContactServiceProtocol {
public:
    static constexpr std::string_view getName() { return "TqReqContact"; }
    std::string_view serviceName() const override { return getName(); }
    TqFakeContactService(std::shared_ptr<TqServiceTransport> transport,
                         std::shared_ptr<TqNeighbourCalls> calls)
        : TqService(std::move(transport)), calls_(std::move(calls)) {}

    void queryContactList(const std::string& domain, TqRespCallback<TqRespDataBase> cb) override {
        calls_->record("contacts", {{"domain", domain}}, std::move(cb));
    }
    void queryContactInvitationList(const std::string& domain,
                                    TqRespCallback<TqRespDataBase> cb) override {
        calls_->record("invitations", {{"domain", domain}}, std::move(cb));
    }

private:
    std::shared_ptr<TqNeighbourCalls> calls_;
};

// Reached through the manager's factory and not registered as a service, so it has no service
// name. Its web queries land in the same list as the other calls, which keeps the overall order
// visible.
class TqFakeSyncResNetMgr final : public TqResNetMgrProtocol {
public:
    explicit TqFakeSyncResNetMgr(std::shared_ptr<TqNeighbourCalls> calls)
        : calls_(std::move(calls)) {}
    void cancelAllUploadAndDownload() override {}
    void responseFromUrl(const std::string& url, UrlResponse cb) override {
        calls_->recordUrl(url, std::move(cb));
    }

private:
    std::shared_ptr<TqNeighbourCalls> calls_;
};

// A service manager over a fake hub and pool with fake neighbouring
// services, on a virtual clock.
class TqSyncTest : public ::testing::Test {
protected:
    using json = nlohmann::ordered_json;

    static constexpr const char* kAlpha = "alpha.example";

    // The certificate path is put into the environment before any service is registered, replacing
    // a value that may be set already.
    void SetUp() override {
        ::setenv("TQ_SERVER_CERT", TQ_RESOURCES_DIR "/server-cert.pem", 1);
        addNeighbours(manager_, transport_, calls_);
        manager_.setDelegate(business_);
    }

    // Open calls hold callbacks that keep their runs alive, so they are dropped first, in the
    // transport and in every call list used. The settle afterwards lets work already queued finish
    // while the fixture's members still exist.
    void TearDown() override {
        transport_->releaseAll();
        for (const auto& calls : allCalls_) {
            calls->releaseAll();
        }
        settle();
    }

    // Registers fake neighbouring services recording into `calls`.
    void addNeighbours(TqServiceManager& manager,
                       const std::shared_ptr<TqServiceTransport>& transport,
                       const std::shared_ptr<TqNeighbourCalls>& calls) {
        // Remembered for TearDown, because nextCase replaces calls_ and the older lists would
        // otherwise be out of reach. The same list may be entered twice; clearing it again does
        // nothing.
        allCalls_.push_back(calls);
        // These two are the real services; the four added below and the file-transfer manager only
        // record.
        TqReqAccount::registerWith(manager);
        TqSyncService::registerWith(manager);
        manager.addService(std::make_shared<TqFakeUserMsgService>(transport, calls));
        manager.addService(std::make_shared<TqFakeGroupService>(transport, calls));
        manager.addService(std::make_shared<TqFakeOrgService>(transport, calls));
        manager.addService(std::make_shared<TqFakeContactService>(transport, calls));
        // The lambda holds the list by shared pointer, so it stays usable after calls_ has been
        // replaced, and every manager it makes records into that same list.
        manager.setResNetMgrFactory(
            [calls](const std::string&) { return std::make_shared<TqFakeSyncResNetMgr>(calls); });
    }

    // A fresh start for the next case of a table: the runs so far are
    // dropped, new neighbours and a new delegate record.
    void nextCase() {
        // The old runs are dropped and the queue emptied before anything is replaced. Work left
        // over from the last case then still reports to the old delegate and cannot show up in the
        // new one.
        transport_->releaseAll();
        calls_->releaseAll();
        settle();
        calls_ = std::make_shared<TqNeighbourCalls>();
        // Registers again with the same manager: services added earlier hold the old list, so
        // without this step requests would not appear in the new calls_.
        addNeighbours(manager_, transport_, calls_);
        delegate_ = std::make_shared<TqRecordingSyncDelegate>();
    }

    // A route with a session, as after a login; with an open-API server
    // unless `openApi` is empty.
    std::shared_ptr<TqOrganization> loggedIn(
        const std::string& domain, const std::string& openApi = "https://open.alpha.example") {
        auto org = TqOrganization::organizationWithDomain(domain);
        org->updateInfo([&](TqOrgServerInfo& info) {
            info.orgId = 10001;
            info.serverAttr.encryptType = 3;
            // Whether this URL is set decides if a run asks for the two web lists. Tests that want
            // only the core requests pass an empty string.
            if (!openApi.empty()) {
                info.serverAttr.publicPlatformBaseUrl = openApi;
            }
        });
        // The ids set here come back in requests: the user id as argument of the own-card query,
        // the session id in the body of the sync state.
        TqOrgSession session;
        session.userUniId = "u20001";
        session.sessionId = "session-1";
        session.sessionKey = tq::Bytes(16, 0x5a);
        org->setSession(session);
        // Without the route a start for this domain is refused and ends with -1.
        transport_->addRoute(org);
        return org;
    }

    std::shared_ptr<TqSyncService> newService() {
        // The manager returns the interface; the cast gives tests access to members such as
        // taskList and the batch sizes.
        auto service = std::dynamic_pointer_cast<TqSyncService>(manager_.createSyncService());
        // Takes the delegate current at this moment, so a service for a new case must be made
        // after nextCase.
        service->setDelegate(delegate_);
        return service;
    }

    // The sync-state packages sent so far.
    std::vector<TqFakeServiceTransport::Sent> syncStates() const {
        // The account service sends through the same transport, so sync-state packages are picked
        // out by their model type.
        std::vector<TqFakeServiceTransport::Sent> out;
        for (const auto& sent : transport_->sent()) {
            if (sent.package->getPtclModelType() == 4108) {
                out.push_back(sent);
            }
        }
        return out;
    }
    // Answers the last sync-state request with these item flags.
    void answerSyncState(const std::map<std::string, std::string>& flags,
                         std::int32_t stateCode = 0) {
        // Keeps being overwritten while the loop runs, so the last match stays. It is a position
        // among all sent packages, which is what the transport's answer expects, not one within
        // syncStates().
        std::optional<std::size_t> index;
        const auto sent = transport_->sent();
        for (std::size_t i = 0; i < sent.size(); ++i) {
            if (sent[i].package->getPtclModelType() == 4108) {
                index = i;
            }
        }
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(index) << "no sync-state request";
        json list = json::array();
        for (const auto& [name, value] : flags) {
            list.push_back({{"itemName", name}, {"itemValue", value}});
        }
        json body = {{"stateCode", stateCode}, {"serverSynchTime", 1700000000000}};
        // With no flags the list is left out of the body altogether instead of being sent empty.
        if (!flags.empty()) {
            body["synchStatusList"] = list;
        }
        ASSERT_TRUE(transport_->answer(*index, body));
        settle();
    }

    // A successful message batch with `count` entries and the ids 1 to `count`. The count is
    // compared with the batch size asked for, serverSynchTime becomes the beginTime of the next
    // request, and a lastSynchTimeServer of 0 says that nothing more is waiting.
    static json messageBatch(std::size_t count, std::uint64_t serverSynchTime,
                             std::uint64_t lastSynchTimeServer = 1) {
        json commands = json::array();
        for (std::size_t i = 0; i < count; ++i) {
            commands.push_back({{"action", 0}, {"serverRecId", i + 1}});
        }
        return {{"stateCode", 0},
                {"synchUserMessageCmds", commands},
                {"dialogBeenReadList", json::array()},
                {"serverSynchTime", serverSynchTime},
                {"lastSynchTimeServer", lastSynchTimeServer}};
    }
    // A successful group batch. serverBatchSize names the rule for ending: 0 compares the count
    // with the batch size, 1 goes by synchComplete. groupBatch(0, 1, 1) is thus the shortest
    // answer that ends the sequence, while groupBatch(50, 0, 0) asks for more.
    static json groupBatch(std::size_t count, std::int32_t serverBatchSize,
                           std::int32_t synchComplete, std::int64_t serverSynchTime = 5000,
                           std::int64_t lastSynchTimeServer = 1) {
        json commands = json::array();
        for (std::size_t i = 0; i < count; ++i) {
            commands.push_back({{"action", 0}, {"serverRecId", i + 1}});
        }
        return {{"stateCode", 0},
                {"synchQunCmds", commands},
                {"serverSynchTime", serverSynchTime},
                {"lastSynchTimeServer", lastSynchTimeServer},
                {"serverBatchSize", serverBatchSize},
                {"synchComplete", synchComplete}};
    }

    // Lets every answer already posted run.
    static void settle() { TqExecutor::waitForIdle(std::chrono::seconds(5)); }

    // Declared first, so the virtual clock is in place before the other members are built and is
    // removed after they are gone.
    TqScopedVirtualClock clock_;
    std::shared_ptr<TqFakeServiceTransport> transport_ = std::make_shared<TqFakeServiceTransport>();
    std::shared_ptr<TqNeighbourCalls> calls_ = std::make_shared<TqNeighbourCalls>();
    std::vector<std::shared_ptr<TqNeighbourCalls>> allCalls_;
    std::shared_ptr<TqFakeServiceManagerDelegate> business_ =
        std::make_shared<TqFakeServiceManagerDelegate>();
    std::shared_ptr<TqRecordingSyncDelegate> delegate_ =
        std::make_shared<TqRecordingSyncDelegate>();
    TqResponseRegistry registry_;
    // Built from transport_ and registry_, and the manager in turn from this. Members are
    // constructed in the order of declaration, so these lines must stay in this order and below
    // transport_.
    TqPtclNotifyDispatch dispatch_{transport_, registry_};
    TqServiceManager manager_{transport_, dispatch_};
};
