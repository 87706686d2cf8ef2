#pragma once

#include <memory>
#include <utility>

#include "TqProtocol/Base/TqService.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Util/TqQueue.h"

class LocalOrganization;

// The base of every business object ("bus"): one per area, created by the
// business manager (TqBuzManager) in a fixed order and kept for the life of
// the process. Windows call buses, never protocol services. Every bus
// request follows one pattern:
//   1. it returns at once; the work runs on the service queue;
//   2. it calls the area's protocol service with the organisation's domain;
//   3. it writes what the answer implies locally (on the queue the answer
//      arrives on), then hands the service's response, unchanged whatever
//      its state code, to the caller's completion, exactly once, on the main
//      queue.
//
//     void TqThingBus::queryThing(const std::shared_ptr<LocalOrganization>& org,
//                                 std::string thingId, TqRespCallback<TqRespQueryThing> cb) {
//         dispatchService([service = serviceManager_.findService<TqReqThing>(),
//                          domain = org->domain(), thingId = std::move(thingId),
//                          cb = answerOnMainQueue(std::move(cb))] {
//             service->queryThing(thingId, domain, cb);
//         });
//     }
//
// A bus that reacts to server notifications registers one handler per
// notification class with the dispatcher in its constructor.
class TqBaseBus {
public:
    TqBaseBus() = default;
    virtual ~TqBaseBus();
    TqBaseBus(const TqBaseBus&) = delete;
    TqBaseBus& operator=(const TqBaseBus&) = delete;

    // Runs after every successful login or re-login of the organisation
    // (the business manager calls it); nothing in the base.
    virtual void busLoginSuccessOrg(const std::shared_ptr<LocalOrganization>& org);

protected:
    // True, and logged, when a request has no organisation to work for (a
    // window may still call after its organisation was logged out and
    // forgotten). The caller then answers its completion at once, as a
    // request without a route is answered (-13), and does nothing else.
    static bool withoutOrganization(const std::shared_ptr<LocalOrganization>& org,
                                    const char* operation);
    // The answer of a request that could not go out: -13.
    template <class Response>
    static std::shared_ptr<Response> notSent() {
        return TqRespDataBase::createResp<Response>(tq::kStateNetworkError,
                                                    tq::kStateNetworkErrorText);
    }

    // Step 1: the work on the service queue (inline when already there).
    static void dispatchService(TqTask work) { TqQueue::dispatchOnServiceQueue(std::move(work)); }

    // A completion that takes plain values, called with them on the main
    // queue; an empty one is not called.
    template <class Callback, class... Args>
    static void answerOnMain(const Callback& cb, Args... args) {
        if (cb) {
            TqQueue::dispatchOnMainQueue([cb, args...]() mutable { cb(std::move(args)...); });
        }
    }

    // Step 3: the completion, moved to the main queue. A missing completion
    // stays missing: the answer is then dropped.
    template <class Response>
    static TqRespCallback<Response> answerOnMainQueue(TqRespCallback<Response> cb) {
        if (!cb) {
            return {};
        }
        return [cb = std::move(cb)](std::shared_ptr<Response> response) {
            TqQueue::dispatchOnMainQueue(
                [cb, response = std::move(response)]() mutable { cb(std::move(response)); });
        };
    }
};
