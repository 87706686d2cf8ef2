// The packet codec beside the bare zlib and OpenSSL calls on the same
// bytes, in the same run.
//
// "Frame" runs are the codec alone on a body's JSON text: frames of 200
// bytes (sent plain) to 1 MB (gzipped), each without and with AES, encoded
// and decoded; their floors ("FrameRaw") write and read the same frame with
// the libraries alone, streams and cipher contexts kept as a careful caller
// keeps them. Arguments: body bytes, then 1 for AES.
//
// "Packet" runs add the JSON: a message request built from its fields and
// encoded, and a batch answer decoded and mapped into its typed response;
// their floors build and read the same JSON by hand with nlohmann-json.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "BenchMessages.h"
#include "Platform/TqClock.h"
#include "RawReference.h"
#include "TqProtocol/Base/TqPacketCodec.h"
#include "TqProtocol/Base/TqRequestPackage.h"
#include "TqProtocol/Base/TqRespDataBase.h"
#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/ObjectFastJson.h"

namespace {

using Json = nlohmann::ordered_json;

// --- Frames -----------------------------------------------------------------

const tq::Bytes& noKey() {
    // The function-local static outlives the benchmarks, so the reference returned here stays
    // valid for as long as a caller holds it.
    static const tq::Bytes none;
    return none;
}

// Goes with ptclEncrypt in the encoding code below: an encryption value of 2 comes with kKey and a
// value of 0 with the empty key. Both must be chosen from the same flag, or header and key would
// disagree.
const tq::Bytes& keyFor(bool aes) { return aes ? tqbench::kKey : noKey(); }

// Makes the input of BM_DecodeFrame and BM_DecodePacket before their timed loops, so encoding
// costs those runs nothing.
tq::Bytes ourFrame(const std::string& json, bool aes) {
    TqPackageHeader header;
    header.kwTag = TqPackageHeader::kTag;
    header.msgAction = TqPackageHeader::kActionResponse;
    header.ptclEncrypt = aes ? 2 : 0;
    header.ptclModelType = 5101;
    return tq::encodeFrame(header, json, {}, keyFor(aes)).value();
}

// Size is the JSON body size asked for, not the length of the frame, so the throughput of gzipped,
// plain and encrypted runs is on the same scale: 1,000 rounds at 200 count as 200,000 bytes
// whatever went into the frame.
void setCounters(benchmark::State& state, std::size_t size) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// The JSON is generated once before the loop. The header is constructed inside it, so its set-up
// is part of the measured time, and the frame is a new object in each round.
void BM_EncodeFrame(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const bool aes = state.range(1) != 0;
    const std::string json = tqbench::messageBatchJson(size);
    for (auto _ : state) {
        TqPackageHeader header;
        header.ptclEncrypt = aes ? 2 : 0;
        auto frame = tq::encodeFrame(header, json, {}, keyFor(aes));
        benchmark::DoNotOptimize(frame->data());
    }
    setCounters(state, size);
}

// Takes the same JSON and arguments as BM_EncodeFrame, so rows with equal arguments can be
// compared directly.
void BM_EncodeFrameRaw(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const bool aes = state.range(1) != 0;
    const std::string json = tqbench::messageBatchJson(size);
    for (auto _ : state) {
        auto frame = tqbench::rawEncodeFrame(json, aes);
        benchmark::DoNotOptimize(frame.data());
    }
    setCounters(state, size);
}

// Times header decoding and body opening together on a frame built once. The comparison with the
// raw frame happens before the loop and is not timed.
void BM_DecodeFrame(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const bool aes = state.range(1) != 0;
    const tq::Bytes frame = ourFrame(tqbench::messageBatchJson(size), aes);
    // The floor reads the same bytes: only the header's time stamp and
    // command code may differ.
    const tq::Bytes raw = tqbench::rawEncodeFrame(tqbench::messageBatchJson(size), aes);
    // Compares from byte 32, which covers the last four bytes of the 36-byte header and the whole
    // body. Passing both end iterators makes a difference in length count as a mismatch too. An
    // error set before the loop makes the library run none of the timed rounds.
    if (!std::equal(frame.begin() + 32, frame.end(), raw.begin() + 32, raw.end())) {
        state.SkipWithError("our frame and the raw one differ");
    }
    // Lives outside the loop, as in BM_DecodeFrameRaw, so a buffer grown in one round can be used
    // again in the next and neither run has that advantage alone.
    std::string text;
    for (auto _ : state) {
        const auto header = TqPackageHeader::decode(frame.data(), frame.size());
        // The body starts after the 36 header bytes. Whether it is gzipped or encrypted is taken
        // from the decoded header rather than from the benchmark arguments; the key alone still
        // follows the aes flag.
        const bool ok = tq::openPacketPart(frame.data() + 36, frame.size() - 36,
                                           header.ptclZip == TqPackageHeader::kZipGzip,
                                           header.ptclEncrypt, keyFor(aes), 64u << 20, text);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(text.data());
    }
    setCounters(state, size);
}

void BM_DecodeFrameRaw(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const bool aes = state.range(1) != 0;
    const tq::Bytes frame = tqbench::rawEncodeFrame(tqbench::messageBatchJson(size), aes);
    std::string text;
    for (auto _ : state) {
        tqbench::rawDecodeFrameBody(frame, text);
        benchmark::DoNotOptimize(text.data());
    }
    setCounters(state, size);
}

// Registers 8 sizes times 2 modes, 16 runs, with plain and AES next to each other: {200, 0}, {200,
// 1}, {1024, 0} and so on. The first number is read back as range(0), the second as range(1).
void frameSizes(benchmark::internal::Benchmark* b) {
    for (std::int64_t size :
         {200, 1 << 10, 2 << 10, 4 << 10, 16 << 10, 64 << 10, 256 << 10, 1 << 20}) {
        for (std::int64_t aes : {0, 1}) {
            b->Args({size, aes});
        }
    }
}

// All four share one argument list, so a row here has a floor with identical arguments. A size
// added for one but not the other would have nothing to be compared with.
BENCHMARK(BM_EncodeFrame)->Apply(frameSizes);
BENCHMARK(BM_EncodeFrameRaw)->Apply(frameSizes);
BENCHMARK(BM_DecodeFrame)->Apply(frameSizes);
BENCHMARK(BM_DecodeFrameRaw)->Apply(frameSizes);

// --- Packets ----------------------------------------------------------------

// A message request, as the chat services send them.
class TqPtclBenchMessage : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclBenchMessage, TqRequestPackage);
    // Static, so the constructor can pass it to the base class before this object's own members
    // exist. ourFrame writes the same 5101 into its header.
    static constexpr std::int32_t protocolType() { return 5101; }
    TqPtclBenchMessage() : TqRequestPackage(protocolType()) {}
    std::optional<std::string> dialogId;
    std::optional<std::string> content;
    std::optional<std::string> clientRecordId;
    std::uint64_t sendTime = 0;
    std::int32_t contentType = 0;
};
// BM_EncodePacketRaw writes these five names as JSON keys by hand, followed by the base class
// fields. A field added here has to be added there as well, or the two runs no longer build the
// same body.
TQ_JSON_FIELDS(TqPtclBenchMessage, dialogId, content, clientRecordId, sendTime, contentType);

