/*
 * Answers the contact and invitation calls of an account from its local store and the contact
 * service. Reads run on the service queue and answer on the main queue, with a fallback value when
 * there is no account or no open store. Changes go to the server first, and its answer decides
 * what is written locally. Marking invitations as read goes the other way: the new read time is
 * stored before the server is told. Queued work and answers hold the shared state themselves, so
 * they do not depend on the bus object still being there.
 */
#include "Business/Organization/TqContactBus.h"

#include <algorithm>
#include <utility>

#include "Business/ClientServerSyncTask.h"
#include "Business/Conversation/TqDialogRows.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/TqBusStoredRequest.h"
#include "TqDB/Base/TqDBSettings.h"
#include "TqDB/Contact/TqDBContact.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Categories/StringCompare.h"
#include "TqProtocol/Contact/TqReqContact.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqQueue.h"

namespace {

// The server's answers that the contact area tells apart.
constexpr std::int32_t kStateAlreadyContact = 1101;
// Acted on only when an invitation is accepted, where it removes the stored invitation; the two
// invite calls do not react to it.
constexpr std::int32_t kStateInviteeLeft = 1102;
// Only the invitation by user id refreshes the contact list on this code; the one by mobile number
// does so on 1101 alone.
constexpr std::int32_t kStateAlreadyContactByUser = 1103;

// The open store of a domain, held while its tables are used.
struct Store {
    // Owns the platform from which both table pointers come. Keep the whole Store while using
    // them, not just a pointer copied out of it.
    std::shared_ptr<TqPlatform> platform;
    TqDBContact* contacts = nullptr;
    TqDBSettings* settings = nullptr;
};

}  // namespace

// What outlives a call: the registry and the service manager live as long
// as the process.
struct TqContactBus::State {
    TqServiceManager& serviceManager;
    TqPlatMgr& platMgr;
    SyncTaskFactory makeSyncTask;

    // Looked up at each use and not kept. The result can be empty, so code that calls the service
    // directly has to test it first.
    std::shared_ptr<TqReqContact> service() const {
        return serviceManager.findService<TqReqContact>();
    }
    std::optional<Store> store(const std::string& domain) const {
        Store store{platMgr.platformWithDomain(domain)};
        if (store.platform) {
            store.contacts = store.platform->dbWithClass<TqDBContact>();
            store.settings = store.platform->dbWithClass<TqDBSettings>();
        }
        // Both tables are required even when the caller needs only one, so whoever receives a
        // Store may use either pointer without a test.
        if (!store.contacts || !store.settings) {
            TQLOG_WARN("contact tables of %s not open", domain.c_str());
            return std::nullopt;
        }
        return store;
    }

    // A local read on the service queue, its value (or `fallback` without
    // an open store) to `cb` on the main queue.
    template <class T, class Read>
    static void read(const std::shared_ptr<State>& self,
                     const std::shared_ptr<LocalOrganization>& org, std::function<void(T)> cb,
                     T fallback, Read read) {
        // Without an account there is no domain to read from, so the fallback is answered without
        // a trip through the service queue.
        if (!org) {
            answerOnMain(cb, std::move(fallback));
            return;
        }
        // The domain is copied now, so the queued read does not need the account any more. The
        // lambda is mutable because the fallback is moved out of it when no store is open.
        TqQueue::dispatchOnServiceQueue([self, domain = org->domain(), cb = std::move(cb),
                                         fallback = std::move(fallback),
                                         read = std::move(read)]() mutable {
            auto store = self->store(domain);
            // `read` runs here on the service queue, while `store` keeps the platform alive. Only
            // the finished value crosses to the main queue, so a reader must return values and no
            // pointers into the tables.
            answerOnMain(cb, store ? read(*store) : std::move(fallback));
        });
    }

    // A contact-service operation whose successful answer `store(state,
    // tables, response, domain)` writes (see tqBusStoredRequest). `onAnswer`
    // sees every answer first, whatever its state code.
    template <class Response, class Call, class Write>
    static void request(const std::shared_ptr<State>& self,
                        const std::shared_ptr<LocalOrganization>& org, const char* operation,
                        TqRespCallback<Response> cb, Call call, Write write) {
        // The store is looked up when the answer arrives, not when the request starts. If it is
        // not open at that time, the answer writes nothing locally.
        tqBusStoredRequest(
            self->service(), org, operation, std::move(cb), std::move(call),
            [self, write = std::move(write)](const Response& response, const std::string& domain) {
                if (auto store = self->store(domain)) {
                    write(*self, *store, response, domain);
                }
            });
    }

    // The whole contact list asked again and handed to a short-lived
    // synchronisation task, which stores it; nobody waits for it.
    void refreshContactList(const std::shared_ptr<State>& self,
                            const std::shared_ptr<LocalOrganization>& org) const;

