/*
 * Connects the web pages' bridge to the business layer. Trusted-page holders come from
 * TqDataManager, while configuration checks and downloads first resolve a TqBuzManager, either the
 * one given at construction or the process's shared one, and answer with a network error when
 * something they need is absent. The base class supplies fallbacks: a download that fails at once
 * and the application's resources directory as the folder of its own pages.
 */
#include "UI/Browser/TqWebServices.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqDataManager.h"
#include "Business/Organization/TqJsVerifyManager.h"
#include "Business/Resource/TqResourceBus.h"
#include "Business/TqBuzManager.h"
#include "Platform/TqMainBundle.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Util/TqQueue.h"

std::shared_ptr<TqJsVerifyManager> TqWebBusinessServices::jsVerifyManager(
    const std::string& domain) {
    return TqDataManager::instance().getJsVerifyManager(domain);
}

void TqWebBusinessServices::checkAPIConfig(const std::shared_ptr<LocalOrganization>& org,
                                           const nlohmann::ordered_json& data, ConfigAnswer cb) {
    // The early failure and the holder's reply both go through this wrapper, so cb reaches the
    // main queue on either path; an empty cb is dropped.
    auto answer = [cb = std::move(cb)](std::int32_t code, std::optional<std::string> desc) {
        if (cb) {
            TqQueue::dispatchOnMainQueue([cb, code, desc = std::move(desc)] { cb(code, desc); });
        }
    };
    // When a manager was given and has since gone, lock() yields null and the check fails; it does
    // not fall back to the shared manager.
    const std::shared_ptr<TqBuzManager> business =
        own_ ? business_.lock() : TqBuzManager::share().shared_from_this();
    auto holder = org ? jsVerifyManager(org->domain()) : nullptr;
    if (!business || !holder) {
        answer(tq::kStateNetworkError, std::string(tq::kStateNetworkErrorText));
        return;
    }
    holder->checkAPIConfig(
        *business, org->organization(), data,
        [answer](std::int32_t code, std::optional<std::string> desc,
                 std::shared_ptr<const nlohmann::ordered_json>) { answer(code, std::move(desc)); });
}

void TqWebServices::downloadResource(const std::string&, std::int32_t,
                                     const std::shared_ptr<LocalOrganization>&, DownloadAnswer cb) {
    if (cb) {
        cb(tq::kStateNetworkError, std::nullopt);
    }
}

std::optional<std::filesystem::path> TqWebServices::applicationPagesFolder() {
    return TqMainBundle::resourcesDirectory();
}

void TqWebBusinessServices::downloadResource(const std::string& resId, std::int32_t resType,
                                             const std::shared_ptr<LocalOrganization>& org,
                                             DownloadAnswer cb) {
    const std::shared_ptr<TqBuzManager> business =
        own_ ? business_.lock() : TqBuzManager::share().shared_from_this();
    // This failure is answered inside the call, so cb may run before downloadResource returns.
    if (!business || !org) {
        if (cb) {
            cb(tq::kStateNetworkError, std::nullopt);
        }
        return;
    }
    business->resourceBuz().downloadResource(
        resId, resType, std::nullopt, org,
        [cb = std::move(cb)](std::int32_t code, std::optional<std::string>,
                             std::optional<TqModelResourceInfo> info) {
            if (!cb) {
                return;
            }
            // Code 0 without an info still reaches cb as 0 with no path, so a caller has to test
            // the path as well as the code.
            std::optional<std::string> path;
            if (code == 0 && info) {
                path = info->localPath;
            }
            cb(code, std::move(path));
        });
}
