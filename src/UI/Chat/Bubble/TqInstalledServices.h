#pragma once

#include <memory>
#include <mutex>

// The services a test installed in place of a seam's standard ones, one
// slot per seam class: shared() answers the installed ones when there are
// any. The slot keeps them alive until they are replaced.
template <class Services>
class TqInstalledServices {
public:
    // The installed services, or null.
    static Services* find() {
        Slot& s = slot();
        std::lock_guard guard(s.lock);
        return s.services.get();
    }
    // Installs `services` (null: none), answering the ones replaced.
    static std::shared_ptr<Services> install(std::shared_ptr<Services> services) {
        Slot& s = slot();
        std::lock_guard guard(s.lock);
        std::swap(s.services, services);
        return services;
    }

private:
    struct Slot {
        std::mutex lock;
        std::shared_ptr<Services> services;
    };
    static Slot& slot() {
        static Slot installed;
        return installed;
    }
};