    void removeContactDialog(const std::string& dialogId, const std::string& domain) const;

    // An invitation's answer: state 0 stores the invitation it carries; the
    // codes that say the person is a contact already refresh the list.
    template <class Response>
    void storeInvitation(const std::shared_ptr<State>& self,
                         const std::shared_ptr<LocalOrganization>& org, const Response& response,
                         const std::string& domain,
                         std::initializer_list<std::int32_t> refreshCodes) const {
        // A success without an invitation falls through to the code search, where it finds
        // nothing, because the callers list only refusals. For example, 1103 is found in the list
        // 1101, 1103 of the invitation by user id and refreshes the contacts; the invitation by
        // mobile number lists only 1101, so there 1103 changes nothing.
        if (response.stateCode == tq::kStateSuccess && response.invitation) {
            if (auto tables = store(domain)) {
                tables->contacts->addInvitation(*response.invitation);
            }
        } else if (std::find(refreshCodes.begin(), refreshCodes.end(), response.stateCode) !=
                   refreshCodes.end()) {
            refreshContactList(self, org);
        }
    }
};

TqContactBus::TqContactBus(TqServiceManager& serviceManager, TqPlatMgr& platMgr,
                           SyncTaskFactory makeSyncTask)
    : state_(std::make_shared<State>(State{serviceManager, platMgr, std::move(makeSyncTask)})) {}

TqContactBus::~TqContactBus() = default;

void TqContactBus::State::refreshContactList(const std::shared_ptr<State>& self,
                                             const std::shared_ptr<LocalOrganization>& org) const {
    auto contacts = service();
    if (!contacts || !org) {
        return;
    }
    // The callback holds both the state and the account, since the answer may come after the call
    // that asked for it has returned.
    contacts->queryContactList(org->domain(),
                               [self, org](std::shared_ptr<TqRespQueryContactList> answer) {
                                   // The factory may be empty, and calling an empty std::function
                                   // throws, so it is tested first. Without a task or an answer
                                   // the refresh ends here and the stored contacts stay as they
                                   // are.
                                   auto task = self->makeSyncTask ? self->makeSyncTask() : nullptr;
                                   if (!task || !answer) {
                                       return;
                                   }
                                   // The account is set before the list is handed over, so the
                                   // task knows whose contacts it is given when it starts on them.
                                   task->setLocalOrg(org);
                                   task->onSyncContactList(std::move(answer));
                               });
}

// Deletes a conversation's rows in one transaction and announces the removal only once that has
// committed. It serves both the public dealRemoveContact and the deletion of a contact from
// another organisation.
void TqContactBus::State::removeContactDialog(const std::string& dialogId,
                                              const std::string& domain) const {
    // A contact without a unique id arrives here as an empty string, which names no conversation,
    // so nothing is deleted or announced.
    if (dialogId.empty()) {
        return;
    }
    // The platform is fetched directly and not through store(), as the settings table is not
    // needed here. The local shared pointer keeps it alive through the transaction.
    auto platform = platMgr.platformWithDomain(domain);
    auto* contacts = platform ? platform->dbWithClass<TqDBContact>() : nullptr;
    if (!contacts) {
        TQLOG_WARN("dealRemoveContact without an open store:%s", domain.c_str());
        return;
    }
    if (!contacts->inTransactionCatchException(
            [&](TqDBConnection& db) { tqRemoveDialogRows(*platform, db, dialogId); })) {
        TQLOG_ERROR("dealRemoveContact rolled back:%s", dialogId.c_str());
        return;
    }
    tqPostRemoveConversations(domain, {dialogId});
}

void TqContactBus::dealRemoveContact(const std::string& dialogId, const std::string& domain) const {
    state_->removeContactDialog(dialogId, domain);
}

// --- Contacts ----------------------------------------------------------------------

void TqContactBus::allContactsWithOrg(const std::shared_ptr<LocalOrganization>& org,
                                      ValueCallback<std::vector<TqModelContact>> cb) {
    State::read<std::vector<TqModelContact>>(state_, org, std::move(cb), {}, [](Store& store) {
        auto contacts = store.contacts->allContacts();
        const tq::LocalizedStandardOrder byName;
        // Each name's sort key is computed once and paired with the contact's position, so the
        // sort compares ready strings and moves small pairs instead of whole contacts. A missing
        // name sorts as an empty one.
        std::vector<std::pair<std::string, std::size_t>> keys;
        keys.reserve(contacts.size());
        for (std::size_t i = 0; i < contacts.size(); ++i) {
            keys.emplace_back(byName.sortKey(contacts[i].name.value_or("")), i);
        }
        // Equal names keep the store's order.
        std::sort(keys.begin(), keys.end());
        std::vector<TqModelContact> sorted;
        sorted.reserve(contacts.size());
        for (const auto& key : keys) {
            // Each position occurs in exactly one key, so no contact is moved from twice.
            sorted.push_back(std::move(contacts[key.second]));
        }
        contacts = std::move(sorted);
        return contacts;
    });
}

