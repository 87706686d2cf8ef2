/*
 * Turns an MD5 digest into lower-case hex text, with one overload for text and one for raw bytes.
 */
#include "TqProtocol/Util/MD5Addition.h"

#include "TqProtocol/Util/EncryptUtils.h"
#include "TqProtocol/Util/TqCryptoInternal.h"

namespace tq {
std::string MD5(std::string_view text) {
    return crypto::hexLower(EncryptUtils::getStringMD5Data(text));
}

std::string MD5(const Bytes& data) { return crypto::hexLower(EncryptUtils::getDataMD5Data(data)); }

}  // namespace tq
