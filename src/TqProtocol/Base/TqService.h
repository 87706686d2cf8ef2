#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "TqProtocol/Base/TqRespDataBase.h"
#include "TqProtocol/Base/TqResponseBlock.h"
#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/Base/TqServiceTransport.h"

class TqJsonClass;
class TqOrganization;
class TqRequestPackage;

// The completion of a service operation: one typed response.
template <class Response>
using TqRespCallback = std::function<void(std::shared_ptr<Response>)>;

// The base of every protocol service, and the service pattern that all of
// them follow. A service is stateless and every operation names the
// organisation's domain; an operation
//   1. finds the organisation in the hub (routeOrFail); without a route
//      the caller is answered at once, on its own thread, with a response
//      of the operation's class and state -13, and nothing is sent;
//   2. builds one request package from its arguments;
//   3. sends it (send), and the raw answer, a time-out or the connection's
//      failure comes back converted into the operation's response class,
//      on the protocol-response queue, exactly once.
//
//     void TqReqThing::queryThing(std::string id, const std::string& domain,
//                                 TqRespCallback<TqRespQueryThing> cb) {
//         auto org = routeOrFail(domain, cb);
//         if (!org) return;
//         auto package = std::make_shared<TqPtclQueryThing>();
//         package->thingId = std::move(id);
//         send(std::move(package), org, std::move(cb));
//     }
//
// An operation that needs nothing of the organisation to build its
// package says the same with request(), which does steps 1 and 3:
//
//         auto package = std::make_shared<TqPtclQueryThing>();
//         package->thingId = std::move(id);
//         request(std::move(package), domain, std::move(cb));
//
// A service registers under the getName() of its class: give each class
// `static constexpr std::string_view getName()` (its own class name) and
// override serviceName() to answer it.
class TqService {
public:
    static constexpr std::string_view getName() { return "TqService"; }

    explicit TqService(std::shared_ptr<TqServiceTransport> transport);
    virtual ~TqService();
    TqService(const TqService&) = delete;
    TqService& operator=(const TqService&) = delete;

    // The registry key: the getName() of the object's own class.
    virtual std::string_view serviceName() const { return getName(); }

protected:
    enum class Connection { session, shortSession };

    const std::shared_ptr<TqServiceTransport>& transport() const { return transport_; }

    // The organisation of `domain`, or null after `cb` has been answered
    // with -13 and no description, synchronously on the calling thread.
    template <class Response>
    std::shared_ptr<TqOrganization> routeOrFail(const std::string& domain,
                                                const TqRespCallback<Response>& cb) const {
        auto organization = transport_->findOrganization(domain);
        if (!organization) {
            logRouteEmpty(domain, Response::jsonClass());
            if (cb) {
                cb(TqRespDataBase::createResp<Response>(tq::kStateNetworkError, std::nullopt));
            }
        }
        return organization;
    }

    // Sends the package to the organisation and answers `cb` with the
    // answer converted into Response, on the protocol-response queue.
    template <class Response>
    void send(std::shared_ptr<TqRequestPackage> package,
              const std::shared_ptr<TqOrganization>& organization, TqRespCallback<Response> cb,
              Connection connection = Connection::session) const {
        sendRaw(std::move(package), organization,
                TqResponseBlock([cb = std::move(cb)](std::shared_ptr<TqResponsePackage> frame) {
                    auto response = frame->convertToClassObj<Response>();
                    if (cb) {
                        cb(std::move(response));
                    }
                }),
                connection);
    }

    // routeOrFail, then send: a package made beforehand is dropped unsent
    // when the domain has no route.
    template <class Response>
    void request(std::shared_ptr<TqRequestPackage> package, const std::string& domain,
                 TqRespCallback<Response> cb, Connection connection = Connection::session) const {
        if (auto organization = routeOrFail(domain, cb)) {
            send(std::move(package), organization, std::move(cb), connection);
        }
    }

    void sendRaw(std::shared_ptr<TqRequestPackage> package,
                 const std::shared_ptr<TqOrganization>& organization, TqResponseBlock block,
                 Connection connection = Connection::session) const;

    // Called with every package right before it goes to the transport: a
    // service fills what its packets take from outside their fields.
    virtual void prepare(TqRequestPackage& package) const;

    // "req route empty:<domain>, <response class>", an error line.
    static void logRouteEmpty(const std::string& domain, const TqJsonClass& responseClass);

private:
    std::shared_ptr<TqServiceTransport> transport_;
};
