#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/TqTypes.h"

// An RSA public key ready to encrypt with; copies share the key. Made only by
// EncryptUtils, so that every instance holds a usable key.
class TqRsaPublicKey {
public:
    // Bytes out per encrypted block (the modulus size).
    std::size_t blockSize() const;

private:
    friend class EncryptUtils;
    struct Impl;
    explicit TqRsaPublicKey(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<const Impl> impl_;
};

// An MD5 worked out piece by piece: a file hashed as it is written instead
// of read back afterwards.
class TqMd5Stream {
public:
    TqMd5Stream();
    ~TqMd5Stream();
    TqMd5Stream(TqMd5Stream&&) noexcept;
    TqMd5Stream& operator=(TqMd5Stream&&) noexcept;

    void update(const std::uint8_t* data, std::size_t size);
    // Adds the whole file, read in chunks of `chunkSize` (4096 when 0);
    // false, and the stream failed, when it cannot be read.
    bool updateFromFile(const std::filesystem::path& path, std::size_t chunkSize = 4096);
    // 32 lower-case hexadecimal characters of what was added; nothing when a
    // step failed. Ends the stream: nothing may be added afterwards.
    std::optional<std::string> hexDigest();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The direction of a symmetric cipher call.
enum class TqCipherOperation { Encrypt = 0, Decrypt = 1 };

// The one place where the application hashes, enciphers and encodes: the
// packet-body cipher, the login forms of a password, the decryption of
// downloaded files and base64. Stateless; every call may run on any thread.
// Failures are logged (never with key or plain text) and answered as nothing.
class EncryptUtils {
public:
    EncryptUtils() = delete;

    static constexpr std::size_t kMD5Length = 16;
    static constexpr std::size_t kSha1Length = 20;
    static constexpr std::size_t kAesKeyLength = 16;
    static constexpr std::size_t kAesBlockLength = 16;
    // PKCS#1 v1.5 takes 11 bytes of every RSA block.
    static constexpr std::size_t kRsaPaddingLength = 11;
    static constexpr std::size_t kFileChunkLength = 2048;
    // The cipher type of downloaded files (and packets) that means SM4.
    static constexpr int kEncryptTypeSM4 = 5;

    // --- Hashes ---
    // MD5 of `length` bytes into a 16-byte `output`.
    static void encryptStringMD5(const std::uint8_t* bytes, std::int32_t length,
                                 std::uint8_t* output);
    // 16-byte MD5 of the text's UTF-8 bytes.
    static tq::Bytes getStringMD5Data(std::string_view text);
    static tq::Bytes getDataMD5Data(const tq::Bytes& data);
    static tq::Bytes getDataSha1Data(const tq::Bytes& data);
    // 40 lower-case hexadecimal characters of the SHA-1 of the UTF-8 bytes.
    static std::string sha1Hex(std::string_view text);
    // 32 lower-case hexadecimal characters of the file's MD5, read as a stream
    // in chunks of `chunkSize` (4096 when 0); nothing when it cannot be read.
    static std::optional<std::string> fileMD5(const std::filesystem::path& path,
                                              std::size_t chunkSize = 4096);

