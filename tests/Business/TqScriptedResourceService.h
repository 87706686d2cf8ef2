#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Base/TqService.h"
#include "TqProtocol/Util/TqQueue.h"
#include "support/TqNoRouteResourceService.h"

// The resource service as the buses see it: transfers kept for the test to
// end (their blocks called as the transfer manager calls them), cancels
// noted, every URL fetch answered by a scripted responder (on the
// protocol-response queue, as the real one answers) and every file fetch by
// a scripted fetcher (at once). The packets are not used by the buses under
// test and answer -13, as the base has them.
class TqScriptedResourceService final : public TqService, public TqNoRouteResourceService {
public:
    using json = nlohmann::ordered_json;
    struct Fetch {
        std::int32_t code = 0;
        std::optional<std::string> desc;
        std::optional<json> object;
    };

    static constexpr std::string_view getName() { return kServiceName; }
    std::string_view serviceName() const override { return getName(); }

    explicit TqScriptedResourceService(std::shared_ptr<TqServiceTransport> transport = nullptr)
        : TqService(std::move(transport)) {}

    // Answers each fetched URL; without one every fetch answers 0 and {}.
    std::function<Fetch(const std::string& url)> responder;
    // Stores a file fetched from a URL (`defaultPath`, or a place of its
    // own when empty) and answers where; without one, or when it answers
    // nothing, the fetch fails with -13.
    std::function<std::optional<std::string>(const std::string& url,
                                             const std::string& defaultPath)>
        fileFetcher;

    std::vector<TqResLoadInfo> uploads() const { return copy(uploads_); }
    std::vector<TqResLoadInfo> downloads() const { return copy(downloads_); }
    std::vector<std::string> urls() const { return copy(urls_); }
    std::vector<std::string> fileUrls() const { return copy(fileUrls_); }
    std::vector<std::string> cancelled() const { return copy(cancelled_); }

    void downloadResource(TqResLoadInfo request, const std::string&) override {
        std::lock_guard lock(mutex_);
        downloads_.push_back(std::move(request));
    }
    void uploadResource(TqResLoadInfo request, const std::string&) override {
        std::lock_guard lock(mutex_);
        uploads_.push_back(std::move(request));
    }
    void cancelUpload(const std::string& resourceId, const std::string&) override {
        std::lock_guard lock(mutex_);
        cancelled_.push_back(resourceId);
    }
    void responseFromUrl(const std::string& url, const std::string&,
                         TqResNetMgrProtocol::UrlResponse cb) override {
        {
            std::lock_guard lock(mutex_);
            urls_.push_back(url);
        }
        Fetch fetch = responder ? responder(url) : Fetch{0, std::nullopt, json::object()};
        TqQueue::dispatchOnPtclRespQueue([cb, fetch] {
            cb(fetch.code, fetch.desc,
               fetch.object ? std::make_shared<const json>(*fetch.object) : nullptr);
        });
    }
    void getImageFromUrl(const std::string& url, const std::string& defaultPath, const std::string&,
                         FileResponse cb) override {
        {
            std::lock_guard lock(mutex_);
            fileUrls_.push_back(url);
        }
        auto path = fileFetcher ? fileFetcher(url, defaultPath) : std::nullopt;
        if (path) {
            cb(tq::kStateSuccess, std::nullopt, std::move(path));
        } else {
            cb(tq::kStateNetworkError, std::nullopt, std::nullopt);
        }
    }

private:
    template <class T>
    std::vector<T> copy(const std::vector<T>& kept) const {
        std::lock_guard lock(mutex_);
        return kept;
    }

    mutable std::mutex mutex_;
    std::vector<TqResLoadInfo> uploads_;
    std::vector<TqResLoadInfo> downloads_;
    std::vector<std::string> urls_;
    std::vector<std::string> fileUrls_;
    std::vector<std::string> cancelled_;
};
