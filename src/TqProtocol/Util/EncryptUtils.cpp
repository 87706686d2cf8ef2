/*
 * Supplies the protocol's hashes, AES and RSA encryption, base64 and the password and session
 * values built from them. One-shot hashes run through digestOf, which ends the process if it
 * cannot deliver a digest, while TqMd5Stream keeps a running context and a failure flag so that
 * files can be hashed in chunks. The AES functions meet in the pointer form of doCipherAES, which
 * checks key and sizes before the cipher runs. For RSA, the public key is taken from the server
 * certificate and the data is encrypted block by block. Cipher and key failures are returned as
 * nullopt, or as an empty string by getStringRSA and getPasswordRSA.
 */
#include "TqProtocol/Util/EncryptUtils.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "Platform/TqBase64.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqCryptoInternal.h"
#include "TqProtocol/Util/TqServerCertificate.h"

// Owns the OpenSSL key and frees it with the last holder of the Impl. getPublicKeyWithData stores
// a key here only after checking that it is RSA, and the functions that use it rely on that.
struct TqRsaPublicKey::Impl {
    struct KeyFree {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    };
    std::unique_ptr<EVP_PKEY, KeyFree> key;
};

// For RSA this is the modulus length in bytes, which is also the length of one encrypted block:
// 256 for a 2048-bit key.
std::size_t TqRsaPublicKey::blockSize() const {
    return static_cast<std::size_t>(EVP_PKEY_get_size(impl_->key.get()));
}

namespace {

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct KeyContextFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};

// Fetched once and kept for the life of the process. A failed fetch is kept as null as well, and
// digestOf deals with that.
const EVP_MD* md5Digest() {
    static const EVP_MD* const digest = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return digest;
}

const EVP_MD* sha1Digest() {
    static const EVP_MD* const digest = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    return digest;
}

// Returns the raw digest, 16 bytes for MD5 and 20 for SHA-1. There is no error result: callers may
// use the value unchecked because the process ends on failure.
tq::Bytes digestOf(const EVP_MD* digest, const std::uint8_t* data, std::size_t size) {
    if (digest == nullptr) {
        // The protocol cannot work without MD5 and SHA-1 (a FIPS-only setup).
        TQLOG_ERROR("the crypto library offers no MD5 or SHA-1");
        std::abort();
    }
    tq::Bytes out(static_cast<std::size_t>(EVP_MD_get_size(digest)));
    unsigned int length = 0;
    if (EVP_Digest(data, size, out.data(), &length, digest, nullptr) != 1) {
        // Only a broken crypto library gets here; a zero digest would pass silently.
        TQLOG_ERROR("digest %s failed", EVP_MD_get0_name(digest));
        ERR_clear_error();
        std::abort();
    }
    return out;
}

const std::uint8_t* bytesOf(std::string_view text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(const tq::Bytes& bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const std::uint8_t c = bytes[i];
        std::size_t extra = 0;
        // `min` is the smallest value that needs a sequence of this length; a smaller result was
        // encoded too long. The bytes C0 80 decode to 0, below 0x80, and are refused.
        std::uint32_t min = 0;
        std::uint32_t value = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, value = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, value = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, value = c & 0x07;
        } else {
            return false;
        }
        // The sequence needs its lead byte and `extra` more. With E4 B8 at the very end, 2 <= 2
        // refuses it, and the loop below never reads beyond the buffer.
        if (n - i <= extra) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const std::uint8_t next = bytes[i + k];
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            // Each following byte adds six bits: E4 B8 AD starts with 0x4, goes to 0x138 and ends
            // at 0x4E2D.
            value = (value << 6) | (next & 0x3F);
        }
        if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

}  // namespace

// --- Hashes ---

void EncryptUtils::encryptStringMD5(const std::uint8_t* bytes, std::int32_t length,
                                    std::uint8_t* output) {
    // A negative length counts as zero and gives the digest of empty input. `output` must have
    // room for the 16 bytes of an MD5 digest, as its size is not passed.
    const auto digest =
        digestOf(md5Digest(), bytes, length > 0 ? static_cast<std::size_t>(length) : 0);
    std::copy(digest.begin(), digest.end(), output);
}

tq::Bytes EncryptUtils::getStringMD5Data(std::string_view text) {
    return digestOf(md5Digest(), bytesOf(text), text.size());
}

tq::Bytes EncryptUtils::getDataMD5Data(const tq::Bytes& data) {
    return digestOf(md5Digest(), data.data(), data.size());
}

tq::Bytes EncryptUtils::getDataSha1Data(const tq::Bytes& data) {
    return digestOf(sha1Digest(), data.data(), data.size());
}

