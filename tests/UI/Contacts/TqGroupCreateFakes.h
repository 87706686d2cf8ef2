/*
 * Stands in for the picker window in tests of the contact and conversation lists, and builds the
 * records those lists show. A list reports a choice to the window, which notes it and, when set to
 * refuse, at once calls back into the same list to set that row to 0. Tests read the outcome from
 * the journal, where both kinds of list use the same wording.
 */
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "TqDB/Conversation/TqModelConversation.h"
#include "TqProtocol/Contact/TqModelContact.h"
#include "UI/Contacts/TqContactsFakes.h"
#include "UI/Contacts/TqGroupCreateContactViewController.h"
#include "UI/Contacts/TqGroupCreateForwardViewController.h"

// A member picker window as far as its lists see it: it notes every report
// in order, fixes the ids in `fixed`, and with `refuse` turns every new
// choice back as the window does at its limit.
class TqRecordingPickerWindow final : public TqGroupCreateContactDelegate,
                                      public TqGroupCreateForwardDelegate {
public:
    // The report is noted before it is turned back, so a refused choice still appears in the
    // journal. The call back happens while the list is still inside its own report, so
    // updateContact is re-entered from there.
    void contactSelected(const TqModelContact& card) override {
        journal.push_back("selected " + card.contactUniId.value_or(""));
        if (refuse && contacts != nullptr) {
            contacts->updateContact(card.contactUniId.value_or(""), 0);
        }
    }
    void contactUnselected(const std::string& userUniId) override {
        journal.push_back("unselected " + userUniId);
    }
    bool isMemberAllwaysSelected(const std::string& userUniId) override {
        return fixed.count(userUniId) != 0;
    }
    void conversationSelected(const TqModelConversation& conversation) override {
        journal.push_back("selected " + conversation.dialogId.value_or(""));
        if (refuse && conversations != nullptr) {
            conversations->updateConversation(conversation.dialogId.value_or(""), 0);
        }
    }
    void conversationUnselected(const std::string& dialogId) override {
        journal.push_back("unselected " + dialogId);
    }

    std::set<std::string> fixed;
    bool refuse = false;
    // Not owned, and null until a test sets them; with refuse on and the pointer null, a choice is
    // noted but not turned back.
    TqGroupCreateContactViewController* contacts = nullptr;
    TqGroupCreateForwardViewController* conversations = nullptr;
    std::vector<std::string> journal;
};

// The photo id is derived from the id, "u1" giving "photo-u1", so a test can tell which record a
// photo belongs to.
inline TqModelContact tqPickerContact(const std::string& id, const std::string& name,
                                      std::int32_t registered = 1,
                                      const std::string& branchPath = "阿尔法科技-研发部") {
    TqModelContact contact;
    contact.contactUniId = id;
    contact.name = name;
    contact.photoResId = "photo-" + id;
    contact.branchPath = branchPath;
    contact.registered = registered;
    return contact;
}

inline TqModelConversation tqPickerConversation(const std::string& dialogId,
                                                const std::string& name, std::int32_t dialogType) {
    TqModelConversation conversation;
    conversation.dialogId = dialogId;
    conversation.name = name;
    conversation.dialogType = dialogType;
    conversation.photoResId = "photo-" + dialogId;
    return conversation;
}
