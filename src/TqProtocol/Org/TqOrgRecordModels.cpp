/*
 * Gives the small directory records their JSON conversions. Pay accounts and change flags rely
 * wholly on their field lists, the configuration has hand-written conversions both ways, and the
 * administrator mixes the two: a key table for reading, the field list for writing.
 */
#include "TqProtocol/Org/TqOrgRecordModels.h"

#include "TqProtocol/Util/TqJsonWireKeys.h"

using Json = nlohmann::ordered_json;

TQ_JSON_FIELDS(TqModelPayAccount, payAccount, payAccountName, type, balance, recordDomain);
TQ_JSON_FIELDS(TqModelOrgModifyStatus, orgId, isEntityModified, isStructModified, isMemberModified,
               recordDomain);
TQ_JSON_FIELDS(TqModelOrgAdmin, loginName, name, photoResId, orgEntity, recordDomain);

namespace {

using Config = TqModelOrgConfig;
using A = TqModelOrgAdmin;
using tq::wire::member;

// Clears the old dictionary first, so no outcome leaves a stale one behind. A missing key or JSON
// null counts as a valid absence and returns true; another non-object value, such as a list,
// returns false with confAttr empty.
bool readConfAttr(Config& config, const Json* value) {
    config.confAttr.reset();
    if (value == nullptr || value->is_null()) {
        return true;
    }
    if (!value->is_object()) {
        return false;
    }
    // Takes its own copy, so the dictionary outlives the parsed answer and can be shared between
    // copies of the record.
    config.confAttr = std::make_shared<const Json>(*value);
    return true;
}

constexpr auto kConfigKeys = tq::wire::sortedKeys<Config>({
    {"orgId", member<&Config::orgId>},
    {"orgName", member<&Config::orgName>},
    {"confAttr", readConfAttr},
    {"recordDomain", member<&Config::recordDomain>},
});

// recordDomain has no entry, so parsing leaves it as it was, although the field list above
// includes it.
constexpr auto kAdminKeys = tq::wire::sortedKeys<A>({
    {"loginName", member<&A::loginName>},
    {"name", member<&A::name>},
    {"photoResId", member<&A::photoResId>},
    {"orgEntity", member<&A::orgEntity>},
});

}  // namespace

Json TqModelOrgConfig::packJsonData() const {
    using namespace tq::wire;
    Json json = Json::object();
    auto& out = objectOf(json);
    putNumber(out, "orgId", orgId);
    putText(out, "orgName", orgName);
    if (confAttr) {
        out.emplace_back("confAttr", *confAttr);
    }
    putText(out, "recordDomain", recordDomain);
    return json;
}

void TqModelOrgConfig::parseJsonData(const Json& json) {
    if (json.is_object()) {
        tq::wire::readKeys(*this, json, kConfigKeys, "TqModelOrgConfig");
    }
}

void TqModelOrgAdmin::parseJsonData(const Json& json) {
    if (json.is_object()) {
        tq::wire::readKeys(*this, json, kAdminKeys, "TqModelOrgAdmin");
    }
}
