/*
 * Keeps the chosen entries in one vector and decides from it, the stored count and the limit what
 * may be added, what is held and what the label says. The count does not follow the entries:
 * append(), removeAt(), chooseDepartment() and clear() leave it alone, so recount() has to run
 * after a change before the label or an admission is asked for. Departments are matched to what
 * lies inside them by query code prefix, which chooseDepartment() uses to drop covered entries and
 * breakUp() to find the way down to one node.
 */
#include "UI/Contacts/TqGroupCreateChosenList.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "Controls/TqKit.h"
#include "UI/Contacts/TqGroupCreateOrgItem.h"

namespace tq::pickerMode {

bool isForward(std::int32_t mode) { return mode == kForward || mode == kMultiForward; }

// Any mode other than the two forward ones counts as having tabs, a number without a constant
// included.
bool hasTabs(std::int32_t mode) { return !isForward(mode); }

}  // namespace tq::pickerMode

namespace {

// The user id of a person entry (kinds 1 and 2), else empty.
std::string_view chosenPersonId(const TqGroupCreateRightUiModel& entry) {
    // The view answered points at the id string in the entry's model and copies nothing, so it
    // must not outlive that string.
    if (entry.rightType() == TqGroupCreateRightUiModel::kContact) {
        const auto* contact = entry.contactCard();
        return contact != nullptr && contact->contactUniId
                   ? std::string_view(*contact->contactUniId)
                   : std::string_view();
    }
    if (entry.rightType() == TqGroupCreateRightUiModel::kOrgMember) {
        const auto* node = entry.orgStruct();
        // A member entry without a member record or user id falls through to the empty id, which
        // indexOfPerson() refuses to search for.
        if (node != nullptr && node->orgMember && node->orgMember->userUniId) {
            return *node->orgMember->userUniId;
        }
    }
    return {};
}

std::string_view chosenDialogId(const TqGroupCreateRightUiModel& entry) {
    const auto* conversation = entry.conversation();
    return conversation != nullptr && conversation->dialogId
               ? std::string_view(*conversation->dialogId)
               : std::string_view();
}

bool isNodeEntry(const TqGroupCreateRightUiModel& entry) {
    return entry.rightType() == TqGroupCreateRightUiModel::kDepartment ||
           entry.rightType() == TqGroupCreateRightUiModel::kOrgMember;
}

std::string_view queryCodeOf(const TqModelOrgStruct& node) {
    return node.queryCode ? std::string_view(*node.queryCode) : std::string_view();
}

// The entry shares the outline's node: a break-up lists thousands.
TqGroupCreateRightUiModel chosenEntryOf(const TqGroupCreateOrgItem& item) {
    return item.isDepartment() ? TqGroupCreateRightUiModel::department(item.sharedOrgStruct())
                               : TqGroupCreateRightUiModel::orgMember(item.sharedOrgStruct());
}

// Whether `child` lies on the way down to `node` (its code begins `node`'s).
bool onPathTo(const TqModelOrgStruct& child, const TqModelOrgStruct& node) {
    return TqGroupCreateChosenList::covers(child, node);
}

// The walk of one department's children; `found` is set once the walk
// passed `node` or the branch that holds it.
void collectBreakUp(const TqGroupCreateOrgItem& department, const TqModelOrgStruct& node,
                    bool& found, std::vector<TqGroupCreateRightUiModel>& collected) {
    for (const TqGroupCreateOrgItem& child : department.children()) {
        const TqModelOrgStruct& childNode = child.orgStruct();
        // The node itself is recognised by structId and left out; its siblings on both sides are
        // still listed.
        if (childNode.structId == node.structId) {
            found = true;
            continue;
        }
        // A child off the path is listed whole. For a node coded "0205" under an ancestor with
        // children "01", "02" and "03", the entries are "01", then the content of "02" without the
        // node, then "03". Once `found` is set, later siblings are listed without a prefix test.
        if (found || !onPathTo(childNode, node)) {
            collected.emplace_back(chosenEntryOf(child));
            continue;
        }
        // The department on the path gets no entry, as that would choose the node again; its
        // loaded children stand in for it, so with none loaded it adds nothing.
        if (child.isDepartment()) {
            collectBreakUp(child, node, found, collected);
        }
        found = true;
    }
}

}  // namespace

// limit_ starts at 0, so admitOne() admits everyone until setLimit() gives another value.
TqGroupCreateChosenList::TqGroupCreateChosenList(std::int32_t mode,
                                                 std::vector<std::string> addedUserUniIds,
                                                 std::string ownUserUniId)
    : mode_(mode),
      addedUserUniIds_(std::move(addedUserUniIds)),
      ownUserUniId_(std::move(ownUserUniId)) {}

std::int64_t TqGroupCreateChosenList::recount(const CachedCount& cachedCount) {
    std::int64_t sum = 0;
    for (const auto& entry : entries_) {
        if (entry.rightType() != TqGroupCreateRightUiModel::kDepartment) {
            ++sum;
            continue;
        }
        // A department without a cached count adds 0, so a later recount() can give more for the
        // same entries. Two people, a department cached at 30 and one not cached give 2 + 30 + 0 =
        // 32.
        if (cachedCount) {
            sum += cachedCount(*entry.orgStruct()).value_or(0);
        }
    }
    selectedNumber_ = sum;
    return sum;
}

