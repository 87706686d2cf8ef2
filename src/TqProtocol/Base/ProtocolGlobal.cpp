#include "TqProtocol/Base/ProtocolGlobal.h"

#include <openssl/rand.h>

#include <array>
#include <cstdio>

#include "TqProtocol/Util/EncryptUtils.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

std::string newUuid() {
    std::array<unsigned char, 16> bytes{};
    RAND_bytes(bytes.data(), static_cast<int>(bytes.size()));
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

}  // namespace

const ProtocolGlobal& ProtocolGlobal::instance() {
    static const ProtocolGlobal* global = new ProtocolGlobal(newUuid());
    return *global;
}

ProtocolGlobal::ProtocolGlobal(const std::string& seed)
    : encryptSeedMD5_(EncryptUtils::getStringMD5Data(seed)),
      encryptSeedRSA_(EncryptUtils::getStringRSA(seed)) {
    if (encryptSeedRSA_.empty()) {
        TQLOG_ERROR("no packet key for the server: the server certificate is missing");
    }
}
