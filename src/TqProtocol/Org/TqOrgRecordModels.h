#pragma once

// The smaller records of the directory area: an organisation's
// configuration, the user's pay accounts, the change flags of an
// organisation and an organisation's administrator. Values.

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "TqProtocol/Org/TqModelOrganization.h"
#include "TqProtocol/Util/TqJsonModel.h"

// The configuration of one organisation, as the configuration query
// answers it; the business layer hands `confAttr` to the organisation's
// profile.
class TqModelOrgConfig {
public:
    std::int64_t orgId = 0;
    std::optional<std::string> orgName;
    // The configuration dictionary; shared and never changed in place.
    std::shared_ptr<const nlohmann::ordered_json> confAttr;
    std::optional<std::string> recordDomain;

    // "orgId" always, the others when set.
    nlohmann::ordered_json packJsonData() const;
    // Every field from its key (a missing key gives 0 or nil; a confAttr
    // that is not a dictionary gives none).
    void parseJsonData(const nlohmann::ordered_json& json);
};

// One pay account of the user; keys are the field names both ways.
struct TqModelPayAccount {
    TQ_JSON_MODEL(TqModelPayAccount);

    // The account's id.
    std::optional<std::string> payAccount;
    std::optional<std::string> payAccountName;
    std::int32_t type = 0;
    std::int32_t balance = 0;
    std::optional<std::string> recordDomain;
};

// Which parts of an organisation changed: its entity, its structure, its
// members (1 each). Keys are the field names both ways.
struct TqModelOrgModifyStatus {
    TQ_JSON_MODEL(TqModelOrgModifyStatus);

    std::int64_t orgId = 0;
    std::int32_t isEntityModified = 0;
    std::int32_t isStructModified = 0;
    std::int32_t isMemberModified = 0;
    std::optional<std::string> recordDomain;
};

// An administrator of an organisation, with the organisation's entity.
struct TqModelOrgAdmin {
    TQ_JSON_MODEL(TqModelOrgAdmin);

    std::optional<std::string> loginName;
    std::optional<std::string> name;
    std::optional<std::string> photoResId;
    // In the organisation's own wire form.
    std::optional<TqModelOrganization> orgEntity;
    std::optional<std::string> recordDomain;

    // "loginName", "name", "photoResId" and the entity under "orgEntity"
    // (read with its own conversion); JSON null changes nothing. The output
    // is the generic one.
    void parseJsonData(const nlohmann::ordered_json& json);
};
