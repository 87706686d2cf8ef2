#include "TqLogger/TqLoggerHttpClient.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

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

// Adds the deployment CA's certificates to the roots the TLS library
// already trusts.
CURLcode addDeploymentCa(CURL*, void* sslContext, void* caFile) {
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    FILE* file = std::fopen(static_cast<const char*>(caFile), "r");
    if (!file) {
        return CURLE_SSL_CACERT_BADFILE;
    }
    int added = 0;
    while (X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr)) {
        added += X509_STORE_add_cert(store, cert) == 1 ? 1 : 0;
        X509_free(cert);
    }
    std::fclose(file);
    return added > 0 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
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
    if (!caFile.empty()) {
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, addDeploymentCa);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, caFile.c_str());
    }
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
