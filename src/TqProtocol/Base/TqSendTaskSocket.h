#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/TqExecutor.h"

class TqRequestPackage;
class TqSendPackageTask;

// What a send task needs of the socket that writes its packet. The socket
// implements it; tests use a fake.
class TqSendTaskSocket {
public:
    virtual ~TqSendTaskSocket() = default;

    // Encodes the packet on its first write and writes its bytes (the same
    // bytes, sequence number included, on every later write). Called on
    // the maintainer queue.
    virtual void writeData(const std::shared_ptr<TqRequestPackage>& package) = 0;
    // Takes the task of that sequence number out of the socket's table;
    // when `expected` is not null, only if the entry is that task (see
    // TqSendTaskTable::removeMessage).
    virtual std::shared_ptr<TqSendPackageTask> removeMessage(std::uint16_t seq,
                                                             const TqSendPackageTask* expected) = 0;
    // Starts the liveness probe when the connection has been idle.
    virtual void checkSocketBlock() = 0;
    // The serial queue of the socket's state, timers and writes.
    virtual std::shared_ptr<TqExecutor> maintainerQueue() const = 0;
    // The organisation's domain, for log lines.
    virtual std::string recordDomain() const = 0;
};
