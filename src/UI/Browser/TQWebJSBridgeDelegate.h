#pragma once

#include <memory>
#include <string>

class LocalOrganization;

// The page host of a page bridge (the web view controller): what the
// bridge asks of the page it serves. Main thread only.
class TQWebJSBridgeDelegate {
public:
    virtual ~TQWebJSBridgeDelegate() = default;

    // The organisation account the page works for; null when none.
    virtual std::shared_ptr<LocalOrganization> getSvrOrg() = 0;
    // The URL the host was last asked to load.
    virtual std::string getLoadUrl() = 0;
    // The URL of the page's main frame now.
    virtual std::string getCurrentUrl() = 0;
};
