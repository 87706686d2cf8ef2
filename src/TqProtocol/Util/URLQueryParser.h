#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Platform/TqExport.h"
#include "TqProtocol/Util/URLHelper.h"

// Reading and rewriting the query of a URL text.
namespace tq {

// The query parameters as they stand in the URL (escapes kept); a later
// parameter replaces an earlier one of the same name, pieces without "="
// are ignored. Empty for a text that is no URL or has no query.
TqQueryParams queryDirFromUrl(const std::string& url);

// The URL with its query replaced by `params` (names and values escaped);
// nothing for a text that is no URL.
std::optional<std::string> setQueryWithDic(const TqQueryParams& params, const std::string& url);

// The URL without the named parameters; the others stay exactly as they
// were, in their order.
TQ_PROGRAM_EXPORT std::string deleteQuerys(const std::string& url,
                                           const std::vector<std::string>& names);

}  // namespace tq
