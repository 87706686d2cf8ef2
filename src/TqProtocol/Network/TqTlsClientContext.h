#pragma once

// Brings in Boost.Asio's TLS: include only where the sockets' TLS streams live.

#include <openssl/ssl.h>

#include <boost/asio/ssl/context.hpp>
#include <memory>
#include <string>

#include "TqProtocol/Network/TqTlsContextFuture.h"

// The trust of every TLS connection to an organisation's servers: the
// system's roots plus the certificates of the deployment CA file (named by
// $TQ_CA_FILE; the development server's CA in tests). The server's chain
// must verify and its certificate must name the server; there is no way to
// accept a certificate that does not.
class TqTlsClientContext {
public:
    static constexpr const char* kCaFileVariable = "TQ_CA_FILE";

    // The context of the process's TqCore; in a program that made none, the
    // context for the CA file configured now, one per file.
    static std::shared_ptr<boost::asio::ssl::context> shared();
    // What shared() answers while installed (empty: none).
    static void installShared(TqTlsContextFuture context);
    // A context trusting the system's roots and, when given, `caFile`.
    static std::shared_ptr<boost::asio::ssl::context> make(const std::string& caFile);
    // The same, made on a thread of its own.
    static TqTlsContextFuture makeInBackground(const std::string& caFile);

    // Readies one connection: its peer must show a certificate for
    // `serverName` (a host name, or an IP address checked as such), and a
    // host name goes out as the server name indication. False when the
    // name cannot be set.
    static bool prepare(SSL* ssl, const std::string& serverName);

    static bool isIpAddress(const std::string& host);
};