void TqContactBus::getContactByUserUniId(const std::shared_ptr<LocalOrganization>& org,
                                         const std::string& userUniId,
                                         ValueCallback<std::optional<TqModelContact>> cb) {
    // An empty id is answered with no contact at once, without touching the store.
    if (userUniId.empty()) {
        answerOnMain(cb, std::optional<TqModelContact>());
        return;
    }
    State::read<std::optional<TqModelContact>>(
        state_, org, std::move(cb), std::nullopt,
        [userUniId](Store& store) { return store.contacts->contactWithUserUniId(userUniId); });
}

void TqContactBus::inviteContactByMobile(const std::shared_ptr<LocalOrganization>& org,
                                         const std::string& mobile, const std::string& name,
                                         const std::string& message,
                                         TqRespCallback<TqRespInviteContactByMobile> cb) {
    // A local copy of the shared pointer lets the lambdas capture the state instead of `this`. The
    // answer may then arrive after the bus is destroyed.
    auto state = state_;
    tqBusAnsweredRequest(
        state->service(), org, "inviteContactByMobile", std::move(cb),
        [=](TqReqContact& service, const std::string& domain, auto answer) {
            service.inviteContactByMobile(domain, mobile, name, message, std::move(answer));
        },
        [state, org](const TqRespInviteContactByMobile& response, const std::string& domain) {
            // The handler has to look at the state code itself, because refusals matter here too:
            // 1101 means that the local list lacks a contact the server already has, so the list
            // is fetched again.
            state->storeInvitation(state, org, response, domain, {kStateAlreadyContact});
        });
}

void TqContactBus::inviteContactByUserUniId(const std::shared_ptr<LocalOrganization>& org,
                                            const std::string& name, const std::string& photoResId,
                                            const std::string& userUniId,
                                            const std::string& message,
                                            TqRespCallback<TqRespInviteContactByUserUniId> cb) {
    auto state = state_;
    tqBusAnsweredRequest(
        state->service(), org, "inviteContactByUserUniId", std::move(cb),
        [=](TqReqContact& service, const std::string& domain, auto answer) {
            service.inviteContactByUserUniId(domain, name, photoResId, userUniId, message,
                                             std::move(answer));
        },
        [state, org](const TqRespInviteContactByUserUniId& response, const std::string& domain) {
            // Two codes refresh here, since this request can be told in either way that the person
            // is a contact already.
            state->storeInvitation(state, org, response, domain,
                                   {kStateAlreadyContact, kStateAlreadyContactByUser});
        });
}

void TqContactBus::deleteContact(const std::shared_ptr<LocalOrganization>& org,
                                 std::uint64_t contactId, TqRespCallback<TqRespDeleteContact> cb) {
    State::request(
        state_, org, "deleteContact", std::move(cb),
        [=](TqReqContact& service, const std::string& domain, auto answer) {
            service.deleteContact(domain, contactId, std::move(answer));
        },
        [contactId](const State& state, Store& store, const TqRespDeleteContact&,
                    const std::string& domain) {
            const auto id = static_cast<std::int64_t>(contactId);
            // Read before the row is removed, because the row holds the two domains and the unique
            // id that decide about the conversation.
            const auto contact = store.contacts->contactWithId(id);
            // A person of another organisation is reached only as a
            // contact: the conversation goes with them.
            if (contact && contact->contactDomain != contact->recordDomain) {
                state.removeContactDialog(contact->contactUniId.value_or(""), domain);
            }
            store.contacts->removeContactWithId(id);
        });
}

// --- Invitations -------------------------------------------------------------------

void TqContactBus::allContactInvitationsWithOrg(
    const std::shared_ptr<LocalOrganization>& org,
    ValueCallback<std::vector<TqModelContactInvitation>> cb) {
    State::read<std::vector<TqModelContactInvitation>>(
        state_, org, std::move(cb), {},
        [](Store& store) { return store.contacts->getAllInvitations(); });
}

void TqContactBus::getContactInvitationUnreadCount(const std::shared_ptr<LocalOrganization>& org,
                                                   ValueCallback<std::int32_t> cb) {
    State::read<std::int32_t>(state_, org, std::move(cb), 0, [](Store& store) {
        // This is the time that markAllInvitationsBeenRead stores, so once that call has run, the
        // count covers only what changed afterwards.
        const std::uint64_t readTime = store.settings->invitationLastReadedTime();
        std::int32_t count = 0;
        for (const auto& invitation : store.contacts->getAllInvitations()) {
            // The comparison is strict: an invitation changed exactly at the read time counts as
            // read. With a read time of 100 and pending invitations changed at 90, 100 and 150 the
            // count is 1. Invitations that are no longer pending do not count, however new they
            // are.
            if (invitation.status == TqModelContactInvitation::kStatusPending &&
                invitation.modTimeByOpp > readTime) {
                ++count;
            }
        }
        return count;
    });
}

