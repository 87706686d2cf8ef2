#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

class TqDevStore;

// Nodes and members gathered for one answer, in the client's wire forms,
// each member once.
struct TqDevOrgAnswer {
    nlohmann::ordered_json structs = nlohmann::ordered_json::array();
    nlohmann::ordered_json members = nlohmann::ordered_json::array();
    std::set<std::int64_t> memberIds;
};

// A change the control API makes to one node or member.
struct TqDevOrgChange {
    std::optional<std::string> name;
    std::optional<std::int64_t> parentId;
    std::optional<std::int64_t> seq;
    bool remove = false;
    // Members only.
    std::optional<std::string> position;
    std::optional<std::string> mobile;
    std::optional<std::int64_t> visibleFlag;
    std::optional<std::int64_t> registered;
};

// The directory area's lasting state, in tables of its own beside the
// server's store: each organisation's entity, tree (departments and the
// placements of members, with their codes and paths), members, the
// structure changes since the seed, cards, remarks, pay accounts and
// configuration. Seeded once: the fixtures' trees and memberships, and for
// an organisation whose fixture asks for it ("generatedTree") a large tree
// of Chinese-named members made from a seed, the same at every start.
// State queue only.
class TqDevOrgStore {
public:
    using json = nlohmann::ordered_json;

    static std::unique_ptr<TqDevOrgStore> open(TqDevStore& store,
                                               const std::filesystem::path& fixtures,
                                               std::string& error);
    ~TqDevOrgStore();

    // The organisation's entity, when changed at or after `since`.
    std::optional<json> entity(std::int64_t orgId, const std::string& domain,
                               std::int64_t since = 0);
    // Its configuration dictionary (confAttr).
    json configuration(std::int64_t orgId);
    // Sets one authority item (14151 answers it from then on).
    void setAuthorityItem(std::int64_t orgId, const std::string& name, const std::string& value);

    // One node (with its member, for a placement).
    bool addNode(std::int64_t orgId, std::int64_t structId, const std::string& domain,
                 TqDevOrgAnswer& out);
    // The children of a node, or with `cascade` everything below it.
    void addChildren(std::int64_t orgId, std::int64_t parentId, bool cascade,
                     const std::string& domain, TqDevOrgAnswer& out);
    // The roots and their children, and the chain of every placement of the
    // user down from the root: what a client shows first.
    void addDefaultData(std::int64_t orgId, std::int64_t userId, const std::string& domain,
                        TqDevOrgAnswer& out);
    // The nodes of the node's code, root first.
    void addChain(std::int64_t orgId, std::int64_t structId, const std::string& domain,
                  TqDevOrgAnswer& out);
    // Members by id, or by user id, with their placements.
    void addMembers(std::int64_t orgId, const std::vector<std::int64_t>& memberIds,
                    const std::string& domain, TqDevOrgAnswer& out);
    void addMembersOfUser(std::int64_t orgId, const std::string& userUniId,
                          const std::string& domain, TqDevOrgAnswer& out);
    // Members whose name, pinyin or mobile number holds the keyword (at most 50).
    void search(std::int64_t orgId, const std::string& keyword, const std::string& domain,
                TqDevOrgAnswer& out);
    // One page of the members whose name or mobile number holds the keyword,
    // in member order: at most `count` from `start` (a negative start reads
    // as 0), and how many there are in all.
    struct MemberPage {
        json members = json::array();
        std::int64_t total = 0;
    };
    MemberPage searchMembers(std::int64_t orgId, const std::string& keyword, std::int64_t start,
                             std::int64_t count, const std::string& domain);
    // Visible members in and below the nodes, and those without an account.
    std::pair<std::int64_t, std::int64_t> countVisible(std::int64_t orgId,
                                                       const std::vector<std::int64_t>& nodes);
    // The nodes whose children changed at or after `since`.
    std::vector<std::int64_t> changedSince(std::int64_t orgId, std::int64_t since);

    // The card of a user of the organisation, stored or made from the
    // member; nothing for a stranger.
    std::optional<json> card(std::int64_t orgId, const std::string& userUniId,
                             const std::string& domain);
    // What the card fixtures add to the user's member entries on the card
    // (the stored card's "cardMember"); nothing without.
    std::optional<json> cardMemberExtra(std::int64_t orgId, const std::string& userUniId);
    // Stores the fields the user sent over the user's card; the stored card.
    std::optional<json> modifyCard(std::int64_t orgId, const std::string& userUniId,
                                   const json& changes, const std::string& domain);
    std::optional<json> remark(std::int64_t orgId, std::int64_t ownerId,
                               const std::string& userUniId);
    bool setRemark(std::int64_t orgId, std::int64_t ownerId, const std::string& userUniId,
                   const std::string& name, const std::string& description);
    json payAccounts(std::int64_t orgId, std::int64_t userId);
    bool isKnownUser(std::int64_t orgId, const std::string& userUniId);

    // Control API: changes one node or member, recording which nodes'
    // children changed. False when there is no such node or member, or the
    // change would make a node its own ancestor.
    bool changeNode(std::int64_t orgId, std::int64_t structId, const TqDevOrgChange& change);
    bool changeMember(std::int64_t orgId, std::int64_t memberId, const TqDevOrgChange& change);
    // How many departments, placements and members an organisation has.
    json summary(std::int64_t orgId);

private:
    explicit TqDevOrgStore(TqDevStore& store);
    // The directory of each fixture organisation; throws on a bad fixture.
    void seed(const json& organisations);
    void recordChange(std::int64_t orgId, std::int64_t structId, std::int64_t time);

    TqDevStore& store_;
};
