#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/TqExecutor.h"

class TqHttpOperation;
class TqNetFileProcessInfo;
class TqResourceServiceProtocol;
struct TqModelResourceInfo;

// The workers' own outcome codes, besides those the answers carry.
namespace tq {
// A part or the finished file was not written, deciphered or moved.
inline constexpr std::int32_t kResStateWriteFailed = -15;
inline constexpr const char* kResStateWriteFailedText = "写数据失败";
// A download's digest differs (its data is deleted); an HTTP range failed
// (-1005 when its connection was lost, else -9999).
inline constexpr std::int32_t kResStateDownloadFailed = -16;
inline constexpr std::int32_t kResStateRangeLost = -1005;
inline constexpr std::int32_t kResStateRangeFailed = -9999;
inline constexpr const char* kResStateDownloadFailedText = "下载失败";
// The file to upload is missing or cannot be read whole.
inline constexpr std::int32_t kResStateFileMissing = -17;
inline constexpr const char* kResStateFileMissingText = "文件不存在或损坏";
// The server's answer for a resource it does not have.
inline constexpr std::int32_t kResStateNoSuchResource = 800;
inline constexpr const char* kResStateNoSuchResourceText = "资源不存在";
}  // namespace tq

// What a download worker asks of its manager. Called on the manager's queue.
class TqResNetDownloadWorkerDelegate {
public:
    virtual ~TqResNetDownloadWorkerDelegate() = default;
    // The next waiting download, now in work; null when none waits.
    virtual std::shared_ptr<TqNetFileProcessInfo> getNextDownloadFile() = 0;
    // True when the download has ended for good: the worker then calls the
    // record's finish blocks (TqNetFileProcessInfo::callFinish). False when
    // it was queued for another attempt: no block is called.
    virtual bool onFileDownloadFinish(const std::string& resourceId, std::int64_t code,
                                      const std::optional<std::string>& desc) = 0;
    // Runs an HTTP range request on the domain's operation queue.
    virtual void addDownloadOperation(std::shared_ptr<TqHttpOperation> operation) = 0;
};

// What an upload worker asks of its manager. Called on the manager's queue.
class TqResNetUploadWorkerDelegate {
public:
    virtual ~TqResNetUploadWorkerDelegate() = default;
    virtual std::shared_ptr<TqNetFileProcessInfo> getNextUploadFile() = 0;
    // The worker calls the record's finish blocks whatever happens here.
    virtual void onFileUploadFinish(const std::string& resourceId, std::int64_t code,
                                    const std::optional<std::string>& desc) = 0;
};

// The base of the download and upload workers. A worker runs one transfer
// at a time, entirely on its manager's serial queue: it asks its delegate
// for the next transfer, reports each outcome through the delegate and then
// takes the next one by itself.
//
// What the manager relies on:
//   startWork()   an idle worker asks its delegate for the next transfer;
//                 a busy one goes on.
//   cancelWork()  drops the transfer in work at once, reporting nothing and
//                 calling no block; the worker is idle afterwards, and
//                 answers still under way for the dropped transfer are
//                 ignored (compare getCurrentFileIndentity() when they come).
//   getCurrentFileIndentity()  the resource id in work; nothing when idle.
// Both are called on the manager's queue.
class TqResNetWorker : public std::enable_shared_from_this<TqResNetWorker> {
public:
    TqResNetWorker(std::string domain, std::shared_ptr<TqExecutor> maintainerQueue);
    virtual ~TqResNetWorker();
    TqResNetWorker(const TqResNetWorker&) = delete;
    TqResNetWorker& operator=(const TqResNetWorker&) = delete;

    virtual void startWork() = 0;
    virtual void cancelWork() = 0;

    const std::string& domain() const { return domain_; }
    const std::shared_ptr<TqExecutor>& maintainerQueue() const { return maintainerQueue_; }
    // The transfer in work; null while idle. Manager's queue.
    const std::shared_ptr<TqNetFileProcessInfo>& info() const { return info_; }
    std::optional<std::string> getCurrentFileIndentity() const;

    // Runs the block at once when called on the manager's queue, else
    // queues it there.
    void dispatchOnQueue(TqTask block) const;
    // Merges the server's description into the transfer's resource (never
    // its id, key, local path or display size) and calls every update-info
    // block with it. Manager's queue.
    void updateDownLoadFileInfo(const TqModelResourceInfo& serverInfo);

protected:
    // Every transfer taken (or dropped) starts a new turn of the worker.
    void setInfo(std::shared_ptr<TqNetFileProcessInfo> info) {
        info_ = std::move(info);
        ++turn_;
    }

    // A block for an answer (a service response, an HTTP callback) to what
    // the worker is doing now: it holds the worker weakly, re-enters on the
    // manager's queue and runs `handle` there only while the worker is still
    // in the same turn. A later transfer, or the same resource taken again
    // after a pause, is another turn: an answer meant for an earlier one
    // never touches its files. Made on the manager's queue.
    template <class Arg>
    std::function<void(Arg)> whileCurrent(std::function<void(Arg)> handle) {
        return [weak = weak_from_this(), turn = turn_,
                handle = std::make_shared<std::function<void(Arg)>>(std::move(handle))](Arg arg) {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            self->dispatchOnQueue([weak, turn, handle, arg = std::move(arg)]() mutable {
                auto self = weak.lock();
                if (self && self->turn_ == turn && self->info_) {
                    (*handle)(std::move(arg));
                }
            });
        };
    }
    // The same for a callback without an argument.
    std::function<void()> whileCurrent(std::function<void()> handle) {
        auto wrapped = whileCurrent<bool>([handle = std::move(handle)](bool) { handle(); });
        return [wrapped = std::move(wrapped)] { wrapped(true); };
    }

private:
    const std::string domain_;
    const std::shared_ptr<TqExecutor> maintainerQueue_;
    std::shared_ptr<TqNetFileProcessInfo> info_;
    // Manager's queue only.
    std::uint64_t turn_ = 0;
};

// What a worker is made with.
struct TqResNetWorkerContext {
    std::string domain;
    // The manager's serial queue, where the worker runs.
    std::shared_ptr<TqExecutor> maintainerQueue;
    // The resource packets (TqReqResource).
    std::shared_ptr<TqResourceServiceProtocol> service;
};

// Makes the workers of every domain's manager (the real download and upload
// workers, or a test's fakes). A manager without a factory makes none, and
// its transfers wait.
class TqResNetWorkerFactory {
public:
    virtual ~TqResNetWorkerFactory() = default;
    virtual std::shared_ptr<TqResNetWorker> makeDownloadWorker(
        const TqResNetWorkerContext& context,
        std::weak_ptr<TqResNetDownloadWorkerDelegate> delegate) = 0;
    virtual std::shared_ptr<TqResNetWorker> makeUploadWorker(
        const TqResNetWorkerContext& context,
        std::weak_ptr<TqResNetUploadWorkerDelegate> delegate) = 0;
};
