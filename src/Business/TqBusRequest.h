#pragma once

#include <memory>
#include <string>
#include <utility>

#include "Business/Organization/LocalOrganization.h"
#include "TqProtocol/Base/TqService.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqQueue.h"

// The plain bus request of TqBaseBus's pattern in one call: on the service
// queue `call(service, domain, answer)` asks the service, and `answer`
// hands its response to `cb` on the main queue. Without the service or the
// organisation the operation is logged and `cb` answered -13.
template <class Service, class Response, class Call>
void tqBusRequest(std::shared_ptr<Service> service, const std::shared_ptr<LocalOrganization>& org,
                  const char* operation, TqRespCallback<Response> cb, Call call) {
    TqRespCallback<Response> answer;
    if (cb) {
        answer = [cb = std::move(cb)](std::shared_ptr<Response> response) {
            TqQueue::dispatchOnMainQueue(
                [cb, response = std::move(response)]() mutable { cb(std::move(response)); });
        };
    }
    if (!service || !org) {
        TQLOG_ERROR("%s without %s", operation, service ? "organisation" : "service");
        if (answer) {
            answer(TqRespDataBase::createResp<Response>(tq::kStateNetworkError, std::nullopt));
        }
        return;
    }
    TqQueue::dispatchOnServiceQueue([service = std::move(service), domain = org->domain(),
                                     answer = std::move(answer),
                                     call = std::move(call)] { call(*service, domain, answer); });
}
