// The model-to-JSON reflection against nlohmann-json with the conversion of
// the same message batch written by hand, from text to models and back: a
// synchronisation answer carries 500 messages, each with its text in base64.
// "Reflection" runs read with our JSON text reader (JSONValue) and map with
// the field tables; their floors parse with nlohmann-json, take each field
// out by hand and decode the base64 with OpenSSL.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/ObjectFastJson.h"

using Json = nlohmann::ordered_json;

namespace {

// The hand-written converters below use these member names as their JSON keys, so a renamed member
// has to be renamed there too, or the two routes stop reading the same text.
struct BenchAttachment {
    TQ_JSON_MODEL(BenchAttachment);
    std::string resourceId;
    std::string fileName;
    std::uint64_t size = 0;
};
TQ_JSON_FIELDS(BenchAttachment, resourceId, fileName, size);

struct BenchSender {
    TQ_JSON_MODEL(BenchSender);
    std::string userUniId;
    std::string name;
    std::int32_t type = 0;
};
TQ_JSON_FIELDS(BenchSender, userUniId, name, type);

// The widest model of the batch: 64-bit ids, small integers, plain strings, a binary field, an
// optional, a nested model and a list, so that a conversion has to handle each of these kinds.
struct BenchMessage {
    TQ_JSON_MODEL(BenchMessage);
    std::uint64_t serverId = 0;
    std::uint64_t refId = 0;
    std::int64_t sendTime = 0;
    std::int32_t messageType = 0;
    std::int32_t contentType = 0;
    std::int32_t direction = 0;
    std::int32_t status = 0;
    bool beenRead = false;
    std::string dialogId;
    tq::Bytes message;  // the text, base64 in JSON
    std::string mimeType;
    std::string clientRecordId;
    std::string recordDomain;
    // Left empty, the hand-written conversion writes no key for it. In the batch three messages
    // out of four have none, so reading also covers a missing key.
    std::optional<std::string> extraContent;
    BenchSender sender;
    std::vector<BenchAttachment> attachments;
};
TQ_JSON_FIELDS(BenchMessage, serverId, refId, sendTime, messageType, contentType, direction, status,
               beenRead, dialogId, message, mimeType, clientRecordId, recordDomain, extraContent,
               sender, attachments);

// Base64 with OpenSSL, as a caller without our helpers would.
std::string base64(const tq::Bytes& data) {
    // Four characters for each started group of three bytes, plus one for the terminating zero
    // that EVP_EncodeBlock writes. Five bytes give 4 * ((5 + 2) / 3) + 1 = 9.
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(),
                                        static_cast<int>(data.size()));
    // The returned count leaves out the terminating zero, so this drops it from the string.
    out.resize(static_cast<std::size_t>(written));
    return out;
}

tq::Bytes unbase64(const std::string& text) {
    // Three bytes for each group of four characters and three to spare, so 8 characters reserve 9
    // bytes. Empty text still gets a buffer.
    tq::Bytes out(3 * (text.size() / 4) + 3);
    const int written =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
    // EVP_DecodeBlock returns -1 for malformed text, also when the length is no multiple of four.
    // The caller then gets an empty result, the same as for empty text.
    if (written < 0) {
        return {};
    }
    // "QUI=" decodes to a count of 3 and its one "=" brings it down to 2; "QQ==" goes from 3 to 1.
    std::size_t size = static_cast<std::size_t>(written);
    // EVP_DecodeBlock counts the padding as zero bytes.
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '=' && size > 0; --i) {
        --size;
    }
    out.resize(size);
    return out;
}

