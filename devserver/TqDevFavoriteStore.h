#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

class TqDevMessageStore;
class TqDevStore;
struct TqDevMessage;

// One favourite of a user: a chat message kept with what the favourites
// page shows of it, taken when it was kept.
struct TqDevFavorite {
    std::int64_t favId = 0;
    std::int64_t orgId = 0;
    std::int64_t userId = 0;
    std::int64_t sourceId = 0;
    std::int32_t sourceCategory = 0;
    std::string sourceDomain;
    std::int64_t created = 0;
    std::int64_t modified = 0;
    // The message's fields in the favourite's wire form (title, author,
    // content, attachment, content type, times of the source).
    nlohmann::ordered_json snapshot;
};

// The favourite area's lasting state, in a table of its own beside the
// server's store. Seeded once, after the message area's tables, from the
// fixtures' "favorites" section with the latest messages of some dialogs.
// State queue only.
class TqDevFavoriteStore {
public:
    static std::unique_ptr<TqDevFavoriteStore> open(TqDevStore& store, TqDevMessageStore& messages,
                                                    const std::filesystem::path& fixtures,
                                                    std::string& error);

    // The favourite's wire fields taken from a stored message.
    nlohmann::ordered_json snapshotOf(const TqDevMessage& message);

    // Keeps the message as the user's favourite; the one kept before when
    // it is one already.
    TqDevFavorite add(std::int64_t orgId, std::int64_t userId, const TqDevMessage& message,
                      const std::string& sourceDomain, std::int64_t now);
    // The user's favourites with ids below `boundary` (0: from the newest),
    // newest first; or, `newer`, above it, oldest first. At most `limit`.
    std::vector<TqDevFavorite> page(std::int64_t orgId, std::int64_t userId, std::int64_t boundary,
                                    bool newer, std::int64_t limit);
    // False when the user has no such favourite.
    bool remove(std::int64_t orgId, std::int64_t userId, std::int64_t favId);

private:
    TqDevFavoriteStore(TqDevStore& store, TqDevMessageStore& messages)
        : store_(store), messages_(messages) {}
    void seed(const nlohmann::ordered_json& section);

    TqDevStore& store_;
    TqDevMessageStore& messages_;
};
