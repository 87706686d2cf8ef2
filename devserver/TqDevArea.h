#pragma once

// What the smaller protocol areas of the dev server share (contacts,
// documents, favourites): who asks, a table of the area's commands, the
// opening and seeding of the area's tables, and the batch-sync push that
// tells a user's clients to synchronise an item.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "TqDevHttp.h"
#include "TqDevProtocol.h"

// The session's user on this organisation's server, and the connection.
struct TqDevCaller {
    TqDevOrg org;
    TqDevUser user;
    std::uint64_t connectionId = 0;
};

// One command of an area and its handler.
template <class Area>
struct TqDevRoute {
    std::uint32_t command;
    nlohmann::ordered_json (*handle)(Area& area, const TqDevCaller& caller,
                                     const nlohmann::ordered_json& body);
};

// The live session whose signature a URL of the organisation's web servers
// carries ("record_domain", "sessionId", "timestamp", "nonce",
// "signature"), with its organisation.
struct TqDevSigner {
    TqDevOrg org;
    TqDevSession session;
};

// The signer of the request's query, or nothing with the reason in `why`.
std::optional<TqDevSigner> tqDevSignerOf(TqDevStore& store, const TqDevHttpRequest& request,
                                         std::string& why);

// The caller of a request, when it names a live session of this server.
std::optional<TqDevCaller> tqDevCallerOf(TqDevState& state, TqDevProtocol& protocol,
                                         const TqDevProtocol::Request& request);

// Hands the request to the area's handler of its command: nothing for a
// command the area does not serve, 105 without a session.
template <class Area, std::size_t N>
std::optional<nlohmann::ordered_json> tqDevRouteRequest(Area& area,
                                                        const TqDevRoute<Area> (&routes)[N],
                                                        TqDevState& state, TqDevProtocol& protocol,
                                                        TqDevProtocol::Request& request) {
    for (const auto& route : routes) {
        if (route.command == request.frame.ptclModelType) {
            const auto caller = tqDevCallerOf(state, protocol, request);
            if (!caller) {
                return tqDevFailure(tqdev::kBadSession);
            }
            return route.handle(area, *caller, request.body);
        }
    }
    return std::nullopt;
}

// Creates an area's tables from `schema` when they are missing (all of
// them: a database with only some is refused) and, then, seeds them in one
// transaction from the fixtures' `section` (an empty object when the
// fixtures have none). `seed` throws on a bad fixture. False, with the
// reason, when anything fails.
bool tqDevOpenAreaTables(TqDevStore& store, const std::filesystem::path& fixtures,
                         const char* schema, const char* section,
                         const std::function<void(const nlohmann::ordered_json&)>& seed,
                         std::string& error);

// Asks every logged-in session connection of the user on the domain's
// server to synchronise one item (4201 with that synchType).
void tqDevPushBatchSync(TqDevState& state, TqDevProtocol& protocol, std::int64_t userId,
                        const std::string& domain, std::int32_t synchType);

// A text member of a request body: nothing when absent, not a text, or
// longer than `maxBytes`.
std::optional<std::string> tqDevBoundedText(const nlohmann::ordered_json& body, const char* key,
                                            std::size_t maxBytes);

// Bounds of a page of an area's list: 0 asks for the default size, more
// than the most is cut to it.
std::int64_t tqDevPageSize(std::int64_t asked);
