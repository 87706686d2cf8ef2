/*
 * Doubles for the searchers and the picker window that the search list and the organisation
 * outline talk to. Searches pile up in a fake searcher's queue together with their callbacks, and
 * the test decides when each is answered. The recording window serves both delegate interfaces: it
 * answers their questions from plain sets and flags and writes their reports into one journal, so
 * the order can be checked across both. Two builders supply the hits, one for a person and one for
 * a group.
 */
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Business/Searcher/FTSProtocol.h"
#include "Business/Searcher/TqSearcherFactories.h"
#include "TqProtocol/Group/TqModelGroup.h"
#include "UI/Contacts/TqGroupCreateOrgViewController.h"
#include "UI/Contacts/TqGroupCreateSearchViewController.h"

// A searcher whose searches wait until the test answers them, in any order.
class TqFakePickerSearcher final : public FTSProtocol {
public:
    // The arguments of one search() call. The asker gets its answer only when the test runs cb;
    // the dialog id and the domain are not kept.
    struct Search {
        std::string keyword;
        std::int64_t start;
        std::int64_t count;
        DataCallBack cb;
    };

    explicit TqFakePickerSearcher(std::uint64_t type) : type_(type) {}
    std::uint64_t searchType() const override { return type_; }
    // Only records the call. The callback is never run from inside search, so the asker always
    // gets its answer later.
    void search(std::string keyword, std::int64_t start, std::int64_t count,
                std::optional<std::string> /*dialogId*/, std::string /*domain*/,
                DataCallBack cb) override {
        searches.push_back({std::move(keyword), start, count, std::move(cb)});
    }
    // The queue must not be empty. The entry leaves the queue before the caller runs its callback,
    // so a callback that starts a further search simply appends to it.
    Search take() {
        Search search = std::move(searches.front());
        searches.pop_front();
        return search;
    }

    // Oldest first. Clearing it drops the waiting callbacks unanswered.
    std::deque<Search> searches;

private:
    std::uint64_t type_;
};

// The searchers' table with the two fakes (no group searcher when
// `withGroups` is false).
struct TqPickerSearchers {
    // Shared with the factories made by table(), so the test holds the very searchers that the
    // list asks.
    std::shared_ptr<TqFakePickerSearcher> people =
        std::make_shared<TqFakePickerSearcher>(FTSProtocol::kContacts);
    std::shared_ptr<TqFakePickerSearcher> groups =
        std::make_shared<TqFakePickerSearcher>(FTSProtocol::kGroups);

    TqSearcherFactories table(bool withGroups = true) const {
        TqSearcherFactories factories;
        // The factory captures its own shared_ptr and not this struct, so the table stays valid
        // without it. Each call returns the same fake instead of a new one.
        auto peopleSearcher = people;
        factories.set(FTSProtocol::kContacts, [peopleSearcher] { return peopleSearcher; });
        if (withGroups) {
            auto groupSearcher = groups;
            factories.set(FTSProtocol::kGroups, [groupSearcher] { return groupSearcher; });
        }
        return factories;
    }
};

// A person of the server's search.
inline TqFTSResultModel tqPickerPersonHit(const std::string& userUniId, const std::string& name) {
    TqModelOrgMember member;
    member.userUniId = userUniId;
    member.name = name;
    member.registered = 1;
    member.path = "阿尔法科技-研发部";
    return TqFTSResultModel(member, "");
}

inline TqFTSResultModel tqPickerGroupHit(std::int64_t groupId, const std::string& name) {
    TqModelGroup group;
    group.groupId = groupId;
    group.name = name;
    group.dialogId = "Qun-" + std::to_string(groupId) + "@contacts.example";
    TqFTSResultModel hit;
    hit.dialogId = group.dialogId;
    hit.title = name;
    hit.photoResId = "group-photo";
    hit.resultType = FTSProtocol::kGroups;
    // Taken from the group itself, so the hit and the group in originData agree on the type.
    hit.dialogType = group.getDialogType();
    hit.originData = group;
    return hit;
}

