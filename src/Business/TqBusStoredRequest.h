#pragma once

#include <memory>
#include <string>
#include <utility>

#include "Business/Organization/LocalOrganization.h"
#include "TqProtocol/Base/TqService.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqQueue.h"

// A bus request in one call: on the service queue `call(service, domain,
// answer)` asks the service; on the answer's queue `onAnswer(response,
// domain)` sees every answer, whatever its state code; then `cb` gets the
// response, unchanged, once, on the main queue (an empty `cb` is not
// called). Without the service or the organisation the operation is logged
// and `cb` answered -13; nothing is sent.
template <class Service, class Response, class Call, class OnAnswer>
void tqBusAnsweredRequest(std::shared_ptr<Service> service,
                          const std::shared_ptr<LocalOrganization>& org, const char* operation,
                          TqRespCallback<Response> cb, Call call, OnAnswer onAnswer) {
    auto answerOnMain = [cb = std::move(cb)](std::shared_ptr<Response> response) {
        if (cb) {
            TqQueue::dispatchOnMainQueue(
                [cb, response = std::move(response)]() mutable { cb(std::move(response)); });
        }
    };
    if (!service || !org) {
        TQLOG_ERROR("%s without %s", operation, service ? "organisation" : "service");
        answerOnMain(TqRespDataBase::createResp<Response>(tq::kStateNetworkError, std::nullopt));
        return;
    }
    TqQueue::dispatchOnServiceQueue([service = std::move(service), domain = org->domain(),
                                     answerOnMain = std::move(answerOnMain), call = std::move(call),
                                     onAnswer = std::move(onAnswer)]() mutable {
        call(*service, domain,
             [domain, answerOnMain = std::move(answerOnMain),
              onAnswer = std::move(onAnswer)](std::shared_ptr<Response> response) {
                 if (!response) {
                     response =
                         TqRespDataBase::createResp<Response>(tq::kStateNetworkError, std::nullopt);
                 }
                 onAnswer(*response, domain);
                 answerOnMain(std::move(response));
             });
    });
}

// The same where only a successful answer (state code 0) changes the
// store: `store(response, domain)` runs for it alone.
template <class Service, class Response, class Call, class Store>
void tqBusStoredRequest(std::shared_ptr<Service> service,
                        const std::shared_ptr<LocalOrganization>& org, const char* operation,
                        TqRespCallback<Response> cb, Call call, Store store) {
    tqBusAnsweredRequest(
        std::move(service), org, operation, std::move(cb), std::move(call),
        [store = std::move(store)](const Response& response, const std::string& domain) {
            if (response.stateCode == tq::kStateSuccess) {
                store(response, domain);
            }
        });
}

// The plain request: nothing stored, `cb` gets the answer on the main
// queue.
template <class Service, class Response, class Call>
void tqBusRequest(std::shared_ptr<Service> service, const std::shared_ptr<LocalOrganization>& org,
                  const char* operation, TqRespCallback<Response> cb, Call call) {
    tqBusAnsweredRequest(std::move(service), org, operation, std::move(cb), std::move(call),
                         [](const Response&, const std::string&) {});
}
