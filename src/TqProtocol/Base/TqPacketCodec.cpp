#include "TqProtocol/Base/TqPacketCodec.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <memory>

#include "TqProtocol/Base/TqByteOrder.h"
#include "TqProtocol/Util/QrLog.h"

namespace tq {
namespace {

std::atomic<std::uint32_t> g_maxFrameSize{TqFrameLimits::kDefaultMaxFrameSize};
std::atomic<std::size_t> g_maxUnzippedSize{TqFrameLimits::kDefaultMaxUnzippedSize};

// gzip with zlib's defaults: level -1, window bits 31, memory level 8.
std::optional<Bytes> gzipBytes(const std::uint8_t* data, std::size_t size) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        return std::nullopt;
    }
    Bytes out(deflateBound(&stream, size));
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    const std::size_t written = stream.total_out;
    deflateEnd(&stream);
    if (status != Z_STREAM_END) {
        return std::nullopt;
    }
    out.resize(written);
    return out;
}

std::optional<Bytes> gunzipBytes(const std::uint8_t* data, std::size_t size,
                                 std::size_t maxOutput) {
    z_stream stream{};
    if (inflateInit2(&stream, 47) != Z_OK) {
        return std::nullopt;
    }
    Bytes out;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    int status = Z_OK;
    while (status == Z_OK) {
        if (stream.total_out == out.size()) {
            if (out.size() >= maxOutput) {
                break;
            }
            const std::size_t grow = std::max<std::size_t>(size * 2, 4096);
            out.resize(std::min(maxOutput, out.size() + grow));
        }
        stream.next_out = out.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
        status = inflate(&stream, Z_NO_FLUSH);
    }
    const std::size_t written = stream.total_out;
    inflateEnd(&stream);
    if (status != Z_STREAM_END) {
        return std::nullopt;
    }
    out.resize(written);
    return out;
}

std::optional<Bytes> aes128Ecb(const std::uint8_t* data, std::size_t size, const Bytes& key,
                               bool encrypt) {
    if (key.size() < kPacketKeySize || size > std::numeric_limits<int>::max() - 32) {
        return std::nullopt;
    }
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        &EVP_CIPHER_CTX_free);
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr,
                                  encrypt ? 1 : 0) != 1) {
        return std::nullopt;
    }
    Bytes out(size + 16);
    int produced = 0;
    int final = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &produced, data, static_cast<int>(size)) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), out.data() + produced, &final) != 1) {
        return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(produced + final));
    return out;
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
    return limits;
}

void TqFrameLimits::setCurrent(const TqFrameLimits& limits) {
    g_maxFrameSize.store(limits.maxFrameSize);
    g_maxUnzippedSize.store(limits.maxUnzippedSize);
}

std::optional<Bytes> sealPacketPart(const std::uint8_t* plain, std::size_t size, bool zip,
                                    std::uint8_t encryptType, const Bytes& key) {
    if (encryptType == kUnsupportedEncryptType) {
        return std::nullopt;
    }
    if (!zip && !isEncrypted(encryptType)) {
        return Bytes(plain, plain + size);
    }
    if (!zip) {
        return aes128Ecb(plain, size, key, true);
    }
    auto zipped = gzipBytes(plain, size);
    if (!zipped || !isEncrypted(encryptType)) {
        return zipped;
    }
    return aes128Ecb(zipped->data(), zipped->size(), key, true);
}

std::optional<Bytes> openPacketPart(const std::uint8_t* data, std::size_t size, bool zip,
                                    std::uint8_t encryptType, const Bytes& key,
                                    std::size_t maxUnzipped) {
    if (encryptType == kUnsupportedEncryptType) {
        return std::nullopt;
    }
    if (!isEncrypted(encryptType)) {
        if (!zip) {
            return Bytes(data, data + size);
        }
        return gunzipBytes(data, size, maxUnzipped);
    }
    auto plain = aes128Ecb(data, size, key, false);
    if (!plain || !zip) {
        return plain;
    }
    return gunzipBytes(plain->data(), plain->size(), maxUnzipped);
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
