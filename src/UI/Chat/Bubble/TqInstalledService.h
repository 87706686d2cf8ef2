#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace tq {

// One process-wide service of a kind: a test installs a fake in place of
// the standard one, and null puts the standard one back.
template <class Service>
class TqInstalledService {
public:
    static Service& current(Service& standard) {
        std::lock_guard guard(lock());
        return installed() ? *installed() : standard;
    }
    // Answers the service replaced.
    static std::shared_ptr<Service> install(std::shared_ptr<Service> service) {
        std::lock_guard guard(lock());
        std::swap(installed(), service);
        return service;
    }

private:
    static std::mutex& lock() {
        static std::mutex made;
        return made;
    }
    static std::shared_ptr<Service>& installed() {
        static std::shared_ptr<Service> made;
        return made;
    }
};

}  // namespace tq
