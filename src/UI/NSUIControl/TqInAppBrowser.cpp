#include "UI/NSUIControl/TqInAppBrowser.h"

#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/URLHelper.h"
#include "TqProtocol/Util/URLQueryParser.h"

namespace {

std::shared_ptr<TqInAppBrowser>& sharedBrowser() {
    static std::shared_ptr<TqInAppBrowser> browser = std::make_shared<TqSystemBrowserStandIn>();
    return browser;
}

}  // namespace

TqInAppBrowser::~TqInAppBrowser() = default;

TqInAppBrowser& TqInAppBrowser::shared() { return *sharedBrowser(); }

std::shared_ptr<TqInAppBrowser> TqInAppBrowser::install(std::shared_ptr<TqInAppBrowser> browser) {
    auto previous = std::move(sharedBrowser());
    sharedBrowser() = browser ? std::move(browser) : std::make_shared<TqSystemBrowserStandIn>();
    return previous;
}

bool TqSystemBrowserStandIn::showBrowserWindow(
    const std::shared_ptr<LocalOrganization>& /*org*/, const std::string& url, std::int32_t source,
    const std::optional<TqModelUserMessage>& /*message*/) {
    // The session must not leave the application through another program.
    const std::string unsigned_ =
        tq::deleteQuerys(url, {"sessionId", "timestamp", "nonce", "signature"});
    if (!tq::isWebLink(unsigned_)) {
        TQLOG_WARN("no in-app browser yet; a link of source %d that is no web link is not opened",
                   source);
        return false;
    }
    const std::string host = URLHelper::hostOfUrl(unsigned_).value_or("");
    TQLOG_WARN("no in-app browser yet; link of source %d to %s handed to the system browser",
               source, host.c_str());
    CoreUtils::openLinkString(unsigned_);
    return false;
}

namespace tq {

bool isWebLink(const std::string& url) {
    const auto origin = URLHelper::originOfUrl(url);
    return origin && (origin->scheme == "http" || origin->scheme == "https") &&
           !origin->host.empty();
}

}  // namespace tq
