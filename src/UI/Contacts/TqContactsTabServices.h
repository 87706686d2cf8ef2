#pragma once

#include <memory>

class LocalOrganization;
class TqContactsServices;
class TqSearchViewServices;
class TqUnReadCalculator;

// What the contacts tab uses beyond its pages: the services it hands to
// its pages and to its search panel, the unread counter that carries the
// invitation badge, and the marking of invitations read. One seam, so that
// tests drive the tab with recording fakes and a counter of their own.
class TqContactsTabServices {
public:
    using Org = std::shared_ptr<LocalOrganization>;

    virtual ~TqContactsTabServices() = default;

    virtual std::shared_ptr<TqContactsServices> pageServices() = 0;
    virtual std::shared_ptr<TqSearchViewServices> searchServices() = 0;
    virtual TqUnReadCalculator& unreadCalculator() = 0;
    // Marks the organisation's invitations read up to the newest stored
    // change (the contact bus); the answer is not awaited.
    virtual void markAllInvitationsBeenRead(const Org& org) = 0;

    // The business manager's objects and the application's counter.
    static std::shared_ptr<TqContactsTabServices> standard();
};
