#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

// What the protocol layer asks of an organisation's file-transfer manager,
// which the file-transfer services implement; the service manager keeps
// one per domain.
class TqResNetMgrProtocol {
public:
    // The end of an HTTP GET: 0, no description and the decoded JSON on
    // success; otherwise the failure's code and reason (-13 "网络异常" when
    // there is none) and no object.
    using UrlResponse = std::function<void(std::int32_t code, std::optional<std::string> desc,
                                           std::shared_ptr<const nlohmann::ordered_json> object)>;

    virtual ~TqResNetMgrProtocol() = default;

    // Returns at once; on the manager's own queue cancels every upload and
    // download of its domain.
    virtual void cancelAllUploadAndDownload() = 0;

    // An HTTP GET of the URL through the manager's HTTP client. Returns at
    // once; `cb` runs exactly once, on the protocol-response queue.
    virtual void responseFromUrl(const std::string& url, UrlResponse cb) = 0;
};
