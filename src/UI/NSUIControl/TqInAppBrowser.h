#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Platform/TqExport.h"

class LocalOrganization;
class TqModelUserMessage;

// The in-app browser window as the kit's link opening sees it: shows an
// address for an organisation. The browser window itself, with the page
// engine, lives in a module beside the program, which installs it here
// when TqBrowserModuleLoader (the process's browser until then) loads it.
// Main thread only.
class TQ_PROGRAM_EXPORT TqInAppBrowser {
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
    // Replaces the shared browser (null: a new TqBrowserModuleLoader);
    // answers the one it replaced.
    static std::shared_ptr<TqInAppBrowser> install(std::shared_ptr<TqInAppBrowser> browser);
};

// The process's browser until the browser module is loaded: loads it at
// the first address shown (the page engine costs a start that shows no
// page), and hands the address to the browser the module installs. When
// the module is missing or does not load, that is logged once and
// remembered: from then on web addresses (http and https), without their
// session signature, go to the system browser; anything else, and an
// empty address, opens nothing. Nothing then shows in the application: it
// answers false.
class TqBrowserModuleLoader final : public TqInAppBrowser {
public:
    // `module`: the module's file; empty: the one beside the program, else
    // the one the build made.
    explicit TqBrowserModuleLoader(std::filesystem::path module = {});

    bool showBrowserWindow(const std::shared_ptr<LocalOrganization>& org, const std::string& url,
                           std::int32_t source,
                           const std::optional<TqModelUserMessage>& message) override;

    // Whether the module failed to load (links go to the system browser).
    bool failed() const { return failed_; }

private:
    bool loadModule();

    std::filesystem::path module_;
    bool failed_ = false;
};

namespace tq {

// True for an http or https address with a host: what may go to the
// system browser.
TQ_PROGRAM_EXPORT bool isWebLink(const std::string& url);

}  // namespace tq
