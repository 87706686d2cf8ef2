/*
 * Answers each query from a public field read at the moment of the call, so a test's assignment
 * shows from the next call on. Reported states take the other direction: they are appended to a
 * private list that tests read back as a copy. The mutex covers that list alone, so the plain
 * fields must be set before another thread starts asking.
 */
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Base/TqServiceManagerDelegate.h"

// The business manager's answers, as settable values, and a record of the
// connection states reported to it.
class TqFakeServiceManagerDelegate : public TqServiceManagerDelegate {
public:
    struct StateChange {
        std::int32_t state;
        std::optional<std::string> reason;
        std::string domain;
    };

    std::string loginMobile = "13800000000";
    std::string versionMajor = "4.0.4";
    std::string versionMin = "601441";
    std::int32_t updateEdition = 0;
    // Shared by all six path getters, which ignore the domain: files of the same name from two
    // domains or two kinds get the same path.
    std::string folder = "/tmp/tuqora-test/";
    bool logPtclBody = false;
    bool logLocalFile = false;

    void onSocketStateChange(std::int32_t state, const std::optional<std::string>& reason,
                             const std::string& domain) override {
        std::lock_guard lock(mutex_);
        // Repeats are kept: the same state reported twice for one domain leaves two entries, in
        // arrival order.
        stateChanges_.push_back({state, reason, domain});
    }
    std::string onGetLoginMobile() override { return loginMobile; }
    std::string onGetVersionMajor() override { return versionMajor; }
    std::string onGetVersionMin() override { return versionMin; }
    std::int32_t onGetUpdateEdition() override { return updateEdition; }
    std::string onGetDownloadTempPathWithDomain(const std::string&) override { return folder; }
    std::string onGetDownloadPathWithDomain(const std::string&) override { return folder; }
    std::string onGetImagePathWithDomain(const std::string&) override { return folder; }
    std::string onGetVoicePathWithDomain(const std::string&) override { return folder; }
    std::string onGetEncryptPathWithDomain(const std::string&) override { return folder; }
    std::string onGetDecryptPathWithDomain(const std::string&) override { return folder; }
    void onOutputPtclLog(const std::string&) override {}
    bool isLogPtclBody() override { return logPtclBody; }
    bool isLogLocalFile() override { return logLocalFile; }

    // The copy is made under the lock, so a caller can walk it while reports still arrive; it
    // doesn't grow, so polling needs a fresh call.
    std::vector<StateChange> stateChanges() const {
        std::lock_guard lock(mutex_);
        return stateChanges_;
    }

private:
    // Mutable so that the const reader can lock it.
    mutable std::mutex mutex_;
    std::vector<StateChange> stateChanges_;
};