std::string EncryptUtils::sha1Hex(std::string_view text) {
    return tq::crypto::hexLower(digestOf(sha1Digest(), bytesOf(text), text.size()));
}

// `context` is declared before `ok` because members are initialised in that order and `ok` uses
// it. If either step fails the stream starts out failed, and hexDigest reports it.
struct TqMd5Stream::Impl {
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context{EVP_MD_CTX_new()};
    bool ok = context && EVP_DigestInit_ex2(context.get(), md5Digest(), nullptr) == 1;
};

TqMd5Stream::TqMd5Stream() : impl_(std::make_unique<Impl>()) {}
TqMd5Stream::~TqMd5Stream() = default;
// A moved-from stream has no Impl left; it may only be destroyed or assigned to, since the other
// methods use impl_ without a test.
TqMd5Stream::TqMd5Stream(TqMd5Stream&&) noexcept = default;
TqMd5Stream& TqMd5Stream::operator=(TqMd5Stream&&) noexcept = default;

void TqMd5Stream::update(const std::uint8_t* data, std::size_t size) {
    // The flag stays false once it is false, so callers can feed many chunks and look at the
    // result only at the end.
    impl_->ok = impl_->ok && EVP_DigestUpdate(impl_->context.get(), data, size) == 1;
}

// Adds the file's bytes to what the stream already holds, so several sources can go into one
// digest. A read error spoils the whole stream, and a stream that had failed before also returns
// false.
bool TqMd5Stream::updateFromFile(const std::filesystem::path& path, std::size_t chunkSize) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        impl_->ok = false;
        return false;
    }
    // A chunk size of zero would make read return 0 at once, which looks like the end of the file
    // and would give the digest of no data.
    tq::Bytes chunk(chunkSize == 0 ? 4096 : chunkSize);
    while (impl_->ok) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        // A signal interrupted the read before any byte arrived; nothing is lost, so it is
        // repeated.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero is the regular end of the file, a negative count an error; only the first leaves
        // the stream usable.
        if (n <= 0) {
            impl_->ok = n == 0;
            break;
        }
        update(chunk.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return impl_->ok;
}

std::optional<std::string> TqMd5Stream::hexDigest() {
    tq::Bytes digest(EncryptUtils::kMD5Length);
    const bool ok =
        impl_->ok && EVP_DigestFinal_ex(impl_->context.get(), digest.data(), nullptr) == 1;
    // Finalising uses the context up. Clearing the flag makes a second hexDigest return nullopt
    // and later updates do nothing.
    impl_->ok = false;
    if (!ok) {
        ERR_clear_error();
        return std::nullopt;
    }
    return tq::crypto::hexLower(digest);
}

std::optional<std::string> EncryptUtils::fileMD5(const std::filesystem::path& path,
                                                 std::size_t chunkSize) {
    TqMd5Stream md5;
    return md5.updateFromFile(path, chunkSize) ? md5.hexDigest() : std::nullopt;
}

// --- AES ---

std::optional<tq::Bytes> EncryptUtils::doCipherAES(const tq::Bytes& data, const tq::Bytes& key,
                                                   TqCipherOperation context) {
    // Padding can lengthen the data by up to one block, so that much extra room is provided and
    // then cut to the length actually written.
    tq::Bytes out(data.size() + kAesBlockLength);
    const auto written = doCipherAES(data.data(), data.size(), key, context, out.data());
    if (!written) {
        return std::nullopt;
    }
    out.resize(*written);
    return out;
}

// The output buffer's size is not passed, so the caller must provide at least size +
// kAesBlockLength bytes, as the overload above does.
std::optional<std::size_t> EncryptUtils::doCipherAES(const std::uint8_t* data, std::size_t size,
                                                     const tq::Bytes& key,
                                                     TqCipherOperation context,
                                                     std::uint8_t* output) {
    const bool encrypt = context == TqCipherOperation::Encrypt;
    // Empty input to decrypt succeeds with zero bytes, even before the key is looked at. Empty
    // input to encrypt goes on through the key checks to the cipher.
    if (size == 0) {
        TQLOG_INFO("Empty plaintext passed in.");
        if (!encrypt) {
            return std::size_t{0};
        }
    }
    if (key.empty()) {
        TQLOG_INFO("Symmetric key object cannot be nil.");
        return std::nullopt;
    }
    // A key of another length is refused and neither padded nor cut, because a changed key would
    // produce data that the other side cannot read.
    if (key.size() != kAesKeyLength) {
        TQLOG_INFO("Disjoint choices for key size.");
        TQLOG_ERROR("AES key of %zu bytes refused", key.size());
        return std::nullopt;
    }
    // Ciphertext consists of whole 16-byte blocks, so 20 bytes, for instance, must be cut off or
    // damaged.
    if (!encrypt && size % kAesBlockLength != 0) {
        TQLOG_ERROR("AES ciphertext of %zu bytes is not whole blocks", size);
        return std::nullopt;
    }
    tq::crypto::CipherFailure failure{};
    const auto written =
        tq::crypto::runAes128Ecb(key.data(), encrypt, data, size, output, &failure);
    if (!written) {
        switch (failure) {
            case tq::crypto::CipherFailure::Context:
                TQLOG_ERROR("Problem creating the context, ccStatus == %d.", -1);
                break;
            case tq::crypto::CipherFailure::Update:
                TQLOG_ERROR("Problem with CCCryptorUpdate, ccStatus == %d.", -1);
                break;
            default:
                TQLOG_ERROR("Problem with encipherment ccStatus == %d (%s)", -1,
                            encrypt ? "encrypt" : "bad padding");
                break;
        }
        return std::nullopt;
    }
    return written;
}

