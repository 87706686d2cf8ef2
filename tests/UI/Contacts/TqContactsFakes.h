/*
 * Gives the contacts tests a fake service and builders for the data it answers with. A request
 * that carries a callback is queued by kind and stays open until a test takes the entry and calls
 * its `cb`, which lets tests check waiting states and late or reordered answers. Requests without
 * a callback are noted in plain lists or answered at once from fields the test sets beforehand.
 * The builders in `contacts_test` derive ids from their arguments, so a test can predict them.
 */
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "UI/Contacts/TqContactsServices.h"
#include "UI/Main/TqMainWindowFakes.h"
#include "UI/Platform/TqAppShell.h"

// The contacts pages' business calls recorded, each answered by the test
// when it chooses (in any order); the windows of other areas noted in
// `journal` ("card <id>", "hide card", "chat <id>").
class TqFakeContactsServices final : public TqContactsServices {
public:
    struct StructAsk {
        std::int64_t structId;
        StructCallback cb;
    };
    // The parent is held by value, so the entry stays usable after the caller's own node is gone.
    struct ChildrenAsk {
        TqModelOrgStruct parent;
        ChildrenCallback cb;
    };
    struct CountAsk {
        TqModelOrgStruct node;
        CountCallback cb;
    };
    struct ChainAsk {
        TqModelOrgStruct node;
        ChainCallback cb;
    };
    // The window pointer is only borrowed: it may be compared at any time, but used only while
    // that window lives.
    struct Card {
        std::string userUniId, name, photoResId;
        QRect rect;
        QWidget* parentWindow;
    };

    // The organisation is not kept, so tests cannot tell from the entry which one was asked for.
    void getOrganizationStructById(std::int64_t structId, const Org&, StructCallback cb) override {
        structs.push_back({structId, std::move(cb)});
    }
    void getRootOrgStructWithOrg(const Org&, StructCallback cb) override {
        roots.push_back(std::move(cb));
    }
    void childrenOrgStructWithParent(const TqModelOrgStruct& parent, const Org&,
                                     ChildrenCallback cb) override {
        children.push_back({parent, std::move(cb)});
    }
    // Answers in two steps: `cachedCount` is returned at once, while the callback waits in
    // `counts` for the test to deliver the fresh number.
    std::int32_t countOrgMembersByStruct(const TqModelOrgStruct& node, const Org&,
                                         CountCallback cb) override {
        counts.push_back({node, std::move(cb)});
        return cachedCount;
    }
    void orgStructChainWithOrgStruct(const TqModelOrgStruct& node, const Org&,
                                     ChainCallback cb) override {
        chains.push_back({node, std::move(cb)});
    }
    void queryModifiedStruct(const Org&, ModifiedCallback cb) override {
        modified.push_back(std::move(cb));
    }
    bool isHideOrgMemberCount(const Org&) override { return hideCounts; }
    void allContactsWithOrg(const Org&, ContactsCallback cb) override {
        contacts.push_back(std::move(cb));
    }
    void allContactInvitationsWithOrg(const Org&, InvitationsCallback cb) override {
        invitations.push_back(std::move(cb));
    }
    void acceptContactInvitation(const Org& org, std::uint64_t invitationId,
                                 AnswerCallback cb) override {
        // Only the domain is kept, not the organisation itself; a null organisation is recorded as
        // an empty domain.
        accepts.push_back({invitationId, org ? org->domain() : std::string(), std::move(cb)});
    }
    void deleteContactInvitation(const Org& org, std::uint64_t invitationId,
                                 AnswerCallback cb) override {
        deletes.push_back({invitationId, org ? org->domain() : std::string(), std::move(cb)});
    }
    void inviteContactByMobile(const Org& org, const std::string& mobile, const std::string& name,
                               const std::string& message, AnswerCallback cb) override {
        invites.push_back(
            {mobile, name, message, org ? org->domain() : std::string(), std::move(cb)});
    }
    void countGroupMembersByGroups(const std::vector<TqModelGroup>& groups, const Org&,
                                   MemberCountsCallback cb) override {
        memberCounts.push_back({groups, std::move(cb)});
    }
    // Returns at once without opening anything, so a test never has to dismiss a sheet.
    void alertSheet(QWidget* window, const QString& message, const QString& info) override {
        alerts.push_back({message, info, window});
    }
    std::vector<TqModelConversation> currentConversations(const Org&) override {
        // Reading the list is noted too, so a test can see when and how often it was fetched.
        journal.push_back("conversations");
        return conversations;
    }
    void showCardDetail(const Org&, QWidget* parentWindow, const std::string& userUniId,
                        const std::string& name, const std::string& photoResId,
                        const QRect& rect) override {
        // Entries are filled by position, and `Card` holds the parent window last although the
        // call passes it earlier.
        cards.push_back({userUniId, name, photoResId, rect, parentWindow});
        journal.push_back("card " + userUniId);
    }
    void hideCardDetail() override { journal.push_back("hide card"); }
    void openChatWithInfo(const TqOpenConversationEvent& info, const Org&) override {
        chatsOpened.push_back(info);
        journal.push_back("chat " + info.dialogId);
    }
    // The pointer is to a member, so it is valid only as long as this fake.
    TqResImageSource* imageSource() override { return &images; }

