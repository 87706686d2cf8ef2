#pragma once

#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Resource/TqNetFileProcessInfo.h"
#include "TqProtocol/Resource/TqResNetMgr.h"
#include "TqProtocol/Resource/TqResNetWorker.h"

// What the fake workers did, in order: "take:A", "cancel:A".
class TqWorkerLog {
public:
    void add(std::string event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

// A worker that takes transfers from its manager as the real ones do and
// ends them when the test says so (end()), reporting like the real ones:
// the delegate first, then the finish blocks when the transfer ended for
// good, then the next transfer.
class TqFakeResNetWorker final : public TqResNetWorker {
public:
    TqFakeResNetWorker(const TqResNetWorkerContext& context,
                       std::weak_ptr<TqResNetDownloadWorkerDelegate> downloads,
                       std::weak_ptr<TqResNetUploadWorkerDelegate> uploads,
                       std::shared_ptr<TqWorkerLog> log)
        : TqResNetWorker(context.domain, context.maintainerQueue),
          downloads_(std::move(downloads)),
          uploads_(std::move(uploads)),
          log_(std::move(log)) {}

    void startWork() override {
        if (!info()) {
            next();
        }
    }
    void cancelWork() override {
        if (auto id = getCurrentFileIndentity()) {
            log_->add("cancel:" + *id);
        }
        setInfo(nullptr);
    }

    // Ends the transfer in work with `code`. Manager's queue.
    void end(std::int64_t code) {
        auto record = info();
        if (!record) {
            return;
        }
        const std::optional<std::string> desc =
            code == 0 ? std::nullopt : std::optional<std::string>("failed");
        bool final = true;
        if (auto delegate = downloads_.lock()) {
            final = delegate->onFileDownloadFinish(record->resourceId(), code, desc);
        } else if (auto uploads = uploads_.lock()) {
            uploads->onFileUploadFinish(record->resourceId(), code, desc);
        }
        if (final) {
            record->callFinish(code, desc);
        }
        setInfo(nullptr);
        next();
    }

private:
    void next() {
        std::shared_ptr<TqNetFileProcessInfo> record;
        if (auto delegate = downloads_.lock()) {
            record = delegate->getNextDownloadFile();
        } else if (auto uploads = uploads_.lock()) {
            record = uploads->getNextUploadFile();
        }
        if (record) {
            log_->add("take:" + record->resourceId());
        }
        setInfo(std::move(record));
    }

    std::weak_ptr<TqResNetDownloadWorkerDelegate> downloads_;
    std::weak_ptr<TqResNetUploadWorkerDelegate> uploads_;
    std::shared_ptr<TqWorkerLog> log_;
};

// Makes fake workers, at most `limit` per direction.
class TqFakeResNetWorkerFactory final : public TqResNetWorkerFactory {
public:
    explicit TqFakeResNetWorkerFactory(std::size_t limit = TqResNetMgr::kMaxWorkers)
        : limit_(limit) {}

    std::shared_ptr<TqResNetWorker> makeDownloadWorker(
        const TqResNetWorkerContext& context,
        std::weak_ptr<TqResNetDownloadWorkerDelegate> delegate) override {
        return make(downloads, context, std::move(delegate), {});
    }
    std::shared_ptr<TqResNetWorker> makeUploadWorker(
        const TqResNetWorkerContext& context,
        std::weak_ptr<TqResNetUploadWorkerDelegate> delegate) override {
        return make(uploads, context, {}, std::move(delegate));
    }

    // Touched on the manager's queue only.
    std::vector<std::shared_ptr<TqFakeResNetWorker>> downloads;
    std::vector<std::shared_ptr<TqFakeResNetWorker>> uploads;
    std::shared_ptr<TqWorkerLog> log = std::make_shared<TqWorkerLog>();

private:
    std::shared_ptr<TqResNetWorker> make(std::vector<std::shared_ptr<TqFakeResNetWorker>>& list,
                                         const TqResNetWorkerContext& context,
                                         std::weak_ptr<TqResNetDownloadWorkerDelegate> down,
                                         std::weak_ptr<TqResNetUploadWorkerDelegate> up) {
        if (list.size() >= limit_) {
            return nullptr;
        }
        list.push_back(
            std::make_shared<TqFakeResNetWorker>(context, std::move(down), std::move(up), log));
        return list.back();
    }

    std::size_t limit_;
};

// Runs `work` on the manager's queue and waits until it ran, with whatever
// it started there inline.
template <class Work>
void tqOnManagerQueue(TqResNetMgr& manager, Work work) {
    std::promise<void> done;
    manager.maintainerQueue()->post([&] {
        work();
        done.set_value();
    });
    done.get_future().wait();
}