    // --- AES-128, ECB mode, PKCS#7 padding, no IV; the key must be 16 bytes ---
    // Decryption of a wrong key length, a ciphertext that is not whole blocks
    // or bad padding gives nothing, never partial plain text. Empty input
    // encrypts to one block of padding; empty ciphertext decrypts to nothing
    // at all (an empty result).
    static std::optional<tq::Bytes> encryptDataAES(const tq::Bytes& data, const tq::Bytes& key);
    static std::optional<tq::Bytes> decryptDataAES(const tq::Bytes& data, const tq::Bytes& key);
    static std::optional<tq::Bytes> encryptStringAES(std::string_view text, const tq::Bytes& key);
    // Nothing also when the plain text is not valid UTF-8.
    static std::optional<std::string> decryptStringAES(const tq::Bytes& data, const tq::Bytes& key);
    static std::optional<std::string> encryptStrToBase64StrAES(std::string_view text,
                                                               const tq::Bytes& key);
    static std::optional<std::string> decryptBase64StrToStrAES(std::string_view base64,
                                                               const tq::Bytes& key);
    static std::optional<tq::Bytes> doCipherAES(const tq::Bytes& data, const tq::Bytes& key,
                                                TqCipherOperation context);
    // The same into the caller's `output`, which has room for `size` plus
    // one block and may be `data` itself when encrypting: the bytes written.
    static std::optional<std::size_t> doCipherAES(const std::uint8_t* data, std::size_t size,
                                                  const tq::Bytes& key, TqCipherOperation context,
                                                  std::uint8_t* output);

    // --- base64 (standard alphabet, "=" padding, no line breaks) ---
    static std::string base64EncodeData(const tq::Bytes& data);
    // Skips blanks and line breaks; nothing for any other character outside
    // the alphabet. Base64 text is ASCII, so its UTF-8 bytes are the same.
    static std::optional<tq::Bytes> base64DecodeString(std::string_view text);

    // --- RSA, PKCS#1 v1.5 encryption padding ---
    // The public key of the servers' certificate (TqServerCertificate).
    static std::optional<TqRsaPublicKey> getInnerPublicKeyRef();
    // The RSA public key of a DER-encoded X.509 certificate.
    static std::optional<TqRsaPublicKey> getPublicKeyWithData(const tq::Bytes& certificate);
    // The input cut into chunks of the block size less 11 bytes, each
    // encrypted into one block, the blocks concatenated in order.
    static std::optional<tq::Bytes> encryptDataRSA(const tq::Bytes& data,
                                                   const TqRsaPublicKey& key);
    static std::optional<tq::Bytes> encryptStringRSA(std::string_view text,
                                                     const TqRsaPublicKey& key);
    // Base64 of the RSA form under the servers' key; "" on failure.
    static std::string getStringRSA(std::string_view text);
    static std::string getPasswordRSA(const tq::Bytes& data);

    // --- Password forms ---
    // Three MD5 passes over the UTF-8 password: 16 bytes.
    static tq::Bytes getPasswordMD5(std::string_view password);
    // Base64 (24 characters) of the MD5 of the UTF-8 text.
    static std::string getEncryptAuthToken(std::string_view text);
    // MD5 of (MD5 of the random text, first 16 bytes of the password data
    // filled up with zero bytes): 16 bytes.
    static tq::Bytes getSessionKeyForPassWord(const tq::Bytes& password, std::string_view random);

    // --- Packet and file ciphers ---
    // The packet-body cipher: AES under `key` for every type but 5, which has
    // no cipher and gives nothing.
    static std::optional<tq::Bytes> getXXXEncryptDataAES(const tq::Bytes& data,
                                                         const tq::Bytes& key, bool encryption,
                                                         int encryptType);
    // Deciphers a downloaded file into `destination`: type 5 is SM4-ECB with
    // PKCS#7 padding under the first 16 bytes of `key`; any other type is RC4
    // under the key's bytes (up to a zero byte), restarted every 2048 bytes.
    // Writes a temporary file beside the destination and renames it over the
    // destination only when the whole file deciphered; answers whether it did.
    // Blocking: call it on a queue that owns its thread.
    [[nodiscard]] static bool decryptFile(const std::filesystem::path& source,
                                          const std::filesystem::path& destination,
                                          std::string_view key, std::int32_t encryType);
    // SM4-ECB deciphering of whole blocks under a 16-byte key, without and
    // with PKCS#7 padding removal.
    static std::optional<tq::Bytes> sm4DecryptRaw(const tq::Bytes& data, const tq::Bytes& key);
    static std::optional<tq::Bytes> sm4DecryptPadded(const tq::Bytes& data, const tq::Bytes& key);
};
