#include "TqProtocol/Base/TqPacketCodec.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>

#include "TqProtocol/Base/TqByteOrder.h"
#include "TqProtocol/Categories/DataGZip.h"
#include "TqProtocol/Util/EncryptUtils.h"
#include "TqProtocol/Util/QrLog.h"

namespace tq {
namespace {

std::atomic<std::uint32_t> g_maxFrameSize{TqFrameLimits::kDefaultMaxFrameSize};
std::atomic<std::size_t> g_maxUnzippedSize{TqFrameLimits::kDefaultMaxUnzippedSize};
std::atomic<std::uint32_t> g_maxBodyNesting{TqFrameLimits::kDefaultMaxBodyNesting};

std::optional<Bytes> aes(const Bytes& data, const Bytes& key, bool encrypt,
                         std::uint8_t encryptType) {
    if (key.size() != kPacketKeySize) {
        return std::nullopt;
    }
    return EncryptUtils::getXXXEncryptDataAES(data, key, encrypt, encryptType);
}

bool isEncrypted(std::uint8_t encryptType) { return encryptType >= kFirstEncryptedType; }

void appendPart(Bytes& frame, const std::uint8_t* data, std::size_t size) {
    const std::size_t at = frame.size();
    frame.resize(at + 4 + size);
    putBigEndian32(frame.data() + at, static_cast<std::uint32_t>(size));
    if (size != 0) {
        std::memcpy(frame.data() + at + 4, data, size);
    }
}

}  // namespace

TqFrameLimits TqFrameLimits::current() {
    TqFrameLimits limits;
    limits.maxFrameSize = g_maxFrameSize.load();
    limits.maxUnzippedSize = g_maxUnzippedSize.load();
    limits.maxBodyNesting = g_maxBodyNesting.load();
    return limits;
}

void TqFrameLimits::setCurrent(const TqFrameLimits& limits) {
    g_maxFrameSize.store(limits.maxFrameSize);
    g_maxUnzippedSize.store(limits.maxUnzippedSize);
    g_maxBodyNesting.store(limits.maxBodyNesting);
}

std::optional<Bytes> sealPacketPart(const std::uint8_t* plain, std::size_t size, bool zip,
                                    std::uint8_t encryptType, const Bytes& key) {
    if (encryptType == kUnsupportedEncryptType) {
        return std::nullopt;
    }
    std::optional<Bytes> sealed = Bytes(plain, plain + size);
    if (zip) {
        sealed = compress(*sealed);
    }
    if (sealed && isEncrypted(encryptType)) {
        sealed = aes(*sealed, key, true, encryptType);
    }
    return sealed;
}

std::optional<Bytes> openPacketPart(const std::uint8_t* data, std::size_t size, bool zip,
                                    std::uint8_t encryptType, const Bytes& key,
                                    std::size_t maxUnzipped) {
    if (encryptType == kUnsupportedEncryptType) {
        return std::nullopt;
    }
    std::optional<Bytes> plain = Bytes(data, data + size);
    if (isEncrypted(encryptType)) {
        plain = aes(*plain, key, false, encryptType);
    }
    if (plain && zip) {
        plain = decompress(*plain, maxUnzipped);
    }
    return plain;
}

std::optional<Bytes> encodeFrame(TqPackageHeader& header, std::string_view bodyJson,
                                 const Bytes& attachment, const Bytes& key) {
    const bool zip = bodyJson.size() + attachment.size() >= kPacketZipThreshold;
    const bool transform = zip || isEncrypted(header.ptclEncrypt);
    header.ptclZip = zip ? TqPackageHeader::kZipGzip : TqPackageHeader::kZipNone;

    const auto* bodyBytes = reinterpret_cast<const std::uint8_t*>(bodyJson.data());
    std::optional<Bytes> sealedBody;
    std::optional<Bytes> sealedAttachment;
    if (transform || header.ptclEncrypt == kUnsupportedEncryptType) {
        sealedBody = sealPacketPart(bodyBytes, bodyJson.size(), zip, header.ptclEncrypt, key);
        if (!sealedBody) {
            TQLOG_ERROR("seal body failed type:%u, encrypt:%u, zip:%d", header.ptclModelType,
                        header.ptclEncrypt, zip ? 1 : 0);
            return std::nullopt;
        }
        if (!attachment.empty()) {
            sealedAttachment =
                sealPacketPart(attachment.data(), attachment.size(), zip, header.ptclEncrypt, key);
            if (!sealedAttachment) {
                TQLOG_ERROR("seal attachment failed type:%u, encrypt:%u, zip:%d",
                            header.ptclModelType, header.ptclEncrypt, zip ? 1 : 0);
                return std::nullopt;
            }
        }
    }
    const std::uint8_t* body = sealedBody ? sealedBody->data() : bodyBytes;
    const std::size_t bodySize = sealedBody ? sealedBody->size() : bodyJson.size();
    const std::uint8_t* attach = sealedAttachment ? sealedAttachment->data() : attachment.data();
    const std::size_t attachSize = sealedAttachment ? sealedAttachment->size() : attachment.size();

    std::uint64_t packageSize = TqPackageHeader::kSizeAfterLength + 4 + std::uint64_t{bodySize};
    if (attachSize != 0) {
        packageSize += 4 + std::uint64_t{attachSize};
    }
    if (packageSize + 4 > TqFrameLimits::current().maxFrameSize) {
        TQLOG_ERROR("frame too large type:%u, size:%llu", header.ptclModelType,
                    static_cast<unsigned long long>(packageSize));
        return std::nullopt;
    }
    header.packageSize = static_cast<std::uint32_t>(packageSize);

    Bytes frame;
    frame.reserve(static_cast<std::size_t>(packageSize) + 4);
    header.appendTo(frame);
    appendPart(frame, body, bodySize);
    if (attachSize != 0) {
        appendPart(frame, attach, attachSize);
    }
    return frame;
}

}  // namespace tq
