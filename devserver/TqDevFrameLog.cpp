#include "TqDevFrameLog.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "Platform/TqClock.h"

using json = nlohmann::ordered_json;

namespace {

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
                             const TqDevFrame& frame, TqDevDecodeIssue issue,
                             std::size_t bodySize) {
    addEntry(connection, listener, incoming, frame, frame.body ? *frame.body : json(nullptr), issue,
             bodySize);
}

void TqDevFrameLog::addFrame(std::uint64_t connection, const std::string& listener, bool incoming,
                             TqDevFrame&& frame, TqDevDecodeIssue issue, std::size_t bodySize) {
    json body = frame.body ? std::move(*frame.body) : json(nullptr);
    addEntry(connection, listener, incoming, frame, std::move(body), issue, bodySize);
}

void TqDevFrameLog::addEntry(std::uint64_t connection, const std::string& listener, bool incoming,
                             const TqDevFrame& frame, json body, TqDevDecodeIssue issue,
                             std::size_t bodySize) {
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
    redactInPlace(body);
    entry["body"] = std::move(body);
    if (!frame.attachment.empty()) {
        entry["attachmentSize"] = frame.attachment.size();
    }
    add(connection, std::move(entry), bodySize);
}

void TqDevFrameLog::addHeartbeat(std::uint64_t connection, const std::string& listener,
                                 bool incoming) {
    add(connection,
        {{"connection", connection},
         {"listener", listener},
         {"direction", incoming ? "in" : "out"},
         {"kind", "heartbeat"}},
        0);
}

void TqDevFrameLog::add(std::uint64_t connection, json entry, std::size_t bodySize) {
    std::lock_guard lock(mutex_);
    const std::uint64_t index = next_++;
    entry["index"] = index;
    entry["loggedAt"] = TqClock::shared().wallMillis();
    entries_.push_back({index, connection, bodySize, std::move(entry)});
    bodyBytes_ += bodySize;
    while (entries_.size() > capacity_ || (bodyBytes_ > bodyBudget_ && entries_.size() > 1)) {
        bodyBytes_ -= entries_.front().bodySize;
        entries_.pop_front();
    }
}

json TqDevFrameLog::read(std::uint64_t since, std::uint64_t connection) const {
    std::lock_guard lock(mutex_);
    json out = json::array();
    // Indexes run on without gaps: the entries from `since` on are the last ones.
    const std::uint64_t first = entries_.empty() ? next_ : entries_.front().index;
    const auto skip = static_cast<std::size_t>(
        std::min<std::uint64_t>(since > first ? since - first : 0, entries_.size()));
    for (auto it = entries_.begin() + static_cast<std::ptrdiff_t>(skip); it != entries_.end();
         ++it) {
        if (connection == 0 || it->connection == connection) {
            out.push_back(it->json);
        }
    }
    return out;
}

void TqDevFrameLog::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    bodyBytes_ = 0;
}
