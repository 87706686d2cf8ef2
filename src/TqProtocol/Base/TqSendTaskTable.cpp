#include "TqProtocol/Base/TqSendTaskTable.h"

#include "TqProtocol/Base/TqRequestPackage.h"
#include "TqProtocol/Base/TqSendPackageTask.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Util/QrLog.h"

TqSendTaskTable::TqSendTaskTable() { tasks_.reserve(20); }
TqSendTaskTable::~TqSendTaskTable() = default;

std::uint16_t TqSendTaskTable::nextSeqLocked() {
    // 65535 numbers exist; at most that many candidates need looking at.
    for (std::uint32_t tries = 0; tries < 65535; ++tries) {
        if (seq_ == 0) {
            seq_ = 1;
        }
        const std::uint16_t candidate = seq_;
        seq_ = static_cast<std::uint16_t>(candidate + 1);
        if (tasks_.find(candidate) == tasks_.end()) {
            return candidate;
        }
    }
    return 0;
}

std::uint16_t TqSendTaskTable::getSeq() {
    std::lock_guard lock(mutex_);
    return nextSeqLocked();
}

std::shared_ptr<TqSendPackageTask> TqSendTaskTable::registerTask(
    std::shared_ptr<TqRequestPackage> package, TqResponseBlock block,
    std::weak_ptr<TqSendTaskSocket> socket) {
    if (!package) {
        return nullptr;
    }
    std::lock_guard lock(mutex_);
    const std::uint16_t seq = nextSeqLocked();
    if (seq == 0) {
        TQLOG_ERROR("no free seq, pending:%zu, type:%u", tasks_.size(),
                    package->getPtclModelType());
        return nullptr;  // the block goes out of scope and answers -12
    }
    package->setHeaderSeq(seq);
    auto task = TqSendPackageTask::initData(package, std::move(block), std::move(socket));
    if (package->getHeaderAction() == TqPackageHeader::kActionRequest) {
        tasks_[seq] = task;
    }
    return task;
}

std::shared_ptr<TqSendPackageTask> TqSendTaskTable::removeMessage(
    std::uint16_t seq, const TqSendPackageTask* expected) {
    std::lock_guard lock(mutex_);
    auto it = tasks_.find(seq);
    if (it == tasks_.end() || (expected != nullptr && it->second.get() != expected)) {
        return nullptr;
    }
    auto task = std::move(it->second);
    tasks_.erase(it);
    return task;
}

std::vector<std::shared_ptr<TqSendPackageTask>> TqSendTaskTable::takeAll() {
    std::vector<std::shared_ptr<TqSendPackageTask>> all;
    std::lock_guard lock(mutex_);
    all.reserve(tasks_.size());
    for (auto& [seq, task] : tasks_) {
        all.push_back(std::move(task));
    }
    tasks_.clear();
    return all;
}

void TqSendTaskTable::notifyAllFailure() {
    for (auto& task : takeAll()) {
        task->responseWithStateCode(tq::kStateTimeout, tq::kStateTimeoutText);
    }
}

std::size_t TqSendTaskTable::size() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}
