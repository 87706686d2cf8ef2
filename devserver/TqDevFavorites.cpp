/*
 * Answers requests to keep, drop and list favourite messages. handle routes a command to its
 * method, which checks the body, works through the favourite store and wraps the reply. create
 * also asks the message store, since a message may be kept just by someone in its dialog. Two
 * organisations can be involved there: the message's, named in the body, and the caller's, under
 * which the favourite is filed.
 */
#include "TqDevFavorites.h"

#include <algorithm>

#include "Platform/TqClock.h"
#include "TqDevMessageStore.h"

using json = nlohmann::ordered_json;
using namespace tqdev;

TqDevFavorites::TqDevFavorites(TqDevState& state, TqDevProtocol& protocol)
    : state_(state), protocol_(protocol) {}

std::optional<json> TqDevFavorites::handle(TqDevProtocol::Request& request) {
    using F = TqDevFavorites;
    // Both paging commands share one handler; the last argument chooses the direction.
    static const TqDevRoute<F> kRoutes[] = {
        {kCreateFavorite, [](F& a, const auto& c, const auto& b) { return a.create(c, b); }},
        {kRemoveFavorite, [](F& a, const auto& c, const auto& b) { return a.remove(c, b); }},
        {kQueryPreFavorite, [](F& a, const auto& c, const auto& b) { return a.page(c, b, false); }},
        {kQueryNewFavorite, [](F& a, const auto& c, const auto& b) { return a.page(c, b, true); }},
    };
    // create needs the message store too, so the area answers nothing unless both stores are
    // present.
    if (state_.favorites == nullptr || state_.messages == nullptr) {
        return std::nullopt;
    }
    return tqDevRouteRequest(*this, kRoutes, state_, protocol_, request);
}

// Starts from the snapshot and then sets the row's own fields, so these win if a name occurs in
// both.
json TqDevFavorites::view(const TqDevFavorite& f) {
    json out = f.snapshot;
    out["id"] = f.favId;
    out["userId"] = f.userId;
    out["status"] = 0;
    out["sourceCategory"] = f.sourceCategory;
    out["sourceId"] = f.sourceId;
    out["createTime"] = f.created;
    out["modifyTime"] = f.modified;
    out["sourceDomain"] = f.sourceDomain;
    return out;
}

json TqDevFavorites::create(const TqDevCaller& caller, const json& body) {
    const auto sourceId = tqDevInteger(body, "sourceId", true);
    const auto category = tqDevInteger(body, "sourceCategory", false);
    const auto org = state_.store->organisation(tqDevText(body, "recordDomain"));
    if (!sourceId || *sourceId == 0 || !category || !org) {
        return tqDevFailure(kBadRequest);
    }
    if (*category != 0) {
        // Only chat messages are kept as favourites.
        return tqDevFailure(kUnsupported);
    }
    const auto message = state_.messages->message(*sourceId);
    // A removed message, or one from another organisation than the body names, gets the same
    // answer as an unknown id.
    if (!message || message->removed || message->orgId != org->orgId) {
        return tqDevFailure(kNoSuchMessage);
    }
    const TqDevDialogKey dialog{message->orgId, message->peerLow, message->peerHigh,
                                message->qunId};
    const auto members = state_.messages->membersOf(dialog);
    // Members are listed by their ids in the message's organisation, so the caller is compared by
    // the record held there, not by caller.user. Without such a record the request is refused.
    const auto keeper = state_.store->recordIn(caller.user, org->orgId);
    if (!keeper || std::find(members.begin(), members.end(), keeper->userId) == members.end()) {
        return tqDevFailure(kNotAllowed);
    }
    // The row returned is not needed. Keeping a message twice also reports success and leaves the
    // first favourite as it was.
    state_.favorites->add(caller.org.orgId, caller.user.userId, *message, org->domain,
                          TqClock::shared().wallMillis());
    return tqDevSuccess();
}

json TqDevFavorites::remove(const TqDevCaller& caller, const json& body) {
    const auto favId = tqDevInteger(body, "favoriteId", true);
    if (!favId || *favId == 0) {
        return tqDevFailure(kBadRequest);
    }
    // Both ids of the caller go into the lookup, so a favourite of someone else is reported as not
    // found.
    if (!state_.favorites->remove(caller.org.orgId, caller.user.userId, *favId)) {
        return tqDevFailure(kNoSuchFavorite);
    }
    return tqDevSuccess();
}

json TqDevFavorites::page(const TqDevCaller& caller, const json& body, bool newer) {
    const auto boundary = tqDevInteger(body, "favoriteId", true);
    const auto count = tqDevInteger(body, "count", false);
    if (!boundary || !count) {
        return tqDevFailure(kBadRequest);
    }
    // An array from the start, so a page without favourites is sent as [] and not null.
    json list = json::array();
    for (const auto& favorite : state_.favorites->page(caller.org.orgId, caller.user.userId,
                                                       *boundary, newer, tqDevPageSize(*count))) {
        list.push_back(view(favorite));
    }
    return tqDevSuccess({{"favorites", std::move(list)}});
}
