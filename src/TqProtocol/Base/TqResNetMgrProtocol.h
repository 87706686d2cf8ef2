#pragma once

// What the protocol layer asks of an organisation's file-transfer manager,
// which the file-transfer services implement; the service manager keeps
// one per domain.
class TqResNetMgrProtocol {
public:
    virtual ~TqResNetMgrProtocol() = default;

    // Returns at once; on the manager's own queue cancels every upload and
    // download of its domain.
    virtual void cancelAllUploadAndDownload() = 0;
};
