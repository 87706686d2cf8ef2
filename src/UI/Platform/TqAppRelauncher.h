#pragma once

#include "UI/Platform/TqDesktopJournal.h"

// Starts a new instance of the application once this one has ended its
// shutdown; it is not waited for.
class TqAppRelauncher {
public:
    virtual ~TqAppRelauncher() = default;
    virtual void relaunch() = 0;
};

class TqNullAppRelauncher final : public TqAppRelauncher {
public:
    void relaunch() override {}
};

class TqRecordingAppRelauncher final : public TqAppRelauncher {
public:
    explicit TqRecordingAppRelauncher(TqDesktopJournal journal) : journal_(std::move(journal)) {}
    void relaunch() override {
        ++count_;
        tq::record(journal_, "relaunch");
    }
    int count() const { return count_; }

private:
    TqDesktopJournal journal_;
    int count_ = 0;
};
