#pragma once

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "TqProtocol/Resource/TqModelResourceInfo.h"

class LocalOrganization;
class QWidget;
class TqModelUserMessage;
class TqResImageSource;

// What the picture, document and voice bubbles ask of the resource and
// message buses, and the save dialog. shared() is the business manager's
// unless a test installed a fake. Answers arrive on the main thread.
class TqFileBubbleServices {
public:
    using InfoCallback = std::function<void(std::optional<TqModelResourceInfo>, bool valid)>;
    using TransferCallback = std::function<void(std::int32_t code, std::optional<std::string> desc,
                                                std::optional<TqModelResourceInfo>)>;
    using DownloadProgress = std::function<void(double percent, std::uint64_t bytes)>;

    // The kinds of download.
    static constexpr std::int32_t kResPicture = 0;
    static constexpr std::int32_t kResVoice = 1;
    static constexpr std::int32_t kResFile = 2;

    virtual ~TqFileBubbleServices() = default;

    virtual void getResourceInfo(const std::string& resId,
                                 const std::shared_ptr<LocalOrganization>& org,
                                 InfoCallback cb) = 0;
    // `path`: a copy is also put there (a save-as).
    virtual void downloadResource(const std::string& resId, std::int32_t resType,
                                  std::optional<std::string> path,
                                  const std::shared_ptr<LocalOrganization>& org,
                                  TransferCallback cb, DownloadProgress progress) = 0;
    virtual void cancelDownload(const std::string& resId,
                                const std::shared_ptr<LocalOrganization>& org) = 0;
    // A transfer of the resource runs (a bubble built during a download
    // shows it, and joins it by asking the download again).
    virtual bool isDownloading(const std::string& /*resId*/,
                               const std::shared_ptr<LocalOrganization>& /*org*/) {
        return false;
    }
    // The user asked for the resource: a "no such resource" the server
    // gave earlier is asked again.
    virtual void forgetMissingResource(const std::string& /*resId*/,
                                       const std::shared_ptr<LocalOrganization>& /*org*/) {}
    virtual void cancelUpload(const std::string& resId,
                              const std::shared_ptr<LocalOrganization>& org) = 0;
    // Deletes the message and announces its removal.
    virtual void removeMessage(const TqModelUserMessage& message,
                               const std::shared_ptr<LocalOrganization>& org) = 0;
    // The stored display size of the first resource whose id begins with
    // `resId` (the full picture before its thumbnail).
    virtual std::optional<std::string> syncResThumbnailDisplaySizeById(
        const std::string& resId, const std::shared_ptr<LocalOrganization>& org) = 0;
    virtual void updateResDisplaySize(const std::string& displaySize, const std::string& resId,
                                      const std::shared_ptr<LocalOrganization>& org) = 0;
    // A file dialog proposing `name`; `chosen` hears a non-empty path only
    // when the user confirmed one.
    virtual void chooseSavePath(const QString& name, QWidget* window,
                                std::function<void(std::string)> chosen) = 0;

    // Where the picture views load their pictures from.
    virtual TqResImageSource& imageSource() = 0;

    static TqFileBubbleServices& shared();
    // Replaces the shared services (null: the standard ones again); answers
    // the ones replaced.
    static std::shared_ptr<TqFileBubbleServices> install(
        std::shared_ptr<TqFileBubbleServices> services);
};
