#include "TqDevCrypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <memory>

#include "Platform/TqBase64.h"

namespace tqdev {

namespace {

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};

std::optional<tq::Bytes> aes(const tq::Bytes& input, const Key16& key, bool encrypt) {
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr,
                                  encrypt ? 1 : 0) != 1) {
        return std::nullopt;
    }
    if (!encrypt && input.size() % 16 != 0) {
        return std::nullopt;
    }
    tq::Bytes out(input.size() + 16);
    int written = 0;
    int last = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &written, input.data(),
                         static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), out.data() + written, &last) != 1) {
        return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(written + last));
    return out;
}

std::optional<tq::Bytes> rsaBlocks(EVP_PKEY* key, const tq::Bytes& input, bool encrypt) {
    if (!key) {
        return std::nullopt;
    }
    const auto blockSize = static_cast<std::size_t>(EVP_PKEY_get_size(key));
    const std::size_t chunk = encrypt ? blockSize - 11 : blockSize;
    if (blockSize < 16 || (!encrypt && (input.empty() || input.size() % blockSize != 0))) {
        return std::nullopt;
    }
    tq::Bytes out;
    for (std::size_t offset = 0; offset < input.size(); offset += chunk) {
        const std::size_t length = std::min(chunk, input.size() - offset);
        std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(key, nullptr));
        if (!ctx) {
            return std::nullopt;
        }
        const int init =
            encrypt ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get());
        if (init != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) {
            return std::nullopt;
        }
        std::size_t outLength = blockSize;
        tq::Bytes block(blockSize);
        const int done = encrypt ? EVP_PKEY_encrypt(ctx.get(), block.data(), &outLength,
                                                    input.data() + offset, length)
                                 : EVP_PKEY_decrypt(ctx.get(), block.data(), &outLength,
                                                    input.data() + offset, length);
        if (done != 1) {
            return std::nullopt;
        }
        out.insert(out.end(), block.begin(), block.begin() + static_cast<long>(outLength));
    }
    return out;
}

}  // namespace

tq::Bytes md5(const std::uint8_t* data, std::size_t size) {
    tq::Bytes digest(16);
    unsigned int length = 0;
    EVP_Digest(data, size, digest.data(), &length, EVP_md5(), nullptr);
    return digest;
}

std::string md5Hex(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const auto byte : md5(text)) {
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    }
    return out;
}

std::optional<tq::Bytes> aesEncrypt(const tq::Bytes& plain, const Key16& key) {
    return aes(plain, key, true);
}

std::optional<tq::Bytes> aesDecrypt(const tq::Bytes& cipher, const Key16& key) {
    return aes(cipher, key, false);
}

std::optional<tq::Bytes> gzipCompress(const tq::Bytes& data) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        return std::nullopt;
    }
    tq::Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())) + 32);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    const auto produced = stream.total_out;
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        return std::nullopt;
    }
    out.resize(produced);
    return out;
}

std::optional<tq::Bytes> gzipDecompress(const tq::Bytes& data, std::size_t maxSize) {
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 32) != Z_OK) {
        return std::nullopt;
    }
    tq::Bytes out;
    std::uint8_t buffer[16384];
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) {
            inflateEnd(&stream);
            return std::nullopt;
        }
        out.insert(out.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
        if (out.size() > maxSize ||
            (result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)) {
            inflateEnd(&stream);
            return std::nullopt;
        }
    }
    inflateEnd(&stream);
    return out;
}

std::optional<tq::Bytes> rsaDecryptBlocks(EVP_PKEY* privateKey, const tq::Bytes& cipher) {
    return rsaBlocks(privateKey, cipher, false);
}

std::optional<tq::Bytes> rsaEncryptBlocks(EVP_PKEY* publicKey, const tq::Bytes& plain) {
    return rsaBlocks(publicKey, plain, true);
}

tq::Bytes passwordHash(std::string_view password) { return md5(md5(md5(password))); }

std::string saltedPasswordForm(std::string_view svalue, const tq::Bytes& hash) {
    std::string text(svalue);
    text += tq::base64Encode(hash);
    return tq::base64Encode(md5(text));
}

std::string authToken(std::string_view random, std::uint64_t timestamp, std::string_view secret) {
    std::string text(random);
    text += ';';
    text += std::to_string(timestamp);
    text += ';';
    text += secret;
    return tq::base64Encode(md5(text));
}

tq::Bytes sessionKeyFor(const tq::Bytes& passwordForm, std::string_view random) {
    tq::Bytes input = md5(random);
    tq::Bytes password(16, 0);
    std::copy_n(passwordForm.begin(), std::min<std::size_t>(16, passwordForm.size()),
                password.begin());
    input.insert(input.end(), password.begin(), password.end());
    return md5(input);
}

tq::Bytes randomBytes(std::size_t count) {
    tq::Bytes out(count);
    if (RAND_bytes(out.data(), static_cast<int>(count)) != 1) {
        out.clear();
    }
    return out;
}

std::string randomHex(std::size_t bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const auto byte : randomBytes(bytes)) {
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    }
    return out;
}

bool equalSecrets(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace tqdev
