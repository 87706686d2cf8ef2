#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Business/Conversation/TqUnReadCalculator.h"

class LocalOrganization;

// What the organisation strip and the organisation switch window use of the
// business layer, in one seam so that tests drive them with fakes. Main
// thread only.
class TqPlatformOrgServices {
public:
    virtual ~TqPlatformOrgServices() = default;

    // Every organisation account of the user, ordered by domain.
    virtual std::vector<std::shared_ptr<LocalOrganization>> allOrganizations() = 0;
    // The account the main window shows; null when there is none.
    virtual std::shared_ptr<LocalOrganization> currentOrganization() = 0;
    // Registers `badge` for the unread total of the domain (all its tabs):
    // told at once, then after every change. Held weakly, never withdrawn.
    virtual void registerUnreadTotal(std::weak_ptr<TqUnReadCalculatorDelegate> badge,
                                     const std::string& domain) = 0;

    // The business manager's organisation manager and the process's unread
    // counter.
    static std::shared_ptr<TqPlatformOrgServices> standard();
};

// Hands the unread counter's reports for one badge to a function. The view
// that shows the count keeps it (shared) and registers it (weakly), so the
// registration ends with the view.
class TqUnreadRelay final : public TqUnReadCalculatorDelegate {
public:
    explicit TqUnreadRelay(std::function<void(std::uint64_t)> onCount)
        : onCount_(std::move(onCount)) {}

    void onUnreadNumChanged(std::uint64_t total, std::int32_t, const std::string&,
                            std::int32_t) override {
        onCount_(total);
    }

private:
    std::function<void(std::uint64_t)> onCount_;
};

namespace tq::platform {

// The organisation's name as its profile gives it; empty without one.
std::string orgName(const LocalOrganization& org);

}  // namespace tq::platform
