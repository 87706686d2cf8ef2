/*
 * Names the calling thread, cutting first because pthread_setname_np refuses longer names.
 */
#include "Platform/TqThreadName.h"

#include <pthread.h>

#include <string>

namespace tq {

void setCurrentThreadName(std::string_view name) {
    std::string cut(name.substr(0, 15));
    pthread_setname_np(pthread_self(), cut.c_str());
}

}  // namespace tq
