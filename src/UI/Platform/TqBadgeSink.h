#pragma once

#include <string>

#include "UI/Platform/TqDesktopJournal.h"

// The count on the application's launcher icon.
class TqBadgeSink {
public:
    virtual ~TqBadgeSink() = default;
    // The label shown on the launcher icon; an empty one removes it.
    virtual void setBadgeLabel(const std::string& label) = 0;
};

class TqNullBadgeSink final : public TqBadgeSink {
public:
    void setBadgeLabel(const std::string&) override {}
};

class TqRecordingBadgeSink final : public TqBadgeSink {
public:
    explicit TqRecordingBadgeSink(TqDesktopJournal journal) : journal_(std::move(journal)) {}
    void setBadgeLabel(const std::string& label) override {
        label_ = label;
        tq::record(journal_, "badge:" + label);
    }
    const std::string& label() const { return label_; }

private:
    TqDesktopJournal journal_;
    std::string label_;
};