// The hand-written conversion, as one would write it with nlohmann-json
// (assignments: faster than its initializer lists, which copy each value).
void to_json(Json& j, const BenchAttachment& a) {
    // ordered_json keeps keys in the order of insertion, so the order of these assignments is the
    // order in the text.
    j["resourceId"] = a.resourceId;
    j["fileName"] = a.fileName;
    j["size"] = a.size;
}
void to_json(Json& j, const BenchSender& s) {
    j["userUniId"] = s.userUniId;
    j["name"] = s.name;
    j["type"] = s.type;
}
void to_json(Json& j, const BenchMessage& m) {
    j["serverId"] = m.serverId;
    j["refId"] = m.refId;
    j["sendTime"] = m.sendTime;
    j["messageType"] = m.messageType;
    j["contentType"] = m.contentType;
    j["direction"] = m.direction;
    j["status"] = m.status;
    // Written as the number 1 or 0 and not as a JSON boolean; from_json below reads it back as an
    // integer.
    j["beenRead"] = m.beenRead ? 1 : 0;
    j["dialogId"] = m.dialogId;
    j["message"] = base64(m.message);
    j["mimeType"] = m.mimeType;
    j["clientRecordId"] = m.clientRecordId;
    j["recordDomain"] = m.recordDomain;
    if (m.extraContent) {
        j["extraContent"] = *m.extraContent;
    }
    // nlohmann-json finds the overloads above for the nested models; the vector becomes an array,
    // an empty one included.
    j["sender"] = m.sender;
    j["attachments"] = m.attachments;
}

// A missing key leaves the target as it was, which for a new model is its default. A number or
// string target makes get_to throw when the value has the wrong type, null included. Nested models
// and lists come back to the from_json overloads through get_to.
template <class T>
void read(const Json& j, const char* key, T& target) {
    if (auto it = j.find(key); it != j.end()) {
        it->get_to(target);
    }
}
void from_json(const Json& j, BenchAttachment& a) {
    read(j, "resourceId", a.resourceId);
    read(j, "fileName", a.fileName);
    read(j, "size", a.size);
}
void from_json(const Json& j, BenchSender& s) {
    read(j, "userUniId", s.userUniId);
    read(j, "name", s.name);
    read(j, "type", s.type);
}
void from_json(const Json& j, BenchMessage& m) {
    read(j, "serverId", m.serverId);
    read(j, "refId", m.refId);
    read(j, "sendTime", m.sendTime);
    read(j, "messageType", m.messageType);
    read(j, "contentType", m.contentType);
    read(j, "direction", m.direction);
    read(j, "status", m.status);
    // Taken through int, because nlohmann-json refuses to read a number straight into a bool.
    if (auto it = j.find("beenRead"); it != j.end()) {
        m.beenRead = it->get<int>() != 0;
    }
    read(j, "dialogId", m.dialogId);
    // A null or any other value that is no string leaves the bytes empty instead of throwing.
    // get_ref lends the parsed string, so it is decoded without a copy first.
    if (auto it = j.find("message"); it != j.end() && it->is_string()) {
        m.message = unbase64(it->get_ref<const std::string&>());
    }
    read(j, "mimeType", m.mimeType);
    read(j, "clientRecordId", m.clientRecordId);
    read(j, "recordDomain", m.recordDomain);
    // A null counts as absent here, while read() would throw on it.
    if (auto it = j.find("extraContent"); it != j.end() && it->is_string()) {
        m.extraContent = it->get<std::string>();
    }
    read(j, "sender", m.sender);
    read(j, "attachments", m.attachments);
}

