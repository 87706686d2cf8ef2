/*
 * Keeps an organisation's trusted pages and workbench applications and talks to its open-API
 * server about both. A list request runs on the service queue, goes out signed through the
 * resource bus, and its answer is handed to a synchronisation task instead of being stored here. A
 * page check takes a shorter path: the page's data become a query, the query an https URL, and the
 * answer is reduced to a code, a text and the whole object for the caller. The callbacks of both
 * requests hold copies and not this object, so they don't depend on its life.
 */
#include "Business/Organization/TqJsVerifyManager.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "Business/ClientServerSyncTask.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/Resource/TqResourceBus.h"
#include "Business/TqBuzManager.h"
#include "TqProtocol/Base/TqOrgServerInfo.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqQueue.h"
#include "TqProtocol/Util/URLHelper.h"

namespace {

using ConfigJson = nlohmann::ordered_json;

constexpr const char* kCheckAPIConfigPath = "/jsv/checkAPIConfig";
constexpr const char* kWorkBenchAppListPath = "/lop-client/workbenchAppList?";
constexpr const char* kWorkDocumentPath = "knowledge_base";

// One value of the page's config data as a query value: texts as they are,
// a list as its elements joined by "," (so "jsApiList" reads as the names
// the server expects), anything else as its JSON text.
std::string configQueryText(const ConfigJson& value) {
    const auto text = [](const ConfigJson& item) {
        // Compact JSON on one line; the replace handler puts a substitute character for broken
        // UTF-8 inside a nested value, where dump would otherwise throw.
        return item.is_string() ? item.get<std::string>()
                                : item.dump(-1, ' ', false, ConfigJson::error_handler_t::replace);
    };
    // A lone value skips the joining: true becomes "true" and null becomes "null".
    if (!value.is_array()) {
        return text(value);
    }
    std::string joined;
    // A flag instead of a test for an empty `joined`, so that an empty first element keeps its
    // comma: ["", "a"] gives ",a". An empty list gives an empty text.
    bool first = true;
    for (const auto& item : value) {
        if (!first) {
            joined += ',';
        }
        first = false;
        joined += text(item);
    }
    return joined;
}

// An address from which no origin can be read counts as not https.
bool isHttpsOpenApi(const std::string& url) {
    const auto origin = URLHelper::originOfUrl(url);
    return origin && origin->scheme == "https";
}

}  // namespace

void TqJsVerifyManager::dropLists() {
    // Goes through the virtual setters, so a subclass that overrides them also sees the lists
    // emptied.
    setJsVerifyInfo({});
    setWorkBenchAppList({});
}

bool TqJsVerifyManager::isWorkDocumentExit() const {
    return workBenchAppList_.count(kWorkDocumentPath) != 0;
}

void TqJsVerifyManager::queryWorkBenchAppList(TqBuzManager& business) {
    // The domain is copied, but `business` is held by reference and has to outlive the queued work
    // and its answer.
    TqQueue::dispatchOnServiceQueue([&business, domain = domain_] {
        auto account = business.organizationMgr().getLocalOrganizaton(domain);
        auto record = account ? account->organization() : nullptr;
        const auto info = record ? record->info() : nullptr;
        // The conditional yields a temporary optional, whose life the reference extends to the end
        // of the lambda; a missing account, record or info all end as "no address".
        const auto& base = info ? info->serverAttr.publicPlatformBaseUrl : std::nullopt;
        if (!base || base->empty()) {
            TQLOG_ERROR("queryWorkBenchAppList:%s, no open-API address", domain.c_str());
            return;
        }
        TqQueryParams params;
        const auto url = URLHelper::TuqoraSecureUrl(params, *base + kWorkBenchAppListPath,
                                                    record->urlSigningInfo());
        if (!url) {
            return;
        }
        business.resourceBuz().responseFromUrl(
            *url, account,
            [account](std::int32_t code, std::optional<std::string> desc,
                      std::shared_ptr<const ConfigJson> object) {
                // No return here: the object goes on to the task whatever the code. `account`
                // needs no null check, since without one the address was empty and the work ended
                // above.
                if (code != tq::kStateSuccess) {
                    TQLOG_WARN("queryWorkBenchAppList:%s failed:%d, %s", account->domain().c_str(),
                               code, desc.value_or("").c_str());
                }
                auto task = std::make_shared<ClientServerSyncTask>();
                task->setLocalOrg(account);
                task->onSyncWorkBenchList(std::move(object));
            });
    });
}

