/*
 * Keeps one account's profile, online state and flags, and holds back loads of the conversation
 * list until they may run. One mutex guards the profile pointer and the other plain fields, while
 * the states and counters are atomics. The list hold lives in a shared object with a mutex of its
 * own. Work given while the list is held waits there until an explicit release or the timer lets
 * it go, whichever comes first.
 */
#include "Business/Organization/LocalOrganization.h"

#include <utility>
#include <vector>

#include "Platform/TqClock.h"
#include "TqProtocol/Util/TqQueue.h"

#include "TqProtocol/Account/TqAccountResponses.h"
#include "TqProtocol/Base/TqOrganization.h"

// The hold of the conversation list, shared with the bound's firing, which
// may come after the account is gone.
struct LocalOrganization::ListHold {
    std::mutex mutex;
    bool held = false;
    std::vector<std::function<void()>> waiters;
    TqTimerHandle bound;

    // The first caller clears `held` and takes the waiters; a later one, such as the timer after
    // an explicit release, returns early, so no work runs twice. The waiters run after the lock is
    // dropped, because one that asks about the list again would otherwise lock the same mutex
    // twice and hang.
    void release() {
        std::vector<std::function<void()>> ready;
        {
            std::lock_guard lock(mutex);
            if (!held) {
                return;
            }
            held = false;
            ready.swap(waiters);
            bound.cancel();
        }
        for (auto& work : ready) {
            work();
        }
    }
};

LocalOrganization::LocalOrganization(std::shared_ptr<TqOrganization> organization)
    : organization_(std::move(organization)), listHold_(std::make_shared<ListHold>()) {}

LocalOrganization::~LocalOrganization() = default;

void LocalOrganization::updateTqOrganization(const std::shared_ptr<TqOrganization>& organization) {
    if (!organization) {
        return;
    }
    std::shared_ptr<TqOrganization> held;
    {
        std::lock_guard lock(mutex_);
        if (!organization_) {
            organization_ = organization;
            return;
        }
        held = organization_;
    }
    // The copy is made outside the lock, on a pointer that keeps the profile alive. Copying the
    // object onto itself is skipped.
    if (held != organization) {
        held->copyFrom(*organization);
    }
}

void LocalOrganization::updateUserStatus(std::int32_t status) {
    userStatus_.store(status);
    if (status == kOnline) {
        hasLogined_.store(true);
    } else if (status == kExited) {
        // organization() locks mutex_ itself, so this method must not be called with that mutex
        // held.
        if (auto profile = organization()) {
            profile->clearSession();
        }
        hasLogined_.store(false);
    }
}

std::shared_ptr<TqOrganization> LocalOrganization::organization() const {
    std::lock_guard lock(mutex_);
    return organization_;
}

std::string LocalOrganization::domain() const {
    auto profile = organization();
    return profile ? profile->domain() : std::string();
}

std::optional<std::string> LocalOrganization::userUniId() const {
    auto profile = organization();
    return profile ? profile->session()->userUniId : std::nullopt;
}

std::optional<std::string> LocalOrganization::sessionId() const {
    auto profile = organization();
    return profile ? profile->sessionId() : std::nullopt;
}

std::string LocalOrganization::userMyName() const {
    std::lock_guard lock(mutex_);
    return userMyName_;
}

void LocalOrganization::setUserMyName(std::string name) {
    std::lock_guard lock(mutex_);
    userMyName_ = std::move(name);
}

std::shared_ptr<TqRespQueryUpdatePackage> LocalOrganization::updateInfo() const {
    std::lock_guard lock(mutex_);
    return updateInfo_;
}

void LocalOrganization::setUpdateInfo(std::shared_ptr<TqRespQueryUpdatePackage> info) {
    std::lock_guard lock(mutex_);
    updateInfo_ = std::move(info);
}

void LocalOrganization::holdConversationList(std::chrono::milliseconds bound) {
    std::lock_guard lock(listHold_->mutex);
    listHold_->held = true;
    // Scheduled under the lock, so even a timer that fires at once waits until its handle is
    // stored in `bound`. The weak pointer keeps a pending timer from prolonging the hold's life.
    listHold_->bound = TqClock::shared().scheduleAfter(bound, TqQueue::serviceQueue().nativeQueue(),
                                                       [weak = std::weak_ptr<ListHold>(listHold_)] {
                                                           if (auto hold = weak.lock()) {
                                                               hold->release();
                                                           }
                                                       });
}

void LocalOrganization::releaseConversationList() { listHold_->release(); }

bool LocalOrganization::conversationListHeld() const {
    std::lock_guard lock(listHold_->mutex);
    return listHold_->held;
}

void LocalOrganization::whenConversationListMayLoad(std::function<void()> work) {
    {
        // The test and the queueing share one lock. Otherwise a release between them could empty
        // the list first, and the work added afterwards would be left waiting.
        std::lock_guard lock(listHold_->mutex);
        if (listHold_->held) {
            listHold_->waiters.push_back(std::move(work));
            return;
        }
    }
    work();
}
