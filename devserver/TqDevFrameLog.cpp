/*
 * Keeps a bounded log of frames and heartbeats, each as finished JSON text. A frame is turned into
 * an entry, its secrets are masked, and add() serialises it, numbers it and drops the oldest
 * entries while over a limit. Reading copies the matching texts under the lock and parses them
 * after releasing it, so a long read does not hold up connections that are logging. The entries,
 * the byte count and the next index are shared and change only under `mutex_`.
 */
#include "TqDevFrameLog.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "Platform/TqClock.h"

using json = nlohmann::ordered_json;

namespace {

// Compared exactly, upper and lower case included. A new body member that holds a secret is logged
// in clear until its name is added here.
constexpr std::array<std::string_view, 10> kSecretKeys = {
    "password", "pwdMD5WithSValue", "authToken", "sessionKey", "sessionId",
    "initSeq",  "checkCode",        "token",     "svalue",     "cipherKey"};

bool isSecret(std::string_view key) {
    for (auto secret : kSecretKeys) {
        if (key == secret) {
            return true;
        }
    }
    return false;
}

}  // namespace

json TqDevFrameLog::redact(const json& body) {
    json out = body;
    redactInPlace(out);
    return out;
}

void TqDevFrameLog::redactInPlace(json& body) {
    if (body.is_object()) {
        for (auto& [key, value] : body.items()) {
            // The whole value is replaced, even an object or array. Null stays, so a reader can
            // tell that no secret was sent.
            if (isSecret(key) && !value.is_null()) {
                value = "***";
            } else {
                redactInPlace(value);
            }
        }
    } else if (body.is_array()) {
        for (auto& value : body) {
            redactInPlace(value);
        }
    }
}

void TqDevFrameLog::addFrame(std::uint64_t connection, const std::string& listener, bool incoming,
                             const TqDevFrame& frame, TqDevDecodeIssue issue) {
    addEntry(connection, listener, incoming, frame, frame.body ? *frame.body : json(nullptr),
             issue);
}

void TqDevFrameLog::addFrame(std::uint64_t connection, const std::string& listener, bool incoming,
                             TqDevFrame&& frame, TqDevDecodeIssue issue) {
    // Only the body is moved out: addEntry still reads the header fields and the attachment's size
    // from the same frame.
    json body = frame.body ? std::move(*frame.body) : json(nullptr);
    addEntry(connection, listener, incoming, frame, std::move(body), issue);
}

void TqDevFrameLog::addEntry(std::uint64_t connection, const std::string& listener, bool incoming,
                             const TqDevFrame& frame, json body, TqDevDecodeIssue issue) {
    json entry = {{"connection", connection},
                  {"listener", listener},
                  {"direction", incoming ? "in" : "out"},
                  {"kind", "frame"},
                  {"command", frame.ptclModelType},
                  {"action", frame.msgAction},
                  {"seq", frame.seq},
                  {"encrypt", frame.ptclEncrypt},
                  {"zip", frame.ptclZip},
                  {"statusCode", frame.statusCode},
                  {"time", frame.time}};
    if (issue != TqDevDecodeIssue::none) {
        entry["issue"] = toString(issue);
    }
    // Works on this call's own copy and comes before the body joins the entry, so the text made in
    // add() never holds the secrets.
    redactInPlace(body);
    entry["body"] = std::move(body);
    if (!frame.attachment.empty()) {
        entry["attachmentSize"] = frame.attachment.size();
    }
    add(connection, std::move(entry));
}

void TqDevFrameLog::addHeartbeat(std::uint64_t connection, const std::string& listener,
                                 bool incoming) {
    add(connection, {{"connection", connection},
                     {"listener", listener},
                     {"direction", incoming ? "in" : "out"},
                     {"kind", "heartbeat"}});
}

void TqDevFrameLog::add(std::uint64_t connection, json entry) {
    // The text is made outside the lock; its index and time are put in
    // under it, so that indexes follow the order of the entries.
    std::string text = entry.dump(-1, ' ', false, json::error_handler_t::replace);
    std::lock_guard lock(mutex_);
    const std::uint64_t index = next_++;
    // Its members close with the index and the time: the text's last brace
    // makes room for them.
    text.pop_back();
    // The entry {"kind":"heartbeat"} becomes {"kind":"heartbeat","index":7,"loggedAt":...}. An
    // empty entry is down to one character by now and takes no comma.
    text += (text.size() > 1 ? ",\"index\":" : "\"index\":") + std::to_string(index) +
            ",\"loggedAt\":" + std::to_string(TqClock::shared().wallMillis()) + "}";
    // The budget counts size(), so spare capacity left by the appending would be held without
    // being counted.
    text.shrink_to_fit();
    keptBytes_ += text.size();
    entries_.push_back({index, connection, std::move(text)});
    // The newest entry stays even when it alone exceeds the byte budget; only a capacity of 0
    // drops it too.
    while (entries_.size() > capacity_ || (keptBytes_ > byteBudget_ && entries_.size() > 1)) {
        keptBytes_ -= entries_.front().text.size();
        entries_.pop_front();
    }
}

json TqDevFrameLog::read(std::uint64_t since, std::uint64_t connection) const {
    std::vector<std::string> texts;
    {
        std::lock_guard lock(mutex_);
        // Indexes run on without gaps: the entries from `since` on are the last ones.
        const std::uint64_t first = entries_.empty() ? next_ : entries_.front().index;
        // With entries 5 to 9, `since` 7 skips 2, `since` 0 skips none and `since` 20 is capped at
        // 5, which puts the iterator at the end.
        const auto skip = static_cast<std::size_t>(
            std::min<std::uint64_t>(since > first ? since - first : 0, entries_.size()));
        for (auto it = entries_.begin() + static_cast<std::ptrdiff_t>(skip); it != entries_.end();
             ++it) {
            if (connection == 0 || it->connection == connection) {
                texts.push_back(it->text);
            }
        }
    }
    json out = json::array();
    for (const auto& text : texts) {
        out.push_back(json::parse(text, nullptr, false));
    }
    return out;
}

void TqDevFrameLog::clear() {
    std::lock_guard lock(mutex_);
    // `next_` is not reset, so a reader that polls with its last index keeps working after a
    // clear.
    entries_.clear();
    keptBytes_ = 0;
}

std::size_t TqDevFrameLog::keptBytes() const {
    std::lock_guard lock(mutex_);
    return keptBytes_;
}
