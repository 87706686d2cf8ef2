// A 500-message answer of the message synchronisation (4102), about 300 KB
// of JSON with Chinese text, pictures and files, read into the message
// models as the client reads it (JSON text with nulls stripped, then the
// typed answer), side by side with the same road whose text is read by the
// client's former reader of its own and by nlohmann-json's parser; beside
// the floors: nlohmann-json's own parse of the same bytes with a careful
// extraction of the same fields into plain structs (the text's base64
// decoded with OpenSSL, the picture lists parsed), and that parse alone.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "HandJsonReader.h"
#include "Platform/TqBase64.h"
#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/UserMessage/TqUserMessageResponses.h"
#include "TqProtocol/Util/JsonText.h"

namespace {

using ordered = nlohmann::ordered_json;
using plain = nlohmann::json;

// Picked by index modulo 5, so message 7 carries the third text. The mix of Chinese, Latin and a
// four-byte emoji makes the encoded lengths differ.
const char* const kTexts[] = {
    "早上好，今天的例会改到十点，请大家准时参加。",
    "收到，我马上处理，下午给你答复。",
    "这个版本的崩溃已经修复了吗？客户那边还在问。",
    "Release notes are in the shared folder; please review before Friday.",
    "周五下午三点在三楼会议室评审，记得带上电脑 😀",
};

// The encoder takes unsigned bytes, hence the cast; the UTF-8 bytes go in unchanged, and
// decodeBase64 below must give back exactly these.
std::string base64Of(const std::string& text) {
    return tq::base64Encode(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// The answer's text: every fifth message a picture with its list in the
// extra content, every seventh a file, the rest text; a few removals.
std::string makeBatch() {
    // An ordered_json keeps its keys in the order they are inserted, so the batch's text has the
    // field order written here instead of an alphabetical one.
    ordered commands = ordered::array();
    for (int i = 0; i < 500; ++i) {
        // Ids this large still fit a signed 64-bit integer but not a double, whose neighbours here
        // lie 1024 apart. A reader that went through double would merge consecutive ids.
        const std::uint64_t id = 9'100'000'000'000'000'000ull + static_cast<std::uint64_t>(i);
        // A braced list whose elements are all pairs starting with a string becomes a JSON object.
        // These are the fields common to all kinds of message; the branches below overwrite
        // contentType and add the rest.
        ordered message = {
            {"id", id},
            {"messageType", i % 3 == 0 ? 2 : 1},
            {"category", 0},
            {"refId", 0},
            {"contentType", 0},
            {"direction", 2},
            {"status", 0},
            {"sendingState", 0},
            {"beenRead", 0},
            {"sender", "u" + std::to_string(20000 + i % 40)},
            {"dialogId",
             i % 3 == 0 ? "Qun-5001@alpha.tuqora.test" : "u" + std::to_string(20000 + i % 40)},
            {"readPermission", 0},
            {"clientRecordId", "8E3C2A10-5B7D-4F7B-9C61-" + std::to_string(100000000000 + i)},
            {"recordDomain", "alpha.tuqora.test"},
            {"ignoreMute", 0},
            {"sendTime", 1'700'000'000'000 + i * 1000},
            {"priority", 0},
            {"readStatus", i % 3 == 0 ? 12884901889 : 0}};
        // The picture test comes first and wins when both match: 31 is 1 modulo 5 and 3 modulo 7,
        // and becomes a picture. Over 500 messages this gives 100 pictures, 57 files and 343
        // texts.
        if (i % 5 == 1) {
            const std::string res = "res-" + std::to_string(i);
            const std::string name = "IMG_" + std::to_string(1000 + i) + ".jpg, 245.3KB, 1280, 960";
            message["contentType"] = 1;
            message["mimeType"] = "image/jpeg";
            message["attachmentResId"] = res;
            message["attachmentName"] = name;
            // dump() turns the one-element list into a string, so it travels as JSON text inside
            // JSON: its quotes are escaped in the outer text, and reading the list takes a second
            // parse.
            message["extraContent"] = ordered::array({{{"fileName", name},
                                                       {"resourceId", res},
                                                       {"mimeType", "image/jpeg"},
                                                       {"deleted", false}}})
                                          .dump();
        } else if (i % 7 == 3) {
            // Files share content type 1 with pictures but have no extraContent, so plainMessage
            // parses no list for them.
            message["contentType"] = 1;
            message["mimeType"] = "application/pdf";
            message["attachmentResId"] = "res-" + std::to_string(i);
            message["attachmentName"] = "项目计划书-" + std::to_string(i) + ".pdf, 1.2MB";
        } else {
            std::string text = kTexts[i % 5];
            // Doubling every fourth text varies the lengths: message 4 holds the fifth text twice,
            // message 2 the third text once.
            if (i % 4 == 0) {
                text += text;
            }
            // Only this branch sets "message"; pictures and files lack the key, and plainMessage
            // leaves their text empty.
            message["message"] = base64Of(text);
        }
        if (i % 10 == 0) {
            // Also JSON held as a string, but plainMessage keeps it as text and does not parse it.
            message["extraProp"] = R"({"atUsers":["u20001"],"quote":12})";
        }
        // Action 1 falls on 49, 99 and so on up to 499, ten commands in all. They still carry a
        // whole userMessage, so the command count stays at the 500 the benchmarks check.
        commands.push_back({{"action", i % 50 == 49 ? 1 : 0},
                            {"clientRecId", id},
                            {"serverRecId", id},
                            {"userMessage", std::move(message)},
                            {"recordDomain", "alpha.tuqora.test"}});
    }
    // One read mark for each of the 40 user ids the senders cycle through, u20000 to u20039.
    ordered read = ordered::array();
    for (int i = 0; i < 40; ++i) {
        read.push_back({{"dialogId", "u" + std::to_string(20000 + i)},
                        {"lastReadMessageId", 9'100'000'000'000'000'000ull + 400}});
    }
    return ordered{{"stateCode", 0},
                   {"serverSynchTime", 1'700'000'500'000},
                   {"synchUserMessageCmds", std::move(commands)},
                   {"dialogBeenReadList", std::move(read)},
                   {"lastSynchTimeServer", 1'700'000'600'000}}
        .dump();
}

// Built on the first call and then shared. The benchmarks fetch the reference before their timed
// loops, so making the batch is not measured.
const std::string& batchText() {
    static const std::string text = makeBatch();
    return text;
}

// What a careful caller keeps of a message, with plain structs.
struct PlainAttachment {
    std::string fileName, resourceId, mimeType;
    bool deleted = false;
};
struct PlainMessage {
    std::uint64_t serverId = 0, refId = 0, sendTime = 0;
    std::int32_t messageType = 0, contentType = 0, direction = 0, category = 0, status = 0,
                 sendingState = 0, beenRead = 0, priority = 0, readPermission = 0, ignoreMute = 0;
    // Needs 64 bits: the batch's 12884901889 is above the 32-bit range.
    std::int64_t readStatus = 0;
    // Optional so that an absent key stays distinct from an empty string.
    std::optional<std::string> dialogId, displayRule, sender, mimeType, attachmentResId,
        attachmentName, extraContent, extraProp, recordDomain, clientRecordId;
    std::string message;
    std::vector<PlainAttachment> attachments;
};
struct PlainCommand {
    std::uint32_t action = 0;
    std::uint64_t clientRecId = 0, serverRecId = 0;
    std::optional<std::string> recordDomain;
    PlainMessage message;
};
struct PlainRead {
    std::string dialogId;
    std::uint64_t lastReadMessageId = 0;
};
struct PlainBatch {
    // The starting value remains when the body has no numeric stateCode, as after a failed parse.
    std::int32_t stateCode = -14;
    std::uint64_t serverSynchTime = 0, lastSynchTimeServer = 0;
    std::vector<PlainCommand> commands;
    std::vector<PlainRead> read;
};

// A missing key, a null or a string fails the test and leaves `out` untouched, so the caller's
// default stands. find() on a value that is no object also gives end().
template <class T>
void get(const plain& j, const char* key, T& out) {
    if (auto it = j.find(key); it != j.end() && (it->is_number() || it->is_boolean())) {
        out = it->get<T>();
    }
}
// Being no template, this overload is preferred for optional strings; anything but a string leaves
// `out` as it was.
void get(const plain& j, const char* key, std::optional<std::string>& out) {
    if (auto it = j.find(key); it != j.end() && it->is_string()) {
        out = it->get<std::string>();
    }
}

std::string decodeBase64(const std::string& text) {
    // Four characters decode to three bytes, so 8 characters need 6; the extra 3 keep the buffer
    // non-empty for short input.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    // A negative count means malformed base64, which yields an empty text.
    if (n < 0) {
        return {};
    }
    std::size_t size = static_cast<std::size_t>(n);
    // EVP_DecodeBlock counts the padding as data.
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) {
        --size;
    }
    // For "YQ==" the decoder reports 3 bytes, the loop takes off one for each of the two '=', and
    // the single byte "a" remains.
    out.resize(size);
    return out;
}

PlainMessage plainMessage(const plain& j) {
    PlainMessage m;
    get(j, "id", m.serverId);
    get(j, "messageType", m.messageType);
    get(j, "contentType", m.contentType);
    get(j, "direction", m.direction);
    get(j, "category", m.category);
    get(j, "dialogId", m.dialogId);
    get(j, "displayRule", m.displayRule);
    get(j, "sender", m.sender);
    if (auto it = j.find("message"); it != j.end() && it->is_string()) {
        // get_ref reads the string in place, so the encoded text is not copied before decoding.
        m.message = decodeBase64(it->get_ref<const std::string&>());
    }
    get(j, "mimeType", m.mimeType);
    get(j, "attachmentResId", m.attachmentResId);
    get(j, "attachmentName", m.attachmentName);
    get(j, "refId", m.refId);
    get(j, "status", m.status);
    get(j, "sendingState", m.sendingState);
    get(j, "sendTime", m.sendTime);
    get(j, "beenRead", m.beenRead);
    get(j, "extraContent", m.extraContent);
    get(j, "extraProp", m.extraProp);
    get(j, "recordDomain", m.recordDomain);
    get(j, "clientRecordId", m.clientRecordId);
    get(j, "priority", m.priority);
    get(j, "readPermission", m.readPermission);
    get(j, "ignoreMute", m.ignoreMute);
    get(j, "readStatus", m.readStatus);
    // Relies on contentType and extraContent having been read above. In this batch only the 100
    // pictures pass.
    if (m.extraContent && (m.contentType == 1 || m.contentType == 2 || m.contentType == 10)) {
        // With exceptions off, bad text gives a discarded value; it is no array, so the
        // attachments stay empty.
        const plain list = plain::parse(*m.extraContent, nullptr, false);
        if (list.is_array()) {
            for (const auto& element : list) {
                PlainAttachment a;
                std::optional<std::string> text;
                get(element, "fileName", text);
                a.fileName = text.value_or("");
                // Reset before each reuse, because get() leaves its target alone when a key is
                // missing: an element without a resourceId would otherwise take over the file
                // name.
                text.reset();
                get(element, "resourceId", text);
                a.resourceId = text.value_or("");
                text.reset();
                get(element, "mimeType", text);
                a.mimeType = text.value_or("");
                get(element, "deleted", a.deleted);
                m.attachments.push_back(std::move(a));
            }
        }
    }
    return m;
}

PlainBatch plainBatch(const std::string& text) {
    PlainBatch batch;
    // A body that fails to parse is discarded and has no members, so the batch comes back with its
    // defaults and no commands.
    const plain body = plain::parse(text, nullptr, false);
    get(body, "stateCode", batch.stateCode);
    get(body, "serverSynchTime", batch.serverSynchTime);
    get(body, "lastSynchTimeServer", batch.lastSynchTimeServer);
    if (auto it = body.find("synchUserMessageCmds"); it != body.end() && it->is_array()) {
        // Reserving keeps the growing vector from moving the large commands again and again.
        batch.commands.reserve(it->size());
        for (const auto& element : *it) {
            PlainCommand command;
            get(element, "action", command.action);
            get(element, "clientRecId", command.clientRecId);
            get(element, "serverRecId", command.serverRecId);
            get(element, "recordDomain", command.recordDomain);
            // A command without a userMessage is still appended, with a default message, so the
            // count equals the array's length.
            if (auto message = element.find("userMessage"); message != element.end()) {
                command.message = plainMessage(*message);
            }
            batch.commands.push_back(std::move(command));
        }
    }
    if (auto it = body.find("dialogBeenReadList"); it != body.end() && it->is_array()) {
        for (const auto& element : *it) {
            PlainRead read;
            // Declared inside the loop so that an entry without a dialogId gets an empty string,
            // not its predecessor's.
            std::optional<std::string> dialogId;
            get(element, "dialogId", dialogId);
            read.dialogId = dialogId.value_or("");
            get(element, "lastReadMessageId", read.lastReadMessageId);
            batch.read.push_back(std::move(read));
        }
    }
    return batch;
}

// nlohmann-json's parser, nulls stripped after.
std::optional<ordered> nlohmannReading(const std::string& text) {
    auto value = ordered::parse(text, nullptr, false);
    // Tested before removeNulls, so only a successfully parsed value is walked.
    if (value.is_discarded()) {
        return std::nullopt;
    }
    tq::removeNulls(value);
    return value;
}

// The text read into JSON values by `read`, then, as the frame decoder and
// the service do with a body, the typed answer. Every picture message's
// list is read from its own small text through tq::JSONValue, whichever
// reader reads the body.
template <class Read>
void syncBatchIntoModels(benchmark::State& state, Read read) {
    const std::string& text = batchText();
    // Body, frame and answer die at the end of each turn with the timer running, so freeing them
    // is part of the measured time.
    for (auto _ : state) {
        // `read` must return something that tests false on failure and dereferences to the JSON
        // value, as an optional does.
        auto body = read(text);
        if (!body) {
            state.SkipWithError("not read");
            // Leaves the loop before the empty result is dereferenced below.
            break;
        }
        auto frame = std::make_shared<TqResponsePackage>();
        // Handed over as an rvalue, since nothing uses the body afterwards.
        frame->setBody(std::move(*body));
        auto answer = frame->convertToClassObj<TqRespSyncUserMessage>();
        benchmark::DoNotOptimize(answer);
        // Guards against a fast but incomplete run: a reader that lost commands would otherwise
        // look quicker.
        if (answer->synchUserMessageCmds.size() != 500) {
            state.SkipWithError("not 500 commands");
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    // Items are the 500 commands; the 40 read marks are not counted.
    state.SetItemsProcessed(state.iterations() * 500);
}

// The client's reader: simdjson under our own rules.
void BM_SyncBatchIntoModels(benchmark::State& state) {
    syncBatchIntoModels(state, [](const std::string& text) { return tq::JSONValue(text); });
}
BENCHMARK(BM_SyncBatchIntoModels);

// The same road with the reader of our own the client had before.
void BM_SyncBatchIntoModelsHandReader(benchmark::State& state) {
    syncBatchIntoModels(state,
                        [](const std::string& text) { return tq_bench::handReadJson(text); });
}
BENCHMARK(BM_SyncBatchIntoModelsHandReader);

// The same road with nlohmann-json's parser and the nulls stripped after.
void BM_SyncBatchIntoModelsNlohmann(benchmark::State& state) {
    syncBatchIntoModels(state, [](const std::string& text) { return nlohmannReading(text); });
}
BENCHMARK(BM_SyncBatchIntoModelsNlohmann);

// The text into JSON values alone, by each of the three readers.
template <class Read>
void syncBatchTextOnly(benchmark::State& state, Read read) {
    const std::string& text = batchText();
    for (auto _ : state) {
        auto body = read(text);
        // Keeps the compiler from dropping a result nobody uses.
        benchmark::DoNotOptimize(body);
    }
    // Bytes only, no item rate, as no messages are made here.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_SyncBatchTextOnly(benchmark::State& state) {
    syncBatchTextOnly(state, [](const std::string& text) { return tq::JSONValue(text); });
}
BENCHMARK(BM_SyncBatchTextOnly);

void BM_SyncBatchTextOnlyHandReader(benchmark::State& state) {
    syncBatchTextOnly(state, [](const std::string& text) { return tq_bench::handReadJson(text); });
}
BENCHMARK(BM_SyncBatchTextOnlyHandReader);

void BM_SyncBatchTextOnlyNlohmann(benchmark::State& state) {
    // Costs more than a bare parse in two ways: it builds ordered objects and then walks the tree
    // to strip nulls.
    syncBatchTextOnly(state, [](const std::string& text) { return nlohmannReading(text); });
}
BENCHMARK(BM_SyncBatchTextOnlyNlohmann);

void BM_SyncBatchPlainNlohmann(benchmark::State& state) {
    const std::string& text = batchText();
    for (auto _ : state) {
        // Parse and extraction together; subtracting the parse-only benchmark below gives roughly
        // the cost of the extraction.
        auto batch = plainBatch(text);
        benchmark::DoNotOptimize(batch);
        if (batch.commands.size() != 500) {
            state.SkipWithError("not 500 commands");
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_SyncBatchPlainNlohmann);

// nlohmann-json's parse of the same bytes alone, nothing extracted.
void BM_SyncBatchPlainNlohmannParseOnly(benchmark::State& state) {
    const std::string& text = batchText();
    for (auto _ : state) {
        // Uses the same value type and parse call as plainBatch, which keeps the two results
        // comparable.
        auto body = plain::parse(text, nullptr, false);
        benchmark::DoNotOptimize(body);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    // Counts 500 messages although none is extracted, so the rate can be set beside the other
    // benchmarks'.
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_SyncBatchPlainNlohmannParseOnly);

}  // namespace
