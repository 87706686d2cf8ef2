/*
 * Builds the HTTP request values for two kinds of POST, JSON and file upload; nothing is sent
 * here. Body parts are gathered as raw bytes through appendText. For an upload the body is made
 * first, because the headers state its boundary and its size.
 */
#include <nlohmann/json.hpp>

#include "TqLogger/TqLoggerUtils.h"

namespace {

void appendText(tq::Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

// The body and the Content-Type header must carry the same text, or the receiver cannot find the
// parts.
constexpr const char* kBoundary = "0xKhTmLbOuNdArY";

}  // namespace

std::optional<TqLoggerRequest> TqLoggerUtils::jsonPostRequestWithURL(
    const std::optional<std::string>& url, const nlohmann::json& parameters) {
    // An absent URL gives no request, while an empty string passes.
    if (!url) {
        return std::nullopt;
    }
    TqLoggerRequest request;
    request.url = *url;
    request.method = "POST";
    request.headers.emplace_back("Content-Type", "application/json");
    // dump() throws on strings that are not UTF-8.
    appendText(request.body, parameters.dump());
    return request;
}

tq::Bytes TqLoggerUtils::bodyDataWithPostData(const tq::Bytes& data, const std::string& boundary,
                                              const std::string& key, const std::string& filename) {
    tq::Bytes body;
    appendText(body, "--" + boundary + "\r\n");
    appendText(body, "Content-Disposition: form-data; name=\"" + key + "\"; filename=\"" +
                         filename + "\"\r\n");
    appendText(body, "Content-Type: txt\r\n\r\n");
    body.insert(body.end(), data.begin(), data.end());
    // The leading line break belongs to the closing delimiter, not to the data; the two dashes at
    // the end mark the last part.
    appendText(body, "\r\n--" + boundary + "--\r\n");
    return body;
}

TqLoggerRequest TqLoggerUtils::formDataPostRequestWithURL(const std::string& url,
                                                          const tq::Bytes& data,
                                                          const std::string& key,
                                                          const std::string& filename,
                                                          bool /*compress*/) {
    TqLoggerRequest request;
    request.url = url;
    request.method = "POST";
    request.body = bodyDataWithPostData(data, kBoundary, key, filename);
    request.headers.emplace_back("Content-Disposition",
                                 "name = \"" + key + "\"; filename = \"" + filename + "\"");
    request.headers.emplace_back("Content-Type",
                                 std::string("multipart/form-data; boundary=") + kBoundary);
    request.headers.emplace_back("Content-Length", std::to_string(request.body.size()));
    request.handleCookies = false;
    return request;
}
