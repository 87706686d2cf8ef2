#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "Business/Conversation/TqUnReadCalculator.h"

// Hands the unread counter's reports for one badge to a function: the
// count and the tab type it was registered for. The view that shows the
// count keeps it (shared) and registers it (weakly), so the registration
// ends with the view.
class TqUnreadRelay final : public TqUnReadCalculatorDelegate {
public:
    using OnCount = std::function<void(std::uint64_t total, std::int32_t tabType)>;

    explicit TqUnreadRelay(OnCount onCount) : onCount_(std::move(onCount)) {}

    void onUnreadNumChanged(std::uint64_t total, std::int32_t, const std::string&,
                            std::int32_t tabType) override {
        onCount_(total, tabType);
    }

private:
    OnCount onCount_;
};
