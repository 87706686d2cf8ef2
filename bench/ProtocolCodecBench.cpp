// The packet codec: frames of 200 bytes (plain), 2 KB (gzip) and 64 KB
// (gzip and AES), encoded and decoded, each beside the plain zlib and
// OpenSSL calls on the same bytes. "Packet" runs include building the body
// from the fields and reading it back into a typed response; "Frame" runs
// are the codec alone on the JSON text.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "Platform/TqClock.h"
#include "RawReference.h"
#include "TqProtocol/Base/TqPacketCodec.h"
#include "TqProtocol/Base/TqRequestPackage.h"
#include "TqProtocol/Base/TqRespDataBase.h"
#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/ObjectFastJson.h"

namespace {

// A message request, as the chat services will send them.
class TqPtclBenchMessage : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclBenchMessage, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 5101; }
    TqPtclBenchMessage() : TqRequestPackage(protocolType()) {}
    std::optional<std::string> dialogId;
    std::optional<std::string> content;
    std::optional<std::string> clientRecordId;
    std::uint64_t sendTime = 0;
    std::int32_t contentType = 0;
};
TQ_JSON_FIELDS(TqPtclBenchMessage, dialogId, content, clientRecordId, sendTime, contentType);

// Its answer, with the same fields.
class TqRespBenchMessage : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespBenchMessage, TqRespDataBase);
    std::optional<std::string> dialogId;
    std::optional<std::string> content;
    std::optional<std::string> clientRecordId;
    std::uint64_t sendTime = 0;
    std::int32_t contentType = 0;
};
TQ_JSON_FIELDS(TqRespBenchMessage, dialogId, content, clientRecordId, sendTime, contentType);

// Chat text: compressible, but not trivially.
std::string content(std::size_t size) {
    static const char* words[] = {"会议", "明天", "下午", "project", "review", "3点",
                                  "文件", "已经", "发送", "ok",      "谢谢",   "收到"};
    std::mt19937 random(7);
    std::string text;
    while (text.size() + 12 < size) {
        text += words[random() % 12];
        text += std::to_string(random() % 100);
        text += ' ';
    }
    text.append(size - std::min(size, text.size()), '.');
    return text;
}

// A packet whose JSON body is about `bodySize` bytes.
std::unique_ptr<TqPtclBenchMessage> packet(std::size_t bodySize, std::uint8_t encrypt) {
    auto p = std::make_unique<TqPtclBenchMessage>();
    p->dialogId = "Qun-1234567@corp.example";
    p->clientRecordId = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    p->sendTime = 1700000000123;
    p->contentType = 1;
    p->sessionId = "a4c1e2f3-session";
    p->recordDomain = "corp.example";
    p->orgId = 1001;
    p->intervals = {45};
    p->setEncrypType(encrypt);
    // The other fields' share of the JSON text.
    static const std::size_t fixed = [] {
        auto probe = std::make_unique<TqPtclBenchMessage>();
        probe->dialogId = "Qun-1234567@corp.example";
        probe->clientRecordId = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
        probe->sendTime = 1700000000123;
        probe->contentType = 1;
        probe->sessionId = "a4c1e2f3-session";
        probe->recordDomain = "corp.example";
        probe->orgId = 1001;
        probe->intervals = {45};
        probe->content = "";
        return tq::JSONRepresentation(probe->genBody())->size();
    }();
    p->content = content(bodySize > fixed ? bodySize - fixed : 0);
    return p;
}

std::string bodyText(std::size_t bodySize) {
    auto p = packet(bodySize, 0);
    return tq::JSONRepresentation(p->genBody()).value();
}

// The server's frame answering with that body.
tq::Bytes serverFrame(const std::string& json, std::uint8_t encrypt) {
    TqPackageHeader header;
    header.kwTag = TqPackageHeader::kTag;
    header.msgAction = TqPackageHeader::kActionResponse;
    header.ptclEncrypt = encrypt;
    header.ptclModelType = 5101;
    return tq::encodeFrame(header, json, {}, tqbench::kKey).value();
}

struct Size {
    std::size_t body;
    std::uint8_t encrypt;
};
const Size kSizes[] = {{200, 0}, {2048, 0}, {65536, 2}};

// --- Encoding ---------------------------------------------------------------

