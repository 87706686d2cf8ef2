#pragma once

#include <memory>

#include "Platform/TqExport.h"

namespace tq {

namespace detail {
// The key of the application object of type T: the address of a static of
// its own, one per type in the program.
template <class T>
const void* applicationObjectKey() {
    static const char key = 0;
    return &key;
}
TQ_PROGRAM_EXPORT void* findApplicationObject(const void* key);
TQ_PROGRAM_EXPORT void addApplicationObject(const void* key, std::shared_ptr<void> object);
}  // namespace detail

// The objects the windows make once for the application's life (the
// settings window, the read-list window, the hot-key manager, the shared
// face picker, …). Each is made on its first request and owned here, never
// by a static: endApplicationObjects() ends them all, the newest first,
// before the application object ends (the launch does it), so that none of
// them is destroyed by the process's exit handlers after Qt has gone. Main
// thread only.

// The application's object of type T: made by `make` (which answers a
// std::unique_ptr<T>) on the first call.
template <class T, class Make>
T& applicationObject(Make&& make) {
    const void* key = detail::applicationObjectKey<T>();
    if (void* found = detail::findApplicationObject(key)) {
        return *static_cast<T*>(found);
    }
    std::unique_ptr<T> made = make();
    T* object = made.get();
    detail::addApplicationObject(key, std::shared_ptr<T>(std::move(made)));
    return *object;
}

// The application's object of type T if it was made and has not ended.
template <class T>
T* existingApplicationObject() {
    return static_cast<T*>(detail::findApplicationObject(detail::applicationObjectKey<T>()));
}

// Ends every application object, the newest first; a later request makes
// a new one.
void endApplicationObjects();

}  // namespace tq
