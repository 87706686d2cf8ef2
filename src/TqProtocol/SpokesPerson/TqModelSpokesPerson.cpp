/*
 * Converts a spokesperson to and from its JSON form, one key at a time. Reading and then packing
 * need not give the same text back: a missing name, photo or description is read as empty and so
 * is present afterwards.
 */
#include "TqProtocol/SpokesPerson/TqModelSpokesPerson.h"

#include "TqProtocol/Util/TqJsonMembers.h"

using Json = nlohmann::ordered_json;
using tq::putIfPresent;
using tq::textForKey;

Json TqModelSpokesPerson::packJsonData() const {
    // The statements below follow the order of the keys on the wire, since ordered_json keeps
    // insertion order.
    Json out = Json::object();
    putIfPresent(out, "loginName", loginName);
    putIfPresent(out, "userUniId", userUniId);
    out["orgId"] = orgId;
    putIfPresent(out, "name", name);
    putIfPresent(out, "photoResId", photoResId);
    out["type"] = type;
    putIfPresent(out, "description", descript);
    out["canBeSearched"] = canBeSearched;
    out["isSubscribed"] = isSubscribed;
    putIfPresent(out, "status", status);
    putIfPresent(out, "recordDomain", recordDomain);
    putIfPresent(out, "appCode", appCode);
    return out;
}

void TqModelSpokesPerson::parseJsonData(const Json& json) {
    if (!json.is_object()) {
        // Input that is no object leaves the members as they were.
        return;
    }
    // Read as signed, then cast: -1 becomes 18446744073709551615.
    orgId = static_cast<std::uint64_t>(tq::integerForKey<std::int64_t>(json, "orgId"));
    userUniId = textForKey(json, "userUniId");
    loginName = textForKey(json, "loginName");
    recordDomain = textForKey(json, "recordDomain");
    appCode = textForKey(json, "appCode");
    name = textForKey(json, "name").value_or("");
    photoResId = textForKey(json, "photoResId").value_or("");
    descript = textForKey(json, "description").value_or("");
    type = tq::integerForKey<std::int32_t>(json, "type");
    canBeSearched = tq::integerForKey<std::int32_t>(json, "canBeSearched");
    isSubscribed = tq::integerForKey<std::int32_t>(json, "isSubscribed");
    status = TqNumberObject::fromKey(json, "status");
}
