#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Account/TqAccountResponses.h"
#include "TqProtocol/Base/TqGroupServiceProtocol.h"
#include "TqProtocol/Base/TqUserMsgServiceProtocol.h"
#include "TqProtocol/SyncService/SyncServiceProtocol.h"

// The business layer's synchronisation task as the service sees it: every
// call noted in order ("start", "messages:<commands>:<finished>:<state>",
// "groups:…", "selfCard:<state>", …, "end:<state>"), the batches answered
// with the largest id the test sets.
class TqRecordingSyncDelegate final : public SyncNotificationProtocol {
public:
    using json = nlohmann::ordered_json;

    std::uint64_t nextMaxId = 0;
    // When set, answers the largest id of a message batch instead of nextMaxId.
    std::function<std::uint64_t(const std::shared_ptr<TqRespSyncUserMessageBase>&)> userMsgMaxId;
    // When set, gets every single item's answer ("selfCard", "orgDefaultData",
    // …) before it is noted, as the business layer would store it.
    std::function<void(const std::string& item, const std::shared_ptr<TqRespDataBase>&)> onItem;

    void onStartSync() override { note("start"); }
    std::uint64_t onSyncUserMsg(std::shared_ptr<TqRespSyncUserMessageBase> resp,
                                bool finished) override {
        note("messages:" + std::to_string(resp->synchUserMessageCmdCount()) + ":" +
             (finished ? "last" : "more") + ":" + std::to_string(resp->stateCode));
        return userMsgMaxId ? userMsgMaxId(resp) : nextMaxId;
    }
    std::uint64_t onSyncGroup(std::shared_ptr<TqRespSyncGroupBase> resp, bool finished) override {
        note("groups:" + std::to_string(resp->synchQunCmdCount()) + ":" +
             (finished ? "last" : "more") + ":" + std::to_string(resp->stateCode));
        {
            std::lock_guard lock(mutex_);
            groupBatches_.push_back(resp);
        }
        return nextMaxId;
    }
    void onSyncSelfCard(std::shared_ptr<TqRespDataBase> r) override { item("selfCard", r); }
    void onSyncContactList(std::shared_ptr<TqRespDataBase> r) override { item("contacts", r); }
    void onSyncTopDialog(std::shared_ptr<TqRespDataBase> r) override { item("topDialog", r); }
    void onSyncPermanentDialogIds(std::shared_ptr<TqRespDataBase> r) override {
        item("permDialog", r);
    }
    void onSyncDialogBeenRead(std::shared_ptr<TqRespDataBase> r) override { item("beenRead", r); }
    void onSyncOrgConfig(std::shared_ptr<TqRespDataBase> r) override { item("orgConfig", r); }
    void onSyncOrgModifiedStruct(std::shared_ptr<TqRespDataBase> r) override {
        item("orgModifiedStruct", r);
    }
    void onSyncOrgDefaultData(std::shared_ptr<TqRespDataBase> r) override {
        item("orgDefaultData", r);
    }
    void onSyncUpdatePackage(std::shared_ptr<TqRespQueryUpdatePackage> r) override {
        item("updatePackage", r);
    }
    void onEndSync(std::int32_t stateCode) override { note("end:" + std::to_string(stateCode)); }
    void onSyncContactInvitationList(std::shared_ptr<TqRespDataBase> r) override {
        item("invitations", r);
    }
    void onSyncJsVerifyInfo(std::shared_ptr<const json> object) override {
        note(std::string("jsVerify:") + (object ? object->dump() : "null"));
    }
    void onSyncWorkBenchList(std::shared_ptr<const json> object) override {
        note(std::string("workBench:") + (object ? object->dump() : "null"));
    }

    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    int ends() const {
        int count = 0;
        for (const auto& event : events()) {
            count += event.rfind("end:", 0) == 0 ? 1 : 0;
        }
        return count;
    }
    // The state of the end report; nothing while none came.
    std::optional<std::string> end() const {
        for (const auto& event : events()) {
            if (event.rfind("end:", 0) == 0) {
                return event.substr(4);
            }
        }
        return std::nullopt;
    }
    // The answer of the item ("contacts", "invitations" …) last handed on.
    std::shared_ptr<TqRespDataBase> response(const std::string& item) const {
        std::lock_guard lock(mutex_);
        const auto found = responses_.find(item);
        return found == responses_.end() ? nullptr : found->second;
    }
    // The group batches, as answered.
    std::vector<std::shared_ptr<TqRespSyncGroupBase>> groupBatches() const {
        std::lock_guard lock(mutex_);
        return groupBatches_;
    }
    bool has(const std::string& event) const {
        const auto all = events();
        return std::find(all.begin(), all.end(), event) != all.end();
    }

private:
    template <class Response>
    void item(const std::string& name, const std::shared_ptr<Response>& response) {
        if (onItem) {
            onItem(name, response);
        }
        {
            std::lock_guard lock(mutex_);
            responses_[name] = response;
        }
        note(name + ":" + std::to_string(response->stateCode));
    }
    void note(std::string event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }

    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    std::map<std::string, std::shared_ptr<TqRespDataBase>> responses_;
    std::vector<std::shared_ptr<TqRespSyncGroupBase>> groupBatches_;
};
