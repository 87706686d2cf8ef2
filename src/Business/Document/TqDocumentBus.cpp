#include "Business/Document/TqDocumentBus.h"

#include "Business/Resource/TqResourceBus.h"
#include "Business/TqBusStoredRequest.h"
#include "Business/TqBuzEvents.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Document/TqReqDocument.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqNotification.h"

TqDocumentBus::TqDocumentBus(TqServiceManager& serviceManager, TqResourceBus& resources,
                             TqOrganizationManager& organizations)
    : serviceManager_(serviceManager), resources_(resources), organizations_(organizations) {}

TqDocumentBus::~TqDocumentBus() = default;

std::shared_ptr<TqReqDocument> TqDocumentBus::service() const {
    return serviceManager_.findService<TqReqDocument>();
}

void TqDocumentBus::queryPreDocuments(const std::shared_ptr<LocalOrganization>& org,
                                      std::int64_t documentId, std::int32_t count,
                                      TqRespCallback<TqRespQueryPreDocuments> cb) {
    tqBusRequest(service(), org, "queryPreDocuments", std::move(cb),
                 [=](TqReqDocument& service, const std::string& domain, const auto& answer) {
                     service.queryPreDocuments(domain, documentId, count, answer);
                 });
}

void TqDocumentBus::createDocument(const std::shared_ptr<LocalOrganization>& org,
                                   const std::string& resourceId, const std::string& documentName,
                                   const std::string& mimeType, const std::string& descr,
                                   std::int64_t folderId, TqRespCallback<TqRespCreateDocument> cb) {
    tqBusRequest(service(), org, "createDocument", std::move(cb),
                 [=](TqReqDocument& service, const std::string& domain, const auto& answer) {
                     service.createDocument(domain, resourceId, documentName, mimeType, descr,
                                            folderId, answer);
                 });
}

void TqDocumentBus::deleteDocument(const std::shared_ptr<LocalOrganization>& org,
                                   std::int64_t documentId,
                                   TqRespCallback<TqRespDeleteDocument> cb) {
    tqBusRequest(service(), org, "deleteDocument", std::move(cb),
                 [=](TqReqDocument& service, const std::string& domain, const auto& answer) {
                     service.deleteDocument(domain, documentId, answer);
                 });
}

void TqDocumentBus::saveToMyDocuments(const std::shared_ptr<LocalOrganization>& org,
                                      const std::string& resourceId,
                                      const std::string& documentName,
                                      TqRespCallback<TqRespSaveToMyDocuments> cb) {
    tqBusRequest(service(), org, "saveToMyDocuments", std::move(cb),
                 [=](TqReqDocument& service, const std::string& domain, const auto& answer) {
                     service.saveToMyDocuments(domain, resourceId, documentName, answer);
                 });
}

void TqDocumentBus::postResourceState(const std::shared_ptr<LocalOrganization>& org,
                                      const std::optional<std::string>& resourceId,
                                      double percent) const {
    TqNotification::post(org->domain(), TqResourceStateEvent{resourceId.value_or(""), percent});
}

void TqDocumentBus::uploadLocalFileToMyDocument(const std::shared_ptr<LocalOrganization>& org,
                                                TqModelResourceInfo resInfo,
                                                TqRespCallback<TqRespCreateDocument> cb) {
    if (!org) {
        TQLOG_ERROR("uploadLocalFileToMyDocument without organisation");
        if (auto answer = answerOnMainQueue(std::move(cb))) {
            answer(TqRespDataBase::createResp<TqRespCreateDocument>(tq::kStateNetworkError,
                                                                    std::nullopt));
        }
        return;
    }
    auto create = [this, org, cb](const TqModelResourceInfo& info) {
        createDocument(org, info.resourceId.value_or(""), info.fileName.value_or(""),
                       info.mimeType.value_or(""), std::string(), 0, cb);
    };
    if (resInfo.localPath.value_or("").empty()) {
        create(resInfo);
        return;
    }
    // The bus lives as long as the process: its completions may use it.
    const auto resourceId = resInfo.resourceId;
    resources_.uploadResourceInfo(
        std::move(resInfo), org,
        [cb, create](std::int32_t code, std::optional<std::string> desc,
                     TqModelResourceInfo uploaded) {
            if (code != tq::kStateSuccess) {
                // Not cancelled: an upload into my documents is left as it
                // ended.
                if (cb) {
                    cb(TqRespDataBase::createResp<TqRespCreateDocument>(code, std::move(desc)));
                }
                return;
            }
            create(uploaded);
        },
        [this, org, resourceId](double percent) { postResourceState(org, resourceId, percent); });
}