void TqContactBus::deleteContactInvitation(const std::shared_ptr<LocalOrganization>& org,
                                           std::uint64_t invitationId,
                                           TqRespCallback<TqRespDeleteContactInvitation> cb) {
    // The stored invitation goes only after the server's success, so a refused deletion leaves it
    // in the list.
    State::request(
        state_, org, "deleteContactInvitation", std::move(cb),
        [=](TqReqContact& service, const std::string& domain, auto answer) {
            service.deleteContactInvitation(domain, invitationId, std::move(answer));
        },
        [invitationId](const State&, Store& store, const TqRespDeleteContactInvitation&,
                       const std::string&) {
            // By its id only: 0 names no invitation.
            if (invitationId != 0) {
                store.contacts->removeInvitation(static_cast<std::int64_t>(invitationId));
            }
        });
}

void TqContactBus::acceptContactInvitation(const std::shared_ptr<LocalOrganization>& org,
                                           std::uint64_t invitationId,
                                           TqRespCallback<TqRespAcceptContactInvitation> cb) {
    auto state = state_;
    // The service takes the id unsigned and the table takes it signed, so it is converted once
    // here for the answer handler.
    const auto id = static_cast<std::int64_t>(invitationId);
    // The answer handler must see refusals as well as successes, since one of the refusals also
    // changes the table.
    tqBusAnsweredRequest(
        state->service(), org, "acceptContactInvitation", std::move(cb),
        [=](TqReqContact& service, const std::string& domain, auto answer) {
            service.acceptContactInvitation(domain, invitationId, std::move(answer));
        },
        [state, id](const TqRespAcceptContactInvitation& response, const std::string& domain) {
            auto store = state->store(domain);
            // Without an open store or with id 0 no row can be named, so the answer changes
            // nothing locally.
            if (!store || id == 0) {
                return;
            }
            // Success marks the invitation and adds the contact if the answer carries one. Any
            // code other than success and 1102 leaves the invitation as it was, so it can be
            // accepted again.
            if (response.stateCode == tq::kStateSuccess) {
                store->contacts->acceptInvitation(id);
                if (response.contact) {
                    store->contacts->addContact(*response.contact);
                }
            } else if (response.stateCode == kStateInviteeLeft) {
                // The other person has left their organisation: the
                // invitation is void.
                store->contacts->removeInvitation(id);
            }
        });
}

void TqContactBus::markAllInvitationsBeenRead(const std::shared_ptr<LocalOrganization>& org,
                                              TqRespCallback<TqRespMarkInvitationsBeenRead> cb) {
    auto state = state_;
    auto service = state->service();
    // The service is fetched before the work is queued, so a missing service or account is
    // answered at once with the network error state. Past this point both are known to exist.
    if (!org || !service) {
        TQLOG_ERROR("markAllInvitationsBeenRead without %s", org ? "service" : "organisation");
        answerOnMain(cb, TqRespDataBase::createResp<TqRespMarkInvitationsBeenRead>(
                             tq::kStateNetworkError, std::nullopt));
        return;
    }
    dispatchService([state, service = std::move(service), domain = org->domain(),
                     cb = std::move(cb)]() mutable {
        auto store = state->store(domain);
        // The newest time among the stored invitations becomes the new read time, so one that
        // arrives later with a greater time still counts as unread.
        const std::uint64_t newest =
            store ? static_cast<std::uint64_t>(store->contacts->getMaxTimeOfInvitations()) : 0;
        // `!store` must come first, because it keeps the settings of an absent store from being
        // read; that case is answered as success too. With a newest time of 150 and a read time of
        // 150 the call ends here; with a newest time of 200 it stores 200 and sends it.
        if (!store || store->settings->invitationLastReadedTime() >= newest) {
            // Nothing newer than what was read: nothing to tell the server.
            answerOnMain(cb, TqRespDataBase::createResp<TqRespMarkInvitationsBeenRead>(
                                 tq::kStateSuccess, std::nullopt));
            return;
        }
        // Stored first, so that a second call before the answer finds
        // nothing to do.
        store->settings->setInvitationLastReadedTime(newest);
        // The server receives the same time that was just stored, so both sides draw the line
        // between read and unread at one point.
        service->markInvitationsBeenRead(
            domain, newest, [cb = std::move(cb)](std::shared_ptr<TqRespMarkInvitationsBeenRead> r) {
                answerOnMain(cb, std::move(r));
            });
    });
}
