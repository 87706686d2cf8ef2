/*
 * Converts bridge messages to script commands and a page's JSON back to messages. On the way out a
 * message becomes a JSON object, then JSON text, then an escaped argument between a fixed prefix
 * and suffix; if the text cannot be written, the result is nothing instead of a partial command.
 * On the way in, fromJson moves the values it recognises out of one parsed element. The escaping
 * is shared by all commands and works in one pass over the text.
 */
#include "UI/Browser/TqWebJSMessage.h"

#include <array>
#include <utility>

#include "TqProtocol/Util/JsonText.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using MessageJson = nlohmann::ordered_json;

constexpr std::string_view kDispatchPrefix = "TuqoraJSBridge._dispatchMessageFromNative('";
constexpr std::string_view kMenuPrefix = "TuqoraJSBridge._handleMenuFromNative('";
constexpr std::string_view kCommandSuffix = "');";

// The index is the status code, so the order is part of the protocol: 0 is "success", 4 is
// "complete".
constexpr std::array<const char*, 5> kStatusTexts = {"success", "fail", "cancel", "trigger",
                                                     "complete"};

// The escape of each byte; none for bytes that pass unchanged.
constexpr char escapeOf(char c) {
    switch (c) {
        case '\\':
            return '\\';
        case '"':
            return '"';
        case '\'':
            return '\'';
        case '\n':
            return 'n';
        case '\r':
            return 'r';
        case '\f':
            return 'f';
        default:
            return 0;
    }
}

// Filled at compile time and indexed by the unsigned byte value. An entry of 0 means the byte is
// copied as it is, which also holds for the zero byte itself.
constexpr std::array<char, 256> kEscapes = [] {
    std::array<char, 256> table{};
    for (int c = 0; c < 256; ++c) {
        table[static_cast<std::size_t>(c)] = escapeOf(static_cast<char>(c));
    }
    return table;
}();

// Written through a pointer into room for the worst case (every byte
// escaped), then cut to size: JSON is dense with quotes, where a check of
// the capacity or a call per escape would cost more than the bytes. Where
// the processor has SSE2, sixteen bytes without an escape (the runs of
// long texts) are copied at once.
void appendEscaped(std::string& out, std::string_view json) {
    // What `out` already holds stays in front. For example {"a":1} has 7 bytes: 14 are made
    // available, 9 are written (two quotes gain a backslash), and the last resize drops the other
    // 5.
    const std::size_t base = out.size();
    out.resize(base + 2 * json.size());
    char* write = out.data() + base;
    const auto put = [&write](char c) {
        const char escape = kEscapes[static_cast<unsigned char>(c)];
        if (escape != 0) {
            *write++ = '\\';
            *write++ = escape;
        } else {
            *write++ = c;
        }
    };
    std::size_t at = 0;
#if defined(__SSE2__)
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i apostrophe = _mm_set1_epi8('\'');
    // Line feed, form feed and carriage return are among the bytes up to 13.
    const __m128i lastControl = _mm_set1_epi8('\r');
    for (; at + 16 <= json.size(); at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(json.data() + at));
        // SSE2 has no unsigned "less or equal" for bytes, so the minimum with 13 is compared with
        // the byte itself: equal means 13 or below. A tab (9) is marked too, which only sends its
        // block down the slower path, where the table passes it unchanged. Bytes of 128 and more
        // stay unmarked because the minimum is unsigned.
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(bytes, lastControl), bytes);
        const __m128i marks = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, backslash), _mm_cmpeq_epi8(bytes, quote)),
            _mm_or_si128(_mm_cmpeq_epi8(bytes, apostrophe), low));
        if (_mm_movemask_epi8(marks) == 0) {
            // The full store stays inside the buffer: at most 2 * at bytes are written so far, so
            // at least 32 remain while a block of 16 is left to read.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(write), bytes);
            write += 16;
            continue;
        }
        // One mark is enough to send the whole block through the table; `at` still advances by 16.
        for (std::size_t k = 0; k < 16; ++k) {
            put(json[at + k]);
        }
    }
#endif
    // The rest that fills no block, or the whole text without SSE2: of 37 bytes, two blocks take
    // 32 and this loop takes 5.
    for (; at < json.size(); ++at) {
        put(json[at]);
    }
    out.resize(static_cast<std::size_t>(write - out.data()));
}

std::optional<std::string> escapedText(const MessageJson& value) {
    const auto text = tq::writeJSONText(value);
    if (!text) {
        return std::nullopt;
    }
    return TqWebJSMessageBase::escapeJSON(*text);
}

std::optional<std::string> commandOf(const MessageJson& value, std::string_view prefix) {
    const auto text = tq::writeJSONText(value);
    if (!text) {
        return std::nullopt;
    }
    return TqWebJSMessageBase::escapedCommand(prefix, *text, kCommandSuffix);
}

