#include "Business/ClientServerSyncTask.h"

#include <stdexcept>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "Business/TqBuzNotificationNames.h"
#include "TqDB/Base/TqDBSettings.h"
#include "TqDB/Contact/TqDBContact.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqProtocol/Contact/TqContactResponses.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqNotification.h"
#include "TqProtocol/Util/TqQueue.h"

ClientServerSyncTask::~ClientServerSyncTask() = default;

void ClientServerSyncTask::startSync(std::shared_ptr<LocalOrganization>, Callback cb) {
    TqQueue::dispatchOnServiceQueue([cb = std::move(cb)] { cb(-1); });
}

void ClientServerSyncTask::startNotifyBatchSync(std::shared_ptr<LocalOrganization>,
                                                std::shared_ptr<TqPtclNotifyBatchSync>,
                                                Callback cb) {
    TqQueue::dispatchOnServiceQueue([cb = std::move(cb)] { cb(-1); });
}

void ClientServerSyncTask::onSyncContactList(TqPlatMgr& platMgr,
                                             const std::shared_ptr<LocalOrganization>& org,
                                             const TqRespQueryContactList& answer) {
    const std::string domain = org ? org->domain() : std::string();
    if (answer.stateCode != 0) {
        TQLOG_ERROR("onSyncContactList:%s, code:%d, desc:%s", domain.c_str(), answer.stateCode,
                    answer.stateDesc.value_or("").c_str());
        return;
    }
    auto platform = platMgr.platformWithDomain(domain);
    auto* contacts = platform ? platform->dbWithClass<TqDBContact>() : nullptr;
    auto* settings = platform ? platform->dbWithClass<TqDBSettings>() : nullptr;
    if (!contacts || !settings) {
        TQLOG_WARN("onSyncContactList without an open store:%s", domain.c_str());
        return;
    }
    const auto list = answer.contactList.value_or(std::vector<TqModelContact>{});
    contacts->inTransactionCatchException([&](TqDBConnection& db) {
        if (!contacts->replaceAllContacts(db, list)) {
            throw std::runtime_error("contacts not replaced");
        }
        settings->setSyncContactTime(static_cast<std::uint64_t>(answer.serverSynchTime));
    });
    TqNotification::UserInfo info;
    if (!list.empty()) {
        info.emplace("contactList", list);
    }
    TqNotification::postOnMainThread(kNFCContactList, domain, std::move(info));
}
