#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TqProtocol/Base/TqResNetMgrProtocol.h"
#include "TqProtocol/Base/TqService.h"
#include "TqProtocol/Resource/TqResLoadInfo.h"
#include "TqProtocol/Resource/TqResourceResponses.h"

// The resource area as the business layer and the transfer workers see it
// (TqReqResource implements it).
//
// Transfer control goes to the domain's transfer manager and returns at
// once; without a route to the domain it only logs, except that a request's
// finish block and the fetches' blocks are answered -13 at once, on the
// calling thread.
//
// Each packet operation sends one resource request on the organisation's
// short-session connection and answers its block exactly once with the
// typed response: on the protocol-response queue, or at once on the calling
// thread with -13 when the domain has no route.
class TqResourceServiceProtocol {
public:
    static constexpr std::string_view kServiceName = "TqReqResource";

    // The end of a file fetch: 0, no description and the saved file's path,
    // or the failure's code and reason and no path.
    using FileResponse = std::function<void(std::int32_t code, std::optional<std::string> desc,
                                            std::optional<std::string> path)>;

    virtual ~TqResourceServiceProtocol() = default;

    // --- Transfer control ---
    // Whether the transfer exists and is not stopped; answered at once.
    virtual bool isResUploading(const std::string& resourceId, const std::string& domain) = 0;
    virtual bool isResDownloading(const std::string& resourceId, const std::string& domain) = 0;
    virtual void downloadResource(TqResLoadInfo request, const std::string& domain) = 0;
    virtual void uploadResource(TqResLoadInfo request, const std::string& domain) = 0;
    // Stops a transfer and keeps it, so that a new request resumes it; no
    // block is called.
    virtual void pauseUpload(const std::string& resourceId, const std::string& domain) = 0;
    virtual void pauseDownload(const std::string& resourceId, const std::string& domain) = 0;
    // Stops and forgets a transfer; no block is called.
    virtual void cancelUpload(const std::string& resourceId, const std::string& domain) = 0;
    virtual void cancelDownload(const std::string& resourceId, const std::string& domain) = 0;
    // An HTTP GET of JSON: `cb` runs once, on the protocol-response queue.
    virtual void responseFromUrl(const std::string& url, const std::string& domain,
                                 TqResNetMgrProtocol::UrlResponse cb) = 0;
    // An HTTP download of a file to `defaultPath` (or, when it is empty,
    // under the answer's file name in the cache folder): `cb` runs once, on
    // the main thread. Only URLs of the organisation's own servers (scheme,
    // host and port), without credentials, are fetched; any other is
    // refused at once with -1022 and nothing is written.
    virtual void getImageFromUrl(const std::string& url, const std::string& defaultPath,
                                 const std::string& domain, FileResponse cb) = 0;

    // --- Packets ---
    // 8103: by id, or by digest when one is given.
    virtual void queryResourceInfo(const std::optional<std::string>& resourceId,
                                   const std::optional<std::string>& md5, const std::string& domain,
                                   TqRespCallback<TqRespQueryResourceInfo> cb) = 0;
    // 8104: `length` bytes from `position`, as the answer's attachment.
    virtual void getPartResource(const std::string& resourceId, std::uint64_t position,
                                 std::uint64_t length, const std::string& domain,
                                 TqRespCallback<TqRespGetPartResource> cb) = 0;
    // 8107.
    virtual void saveAsResourceFromResourceId(const std::string& fromResourceId,
                                              const std::string& toResourceId,
                                              const std::optional<std::string>& toFileName,
                                              const std::optional<std::string>& toAppId,
                                              const std::string& domain,
                                              TqRespCallback<TqRespSaveAsResource> cb) = 0;
    // 8101: the bytes as attachment, described by the model (its id, which
    // is a part's id for a part, name, type, digest, provider and size).
    virtual void postResourceData(tq::Bytes data, const TqModelResourceInfo& resInfo,
                                  const std::string& domain,
                                  TqRespCallback<TqRespPostResource> cb) = 0;
    // 8106.
    virtual void queryPartsResourceInfo(const std::string& resourceId, const std::string& domain,
                                        TqRespCallback<TqRespQueryPartsResourceInfo> cb) = 0;
    // 8105: the whole file's model and its part ids, sent in ascending part
    // number.
    virtual void completePartResource(const TqModelResourceInfo& resInfo,
                                      std::vector<std::string> partResIds,
                                      const std::string& domain,
                                      TqRespCallback<TqRespCompletePartResource> cb) = 0;
    // 8108: answered with the plain file key (0), or with the failure.
    virtual void queryResouceKey(const std::string& resourceId, const std::string& domain,
                                 TqRespCallback<TqRespQueryResourceKey> cb) = 0;
};
