/*
 * Passes one manager through the static registerWith of each service class in turn. The function
 * keeps no state and returns nothing, so all results of the calls live in the manager or in what
 * it owns.
 */
#include "TqProtocol/TqServicesRegistration.h"

#include "TqProtocol/Account/TqReqAccount.h"
#include "TqProtocol/Activity/TqReqActivity.h"
#include "TqProtocol/Contact/TqReqContact.h"
#include "TqProtocol/Document/TqReqDocument.h"
#include "TqProtocol/Favorite/TqReqFavorite.h"
#include "TqProtocol/Group/TqReqGroup.h"
#include "TqProtocol/Notice/TqReqNotice.h"
#include "TqProtocol/Org/TqReqOrg.h"
#include "TqProtocol/Resource/TqReqResource.h"
#include "TqProtocol/Resource/TqResNetTransferWorkers.h"
#include "TqProtocol/Searcher/TqFTSSearcher.h"
#include "TqProtocol/SpokesPerson/TqReqSpokesPerson.h"
#include "TqProtocol/SyncService/TqSyncService.h"
#include "TqProtocol/UserMessage/TqReqUserMessage.h"

void tqRegisterServices(TqServiceManager& manager) {
    // One line per area; the protocol layer's own first.
    TqReqAccount::registerWith(manager);
    // Can precede the message, contact, group and organisation services a run needs, because they
    // are looked up when createSyncService() is called, not here.
    TqSyncService::registerWith(manager);
    TqReqUserMessage::registerWith(manager);
    TqReqContact::registerWith(manager);
    TqReqDocument::registerWith(manager);
    TqReqFavorite::registerWith(manager);
    TqReqGroup::registerWith(manager);
    // The workers are obtained for this same manager before registerWith is entered.
    TqReqResource::registerWith(manager, TqResNetTransferWorkers::forManager(manager));
    TqReqActivity::registerWith(manager);
    TqReqSpokesPerson::registerWith(manager);
    TqReqNotice::registerWith(manager);
    TqFTSSearcher::registerWith(manager);
    TqReqOrg::registerWith(manager);
}
