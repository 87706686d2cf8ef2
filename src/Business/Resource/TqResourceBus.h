#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Business/Resource/TqResourceCaches.h"
#include "Business/TqBaseBus.h"
#include "Platform/TqExport.h"
#include "TqProtocol/Base/TqResNetMgrProtocol.h"
#include "TqProtocol/Resource/TqModelResourceInfo.h"

class LocalOrganization;
class TqPlatMgr;
class TqServiceManager;

// The business object of resources: message attachments, pictures, voice
// clips, card photos and documents that travel through the organisation's
// resource service. Created seventh by the business manager.
//
// It keeps one record per resource in the organisation's resource table,
// answers from a valid local copy (length and MD5 as the record states)
// before anything is downloaded, deciphers an enciphered download that is
// already on disk, names and places downloaded files inside the folders of
// the store, copies files where the user chose, uploads with progress and
// fetches pictures and files from plain URLs. Pictures reach the windows as
// paths and encoded bytes (TqResourceImage), never decoded: the windows
// decode them. Recently read pictures are kept in a bounded cache.
//
// Threads: the asynchronous operations work on the service queue and answer
// once on the main queue (responseFromUrl on the protocol-response queue);
// the sync* operations and the transfer control answer on the caller's
// thread. A resource id that is empty or holds anything but letters, digits,
// ".", "-" and "_" (a path in disguise) is refused at once with -13.
//
// A resource the server answered as not existing (800) is remembered per
// organisation for the life of the bus: every later download or picture of
// it answers 800 at once, without a request, until the user asks for it
// again (forgetMissingResource). Other failures are not remembered.
class TQ_PROGRAM_EXPORT TqResourceBus final : public TqBaseBus {
public:
    // The end of a transfer: code (0 success), description, the record.
    using TransferCallback = std::function<void(std::int32_t code, std::optional<std::string> desc,
                                                std::optional<TqModelResourceInfo>)>;
    // Percent 0 to 100 and the bytes done.
    using DownloadProgress = std::function<void(double percent, std::uint64_t bytes)>;
    // The end of an upload: 0, or the failure's code and text; the record as
    // the transfer left it.
    using UploadCallback = std::function<void(std::int32_t code, std::optional<std::string> desc,
                                              TqModelResourceInfo info)>;
    // Percent done, 0 to 100.
    using UploadProgress = std::function<void(double percent)>;
    using ImageCallback = std::function<void(std::optional<TqResourceImage>)>;
    // The local path (nothing when the fetch failed) and the picture
    // (nothing when none could be read).
    using UrlImageCallback =
        std::function<void(std::optional<std::string> path, std::optional<TqResourceImage>)>;
    // The record (or nothing) and a flag: for getResourceInfo whether its
    // copy is valid, for queryResourceInfo whether it came from the table.
    using InfoCallback = std::function<void(std::optional<TqModelResourceInfo>, bool)>;
    using DisplaySizeCallback = std::function<void(std::optional<std::string>)>;
    using FileCallback = std::function<void(std::int32_t code, std::optional<std::string> desc,
                                            std::optional<std::string> path)>;

    // Bytes of pictures kept at most, and of a single picture read at most.
    static constexpr std::size_t kImageCacheBytes = 64u << 20;
    static constexpr std::size_t kMaxImageBytes = 32u << 20;

    TqResourceBus(TqServiceManager& serviceManager, TqPlatMgr& platMgr,
                  std::size_t imageCacheBytes = kImageCacheBytes);
    ~TqResourceBus() override;

    // A picture by resource id: from the cache (with `cached`), else
    // downloaded as a picture when needed and read from its local copy; a
    // picture read is kept under the id with `cached`.
    void getImageByResId(const std::string& resId, bool cached,
                         const std::shared_ptr<LocalOrganization>& org, ImageCallback cb);
    // resType 0 picture, 1 voice, 2 file. `path`: where the caller wants the
    // file (a save-as), or nothing for the store's folders. A valid copy
    // answers 0 without a transfer and without progress.
    void downloadResource(const std::string& resId, std::int32_t resType,
                          std::optional<std::string> path,
                          const std::shared_ptr<LocalOrganization>& org, TransferCallback cb,
                          DownloadProgress progress = {});
    // Uploads the file at the record's localPath: on the service queue its
    // digest, type, name and length are read from the file (replacing what
    // the caller set), the record is stored, and the upload starts. A second
    // request for a resource in transfer joins it. Progress and the one
    // completion arrive on the main queue; either may be empty.
    void uploadResourceInfo(TqModelResourceInfo info, const std::shared_ptr<LocalOrganization>& org,
                            UploadCallback cb, UploadProgress progress = {});

