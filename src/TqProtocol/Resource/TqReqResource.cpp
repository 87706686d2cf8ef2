/*
 * Passes the resource operations of a domain on, by one of two roads. Transfer calls go through
 * routedManager, which finds the domain's TqResNetMgr; that manager then does the work, and when
 * there is none the caller's callback gets a network error at once. Packet calls fill a request
 * object and hand it with the callback to the base class, over the short-session connection.
 * queryResouceKey differs: it looks up the organisation itself, because it needs that
 * organisation's session key to open the answer before the caller sees it. registerWith has to run
 * first, since it ties the service and the factory of the transfer managers together.
 */
#include "TqProtocol/Resource/TqReqResource.h"

#include <algorithm>

#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Resource/TqHttpOperation.h"
#include "TqProtocol/Resource/TqResNetMgr.h"
#include "TqProtocol/Resource/TqResourcePackets.h"
#include "TqProtocol/Util/EncryptUtils.h"
#include "TqProtocol/Util/ObjectFastJson.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/URLHelper.h"

namespace {

// A part id's number: the text after its first "@" read as a 32-bit integer
// the way a string's intValue reads it.
std::int32_t partNumber(std::string_view partId) {
    // Only the first "@" counts: "f7@10" gives the text "10" and so 10. An id without "@" is read
    // whole, so "12" gives 12.
    const auto at = partId.find('@');
    return tq::json_detail::integerFromText<std::int32_t>(
        at == std::string_view::npos ? partId : partId.substr(at + 1));
}

}  // namespace

// The lookup may be empty; routedManager tests it before calling and then treats the domain as
// having no manager.
TqReqResource::TqReqResource(std::shared_ptr<TqServiceTransport> transport,
                             ResNetMgrLookup resNetMgr)
    : TqService(std::move(transport)), resNetMgr_(std::move(resNetMgr)) {}

TqReqResource::~TqReqResource() = default;

// Service and factory need each other: the service finds transfer managers through the service
// manager, and the factory hands the service to each transfer manager it makes. The service is
// therefore built first, the factory gets a weak pointer to it, and the registration comes last.
void TqReqResource::registerWith(TqServiceManager& manager,
                                 std::shared_ptr<TqResNetWorkerFactory> workers) {
    // The lookup holds the service manager by reference, so the manager must outlive any call made
    // through this service.
    auto service =
        std::make_shared<TqReqResource>(manager.transport(), [&manager](const std::string& domain) {
            // A manager of another type comes out of the cast as null, which routedManager reports
            // as no transfer manager.
            return std::dynamic_pointer_cast<TqResNetMgr>(manager.getResNetMgr(domain));
        });
    // The weak pointer keeps the factory from holding the service alive. Once the service is gone,
    // lock() gives null and a transfer manager is made without a service.
    manager.setResNetMgrFactory([weak = std::weak_ptr<TqReqResource>(service),
                                 workers = std::move(workers)](const std::string& domain) {
        return TqResNetMgr::initWithDomain(domain, workers, weak.lock());
    });
    // This must stay last: the move empties `service`, and the weak pointer above is taken from
    // it.
    manager.addService(std::move(service));
}

std::shared_ptr<TqResNetMgr> TqReqResource::routedManager(const char* operation,
                                                          const std::string& domain) const {
    // The route is checked before the lookup, because the lookup makes a domain's manager on first
    // use and an unknown domain should not get one.
    if (!transport()->findOrganization(domain)) {
        TQLOG_ERROR("%s route empty:%s", operation, domain.c_str());
        return nullptr;
    }
    // Callers have to test the result: null stands for an unknown domain, an empty lookup and a
    // lookup that found nothing alike. Only the log line tells the first from the others.
    auto manager = resNetMgr_ ? resNetMgr_(domain) : nullptr;
    if (!manager) {
        TQLOG_ERROR("%s no transfer manager:%s", operation, domain.c_str());
    }
    return manager;
}

// --- Transfer control ---

bool TqReqResource::isResUploading(const std::string& resourceId, const std::string& domain) {
    auto manager = routedManager("isResUploading", domain);
    // False also covers a domain without a route or manager, so it does not prove that the domain
    // was asked.
    return manager && manager->isResUploading(resourceId);
}

bool TqReqResource::isResDownloading(const std::string& resourceId, const std::string& domain) {
    auto manager = routedManager("isResDownloading", domain);
    return manager && manager->isResDownloading(resourceId);
}

void TqReqResource::downloadResource(TqResLoadInfo request, const std::string& domain) {
    if (auto manager = routedManager("downloadResource", domain)) {
        manager->startDownload(std::move(request));
    } else if (request.finishBlock) {
        // The request is moved from only in the other branch, so its block and resource are still
        // whole here. The block runs inside this call, on the caller's thread, not on a transfer
        // queue.
        request.finishBlock(request.resouceInfo, tq::kStateNetworkError, std::nullopt);
    }
}