std::optional<std::string> TqJsVerifyManager::checkAPIConfigUrl(const TqOrganization& record,
                                                                const ConfigJson& data) {
    const auto info = record.info();
    const auto& base = info ? info->serverAttr.publicPlatformBaseUrl : std::nullopt;
    if (!base || !isHttpsOpenApi(*base)) {
        return std::nullopt;
    }
    TqQueryParams params;
    // Data that are no object add no parameters, and the request is built without them.
    if (data.is_object()) {
        for (const auto& [name, value] : data.items()) {
            // For example {"jsApiList": ["a", "b"], "n": 5} gives jsApiList = "a,b" and n = "5".
            params[name] = configQueryText(value);
        }
    }
    return URLHelper::TuqoraSecureUrl(params, *base + kCheckAPIConfigPath, true);
}

void TqJsVerifyManager::checkAPIConfig(TqBuzManager& business,
                                       const std::shared_ptr<TqOrganization>& record,
                                       const ConfigJson& data, ConfigCallback cb) {
    // A null record, a refused address and a URL that could not be built share one path, on which
    // `cb` runs on the caller's own thread before this method returns.
    const auto url = record ? checkAPIConfigUrl(*record, data) : std::nullopt;
    if (!url) {
        TQLOG_ERROR("checkAPIConfig:%s, no https open-API address", domain_.c_str());
        if (cb) {
            cb(tq::kStateNetworkError, std::string(tq::kStateNetworkErrorText), nullptr);
        }
        return;
    }
    auto account = business.organizationMgr().getLocalOrganizaton(record->domain());
    business.resourceBuz().responseFromUrl(
        *url, account,
        [domain = domain_, cb = std::move(cb)](std::int32_t code, std::optional<std::string> desc,
                                               std::shared_ptr<const ConfigJson> object) {
            if (!cb) {
                return;
            }
            if (code != tq::kStateSuccess) {
                cb(code, std::move(desc), nullptr);
                return;
            }
            // The default iterator merely fills the other branch. It must not be compared or read,
            // so `whole` tests the object again before it touches `errcode`.
            const auto errcode = object && object->is_object() ? object->find("errcode")
                                                               : ConfigJson::const_iterator();
            // Signed and unsigned whole numbers both pass; 0.0 and the text "0" don't, so neither
            // can be taken for an acceptance.
            const bool whole = object && object->is_object() && errcode != object->end() &&
                               errcode->is_number_integer();
            if (!whole) {
                TQLOG_ERROR("checkAPIConfig:%s, no errcode in the answer", domain.c_str());
                cb(kNoErrcode, std::string("no errcode in the answer"), std::move(object));
                return;
            }
            // Bounded before narrowing, because a plain cast could turn a large code into 0, which
            // means accepted: 4294967296 becomes 2147483647 here, and the lower bound turns
            // -4294967296 into -2147483648.
            const auto number =
                errcode->is_number_unsigned()
                    ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                          errcode->get<std::uint64_t>(), std::numeric_limits<std::int32_t>::max()))
                    : errcode->get<std::int64_t>();
            const auto clamped = static_cast<std::int32_t>(
                std::max<std::int64_t>(number, std::numeric_limits<std::int32_t>::min()));
            std::optional<std::string> errmsg;
            if (const auto message = object->find("errmsg");
                message != object->end() && message->is_string()) {
                // A missing or non-text "errmsg" leaves the text unset and doesn't spoil the code.
                errmsg = message->get<std::string>();
            }
            cb(clamped, std::move(errmsg), std::move(object));
        });
}
