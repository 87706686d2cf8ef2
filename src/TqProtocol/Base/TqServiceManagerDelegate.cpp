#include "TqProtocol/Base/TqServiceManagerDelegate.h"

#include <mutex>

namespace {

std::mutex g_mutex;
std::weak_ptr<TqServiceManagerDelegate> g_delegate;

}  // namespace

std::shared_ptr<TqServiceManagerDelegate> TqServiceManagerDelegateHolder::current() {
    std::lock_guard lock(g_mutex);
    return g_delegate.lock();
}

void TqServiceManagerDelegateHolder::set(std::weak_ptr<TqServiceManagerDelegate> delegate) {
    {
        std::lock_guard lock(g_mutex);
        g_delegate = delegate;
    }
    // The log front asks the same object whether to trace bodies.
    QrLog::setSwitches(std::move(delegate));
}
