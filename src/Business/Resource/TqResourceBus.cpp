#include "Business/Resource/TqResourceBus.h"

#include <filesystem>

#include "Business/Organization/LocalOrganization.h"
#include "Business/TqStoreTable.h"
#include "TqDB/Resource/TqDBResource.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Resource/TqResourceServiceProtocol.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqQueue.h"

TqResourceBus::TqResourceBus(TqServiceManager& serviceManager, TqPlatMgr& platMgr)
    : serviceManager_(serviceManager), platMgr_(platMgr) {}

TqResourceBus::~TqResourceBus() = default;

std::shared_ptr<TqResourceServiceProtocol> TqResourceBus::service() const {
    return std::dynamic_pointer_cast<TqResourceServiceProtocol>(
        serviceManager_.findServiceByName(TqResourceServiceProtocol::kServiceName));
}

void TqResourceBus::uploadResourceInfo(TqModelResourceInfo info,
                                       const std::shared_ptr<LocalOrganization>& org, Completion cb,
                                       Progress progress) {
    const std::string domain = org ? org->domain() : std::string();
    auto finish = [cb = std::move(cb)](std::int32_t code, std::optional<std::string> desc,
                                       TqModelResourceInfo record) {
        if (cb) {
            TqQueue::dispatchOnMainQueue(
                [cb, code, desc = std::move(desc), record = std::move(record)]() mutable {
                    cb(code, std::move(desc), std::move(record));
                });
        }
    };
    auto service = this->service();
    if (!service) {
        TQLOG_ERROR("uploadResourceInfo without a resource service, domain:%s", domain.c_str());
        finish(tq::kStateNetworkError, std::nullopt, std::move(info));
        return;
    }
    // The registry lives as long as the process.
    dispatchService([service, platMgr = &platMgr_, domain, info = std::move(info),
                     finish = std::move(finish), progress = std::move(progress)]() mutable {
        if (const std::string path = info.localPath.value_or(""); !path.empty()) {
            info.md5 = CoreUtils::getMD5WithFilePathBookmark(path);
            info.mimeType = CoreUtils::getMimeByFilename(path);
            info.fileName = std::filesystem::path(path).filename().string();
            info.size = CoreUtils::getFileLengthBookmark(path);
        }
        if (auto* table = tqStoreTable<TqDBResource>(*platMgr, domain)) {
            table->insertResource(info);
        }
        TqResLoadInfo request;
        request.resouceInfo = info;
        if (progress) {
            request.progressBlock = [progress](const TqModelResourceInfo&, double percent) {
                TqQueue::dispatchOnMainQueue([progress, percent] { progress(percent); });
            };
        }
        request.updateInfoBlock = [platMgr, domain](const TqModelResourceInfo& record) {
            if (auto* table = tqStoreTable<TqDBResource>(*platMgr, domain)) {
                auto copy = record;
                table->insertResource(copy);
            }
        };
        request.finishBlock = [finish](const TqModelResourceInfo& record, std::int64_t code,
                                       const std::optional<std::string>& desc) {
            finish(static_cast<std::int32_t>(code), desc, record);
        };
        service->uploadResource(std::move(request), domain);
    });
}

void TqResourceBus::cancelUpload(const std::string& resourceId,
                                 const std::shared_ptr<LocalOrganization>& org) {
    if (auto service = this->service(); service && org) {
        service->cancelUpload(resourceId, org->domain());
    }
}

void TqResourceBus::responseFromUrl(const std::string& url,
                                    const std::shared_ptr<LocalOrganization>& org,
                                    TqResNetMgrProtocol::UrlResponse cb) {
    auto service = this->service();
    if (!service || !org) {
        TQLOG_ERROR("responseFromUrl route empty:%s", org ? org->domain().c_str() : "");
        if (cb) {
            cb(tq::kStateNetworkError, std::nullopt, nullptr);
        }
        return;
    }
    service->responseFromUrl(url, org->domain(), std::move(cb));
}
