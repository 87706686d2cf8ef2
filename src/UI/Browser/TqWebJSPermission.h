#pragma once

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TqProtocol/Util/URLHelper.h"
#include "UI/Browser/TqWebBridgeCore.h"

class TQWebJSBridgeDelegate;
class TqJsVerifyManager;
class TqWebServices;

// Which native actions a web page may call, decided per batch from one of
// two lists:
// - the page list: the "jsApiList" a page sent with its own "config" call,
//   once the organisation's open-API server accepted it, kept under the
//   page key of the page that sent it and counting for that page alone;
// - else the organisation's trusted pages (TqJsVerifyManager, filled by the
//   synchronisation): the entry whose URL has the page's origin (scheme,
//   host and port) supplies the list.
// An entry allows exactly the action it names; "allJsApi" allows every
// action. Without a trusted list (none yet, or empty) or without a
// matching entry only "config" passes. Replies from the page are not
// filtered. Main thread only; the page bridge owns one and answers its
// core's question through it. Made by create() and held in a shared
// pointer, so that a late server answer finds it gone.
class TqWebJSPermission : public std::enable_shared_from_this<TqWebJSPermission> {
public:
    using Json = nlohmann::ordered_json;

    static constexpr const char* kAllJsApi = "allJsApi";
    static constexpr const char* kConfig = "config";

    static std::shared_ptr<TqWebJSPermission> create(std::shared_ptr<TqWebServices> services);
    TqWebJSPermission(const TqWebJSPermission&) = delete;
    TqWebJSPermission& operator=(const TqWebJSPermission&) = delete;

    // The page host, not owned; cleared by the owner before it goes.
    void setDelegate(TQWebJSBridgeDelegate* host) { host_ = host; }

    // The page key of the page shown now: the lower-case hexadecimal MD5 of
    // the main frame's URL without its fragment, worked out again whenever
    // that URL changed; "" while there is none.
    std::string hashUrl();
    // The same for a given URL.
    static std::string hashOfUrl(std::string_view url);
    // The first "http://host" or "https://host" (letters, digits, "-", "."
    // and "_") that a "/" follows, ignoring case; the text unchanged when
    // there is none.
    static std::string getTLDFromUrl(std::string_view url);

    // Keeps the "jsApiList" of a page's accepted config data as the list of
    // the page `pageKey`; data without such a list keeps what was there.
    void updateAuthData(const Json& configData, const std::string& pageKey);
    // Whether the page shown now has the origin of one of its organisation's
    // trusted pages.
    bool isTrustedPage();
    // The handler names among `batch` that the page may not call.
    TqWebJSRefusals tqJSMessageCantFlushed(const std::vector<TqWebJSMessage>& batch);
    // The action "config": the organisation's open-API server checks the
    // page's data; accepted (errcode 0), the page list is kept for the page
    // that asked and the page hears its own data back with "success",
    // otherwise with "fail".
    void checkAPIConfig(const std::optional<Json>& data, TqWebBridgeCore::Reply reply);

    const std::map<std::string, std::vector<std::string>>& jsApiDict() const { return jsApiDict_; }

private:
    explicit TqWebJSPermission(std::shared_ptr<TqWebServices> services);

    // The action list of the trusted entry with the page's origin; none
    // when there is no trusted list or no such entry.
    const std::vector<std::string>* trustedListFor(const TqJsVerifyManager* holder,
                                                   const std::string& currentUrl);
    const std::optional<TqUrlOrigin>& originOfKey(const std::string& key);

    std::shared_ptr<TqWebServices> services_;
    TQWebJSBridgeDelegate* host_ = nullptr;
    std::map<std::string, std::vector<std::string>> jsApiDict_;
    // The page key and the URL it was made from.
    std::string urlHash_;
    std::string hashedUrl_;
    // The origins of the trusted pages' URLs, parsed once each.
    std::map<std::string, std::optional<TqUrlOrigin>> keyOrigins_;
};
