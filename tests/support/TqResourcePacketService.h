#pragma once

#include <string>

#include "TqProtocol/Resource/TqResourceServiceProtocol.h"

// A resource service that only answers packets: the transfer control (what
// the transfer managers do) does nothing. Fakes of the resource packets, in
// tests and benchmarks, derive from it and answer the packets they need.
class TqResourcePacketService : public TqResourceServiceProtocol {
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
                         TqResNetMgrProtocol::UrlResponse) override {}
    void getImageFromUrl(const std::string&, const std::string&, const std::string&,
                         FileResponse) override {}
};
