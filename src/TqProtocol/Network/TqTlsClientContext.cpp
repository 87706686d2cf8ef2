/*
 * Supplies the TLS context that connections share and binds a single connection to the server name
 * it must prove. shared() prefers an installed future and otherwise builds and keeps a context per
 * CA file through make(). prepare() then works on the connection's own SSL object and has to run
 * before its handshake.
 */
#include "TqProtocol/Network/TqTlsClientContext.h"

#include <openssl/x509v3.h>

#include <boost/asio/ip/address.hpp>
#include <cstdlib>
#include <map>
#include <mutex>

#include "TqProtocol/Util/QrLog.h"

namespace ssl = boost::asio::ssl;

namespace {

// Guards the installed future and also the map of contexts inside shared().
std::mutex g_mutex;
TqTlsContextFuture g_installedContext;

}  // namespace

void TqTlsClientContext::installShared(TqTlsContextFuture context) {
    std::lock_guard lock(g_mutex);
    g_installedContext = std::move(context);
}

std::shared_ptr<ssl::context> TqTlsClientContext::shared() {
    static std::map<std::string, std::shared_ptr<ssl::context>> contexts;
    const char* configured = std::getenv(kCaFileVariable);
    const std::string caFile = configured ? configured : "";
    std::unique_lock lock(g_mutex);
    if (g_installedContext.valid()) {
        // Copied so that the lock can be released before get(), which may block until the
        // background thread is done. Waiting under the lock would hold up installShared() and
        // other callers too.
        const TqTlsContextFuture installed = g_installedContext;
        lock.unlock();
        return installed.get();
    }
    auto& context = contexts[caFile];
    if (!context) {
        // Built under the lock, so two callers with the same file do not both make one.
        context = make(caFile);
    }
    return context;
}

// A load failure is logged and the context is still returned; with fewer roots, more server chains
// fail to verify.
std::shared_ptr<ssl::context> TqTlsClientContext::make(const std::string& caFile) {
    // Protocol versions and ciphers stay the system's defaults.
    auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
    boost::system::error_code error;
    context->set_default_verify_paths(error);
    if (error) {
        TQLOG_WARN("tls: system roots not loaded: %s", error.message().c_str());
    }
    if (!caFile.empty()) {
        context->load_verify_file(caFile, error);
        if (error) {
            TQLOG_ERROR("tls: deployment CA file not loaded: %s, %s", caFile.c_str(),
                        error.message().c_str());
        }
    }
    context->set_verify_mode(ssl::verify_peer | ssl::verify_fail_if_no_peer_cert);
    return context;
}

TqTlsContextFuture TqTlsClientContext::makeInBackground(const std::string& caFile) {
    // A future from std::async waits for its thread when the last copy is dropped, so discarding
    // it early can block.
    return std::async(std::launch::async, [caFile] { return make(caFile); }).share();
}

bool TqTlsClientContext::isIpAddress(const std::string& host) {
    boost::system::error_code error;
    (void)boost::asio::ip::make_address(host, error);
    return !error;
}

bool TqTlsClientContext::prepare(SSL* ssl, const std::string& serverName) {
    if (serverName.empty()) {
        return false;
    }
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    if (isIpAddress(serverName)) {
        // An IP literal is checked against the certificate's IP addresses
        // and is never sent as a server name indication.
        return X509_VERIFY_PARAM_set1_ip_asc(param, serverName.c_str()) == 1;
    }
    // A wildcard must fill a whole label: a certificate for `*` plus the domain can match, one for
    // `w*` plus the domain cannot.
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    return SSL_set1_host(ssl, serverName.c_str()) == 1 &&
           SSL_set_tlsext_host_name(ssl, serverName.c_str()) == 1;
}
