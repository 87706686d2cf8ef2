#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

class TqDevStore;

// One stored item of the workspace areas: a notice, an activity, a
// spokesperson, a rich message, a trusted page or a workbench application.
// `body` is its record as the area keeps it (a notice's holds its
// participants, a spokesperson's its subscribers); `changed` orders the
// synchronisations that ask for what changed since a time.
struct TqDevWorkspaceItem {
    std::int64_t orgId = 0;
    std::string kind;
    std::int64_t itemId = 0;
    std::int64_t changed = 0;
    bool removed = false;
    nlohmann::ordered_json body;
};

// The lasting state of the workspace areas (notices, activities,
// spokespersons, the rich messages the search finds, the trusted pages and
// the workbench applications of the open-API server), in one table of its
// own beside the server's store, keyed by organisation, kind and id. Seeded
// once from the fixtures' "workspace" section. The areas are small: they
// filter what they read in memory. State queue only.
class TqDevWorkspaceStore {
public:
    using json = nlohmann::ordered_json;

    static constexpr const char* kNotice = "notice";
    static constexpr const char* kActivity = "activity";
    static constexpr const char* kSpokesPerson = "spokesperson";
    static constexpr const char* kRichMessage = "richMessage";
    static constexpr const char* kTrustedPage = "trustedPage";
    static constexpr const char* kWorkbenchApp = "workbenchApp";

    // Creates the table when it is missing and, then, seeds it.
    static std::unique_ptr<TqDevWorkspaceStore> open(TqDevStore& store,
                                                     const std::filesystem::path& fixtures,
                                                     std::string& error);
    ~TqDevWorkspaceStore();

    TqDevStore& store() const { return store_; }

    // The organisation's items of one kind, removed ones included, in the
    // order of their change (then id).
    std::vector<TqDevWorkspaceItem> items(std::int64_t orgId, const std::string& kind);
    std::optional<TqDevWorkspaceItem> item(std::int64_t orgId, const std::string& kind,
                                           std::int64_t itemId);
    // Stores (replacing) an item; `changed` is set to a time after every
    // change stored before, so that a synchronisation from an earlier
    // answer's time sees it.
    bool put(TqDevWorkspaceItem& item);
    // Replaces every item of one kind of the organisation (a list of the
    // web server), numbered from 1 in order.
    bool replaceAll(std::int64_t orgId, const std::string& kind, const json& bodies);
    // A new id for an item of that kind.
    std::int64_t nextId(std::int64_t orgId, const std::string& kind);

private:
    explicit TqDevWorkspaceStore(TqDevStore& store);
    // Throws on a bad fixture.
    void seed(const json& workspace);

    TqDevStore& store_;
    std::int64_t lastChange_ = 0;
};
