/*
 * Serves article descriptions, pictures and pages from memory and builds the messages that link to
 * them. The descriptions are read once from the fixtures and keyed by name; web requests and
 * messages then look them up by that name. Server addresses are filled in at the time of each
 * fetch, so the stored descriptions keep their marks. Control requests set a fault mode and a
 * count, which later description fetches use up one by one.
 */
#include "TqDevArticles.h"

#include <algorithm>

#include "Platform/TqBase64.h"
#include "Platform/TqFileIO.h"
#include "TqDevFields.h"

namespace {

using json = nlohmann::ordered_json;

// Each prefix ends with a slash, so cutting it off a path leaves the bare name.
constexpr std::string_view kArticlesJson = "/articles/json/";
constexpr std::string_view kArticlesPic = "/articles/pic/";
constexpr std::string_view kArticlesPage = "/articles/page/";

// Two small pictures of our own: a cover and a chequered thumbnail.
constexpr const char* kArticleCoverPng =
    "iVBORw0KGgoAAAANSUhEUgAAAKAAAABICAIAAAD+"
    "ummVAAABN0lEQVR42u3RRVYQAABF0b8cQEJCQjokBcUg90CXlAomSEo3G2H818SIXTD4551zd3BVMGEEU+"
    "GkEUxFU0YwvZg2gql4xgimklkjmErnjGAqmzeC6eWCEUzli0YwVSwZwVT5xQimqmUjmF6tGMFUvWoEU82aEUy160Yw1X01"
    "gun1NyOY6r8bwdSwYQRT46YRTE0/jGBq/"
    "mkEU8svI5hafxvB1PbHCKb2v0YwdWwZwfRm2wimzn9GMHXtGMHUvWsEU8+eEUy9+0Yw9R0YwfT20Aim/"
    "v9GMA0cGcH07tgIpvcnRjANnhrB9OHMCKaP50YwfbowgunzpRFMQ1dGMA1fG8E0cmME0+"
    "itEUxjd0Ywjd8bwfT40IBgBBMMgkEwCAbBIBgEEwyCQTAIBsEgGAQTDIJBMAjGs3oCMTxW5myRde4AAAAASUVORK5CYII"
    "=";
constexpr const char* kArticleThumbPng =
    "iVBORw0KGgoAAAANSUhEUgAAACgAAAAoCAIAAAADnC86AAAARklEQVR42u3WsQ0AIAgEQEZ0EgdzMBsbR3ADCgzdJd8+"
    "Vz6x70ky1kzy0w0wGAwuw32n8y4YDAbXYSMBBoP9XEYCDAa3ww8H3ADke2RnuAAAAABJRU5ErkJggg==";

// Replaces every mark: "{server}/a {server}/b" with server "S" becomes "S/a S/b".
std::string withServer(std::string text, const std::string& server,
                       const std::string& mark = "{server}") {
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
        text.replace(at, mark.size(), server);
        // Going on behind the inserted text keeps the loop finite even if `server` itself contains
        // the mark.
        at += server.size();
    }
    return text;
}

}  // namespace

// A missing or unparsable fixtures file, or one without the section, gives an object with no
// articles. A section or entry of the wrong shape gives null with the reason in `error`, and
// nothing of what was read so far is kept.
std::unique_ptr<TqDevArticles> TqDevArticles::open(const std::filesystem::path& fixtures,
                                                   std::string& error) {
    auto made = std::make_unique<TqDevArticles>();
    const auto text = tq::readSmallFile(fixtures, 16 << 20);
    const json data = text ? json::parse(*text, nullptr, false) : json();
    const json section = data.is_object() ? data.value("articles", json::object()) : json::object();
    if (!section.is_object()) {
        error = "fixtures: \"articles\" is an object of descriptions by name";
        return nullptr;
    }
    for (const auto& [name, entry] : section.items()) {
        // An absent description reads as null here, which is not an array, so it is refused like
        // one of the wrong type.
        if (!entry.is_object() || !entry.value("description", json()).is_array()) {
            error = "fixtures: article \"" + name + "\" needs a \"description\" array";
            return nullptr;
        }
        Article article;
        article.contentType = entry.value("contentType", 2);
        article.text = entry.value("text", std::string());
        article.description = entry["description"];
        made->articles_.emplace(name, std::move(article));
    }
    return made;
}

// Searching backwards from position 0 can only match at the very start, which makes this a prefix
// test.
bool TqDevArticles::serves(const std::string& path) { return path.rfind("/articles/", 0) == 0; }

