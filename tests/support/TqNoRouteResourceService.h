#pragma once

#include <string>
#include <utility>
#include <vector>

#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Resource/TqResourceServiceProtocol.h"

// A resource service with no route anywhere: the transfer control does
// nothing, and every packet and URL fetch answers -13 at once. Fakes in
// tests and benchmarks derive from it and answer what their callers use.
class TqNoRouteResourceService : public TqResourceServiceProtocol {
public:
    bool isResUploading(const std::string&, const std::string&) override { return false; }
    bool isResDownloading(const std::string&, const std::string&) override { return false; }
    void downloadResource(TqResLoadInfo, const std::string&) override {}
    void uploadResource(TqResLoadInfo, const std::string&) override {}
    void pauseUpload(const std::string&, const std::string&) override {}
    void pauseDownload(const std::string&, const std::string&) override {}
    void cancelUpload(const std::string&, const std::string&) override {}
    void cancelDownload(const std::string&, const std::string&) override {}
    void responseFromUrl(const std::string&, const std::string&,
                         TqResNetMgrProtocol::UrlResponse cb) override {
        if (cb) {
            cb(tq::kStateNetworkError, std::nullopt, nullptr);
        }
    }
    void getImageFromUrl(const std::string&, const std::string&, const std::string&,
                         FileResponse cb) override {
        if (cb) {
            cb(tq::kStateNetworkError, std::nullopt, std::nullopt);
        }
    }

    void queryResourceInfo(const std::optional<std::string>&, const std::optional<std::string>&,
                           const std::string&,
                           TqRespCallback<TqRespQueryResourceInfo> cb) override {
        noRoute(cb);
    }
    void getPartResource(const std::string&, std::uint64_t, std::uint64_t, const std::string&,
                         TqRespCallback<TqRespGetPartResource> cb) override {
        noRoute(cb);
    }
    void saveAsResourceFromResourceId(const std::string&, const std::string&,
                                      const std::optional<std::string>&,
                                      const std::optional<std::string>&, const std::string&,
                                      TqRespCallback<TqRespSaveAsResource> cb) override {
        noRoute(cb);
    }
    void postResourceData(tq::Bytes, const TqModelResourceInfo&, const std::string&,
                          TqRespCallback<TqRespPostResource> cb) override {
        noRoute(cb);
    }
    void queryPartsResourceInfo(const std::string&, const std::string&,
                                TqRespCallback<TqRespQueryPartsResourceInfo> cb) override {
        noRoute(cb);
    }
    void completePartResource(const TqModelResourceInfo&, std::vector<std::string>,
                              const std::string&,
                              TqRespCallback<TqRespCompletePartResource> cb) override {
        noRoute(cb);
    }
    void queryResouceKey(const std::string&, const std::string&,
                         TqRespCallback<TqRespQueryResourceKey> cb) override {
        noRoute(cb);
    }

protected:
    template <class Response>
    static void noRoute(const TqRespCallback<Response>& cb) {
        if (cb) {
            cb(TqRespDataBase::createResp<Response>(tq::kStateNetworkError, std::nullopt));
        }
    }
};