std::optional<tq::Bytes> EncryptUtils::encryptDataAES(const tq::Bytes& data, const tq::Bytes& key) {
    return doCipherAES(data, key, TqCipherOperation::Encrypt);
}

std::optional<tq::Bytes> EncryptUtils::decryptDataAES(const tq::Bytes& data, const tq::Bytes& key) {
    return doCipherAES(data, key, TqCipherOperation::Decrypt);
}

std::optional<tq::Bytes> EncryptUtils::encryptStringAES(std::string_view text,
                                                        const tq::Bytes& key) {
    return doCipherAES(tq::Bytes(text.begin(), text.end()), key, TqCipherOperation::Encrypt);
}

std::optional<std::string> EncryptUtils::decryptStringAES(const tq::Bytes& data,
                                                          const tq::Bytes& key) {
    auto plain = doCipherAES(data, key, TqCipherOperation::Decrypt);
    // A wrong key can by chance leave padding that looks right; the UTF-8 test catches much of
    // what then comes out as text. Both failures give the same nullopt.
    if (!plain || !isValidUtf8(*plain)) {
        return std::nullopt;
    }
    return std::string(plain->begin(), plain->end());
}

std::optional<std::string> EncryptUtils::encryptStrToBase64StrAES(std::string_view text,
                                                                  const tq::Bytes& key) {
    const auto cipher = encryptStringAES(text, key);
    if (!cipher) {
        return std::nullopt;
    }
    return tq::base64Encode(*cipher);
}

std::optional<std::string> EncryptUtils::decryptBase64StrToStrAES(std::string_view base64,
                                                                  const tq::Bytes& key) {
    // Text that is not base64 and data that does not decrypt both end as nullopt, so the caller
    // cannot tell them apart.
    const auto cipher = tq::base64Decode(base64);
    if (!cipher) {
        return std::nullopt;
    }
    return decryptStringAES(*cipher, key);
}

// --- base64 ---

std::string EncryptUtils::base64EncodeData(const tq::Bytes& data) { return tq::base64Encode(data); }

std::optional<tq::Bytes> EncryptUtils::base64DecodeString(std::string_view text) {
    return tq::base64Decode(text);
}

// --- RSA ---

std::optional<TqRsaPublicKey> EncryptUtils::getInnerPublicKeyRef() {
    const auto certificate = TqServerCertificate::load();
    if (!certificate) {
        return std::nullopt;
    }
    return getPublicKeyWithData(*certificate);
}

std::optional<TqRsaPublicKey> EncryptUtils::getPublicKeyWithData(const tq::Bytes& certificate) {
    // d2i_X509 moves the pointer it is given past the bytes it has read, so it gets a copy and not
    // the vector's own pointer. The input must be in DER form.
    const unsigned char* cursor = certificate.data();
    std::unique_ptr<X509, X509Free> x509(
        d2i_X509(nullptr, &cursor, static_cast<long>(certificate.size())));
    if (!x509) {
        // OpenSSL queues errors per thread; emptying the queue keeps a later, unrelated call from
        // reporting this one.
        ERR_clear_error();
        TQLOG_ERROR("server certificate of %zu bytes cannot be read", certificate.size());
        return std::nullopt;
    }
    auto impl = std::make_shared<TqRsaPublicKey::Impl>();
    // X509_get_pubkey returns a reference of its own, so the key stays valid after the certificate
    // is freed at the end of this function.
    impl->key.reset(X509_get_pubkey(x509.get()));
    if (!impl->key || EVP_PKEY_get_base_id(impl->key.get()) != EVP_PKEY_RSA) {
        ERR_clear_error();
        TQLOG_ERROR("server certificate holds no RSA public key");
        return std::nullopt;
    }
    return TqRsaPublicKey(std::move(impl));
}

