#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "TqDevFrame.h"

// The frames every connection received and sent, decoded, for tests and
// developers to read back through the control API. Secrets in bodies are
// masked before they are kept. Each entry is kept as its JSON text, and the
// log is bounded in entries and in the bytes of those texts (what it holds
// in memory, not what the frames took on the wire): the oldest entries go
// first.
class TqDevFrameLog {
public:
    static constexpr std::size_t kDefaultCapacity = 20000;
    static constexpr std::size_t kDefaultBudget = 32u << 20;

    explicit TqDevFrameLog(std::size_t capacity = kDefaultCapacity,
                           std::size_t byteBudget = kDefaultBudget)
        : capacity_(capacity), byteBudget_(byteBudget) {}

    void addFrame(std::uint64_t connection, const std::string& listener, bool incoming,
                  const TqDevFrame& frame, TqDevDecodeIssue issue);
    // The same for a frame no longer needed: its body is kept, not copied.
    void addFrame(std::uint64_t connection, const std::string& listener, bool incoming,
                  TqDevFrame&& frame, TqDevDecodeIssue issue);
    void addHeartbeat(std::uint64_t connection, const std::string& listener, bool incoming);

    // Entries with an index from `since` on, optionally of one connection.
    nlohmann::ordered_json read(std::uint64_t since, std::uint64_t connection) const;
    void clear();
    // The bytes the kept entries take as text.
    std::size_t keptBytes() const;

    // The body with passwords, forms, keys, session ids, tokens and codes masked.
    static nlohmann::ordered_json redact(const nlohmann::ordered_json& body);

private:
    static void redactInPlace(nlohmann::ordered_json& body);
    void addEntry(std::uint64_t connection, const std::string& listener, bool incoming,
                  const TqDevFrame& frame, nlohmann::ordered_json body, TqDevDecodeIssue issue);

    struct Entry {
        std::uint64_t index = 0;  // consecutive
        std::uint64_t connection = 0;
        std::string text;
    };
    void add(std::uint64_t connection, nlohmann::ordered_json entry);

    mutable std::mutex mutex_;
    const std::size_t capacity_;
    const std::size_t byteBudget_;
    std::size_t keptBytes_ = 0;
    std::uint64_t next_ = 1;
    std::deque<Entry> entries_;
};
