#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "TqDevFrame.h"

// The frames every connection received and sent, decoded, for tests and
// developers to read back through the control API. Secrets in bodies are
// masked before they are kept. Bounded in entries and in the bytes of the
// bodies kept: the oldest entries go first.
class TqDevFrameLog {
public:
    explicit TqDevFrameLog(std::size_t capacity = 20000, std::size_t bodyBudget = 32u << 20)
        : capacity_(capacity), bodyBudget_(bodyBudget) {}

    // `bodySize`: the bytes of the frame's body, what the entry counts against the budget.
    void addFrame(std::uint64_t connection, const std::string& listener, bool incoming,
                  const TqDevFrame& frame, TqDevDecodeIssue issue, std::size_t bodySize);
    // The same for a frame no longer needed: its body is kept, not copied.
    void addFrame(std::uint64_t connection, const std::string& listener, bool incoming,
                  TqDevFrame&& frame, TqDevDecodeIssue issue, std::size_t bodySize);
    void addHeartbeat(std::uint64_t connection, const std::string& listener, bool incoming);

    // Entries with an index from `since` on, optionally of one connection.
    nlohmann::ordered_json read(std::uint64_t since, std::uint64_t connection) const;
    void clear();

    // The body with passwords, forms, keys, session ids, tokens and codes masked.
    static nlohmann::ordered_json redact(const nlohmann::ordered_json& body);

private:
    static void redactInPlace(nlohmann::ordered_json& body);
    void addEntry(std::uint64_t connection, const std::string& listener, bool incoming,
                  const TqDevFrame& frame, nlohmann::ordered_json body, TqDevDecodeIssue issue,
                  std::size_t bodySize);

    struct Entry {
        std::uint64_t index = 0;  // consecutive
        std::uint64_t connection = 0;
        std::size_t bodySize = 0;
        nlohmann::ordered_json json;
    };
    void add(std::uint64_t connection, nlohmann::ordered_json entry, std::size_t bodySize);

    mutable std::mutex mutex_;
    const std::size_t capacity_;
    const std::size_t bodyBudget_;
    std::size_t bodyBytes_ = 0;
    std::uint64_t next_ = 1;
    std::deque<Entry> entries_;
};
