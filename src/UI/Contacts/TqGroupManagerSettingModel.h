#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "TqProtocol/Group/TqModelGroupMember.h"

// The administration dialog's tick list without widgets: which members a
// task lists, which start ticked, what a click and the tick-all button
// change, and the set that confirming sends. Each opening has a generation;
// a member answer of an earlier opening is dropped.
class TqGroupManagerSettingModel {
public:
    enum Category : std::int32_t { kMute = 1, kAssistants = 2, kTransfer = 3 };

    // Starts an opening (the lists are emptied); answers carry its number.
    std::uint64_t open(const std::string& dialogId, std::int32_t category,
                       const std::string& orgDomain);
    // The stored members of the opening `generation`, in the bus's order;
    // false (and nothing changed) for an earlier opening.
    bool applyMembers(std::uint64_t generation, std::vector<TqModelGroupMember> members);

    std::uint64_t generation() const { return generation_; }
    const std::string& dialogId() const { return dialogId_; }
    std::int32_t category() const { return category_; }

    const std::vector<TqModelGroupMember>& members() const { return members_; }
    std::size_t count() const { return members_.size(); }
    bool isTicked(std::size_t row) const;
    std::size_t tickedCount() const { return checked_.size(); }

    // A click on a row (outside the list: nothing); in the transfer task a
    // click moves the single tick, and on the ticked row removes it.
    void clickRow(std::size_t row);
    // The tick-all button (mute task only): ticks every member when not all
    // are ticked, else none.
    void toggleTickAll();
    bool tickAllShown() const { return category_ == kMute; }
    bool tickAllOn() const;
    bool confirmEnabled() const;

    // The ids that confirming sends, in ticking order, without empty ids;
    // the assistants' set keeps the assistants the dialog does not list.
    std::vector<std::string> confirmIds() const;

    // "勾选要被禁言群成员", "设置群助理", "转让群主" (keys of tq::uiText).
    static const char* titleKey(std::int32_t category);
    // The text of an empty list ("" for the mute task).
    static const char* emptyTextKey(std::int32_t category);

private:
    void setTickedFields(TqModelGroupMember& member, bool ticked) const;

    std::uint64_t generation_ = 0;
    std::string dialogId_;
    std::int32_t category_ = kMute;
    std::string orgDomain_;
    std::vector<TqModelGroupMember> members_;
    // Rows of `members_`, in ticking order.
    std::vector<std::size_t> checked_;
    // Assistants of other organisations, which the dialog does not list.
    std::vector<std::string> unlistedAssistants_;
};
