/*
 * Holds the current sink weakly behind a lock, so current() answers null before one is set and
 * after its owner releases it.
 */
#include "TqProtocol/Network/TqPtclNotifySink.h"

#include <mutex>

namespace {

std::mutex g_mutex;
std::weak_ptr<TqPtclNotifySink> g_sink;

}  // namespace

std::shared_ptr<TqPtclNotifySink> TqPtclNotifySinkHolder::current() {
    std::lock_guard lock(g_mutex);
    return g_sink.lock();
}

void TqPtclNotifySinkHolder::set(std::weak_ptr<TqPtclNotifySink> sink) {
    std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
}
