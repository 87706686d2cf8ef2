// gzip and AES of packet bodies, each beside the plain zlib or OpenSSL call
// on the same bytes, made as a careful caller makes it (stream and cipher
// context kept between calls): the wrappers should cost next to nothing on
// top.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchMessages.h"
#include "RawReference.h"
#include "TqProtocol/Categories/DataGZip.h"
#include "TqProtocol/Util/EncryptUtils.h"

namespace {

// Message JSON of that size.
tq::Bytes body(std::size_t size) {
    // The text becomes raw bytes, one per char. Callers report data.size() and not the size they
    // asked for, so the rate stays right if the batch comes out longer or shorter.
    const std::string text = tqbench::messageBatchJson(size);
    return tq::Bytes(text.begin(), text.end());
}

void setBytes(benchmark::State& state, std::size_t size) {
    // Must run after the timed loop, when iterations() holds the full count: 1,000 iterations over
    // 2,048 bytes report 2,048,000 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_GzipCompress(benchmark::State& state) {
    // Built ahead of the loop, so making the JSON isn't timed.
    const auto data = body(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // Without DoNotOptimize the compiler could drop a result that nobody reads, and the work
        // with it.
        benchmark::DoNotOptimize(tq::compress(data));
    }
    setBytes(state, data.size());
}

void BM_GzipCompressRawZlib(benchmark::State& state) {
    const auto data = body(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // thread() is called inside the loop, so reaching the kept contexts counts as part of the
        // raw time.
        benchmark::DoNotOptimize(tqbench::RawCalls::thread().gzip(data));
    }
    setBytes(state, data.size());
}

void BM_GzipDecompress(benchmark::State& state) {
    const auto data = body(static_cast<std::size_t>(state.range(0)));
    // Packed by the raw call here and in the raw twin below, so both decompressors start from
    // input made the same way and tq::compress has no say in this figure.
    const auto packed = tqbench::RawCalls::thread().gzip(data);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tq::decompress(packed));
    }
    // Counts the unpacked bytes, not packed.size(), which keeps the rate on the same scale as
    // compression.
    setBytes(state, data.size());
}

void BM_GzipDecompressRawZlib(benchmark::State& state) {
    const auto data = body(static_cast<std::size_t>(state.range(0)));
    const auto packed = tqbench::RawCalls::thread().gzip(data);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tqbench::RawCalls::thread().gunzip(packed));
    }
    setBytes(state, data.size());
}

void BM_AesEncrypt(benchmark::State& state) {
    const auto data = body(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // The wrapper is handed the key on every call, while the raw call takes none, so any key
        // handling per call shows up on this side.
        benchmark::DoNotOptimize(EncryptUtils::encryptDataAES(data, tqbench::kKey));
    }
    setBytes(state, data.size());
}

void BM_AesEncryptRawOpenSsl(benchmark::State& state) {
    const auto data = body(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(tqbench::RawCalls::thread().aes(data, true));
    }
    setBytes(state, data.size());
}

void BM_AesDecrypt(benchmark::State& state) {
    const auto data = body(static_cast<std::size_t>(state.range(0)));
    // Sealed by the raw call and opened by the wrapper, so the two must agree on key, mode and
    // padding; change one side and the other has to follow.
    const auto sealed = tqbench::RawCalls::thread().aes(data, true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(EncryptUtils::decryptDataAES(sealed, tqbench::kKey));
    }
    setBytes(state, data.size());
}

void BM_AesDecryptRawOpenSsl(benchmark::State& state) {
    const auto data = body(static_cast<std::size_t>(state.range(0)));
    const auto sealed = tqbench::RawCalls::thread().aes(data, true);
    for (auto _ : state) {
        // The flag picks the direction: true sealed the data above, false opens it here.
        benchmark::DoNotOptimize(tqbench::RawCalls::thread().aes(sealed, false));
    }
    setBytes(state, data.size());
}

}  // namespace

// Sizes in bytes: 200, 2,048, 65,536 and 1,048,576. A wrapper and its raw twin need the same list,
// or their lines can't be compared.
BENCHMARK(BM_GzipCompress)->Arg(200)->Arg(2 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_GzipCompressRawZlib)->Arg(200)->Arg(2 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_GzipDecompress)->Arg(200)->Arg(2 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_GzipDecompressRawZlib)->Arg(200)->Arg(2 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_AesEncrypt)->Arg(200)->Arg(2 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_AesEncryptRawOpenSsl)->Arg(200)->Arg(2 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_AesDecrypt)->Arg(200)->Arg(2 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_AesDecryptRawOpenSsl)->Arg(200)->Arg(2 << 10)->Arg(64 << 10)->Arg(1 << 20);
