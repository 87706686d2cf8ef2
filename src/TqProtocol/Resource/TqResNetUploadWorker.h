#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/TqTypes.h"
#include "TqProtocol/Resource/TqResNetWorker.h"

class TqResourceServiceProtocol;

// Sends one local file at a time for a domain's transfer manager. It first
// asks the server whether the content is stored already (by its MD5, or by
// its id when it has none): under the same id the upload is done, under
// another one the server copies it (801, the id taken, counts as done).
// Otherwise it reads the file: up to 1,048,575 bytes go in one post, larger
// files in parts of 1 MiB ("<id>@<n>"), of which only those the server does
// not list yet are posted, then joined. At most one part is held in memory;
// a file that reads short fails with -17 rather than posting what it got.
// Every outcome reaches the manager and then every finish block.
//
// Runs entirely on the manager's queue; answers re-enter there and are
// dropped once the worker has moved on.
class TqResNetUploadWorker final : public TqResNetWorker {
public:
    static constexpr std::uint64_t kPartLength = 1u << 20;
    // Files up to this size are posted whole.
    static constexpr std::uint64_t kMaxWholeLength = kPartLength - 1;

    TqResNetUploadWorker(const TqResNetWorkerContext& context,
                         std::weak_ptr<TqResNetUploadWorkerDelegate> delegate);
    ~TqResNetUploadWorker() override;

    void startWork() override;
    void cancelWork() override;

    // Bytes counted as sent. Manager's queue.
    std::uint64_t totalSendSize() const { return totalSendSize_; }

    // The id of part n of the upload `identity`: "<identity>@<n>".
    static std::string partId(const std::string& identity, std::uint32_t n);

private:
    void doNextTask();
    void takeNext();
    void finishCurrentTask();
    void initNewFileInfo(std::shared_ptr<TqNetFileProcessInfo> record);
    void reportFinish(std::int32_t code, const std::optional<std::string>& desc);
    void updateProgress();

    void getFileInfo();
    void saveAs(const std::string& fromResourceId);
    void postFile();
    // False when the part could not be read (the transfer has ended).
    bool doPostResource(const std::string& resourceId, std::uint64_t offset, std::uint64_t length);
    void queryPartsResourceInfo();
    void doUploadPartsResource();
    void completePartResource();
    // The bytes of the file from `offset`; nothing unless all `length` came.
    std::optional<tq::Bytes> readFile(std::uint64_t offset, std::uint64_t length) const;
    std::uint64_t partLength(std::uint32_t n) const;

    const std::weak_ptr<TqResNetUploadWorkerDelegate> delegate_;
    const std::shared_ptr<TqResourceServiceProtocol> service_;

    // The current file (reset by initNewFileInfo).
    int fileHandle_ = -1;
    std::string accessPath_;
    bool bookmarkEnabled_ = false;
    std::vector<std::string> sendPartResIds_;
    std::vector<std::string> remainPartResIds_;
    std::uint64_t totalSendSize_ = 0;
    std::uint32_t originPartCount_ = 0;
    std::uint32_t currentRemainIndex_ = 0;
    // Parts posted and not answered yet; at most kPartsInFlight.
    std::uint32_t partsInFlight_ = 0;
    static constexpr std::uint32_t kPartsInFlight = 2;
};
