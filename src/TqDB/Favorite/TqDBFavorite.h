#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TqDB/Base/TqDBBase.h"
#include "TqProtocol/Favorite/TqModelFavorite.h"

// A local copy of the user's favourites (table `favorite`), paged by
// favourite id, with a cache text kept per favourite. Every operation runs
// as one block of the database queue and waits for it; writes answer false
// when the engine reports an error.
class TqDBFavorite final : public TqDBBase {
public:
    static constexpr std::string_view getName() { return "TqDBFavorite"; }
    static constexpr const char* kCreateSql =
        "create table favorite(favId integer PRIMARY KEY, qunId integer, userId integer, title "
        "text, authorName text, authorResId text, content text, cache text DEFAULT NULL, resId "
        "text, mimeType text, attachmentName text, sourceCategory integer, sourceId integer, "
        "createTime integer, modifyTime integer, sourceCreateTime integer, contentType integer, "
        "status integer, loginName text, extraContent text DEFAULT NULL, sourceDomain text "
        "default '')";

    using TqDBBase::TqDBBase;
    std::string_view tableClassName() const override { return getName(); }

    void createTable(TqDBConnection& db) override;

    static TqModelFavorite getFavoriteModelByResultSet(const TqDBResultSet& row);
    std::optional<TqModelFavorite> getFavById(std::int64_t favId);
    // A page, the highest id first: `count` favourites below `favId`, or
    // the newest `count` for id 0.
    std::vector<TqModelFavorite> getFavMsgs(std::int64_t favId, std::int32_t count);
    bool addFavorite(const TqModelFavorite& favorite);
    // Removes the one favourite; an id below 1 names none and removes
    // nothing (false). Removing all is removeAllFavorites.
    bool removeFavorite(std::int64_t favId);
    bool removeAllFavorites();
    // Keeps the cache text of a favourite; an id of 0 or an empty text
    // changes nothing (false).
    bool updateCache(std::int64_t favId, const std::string& cache);
};