std::optional<QString> TqGroupCreateChosenList::labelText() const {
    if (selectedNumber_ == 0 && limit_ == 0) {
        return std::nullopt;
    }
    // Card mode has two fixed texts that depend only on whether something is chosen; no numbers
    // are shown.
    if (mode_ == tq::pickerMode::kCard) {
        return selectedNumber_ > 0 ? tq::uiText("发送成员名片到聊天")
                                   : tq::uiText("选择1名成员名片");
    }
    QString text;
    if (selectedNumber_ != 0) {
        text = QStringLiteral("已选%1人").arg(selectedNumber_);
    }
    const auto added = static_cast<std::int64_t>(addedUserUniIds_.size());
    // The capacity is the limit less the caller's added people, whatever is chosen already: limit
    // 50, 3 added and 4 chosen read "已选4人，最多可选47人". When the added people fill the limit this part
    // is left out, and with nothing chosen the label becomes an empty text, not none.
    if (limit_ > added) {
        const std::int64_t capacity = limit_ - added;
        text += text.isEmpty() ? QStringLiteral("最多可选%1人").arg(capacity)
                               : QStringLiteral("，最多可选%1人").arg(capacity);
    }
    return text;
}

TqGroupCreateChosenList::Admission TqGroupCreateChosenList::admitOne() const {
    if (limit_ == 0) {
        return Admission::kAdmitted;
    }
    // The newcomer is counted too: with limit 10 and 3 added, 6 chosen give 6 + 3 + 1 = 10 and
    // admit one more, while 7 chosen give 11 and do not.
    const auto added = static_cast<std::int64_t>(addedUserUniIds_.size());
    // Unsigned, as the limit was always compared: a negative limit limits
    // nothing.
    if (static_cast<std::uint64_t>(selectedNumber_ + added + 1) <=
        static_cast<std::uint64_t>(limit_)) {
        return Admission::kAdmitted;
    }
    // Replacing helps only when the chosen entries themselves fill the limit: limit 1 with one
    // card held answers kReplacing. With limit 1, one added person and nothing chosen there is
    // nothing to replace, so the answer is kRefused.
    if (mode_ == tq::pickerMode::kCard && selectedNumber_ >= limit_) {
        return Admission::kReplacing;
    }
    return Admission::kRefused;
}

TqGroupCreateChosenList::DepartmentAdmission TqGroupCreateChosenList::admitDepartment(
    std::optional<std::int32_t> departmentCount) const {
    // A missing count is answered before the limit is looked at, so kNotCached comes back even
    // when there is no limit.
    if (!departmentCount) {
        return DepartmentAdmission::kNotCached;
    }
    return departmentFits(*departmentCount) ? DepartmentAdmission::kAdmitted
                                            : DepartmentAdmission::kRefused;
}

bool TqGroupCreateChosenList::departmentFits(std::int64_t departmentCount) const {
    if (limit_ == 0) {
        return true;
    }
    const auto added = static_cast<std::int64_t>(addedUserUniIds_.size());
    // With limit 50, 3 added and 7 chosen, a department of 40 just fits and one of 41 does not.
    return added + selectedNumber_ + departmentCount <= limit_;
}

bool TqGroupCreateChosenList::isMemberAllwaysSelected(std::string_view userUniId) const {
    // The user's own id is fixed only when creating a group or adding members; in the other modes
    // it is fixed only if the caller listed it among the added people.
    if ((mode_ == tq::pickerMode::kCreateGroup || mode_ == tq::pickerMode::kAddMembers) &&
        userUniId == ownUserUniId_) {
        return true;
    }
    return std::find(addedUserUniIds_.begin(), addedUserUniIds_.end(), userUniId) !=
           addedUserUniIds_.end();
}

bool TqGroupCreateChosenList::isStructAllwaysNoneSelected(const TqModelOrgStruct& node) const {
    return mode_ == tq::pickerMode::kCard && node.type == TqModelOrgStruct::kDepartment;
}

std::int32_t TqGroupCreateChosenList::codeMemberSelectedType(const std::string& id) const {
    // The fixed test comes first, so an id both fixed and held answers 3. After that the id is
    // tried as a dialog id and as a user id, so a caller may pass either.
    if (isMemberAllwaysSelected(id)) {
        return 3;
    }
    return holdsConversation(id) || holdsPerson(id) ? 1 : 0;
}

bool TqGroupCreateChosenList::holdsPerson(const std::string& userUniId) const {
    return indexOfPerson(userUniId).has_value();
}

bool TqGroupCreateChosenList::holdsConversation(const std::string& dialogId) const {
    return indexOfConversation(dialogId).has_value();
}

