/*
 * Reads, replaces and prunes the query of a URL held as text. The public functions all cut the
 * text with split and work on the query alone; the two that rewrite it put the text together again
 * with join, so base and fragment pass through unchanged. Names and values are read and compared
 * as they stand, while setQueryWithDic escapes what it writes.
 */
#include "TqProtocol/Util/URLQueryParser.h"

#include <algorithm>

namespace tq {
namespace {

// A URL text cut into what stands before its query, the query itself
// (without "?") and the fragment (with "#").
struct UrlParts {
    std::string base;
    std::optional<std::string> query;
    std::string fragment;
};

UrlParts split(const std::string& url) {
    UrlParts parts;
    // The fragment is cut off first, because a "?" behind "#" belongs to it: "a#b?c" has no query.
    const auto hash = url.find('#');
    const std::string beforeFragment = url.substr(0, hash);
    if (hash != std::string::npos) {
        parts.fragment = url.substr(hash);
    }
    const auto question = beforeFragment.find('?');
    parts.base = beforeFragment.substr(0, question);
    if (question != std::string::npos) {
        // A "?" with nothing after it gives an empty query, which is not the same as none; join
        // drops the "?" when the query is empty.
        parts.query = beforeFragment.substr(question + 1);
    }
    return parts;
}

std::vector<std::string> pieces(const std::string& query) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const auto amp = query.find('&', start);
        // For the last piece amp is npos, and npos - start still exceeds what is left, so substr
        // takes the rest. An empty query gives one empty piece.
        out.push_back(query.substr(start, amp - start));
        if (amp == std::string::npos) {
            return out;
        }
        start = amp + 1;
    }
}

std::string join(const UrlParts& parts) {
    std::string out = parts.base;
    if (parts.query && !parts.query->empty()) {
        out += '?';
        out += *parts.query;
    }
    return out + parts.fragment;
}

}  // namespace

TqQueryParams queryDirFromUrl(const std::string& url) {
    TqQueryParams params;
    if (!URLHelper::isWellFormedUrl(url)) {
        return params;
    }
    const UrlParts parts = split(url);
    if (!parts.query) {
        return params;
    }
    for (const std::string& piece : pieces(*parts.query)) {
        if (const auto equals = piece.find('='); equals != std::string::npos) {
            params[piece.substr(0, equals)] = piece.substr(equals + 1);
        }
    }
    return params;
}

std::optional<std::string> setQueryWithDic(const TqQueryParams& params, const std::string& url) {
    if (!URLHelper::isWellFormedUrl(url)) {
        return std::nullopt;
    }
    UrlParts parts = split(url);
    std::string query;
    for (const auto& [name, value] : params) {
        if (!query.empty()) {
            query += '&';
        }
        query += URLHelper::escapeQueryValue(name) + "=" + URLHelper::escapeQueryValue(value);
    }
    parts.query = std::move(query);
    return join(parts);
}

std::string deleteQuerys(const std::string& url, const std::vector<std::string>& names) {
    UrlParts parts = split(url);
    if (!parts.query) {
        return url;
    }
    std::string kept;
    for (const std::string& piece : pieces(*parts.query)) {
        const auto equals = piece.find('=');
        // A piece without "=" is kept even if its text equals one of the names.
        if (equals != std::string::npos &&
            std::find(names.begin(), names.end(), piece.substr(0, equals)) != names.end()) {
            continue;
        }
        if (!kept.empty()) {
            kept += '&';
        }
        kept += piece;
    }
    parts.query = std::move(kept);
    return join(parts);
}

}  // namespace tq
