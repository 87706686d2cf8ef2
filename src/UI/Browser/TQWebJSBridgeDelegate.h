#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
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

    // What a host may offer the page's actions; a host that does not
    // override one does not offer it, and nothing happens.
    using MenuListReply =
        std::function<void(std::optional<nlohmann::ordered_json> data, std::uint64_t code)>;
    virtual void loadingStart(bool) {}
    virtual void hideRightBarItem(bool) {}
    virtual void showMenuItems(const std::optional<nlohmann::ordered_json>&) {}
    virtual void shareMail(const std::optional<nlohmann::ordered_json>&) {}
    virtual void createMenu(const std::optional<nlohmann::ordered_json>&) {}
    // Answers through `reply` whenever the host decides (or never).
    virtual void registerMenuList(const std::optional<nlohmann::ordered_json>&, MenuListReply) {}
};