    void getResourceInfo(const std::string& resId, const std::shared_ptr<LocalOrganization>& org,
                         InfoCallback cb);
    // The stored record, else the server's (not stored).
    void queryResourceInfo(const std::string& resId, const std::optional<std::string>& md5,
                           const std::shared_ptr<LocalOrganization>& org, InfoCallback cb);
    bool syncCheckResourceExist(const std::string& resId,
                                const std::shared_ptr<LocalOrganization>& org);

    void getResDisplaySizeById(const std::string& resId,
                               const std::shared_ptr<LocalOrganization>& org,
                               DisplaySizeCallback cb);
    void getResThumbnailDisplaySizeById(const std::string& resId,
                                        const std::shared_ptr<LocalOrganization>& org,
                                        DisplaySizeCallback cb);
    std::optional<std::string> syncResDisplaySizeById(
        const std::string& resId, const std::shared_ptr<LocalOrganization>& org);
    std::optional<std::string> syncResThumbnailDisplaySizeById(
        const std::string& resId, const std::shared_ptr<LocalOrganization>& org);
    void updateResDisplaySize(const std::string& displaySize, const std::string& resId,
                              const std::shared_ptr<LocalOrganization>& org,
                              std::function<void()> cb = {});

    // The user asked for the resource again (a click on a download): the
    // server's "no such resource" is no longer taken for its answer.
    void forgetMissingResource(const std::string& resId,
                               const std::shared_ptr<LocalOrganization>& org);
    bool isKnownMissing(const std::string& resId, const std::shared_ptr<LocalOrganization>& org);

    bool isResUploading(const std::string& resId, const std::shared_ptr<LocalOrganization>& org);
    bool isResDownloading(const std::string& resId, const std::shared_ptr<LocalOrganization>& org);
    void pauseUpload(const std::string& resId, const std::shared_ptr<LocalOrganization>& org);
    void pauseDownload(const std::string& resId, const std::shared_ptr<LocalOrganization>& org);
    void cancelUpload(const std::string& resId, const std::shared_ptr<LocalOrganization>& org);
    void cancelDownload(const std::string& resId, const std::shared_ptr<LocalOrganization>& org);

    // An HTTP GET of JSON through the organisation's transfer manager; `cb`
    // runs once, on the protocol-response queue (at once, -13, without a
    // route).
    void responseFromUrl(const std::string& url, const std::shared_ptr<LocalOrganization>& org,
                         TqResNetMgrProtocol::UrlResponse cb);
    // A picture from a URL, stored under filePathForURL in the image folder.
    void getImageFromUrl(const std::string& url, bool cached,
                         const std::shared_ptr<LocalOrganization>& org, UrlImageCallback cb);
    // A file from a URL, moved into `fileDir` under the name the server
    // suggests (made one safe component), numbered when taken.
    void getFileFromUrl(const std::string& url, const std::string& fileDir,
                        const std::shared_ptr<LocalOrganization>& org, FileCallback cb);

    // Where a URL's picture is kept: the file named by the lower-case hex MD5
    // of the URL (without one trailing "/") in `imageFolder` (the store's
    // TqPlatMgr::imagePath(); with or without a closing separator). Nothing
    // for an empty URL. The name is made of hex digits alone, so it stays
    // inside the folder whatever the URL holds. Any thread.
    static std::optional<std::string> filePathForURL(const std::string& url,
                                                     const std::string& imageFolder);
    // Letters, digits, ".", "-" and "_", and not "." or "..".
    static bool isSafeResourceId(const std::string& resId);

    TqResourceImageCache& imageCache();

private:
    struct State;

    std::shared_ptr<State> state_;
};
