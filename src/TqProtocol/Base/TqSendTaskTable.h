#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "TqProtocol/Base/TqResponseBlock.h"

class TqRequestPackage;
class TqSendPackageTask;
class TqSendTaskSocket;

// A socket's outstanding requests by sequence number, and the numbers it
// gives out: 1, 2, …, 65535, 1, …, never 0, and never a number still held
// by a pending request, so that a wrapped number cannot replace an older
// request. Every operation holds the table's lock; taking a task out is
// how the response, the time-out and the connection's failure decide which
// of them answers.
class TqSendTaskTable {
public:
    TqSendTaskTable();
    ~TqSendTaskTable();
    TqSendTaskTable(const TqSendTaskTable&) = delete;
    TqSendTaskTable& operator=(const TqSendTaskTable&) = delete;

    // Numbers the packet, creates its task bound to `socket` and, for a
    // request (action 1), enters it in the table. The caller then starts
    // it with startSendTimer() on the maintainer queue. Null when every
    // number is held by a pending request; the block is then answered -12.
    std::shared_ptr<TqSendPackageTask> registerTask(std::shared_ptr<TqRequestPackage> package,
                                                    TqResponseBlock block,
                                                    std::weak_ptr<TqSendTaskSocket> socket);

    // The next free sequence number, 0 when none is free.
    std::uint16_t getSeq();

    // Takes the task of that number out of the table, or null. With
    // `expected`, only when the entry is that task: a time-out never takes
    // a newer request that reused the number of one just answered.
    std::shared_ptr<TqSendPackageTask> removeMessage(std::uint16_t seq,
                                                     const TqSendPackageTask* expected = nullptr);

    // Takes every task out of the table at once.
    std::vector<std::shared_ptr<TqSendPackageTask>> takeAll();

    // Answers every pending request with -12 "网络超时": the connection failed.
    void notifyAllFailure();

    std::size_t size() const;

private:
    // An entry of the table; sequence number 0 (never given out) marks a
    // free slot.
    struct Slot {
        std::uint16_t seq = 0;
        std::shared_ptr<TqSendPackageTask> task;
    };

    std::uint16_t nextSeqLocked();
    // The slot holding `seq`, or the free slot where it would go.
    std::size_t slotOf(std::uint16_t seq) const;
    void insertLocked(std::uint16_t seq, std::shared_ptr<TqSendPackageTask> task);
    std::shared_ptr<TqSendPackageTask> eraseLocked(std::size_t slot);

    mutable std::mutex mutex_;
    // Open addressing by sequence number: numbers given out in turn fill
    // neighbouring slots, and a request costs the table no allocation.
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
    std::uint16_t seq_ = 0;
};
