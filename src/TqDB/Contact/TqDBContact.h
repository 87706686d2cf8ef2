#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TqDB/Base/TqDBBase.h"
#include "TqProtocol/Contact/TqModelContact.h"
#include "TqProtocol/Contact/TqModelContactInvitation.h"

// The user's personal contacts (table `contact`, one row per contact id and
// per contactUniId, newest contact time first by index) and contact
// invitations (table `contactInvitation`) of one organisation account. The
// synchronisation replaces the contacts with the server's list and stores
// the invitations; the contact bus reads them, adds the contact an accepted
// invitation makes and removes contacts and invitations.
//
// Every operation but the row readers and those taking a connection runs
// as one block of the database queue and waits for it. Writes answer false
// (with the row as it was) when the engine reports an error; removing or
// accepting an id without a row answers true.
class TqDBContact final : public TqDBBase {
public:
    static constexpr std::string_view getName() { return "TqDBContact"; }
    static constexpr const char* kCreateContactSql =
        "create table contact (id integer PRIMARY KEY, sourceType integer, marked integer, orgId "
        "integer, orgMemberId integer, ownerUserId integer, mobile text, contactUserId integer, "
        "contactDomain text, contactUniId text, name text, photoResId text, position text, "
        "branchPath text, remarks text, createTime integer, modifyTime integer, registered "
        "integer, status integer, recordDomain text, contactTime integer, pinyinOfName text, "
        "pinyinJsonOfName text)";
    static constexpr const char* kCreateInvitationSql =
        "create table contactInvitation (id integer PRIMARY KEY, userId integer, direction "
        "integer, inviterMobile text, inviterName text, inviterUserUniId text, inviterPhotoResId "
        "text, inviterInfo text, inviteeMobile text, inviteeName text, inviteeUserUniId text, "
        "inviteePhotoResId text, inviteeRegistered integer, status integer, createTime integer, "
        "acceptTime integer, modifyTime integer, modTimeByOpp integer, conversation text, "
        "conversationForInviter text, conversationForInvitee text)";

    using TqDBBase::TqDBBase;
    std::string_view tableClassName() const override { return getName(); }

    // Creates `contact` with its two indexes, and `contactInvitation`, when
    // they are missing.
    void createTable(TqDBConnection& db) override;

    // --- Contacts ---

    static TqModelContact getContactFromResultSet(const TqDBResultSet& row);
    std::vector<TqModelContact> allContacts();
    std::optional<TqModelContact> contactWithId(std::int64_t contactId);
    std::optional<TqModelContact> contactWithUserUniId(const std::string& contactUniId);
    std::vector<TqModelContact> contactsWithMobile(const std::string& mobile);

    // Stores the contact in the caller's transaction, replacing the row of
    // its id and any other row of its contactUniId.
    bool addContact(TqDBConnection& db, const TqModelContact& contact);
    bool addContact(const TqModelContact& contact);
    // All of them in one transaction, or none.
    bool addContacts(const std::vector<TqModelContact>& contacts);
    // The stored contacts become exactly `contacts`, in one transaction: a
    // failure keeps the old list whole. The second form runs in the
    // caller's transaction (with the synchronisation time beside it), which
    // a failure rolls back.
    bool replaceAllContacts(const std::vector<TqModelContact>& contacts);
    bool replaceAllContacts(TqDBConnection& db, const std::vector<TqModelContact>& contacts);
    bool removeAllContact();
    bool removeContactWithId(std::int64_t contactId);

    // --- Invitations ---

    static TqModelContactInvitation getContactInvitationFromResultSet(const TqDBResultSet& row);
    // Every invitation but those of status 1, the latest change first.
    std::vector<TqModelContactInvitation> getAllInvitations();
    std::optional<TqModelContactInvitation> getInvitationWithId(std::int64_t invitationId);
    // The latest change time of any invitation; 0 for none.
    std::int64_t getMaxTimeOfInvitations();
    bool addInvitation(const TqModelContactInvitation& invitation);
    // Removes the one invitation; id 0 names none and removes nothing
    // (false). Removing all is removeAllInvitations.
    bool removeInvitation(std::int64_t invitationId);
    bool removeAllInvitations();
    // Marks it accepted (status 2).
    bool acceptInvitation(std::int64_t invitationId);
};
