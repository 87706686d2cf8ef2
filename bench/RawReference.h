#pragma once

// The bare zlib and OpenSSL calls that our wrappers are measured against:
// the same work with nothing of ours around it, done the way a careful
// caller does it: one deflate and one inflate stream and one cipher context
// per direction, kept and reset between calls, output written where it
// stays.

#include <openssl/evp.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "Platform/TqTypes.h"

namespace tqbench {

// The AES-128 key of the benchmarks (the published FIPS-197 example key).
inline const tq::Bytes kKey = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                               0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};

// The calling thread's kept streams and contexts.
class RawCalls {
public:
    static RawCalls& thread() {
        thread_local RawCalls calls;
        return calls;
    }

    // Appends the gzip stream of the bytes to `out`.
    void gzipAppend(const std::uint8_t* data, std::size_t size, tq::Bytes& out) {
        deflateReset(&deflater_);
        const std::size_t at = out.size();
        out.resize(at + deflateBound(&deflater_, size));
        deflater_.next_in = const_cast<Bytef*>(data);
        deflater_.avail_in = static_cast<uInt>(size);
        deflater_.next_out = out.data() + at;
        deflater_.avail_out = static_cast<uInt>(out.size() - at);
        deflate(&deflater_, Z_FINISH);
        out.resize(out.size() - deflater_.avail_out);
    }

    tq::Bytes gzip(const std::uint8_t* data, std::size_t size) {
        tq::Bytes out;
        gzipAppend(data, size, out);
        return out;
    }
    tq::Bytes gzip(const tq::Bytes& data) { return gzip(data.data(), data.size()); }

    // Inflates into `out`, sized by the length the gzip trailer states.
    template <class Out>
    void gunzip(const std::uint8_t* data, std::size_t size, Out& out) {
        inflateReset(&inflater_);
        const std::uint8_t* tail = data + size - 4;
        out.resize(std::size_t{tail[0]} | std::size_t{tail[1]} << 8 | std::size_t{tail[2]} << 16 |
                   std::size_t{tail[3]} << 24);
        inflater_.next_in = const_cast<Bytef*>(data);
        inflater_.avail_in = static_cast<uInt>(size);
        inflater_.next_out = reinterpret_cast<Bytef*>(out.data());
        inflater_.avail_out = static_cast<uInt>(out.size());
        inflate(&inflater_, Z_FINISH);
        out.resize(out.size() - inflater_.avail_out);
    }

    tq::Bytes gunzip(const tq::Bytes& data) {
        tq::Bytes out;
        gunzip(data.data(), data.size(), out);
        return out;
    }

    // AES-128-ECB with PKCS#7 padding under kKey into `out` (room for size
    // plus a block; it may be the input itself): the bytes written.
    std::size_t aes(const std::uint8_t* data, std::size_t size, bool encrypt, std::uint8_t* out) {
        EVP_CIPHER_CTX* context = encrypt ? encrypter_ : decrypter_;
        EVP_CipherInit_ex2(context, nullptr, nullptr, nullptr, encrypt ? 1 : 0, nullptr);
        int updated = 0;
        int finished = 0;
        EVP_CipherUpdate(context, out, &updated, data, static_cast<int>(size));
        EVP_CipherFinal_ex(context, out + updated, &finished);
        return static_cast<std::size_t>(updated + finished);
    }

    tq::Bytes aes(const tq::Bytes& data, bool encrypt) {
        tq::Bytes out(data.size() + 16);
        out.resize(aes(data.data(), data.size(), encrypt, out.data()));
        return out;
    }

