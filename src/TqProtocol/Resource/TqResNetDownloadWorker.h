#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Resource/TqNetFileWorkerStatus.h"
#include "TqProtocol/Resource/TqResNetTransferWorkers.h"
#include "TqProtocol/Resource/TqResNetWorker.h"
#include "TqProtocol/Resource/TqResourceResponses.h"
#include "TqProtocol/Util/EncryptUtils.h"

class TqHTTPDownloadRequestOperation;
class TqResourceServiceProtocol;

// Fetches one resource at a time for a domain's transfer manager: asks the
// resource service for the description (and, for an enciphered resource,
// its key), then fetches the bytes over HTTP in up to three ranges (the
// first three attempts of a resource with an HTTP location, when the
// organisation has a resource download server) or over the short-session
// socket in parts of at most 1 MiB, checks the MD5, deciphers an
// enciphered file, moves the result to its final path and reports the
// outcome to the manager; then it takes the next download.
//
// Files of a resource R (folders from the service manager's delegate; every
// name that comes from outside is one sanitised component inside its
// folder): the partial file "<temp>/R.lcl" (socket; resumed by its length),
// the temp file "<temp>/R.tmp" with the ranges' state in "<temp>/R.sts"
// (HTTP; resumed range by range), the cipher text "<encrypt>/R" (kept), the
// plain text "<decrypt>/R_dec" on its way to the final path. What fails a
// digest is deleted; partial data survives any other failure for the next
// attempt. Nothing reaches the final path unless it matched its digests.
//
// Outcome codes: the answers' own (-12, -13, the server's), -15 "写数据失败"
// (a part or the file not written, deciphered or moved), -16 "下载失败" (a
// digest differs), -1005 or -9999 "下载失败" (an HTTP range failed).
//
// Runs entirely on the manager's queue; answers re-enter there and are
// dropped once the worker has moved on.
class TqResNetDownloadWorker final : public TqResNetWorker {
public:
    // Parts asked for over the socket are at most this long.
    static constexpr std::uint64_t kPartLength = 1u << 20;
    // Attempts up to this one go over HTTP when they can.
    static constexpr std::int64_t kMaxHttpAttempt = 3;

    TqResNetDownloadWorker(const TqResNetWorkerContext& context,
                           std::weak_ptr<TqResNetDownloadWorkerDelegate> delegate,
                           TqResNetWorkerEnvironment environment);
    ~TqResNetDownloadWorker() override;

    void startWork() override;
    void cancelWork() override;

    // Bytes of the current file received so far. Manager's queue.
    std::uint64_t currentStart() const { return currentStart_; }

    // The folder a download of this kind is saved in when the caller named
    // no path: files (resType 2) in the download folder; otherwise an
    // enciphered resource in the decrypt folder, a picture in the image
    // folder, a voice clip in the voice folder, anything else in the
    // download folder.
    static std::string defaultDownloadFolder(const TqResNetFolders& folders, std::int32_t resType,
                                             bool encrypted);
    // The final path of a download the caller named no path for, from the
    // server's description; nothing when it would lead outside its folder.
    static std::optional<std::filesystem::path> defaultFinalPath(const TqResNetFolders& folders,
                                                                 std::int32_t resType,
                                                                 const std::string& identity,
                                                                 const TqModelResourceInfo& answer,
                                                                 bool encrypted);
    // The download URL of a resource location on the organisation's resource
    // download server, signed for the organisation; nothing when no URL can
    // be formed.
    static std::optional<std::string> downloadUrl(const std::string& resDownloadServer,
                                                  const std::string& resUrl,
                                                  const TqOrganization& organization);
    // Whether the file's MD5, as 32 lower-case hexadecimal digits, equals
    // `md5` exactly (an empty `md5` never does).
    static bool checkMD5(const std::filesystem::path& path, const std::string& md5);

private:
    class RangeBatch;

    void doNextTask();
    void takeNext();
    void finishCurrentTask();
    void initNewFileInfo(std::shared_ptr<TqNetFileProcessInfo> record);
    void reportFinish(std::int64_t code, const std::optional<std::string>& desc, const char* step);
    void updateProgress();

    // The steps of a download.
    void getFileInfo();
    void onFileInfo(const std::shared_ptr<TqRespQueryResourceInfo>& answer);
    void queryResourceKey();
    void doGetHTTPFile();
    void startSocketTransfer();
    void checkAndGetFile();
    // Asks the parts after what was asked so far, up to kPartsInFlight.
    void askParts();
    // An answer to the part at `offset`: kept until the parts before it are
    // in the file, then appended in file order.
    void partArrived(std::uint64_t offset, std::uint64_t asked,
                     std::shared_ptr<TqRespGetPartResource> answer);
    void writePartData(std::shared_ptr<TqRespGetPartResource> part, std::uint64_t asked);
    // Adds the part appended last to the partial file's digest.
    void flushDigest();
    void normalFileDone();
    // Moves the plain file to the final path, or to the first free place of
    // the fallbacks; the path it reached.
    std::optional<std::filesystem::path> moveToFinalPath(const std::filesystem::path& file);

    // The HTTP path.
    bool prepareForDownloadFile(const std::filesystem::path& tempPath,
                                const std::filesystem::path& statusPath);
    void onRangeProgress();
    void onRangesDone();
    void saveRangeStatus();
    void cancelRanges();

    // Names of the current file's pieces; nothing when the identity cannot
    // name a file inside its folder.
    std::optional<std::filesystem::path> localFileName() const;
    std::optional<std::filesystem::path> tempFileName() const;
    std::optional<std::filesystem::path> statusFileName() const;
    std::uint64_t getLocalFileSize() const;

    const std::weak_ptr<TqResNetDownloadWorkerDelegate> delegate_;
    const std::shared_ptr<TqResourceServiceProtocol> service_;
    const TqResNetWorkerEnvironment environment_;

    // The current file (reset by initNewFileInfo).
    std::optional<TqResNetFolders> folders_;
    std::uint64_t currentStart_ = 0;
    // HTTP path: what the file held when the status file was last written.
    std::uint64_t statusSavedAt_ = 0;
    static constexpr std::uint64_t kStatusEveryBytes = 1u << 20;
    std::vector<std::shared_ptr<TqHTTPDownloadRequestOperation>> partWorkers_;
    std::shared_ptr<RangeBatch> completionOperation_;
    // The ranges being fetched over HTTP; unset on the socket path.
    std::optional<std::vector<TqNetFileWorkerStatus>> workersStatus_;
    // Socket path: the MD5 of the partial file's bytes, worked out as they
    // are appended (while the next part is on its way) instead of read back
    // at the end; unset when the file could not be read when resuming. The
    // part appended last may not be in it yet: it is in unhashed_.
    std::optional<TqMd5Stream> received_;
    std::shared_ptr<TqRespGetPartResource> unhashed_;
    // Socket path: the next part is on its way while one is appended and
    // hashed, so the connection never waits for the worker's queue. The end
    // of what was asked, the parts asked and not answered, the answers that
    // came before a part ahead of them, and the generation of the asks (a
    // part shorter than asked makes the ones after it stale).
    static constexpr std::uint32_t kPartsInFlight = 2;
    struct ArrivedPart {
        std::shared_ptr<TqRespGetPartResource> answer;
        std::uint64_t asked = 0;
    };
    std::uint64_t askedUpTo_ = 0;
    std::uint32_t partsAsked_ = 0;
    std::map<std::uint64_t, ArrivedPart> arrivedParts_;
    std::uint64_t askGeneration_ = 0;
};
