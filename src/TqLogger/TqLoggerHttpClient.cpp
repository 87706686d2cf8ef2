#include "TqLogger/TqLoggerHttpClient.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "Platform/TqExecutor.h"

namespace {

// Answers of the upload servers are small JSON objects.
constexpr std::size_t kMaxAnswer = 1 << 20;
// As long as the platform's default request time-out: a minute of silence
// ends a transfer.
constexpr long kIdleSeconds = 60;

void initialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t collect(char* data, size_t size, size_t count, void* context) {
    auto* body = static_cast<std::string*>(context);
    const size_t bytes = size * count;
    if (body->size() + bytes > kMaxAnswer) {
        return 0;  // ends the transfer with an error
    }
    body->append(data, bytes);
    return bytes;
}

// The roots a transfer trusts: the system's and, when a deployment CA file
// is named, its certificates. Built once per CA file and shared by every
// connection's context: the TLS library's parse of the system bundle costs
// far more CPU than a handshake, and the transfer queue's one thread would
// otherwise pay it again for every connection it opens (seconds for a few
// ranges when the machine is loaded, while the servers wait for it to
// speak). A store is only read once built.
class TrustedRoots {
public:
    // Sets the roots of `caFile` ("" for the system's alone) on the context.
    static CURLcode install(SSL_CTX* context, const std::string& caFile) {
        std::lock_guard lock(mutex());
        auto& roots = current();
        if (!roots.store || roots.caFile != caFile) {
            X509_STORE* store = build(caFile);
            if (!store) {
                return CURLE_SSL_CACERT_BADFILE;
            }
            X509_STORE_free(roots.store);
            roots.store = store;
            roots.caFile = caFile;
        }
        SSL_CTX_set1_cert_store(context, roots.store);
        return CURLE_OK;
    }

private:
    struct Roots {
        X509_STORE* store = nullptr;
        std::string caFile;
    };
    static std::mutex& mutex() {
        static std::mutex made;
        return made;
    }
    // Never destroyed: a context of a transfer still running at exit may
    // hold the store.
    static Roots& current() {
        static auto* made = new Roots;
        return *made;
    }
    static X509_STORE* build(const std::string& caFile) {
        X509_STORE* store = X509_STORE_new();
        if (!store || X509_STORE_set_default_paths(store) != 1) {
            X509_STORE_free(store);
            return nullptr;
        }
        // What the library sets on the store of each connection anyway: set
        // here, its setting changes nothing of a shared store.
        X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
        if (caFile.empty()) {
            return store;
        }
        int added = 0;
        if (FILE* file = std::fopen(caFile.c_str(), "r")) {
            while (X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr)) {
                added += X509_STORE_add_cert(store, cert) == 1 ? 1 : 0;
                X509_free(cert);
            }
            std::fclose(file);
        }
        if (added == 0) {
            X509_STORE_free(store);
            return nullptr;
        }
        return store;
    }
};

CURLcode installRoots(CURL*, void* sslContext, void* caFile) {
    return TrustedRoots::install(static_cast<SSL_CTX*>(sslContext),
                                 *static_cast<const std::string*>(caFile));
}

bool isHttp(const std::string& url) {
    auto startsWith = [&url](const char* prefix) {
        const std::size_t n = std::char_traits<char>::length(prefix);
        if (url.size() < n) {
            return false;
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) {
                return false;
            }
        }
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

}  // namespace

TqLoggerHttpClient& TqLoggerHttpClient::shared() {
    // Never destroyed: a transfer still running at exit must not hold up
    // the process's end.
    static auto* client = new TqLoggerHttpClient("TqLoggerHttp");
    return *client;
}

TqLoggerHttpClient::TqLoggerHttpClient(std::string label)
    : queue_(std::make_shared<TqConcurrentQueue>(std::move(label), 2)) {
    initialiseCurl();
}

TqLoggerHttpClient::~TqLoggerHttpClient() = default;

std::string TqLoggerHttpClient::caFile() {
    const char* value = std::getenv(kCaFileVariable);
    return value ? value : "";
}

void TqLoggerHttpClient::applyTransferRules(void* handle, const std::string& caFile) {
    CURL* curl = handle;
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // The library loads no roots of its own for each connection, and keeps
    // none of its own across them (it would put its kept store in place of
    // the one the context function gives, which runs before it loads).
    curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, installRoots);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &caFile);
}

TqLoggerResponse TqLoggerHttpClient::send(const TqLoggerRequest& request) const {
    return perform(request);
}

TqLoggerResponse TqLoggerHttpClient::perform(const TqLoggerRequest& request) {
    TqLoggerResponse response;
    if (!isHttp(request.url)) {
        return response;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        return response;
    }
    const std::string ca = caFile();
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers) {
        headers = curl_slist_append(headers, (name + ": " + value).c_str());
    }
    // The whole body goes at once; no waiting for an interim answer.
    headers = curl_slist_append(headers, "Expect:");

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    applyTransferRules(curl, ca);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kIdleSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kIdleSeconds);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
    if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        static const char kEmpty[] = "";
        curl_easy_setopt(
            curl, CURLOPT_POSTFIELDS,
            request.body.empty() ? kEmpty : reinterpret_cast<const char*>(request.body.data()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
    } else if (request.method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    if (curl_easy_perform(curl) == CURLE_OK) {
        response.answered = true;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    } else {
        response.body.clear();
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return response;
}

void TqLoggerHttpClient::start(TqLoggerRequest request, Completion completion) {
    queue_->post([request = std::move(request), completion = std::move(completion)] {
        const TqLoggerResponse response = perform(request);
        if (completion) {
            completion(response);
        }
    });
}
