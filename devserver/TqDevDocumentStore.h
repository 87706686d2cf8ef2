#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

class TqDevStore;

// One of a user's own documents in one organisation.
struct TqDevDocument {
    std::int64_t documentId = 0;
    std::int64_t orgId = 0;
    std::int64_t ownerId = 0;
    std::int64_t folderId = 0;
    std::string resourceId;
    std::string name;
    std::string mimeType;
    std::string descr;
    std::string showSize;
    std::int64_t created = 0;
    std::int64_t modified = 0;
};

// The document area's lasting state: my documents of each user, in a table
// of its own beside the server's store. Seeded once from the fixtures'
// "documents" section. State queue only.
class TqDevDocumentStore {
public:
    static std::unique_ptr<TqDevDocumentStore> open(TqDevStore& store,
                                                    const std::filesystem::path& fixtures,
                                                    std::string& error);

    // Stores a new document; its id is given back in it.
    void add(TqDevDocument& document);
    std::optional<TqDevDocument> document(std::int64_t documentId);
    // The owner's documents with ids below `before` (0: from the newest),
    // newest first, at most `limit`.
    std::vector<TqDevDocument> page(std::int64_t orgId, std::int64_t ownerId, std::int64_t before,
                                    std::int64_t limit);
    // False when the owner has no such document.
    bool remove(std::int64_t orgId, std::int64_t ownerId, std::int64_t documentId);

private:
    explicit TqDevDocumentStore(TqDevStore& store) : store_(store) {}
    void seed(const nlohmann::ordered_json& section);

    TqDevStore& store_;
};
