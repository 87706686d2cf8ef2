#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

class LocalOrganization;
class TqBuzManager;
class TqJsVerifyManager;

// Everything the web pages' bridge asks of the business layer, in one seam
// that tests replace with a recording fake. Main thread; answers come on
// the main thread, once.
class TqWebServices {
public:
    // The end of a page's configuration check: 0 when the server accepted
    // it; else the server's errcode and errmsg, or a failure's code and
    // description (TqJsVerifyManager::checkAPIConfig).
    using ConfigAnswer =
        std::function<void(std::int32_t errcode, std::optional<std::string> errmsg)>;

    virtual ~TqWebServices() = default;

    // The holder of the organisation's trusted pages; null for none.
    virtual std::shared_ptr<TqJsVerifyManager> jsVerifyManager(const std::string& domain) = 0;
    // Asks the organisation's open-API server whether the page's "config"
    // data holds.
    virtual void checkAPIConfig(const std::shared_ptr<LocalOrganization>& org,
                                const nlohmann::ordered_json& data, ConfigAnswer cb) = 0;

    // The end of a resource download: 0 and the local file's path, or the
    // failure's code and no path.
    using DownloadAnswer =
        std::function<void(std::int32_t code, std::optional<std::string> localPath)>;
    // Downloads a resource of the organisation (TqResourceBus::downloadResource
    // with no target path). Here: answers "no route" at once.
    virtual void downloadResource(const std::string& resId, std::int32_t resType,
                                  const std::shared_ptr<LocalOrganization>& org, DownloadAnswer cb);
    // The folder of the application's own pages; pages loaded from files in
    // it are the application's. Here: the application's resources.
    virtual std::optional<std::filesystem::path> applicationPagesFolder();
    // A text a user sees, translated where a translation is installed.
    // Here: the key itself (the windows' side answers through tq::uiText).
    virtual std::string uiText(const char* key) { return key; }
};

// The seam over the process's business manager and data manager.
class TqWebBusinessServices final : public TqWebServices {
public:
    // Over the process's manager (TqBuzManager::share()).
    TqWebBusinessServices() = default;
    // Over the given manager (a test's), held weakly.
    explicit TqWebBusinessServices(std::weak_ptr<TqBuzManager> business)
        : business_(std::move(business)), own_(true) {}

    std::shared_ptr<TqJsVerifyManager> jsVerifyManager(const std::string& domain) override;
    void checkAPIConfig(const std::shared_ptr<LocalOrganization>& org,
                        const nlohmann::ordered_json& data, ConfigAnswer cb) override;
    void downloadResource(const std::string& resId, std::int32_t resType,
                          const std::shared_ptr<LocalOrganization>& org,
                          DownloadAnswer cb) override;

private:
    std::weak_ptr<TqBuzManager> business_;
    bool own_ = false;
};