TqDevHttpResponse TqDevArticles::web(const TqDevHttpRequest& request, const std::string& server,
                                     const std::string& webServer) {
    if (request.method != "GET") {
        return tqDevHttpError(405, "GET only");
    }
    TqDevHttpResponse response;
    if (request.path.rfind(kArticlesJson, 0) == 0) {
        const auto found = articles_.find(request.path.substr(kArticlesJson.size()));
        if (found == articles_.end()) {
            return tqDevHttpError(404, "no such article");
        }
        // Reached only for a known name, so a 404 does not use up a fault. With a count of 2 the
        // next two fetches fail and the third is answered normally.
        if (faultCount_ > 0) {
            --faultCount_;
            if (faultMode_ == "status") {
                return tqDevHttpError(500, "a scripted fault");
            }
            // The other mode, "empty": the answer carries no text at all, which is not even valid
            // JSON.
            response.raw = std::string();
            response.contentType = "application/json";
            return response;
        }
        // The marks are replaced in the dumped text rather than in the tree, so they are found at
        // any depth of the description. The server address goes in first, then the web address.
        response.raw =
            withServer(withServer(found->second.description.dump(), server), webServer, "{web}");
        response.contentType = "application/json; charset=utf-8";
        return response;
    }
    if (request.path.rfind(kArticlesPic, 0) == 0) {
        const std::string name = request.path.substr(kArticlesPic.size());
        // Names beginning with "thumb" get the thumbnail and all others the cover, so no picture
        // name is unknown.
        const auto bytes =
            tq::base64Decode(name.rfind("thumb", 0) == 0 ? kArticleThumbPng : kArticleCoverPng);
        response.raw = bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
        response.contentType = "image/png";
        return response;
    }
    if (request.path.rfind(kArticlesPage, 0) == 0) {
        // The same page for every name; whether such an article exists is not checked.
        response.raw =
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>文章</title>"
            "</head><body><p>开发服务器的示例文章。</p></body></html>";
        response.contentType = "text/html; charset=utf-8";
        return response;
    }
    return tqDevHttpError(404,
                          "articles are served under /articles/json, /articles/pic and "
                          "/articles/page");
}

// For text "Hi" and name "a" the message is the base64 of "Hi ", the server address and
// "/articles/a".
std::optional<json> TqDevArticles::userMessage(const std::string& name, const std::string& server) {
    const auto found = articles_.find(name);
    if (found == articles_.end()) {
        return std::nullopt;
    }
    const std::string text = found->second.text + " " + server + "/articles/" + name;
    const tq::Bytes bytes(text.begin(), text.end());
    // The running number keeps the ids of repeated sends apart: "article-a-1", then "article-a-2"
    // for the next.
    return json{{"contentType", found->second.contentType},
                {"message", tq::base64Encode(bytes)},
                {"clientRecordId", "article-" + name + "-" + std::to_string(++sent_)}};
}

// Returns nothing when the path or method is none of those handled here, as opposed to an error
// answer for a request that is meant for articles but wrong.
std::optional<TqDevHttpResponse> TqDevArticles::control(const TqDevHttpRequest& request,
                                                        const std::vector<std::string>& parts,
                                                        const json& body) {
    if (parts.empty() || parts[0] != "articles") {
        return std::nullopt;
    }
    if (parts.size() == 1 && request.method == "GET") {
        json names = json::array();
        for (const auto& [name, article] : articles_) {
            names.push_back({{"name", name}, {"contentType", article.contentType}});
        }
        return TqDevHttpResponse{200, {{"articles", std::move(names)}}};
    }
    if (parts.size() == 2 && parts[1] == "faults") {
        if (request.method == "DELETE") {
            // The mode stays as it was, but without a count it has no effect.
            faultCount_ = 0;
            return TqDevHttpResponse{200, json::object()};
        }
        if (request.method != "POST") {
            return tqDevHttpError(405, "POST or DELETE");
        }
        TqDevFields fields(body);
        const std::string mode = fields.text("mode", true);
        const auto count = fields.integer("count", 1, 1000, 1);
        // Asked once after both fields were read, so a fault in either is reported here.
        if (!fields.ok()) {
            return fields.refusal();
        }
        if (mode != "status" && mode != "empty") {
            return tqDevRefusal("mode", "\"mode\" is \"status\" or \"empty\"");
        }
        // Stored only after all checks. A second POST replaces what is left of the first count and
        // does not add to it.
        faultMode_ = mode;
        faultCount_ = count;
        return TqDevHttpResponse{200, {{"mode", mode}, {"count", count}}};
    }
    return std::nullopt;
}
