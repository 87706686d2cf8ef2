#include "UI/Browser/TqWebServices.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqDataManager.h"
#include "Business/Organization/TqJsVerifyManager.h"
#include "Business/TqBuzManager.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Util/TqQueue.h"

std::shared_ptr<TqJsVerifyManager> TqWebBusinessServices::jsVerifyManager(
    const std::string& domain) {
    return TqDataManager::instance().getJsVerifyManager(domain);
}

void TqWebBusinessServices::checkAPIConfig(const std::shared_ptr<LocalOrganization>& org,
                                           const nlohmann::ordered_json& data, ConfigAnswer cb) {
    auto answer = [cb = std::move(cb)](std::int32_t code, std::optional<std::string> desc) {
        if (cb) {
            TqQueue::dispatchOnMainQueue([cb, code, desc = std::move(desc)] { cb(code, desc); });
        }
    };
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
