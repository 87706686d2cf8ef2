#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/TqTypes.h"

class KwSocket;
class TqResponsePackage;

// What a socket reports and asks: implemented by the address proxy
// towards its sockets and by the organisation connection towards its proxy.
class TqSocketDelegate {
public:
    virtual ~TqSocketDelegate() = default;

    // Every state change (0 closed, 1 connecting, 2 connected, 3 failed),
    // on the connection's queue. `socket` is the socket that changed, null
    // when the failure is not one socket's.
    virtual void onNotifySocketState(std::int32_t state, const std::optional<std::string>& desc,
                                     const std::shared_ptr<KwSocket>& socket) = 0;
    // A decoded server notification, on the protocol-response queue.
    virtual void onNotifyData(const std::shared_ptr<TqResponsePackage>& package,
                              const std::shared_ptr<KwSocket>& socket) = 0;
    // The logged-in session, when a short-session socket binds.
    virtual void getSessionId(std::optional<std::string>& sessionId, tq::Bytes& sessionKey) = 0;
    virtual std::int64_t getOrgId() = 0;
    // The organisation's domain.
    virtual std::string recordDomain() = 0;
};
