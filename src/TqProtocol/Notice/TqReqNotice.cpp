/*
 * Turns each notice query into a typed package, fills in its own field and hands it to the
 * inherited request() with the organisation and the caller's callback. The package type fixes the
 * protocol number, and the callback type fixes the answer.
 */
#include "TqProtocol/Notice/TqReqNotice.h"

#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Notice/TqNoticePackets.h"

TqReqNotice::TqReqNotice(std::shared_ptr<TqServiceTransport> transport)
    : TqService(std::move(transport)) {}

TqReqNotice::~TqReqNotice() = default;

void TqReqNotice::registerWith(TqServiceManager& manager) {
    manager.addService(std::make_shared<TqReqNotice>(manager.transport()));
}

void TqReqNotice::querySyncNotice(std::uint64_t lastQueryTime, const std::string& org,
                                  TqRespCallback<TqRespSynchNotice> cb) {
    auto package = std::make_shared<TqPtclSynchNotice>();
    package->lastQueryTime = lastQueryTime;
    request(std::move(package), org, std::move(cb));
}

void TqReqNotice::queryNoticeDetail(std::uint64_t noticeId, const std::string& noticeDomain,
                                    const std::string& org,
                                    TqRespCallback<TqRespQueryNoticeDetail> cb) {
    auto package = std::make_shared<TqPtclQueryNoticeDetail>();
    package->noticeId = noticeId;
    // An empty domain leaves recordDomain as the package was constructed, instead of overwriting
    // it with an empty text.
    if (!noticeDomain.empty()) {
        package->recordDomain = noticeDomain;
    }
    request(std::move(package), org, std::move(cb));
}