// A field under its key when it is set; an rvalue's value is moved.
template <class Field>
void putField(MessageJson& out, const char* key, Field&& field) {
    // Tests whether the optional is set, not what it holds: a payload of JSON null is set and is
    // written as null.
    if (field) {
        out[key] = std::forward<Field>(field).value();
    }
}

// The keys that are set and "logging"; `message` an rvalue moves the
// payloads out.
template <class Message>
MessageJson messageJson(Message&& message) {
    // Started as an object because a default JSON value is null. Forwarding `message` repeatedly
    // below is sound, since each line moves from one member only and no member is named twice.
    MessageJson out = MessageJson::object();
    putField(out, "handlerName", std::forward<Message>(message).handlerName);
    putField(out, "callbackId", std::forward<Message>(message).callbackId);
    putField(out, "data", std::forward<Message>(message).data);
    putField(out, "responseId", std::forward<Message>(message).responseId);
    putField(out, "responseData", std::forward<Message>(message).responseData);
    putField(out, "status", std::forward<Message>(message).status);
    out["logging"] = message.logging ? 1 : 0;
    return out;
}

void takeText(MessageJson& value, std::optional<std::string>& out) {
    // A value of another type is skipped and leaves the field as it was.
    if (value.is_string()) {
        out = std::move(value.get_ref<std::string&>());
    }
}

}  // namespace

// --- TqWebJSMessageBase ------------------------------------------------------

std::optional<std::string> TqWebJSMessageBase::getmessageJSON() const {
    return escapedText(MessageJson{{"logging", logging ? 1 : 0}});
}

// Types that do not override this, such as TqPcJSMessage, have no command for a page.
std::optional<std::string> TqWebJSMessageBase::javascriptCommand() const { return std::nullopt; }

std::string TqWebJSMessageBase::escapeJSON(std::string_view json) {
    std::string out;
    appendEscaped(out, json);
    return out;
}

std::string TqWebJSMessageBase::escapedCommand(std::string_view prefix, std::string_view json,
                                               std::string_view suffix) {
    std::string out;
    // Room for the worst case up front, so that neither the resize in appendEscaped nor the suffix
    // has to move the buffer.
    out.reserve(prefix.size() + 2 * json.size() + suffix.size());
    out.append(prefix);
    appendEscaped(out, json);
    out.append(suffix);
    return out;
}

// --- TqWebJSMessage ----------------------------------------------------------

void TqWebJSMessage::setStatusCode(std::uint64_t code) {
    statusCode_ = code;
    // The check also keeps the table read in range, since the code may come straight from a page.
    if (code < kStatusTexts.size()) {
        status = kStatusTexts[code];
    }
}

TqWebJSMessage TqWebJSMessage::fromJson(MessageJson object) {
    TqWebJSMessage message;
    // Anything but an object gives a message with no field set.
    if (!object.is_object()) {
        return message;
    }
    // Keys are taken in the order sent, so the later of "status" and "statusCode" decides the
    // text: {"status":"cancel","statusCode":1} ends as "fail", the reverse order as "cancel".
    for (auto& [key, value] : object.get_ref<MessageJson::object_t&>()) {
        if (key == "handlerName") {
            takeText(value, message.handlerName);
        } else if (key == "callbackId") {
            takeText(value, message.callbackId);
        } else if (key == "responseId") {
            takeText(value, message.responseId);
        } else if (key == "status") {
            takeText(value, message.status);
        } else if (key == "data") {
            message.data = std::move(value);
        } else if (key == "responseData") {
            message.responseData = std::move(value);
        } else if (key == "statusCode" && value.is_number_unsigned()) {
            // A negative or fractional number is not unsigned and is ignored like an unknown key.
            message.setStatusCode(value.get<std::uint64_t>());
        }
    }
    return message;
}

MessageJson TqWebJSMessage::toJson() const { return messageJson(*this); }

std::optional<std::string> TqWebJSMessage::getmessageJSON() const { return escapedText(toJson()); }

std::optional<std::string> TqWebJSMessage::javascriptCommand() const {
    return commandOf(toJson(), kDispatchPrefix);
}

std::optional<std::string> TqWebJSMessage::takeJavascriptCommand() {
    // Afterwards the optionals still count as set but their values have been moved from, so the
    // message must not be sent or read again.
    return commandOf(messageJson(std::move(*this)), kDispatchPrefix);
}

// --- TqWebJSMenuMessage ------------------------------------------------------

MessageJson TqWebJSMenuMessage::toJson() const {
    // An explicit object, so that a message with neither value is written as {} and not as null.
    MessageJson out = MessageJson::object();
    if (menuItem) {
        out["menuItem"] = *menuItem;
    }
    if (status) {
        out["status"] = *status;
    }
    return out;
}

std::optional<std::string> TqWebJSMenuMessage::getmessageJSON() const {
    return escapedText(toJson());
}

std::optional<std::string> TqWebJSMenuMessage::javascriptCommand() const {
    return commandOf(toJson(), kMenuPrefix);
}
