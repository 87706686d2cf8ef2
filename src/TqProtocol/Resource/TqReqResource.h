#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "TqProtocol/Base/TqService.h"
#include "TqProtocol/Resource/TqResourceServiceProtocol.h"

class TqResNetMgr;
class TqResNetWorkerFactory;
class TqServiceManager;

// The protocol service of the resource area (see TqResourceServiceProtocol
// for what each operation promises, and TqService for the packet pattern).
// It keeps no state: transfers live in each domain's TqResNetMgr, which the
// service manager hands out.
class TqReqResource final : public TqService, public TqResourceServiceProtocol {
public:
    static constexpr std::string_view getName() { return kServiceName; }
    std::string_view serviceName() const override { return getName(); }

    // The domain's transfer manager (made on first use), or null.
    using ResNetMgrLookup = std::function<std::shared_ptr<TqResNetMgr>(const std::string& domain)>;

    TqReqResource(std::shared_ptr<TqServiceTransport> transport, ResNetMgrLookup resNetMgr);
    ~TqReqResource() override;

    // Makes the service over the manager's transport, registers it, and
    // installs the factory of the domains' transfer managers, whose workers
    // come from `workers` (none without it: transfers then wait).
    static void registerWith(TqServiceManager& manager,
                             std::shared_ptr<TqResNetWorkerFactory> workers = nullptr);

    // Transfer control.
    bool isResUploading(const std::string& resourceId, const std::string& domain) override;
    bool isResDownloading(const std::string& resourceId, const std::string& domain) override;
    void downloadResource(TqResLoadInfo request, const std::string& domain) override;
    void uploadResource(TqResLoadInfo request, const std::string& domain) override;
    void pauseUpload(const std::string& resourceId, const std::string& domain) override;
    void pauseDownload(const std::string& resourceId, const std::string& domain) override;
    void cancelUpload(const std::string& resourceId, const std::string& domain) override;
    void cancelDownload(const std::string& resourceId, const std::string& domain) override;
    void responseFromUrl(const std::string& url, const std::string& domain,
                         TqResNetMgrProtocol::UrlResponse cb) override;
    void getImageFromUrl(const std::string& url, const std::string& defaultPath,
                         const std::string& domain, FileResponse cb) override;

    // Packets.
    void queryResourceInfo(const std::optional<std::string>& resourceId,
                           const std::optional<std::string>& md5, const std::string& domain,
                           TqRespCallback<TqRespQueryResourceInfo> cb) override;
    void getPartResource(const std::string& resourceId, std::uint64_t position,
                         std::uint64_t length, const std::string& domain,
                         TqRespCallback<TqRespGetPartResource> cb) override;
    void saveAsResourceFromResourceId(const std::string& fromResourceId,
                                      const std::string& toResourceId,
                                      const std::optional<std::string>& toFileName,
                                      const std::optional<std::string>& toAppId,
                                      const std::string& domain,
                                      TqRespCallback<TqRespSaveAsResource> cb) override;
    void postResourceData(tq::Bytes data, const TqModelResourceInfo& resInfo,
                          const std::string& domain,
                          TqRespCallback<TqRespPostResource> cb) override;
    void queryPartsResourceInfo(const std::string& resourceId, const std::string& domain,
                                TqRespCallback<TqRespQueryPartsResourceInfo> cb) override;
    void completePartResource(const TqModelResourceInfo& resInfo,
                              std::vector<std::string> partResIds, const std::string& domain,
                              TqRespCallback<TqRespCompletePartResource> cb) override;
    void queryResouceKey(const std::string& resourceId, const std::string& domain,
                         TqRespCallback<TqRespQueryResourceKey> cb) override;

    // Part ids ("<file id>@<n>") in ascending part number: 10 after 9.
    static void sortPartResourceIds(std::vector<std::string>& partResIds);

private:
    // The domain's manager when the domain has a route; otherwise logs
    // "<operation> route empty:<domain>" and answers null.
    std::shared_ptr<TqResNetMgr> routedManager(const char* operation,
                                               const std::string& domain) const;

    ResNetMgrLookup resNetMgr_;
};
