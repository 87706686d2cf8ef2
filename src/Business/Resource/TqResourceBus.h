#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Business/TqBaseBus.h"
#include "TqProtocol/Base/TqResNetMgrProtocol.h"
#include "TqProtocol/Resource/TqModelResourceInfo.h"

class LocalOrganization;
class TqPlatMgr;
class TqResourceServiceProtocol;
class TqServiceManager;

// The business object of resources: attachment uploads and downloads and
// the stored resource records. Created seventh by the business manager. So
// far it holds what the document area needs of it: uploads of local files,
// cancelling them, and JSON fetched from a URL; the downloads, images and
// record queries come with the resource area.
class TqResourceBus final : public TqBaseBus {
public:
    // The end of a transfer: 0, or the failure's code and text; the record
    // as the transfer left it.
    using Completion = std::function<void(std::int32_t code, std::optional<std::string> desc,
                                          TqModelResourceInfo info)>;
    // Percent done, 0 to 100.
    using Progress = std::function<void(double percent)>;

    TqResourceBus(TqServiceManager& serviceManager, TqPlatMgr& platMgr);
    ~TqResourceBus() override;

    // Uploads the file at the record's localPath: on the service queue its
    // digest, type, name and size are read from the file (replacing what
    // the caller set), the record is stored, and the upload starts. A
    // second request for a resource in transfer joins it. Progress and the
    // one completion arrive on the main queue; either may be empty.
    void uploadResourceInfo(TqModelResourceInfo info, const std::shared_ptr<LocalOrganization>& org,
                            Completion cb, Progress progress);
    // Stops and forgets the upload; no block of it is called afterwards.
    void cancelUpload(const std::string& resourceId, const std::shared_ptr<LocalOrganization>& org);
    // An HTTP GET of JSON through the organisation's transfer manager; `cb`
    // runs once, on the protocol-response queue (at once, -13, without a
    // route).
    void responseFromUrl(const std::string& url, const std::shared_ptr<LocalOrganization>& org,
                         TqResNetMgrProtocol::UrlResponse cb);

private:
    std::shared_ptr<TqResourceServiceProtocol> service() const;

    TqServiceManager& serviceManager_;
    TqPlatMgr& platMgr_;
};
