// gzip and AES of packet bodies, each beside the plain zlib or OpenSSL call
// on the same bytes: the wrappers should cost next to nothing on top.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "RawReference.h"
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
        benchmark::DoNotOptimize(tqbench::rawGzip(data));
    }
    setBytes(state, data.size());
}

void BM_GzipDecompress(benchmark::State& state) {
    const auto data = body(static_cast<std::size_t>(state.range(0)));
    const auto packed = tqbench::rawGzip(data);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tq::decompress(packed));
    }
    setBytes(state, data.size());
}

void BM_GzipDecompressRawZlib(benchmark::State& state) {
    const auto data = body(static_cast<std::size_t>(state.range(0)));
    const auto packed = tqbench::rawGzip(data);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tqbench::rawGunzip(packed, data.size()));
    }
    setBytes(state, data.size());
}

void BM_AesEncrypt(benchmark::State& state) {
    const auto data = body(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(EncryptUtils::encryptDataAES(data, tqbench::kKey));
    }
    setBytes(state, data.size());
}

void BM_AesEncryptRawOpenSsl(benchmark::State& state) {
    const auto data = body(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(tqbench::rawAes(data, true));
    }
    setBytes(state, data.size());
}

void BM_AesDecrypt(benchmark::State& state) {
    const auto data = body(static_cast<std::size_t>(state.range(0)));
    const auto sealed = tqbench::rawAes(data, true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(EncryptUtils::decryptDataAES(sealed, tqbench::kKey));
    }
    setBytes(state, data.size());
}

void BM_AesDecryptRawOpenSsl(benchmark::State& state) {
    const auto data = body(static_cast<std::size_t>(state.range(0)));
    const auto sealed = tqbench::rawAes(data, true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tqbench::rawAes(sealed, false));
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