std::unique_ptr<TqPtclBenchMessage> messagePacket(std::size_t contentBytes) {
    auto p = std::make_unique<TqPtclBenchMessage>();
    p->dialogId = "Qun-4000012@org.example.com";
    p->clientRecordId = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    p->sendTime = 1700000000123;
    p->contentType = 1;
    p->sessionId = "a4c1e2f3-5b6d-4e7f-8a9b-0c1d2e3f4a5b";
    p->recordDomain = "org.example.com";
    p->orgId = 1001;
    p->intervals = {45};
    p->setEncrypType(2);
    // A fixed seed on each call gives the packets of both encode runs the same text for the same
    // size, so the two measure equal work.
    std::mt19937 random(11);
    std::string text;
    // Appends whole pieces of text and stops at the first length that reaches contentBytes. The
    // content can therefore be longer than asked, by less than the last piece, and a size of 0
    // leaves it empty.
    while (text.size() < contentBytes) {
        text += tqbench::chatText(random);
    }
    p->content = text;
    return p;
}

// Each round encodes a batch of fresh packets (a packet is encoded once),
// made outside the timing.
void BM_EncodePacket(benchmark::State& state) {
    const auto contentBytes = static_cast<std::size_t>(state.range(0));
    TqScopedVirtualClock clock;
    // Pausing and resuming the timer has a cost of its own, which is spread here over 64 packets
    // instead of falling on one.
    constexpr std::size_t kBatch = 64;
    std::vector<std::unique_ptr<TqPtclBenchMessage>> batch;
    // Counts 64 iterations per pass, so the reported time is per packet. The total is a multiple
    // of 64 and may pass the number the library asked for: 100 becomes 128.
    while (state.KeepRunningBatch(kBatch)) {
        state.PauseTiming();
        // Done while the timer is paused, so destroying the packets of the previous pass is not
        // measured either.
        batch.clear();
        for (std::size_t i = 0; i < kBatch; ++i) {
            batch.push_back(messagePacket(contentBytes));
        }
        state.ResumeTiming();
        for (auto& p : batch) {
            p->packWithKey(tqbench::kKey);
            benchmark::DoNotOptimize(p->packageData().data());
        }
    }
    // The batch is declared outside the loop, so the packets of the last pass are still there to
    // be read. They share the same content size, so the first stands for the rest.
    state.counters["frame_bytes"] = static_cast<double>(batch.front()->packageData().size());
}

