/*
 * Derives both key forms from one seed, so the key used here matches the one the server works out
 * from the encrypted seed.
 */
#include "TqProtocol/Base/ProtocolGlobal.h"

#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/EncryptUtils.h"
#include "TqProtocol/Util/QrLog.h"

std::shared_ptr<const ProtocolGlobal> ProtocolGlobal::make() {
    return std::make_shared<const ProtocolGlobal>(CoreUtils::getUUID());
}

ProtocolGlobal::ProtocolGlobal(const std::string& seed)
    : encryptSeedMD5_(EncryptUtils::getStringMD5Data(seed)),
      encryptSeedRSA_(EncryptUtils::getStringRSA(seed)) {
    // The object is still built; its MD5 key is usable, but the server cannot learn the seed.
    if (encryptSeedRSA_.empty()) {
        TQLOG_ERROR("no packet key for the server: the server certificate is missing");
    }
}
