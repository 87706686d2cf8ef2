/*
 * Keeps the list of members for one administration task together with the rows ticked in it.
 * open() empties the state and hands out a generation, applyMembers() fills the list for that
 * generation, clicks then change the ticks, and confirmIds() reads the result. checked_ holds
 * indexes into members_, so the two are cleared and refilled together, and a row appears in it at
 * most once.
 */
#include "UI/Contacts/TqGroupManagerSettingModel.h"

#include <algorithm>
#include <utility>

std::uint64_t TqGroupManagerSettingModel::open(const std::string& dialogId, std::int32_t category,
                                               const std::string& orgDomain) {
    dialogId_ = dialogId;
    category_ = category;
    orgDomain_ = orgDomain;
    members_.clear();
    checked_.clear();
    unlistedAssistants_.clear();
    // Raising the number is what makes answers to earlier openings stale. The first opening gets
    // 1, so the initial 0 is not handed out by it.
    return ++generation_;
}

bool TqGroupManagerSettingModel::applyMembers(std::uint64_t generation,
                                              std::vector<TqModelGroupMember> members) {
    if (generation != generation_) {
        return false;
    }
    // A second answer for the same opening replaces the first, along with the ticks made in
    // between.
    members_.clear();
    checked_.clear();
    unlistedAssistants_.clear();
    for (auto& member : members) {
        if (category_ == kMute) {
            members_.push_back(std::move(member));
            // The member was moved from on the line before, so the flag is read from the stored
            // element.
            if (members_.back().gagged == 1) {
                checked_.push_back(members_.size() - 1);
            }
            continue;
        }
        // An absent domain reads as empty and therefore matches just an empty orgDomain_.
        const bool listed =
            member.userDomain.value_or(std::string()) == orgDomain_ && !member.isCreator();
        if (!listed) {
            // Confirming sends the whole set of assistants: one the dialog
            // cannot show must not lose the role by it.
            const std::string id = member.userUniId.value_or(std::string());
            if (category_ == kAssistants && member.isAssistant() && !member.isCreator() &&
                !id.empty()) {
                unlistedAssistants_.push_back(id);
            }
            continue;
        }
        members_.push_back(std::move(member));
        if (category_ == kAssistants && members_.back().isAssistant()) {
            checked_.push_back(members_.size() - 1);
        }
    }
    return true;
}

bool TqGroupManagerSettingModel::isTicked(std::size_t row) const {
    return std::find(checked_.begin(), checked_.end(), row) != checked_.end();
}

// Keeps the member's own field in step with its tick, so that a cell loaded from the member agrees
// with checked_. The transfer task has no such field and leaves the member as it is.
void TqGroupManagerSettingModel::setTickedFields(TqModelGroupMember& member, bool ticked) const {
    if (category_ == kMute) {
        member.gagged = ticked ? 1 : 0;
    } else if (category_ == kAssistants) {
        member.roleCode =
            ticked ? TqModelGroupMember::kRoleManager : TqModelGroupMember::kRoleMember;
    }
}

void TqGroupManagerSettingModel::clickRow(std::size_t row) {
    if (row >= members_.size()) {
        return;
    }
    // With row 2 ticked, a click on row 5 clears the list and ticks 5 below. A second click on 5
    // skips the clearing, finds the row and removes it.
    if (category_ == kTransfer && !checked_.empty() && checked_.front() != row) {
        checked_.clear();
    }
    auto found = std::find(checked_.begin(), checked_.end(), row);
    if (found == checked_.end()) {
        setTickedFields(members_[row], true);
        checked_.push_back(row);
    } else {
        setTickedFields(members_[row], false);
        checked_.erase(found);
    }
}

void TqGroupManagerSettingModel::toggleTickAll() {
    if (category_ != kMute) {
        return;
    }
    if (!tickAllOn()) {
        for (std::size_t row = 0; row < members_.size(); ++row) {
            setTickedFields(members_[row], true);
            // Rows must stay unique because tickAllOn() compares sizes. Earlier ticks keep their
            // place: {2} in a list of three becomes {2, 0, 1}.
            if (!isTicked(row)) {
                checked_.push_back(row);
            }
        }
    } else {
        for (std::size_t row : checked_) {
            setTickedFields(members_[row], false);
        }
        checked_.clear();
    }
}

bool TqGroupManagerSettingModel::tickAllOn() const {
    return !members_.empty() && checked_.size() == members_.size();
}

bool TqGroupManagerSettingModel::confirmEnabled() const {
    // A transfer needs a chosen member; the other tasks may be confirmed with nothing ticked.
    return category_ != kTransfer || !checked_.empty();
}

std::vector<std::string> TqGroupManagerSettingModel::confirmIds() const {
    std::vector<std::string> ids;
    for (std::size_t row : checked_) {
        const std::string id = members_[row].userUniId.value_or(std::string());
        if (!id.empty()) {
            ids.push_back(id);
        }
    }
    if (category_ == kAssistants) {
        for (const auto& id : unlistedAssistants_) {
            // An unlisted assistant is appended after the ticked ones, unless its id is already in
            // the set.
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
                ids.push_back(id);
            }
        }
    }
    return ids;
}

const char* TqGroupManagerSettingModel::titleKey(std::int32_t category) {
    switch (category) {
        case kMute:
            return "勾选要被禁言群成员";
        case kAssistants:
            return "设置群助理";
        case kTransfer:
            return "转让群主";
        default:
            return "";
    }
}

const char* TqGroupManagerSettingModel::emptyTextKey(std::int32_t category) {
    switch (category) {
        case kAssistants:
            return "暂无可设置群成员";
        case kTransfer:
            return "暂无可转让群成员";
        default:
            return "";
    }
}
