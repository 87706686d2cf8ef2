#pragma once

// The bare zlib and OpenSSL calls that our wrappers are measured against:
// the same work with nothing of ours around it.

#include <openssl/evp.h>
#include <zlib.h>

#include "Platform/TqTypes.h"

namespace tqbench {

// The AES-128 key of the benchmarks (the published FIPS-197 example key).
inline const tq::Bytes kKey = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                               0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};

inline tq::Bytes rawGzip(const std::uint8_t* data, std::size_t size) {
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    tq::Bytes out(deflateBound(&stream, size));
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

inline tq::Bytes rawGzip(const tq::Bytes& data) { return rawGzip(data.data(), data.size()); }

// Knows the output size in advance, which the real decoder never does.
inline tq::Bytes rawGunzip(const tq::Bytes& data, std::size_t outputSize) {
    z_stream stream{};
    inflateInit2(&stream, 47);
    tq::Bytes out(outputSize);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    inflate(&stream, Z_NO_FLUSH);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return out;
}

// AES-128-ECB with PKCS#7 padding under kKey.
inline tq::Bytes rawAes(const tq::Bytes& data, bool encrypt) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(context, EVP_aes_128_ecb(), nullptr, kKey.data(), nullptr, encrypt ? 1 : 0);
    tq::Bytes out(data.size() + 16);
    int updated = 0;
    int finished = 0;
    EVP_CipherUpdate(context, out.data(), &updated, data.data(), static_cast<int>(data.size()));
    EVP_CipherFinal_ex(context, out.data() + updated, &finished);
    EVP_CIPHER_CTX_free(context);
    out.resize(static_cast<std::size_t>(updated + finished));
    return out;
}

}  // namespace tqbench
