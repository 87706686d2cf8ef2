#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "Platform/TqTypes.h"

// The certificate whose RSA public key encrypts the packet-key seed and the
// passwords for the servers. Its content belongs to the deployment (the
// servers hold the private key), so it is configuration: a resource file
// beside the executable, or the file the environment names (tests and the
// development server).
class TqServerCertificate {
public:
    TqServerCertificate() = delete;

    static constexpr const char* kEnvironmentVariable = "TQ_SERVER_CERT";
    static constexpr const char* kResourceName = "server-cert.pem";

    // $TQ_SERVER_CERT when set, else resources/server-cert.pem beside the
    // executable.
    static std::filesystem::path path();

    // The certificate's DER bytes, read afresh on every call; nothing (and an
    // error line) when the file is missing or holds no certificate text.
    static std::optional<tq::Bytes> load();

    // The DER bytes of a certificate written as one base64 line or as PEM.
    static std::optional<tq::Bytes> parse(std::string_view text);
};
