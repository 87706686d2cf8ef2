#pragma once

#include <functional>
#include <memory>
#include <string>

#include "TqProtocol/Base/TqResponseBlock.h"

class TqOrganization;
class TqRequestPackage;

// What the services and the notification dispatcher reach through the
// protocol framework: the routes of the organisation hub and the sending
// side of the socket pool. The framework's adapter forwards to the real
// hub and pool; tests hand in a fake. Every operation is safe from any
// thread and returns at once.
class TqServiceTransport {
public:
    virtual ~TqServiceTransport() = default;

    // The hub: at most one route per domain. addRoute replaces a route of
    // the same domain at its place; findOrganization answers null for an
    // empty or unknown domain.
    virtual bool addRoute(std::shared_ptr<TqOrganization> organization) = 0;
    virtual std::shared_ptr<TqOrganization> findOrganization(const std::string& domain) = 0;
    virtual void removeOrganization(const std::string& domain) = 0;

    // The pool: hands the package to the organisation's session connection
    // (or its short-session connection), which fills in session id, record
    // domain and organisation id. The block is answered exactly once, on
    // the protocol-response queue (a package dropped with its connection
    // is answered -12 when it goes); an empty block sends without waiting
    // for an answer.
    virtual bool sendPackage(std::shared_ptr<TqRequestPackage> package,
                             const std::shared_ptr<TqOrganization>& organization,
                             TqResponseBlock block) = 0;
    virtual bool sendShortSessionPackage(std::shared_ptr<TqRequestPackage> package,
                                         const std::shared_ptr<TqOrganization>& organization,
                                         TqResponseBlock block) = 0;
    // Closes and forgets every connection of the domain.
    virtual void closeSessionSocket(const std::string& domain) = 0;
    // Takes the domain's connections out of the pool, with what they are
    // sending: whatever is sent for the domain afterwards goes on new
    // connections. The function answered closes exactly the connections
    // taken (any thread, at most once has an effect).
    virtual std::function<void()> detachSessionSocket(const std::string& domain) = 0;
    // Marks every connection of the domain as left by the user (no more
    // reopening) or not.
    virtual void setSessionSocketUserExitState(bool userExit, const std::string& domain) = 0;
};