std::vector<BenchMessage> makeBatch() {
    std::vector<BenchMessage> batch(500);
    for (std::size_t i = 0; i < batch.size(); ++i) {
        auto& m = batch[i];
        // Far above 2^53: doubles of this size lie 1024 apart, so a reader going through double
        // would merge neighbouring ids.
        m.serverId = 9'100'000'000'000'000'000ull + i;
        // Every seventh message refers to the id just before its own, message 7 to that of message
        // 6. Message 0 refers to an id outside the batch; the others hold 0.
        m.refId = i % 7 == 0 ? 9'100'000'000'000'000'000ull + i - 1 : 0;
        m.sendTime = 1'700'000'000'000 + static_cast<std::int64_t>(i) * 1000;
        m.messageType = 1;
        m.contentType = static_cast<std::int32_t>(i % 3);
        m.direction = static_cast<std::int32_t>(i % 2);
        m.status = 2;
        m.beenRead = i % 2 == 0;
        m.dialogId = "Qun-" + std::to_string(4'000'000 + i % 20) + "@org.example.com";
        // Chinese characters take three bytes each in UTF-8, so the base64 input is longer than
        // the character count suggests.
        const std::string text =
            "你好，明天上午十点开会吗？会议室302，记得带上周报 " + std::to_string(i);
        m.message = tq::Bytes(text.begin(), text.end());
        m.mimeType = i % 3 == 1 ? "image/png" : "text/plain";
        // The sum has twelve digits for every i up to 499, which keeps the ids equally long.
        m.clientRecordId = "7F1C3A52-0D7B-4E59-9A4B-" + std::to_string(100'000'000'000 + i);
        m.recordDomain = "org.example.com";
        // 125 of the 500 messages carry this text, whose inner quotes must be escaped when written
        // and unescaped when read.
        if (i % 4 == 0) {
            m.extraContent = R"({"atUsers":["u1","u2"],"quote":12})";
        }
        m.sender = {"u" + std::to_string(1000 + i % 50), "张三" + std::to_string(i % 50), 0};
        // The same condition that chose "image/png" above, so the 167 image messages are the ones
        // with an attachment.
        if (i % 3 == 1) {
            m.attachments = {{"res-" + std::to_string(i), "picture.png", 204'800 + i}};
        }
    }
    return batch;
}

// Built on first use and kept, so later calls cost no more than a check and the benchmarks share
// one batch.
const std::vector<BenchMessage>& batch() {
    static const auto value = makeBatch();
    return value;
}

// The batch as the server sends it.
const std::string& batchText() {
    // Both readers get this one string, written by the reflection route, so they work on identical
    // bytes.
    static const std::string text = tq::toJson(batch()).dump();
    return text;
}

// Covers parsing and mapping. The JSON tree and the models are local to the loop body, so freeing
// them is timed as well.
void BM_ReflectionFromText(benchmark::State& state) {
    const std::string& text = batchText();
    for (auto _ : state) {
        auto json = tq::JSONValue(text);
        auto out = tq::fromJson<std::vector<BenchMessage>>(*json);
        benchmark::DoNotOptimize(out.data());
    }
    // 500 is the batch size in makeBatch and has to change together with it.
    state.SetItemsProcessed(state.iterations() * 500);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReflectionFromText);

void BM_HandWrittenFromText(benchmark::State& state) {
    const std::string& text = batchText();
    for (auto _ : state) {
        // Parse and mapping are separate steps as in the reflection run, with the tree freed
        // inside the pass there and here.
        const Json json = Json::parse(text);
        auto out = json.get<std::vector<BenchMessage>>();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 500);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_HandWrittenFromText);

// The text reader alone against nlohmann-json's parser, on the same bytes.
void BM_JsonValueParse(benchmark::State& state) {
    const std::string& text = batchText();
    for (auto _ : state) {
        // Asking for the size keeps the result in use, and the tree is freed within the pass, as
        // in the nlohmann-json run below.
        auto json = tq::JSONValue(text);
        benchmark::DoNotOptimize(json->size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonValueParse);

void BM_NlohmannParse(benchmark::State& state) {
    const std::string& text = batchText();
    for (auto _ : state) {
        const Json json = Json::parse(text);
        benchmark::DoNotOptimize(json.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannParse);

void BM_ReflectionToText(benchmark::State& state) {
    for (auto _ : state) {
        // Two steps are timed, models to tree and tree to text. The batch itself comes ready from
        // its static.
        auto text = tq::JSONRepresentation(tq::toJson(batch()));
        benchmark::DoNotOptimize(text->data());
    }
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_ReflectionToText);

void BM_HandWrittenToText(benchmark::State& state) {
    for (auto _ : state) {
        // The conversion to Json calls to_json for the vector and, through it, for every message,
        // base64 included.
        const Json json = batch();
        std::string text = json.dump();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_HandWrittenToText);

}  // namespace