// The same body built by hand with nlohmann-json, then the raw frame.
void BM_EncodePacketRaw(benchmark::State& state) {
    const auto contentBytes = static_cast<std::size_t>(state.range(0));
    constexpr std::size_t kBatch = 64;
    // The packets serve here as holders of the field values and are never packed. Building them in
    // the pause leaves just the JSON and the raw frame in the timing.
    std::vector<std::unique_ptr<TqPtclBenchMessage>> batch;
    while (state.KeepRunningBatch(kBatch)) {
        state.PauseTiming();
        batch.clear();
        for (std::size_t i = 0; i < kBatch; ++i) {
            batch.push_back(messagePacket(contentBytes));
        }
        state.ResumeTiming();
        for (auto& p : batch) {
            // Json is ordered_json, which keeps insertion order, so the order of these assignments
            // is the order of the keys in the text.
            Json body;
            body["dialogId"] = *p->dialogId;
            body["content"] = *p->content;
            body["clientRecordId"] = *p->clientRecordId;
            body["sendTime"] = p->sendTime;
            body["contentType"] = p->contentType;
            body["sessionId"] = *p->sessionId;
            body["recordDomain"] = *p->recordDomain;
            body["orgId"] = p->orgId;
            body["intervals"] = Json::array({45});
            auto frame = tqbench::rawEncodeFrame(body.dump(), true);
            benchmark::DoNotOptimize(frame.data());
        }
    }
}

// The argument is the minimum length of the content field in bytes (100, 2,048 and 16,384), not
// the size of the frame, which the frame_bytes counter reports.
BENCHMARK(BM_EncodePacket)->Arg(100)->Arg(2 << 10)->Arg(16 << 10);
BENCHMARK(BM_EncodePacketRaw)->Arg(100)->Arg(2 << 10)->Arg(16 << 10);

struct BenchAttachment {
    TQ_JSON_MODEL(BenchAttachment);
    std::string resourceId;
    std::string fileName;
    std::uint64_t size = 0;
};
TQ_JSON_FIELDS(BenchAttachment, resourceId, fileName, size);

// Target of both decode runs: BM_DecodePacket fills it through the JSON model, BM_DecodePacketRaw
// field by field. The initial values are what a key absent from the JSON leaves behind in the raw
// run.
struct BenchMessage {
    TQ_JSON_MODEL(BenchMessage);
    std::uint64_t userMessageId = 0;
    std::string dialogId;
    std::int64_t senderId = 0;
    std::uint64_t sendTime = 0;
    std::int32_t contentType = 0;
    std::string content;
    std::string clientRecordId;
    std::int32_t status = 0;
    std::int32_t beenRead = 0;
    std::optional<BenchAttachment> attachment;
};
// The raw run repeats these names in its read calls, so a change to the list has to be made there
// too.
TQ_JSON_FIELDS(BenchMessage, userMessageId, dialogId, senderId, sendTime, contentType, content,
               clientRecordId, status, beenRead, attachment);

