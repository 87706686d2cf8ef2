// gzip and AES of packet bodies, each beside the plain zlib or OpenSSL call
// on the same bytes: the wrappers should cost next to nothing on top.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <random>
#include <string>

#include "TqProtocol/Categories/DataGZip.h"
#include "TqProtocol/Util/EncryptUtils.h"

namespace {

// JSON text like a batch of message bodies: compressible, but not trivially.
tq::Bytes body(std::size_t size) {
    std::mt19937 random(42);
    std::string text = "[";
    while (text.size() < size) {
        text += R"({"userMessageId":)" + std::to_string(random()) + R"(,"dialogId":"Qun-)" +
                std::to_string(random() % 100000) + R"(@example.org","content":"消息 )" +
                std::to_string(random()) + R"(","sendTime":1700000000)" +
                std::to_string(random() % 1000) + "},";
    }
    text.resize(size);
    return tq::Bytes(text.begin(), text.end());
}

const tq::Bytes kKey = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                        0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};

tq::Bytes rawDeflate(const tq::Bytes& data) {
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    tq::Bytes out(deflateBound(&stream, data.size()));
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Knows the output size in advance, which the real decoder never does.
tq::Bytes rawInflate(const tq::Bytes& data, std::size_t outputSize) {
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

tq::Bytes rawAes(const tq::Bytes& data, bool encrypt) {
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

void setBytes(benchmark::State& state, std::size_t size) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_GzipCompress(benchmark::State& state) {
    const auto data = body(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(tq::compress(data));
    }
    setBytes(state, data.size());
}

void BM_GzipCompressRawZlib(benchmark::State& state) {
    const auto data = body(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(rawDeflate(data));
    }
    setBytes(state, data.size());
}

void BM_GzipDecompress(benchmark::State& state) {
    const auto data = body(static_cast<std::size_t>(state.range(0)));
    const auto packed = rawDeflate(data);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tq::decompress(packed));
    }
    setBytes(state, data.size());
}

void BM_GzipDecompressRawZlib(benchmark::State& state) {
    const auto data = body(static_cast<std::size_t>(state.range(0)));
    const auto packed = rawDeflate(data);
    for (auto _ : state) {
        benchmark::DoNotOptimize(rawInflate(packed, data.size()));
    }
    setBytes(state, data.size());
}

void BM_AesEncrypt(benchmark::State& state) {
    const auto data = body(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(EncryptUtils::encryptDataAES(data, kKey));
    }
    setBytes(state, data.size());
}

void BM_AesEncryptRawOpenSsl(benchmark::State& state) {
    const auto data = body(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(rawAes(data, true));
    }
    setBytes(state, data.size());
}

void BM_AesDecrypt(benchmark::State& state) {
    const auto data = body(static_cast<std::size_t>(state.range(0)));
    const auto sealed = rawAes(data, true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(EncryptUtils::decryptDataAES(sealed, kKey));
    }
    setBytes(state, data.size());
}

void BM_AesDecryptRawOpenSsl(benchmark::State& state) {
    const auto data = body(static_cast<std::size_t>(state.range(0)));
    const auto sealed = rawAes(data, true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(rawAes(sealed, false));
    }
    setBytes(state, data.size());
}

}  // namespace

BENCHMARK(BM_GzipCompress)->Arg(2 << 10)->Arg(64 << 10);
BENCHMARK(BM_GzipCompressRawZlib)->Arg(2 << 10)->Arg(64 << 10);
BENCHMARK(BM_GzipDecompress)->Arg(2 << 10)->Arg(64 << 10);
BENCHMARK(BM_GzipDecompressRawZlib)->Arg(2 << 10)->Arg(64 << 10);
BENCHMARK(BM_AesEncrypt)->Arg(2 << 10)->Arg(64 << 10);
BENCHMARK(BM_AesEncryptRawOpenSsl)->Arg(2 << 10)->Arg(64 << 10);
BENCHMARK(BM_AesDecrypt)->Arg(2 << 10)->Arg(64 << 10);
BENCHMARK(BM_AesDecryptRawOpenSsl)->Arg(2 << 10)->Arg(64 << 10);
