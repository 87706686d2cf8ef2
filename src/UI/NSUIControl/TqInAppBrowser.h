#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class LocalOrganization;
class TqModelUserMessage;

// The in-app browser window as the kit's link opening sees it: shows an
// address for an organisation. The browser window itself belongs to the
// web area of the application, which installs itself here; until then the
// process has TqSystemBrowserStandIn. Main thread only.
class TqInAppBrowser {
public:
    virtual ~TqInAppBrowser();

    // Shows `url` for `org`. The source number (0 account pages, 1 links of
    // rich-media and mail messages, 2 activities) and the message decide
    // what the browser offers around the page. True when the page shows in
    // the application; false when it went elsewhere or was refused.
    virtual bool showBrowserWindow(const std::shared_ptr<LocalOrganization>& org,
                                   const std::string& url, std::int32_t source,
                                   const std::optional<TqModelUserMessage>& message) = 0;

    static TqInAppBrowser& shared();
    // Replaces the shared browser; answers the one it replaced.
    static std::shared_ptr<TqInAppBrowser> install(std::shared_ptr<TqInAppBrowser> browser);
};

// Stands in for the in-app browser while it does not exist: hands the
// address, without any session signature, to the system browser (http and
// https only; anything else is refused) and logs that the in-app browser
// is missing. An empty address opens nothing. Nothing shows in the
// application: it answers false.
class TqSystemBrowserStandIn final : public TqInAppBrowser {
public:
    bool showBrowserWindow(const std::shared_ptr<LocalOrganization>& org, const std::string& url,
                           std::int32_t source,
                           const std::optional<TqModelUserMessage>& message) override;
};

namespace tq {

// True for an http or https address with a host: what may go to the
// system browser.
bool isWebLink(const std::string& url);

}  // namespace tq