void TqReqResource::uploadResource(TqResLoadInfo request, const std::string& domain) {
    if (auto manager = routedManager("uploadResource", domain)) {
        manager->startUpload(std::move(request));
    } else if (request.finishBlock) {
        // As for a download, the failure is told before this call returns, so a caller must be
        // ready for its block while still in uploadResource.
        request.finishBlock(request.resouceInfo, tq::kStateNetworkError, std::nullopt);
    }
}

void TqReqResource::pauseUpload(const std::string& resourceId, const std::string& domain) {
    // Pausing and cancelling have no callback: without a manager the call ends with the log line
    // of routedManager and nothing else.
    if (auto manager = routedManager("pauseUpload", domain)) {
        manager->pauseUpload(resourceId);
    }
}

void TqReqResource::pauseDownload(const std::string& resourceId, const std::string& domain) {
    if (auto manager = routedManager("pauseDownload", domain)) {
        manager->pauseDownload(resourceId);
    }
}

void TqReqResource::cancelUpload(const std::string& resourceId, const std::string& domain) {
    if (auto manager = routedManager("cancelUpload", domain)) {
        manager->cancelUpload(resourceId);
    }
}

void TqReqResource::cancelDownload(const std::string& resourceId, const std::string& domain) {
    if (auto manager = routedManager("cancelDownload", domain)) {
        manager->cancelDownload(resourceId);
    }
}

void TqReqResource::responseFromUrl(const std::string& url, const std::string& domain,
                                    TqResNetMgrProtocol::UrlResponse cb) {
    if (auto manager = routedManager("responseFromUrl", domain)) {
        manager->responseFromUrl(url, std::move(cb));
    } else if (cb) {
        // `cb` is moved only in the branch with a manager, so it can still be called here.
        cb(tq::kStateNetworkError, std::nullopt, nullptr);
    }
}

void TqReqResource::getImageFromUrl(const std::string& url, const std::string& defaultPath,
                                    const std::string& domain, FileResponse cb) {
    // The manager is looked up before the URL is judged, so a domain without a route answers with
    // a network error even for a URL that would be refused.
    auto manager = routedManager("getImageFromUrl", domain);
    if (!manager) {
        if (cb) {
            cb(tq::kStateNetworkError, std::nullopt, std::nullopt);
        }
        return;
    }
    // These URLs are what peers and pages wrote: only the organisation's own
    // servers are asked, never a loopback or private address of someone's
    // choosing, and never with credentials in the URL. The URL is judged as
    // it will be fetched, and as it was written.
    const auto org = transport()->findOrganization(domain);
    // This is a second lookup after the one in routedManager; should it find no organisation, the
    // list of own servers is empty instead of a null pointer being read.
    const auto own = org ? org->urlSigningInfo().ownServers : std::vector<TqUrlOrigin>();
    // Both spellings must pass. Encoding can change how a URL is split into host and path, so a
    // check of one form alone would say nothing about the other.
    if (!URLHelper::isFetchableOwnUrl(url, own) ||
        !URLHelper::isFetchableOwnUrl(URLHelper::URLEncode(url), own)) {
        // The log names the host only, which keeps the path and query of the refused URL out of
        // it.
        TQLOG_ERROR("getImageFromUrl refused a URL outside the organisation's servers, host:%s",
                    URLHelper::hostOfUrl(url).value_or("").c_str());
        if (cb) {
            cb(TqHttpOperation::kUrlRefused, "not a server of the organisation", std::nullopt);
        }
        return;
    }
    manager->getImageFromUrl(url, defaultPath, std::move(cb));
}

// --- Packets ---

void TqReqResource::queryResourceInfo(const std::optional<std::string>& resourceId,
                                      const std::optional<std::string>& md5,
                                      const std::string& domain,
                                      TqRespCallback<TqRespQueryResourceInfo> cb) {
    // The id and the digest are both optional and are passed on as given; the download worker, for
    // one, asks by id with no digest.
    auto package = std::make_shared<TqPtclQueryResourceInfo>();
    package->resourceId = resourceId;
    package->md5 = md5;
    request(std::move(package), domain, std::move(cb), Connection::shortSession);
}

void TqReqResource::getPartResource(const std::string& resourceId, std::uint64_t position,
                                    std::uint64_t length, const std::string& domain,
                                    TqRespCallback<TqRespGetPartResource> cb) {
    auto package = std::make_shared<TqPtclGetPartResource>();
    package->resourceId = resourceId;
    package->position = position;
    package->length = length;
    request(std::move(package), domain, std::move(cb), Connection::shortSession);
}