    // The oldest open department request, taken off the queue.
    StructAsk takeStruct() {
        // There must be an open request, since front() on an empty deque is undefined. The entry
        // is moved out before pop_front destroys it.
        auto ask = std::move(structs.front());
        structs.pop_front();
        return ask;
    }
    ChildrenAsk takeChildren() {
        auto ask = std::move(children.front());
        children.pop_front();
        return ask;
    }
    ModifiedCallback takeModified() {
        auto cb = std::move(modified.front());
        modified.pop_front();
        return cb;
    }

    // New entries go in at the back, which in a deque leaves references to the existing ones
    // valid, so a test may hold front() while further requests arrive.
    std::deque<StructAsk> structs;
    std::deque<ChildrenAsk> children;
    std::deque<StructCallback> roots;
    std::deque<CountAsk> counts;
    std::deque<ChainAsk> chains;
    std::deque<ModifiedCallback> modified;
    std::deque<ContactsCallback> contacts;
    // Invitations, accepts, deletes and invites, with the domain asked for.
    struct InvitationAsk {
        std::uint64_t invitationId;
        std::string domain;
        AnswerCallback cb;
    };
    // The order of the fields must match the braces in `inviteContactByMobile`; four are strings,
    // so a swap would still compile.
    struct InviteAsk {
        std::string mobile, name, message, domain;
        AnswerCallback cb;
    };
    struct MemberCountAsk {
        std::vector<TqModelGroup> groups;
        MemberCountsCallback cb;
    };
    struct Alert {
        QString message, info;
        QWidget* window;
    };
    std::deque<InvitationsCallback> invitations;
    std::deque<InvitationAsk> accepts;
    std::deque<InvitationAsk> deletes;
    std::deque<InviteAsk> invites;
    std::deque<MemberCountAsk> memberCounts;
    std::vector<Alert> alerts;
    // The chat tab's list, read at once.
    std::vector<TqModelConversation> conversations;
    std::vector<Card> cards;
    std::vector<TqOpenConversationEvent> chatsOpened;
    std::vector<std::string> journal;
    // Set this and `hideCounts` before the page asks, because both are returned directly.
    std::int32_t cachedCount = 0;
    bool hideCounts = false;
    TqSilentImageSource images;
};

namespace contacts_test {

inline constexpr const char* kDomain = "contacts.example";

inline std::shared_ptr<LocalOrganization> organisation(const std::string& domain = kDomain) {
    // Each call makes a new object; two results for one domain are equal in domain but not as
    // pointers.
    return std::make_shared<LocalOrganization>(TqOrganization::organizationWithDomain(domain));
}

// A department with its chain's names and ids.
inline TqModelOrgStruct department(std::int64_t structId, const std::string& name,
                                   const std::string& path, const std::string& code,
                                   std::int32_t needRefresh = 0) {
    // Fields not set here keep the model's defaults, and `needRefresh` is 0 unless the test asks
    // otherwise.
    TqModelOrgStruct node;
    node.structId = structId;
    node.type = TqModelOrgStruct::kDepartment;
    node.name = name;
    node.path = path;
    node.code = code;
    node.needRefresh = needRefresh;
    return node;
}

// A member entry of a department.
inline TqModelOrgStruct memberEntry(std::int64_t structId, const std::string& name,
                                    const std::string& position = "工程师",
                                    std::int32_t registered = 1) {
    TqModelOrgStruct entry;
    entry.structId = structId;
    entry.type = TqModelOrgStruct::kMemberEntry;
    entry.name = name;
    TqModelOrgMember member;
    member.userUniId = "u" + std::to_string(structId) + "@" + kDomain;
    member.name = name;
    member.position = position;
    member.photoResId = "photo-" + std::to_string(structId);
    member.registered = registered;
    entry.orgMember = member;
    return entry;
}

inline std::vector<TqModelOrgStruct> members(int count, std::int64_t firstId = 1000) {
    std::vector<TqModelOrgStruct> made;
    // Every third entry from the first is unregistered: members(4) gives 成员1 to 成员4 with ids 1000
    // to 1003, of which 成员1 and 成员4 have `registered` 0. A count of zero or less gives an empty
    // list.
    for (int i = 0; i < count; ++i) {
        made.push_back(
            memberEntry(firstId + i, "成员" + std::to_string(i + 1), "工程师", i % 3 == 0 ? 0 : 1));
    }
    return made;
}

inline TqModelContact contact(const std::string& name, const std::string& domain = kDomain,
                              const std::string& photoResId = {}) {
    TqModelContact made;
    // Built from name and domain, so two contacts of the same name in one domain share an id; a
    // test that needs them apart must vary one of the two.
    made.contactUniId = "c-" + name + "@" + domain;
    made.name = name;
    made.branchPath = "阿尔法科技-研发部";
    made.contactDomain = domain;
    // Without a picture the field is left untouched, not assigned an empty string.
    if (!photoResId.empty()) {
        made.photoResId = photoResId;
    }
    return made;
}

}  // namespace contacts_test
