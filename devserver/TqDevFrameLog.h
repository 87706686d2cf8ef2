#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "TqDevFrame.h"

// The frames every connection received and sent, decoded, for tests and
// developers to read back through the control API. Secrets in bodies are
// masked before they are kept. Bounded: the oldest entries go first.
class TqDevFrameLog {
public:
    explicit TqDevFrameLog(std::size_t capacity = 20000) : capacity_(capacity) {}

    void addFrame(std::uint64_t connection, const std::string& listener, bool incoming,
                  const TqDevFrame& frame, TqDevDecodeIssue issue);
    void addHeartbeat(std::uint64_t connection, const std::string& listener, bool incoming);

    // Entries with an index from `since` on, optionally of one connection.
    nlohmann::ordered_json read(std::uint64_t since, std::uint64_t connection) const;
    void clear();

    // The body with passwords, forms, keys, session ids, tokens and codes masked.
    static nlohmann::ordered_json redact(const nlohmann::ordered_json& body);

private:
    void add(nlohmann::ordered_json entry);

    mutable std::mutex mutex_;
    std::size_t capacity_;
    std::uint64_t next_ = 1;
    std::deque<nlohmann::ordered_json> entries_;
};
