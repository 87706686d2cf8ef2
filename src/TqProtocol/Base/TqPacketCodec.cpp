#include "TqProtocol/Base/TqPacketCodec.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

#include "TqProtocol/Base/TqByteOrder.h"
#include "TqProtocol/Categories/DataGZip.h"
#include "TqProtocol/Util/EncryptUtils.h"
#include "TqProtocol/Util/QrLog.h"

namespace tq {
namespace {

std::atomic<std::uint32_t> g_maxFrameSize{TqFrameLimits::kDefaultMaxFrameSize};
std::atomic<std::size_t> g_maxUnzippedSize{TqFrameLimits::kDefaultMaxUnzippedSize};
std::atomic<std::uint32_t> g_maxBodyNesting{TqFrameLimits::kDefaultMaxBodyNesting};

bool isEncrypted(std::uint8_t encryptType) { return encryptType >= kFirstEncryptedType; }

constexpr std::size_t kAesBlock = 16;

// Room that gzip of `size` bytes may take (zlib's bound with the gzip
// wrapper, and a margin).
std::size_t gzipBound(std::size_t size) {
    return size + (size >> 12) + (size >> 14) + (size >> 25) + 32;
}

std::size_t sealedBound(std::size_t size, bool zip, std::uint8_t encryptType) {
    return (zip ? gzipBound(size) : size) + (isEncrypted(encryptType) ? kAesBlock : 0);
}

bool aesKeyFits(const Bytes& key) { return key.size() == kPacketKeySize; }

// Appends the sealed form of one body or attachment to `out`, compressing
// and encrypting in place: no buffer of its own between the steps. False,
// with `out` as it was, when a step fails or for type 5.
bool appendSealed(Bytes& out, const std::uint8_t* plain, std::size_t size, bool zip,
                  std::uint8_t encryptType, const Bytes& key) {
    const bool encrypted = isEncrypted(encryptType);
    if (encryptType == kUnsupportedEncryptType || (encrypted && !aesKeyFits(key))) {
        return false;
    }
    const std::size_t start = out.size();
    if (!zip && encrypted) {
        out.resize(start + size + kAesBlock);
        const auto written = EncryptUtils::doCipherAES(plain, size, key, TqCipherOperation::Encrypt,
                                                       out.data() + start);
        out.resize(written ? start + *written : start);
        return written.has_value();
    }
    if (zip && size != 0) {
        if (!compressAppend(plain, size, out)) {
            return false;
        }
    } else {
        out.insert(out.end(), plain, plain + size);
    }
    if (encrypted) {
        const std::size_t zipped = out.size() - start;
        out.resize(out.size() + kAesBlock);
        std::uint8_t* at = out.data() + start;
        const auto written =
            EncryptUtils::doCipherAES(at, zipped, key, TqCipherOperation::Encrypt, at);
        out.resize(written ? start + *written : start);
        return written.has_value();
    }
    return true;
}

// Appends one length-prefixed sealed part to the frame.
bool appendSealedPart(Bytes& frame, const std::uint8_t* plain, std::size_t size, bool zip,
                      std::uint8_t encryptType, const Bytes& key) {
    const std::size_t at = frame.size();
    frame.resize(at + 4);
    if (!appendSealed(frame, plain, size, zip, encryptType, key)) {
        frame.resize(at);
        return false;
    }
    putBigEndian32(frame.data() + at, static_cast<std::uint32_t>(frame.size() - at - 4));
    return true;
}

// Deciphered bytes wait here for gunzip or their copy: a buffer made and
// freed for every large frame would be handed back to the kernel each
// time. Larger ones than this are not kept.
constexpr std::size_t kKeptScratch = 1u << 20;
thread_local Bytes t_deciphered;

std::uint8_t* bytesOf(Bytes& out) { return out.data(); }
std::uint8_t* bytesOf(std::string& out) { return reinterpret_cast<std::uint8_t*>(out.data()); }

template <class Out>
bool assignPlain(Out& out, const std::uint8_t* data, std::size_t size) {
    out.resize(size);
    if (size != 0) {
        std::memcpy(bytesOf(out), data, size);
    }
    return true;
}

template <class Out>
bool decrypt(const std::uint8_t* data, std::size_t size, const Bytes& key, Out& out) {
    out.resize(size + kAesBlock);
    const auto written =
        EncryptUtils::doCipherAES(data, size, key, TqCipherOperation::Decrypt, bytesOf(out));
    out.resize(written.value_or(0));
    return written.has_value();
}

template <class Out>
bool gunzip(const std::uint8_t* data, std::size_t size, std::size_t maxUnzipped, Out& out) {
    if (size == 0) {
        out.clear();
        return true;
    }
    if constexpr (std::is_same_v<Out, std::string>) {
        return decompress(data, size, out, maxUnzipped);
    } else {
        auto plain = decompress(data, size, maxUnzipped);
        if (plain) {
            out = std::move(*plain);
        }
        return plain.has_value();
    }
}

template <class Out>
bool openInto(const std::uint8_t* data, std::size_t size, bool zip, std::uint8_t encryptType,
              const Bytes& key, std::size_t maxUnzipped, Out& out) {
    const bool encrypted = isEncrypted(encryptType);
    if (encryptType == kUnsupportedEncryptType || (encrypted && !aesKeyFits(key))) {
        return false;
    }
    if (!encrypted) {
        return zip ? gunzip(data, size, maxUnzipped, out) : assignPlain(out, data, size);
    }
    if (!zip && size > kAesBlock) {
        return decrypt(data, size, key, out);
    }
    // Deciphered into the kept buffer first, then gunzipped, or (one block,
    // at most 15 bytes of text: a short string needs no room of its own)
    // copied at its size.
    Bytes& deciphered = t_deciphered;
    const bool ok = decrypt(data, size, key, deciphered) &&
                    (zip ? gunzip(deciphered.data(), deciphered.size(), maxUnzipped, out)
                         : assignPlain(out, deciphered.data(), deciphered.size()));
    if (deciphered.capacity() > kKeptScratch) {
        Bytes().swap(deciphered);
    }
    return ok;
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
    Bytes sealed;
    sealed.reserve(sealedBound(size, zip, encryptType));
    if (!appendSealed(sealed, plain, size, zip, encryptType, key)) {
        return std::nullopt;
    }
    return sealed;
}

std::optional<Bytes> openPacketPart(const std::uint8_t* data, std::size_t size, bool zip,
                                    std::uint8_t encryptType, const Bytes& key,
                                    std::size_t maxUnzipped) {
    Bytes plain;
    if (!openInto(data, size, zip, encryptType, key, maxUnzipped, plain)) {
        return std::nullopt;
    }
    return plain;
}

bool openPacketPart(const std::uint8_t* data, std::size_t size, bool zip, std::uint8_t encryptType,
                    const Bytes& key, std::size_t maxUnzipped, std::string& text) {
    if (!openInto(data, size, zip, encryptType, key, maxUnzipped, text)) {
        text.clear();
        return false;
    }
    return true;
}

std::optional<Bytes> encodeFrame(TqPackageHeader& header, std::string_view bodyJson,
                                 const Bytes& attachment, const Bytes& key) {
    const bool zip = bodyJson.size() + attachment.size() >= kPacketZipThreshold;
    header.ptclZip = zip ? TqPackageHeader::kZipGzip : TqPackageHeader::kZipNone;
    const auto encrypt = header.ptclEncrypt;

    // One buffer for the whole frame, sized for the worst case: each part is
    // compressed and encrypted where it will stay.
    std::size_t room = TqPackageHeader::kSize + 4 + sealedBound(bodyJson.size(), zip, encrypt);
    if (!attachment.empty()) {
        room += 4 + sealedBound(attachment.size(), zip, encrypt);
    }
    Bytes frame;
    frame.reserve(room);
    frame.resize(TqPackageHeader::kSize);
    if (!appendSealedPart(frame, reinterpret_cast<const std::uint8_t*>(bodyJson.data()),
                          bodyJson.size(), zip, encrypt, key)) {
        TQLOG_ERROR("seal body failed type:%u, encrypt:%u, zip:%d", header.ptclModelType, encrypt,
                    zip ? 1 : 0);
        return std::nullopt;
    }
    if (!attachment.empty() &&
        !appendSealedPart(frame, attachment.data(), attachment.size(), zip, encrypt, key)) {
        TQLOG_ERROR("seal attachment failed type:%u, encrypt:%u, zip:%d", header.ptclModelType,
                    encrypt, zip ? 1 : 0);
        return std::nullopt;
    }
    const std::uint64_t packageSize = frame.size() - 4;
    if (frame.size() > TqFrameLimits::current().maxFrameSize) {
        TQLOG_ERROR("frame too large type:%u, size:%llu", header.ptclModelType,
                    static_cast<unsigned long long>(packageSize));
        return std::nullopt;
    }
    header.packageSize = static_cast<std::uint32_t>(packageSize);
    header.encode(frame.data());
    // The frame is kept for resends: a large body that compressed well
    // should not hold its whole worst case.
    constexpr std::size_t kSlack = 64u << 10;
    if (frame.capacity() - frame.size() > kSlack) {
        frame.shrink_to_fit();
    }
    return frame;
}

}  // namespace tq
