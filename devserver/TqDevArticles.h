#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "TqDevHttp.h"

// The descriptions behind article (content type 2) and mail (5) messages,
// served by the resource server, one of the organisations' own HTTPS
// servers, as a message's link leads the client there:
//   GET /articles/json/<name>   the description, a JSON array
//   GET /articles/pic/<name>    a picture of a description (PNG)
//   GET /articles/page/<name>   the page an article's link opens
// Every "{server}" in a description or a message text stands for the
// resource server's address, every "{web}" in a description for the
// organisations' web server (the control API's address, where the demo web
// application's pages are). Descriptions come from the fixtures'
// "articles" section; nothing is signed (the client fetches them plain).
// State queue only.
class TqDevArticles {
public:
    using json = nlohmann::ordered_json;

    struct Article {
        std::int32_t contentType = 2;
        std::string text;  // the message's text before its link
        json description = json::array();
    };

    static std::unique_ptr<TqDevArticles> open(const std::filesystem::path& fixtures,
                                               std::string& error);

    static bool serves(const std::string& path);
    TqDevHttpResponse web(const TqDevHttpRequest& request, const std::string& server,
                          const std::string& webServer);

    // The client's form of a message that carries the description `name`
    // (its text ends with the link); nothing for an unknown name.
    std::optional<json> userMessage(const std::string& name, const std::string& server);

    // POST /articles/faults {"mode": "status" | "empty", "count"}: the next
    // `count` description fetches fail (500) or answer 200 without text;
    // DELETE /articles/faults drops them. GET /articles: the names.
    std::optional<TqDevHttpResponse> control(const TqDevHttpRequest& request,
                                             const std::vector<std::string>& parts,
                                             const json& body);

private:
    std::map<std::string, Article> articles_;
    std::string faultMode_;
    std::int64_t faultCount_ = 0;
    std::int64_t sent_ = 0;
};
