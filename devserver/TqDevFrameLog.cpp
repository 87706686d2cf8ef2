#include "TqDevFrameLog.h"

#include <array>
#include <string_view>

#include "Platform/TqClock.h"

using json = nlohmann::ordered_json;

namespace {

constexpr std::array<std::string_view, 9> kSecretKeys = {
    "password", "pwdMD5WithSValue", "authToken", "sessionKey", "sessionId",
    "initSeq",  "checkCode",        "token",     "svalue"};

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
    if (body.is_object()) {
        json out = json::object();
        for (const auto& [key, value] : body.items()) {
            out[key] = isSecret(key) && !value.is_null() ? json("***") : redact(value);
        }
        return out;
    }
    if (body.is_array()) {
        json out = json::array();
        for (const auto& value : body) {
            out.push_back(redact(value));
        }
        return out;
    }
    return body;
}

void TqDevFrameLog::addFrame(std::uint64_t connection, const std::string& listener, bool incoming,
                             const TqDevFrame& frame, TqDevDecodeIssue issue,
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
    entry["body"] = frame.body ? redact(*frame.body) : json(nullptr);
    if (!frame.attachment.empty()) {
        entry["attachmentSize"] = frame.attachment.size();
    }
    add(std::move(entry), bodySize);
}

void TqDevFrameLog::addHeartbeat(std::uint64_t connection, const std::string& listener,
                                 bool incoming) {
    add({{"connection", connection},
         {"listener", listener},
         {"direction", incoming ? "in" : "out"},
         {"kind", "heartbeat"}},
        0);
}

void TqDevFrameLog::add(json entry, std::size_t bodySize) {
    std::lock_guard lock(mutex_);
    entry["index"] = next_++;
    entry["loggedAt"] = TqClock::shared().wallMillis();
    entries_.push_back({std::move(entry), bodySize});
    bodyBytes_ += bodySize;
    while (entries_.size() > capacity_ || (bodyBytes_ > bodyBudget_ && entries_.size() > 1)) {
        bodyBytes_ -= entries_.front().bodySize;
        entries_.pop_front();
    }
}

json TqDevFrameLog::read(std::uint64_t since, std::uint64_t connection) const {
    std::lock_guard lock(mutex_);
    json out = json::array();
    for (const auto& [entry, size] : entries_) {
        if (entry["index"].get<std::uint64_t>() >= since &&
            (connection == 0 || entry["connection"].get<std::uint64_t>() == connection)) {
            out.push_back(entry);
        }
    }
    return out;
}

void TqDevFrameLog::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    bodyBytes_ = 0;
}
