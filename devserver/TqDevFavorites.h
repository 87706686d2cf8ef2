#pragma once

#include <nlohmann/json.hpp>
#include <optional>

#include "TqDevArea.h"
#include "TqDevFavoriteStore.h"

// The favourite area of the dev server, kept in the favourite store:
// keeping a chat message the user can read as a favourite (11101, the
// message named by its server id and, in the base field recordDomain, its
// organisation), removing one (11102) and pages of older (11103) and newer
// (11104) favourites. State queue only.
class TqDevFavorites {
public:
    using json = nlohmann::ordered_json;

    TqDevFavorites(TqDevState& state, TqDevProtocol& protocol);

    // The answer to a request of this area; nothing for any other command.
    std::optional<json> handle(TqDevProtocol::Request& request);

private:
    json create(const TqDevCaller& caller, const json& body);
    json remove(const TqDevCaller& caller, const json& body);
    json page(const TqDevCaller& caller, const json& body, bool newer);

    static json view(const TqDevFavorite& favorite);

    TqDevState& state_;
    TqDevProtocol& protocol_;
};