void BM_EncodePacket(benchmark::State& state) {
    const Size size = kSizes[state.range(0)];
    TqScopedVirtualClock clock;
    // A packet is encoded once: each round encodes a batch of fresh ones,
    // made outside the timing.
    constexpr std::size_t kBatch = 64;
    std::vector<std::unique_ptr<TqPtclBenchMessage>> batch;
    std::int64_t encoded = 0;
    while (state.KeepRunningBatch(kBatch)) {
        state.PauseTiming();
        batch.clear();
        for (std::size_t i = 0; i < kBatch; ++i) {
            batch.push_back(packet(size.body, size.encrypt));
        }
        state.ResumeTiming();
        for (auto& p : batch) {
            p->packWithKey(tqbench::kKey);
            benchmark::DoNotOptimize(p->packageData().data());
        }
        encoded += kBatch;
    }
    state.SetItemsProcessed(encoded);
}

void BM_EncodeFrame(benchmark::State& state) {
    const Size size = kSizes[state.range(0)];
    const std::string json = bodyText(size.body);
    for (auto _ : state) {
        TqPackageHeader header;
        header.ptclEncrypt = size.encrypt;
        auto frame = tq::encodeFrame(header, json, {}, tqbench::kKey);
        benchmark::DoNotOptimize(frame->data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["json_bytes"] = static_cast<double>(json.size());
}

void BM_EncodeRawCalls(benchmark::State& state) {
    const Size size = kSizes[state.range(0)];
    const std::string json = bodyText(size.body);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(json.data());
    for (auto _ : state) {
        if (json.size() >= tq::kPacketZipThreshold) {
            tq::Bytes sealed = tqbench::rawGzip(bytes, json.size());
            if (size.encrypt >= 2) {
                sealed = tqbench::rawAes(sealed, true);
            }
            benchmark::DoNotOptimize(sealed.data());
        } else {
            tq::Bytes copy(bytes, bytes + json.size());
            benchmark::DoNotOptimize(copy.data());
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// --- Decoding ---------------------------------------------------------------

void BM_DecodePacket(benchmark::State& state) {
    const Size size = kSizes[state.range(0)];
    const tq::Bytes frame = serverFrame(bodyText(size.body), size.encrypt);
    for (auto _ : state) {
        auto response = std::make_shared<TqResponsePackage>();
        response->parsePackageHeader(frame);
        response->parsePackageBodyWithKey(tqbench::kKey);
        auto typed = response->convertToClassObj<TqRespBenchMessage>();
        benchmark::DoNotOptimize(typed->content->data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DecodeFrame(benchmark::State& state) {
    const Size size = kSizes[state.range(0)];
    const tq::Bytes frame = serverFrame(bodyText(size.body), size.encrypt);
    const bool zip = frame[11] == TqPackageHeader::kZipGzip;
    for (auto _ : state) {
        auto header = TqPackageHeader::decode(frame.data(), frame.size());
        auto body = tq::openPacketPart(frame.data() + 36, frame.size() - 36, zip,
                                       header.ptclEncrypt, tqbench::kKey, 64u << 20);
        benchmark::DoNotOptimize(body->data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DecodeRawCalls(benchmark::State& state) {
    const Size size = kSizes[state.range(0)];
    const std::string json = bodyText(size.body);
    const tq::Bytes frame = serverFrame(json, size.encrypt);
    const tq::Bytes sealed(frame.begin() + 36, frame.end());
    for (auto _ : state) {
        if (json.size() >= tq::kPacketZipThreshold) {
            tq::Bytes plain = size.encrypt >= 2 ? tqbench::rawAes(sealed, false) : sealed;
            plain = tqbench::rawGunzip(plain, json.size());
            benchmark::DoNotOptimize(plain.data());
        } else {
            tq::Bytes copy = sealed;
            benchmark::DoNotOptimize(copy.data());
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// Arguments: 0 = 200 bytes plain, 1 = 2 KB gzip, 2 = 64 KB gzip and AES.
BENCHMARK(BM_EncodePacket)->DenseRange(0, 2);
BENCHMARK(BM_EncodeFrame)->DenseRange(0, 2);
BENCHMARK(BM_EncodeRawCalls)->DenseRange(0, 2);
BENCHMARK(BM_DecodePacket)->DenseRange(0, 2);
BENCHMARK(BM_DecodeFrame)->DenseRange(0, 2);
BENCHMARK(BM_DecodeRawCalls)->DenseRange(0, 2);

}  // namespace
