/*
 * Converts an organisation record to and from its JSON wire form, with a key table for reading and
 * a hand-written list for writing. The two sides cover different keys, so the output is not a full
 * copy of the record: a status of 1, packed and parsed into another record, comes back as 0.
 */
#include "TqProtocol/Org/TqModelOrganization.h"

#include "TqProtocol/Util/TqJsonWireKeys.h"

using Json = nlohmann::ordered_json;

namespace {

using O = TqModelOrganization;
using tq::wire::member;

// Keys are wire names and need not match the member: "orgInfoUrl" fills orgInfoResId. Renaming a
// member is harmless here, but changing a key changes what is read.
constexpr auto kOrganizationKeys = tq::wire::sortedKeys<O>({
    {"id", member<&O::orgId>},
    {"userId", member<&O::userId>},
    {"loginName", member<&O::loginName>},
    {"name", member<&O::name>},
    {"contact", member<&O::contact>},
    {"contactWay", member<&O::contactWay>},
    {"email", member<&O::email>},
    {"homepage", member<&O::homepage>},
    {"photoResId", member<&O::photoResId>},
    {"orgInfoUrl", member<&O::orgInfoResId>},
    {"descr", member<&O::descr>},
    {"status", member<&O::status>},
    {"createTime", member<&O::createTime>},
    {"modifyTime", member<&O::modifyTime>},
    {"recordDomain", member<&O::recordDomain>},
    {"searchUnvisibleMember", member<&O::searchUnvisibleMember>},
});

}  // namespace

Json TqModelOrganization::packJsonData() const {
    using namespace tq::wire;
    Json json = Json::object();
    auto& out = objectOf(json);
    putNonZero(out, "id", orgId);
    putText(out, "loginName", loginName);
    putText(out, "name", name);
    putText(out, "contact", contact);
    putText(out, "contactWay", contactWay);
    putText(out, "email", email);
    putText(out, "homepage", homepage);
    putText(out, "photoResId", photoResId);
    putText(out, "description", descr);
    putText(out, "recordDomain", recordDomain);
    // Written even when 0, unlike the id above, so the receiver can tell an explicit 0 from a
    // missing key.
    putNumber(out, "searchUnvisibleMember", searchUnvisibleMember);
    return json;
}

void TqModelOrganization::parseJsonData(const Json& json) {
    if (json.is_object()) {
        tq::wire::readKeys(*this, json, kOrganizationKeys, "TqModelOrganization");
    }
}