// A batch answer, as the synchronisation gets them.
class TqRespBenchBatch : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespBenchBatch, TqRespDataBase);
    std::vector<BenchMessage> msgs;
};
TQ_JSON_FIELDS(TqRespBenchBatch, msgs);

// Always uses AES, so there is no second argument. Header, body and typed conversion run in that
// order on a response created anew in each round, which carries nothing over from the round
// before.
void BM_DecodePacket(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const tq::Bytes frame = ourFrame(tqbench::messageBatchJson(size), true);
    std::size_t messages = 0;
    for (auto _ : state) {
        auto response = std::make_shared<TqResponsePackage>();
        response->parsePackageHeader(frame);
        response->parsePackageBodyWithKey(tqbench::kKey);
        auto typed = response->convertToClassObj<TqRespBenchBatch>();
        messages = typed->msgs.size();
        benchmark::DoNotOptimize(typed->msgs.data());
    }
    // Both decode runs report this count, taken from their last round, which shows whether they
    // mapped the same number of messages.
    state.counters["messages"] = static_cast<double>(messages);
    setCounters(state, size);
}

// Looks the key up with find, since operator[] on a const object requires the key to exist. A
// missing or null value leaves the target as it was: {"status": null} keeps status at 0. A value
// of an incompatible type makes get_to throw.
template <class T>
void read(const Json& j, const char* key, T& target) {
    if (auto it = j.find(key); it != j.end() && !it->is_null()) {
        it->get_to(target);
    }
}

// The same bytes with the libraries alone: the raw frame, nlohmann's parse,
// and the fields taken out by hand.
void BM_DecodePacketRaw(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const tq::Bytes frame = tqbench::rawEncodeFrame(tqbench::messageBatchJson(size), true);
    std::string text;
    std::size_t messages = 0;
    for (auto _ : state) {
        tqbench::rawDecodeFrameBody(frame, text);
        const Json json = Json::parse(text);
        std::int32_t stateCode = 0;
        read(json, "stateCode", stateCode);
        // Created inside the loop, so its allocation is timed, just as the typed response
        // allocates its own list in each round.
        std::vector<BenchMessage> out;
        if (auto list = json.find("msgs"); list != json.end()) {
            // Reserving for the whole list means emplace_back does not move messages already read,
            // and the reference m stays valid while its fields are filled.
            out.reserve(list->size());
            for (const auto& j : *list) {
                BenchMessage& m = out.emplace_back();
                read(j, "userMessageId", m.userMessageId);
                read(j, "dialogId", m.dialogId);
                read(j, "senderId", m.senderId);
                read(j, "sendTime", m.sendTime);
                read(j, "contentType", m.contentType);
                read(j, "content", m.content);
                read(j, "clientRecordId", m.clientRecordId);
                read(j, "status", m.status);
                read(j, "beenRead", m.beenRead);
                // The object test keeps a null attachment from creating an empty one: absent or
                // null, the optional stays unset. For an object, emplace creates the value first
                // and returns it to be filled in place.
                if (auto a = j.find("attachment"); a != j.end() && a->is_object()) {
                    auto& attachment = m.attachment.emplace();
                    read(*a, "resourceId", attachment.resourceId);
                    read(*a, "fileName", attachment.fileName);
                    read(*a, "size", attachment.size);
                }
            }
        }
        messages = out.size();
        benchmark::DoNotOptimize(out.data());
        // The state code is not used otherwise; this keeps the compiler from dropping the work of
        // reading it.
        benchmark::DoNotOptimize(stateCode);
    }
    state.counters["messages"] = static_cast<double>(messages);
    setCounters(state, size);
}

// Body sizes of 2,048, 65,536 and 1,048,576 bytes, the same for both runs so that each has its
// counterpart.
BENCHMARK(BM_DecodePacket)->Arg(2 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_DecodePacketRaw)->Arg(2 << 10)->Arg(64 << 10)->Arg(1 << 20);

}  // namespace
