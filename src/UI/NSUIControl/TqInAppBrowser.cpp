#include "UI/NSUIControl/TqInAppBrowser.h"

#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/URLHelper.h"

namespace {

// No browser installed: the link is logged (its source, not the signed
// address) and dropped.
class TqInAppBrowserMissing final : public TqInAppBrowser {
public:
    bool showBrowserWindow(const std::shared_ptr<LocalOrganization>& /*org*/,
                           const std::string& /*url*/, std::int32_t source,
                           const std::optional<TqModelUserMessage>& /*message*/) override {
        TQLOG_WARN("no in-app browser installed; a link of source %d is not opened", source);
        return false;
    }
};

std::shared_ptr<TqInAppBrowser>& sharedBrowser() {
    static std::shared_ptr<TqInAppBrowser> browser = std::make_shared<TqInAppBrowserMissing>();
    return browser;
}

}  // namespace

TqInAppBrowser::~TqInAppBrowser() = default;

TqInAppBrowser& TqInAppBrowser::shared() { return *sharedBrowser(); }

std::shared_ptr<TqInAppBrowser> TqInAppBrowser::install(std::shared_ptr<TqInAppBrowser> browser) {
    auto previous = std::move(sharedBrowser());
    sharedBrowser() = browser ? std::move(browser) : std::make_shared<TqInAppBrowserMissing>();
    return previous;
}

namespace tq {

bool isWebLink(const std::string& url) {
    const auto origin = URLHelper::originOfUrl(url);
    return origin && (origin->scheme == "http" || origin->scheme == "https") &&
           !origin->host.empty();
}

}  // namespace tq
