// libcurl, loaded at its first use instead of at start-up: it brings about
// twenty shared libraries (its Kerberos, LDAP, SSH and TLS chains) that a
// start which transfers nothing would load and bind for nothing. The curl_*
// functions the project calls are defined here, with hidden visibility, and
// forward to the library opened on the first call; without it they fail the
// way libcurl reports a failure (no handle, CURLE_FAILED_INIT and the like).
// Each library that uses libcurl compiles this file in; they share the one
// loaded copy.

#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>

namespace {

constexpr const char* kCurlLibrary = "libcurl.so.4";

// The functions called through this layer, each with its libcurl type.
#define TQ_CURL_FUNCTIONS(X)    \
    X(curl_global_init)         \
    X(curl_easy_init)           \
    X(curl_easy_setopt)         \
    X(curl_easy_perform)        \
    X(curl_easy_cleanup)        \
    X(curl_easy_getinfo)        \
    X(curl_easy_strerror)       \
    X(curl_slist_append)        \
    X(curl_slist_free_all)      \
    X(curl_free)                \
    X(curl_url)                 \
    X(curl_url_cleanup)         \
    X(curl_url_set)             \
    X(curl_url_get)             \
    X(curl_multi_init)          \
    X(curl_multi_add_handle)    \
    X(curl_multi_remove_handle) \
    X(curl_multi_perform)       \
    X(curl_multi_poll)          \
    X(curl_multi_wakeup)        \
    X(curl_multi_info_read)     \
    X(curl_multi_cleanup)

struct CurlApi {
#define TQ_CURL_POINTER(name) decltype(&::name) name = nullptr;
    TQ_CURL_FUNCTIONS(TQ_CURL_POINTER)
#undef TQ_CURL_POINTER
};

// Loaded once, on the first call from any thread; null when it cannot be.
const CurlApi* curlApi() {
    static const CurlApi* const loaded = []() -> const CurlApi* {
        // Never closed: handles and callbacks live until the process ends.
        void* library = ::dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            std::fprintf(stderr, "libcurl could not be loaded: %s\n", ::dlerror());
            return nullptr;
        }
        static CurlApi api;
        bool complete = true;
#define TQ_CURL_RESOLVE(name)                                                 \
    api.name = reinterpret_cast<decltype(api.name)>(::dlsym(library, #name)); \
    complete = complete && api.name != nullptr;
        TQ_CURL_FUNCTIONS(TQ_CURL_RESOLVE)
#undef TQ_CURL_RESOLVE
        if (!complete) {
            std::fprintf(stderr, "libcurl lacks a function this program calls\n");
            return nullptr;
        }
        return &api;
    }();
    return loaded;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
    const CurlApi* api = curlApi();
    return api ? api->curl_global_init(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() {
    const CurlApi* api = curlApi();
    return api ? api->curl_easy_init() : nullptr;
}

// curl.h declares these with an enumeration before the ellipsis; its values
// are ints, which argument promotion leaves as they are, but clang warns of
// every enumeration there.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif

// The one value after the option is passed on with the type the option's
// number range names, as libcurl reads it.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
    const CurlApi* api = curlApi();
    if (api == nullptr) {
        return CURLE_FAILED_INIT;
    }
    va_list values;
    va_start(values, option);
    CURLcode result = CURLE_BAD_FUNCTION_ARGUMENT;
    switch (option / 10000 * 10000) {
        case CURLOPTTYPE_LONG:
            result = api->curl_easy_setopt(curl, option, va_arg(values, long));
            break;
        case CURLOPTTYPE_OBJECTPOINT:
        case CURLOPTTYPE_BLOB:
            result = api->curl_easy_setopt(curl, option, va_arg(values, void*));
            break;
        case CURLOPTTYPE_FUNCTIONPOINT:
            result = api->curl_easy_setopt(curl, option, va_arg(values, void (*)()));
            break;
        case CURLOPTTYPE_OFF_T:
            result = api->curl_easy_setopt(curl, option, va_arg(values, curl_off_t));
            break;
        default:
            break;
    }
    va_end(values);
    return result;
}

CURLcode curl_easy_perform(CURL* curl) {
    const CurlApi* api = curlApi();
    return api ? api->curl_easy_perform(curl) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL* curl) {
    if (const CurlApi* api = curlApi()) {
        api->curl_easy_cleanup(curl);
    }
}

// Every piece of information is answered through one pointer.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
    const CurlApi* api = curlApi();
    if (api == nullptr) {
        return CURLE_FAILED_INIT;
    }
    va_list values;
    va_start(values, info);
    const CURLcode result = api->curl_easy_getinfo(curl, info, va_arg(values, void*));
    va_end(values);
    return result;
}

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

const char* curl_easy_strerror(CURLcode code) {
    const CurlApi* api = curlApi();
    return api ? api->curl_easy_strerror(code) : "libcurl could not be loaded";
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    const CurlApi* api = curlApi();
    return api ? api->curl_slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    if (const CurlApi* api = curlApi()) {
        api->curl_slist_free_all(list);
    }
}

void curl_free(void* pointer) {
    if (const CurlApi* api = curlApi()) {
        api->curl_free(pointer);
    }
}

CURLU* curl_url() {
    const CurlApi* api = curlApi();
    return api ? api->curl_url() : nullptr;
}

void curl_url_cleanup(CURLU* handle) {
    if (const CurlApi* api = curlApi()) {
        api->curl_url_cleanup(handle);
    }
}

CURLUcode curl_url_set(CURLU* handle, CURLUPart what, const char* part, unsigned int flags) {
    const CurlApi* api = curlApi();
    return api ? api->curl_url_set(handle, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_get(CURLU* handle, CURLUPart what, char** part, unsigned int flags) {
    const CurlApi* api = curlApi();
    return api ? api->curl_url_get(handle, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLM* curl_multi_init() {
    const CurlApi* api = curlApi();
    return api ? api->curl_multi_init() : nullptr;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* curl) {
    const CurlApi* api = curlApi();
    return api ? api->curl_multi_add_handle(multi, curl) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* curl) {
    const CurlApi* api = curlApi();
    return api ? api->curl_multi_remove_handle(multi, curl) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    const CurlApi* api = curlApi();
    return api ? api->curl_multi_perform(multi, running) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned int extraCount, int timeoutMs,
                          int* ready) {
    const CurlApi* api = curlApi();
    return api ? api->curl_multi_poll(multi, extra, extraCount, timeoutMs, ready)
               : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_wakeup(CURLM* multi) {
    const CurlApi* api = curlApi();
    return api ? api->curl_multi_wakeup(multi) : CURLM_BAD_HANDLE;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* queued) {
    const CurlApi* api = curlApi();
    return api ? api->curl_multi_info_read(multi, queued) : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
    const CurlApi* api = curlApi();
    return api ? api->curl_multi_cleanup(multi) : CURLM_BAD_HANDLE;
}

}  // extern "C"
