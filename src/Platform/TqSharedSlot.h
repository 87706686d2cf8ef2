#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>

// Where a class's process-wide accessor (`instance()`, `shared()`) finds the
// object that the process's owner of its objects (TqCore) made and
// installed. The accessor is a thin edge for code that is handed nothing
// (the windows); everything below is given its objects. Instantiate it only
// in the static libraries and the programs, never in a shared library,
// so that a process has one slot per class.
template <class T>
class TqSharedSlot {
public:
    // The installed object; a process that installed none ends here, with a
    // line naming what was asked for.
    static T& get(const char* what) {
        T* object = slot().load(std::memory_order_acquire);
        if (object == nullptr) {
            std::fprintf(stderr, "no %s: the process made no TqCore\n", what);
            std::abort();
        }
        return *object;
    }
    // The installed object, or null.
    static T* find() { return slot().load(std::memory_order_acquire); }
    // Installs `object` (null: none), answering the one it replaced.
    static T* install(T* object) { return slot().exchange(object, std::memory_order_acq_rel); }

private:
    static std::atomic<T*>& slot() {
        static std::atomic<T*> installed{nullptr};
        return installed;
    }
};
