// The cards, pay accounts and member authority of TqOrgBus.

#include "Business/Organization/TqOrgBus.h"
#include "Business/TqBusStoredRequest.h"
#include "Business/TqBuzEvents.h"
#include "Business/TqStoreTable.h"
#include "TqDB/Org/TqDBOrg.h"
#include "TqDB/Org/TqDBPayAccount.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Org/TqReqOrg.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqNotification.h"
#include "TqProtocol/Util/TqQueue.h"

// Ends in exactly one answer on each path: an empty one when the service or organisation is
// missing, the stored card when the table has it, or the outcome of the server request. A stored
// card ends the work there, so this method never refreshes it; modifyCard replaces it after a
// successful change.
void TqOrgBus::getOrgCard(const std::string& userUniId, const Org& org, CardCallback cb) {
    auto service = this->service();
    if (!service || !org) {
        TQLOG_ERROR("getOrgCard without service or organisation");
        answerOnMain(cb, std::optional<TqModelOrgCard>());
        return;
    }
    // The queued work holds its own copies of the domain and user id, because the caller's
    // references may be gone when it runs. The platform manager is held by address only and has to
    // outlive both this work and the server's reply.
    dispatchService([service, platMgr = &platMgr_, domain = org->domain(), userUniId, cb] {
        auto* table = tqStoreTable<TqDBOrg>(*platMgr, domain);
        if (auto stored = table ? table->findOrgCard(userUniId) : std::nullopt) {
            answerOnMain(cb, std::move(stored));
            return;
        }
        service->queryOrgCard(userUniId, domain,
                              [platMgr, domain, cb](std::shared_ptr<TqRespQueryCard> response) {
                                  // The table is looked up again instead of being kept from the
                                  // outer step: the reply comes later, and the store may have been
                                  // closed in between.
                                  auto* table = tqStoreTable<TqDBOrg>(*platMgr, domain);
                                  const bool ok = response->stateCode == tq::kStateSuccess;
                                  // A missing table only skips the storing; the card still reaches
                                  // the caller. A success without a card stores nothing and is
                                  // answered as empty.
                                  if (ok && response->card && table) {
                                      table->addOrgCard(*response->card);
                                  }
                                  answerOnMain(cb, ok ? response->card : std::nullopt);
                              });
    });
}

// The number of answers follows from the store and the flag. With a stored detail and bForceNet
// false there is one answer and no request; stored and forced gives two; with nothing stored there
// is one, from the server, whatever the flag says.
void TqOrgBus::getBizcardDetail(const std::string& userUniId, const Org& org, bool bForceNet,
                                BizcardCallback cb) {
    auto service = this->service();
    if (!service || !org) {
        TQLOG_ERROR("getBizcardDetail without service or organisation");
        answerOnMain(cb, std::optional<TqModelBizcardDetail>());
        return;
    }
    dispatchService(
        [service, platMgr = &platMgr_, domain = org->domain(), userUniId, bForceNet, cb] {
            auto* table = tqStoreTable<TqDBOrg>(*platMgr, domain);
            if (auto stored = table ? table->findBizcardDetail(userUniId) : std::nullopt) {
                answerOnMain(cb, std::move(stored));
                if (!bForceNet) {
                    return;
                }
            }
            service->getBizcardDetail(
                domain, userUniId,
                [platMgr, domain, cb](std::shared_ptr<TqRespGetBizcardDetail> response) {
                    auto* table = tqStoreTable<TqDBOrg>(*platMgr, domain);
                    const bool ok = response->stateCode == tq::kStateSuccess;
                    if (ok && response->bizcardDetail && table) {
                        table->addBizcardDetail(*response->bizcardDetail);
                    }
                    // After a stored detail was already handed out, a failed refresh still arrives
                    // as a second, empty answer. The stored detail is untouched then, so the
                    // caller should not read the empty value as a removal.
                    answerOnMain(cb, ok ? response->bizcardDetail : std::nullopt);
                });
        });
}

