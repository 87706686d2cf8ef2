#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "UI/ImageViewer/TqImageViewerDecode.h"

class LocalOrganization;
class QObject;
class QWidget;
struct TqModelAttachmentFile;

// Everything the image viewer uses of the business layer, the desktop and
// other windows: the resource bus's downloads, decodes on a worker, the
// forward picker, the save sheet, file copies and the download folder, and
// the keeper of file access. The standard one is the application's; tests
// hand the viewer a recording fake. Main thread, except copyFile.
class TqImageViewerServices {
public:
    using Org = std::shared_ptr<LocalOrganization>;
    // The end of a download: code (0 success) and the local file.
    using DownloadDone =
        std::function<void(std::int32_t code, std::optional<std::string> localPath)>;
    // Percent done, 0 to 100.
    using DownloadProgress = std::function<void(double percent)>;

    virtual ~TqImageViewerServices() = default;

    // A picture resource (type 0) into the store's folders; progress and
    // the one completion arrive on the main thread.
    virtual void downloadResource(const std::string& resId, const Org& org, DownloadDone done,
                                  DownloadProgress progress) = 0;
    // Decodes on a worker and answers on the main thread, unless `context`
    // is gone by then.
    virtual void decodePicture(TqViewerDecodeRequest request, QObject* context,
                               std::function<void(TqViewerPicture)> done) = 0;
    // The forward picker over `parentWindow` with the picture to send.
    virtual void forwardPicture(const TqModelAttachmentFile& picture, const Org& org,
                                QWidget* parentWindow) = 0;
    // The save sheet on `window` proposing `name`: the chosen path, or
    // nothing when it was cancelled.
    virtual void chooseSavePath(const std::string& name, QWidget* window,
                                std::function<void(std::optional<std::string>)> done) = 0;
    // A file copied over whatever is at `to`; a worker's work (any thread).
    virtual bool copyFile(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    virtual std::string downloadFolder() = 0;
    // The kept access to a file the user picked, while the viewer shows it.
    virtual void startAccessing(const std::string& path) = 0;
    virtual void stopAccessing(const std::string& path) = 0;

    static std::shared_ptr<TqImageViewerServices> standard();
};
