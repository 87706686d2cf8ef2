#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "Platform/TqExport.h"
#include "TqProtocol/WorkBench/TqModelJSVerifyInfo.h"
#include "TqProtocol/WorkBench/TqModelWorkBench.h"

class TqBuzManager;
class TqOrganization;

// The trusted web pages and the workbench applications of one organisation,
// as the last synchronisation delivered them: the pages keyed by URL (the
// web bridge grants a page the actions its entry names), the applications
// keyed by path. Kept per domain by TqDataManager; both lists go when the
// user logs out of the organisation, and the next login's synchronisation
// brings them again. Main thread only, but for checkAPIConfig, which any
// thread may call.
class TQ_PROGRAM_EXPORT TqJsVerifyManager {
public:
    // The end of a page's configuration check: the server's "errcode" (0:
    // accepted) and "errmsg" with its whole answer, or a transport failure's
    // code and description without an answer. An answer that holds no
    // whole-number "errcode" is kNoErrcode with the answer.
    using ConfigCallback =
        std::function<void(std::int32_t errcode, std::optional<std::string> errmsg,
                           std::shared_ptr<const nlohmann::ordered_json> response)>;
    static constexpr std::int32_t kNoErrcode = -1;

    explicit TqJsVerifyManager(std::string domain = {}) : domain_(std::move(domain)) {}
    virtual ~TqJsVerifyManager() = default;

    const std::string& domain() const { return domain_; }

    const std::map<std::string, TqModelJSVerifyInfo>& jsVerifyInfo() const { return jsVerifyInfo_; }
    virtual void setJsVerifyInfo(std::map<std::string, TqModelJSVerifyInfo> info) {
        jsVerifyInfo_ = std::move(info);
    }
    const std::map<std::string, TqModelWorkBench>& workBenchAppList() const {
        return workBenchAppList_;
    }
    virtual void setWorkBenchAppList(std::map<std::string, TqModelWorkBench> list) {
        workBenchAppList_ = std::move(list);
    }
    // Both lists emptied (the organisation's logout).
    void dropLists();

    // The workbench list has arrived (it holds an application).
    bool isWorkDocumentInit() const { return !workBenchAppList_.empty(); }
    // The organisation offers the work-document library (an application
    // under the path "knowledge_base").
    bool isWorkDocumentExit() const;
    // Fetches the workbench list again: GET <publicPlatformBaseUrl>
    // /lop-client/workbenchAppList, signed for the organisation, through the
    // resource bus of `business` for the account of the domain, from the
    // service queue. Whatever the answer, a synchronisation task of the
    // account takes it: a good list replaces this one on the main queue and
    // posts TqGetWorkBenchListEvent with the domain; a failed or malformed
    // one is logged and the old list stays.
    virtual void queryWorkBenchAppList(TqBuzManager& business);

    // Asks the organisation's open-API server whether a page's "config" call
    // holds: GET <publicPlatformBaseUrl>/jsv/checkAPIConfig with the page's
    // config data as the query (a list as its elements joined by ",",
    // numbers and booleans as their JSON text, every name and value
    // escaped), unsigned, through the resource bus of `business` for the
    // account of the record's domain. An address that is not https is not
    // asked (-13), since the answer grants the page native actions. `cb`
    // runs once, on the protocol-response queue (at once, -13, without a
    // route).
    virtual void checkAPIConfig(TqBuzManager& business,
                                const std::shared_ptr<TqOrganization>& record,
                                const nlohmann::ordered_json& data, ConfigCallback cb);

    // The request URL of that check (nothing without an https address).
    static std::optional<std::string> checkAPIConfigUrl(const TqOrganization& record,
                                                        const nlohmann::ordered_json& data);

private:
    std::string domain_;
    std::map<std::string, TqModelJSVerifyInfo> jsVerifyInfo_;
    std::map<std::string, TqModelWorkBench> workBenchAppList_;
};