bool TqGroupCreateChosenList::holdsDepartment(std::int64_t structId) const {
    return std::any_of(entries_.begin(), entries_.end(), [structId](const auto& entry) {
        return entry.rightType() == TqGroupCreateRightUiModel::kDepartment &&
               entry.orgStruct()->structId == structId;
    });
}

std::optional<std::size_t> TqGroupCreateChosenList::indexOfContact(
    const std::string& userUniId) const {
    return indexOfPerson(userUniId, TqGroupCreateRightUiModel::kContact);
}

std::optional<std::size_t> TqGroupCreateChosenList::indexOfConversation(
    const std::string& dialogId) const {
    // An entry without a dialog id yields an empty one, so an empty search id would match it; it
    // is refused first.
    if (dialogId.empty()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].rightType() == TqGroupCreateRightUiModel::kConversation &&
            chosenDialogId(entries_[i]) == dialogId) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> TqGroupCreateChosenList::indexOfNode(std::int64_t structId) const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // The kind is tested before orgStruct(), which is dereferenced here without a null check.
        if (isNodeEntry(entries_[i]) && entries_[i].orgStruct()->structId == structId) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> TqGroupCreateChosenList::indexOfPerson(
    const std::string& userUniId, std::optional<std::int32_t> kind) const {
    if (userUniId.empty()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // Without `kind`, contacts and organisation members are both searched, so a person chosen
        // through one source is found when picked through the other.
        if (kind && entries_[i].rightType() != *kind) {
            continue;
        }
        if (chosenPersonId(entries_[i]) == userUniId) {
            return i;
        }
    }
    return std::nullopt;
}

std::size_t TqGroupCreateChosenList::append(TqGroupCreateRightUiModel entry) {
    // Neither append() checks for duplicates or the limit; the caller asks the holds and admission
    // methods first to keep a person or conversation held once.
    entries_.push_back(std::move(entry));
    return entries_.size() - 1;
}

std::size_t TqGroupCreateChosenList::append(std::vector<TqGroupCreateRightUiModel> entries) {
    // For an empty batch the index answered equals size(), where no entry stands.
    const std::size_t first = entries_.size();
    entries_.insert(entries_.end(), std::make_move_iterator(entries.begin()),
                    std::make_move_iterator(entries.end()));
    return first;
}

TqGroupCreateRightUiModel TqGroupCreateChosenList::removeAt(std::size_t index) {
    // at() throws on an index out of range before anything changes. The entry is moved out first
    // because erase() destroys its place.
    TqGroupCreateRightUiModel removed = std::move(entries_.at(index));
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    return removed;
}

std::vector<std::size_t> TqGroupCreateChosenList::chooseDepartment(
    const TqModelOrgStruct& department) {
    std::vector<std::size_t> removed;
    std::vector<TqGroupCreateRightUiModel> kept;
    kept.reserve(entries_.size() + 1);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // The structId is compared as well because covers() is false for an empty query code;
        // choosing the same department again thus replaces its entry instead of doubling it.
        const bool covered =
            isNodeEntry(entries_[i]) && (entries_[i].orgStruct()->structId == department.structId ||
                                         covers(department, *entries_[i].orgStruct()));
        if (covered) {
            // Indexes refer to the list as it was: if the second and fourth of four entries are
            // covered, the answer is 1 and 3. A table that removes rows one at a time has to go
            // from the last back.
            removed.push_back(i);
        } else {
            kept.push_back(std::move(entries_[i]));
        }
    }
    // The old entries are destroyed here while `department` is read once more below, so it must
    // not refer to a node that only those entries keep alive.
    entries_ = std::move(kept);
    entries_.push_back(TqGroupCreateRightUiModel::department(department));
    return removed;
}

bool TqGroupCreateChosenList::covers(const TqModelOrgStruct& department,
                                     const TqModelOrgStruct& node) {
    const std::string_view prefix = queryCodeOf(department);
    const std::string_view code = queryCodeOf(node);
    // A prefix test on the code text: "01" covers "0102" and also an equal "01", but not "02".
    return !prefix.empty() && !code.empty() && code.substr(0, prefix.size()) == prefix;
}

std::vector<TqGroupCreateRightUiModel> TqGroupCreateChosenList::breakUp(
    const TqGroupCreateOrgItem& ancestor, const TqModelOrgStruct& node) {
    std::vector<TqGroupCreateRightUiModel> collected;
    // Made once each, in place.
    std::size_t loaded = 0;
    // This first pass only measures: it goes down the path and adds up the children of its levels.
    // With 20 under the ancestor and 30 in the branch holding the node, 50 places are reserved for
    // 48 entries, as neither the branch nor the node gets one.
    for (const TqGroupCreateOrgItem* level = &ancestor; level != nullptr;) {
        loaded += level->childCount();
        const TqGroupCreateOrgItem* next = nullptr;
        for (const TqGroupCreateOrgItem& child : level->children()) {
            if (child.isDepartment() && onPathTo(child.orgStruct(), node)) {
                next = &child;
                break;
            }
        }
        level = next;
    }
    collected.reserve(loaded);
    bool found = false;
    collectBreakUp(ancestor, node, found, collected);
    return collected;
}
