#include "TqProtocol/ProtocolNotify/TqPtclNotifyDispatch.h"

#include <mutex>

#include "TqProtocol/Account/TqAccountNotifications.h"
#include "TqProtocol/Base/TqFrameworkTransport.h"
#include "TqProtocol/Base/TqPtclNotifyBatchSync.h"
#include "TqProtocol/Base/TqRespNotifyPackage.h"
#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/Base/TqServiceTransport.h"
#include "TqProtocol/Util/ObjectFastJson.h"
#include "TqProtocol/Util/QrLog.h"

const std::array<TqPtclNotifyDispatch::NotifyType, 18>& TqPtclNotifyDispatch::notifyTable() {
    static const std::array<NotifyType, 18> kTable = {{
        {1002201, "TqPtclNotifyQRCodeStatusChanged"},
        {1002202, "TqPtclNotifyClientLoginWithQRCode"},
        {3203, "TqPtclNotifyForceLogout"},
        {14203, "TqPtclNotifyCrossServerOrgModified"},
        {4201, "TqPtclNotifyBatchSync"},
        {5201, "TqPtclNotifyInstantMessage"},
        {5202, "TqPtclNotifyInstantMessages"},
        {5206, "TqPtclNotifyDialogBeenRead"},
        {5207, "TqPtclNotifyRevokeMessage"},
        {5208, "TqPtclNotifyMessageUnreadCount"},
        {9201, "TqPtclNotifyCreateQun"},
        {9202, "TqPtclNotifAddQunMember"},
        {9203, "TqPtclNotifyMemberExitQun"},
        {9204, "TqPtclNotifyRemoveQunMember"},
        {9205, "TqPtclNotifyModifyQun"},
        {9206, "TqPtclNotifyDismissQun"},
        {9207, "TqPtclNotifyModifyQunMember"},
        {9208, "TqPtclNotifyModifyQunMembers"},
    }};
    return kTable;
}

TqPtclNotifyDispatch& TqPtclNotifyDispatch::shared() {
    // Never destroyed: connections may deliver notifications until the end.
    static auto* dispatch = [] {
        auto* made =
            new std::shared_ptr<TqPtclNotifyDispatch>(std::make_shared<TqPtclNotifyDispatch>(
                TqFrameworkTransport::shared(), TqResponseRegistry::shared()));
        (*made)->registeNotifyProtocol();
        TqPtclNotifySinkHolder::set(*made);
        return made;
    }();
    return **dispatch;
}

TqPtclNotifyDispatch::TqPtclNotifyDispatch(std::shared_ptr<TqServiceTransport> transport,
                                           TqResponseRegistry& registry)
    : transport_(std::move(transport)), registry_(registry) {}

TqPtclNotifyDispatch::~TqPtclNotifyDispatch() = default;

void TqPtclNotifyDispatch::registeNotifyProtocol() {
    registerNotifyType<TqPtclNotifyQRCodeStatusChanged>(
        TqPtclNotifyQRCodeStatusChanged::kNotifyType);
    registerNotifyType<TqPtclNotifyClientLoginWithQRCode>(
        TqPtclNotifyClientLoginWithQRCode::kNotifyType);
    registerNotifyType<TqPtclNotifyForceLogout>(TqPtclNotifyForceLogout::kNotifyType);
    registerNotifyType<TqPtclNotifyCrossServerOrgModified>(
        TqPtclNotifyCrossServerOrgModified::kNotifyType);
    registerNotifyType<TqPtclNotifyBatchSync>(TqPtclNotifyBatchSync::kNotifyType);
}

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
        std::shared_lock lock(mutex_);
        if (auto found = notifyBlockMap_.find(*className); found != notifyBlockMap_.end()) {
            block = found->second;
        }
        if (auto found = checks_.find(*className); found != checks_.end()) {
            check = found->second;
        }
    }
    if (!block) {
        TQLOG_ERROR("block unsupport ptcl type:%u, domain:%s", code, domain.c_str());
        return;
    }
    auto notification = registry_.convertNotification(package);
    if (!notification) {
        TQLOG_ERROR("resp unsupport ptcl type:%u, domain:%s", code, domain.c_str());
        return;
    }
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
