/*
 * Helpers that turn a request into a known user and give an area its tables. Web requests are
 * identified by a signed URL, protocol requests by their session; both end in a value holding
 * copies of the organisation and its user or session. Opening tables seeds them inside one
 * transaction, so an area starts either fully seeded or not at all. The rest sends synchronisation
 * pushes and bounds what a request may ask for.
 */
#include "TqDevArea.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>

#include "Platform/TqBase64.h"
#include "Platform/TqFileIO.h"
#include "TqDevCrypto.h"
#include "TqDevSql.h"
#include "TqDevStore.h"
#include "TqProtocol/Util/URLHelper.h"

using json = nlohmann::ordered_json;

namespace {

constexpr std::int64_t kDefaultListPage = 20;
constexpr std::int64_t kMaxListPage = 200;

}  // namespace

// Recomputes the signature with the key of the session the URL names. `why` is written only when
// nothing is returned.
std::optional<TqDevSigner> tqDevSignerOf(TqDevStore& store, const TqDevHttpRequest& request,
                                         std::string& why) {
    auto param = [&](const char* name) {
        const auto found = request.query.find(name);
        return found != request.query.end() ? found->second : std::string();
    };
    const std::string sessionId = param("sessionId");
    const std::string timestamp = param("timestamp");
    const std::string nonce = param("nonce");
    const auto org = store.organisation(param("record_domain"));
    const auto session = sessionId.empty() ? std::nullopt : store.session(sessionId);
    // The session must belong to the organisation named in record_domain, so a session of one
    // organisation cannot sign for another.
    if (!org || !session || session->orgId != org->orgId) {
        why = "no live session of that organisation signed the URL";
        return std::nullopt;
    }
    const std::string expected =
        URLHelper::getSignature(nonce, timestamp, sessionId, tq::base64Encode(session->sessionKey));
    if (nonce.empty() || timestamp.empty() || !tqdev::equalSecrets(param("signature"), expected)) {
        why = "the signature does not match";
        return std::nullopt;
    }
    return TqDevSigner{*org, *session};
}

std::optional<TqDevCaller> tqDevCallerOf(TqDevState& state, TqDevProtocol& protocol,
                                         const TqDevProtocol::Request& request) {
    const auto session = protocol.sessionOf(request);
    const auto user = session ? state.store->userById(session->userId) : std::nullopt;
    if (!session || !user || !request.org) {
        return std::nullopt;
    }
    return TqDevCaller{*request.org, *user, request.connection->id()};
}

bool tqDevOpenAreaTables(TqDevStore& store, const std::filesystem::path& fixtures,
                         const char* schema, const char* section,
                         const std::function<void(const json&)>& seed, std::string& error) {
    sqlite3* db = store.db();
    const auto isNew = store.openArea(schema, error);
    // Three outcomes: nothing is a failure with `error` set, false means the tables already exist
    // and seeding is skipped with success, true goes on to seed.
    if (!isNew || !*isNew) {
        return isNew.has_value();
    }
    const auto text = tq::readSmallFile(fixtures, 16 << 20);
    // Parsing without exceptions gives a value that is not an object for broken text, so a missing
    // or malformed file seeds from an empty object.
    const json data = text ? json::parse(*text, nullptr, false) : json();
    const json part = data.is_object() ? data.value(section, json::object()) : json::object();
    if (!tqDevExec(db, "BEGIN", error)) {
        return false;
    }
    try {
        seed(part);
    } catch (const std::exception& e) {
        error = store.seedFault(schema, std::string("bad ") + section + " fixtures: " + e.what());
        // The rollback's own error goes to a separate text, to keep the reason for the bad fixture
        // in `error`.
        std::string ignored;
        tqDevExec(db, "ROLLBACK", ignored);
        return false;
    }
    return tqDevExec(db, "COMMIT", error);
}

void tqDevPushBatchSync(TqDevState& state, TqDevProtocol& protocol, std::int64_t userId,
                        const std::string& domain, std::int32_t synchType) {
    for (const auto& connection : state.connectionsOf(userId, domain)) {
        protocol.push(connection, tqdev::kNotifyBatchSync, {{"synchType", synchType}});
    }
}

// The limit counts bytes, not characters: a Chinese character takes three in UTF-8. A text of
// exactly `maxBytes` passes.
std::optional<std::string> tqDevBoundedText(const json& body, const char* key,
                                            std::size_t maxBytes) {
    const auto found = body.find(key);
    if (found == body.end() || !found->is_string() ||
        found->get_ref<const std::string&>().size() > maxBytes) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

// 0 and negative values give 20, 50 stays 50, and 500 is cut to 200.
std::int64_t tqDevPageSize(std::int64_t asked) {
    return asked <= 0 ? kDefaultListPage : std::min(asked, kMaxListPage);
}
