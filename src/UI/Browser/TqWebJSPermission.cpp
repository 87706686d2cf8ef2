/*
 * Decides which native handlers a page may call. A list that the page obtained through "config" is
 * kept under the MD5 of its address without the fragment and comes first; without one, the
 * organization's verify list for the page's origin decides. checkAPIConfig asks the server and,
 * once it accepts, updateAuthData stores the list that the next tqJSMessageCantFlushed reads. The
 * page's address and organization are read from the host at each call, so an answer follows the
 * page shown at that moment.
 */
#include "UI/Browser/TqWebJSPermission.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqJsVerifyManager.h"
#include "TqProtocol/Util/MD5Addition.h"
#include "TqProtocol/Util/QrLog.h"
#include "UI/Browser/TQWebJSBridgeDelegate.h"
#include "UI/Browser/TqWebServices.h"

namespace {

// Trusted lists are small; a cache that grows past this is started again.
constexpr std::size_t kMaxCachedOrigins = 4096;

std::string_view withoutFragment(std::string_view url) { return url.substr(0, url.find('#')); }

// An entry allows exactly the action it names; "allJsApi" every action.
bool listAllows(const std::vector<std::string>& list, const std::string& action) {
    return std::any_of(list.begin(), list.end(), [&action](const std::string& entry) {
        return entry == action || entry == TqWebJSPermission::kAllJsApi;
    });
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               // The casts matter: tolower is undefined for a negative char, which bytes outside
               // ASCII can be.
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

bool isHostCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

}  // namespace

std::shared_ptr<TqWebJSPermission> TqWebJSPermission::create(
    std::shared_ptr<TqWebServices> services) {
    // The object has to live in a shared pointer: checkAPIConfig takes a weak pointer to itself,
    // and without an owner a late answer would find nothing to update.
    return std::shared_ptr<TqWebJSPermission>(new TqWebJSPermission(std::move(services)));
}

TqWebJSPermission::TqWebJSPermission(std::shared_ptr<TqWebServices> services)
    : services_(std::move(services)) {}

// --- Page key and origins ---------------------------------------------------

std::string TqWebJSPermission::hashOfUrl(std::string_view url) {
    const std::string_view page = withoutFragment(url);
    return page.empty() ? std::string() : tq::MD5(page);
}

std::string TqWebJSPermission::hashUrl() {
    const std::string url = host_ ? host_->getCurrentUrl() : std::string();
    const std::string_view page = withoutFragment(url);
    // An empty key means "no page": callers neither look up nor store a list under it.
    if (page.empty()) {
        return {};
    }
    // The digest is computed again only when the address without its fragment changes. Both
    // members must be set together, or a later call would return another page's key.
    if (page != hashedUrl_) {
        hashedUrl_ = std::string(page);
        urlHash_ = tq::MD5(page);
    }
    return urlHash_;
}

std::string TqWebJSPermission::getTLDFromUrl(std::string_view url) {
    // The leftmost match of "(http|https)://[a-zA-Z0-9-._]+(?=/)".
    for (std::size_t at = 0; at < url.size(); ++at) {
        for (const std::string_view scheme : {"http://", "https://"}) {
            if (!startsWithIgnoringCase(url.substr(at), scheme)) {
                continue;
            }
            std::size_t end = at + scheme.size();
            while (end < url.size() && isHostCharacter(url[end])) {
                ++end;
            }
            if (end > at + scheme.size() && end < url.size() && url[end] == '/') {
                return std::string(url.substr(at, end - at));
            }
        }
    }
    return std::string(url);
}

const std::optional<TqUrlOrigin>& TqWebJSPermission::originOfKey(const std::string& key) {
    // A key without a valid origin is cached as well, so it is not parsed again. The returned
    // reference can be lost when a later call clears the cache, so use it before asking for the
    // next key.
    if (const auto found = keyOrigins_.find(key); found != keyOrigins_.end()) {
        return found->second;
    }
    if (keyOrigins_.size() >= kMaxCachedOrigins) {
        keyOrigins_.clear();
    }
    return keyOrigins_.emplace(key, URLHelper::originOfUrl(key)).first->second;
}

// Null means that no entry has the page's origin; an entry with an empty list still gives a
// pointer, so isTrustedPage is true although the list allows nothing. The result points into an
// entry of the holder, which callers keep alive while they read it. With several matching entries
// the first one decides.
const std::vector<std::string>* TqWebJSPermission::trustedListFor(const TqJsVerifyManager* holder,
                                                                  const std::string& currentUrl) {
    if (holder == nullptr || holder->jsVerifyInfo().empty()) {
        return nullptr;
    }
    const auto current = URLHelper::originOfUrl(currentUrl);
    if (!current) {
        return nullptr;
    }
    for (const auto& [key, entry] : holder->jsVerifyInfo()) {
        const auto& origin = originOfKey(key);
        if (origin && *origin == *current) {
            return &entry.jsApiList;
        }
    }
    return nullptr;
}

// --- The filter -------------------------------------------------------------

bool TqWebJSPermission::isTrustedPage() {
    if (host_ == nullptr) {
        return false;
    }
    const auto org = host_ ? host_->getSvrOrg() : nullptr;
    const auto holder = org && services_ ? services_->jsVerifyManager(org->domain()) : nullptr;
    return trustedListFor(holder.get(), host_->getCurrentUrl()) != nullptr;
}

TqWebJSRefusals TqWebJSPermission::tqJSMessageCantFlushed(
    const std::vector<TqWebJSMessage>& batch) {
    TqWebJSRefusals refusals;
    const std::string key = hashUrl();
    const auto page = key.empty() ? jsApiDict_.end() : jsApiDict_.find(key);
    // Once a page has its own list, that list alone decides and the organization's entries are not
    // consulted, even if they would allow more.
    if (page != jsApiDict_.end()) {
        for (const auto& message : batch) {
            // Only calls with a handler name are checked; replies and messages for the default
            // handler pass.
            if (message.handlerName && !message.responseId &&
                !listAllows(page->second, *message.handlerName)) {
                refusals.insert(*message.handlerName);
            }
        }
        return refusals;
    }
    const auto org = host_ ? host_->getSvrOrg() : nullptr;
    const auto holder = org && services_ ? services_->jsVerifyManager(org->domain()) : nullptr;
    const std::vector<std::string>* trusted =
        trustedListFor(holder.get(), host_ ? host_->getCurrentUrl() : std::string());
    for (const auto& message : batch) {
        // "config" must pass here, since it is the call by which a page without a list gets one.
        if (!message.handlerName || message.responseId || *message.handlerName == kConfig) {
            continue;
        }
        // Without a matching entry every other named call is refused: a batch of "config", "scan"
        // and "scan" gives the single refusal "scan", because refusals are a set of names.
        if (trusted == nullptr || !listAllows(*trusted, *message.handlerName)) {
            refusals.insert(*message.handlerName);
        }
    }
    return refusals;
}

// --- "config" ---------------------------------------------------------------

void TqWebJSPermission::updateAuthData(const Json& configData, const std::string& pageKey) {
    const auto list = configData.is_object() ? configData.find("jsApiList") : configData.end();
    // Malformed data returns before anything is written, so a list stored earlier stays in force.
    if (pageKey.empty() || !configData.is_object() || list == configData.end() ||
        !list->is_array()) {
        return;
    }
    std::vector<std::string> actions;
    actions.reserve(list->size());
    for (const auto& name : *list) {
        if (name.is_string()) {
            actions.push_back(name.get<std::string>());
        }
    }
    // Replaces the earlier list instead of adding to it. An array without any text stores an empty
    // list, which then refuses every named call of that page.
    jsApiDict_[pageKey] = std::move(actions);
}

void TqWebJSPermission::checkAPIConfig(const std::optional<Json>& data,
                                       TqWebBridgeCore::Reply reply) {
    // The list is kept for the page that asked, whatever the main frame
    // shows by the time the server answers.
    const std::string key = hashUrl();
    const auto org = host_ ? host_->getSvrOrg() : nullptr;
    // An organization can only come from a host, so past this point `host_` is known to be set and
    // is used below without a check.
    if (!org || !services_) {
        TQLOG_ERROR("TQWebJSBridge svrOrg null");
        if (reply) {
            reply(data, TqWebJSMessage::kFail);
        }
        return;
    }
    // The open-API server judges the page by the address it is given: that
    // is the page on screen, never one the page names for itself, so that a
    // foreign page cannot borrow a trusted page's configuration.
    Json asked = data.value_or(Json::object());
    if (asked.is_object()) {
        asked["url"] = std::string(withoutFragment(host_->getCurrentUrl()));
    }
    // The answer may arrive after this object is gone: the weak pointer then skips the update, but
    // the page still gets its reply. That reply carries the page's own `data`, not the copy with
    // the address put in.
    services_->checkAPIConfig(
        org, asked,
        [weak = weak_from_this(), key, data, reply = std::move(reply)](
            std::int32_t errcode, std::optional<std::string> errmsg) {
            // A zero error code is not enough: without a page key the list could not be stored, so
            // the page is told "fail".
            const bool accepted = errcode == 0 && !key.empty();
            if (!accepted) {
                TQLOG_INFO("config refused:%d, %s", errcode, errmsg.value_or("").c_str());
            } else if (auto self = weak.lock(); self && data) {
                // Stored before the reply is made, so that a page which reacts to "success" with a
                // call already finds its list in place.
                self->updateAuthData(*data, key);
            }
            if (reply) {
                reply(data, accepted ? TqWebJSMessage::kSuccess : TqWebJSMessage::kFail);
            }
        });
}
