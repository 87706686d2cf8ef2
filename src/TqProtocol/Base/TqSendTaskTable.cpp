/*
 * Numbers outgoing packets and keeps the tasks of waiting requests in a hash table with linear
 * probing. registerTask draws a number, stamps it on the package and enters a request's task;
 * removeMessage or takeAll later hands that task to whoever gets to answer it. The private helpers
 * take no lock themselves: they rely on the caller holding mutex_, which is not recursive, so they
 * must not call the public methods.
 */
#include "TqProtocol/Base/TqSendTaskTable.h"

#include "TqProtocol/Base/TqRequestPackage.h"
#include "TqProtocol/Base/TqSendPackageTask.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Util/QrLog.h"

// The slot count must stay a power of two, because slotOf masks with size - 1; growth doubles it,
// which keeps this true.
TqSendTaskTable::TqSendTaskTable() : slots_(32) {}
TqSendTaskTable::~TqSendTaskTable() = default;

std::uint16_t TqSendTaskTable::nextSeqLocked() {
    // 65535 numbers exist; at most that many candidates need looking at.
    for (std::uint32_t tries = 0; tries < 65535; ++tries) {
        if (seq_ == 0) {
            seq_ = 1;
        }
        const std::uint16_t candidate = seq_;
        // 65535 + 1 wraps to 0 in 16 bits, and the check above turns that into 1 on the next draw.
        seq_ = static_cast<std::uint16_t>(candidate + 1);
        // slotOf ends at the candidate's own entry or at a free slot, so a different number here
        // means no pending request holds it.
        if (slots_[slotOf(candidate)].seq != candidate) {
            return candidate;
        }
    }
    return 0;
}

// The number is not entered in the table, so only the advancing counter keeps it from being drawn
// again.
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
    // Held from numbering to insertion, so no other thread can draw the same number in between.
    std::lock_guard lock(mutex_);
    const std::uint16_t seq = nextSeqLocked();
    if (seq == 0) {
        TQLOG_ERROR("no free seq, pending:%zu, type:%u", count_, package->getPtclModelType());
        return nullptr;  // the block goes out of scope and answers -12
    }
    package->setHeaderSeq(seq);
    auto task = TqSendPackageTask::initData(package, std::move(block), std::move(socket));
    // Other actions get a number and a task but no entry, so removeMessage and takeAll never
    // return them.
    if (package->getHeaderAction() == TqPackageHeader::kActionRequest) {
        insertLocked(seq, task);
    }
    return task;
}

std::shared_ptr<TqSendPackageTask> TqSendTaskTable::removeMessage(
    std::uint16_t seq, const TqSendPackageTask* expected) {
    std::lock_guard lock(mutex_);
    const std::size_t slot = slotOf(seq);
    // Looking up 0 ends at a free slot, whose number is also 0; without the explicit test,
    // eraseLocked would run on an empty slot and count_ would be wrong.
    if (slots_[slot].seq != seq || seq == 0 ||
        (expected != nullptr && slots_[slot].task.get() != expected)) {
        return nullptr;
    }
    return eraseLocked(slot);
}

std::vector<std::shared_ptr<TqSendPackageTask>> TqSendTaskTable::takeAll() {
    std::vector<std::shared_ptr<TqSendPackageTask>> all;
    std::lock_guard lock(mutex_);
    all.reserve(count_);
    for (Slot& slot : slots_) {
        if (slot.seq != 0) {
            all.push_back(std::move(slot.task));
            slot.seq = 0;
        }
    }
    count_ = 0;
    return all;
}

void TqSendTaskTable::notifyAllFailure() {
    // takeAll has released the lock before the first answer runs, so an answer may register a new
    // request without deadlock.
    for (auto& task : takeAll()) {
        task->responseWithStateCode(tq::kStateTimeout, tq::kStateTimeoutText);
    }
}

std::size_t TqSendTaskTable::size() const {
    std::lock_guard lock(mutex_);
    return count_;
}

std::size_t TqSendTaskTable::slotOf(std::uint16_t seq) const {
    const std::size_t mask = slots_.size() - 1;
    // With 32 slots, number 33 starts at slot 1 (33 & 31) and moves on to slot 2 if number 1 is
    // there.
    std::size_t slot = seq & mask;
    while (slots_[slot].seq != 0 && slots_[slot].seq != seq) {
        slot = (slot + 1) & mask;
    }
    return slot;
}

void TqSendTaskTable::insertLocked(std::uint16_t seq, std::shared_ptr<TqSendPackageTask> task) {
    const std::size_t slot = slotOf(seq);
    if (slots_[slot].seq == seq) {
        slots_[slot].task = std::move(task);  // an entry of the same number is replaced
        return;
    }
    slots_[slot] = {seq, std::move(task)};
    ++count_;
    // At most half full, so that every probe ends soon at a free slot.
    if (count_ * 2 > slots_.size()) {
        // After the swap slots_ is the empty, larger table, so slotOf already places the old
        // entries by the new mask. The 17th entry in 32 slots causes growth to 64.
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (Slot& entry : old) {
            if (entry.seq != 0) {
                slots_[slotOf(entry.seq)] = std::move(entry);
            }
        }
    }
}

std::shared_ptr<TqSendPackageTask> TqSendTaskTable::eraseLocked(std::size_t slot) {
    auto task = std::move(slots_[slot].task);
    slots_[slot].seq = 0;
    --count_;
    // Moves later entries of the same probe run back, so that no lookup
    // stops early at the freed slot.
    const std::size_t mask = slots_.size() - 1;
    std::size_t hole = slot;
    for (std::size_t next = (slot + 1) & mask; slots_[next].seq != 0; next = (next + 1) & mask) {
        const std::size_t home = slots_[next].seq & mask;
        // The entry may fill the hole unless its home lies cyclically in
        // (hole, next].
        const bool homeBetween =
            hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
        // With numbers 1 and 33 in slots 1 and 2, erasing slot 1 moves 33 there, since its home is
        // 1. A number 2 in slot 2 would stay, because a lookup for it never passes slot 1.
        if (!homeBetween) {
            slots_[hole] = std::move(slots_[next]);
            slots_[next].seq = 0;
            hole = next;
        }
    }
    return task;
}
