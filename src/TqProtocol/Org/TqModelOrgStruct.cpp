/*
 * Converts one tree node to and from its JSON wire form and derives display paths from its path
 * text. Reading is driven by a table from wire key to reader function, while writing names each
 * key by hand, so a new wire field needs an entry in both places. The path helpers only read the
 * stored path.
 */
#include "TqProtocol/Org/TqModelOrgStruct.h"

#include "TqProtocol/Util/TqJsonWireKeys.h"

using Json = nlohmann::ordered_json;

namespace {

using S = TqModelOrgStruct;
using tq::wire::member;

// The ordinary member reader runs first, then a 0 becomes kSeqLast. Its result is passed on
// unchanged, so the substitution doesn't hide a value that didn't fit.
bool readSeq(S& node, const Json* value) {
    const bool fits = member<&S::seq>(node, value);
    if (node.seq == 0) {
        node.seq = S::kSeqLast;
    }
    return fits;
}

constexpr auto kStructKeys = tq::wire::sortedKeys<S>({
    {"id", member<&S::structId>},
    {"orgId", member<&S::orgId>},
    {"name", member<&S::name>},
    {"parentId", member<&S::parentId>},
    {"code", member<&S::code>},
    {"path", member<&S::path>},
    {"status", member<&S::status>},
    {"type", member<&S::type>},
    {"orgMemberId", member<&S::orgMemberId>},
    {"createTime", member<&S::createTime>},
    {"modifyTime", member<&S::modifyTime>},
    {"seq", readSeq},
    {"companyId", member<&S::companyId>},
    {"recordDomain", member<&S::recordDomain>},
});

}  // namespace

Json TqModelOrgStruct::packJsonData() const {
    using namespace tq::wire;
    Json json = Json::object();
    auto& out = objectOf(json);
    out.reserve(12);
    putNonZero(out, "id", structId);
    putNonZero(out, "orgId", orgId);
    putText(out, "name", name);
    putNonZero(out, "parentId", parentId);
    putNonZero(out, "status", status);
    // The cast makes a negative type go out as a large positive number: -1 becomes 4294967295.
    putNonZero(out, "type", static_cast<std::uint32_t>(type));
    putNonZero(out, "orgMemberId", orgMemberId);
    putNonZero(out, "createTime", createTime);
    putNonZero(out, "modifyTime", modifyTime);
    // A node without a position holds kSeqLast, which is not 0, so 9223372036854775807 is written
    // and reads back as the same value.
    putNonZero(out, "seq", seq);
    putNumber(out, "companyId", companyId);
    putText(out, "recordDomain", recordDomain);
    return json;
}

void TqModelOrgStruct::parseJsonData(const Json& json) {
    if (json.is_object()) {
        tq::wire::readKeys(*this, json, kStructKeys, "TqModelOrgStruct");
    }
}

std::optional<std::string> TqModelOrgStruct::departmentExcludeCompany(
    const std::optional<std::string>& prefix) const {
    return tq::pathAfterPrefix(path, prefix);
}

std::optional<std::string> TqModelOrgStruct::departmentShow() const {
    if (!path) {
        return std::nullopt;
    }
    const auto dash = path->find('-');
    if (dash == std::string::npos) {
        return std::nullopt;
    }
    // "A-B-C" gives "B-C"; a path ending at its first dash, such as "A-", gives an empty string
    // rather than nil.
    return path->substr(dash + 1);
}