// Cuts the data into chunks and joins the encrypted blocks. PKCS#1 v1.5 padding takes at least 11
// bytes: with 11, a 256-byte block carries 245, so 300 bytes become two blocks or 512 bytes. The
// padding is random, so equal input gives different output each time.
std::optional<tq::Bytes> EncryptUtils::encryptDataRSA(const tq::Bytes& data,
                                                      const TqRsaPublicKey& key) {
    const std::size_t block = key.blockSize();
    // Without this test the unsigned subtraction below could give zero or wrap round to a huge
    // chunk size.
    if (block <= kRsaPaddingLength) {
        return std::nullopt;
    }
    const std::size_t chunk = block - kRsaPaddingLength;
    std::unique_ptr<EVP_PKEY_CTX, KeyContextFree> context(
        EVP_PKEY_CTX_new_from_pkey(nullptr, key.impl_->key.get(), nullptr));
    if (!context || EVP_PKEY_encrypt_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1) {
        ERR_clear_error();
        TQLOG_ERROR("RSA context cannot be made");
        return std::nullopt;
    }
    // Rounds up so that a shorter last chunk gets a block too. Empty data gives no blocks and an
    // empty result.
    const std::size_t blocks = (data.size() + chunk - 1) / chunk;
    tq::Bytes out(blocks * block);
    for (std::size_t i = 0; i < blocks; ++i) {
        const std::size_t offset = i * chunk;
        const std::size_t length = std::min(chunk, data.size() - offset);
        // EVP_PKEY_encrypt reads this as the space available and writes back the length used, so
        // it is set again for each block.
        std::size_t written = block;
        if (EVP_PKEY_encrypt(context.get(), out.data() + i * block, &written, data.data() + offset,
                             length) != 1 ||
            written != block) {
            // The code has to be fetched before the queue is emptied, or the log would show zero.
            const unsigned long code = ERR_get_error();
            ERR_clear_error();
            TQLOG_ERROR("RSA block %zu failed, errorDomain code %lu", i, code);
            return std::nullopt;
        }
    }
    return out;
}

std::optional<tq::Bytes> EncryptUtils::encryptStringRSA(std::string_view text,
                                                        const TqRsaPublicKey& key) {
    return encryptDataRSA(tq::Bytes(text.begin(), text.end()), key);
}

std::string EncryptUtils::getStringRSA(std::string_view text) {
    return getPasswordRSA(tq::Bytes(text.begin(), text.end()));
}

// An empty string means that the key could not be loaded or the encryption failed; callers have to
// test for it before sending.
std::string EncryptUtils::getPasswordRSA(const tq::Bytes& data) {
    const auto key = getInnerPublicKeyRef();
    if (!key) {
        return {};
    }
    const auto cipher = encryptDataRSA(data, *key);
    return cipher ? tq::base64Encode(*cipher) : std::string();
}

// --- Password forms ---

tq::Bytes EncryptUtils::getPasswordMD5(std::string_view password) {
    // MD5 is applied three times in all, once to the text and twice to the raw digest bytes, not
    // to their hex form. Another count or form would give a different value.
    tq::Bytes digest = getStringMD5Data(password);
    for (int pass = 0; pass < 2; ++pass) {
        digest = getDataMD5Data(digest);
    }
    return digest;
}

std::string EncryptUtils::getEncryptAuthToken(std::string_view text) {
    return tq::base64Encode(getStringMD5Data(text));
}

tq::Bytes EncryptUtils::getSessionKeyForPassWord(const tq::Bytes& password,
                                                 std::string_view random) {
    // The result is MD5 over two halves of kMD5Length bytes: first the MD5 of `random`, then
    // `password`. A shorter password is filled up with zeros and a longer one is cut, so the
    // hashed input has the same length each time.
    tq::Bytes input = getStringMD5Data(random);
    input.resize(2 * kMD5Length, 0);
    std::copy_n(password.begin(), std::min(password.size(), kMD5Length),
                input.begin() + kMD5Length);
    return getDataMD5Data(input);
}

// --- Packet cipher ---

std::optional<tq::Bytes> EncryptUtils::getXXXEncryptDataAES(const tq::Bytes& data,
                                                            const tq::Bytes& key, bool encryption,
                                                            int encryptType) {
    // The SM4 type gets nullopt, which looks to the caller like a failed cipher; any other value
    // is handled as AES.
    if (encryptType == kEncryptTypeSM4) {
        return std::nullopt;
    }
    return encryption ? encryptDataAES(data, key) : decryptDataAES(data, key);
}
