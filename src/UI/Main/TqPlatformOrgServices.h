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

namespace tq::platform {

// The organisation's name as its profile gives it; empty without one.
std::string orgName(const LocalOrganization& org);

}  // namespace tq::platform
