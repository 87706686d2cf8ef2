#pragma once

#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "UI/Contacts/TqGroupCreateRightUiModel.h"

class TqGroupCreateOrgItem;

// The member picker's five jobs, fixed when its window opens.
namespace tq::pickerMode {

inline constexpr std::int32_t kCreateGroup = 0;
inline constexpr std::int32_t kAddMembers = 1;
inline constexpr std::int32_t kForward = 2;
inline constexpr std::int32_t kMultiForward = 6;
inline constexpr std::int32_t kCard = 7;

// The forward modes choose conversations from the recent ones.
bool isForward(std::int32_t mode);
// The other modes choose people from the contacts and organisation tabs.
bool hasTabs(std::int32_t mode);

}  // namespace tq::pickerMode

// The member picker's chosen list and every rule about it, without widgets:
// the entries in choosing order, their count against the limit, the label,
// admission, the covering of departments and their break-up, and which
// people are fixed. The window keeps its table in step with the indexes
// the operations answer.
//
// A person or a conversation is held once: a user id (or dialog id)
// already held through another source is not held again.
class TqGroupCreateChosenList {
public:
    // A department's member count as the directory has it cached; none when
    // it has no cached counts.
    using CachedCount = std::function<std::optional<std::int32_t>(const TqModelOrgStruct&)>;

    enum class Admission {
        kAdmitted,
        // Admitted once the entries held are all removed (the card mode's
        // one choice replaced).
        kReplacing,
        kRefused,
    };
    enum class DepartmentAdmission {
        kAdmitted,
        kRefused,
        // No cached count yet: refused for now, the later count decides.
        kNotCached,
    };

    // `addedUserUniIds`: the caller's people, fixed and counted, never held.
    TqGroupCreateChosenList(std::int32_t mode, std::vector<std::string> addedUserUniIds,
                            std::string ownUserUniId);

    std::int32_t mode() const { return mode_; }
    const std::vector<std::string>& addedUserUniIds() const { return addedUserUniIds_; }
    // 0: no limit.
    std::int64_t limit() const { return limit_; }
    void setLimit(std::int64_t limit) { limit_ = limit; }

    const std::vector<TqGroupCreateRightUiModel>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    // --- Counting and the label ---
    // 1 per person or conversation, a department's cached count (0 when
    // none) for a department; stored as the chosen count.
    std::int64_t recount(const CachedCount& cachedCount);
    std::int64_t selectedNumber() const { return selectedNumber_; }
    // The label for the stored count and the limit; none: left as it is.
    std::optional<QString> labelText() const;

    // --- Admission (on the stored count) ---
    Admission admitOne() const;
    // `departmentCount`: the department's cached count, none when not cached.
    DepartmentAdmission admitDepartment(std::optional<std::int32_t> departmentCount) const;
    // Whether a department of this many members fits beside the stored count.
    bool departmentFits(std::int64_t departmentCount) const;

    // --- Fixed people and states ---
    bool isMemberAllwaysSelected(std::string_view userUniId) const;
    bool isStructAllwaysNoneSelected(const TqModelOrgStruct& node) const;
    // 3 fixed; 1 held (a conversation by dialog id, any person by user id);
    // else 0.
    std::int32_t codeMemberSelectedType(const std::string& id) const;
    // Whether a person (kinds 1 and 2) or a conversation is held under the id.
    bool holdsPerson(const std::string& userUniId) const;
    bool holdsConversation(const std::string& dialogId) const;
    bool holdsDepartment(std::int64_t structId) const;

    // --- Finding ---
    std::optional<std::size_t> indexOfContact(const std::string& userUniId) const;
    std::optional<std::size_t> indexOfConversation(const std::string& dialogId) const;
    // The first department or member entry of that structId.
    std::optional<std::size_t> indexOfNode(std::int64_t structId) const;
    // The first person entry (kind 1 or 2) of that user id; `kind` limits
    // it to one kind.
    std::optional<std::size_t> indexOfPerson(const std::string& userUniId,
                                             std::optional<std::int32_t> kind = {}) const;

    // --- Changes (the window tells its table the same indexes) ---
    // At the end; answers its index.
    std::size_t append(TqGroupCreateRightUiModel entry);
    // At the end, in order; answers the index of the first.
    std::size_t append(std::vector<TqGroupCreateRightUiModel> entries);
    TqGroupCreateRightUiModel removeAt(std::size_t index);
    void clear() { entries_.clear(); }
    // The department chosen whole: the department and member entries it
    // covers go (their indexes before the removal, ascending), chosen
    // contacts and conversations stay; the department's entry is appended.
    std::vector<std::size_t> chooseDepartment(const TqModelOrgStruct& department);

    // A department covers a node whose query code begins with its own; an
    // empty code never covers nor is covered.
    static bool covers(const TqModelOrgStruct& department, const TqModelOrgStruct& node);
    // What stays of a wholly chosen `ancestor` once `node` inside it is
    // unchosen: an entry for each loaded child in walk order, the children
    // on the path to `node` replaced by their own content, `node` left out.
    // The entries share the outline's nodes.
    static std::vector<TqGroupCreateRightUiModel> breakUp(const TqGroupCreateOrgItem& ancestor,
                                                          const TqModelOrgStruct& node);

private:
    std::int32_t mode_;
    std::vector<std::string> addedUserUniIds_;
    std::string ownUserUniId_;
    std::int64_t limit_ = 0;
    std::int64_t selectedNumber_ = 0;
    std::vector<TqGroupCreateRightUiModel> entries_;
};
