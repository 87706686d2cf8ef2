#include "TqProtocol/Util/TqServerCertificate.h"

#include <cstdlib>

#include "Platform/TqBase64.h"
#include "Platform/TqFileIO.h"
#include "Platform/TqMainBundle.h"
#include "TqProtocol/Util/QrLog.h"

namespace fs = std::filesystem;

namespace {

// A certificate is a few kilobytes at most.
constexpr std::size_t kMaxFileSize = 64 << 10;

constexpr std::string_view kPemBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kPemEnd = "-----END CERTIFICATE-----";

}  // namespace

fs::path TqServerCertificate::path() {
    if (const char* configured = std::getenv(kEnvironmentVariable);
        configured != nullptr && *configured != '\0') {
        return configured;
    }
    return TqMainBundle::resourcesDirectory() / kResourceName;
}

std::optional<tq::Bytes> TqServerCertificate::load() {
    const fs::path file = path();
    const auto text = tq::readSmallFile(file, kMaxFileSize);
    if (!text) {
        TQLOG_ERROR("server certificate missing: %s", file.c_str());
        return std::nullopt;
    }
    auto der = parse(*text);
    if (!der) {
        TQLOG_ERROR("server certificate unreadable: %s", file.c_str());
    }
    return der;
}

std::optional<tq::Bytes> TqServerCertificate::parse(std::string_view text) {
    if (const auto begin = text.find(kPemBegin); begin != std::string_view::npos) {
        text.remove_prefix(begin + kPemBegin.size());
        const auto end = text.find(kPemEnd);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        text = text.substr(0, end);
    }
    auto der = tq::base64Decode(text);
    if (!der || der->empty()) {
        return std::nullopt;
    }
    return der;
}
