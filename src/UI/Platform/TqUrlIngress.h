#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "UI/Platform/TqDesktopJournal.h"

// How other processes reach the running application: one instance per user
// and profile; a later launch hands its arguments (the URLs the desktop
// opens with it, or none for a plain "open again") to the first and ends.
class TqUrlIngress {
public:
    using Arguments = std::vector<std::string>;

    virtual ~TqUrlIngress() = default;

    // True when this process is the one instance (it then receives later
    // launches); false when another one runs and has been handed
    // `arguments`: this process must end without touching anything.
    virtual bool claimPrimary(const Arguments& arguments) = 0;
    // Where the arguments of later launches go, on the main thread.
    virtual void setReceiver(std::function<void(const Arguments&)> receiver) = 0;
};

// Every process is the one instance and nothing arrives.
class TqNullUrlIngress final : public TqUrlIngress {
public:
    bool claimPrimary(const Arguments&) override { return true; }
    void setReceiver(std::function<void(const Arguments&)>) override {}
};

// A test's stand-in: answers as told and lets the test deliver launches.
class TqRecordingUrlIngress final : public TqUrlIngress {
public:
    explicit TqRecordingUrlIngress(TqDesktopJournal journal, bool primary = true)
        : journal_(std::move(journal)), primary_(primary) {}

    bool claimPrimary(const Arguments& arguments) override {
        handedOver_ = primary_ ? Arguments{} : arguments;
        tq::record(journal_, primary_ ? "ingress.primary" : "ingress.handedOver");
        return primary_;
    }
    void setReceiver(std::function<void(const Arguments&)> receiver) override {
        receiver_ = std::move(receiver);
        tq::record(journal_, "ingress.receiver");
    }

    void deliver(const Arguments& arguments) {
        if (receiver_) {
            receiver_(arguments);
        }
    }
    const Arguments& handedOver() const { return handedOver_; }

private:
    TqDesktopJournal journal_;
    bool primary_;
    Arguments handedOver_;
    std::function<void(const Arguments&)> receiver_;
};
