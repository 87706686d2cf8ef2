/*
 * Wraps another TqWebServices: the calls for the verify manager, configuration check, download and
 * pages folder go on to it with their arguments unchanged, so its answers reach the caller's
 * callbacks directly. uiText alone is answered by this class.
 */
#pragma once

#include <memory>
#include <string>

#include "UI/Browser/TqWebServices.h"

class TqBuzManager;

// The web area's business seam as the windows use it: the business layer,
// and the texts a user sees through tq::uiText.
class TqWebPageServices final : public TqWebServices {
public:
    // `business` must not be null, as the calls use it without a check. Without an argument, each
    // object gets a TqWebBusinessServices of its own.
    explicit TqWebPageServices(
        std::shared_ptr<TqWebServices> business = std::make_shared<TqWebBusinessServices>())
        : business_(std::move(business)) {}

    std::shared_ptr<TqJsVerifyManager> jsVerifyManager(const std::string& domain) override {
        return business_->jsVerifyManager(domain);
    }
    void checkAPIConfig(const std::shared_ptr<LocalOrganization>& org,
                        const nlohmann::ordered_json& data, ConfigAnswer cb) override {
        business_->checkAPIConfig(org, data, std::move(cb));
    }
    void downloadResource(const std::string& resId, std::int32_t resType,
                          const std::shared_ptr<LocalOrganization>& org,
                          DownloadAnswer cb) override {
        business_->downloadResource(resId, resType, org, std::move(cb));
    }
    std::optional<std::filesystem::path> applicationPagesFolder() override {
        return business_->applicationPagesFolder();
    }
    std::string uiText(const char* key) override;

private:
    std::shared_ptr<TqWebServices> business_;
};
