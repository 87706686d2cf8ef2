// The model-to-JSON reflection against nlohmann-json's own conversion of the
// same message batch written by hand: a synchronisation answer carries 500.
#include <benchmark/benchmark.h>

#include "TqProtocol/Util/ObjectFastJson.h"

using Json = nlohmann::ordered_json;

namespace {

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
    std::string message;
    std::string mimeType;
    std::string clientRecordId;
    std::string recordDomain;
    std::optional<std::string> extraContent;
    BenchSender sender;
    std::vector<BenchAttachment> attachments;
};
TQ_JSON_FIELDS(BenchMessage, serverId, refId, sendTime, messageType, contentType, direction, status,
               beenRead, dialogId, message, mimeType, clientRecordId, recordDomain, extraContent,
               sender, attachments);

// The hand-written conversion, as one would write it with nlohmann-json
// (assignments: faster than its initializer lists, which copy each value).
void to_json(Json& j, const BenchAttachment& a) {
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
    j["beenRead"] = m.beenRead ? 1 : 0;
    j["dialogId"] = m.dialogId;
    j["message"] = m.message;
    j["mimeType"] = m.mimeType;
    j["clientRecordId"] = m.clientRecordId;
    j["recordDomain"] = m.recordDomain;
    if (m.extraContent) {
        j["extraContent"] = *m.extraContent;
    }
    j["sender"] = m.sender;
    j["attachments"] = m.attachments;
}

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
    if (auto it = j.find("beenRead"); it != j.end()) {
        m.beenRead = it->get<int>() != 0;
    }
    read(j, "dialogId", m.dialogId);
    read(j, "message", m.message);
    read(j, "mimeType", m.mimeType);
    read(j, "clientRecordId", m.clientRecordId);
    read(j, "recordDomain", m.recordDomain);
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
        m.serverId = 9'100'000'000'000'000'000ull + i;
        m.refId = i % 7 == 0 ? 9'100'000'000'000'000'000ull + i - 1 : 0;
        m.sendTime = 1'700'000'000'000 + static_cast<std::int64_t>(i) * 1000;
        m.messageType = 1;
        m.contentType = static_cast<std::int32_t>(i % 3);
        m.direction = static_cast<std::int32_t>(i % 2);
        m.status = 2;
        m.beenRead = i % 2 == 0;
        m.dialogId = "Qun-" + std::to_string(4'000'000 + i % 20) + "@org.example.com";
        m.message = "5L2g5aW977yM5piO5aSp5LiK5Y2I5Y2B54K55byA5Lya5ZCX77yf" + std::to_string(i);
        m.mimeType = i % 3 == 1 ? "image/png" : "text/plain";
        m.clientRecordId = "7F1C3A52-0D7B-4E59-9A4B-" + std::to_string(100'000'000'000 + i);
        m.recordDomain = "org.example.com";
        if (i % 4 == 0) {
            m.extraContent = R"({"atUsers":["u1","u2"],"quote":12})";
        }
        m.sender = {"u" + std::to_string(1000 + i % 50), "张三" + std::to_string(i % 50), 0};
        if (i % 3 == 1) {
            m.attachments = {{"res-" + std::to_string(i), "picture.png", 204'800 + i}};
        }
    }
    return batch;
}

const std::vector<BenchMessage>& batch() {
    static const auto value = makeBatch();
    return value;
}

void BM_ReflectionToJson(benchmark::State& state) {
    for (auto _ : state) {
        Json out = tq::toJson(batch());
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_ReflectionToJson);

void BM_HandWrittenToJson(benchmark::State& state) {
    for (auto _ : state) {
        Json out = batch();
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_HandWrittenToJson);

void BM_ReflectionFromJson(benchmark::State& state) {
    const Json json = tq::toJson(batch());
    for (auto _ : state) {
        auto out = tq::fromJson<std::vector<BenchMessage>>(json);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_ReflectionFromJson);

void BM_HandWrittenFromJson(benchmark::State& state) {
    const Json json = batch();
    for (auto _ : state) {
        auto out = json.get<std::vector<BenchMessage>>();
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_HandWrittenFromJson);

}  // namespace