    RawCalls(const RawCalls&) = delete;
    RawCalls& operator=(const RawCalls&) = delete;

private:
    RawCalls() {
        deflateInit2(&deflater_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
        inflateInit2(&inflater_, 47);
        cipher_ = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
        encrypter_ = EVP_CIPHER_CTX_new();
        decrypter_ = EVP_CIPHER_CTX_new();
        EVP_CipherInit_ex2(encrypter_, cipher_, kKey.data(), nullptr, 1, nullptr);
        EVP_CipherInit_ex2(decrypter_, cipher_, kKey.data(), nullptr, 0, nullptr);
    }
    ~RawCalls() {
        deflateEnd(&deflater_);
        inflateEnd(&inflater_);
        EVP_CIPHER_CTX_free(encrypter_);
        EVP_CIPHER_CTX_free(decrypter_);
        EVP_CIPHER_free(cipher_);
    }

    z_stream deflater_{};
    z_stream inflater_{};
    EVP_CIPHER* cipher_ = nullptr;
    EVP_CIPHER_CTX* encrypter_ = nullptr;
    EVP_CIPHER_CTX* decrypter_ = nullptr;
};

// The frame layout with the libraries alone: a 32-byte header, the body's
// length and the body, gzipped from 257 bytes and then encrypted when asked,
// each step writing into the frame itself.
inline tq::Bytes rawEncodeFrame(const std::string& json, bool encrypt) {
    auto& raw = RawCalls::thread();
    const auto* data = reinterpret_cast<const std::uint8_t*>(json.data());
    const bool zip = json.size() >= 257;
    tq::Bytes frame;
    frame.reserve(36 + json.size() + json.size() / 1000 + 64);
    frame.resize(36);
    if (zip) {
        raw.gzipAppend(data, json.size(), frame);
        if (encrypt) {
            const std::size_t zipped = frame.size() - 36;
            frame.resize(frame.size() + 16);
            frame.resize(36 + raw.aes(frame.data() + 36, zipped, true, frame.data() + 36));
        }
    } else if (encrypt) {
        frame.resize(36 + json.size() + 16);
        frame.resize(36 + raw.aes(data, json.size(), true, frame.data() + 36));
    } else {
        frame.insert(frame.end(), data, data + json.size());
    }
    static constexpr std::uint8_t kHeader[32] = {
        0, 0, 0, 0, 'K', 'W',  'R',  'P',  0,    2,    0, 0, 1, 0, 1,    1,
        0, 2, 0, 0, 1,   0x8b, 0xcf, 0xe5, 0x68, 0x7b, 0, 0, 0, 0, 0x13, 0xed};
    std::memcpy(frame.data(), kHeader, sizeof kHeader);
    const auto put32 = [&](std::size_t at, std::size_t value) {
        for (int i = 0; i < 4; ++i) {
            frame[at + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(value >> (24 - 8 * i));
        }
    };
    put32(0, frame.size() - 4);
    frame[10] = encrypt ? 2 : 0;
    frame[11] = zip ? 3 : 0;
    put32(32, frame.size() - 36);
    return frame;
}

// The body of such a frame back: deciphered into a kept buffer, then
// gunzipped into the result.
template <class Out>
void rawDecodeFrameBody(const tq::Bytes& frame, Out& out) {
    auto& raw = RawCalls::thread();
    const bool encrypt = frame[10] >= 2;
    const bool zip = frame[11] == 3;
    const std::size_t size = (std::size_t{frame[32]} << 24) | (std::size_t{frame[33]} << 16) |
                             (std::size_t{frame[34]} << 8) | frame[35];
    const std::uint8_t* body = frame.data() + 36;
    if (encrypt && zip) {
        thread_local tq::Bytes deciphered;
        deciphered.resize(size + 16);
        deciphered.resize(raw.aes(body, size, false, deciphered.data()));
        raw.gunzip(deciphered.data(), deciphered.size(), out);
    } else if (encrypt) {
        out.resize(size + 16);
        out.resize(raw.aes(body, size, false, reinterpret_cast<std::uint8_t*>(out.data())));
    } else if (zip) {
        raw.gunzip(body, size, out);
    } else {
        out.assign(body, body + size);
    }
}

}  // namespace tqbench