void TqReqResource::saveAsResourceFromResourceId(const std::string& fromResourceId,
                                                 const std::string& toResourceId,
                                                 const std::optional<std::string>& toFileName,
                                                 const std::optional<std::string>& toAppId,
                                                 const std::string& domain,
                                                 TqRespCallback<TqRespSaveAsResource> cb) {
    auto package = std::make_shared<TqPtclSaveAsResource>();
    package->fromResourceId = fromResourceId;
    package->toResourceId = toResourceId;
    package->toFileName = toFileName;
    package->toAppId = toAppId;
    request(std::move(package), domain, std::move(cb), Connection::shortSession);
}

void TqReqResource::postResourceData(tq::Bytes data, const TqModelResourceInfo& resInfo,
                                     const std::string& domain,
                                     TqRespCallback<TqRespPostResource> cb) {
    auto package = std::make_shared<TqPtclPostResource>();
    package->fileName = resInfo.fileName;
    package->mimeType = resInfo.mimeType;
    package->resourceId = resInfo.resourceId;
    package->appId = resInfo.provider;
    package->md5 = resInfo.md5;
    // A size of 0 leaves the field unset, so an unknown size is not sent as a size of zero.
    if (resInfo.size != 0) {
        package->fileSize = resInfo.size;
    }
    package->setAttachData(std::move(data));
    request(std::move(package), domain, std::move(cb), Connection::shortSession);
}

void TqReqResource::queryPartsResourceInfo(const std::string& resourceId, const std::string& domain,
                                           TqRespCallback<TqRespQueryPartsResourceInfo> cb) {
    auto package = std::make_shared<TqPtclQueryPartsResourceInfo>();
    package->resourceId = resourceId;
    request(std::move(package), domain, std::move(cb), Connection::shortSession);
}

// The numbers are compared, not the text: "f@10", "f@9", "f@2" becomes "f@2", "f@9", "f@10", where
// a text sort would put "f@10" first. Ids with equal numbers keep their given order because the
// sort is stable.
void TqReqResource::sortPartResourceIds(std::vector<std::string>& partResIds) {
    std::stable_sort(
        partResIds.begin(), partResIds.end(),
        [](const std::string& a, const std::string& b) { return partNumber(a) < partNumber(b); });
}

void TqReqResource::completePartResource(const TqModelResourceInfo& resInfo,
                                         std::vector<std::string> partResIds,
                                         const std::string& domain,
                                         TqRespCallback<TqRespCompletePartResource> cb) {
    auto package = std::make_shared<TqPtclCompletePartResource>();
    package->fileName = resInfo.fileName;
    package->mimeType = resInfo.mimeType;
    package->resourceId = resInfo.resourceId;
    package->md5 = resInfo.md5;
    package->appId = resInfo.provider;
    // The list was taken by value, so sorting it here leaves the caller's own list in its order.
    sortPartResourceIds(partResIds);
    package->partResourceIdList = std::move(partResIds);
    request(std::move(package), domain, std::move(cb), Connection::shortSession);
}

void TqReqResource::queryResouceKey(const std::string& resourceId, const std::string& domain,
                                    TqRespCallback<TqRespQueryResourceKey> cb) {
    // This has to come before `cb` is moved into the lambda below, since routeOrFail is given the
    // callback too. Without an organisation nothing is sent.
    auto organization = routeOrFail(domain, cb);
    if (!organization) {
        return;
    }
    auto package = std::make_shared<TqPtclQueryResourceKey>();
    package->resourceId = resourceId;
    // The server seals the key under the session key: base64, then
    // AES-128-ECB with PKCS#7 padding, then UTF-8 text. A key that does not
    // come out whole fails the query; no enciphered key is handed on as if
    // it were plain.
    auto unseal = [organization, resourceId,
                   cb = std::move(cb)](std::shared_ptr<TqRespQueryResourceKey> response) {
        // A failed answer skips the deciphering and reaches the caller with its own code. The
        // session key is read when the answer arrives, not when the query is sent.
        if (response->stateCode == tq::kStateSuccess) {
            const auto sealed = EncryptUtils::base64DecodeString(response->cipherKey.value_or(""));
            auto plain =
                sealed && !sealed->empty()
                    ? EncryptUtils::decryptStringAES(*sealed, organization->session()->sessionKey)
                    : std::nullopt;
            if (!plain) {
                TQLOG_ERROR("queryResouceKey resId:%s, the file key does not decipher",
                            resourceId.c_str());
                // The answer itself came back as a success, so the code must be changed here:
                // callers such as the download worker look at stateCode before they take the key.
                response->setStateCode(tq::kStateNotParsed, std::nullopt);
            }
            // After a failure `plain` holds nothing, so this line also clears the sealed text from
            // the answer.
            response->cipherKey = std::move(plain);
        }
        if (cb) {
            cb(std::move(response));
        }
    };
    // The packet goes to the organisation found above, the same one whose session key opens the
    // answer.
    send<TqRespQueryResourceKey>(std::move(package), organization, std::move(unseal),
                                 Connection::shortSession);
}
