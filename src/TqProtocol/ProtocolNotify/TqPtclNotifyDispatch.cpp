/*
 * Turns a converted notification into one handler call and, where allowed, an acknowledgement. The
 * class name ties the steps together: the registry maps the command code to it, and both the
 * handler and the check are stored under it. Registration takes the mutex exclusively and dispatch
 * takes it shared. The code and the block must both be registered before a notification arrives,
 * because nothing is kept for a later registration.
 */
#include "TqProtocol/ProtocolNotify/TqPtclNotifyDispatch.h"

#include <mutex>

#include "Platform/TqSharedSlot.h"
#include "TqProtocol/Base/TqPtclNotifyBatchSync.h"
#include "TqProtocol/Base/TqRespNotifyPackage.h"
#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/Base/TqServiceTransport.h"
#include "TqProtocol/Util/ObjectFastJson.h"
#include "TqProtocol/Util/QrLog.h"

TqPtclNotifyDispatch& TqPtclNotifyDispatch::shared() {
    return TqSharedSlot<TqPtclNotifyDispatch>::get("notification dispatcher");
}

TqPtclNotifyDispatch::TqPtclNotifyDispatch(std::shared_ptr<TqServiceTransport> transport,
                                           TqResponseRegistry& registry)
    : transport_(std::move(transport)), registry_(registry) {}

TqPtclNotifyDispatch::~TqPtclNotifyDispatch() = default;

void TqPtclNotifyDispatch::registeNotifyProtocol() {
    registerNotifyType<TqPtclNotifyBatchSync>(TqPtclNotifyBatchSync::kNotifyType);
}

// An empty block replaces the earlier one too, and dispatch then treats the class as having no
// handler.
void TqPtclNotifyDispatch::registerPtclNotifyBlock(Block block, const TqJsonClass& notifyClass) {
    std::unique_lock lock(mutex_);
    notifyBlockMap_[notifyClass.name()] = std::move(block);
}

void TqPtclNotifyDispatch::registerPtclNotifyCheck(Check check, const TqJsonClass& notifyClass) {
    std::unique_lock lock(mutex_);
    checks_[notifyClass.name()] = std::move(check);
}

void TqPtclNotifyDispatch::dispatchPtclNotify(const std::shared_ptr<TqResponsePackage>& package,
                                              const std::string& domain) {
    if (!package) {
        return;
    }
    // Looked up before the handler runs, so the acknowledgement uses the route found here even if
    // the handler changes the routes.
    auto organization = transport_->findOrganization(domain);
    const std::uint32_t code = package->getPtclModelType();
    const auto className = registry_.notifyClassName(code);
    if (!className) {
        TQLOG_ERROR("resp unsupport ptcl type:%u, domain:%s", code, domain.c_str());
        return;
    }
    Block block;
    Check check;
    {
        // Both functions are copied out and the lock is released before they run, so a handler may
        // itself register blocks without deadlocking on this mutex.
        std::shared_lock lock(mutex_);
        if (auto found = notifyBlockMap_.find(*className); found != notifyBlockMap_.end()) {
            block = found->second;
        }
        if (auto found = checks_.find(*className); found != checks_.end()) {
            check = found->second;
        }
    }
    // Tested before the conversion, so a frame without a handler is never converted.
    if (!block) {
        TQLOG_ERROR("block unsupport ptcl type:%u, domain:%s", code, domain.c_str());
        return;
    }
    auto notification = registry_.convertNotification(package);
    if (!notification) {
        TQLOG_ERROR("resp unsupport ptcl type:%u, domain:%s", code, domain.c_str());
        return;
    }
    // A class without a check goes straight to its handler.
    if (check && !check(domain, *notification)) {
        TQLOG_WARN("refused ptcl type:%u, domain:%s", code, domain.c_str());
        return;
    }
    block(domain, notification);
    // Only after the handler has returned does the server learn that the
    // notification arrived.
    if (!organization) {
        return;
    }
    if (notification->withholdAcknowledgement) {
        TQLOG_WARN("not acknowledged, ptcl type:%u, domain:%s", code, domain.c_str());
        return;
    }
    auto acknowledgement = notification->respondProtocol(registry_);
    acknowledgement->initWithNotifyProtocol(*notification, code);
    transport_->sendPackage(std::move(acknowledgement), organization, TqResponseBlock());
}