// The member picker window as its search list and outline see it: every
// report noted in order; fixed and chosen ids and departments as the test
// sets them; `refuse` turns every new choice back as the window does at
// its limit.
class TqRecordingSourcesWindow final : public TqGroupCreateSearchDelegate,
                                       public TqGroupCreateOrgDelegate {
public:
    // Fixed is asked first and wins for an id that is in both sets: 3 for fixed, 1 for chosen, 0
    // for neither.
    std::int32_t codeMemberSelectedType(const std::string& id) override {
        return fixed.count(id) != 0 ? 3 : chosen.count(id) != 0 ? 1 : 0;
    }
    // The journal is written first, so a refused choice is recorded too. The refusal then calls
    // back into the list before this method returns; without a search pointer nothing is turned
    // back.
    void contactSearchSelected(const TqModelContact& contact, std::int32_t dialogType) override {
        journal.push_back("contact " + contact.contactUniId.value_or("") + " " +
                          contact.name.value_or("") + " type " + std::to_string(dialogType));
        if (refuse && search != nullptr) {
            search->deselectContact(contact.contactUniId.value_or(""));
        }
    }
    void contactSearchUnselected(const std::string& dialogId) override {
        journal.push_back("uncontact " + dialogId);
    }
    void orgMemberSearchSelected(const TqModelOrgStruct& member) override {
        journal.push_back("member " + memberId(member) + " struct " +
                          std::to_string(member.structId));
        if (refuse && search != nullptr) {
            search->deselectContact(memberId(member));
        }
    }
    void orgMemberSearchUnselected(const TqModelOrgStruct& member) override {
        journal.push_back("unmember " + memberId(member));
    }

    void orgMemberSelected(const TqModelOrgStruct& member) override {
        journal.push_back("select " + member.name.value_or(""));
        // The outline is turned back by setting the member to 0, the value codeMemberSelectedType
        // gives for an id in neither set.
        if (refuse && outline != nullptr) {
            outline->updateOrgMember(member, 0);
        }
    }
    // A department is refused through the return value, so this needs no call back into the
    // outline.
    bool orgStructSelected(const TqModelOrgStruct& department) override {
        journal.push_back("ask " + department.name.value_or(""));
        return !refuse;
    }
    // Without a parent the entry ends in "none"; a parent that has no name leaves that place
    // empty.
    void orgMemberOrStructUnselected(const TqModelOrgStruct& node,
                                     const TqGroupCreateOrgItem* selectParent) override {
        journal.push_back("unselect " + node.name.value_or("") + " parent " +
                          (selectParent != nullptr ? selectParent->orgStruct().name.value_or("")
                                                   : std::string("none")));
    }
    // Reads the same set as codeMemberSelectedType, so the list and the outline agree on who is
    // fixed.
    bool isMemberAllwaysSelected(const std::string& userUniId) override {
        return fixed.count(userUniId) != 0;
    }
    bool isStructAllwaysNoneSelected(const TqModelOrgStruct&) override { return noDepartments; }
    bool isStructSelected(const TqModelOrgStruct& department) override {
        return chosenDepartments.count(department.structId) != 0;
    }

    // Empty for a node without a member, such as a department, and for a member without an id.
    static std::string memberId(const TqModelOrgStruct& node) {
        return node.orgMember ? node.orgMember->userUniId.value_or("") : std::string();
    }

    // The window never changes these sets itself: a journalled choice does not enter chosen unless
    // the test puts it there.
    std::set<std::string> fixed;
    std::set<std::string> chosen;
    std::set<std::int64_t> chosenDepartments;
    bool refuse = false;
    bool noDepartments = false;
    // Not owned, and null until a test sets it, as with outline; refuse has no effect on members
    // and contacts through a null pointer.
    TqGroupCreateSearchViewController* search = nullptr;
    TqGroupCreateOrgViewController* outline = nullptr;
    std::vector<std::string> journal;
};