// The callback is wrapped first, so every exit below answers through the main queue. It may be
// empty, which is why each use tests it; the change is sent and stored even when nobody listens.
void TqOrgBus::modifyCard(const std::string& userUniId, const Org& org, const std::string& sign,
                          const std::string& photoResId, TqRespCallback<TqRespModifyCard> cb) {
    auto answer = answerOnMainQueue(std::move(cb));
    auto service = this->service();
    if (!service || !org) {
        TQLOG_ERROR("modifyCard without service or organisation");
        if (answer) {
            answer(notSent<TqRespModifyCard>());
        }
        return;
    }
    dispatchService([service, platMgr = &platMgr_, domain = org->domain(), userUniId, sign,
                     photoResId, answer] {
        auto* table = tqStoreTable<TqDBOrg>(*platMgr, domain);
        if (!table) {
            // Logged out since: no store to find the card in.
            if (answer) {
                answer(notSent<TqRespModifyCard>());
            }
            return;
        }
        auto card = table->findOrgCard(userUniId);
        if (!card) {
            if (answer) {
                // A user without a stored card is answered with a null pointer, unlike the earlier
                // exits, which hand over a notSent response. Callbacks must test the pointer
                // before reading its state code.
                answer(nullptr);
            }
            return;
        }
        // Only these two values change, on the local copy; the other card fields go back to the
        // server as they were stored. The table is written only after the server accepts, so a
        // failure leaves the old card in place.
        card->sign = sign;
        card->photoResId = photoResId;
        service->modifyCard(
            domain, *card, [platMgr, domain, answer](std::shared_ptr<TqRespModifyCard> response) {
                if (response->stateCode == tq::kStateSuccess && response->card) {
                    if (auto* table = tqStoreTable<TqDBOrg>(*platMgr, domain)) {
                        table->addOrgCard(*response->card);
                    }
                    // Posted after the storing, so a listener that reads the table again finds the
                    // new card. It is posted even when the store has gone, since the event carries
                    // the card itself.
                    TqNotification::post(domain, TqQueryOrgCardEvent{*response->card});
                }
                if (answer) {
                    // Moving the response comes last because the storing and the event above still
                    // read its card.
                    answer(std::move(response));
                }
            });
    });
}

// Writes nothing to the local store; the reply goes straight to the callback. The lambda copies
// the three strings, so it does not depend on the caller's references.
void TqOrgBus::createModifyRemark(const std::string& userUniId, const Org& org,
                                  const std::string& remarkName, const std::string& remarkDescr,
                                  TqRespCallback<TqRespCreateModifyRemark> cb) {
    tqBusRequest(service(), org, "createModifyRemark", std::move(cb),
                 [=](TqReqOrg& service, const std::string& domain, const auto& answer) {
                     service.createModifyRemark(domain, userUniId, remarkName, remarkDescr, answer);
                 });
}

void TqOrgBus::queryMemberOrgAuthorityWithQunDialogId(
    const std::optional<std::string>& qunDialogId, const Org& org,
    TqRespCallback<TqRespQueryMemberOrgAuthority> cb) {
    // The organisation is read here before tqBusRequest receives it, so each read guards against
    // null itself and falls back to an empty domain or to 0.
    std::string qunDomain = org ? org->domain() : std::string();
    std::uint64_t qunId = 0;
    if (qunDialogId) {
        qunId = CoreUtils::groupIdFromDialogId(*qunDialogId, qunDomain);
    }
    const std::int64_t orgId = org && org->organization() ? org->organization()->orgId() : 0;
    tqBusRequest(service(), org, "queryMemberOrgAuthority", std::move(cb),
                 [=](TqReqOrg& service, const std::string& domain, const auto& answer) {
                     // Two domains travel along: qunDomain, as it stands after the dialog id was
                     // parsed, belongs to the group, while domain is the one tqBusRequest supplies
                     // for the request.
                     service.queryMemberOrgAuthorityWithOrgId(
                         orgId, static_cast<std::int64_t>(qunId), qunDomain, domain, answer);
                 });
}

void TqOrgBus::queryMyPayAccountWithOrg(const Org& org, PayAccountCallback cb) {
    auto service = this->service();
    if (!service || !org) {
        TQLOG_ERROR("queryMyPayAccountWithOrg without service or organisation");
        answerOnMain(cb, std::optional<TqModelPayAccount>());
        return;
    }
    dispatchService([service, platMgr = &platMgr_, domain = org->domain(), cb] {
        auto* table = tqStoreTable<TqDBPayAccount>(*platMgr, domain);
        if (table) {
            // An empty stored list counts as no answer, so the server is asked on each call for as
            // long as no account is stored.
            if (auto stored = table->getMyPayAccountList(); !stored.empty()) {
                answerOnMain(cb, std::optional(stored.front()));
                return;
            }
        }
        service->queryMyPayAccountListWithOrg(
            domain, [platMgr, domain, cb](std::shared_ptr<TqRespQueryMyPayAccountList> response) {
                auto* table = tqStoreTable<TqDBPayAccount>(*platMgr, domain);
                // A missing list becomes an empty one, so a success without a list also updates
                // the table with no accounts, and front() is read only after the empty test below.
                const auto accounts =
                    response->payAccountList.value_or(std::vector<TqModelPayAccount>());
                if (response->stateCode == tq::kStateSuccess && table) {
                    table->updateMyPayAccountList(accounts);
                }
                // Every call is answered: nothing when no account exists.
                answerOnMain(cb, accounts.empty() ? std::nullopt : std::optional(accounts.front()));
            });
    });
}
