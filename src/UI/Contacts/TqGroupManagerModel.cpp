/*
 * Derives what the settings panel shows from a group, the user's own member record and the user
 * id, and turns the user's input back into values to send. The functions hold no state, so no call
 * order is required; rows() gathers the display side and takes the approval switch and the dismiss
 * title from the functions below it. On the sending side, flip() and muteToSend() return nothing
 * when there is no change to send.
 */
#include "UI/Contacts/TqGroupManagerModel.h"

#include <nlohmann/json.hpp>

#include "Controls/TqKit.h"
#include "UI/Contacts/TqGroupRoles.h"

namespace TqGroupManagerModel {

namespace {

// The reasoned text is a complete key of its own, so its wording can differ freely from the plain
// one; the reason takes the place of its %@ mark.
QString withReason(const char* plain, const char* reasoned, const std::string& reason) {
    if (reason.empty()) {
        return tq::uiText(plain);
    }
    return tq::uiText(reasoned).replace(QStringLiteral("%@"), QString::fromStdString(reason));
}

}  // namespace

Rows rows(const TqModelGroup& group, const TqModelGroupMember& own, const std::string& userId) {
    Rows out;
    out.owner = TqGroupRoles::isOwner(group, userId);
    out.manager = out.owner || own.isAssistant();
    const bool hasIntro = !group.introduction.value_or(std::string()).empty();
    // A non-zero maintainType keeps plain members from editing the name. The introduction can then
    // just be read, so its button shows when there is text to read.
    if (!out.manager && group.maintainType != 0) {
        out.editName = false;
        out.editInfo = hasIntro;
    } else {
        out.editName = true;
        out.editInfo = true;
    }
    out.msgMuteOn = own.forbidSmsDown != 0;
    out.managerRows = out.manager;
    out.ownerRows = out.owner;
    // For a plain member these switches keep their false defaults, whatever the group's fields
    // hold.
    if (out.manager) {
        out.hidePhoneOn = group.privacyFlag != 0;
        out.allowPositionOn = group.locationShareFlag != 0;
        out.orgVisibleOn = group.openFlag != 0;
        out.managerAuthorityOn = group.maintainType != 0;
        out.approvalEnabled = approvalEnabled(out.orgVisibleOn);
        out.joinAuthorityOn = approvalShownOn(group, out.orgVisibleOn);
    }
    out.dismissTitle = dismissTitle(out.owner);
    return out;
}

QString dismissTitle(bool owner) {
    return owner ? tq::uiText("删除并解散") : tq::uiText("删除并退出");
}

QString introductionText(const TqModelGroup& group) {
    const std::string intro = group.introduction.value_or(std::string());
    return intro.empty() ? tq::uiText("暂无群简介") : QString::fromStdString(intro);
}

std::int32_t field(const TqModelGroup& group, Switch which) {
    switch (which) {
        case Switch::hidePhone:
            return group.privacyFlag;
        case Switch::allowPosition:
            return group.locationShareFlag;
        case Switch::orgVisible:
            return group.openFlag;
        case Switch::joinAuthority:
            return group.confirmFlag;
        case Switch::managerAuthority:
            return group.maintainType;
    }
    return 0;
}

std::optional<TqModelGroup> flip(const TqModelGroup& group, Switch which, bool on) {
    const std::int32_t value = on ? 1 : 0;
    // The raw field is compared with 0 or 1: a stored 0 flipped off yields nothing, while a stored
    // 2 flipped on yields a copy holding 1.
    if (value == field(group, which)) {
        return std::nullopt;
    }
    TqModelGroup copy;
    copy.copySimpleGroup(group);
    switch (which) {
        case Switch::hidePhone:
            copy.privacyFlag = value;
            break;
        case Switch::allowPosition:
            copy.locationShareFlag = value;
            break;
        case Switch::orgVisible:
            copy.openFlag = value;
            break;
        case Switch::joinAuthority:
            copy.confirmFlag = value;
            break;
        case Switch::managerAuthority:
            copy.maintainType = value;
            break;
    }
    return copy;
}

bool approvalEnabled(bool orgVisibleOn) { return orgVisibleOn; }

// Masks confirmFlag without clearing it: with confirmFlag at 1 the switch shows off while openFlag
// is 0, and on again once openFlag is set.
bool approvalShownOn(const TqModelGroup& group, bool orgVisibleOn) {
    return orgVisibleOn && group.confirmFlag != 0;
}

NameCheck checkName(const QString& name) {
    if (name.isEmpty()) {
        return NameCheck::empty;
    }
    // size() counts UTF-16 units: 30 pass and 31 fail, and an emoji outside the basic plane counts
    // as two.
    if (name.size() > kMaxNameLength) {
        return NameCheck::tooLong;
    }
    return NameCheck::ok;
}

QString nameAlertTitle() { return tq::uiText("保存群名称"); }

QString nameAlertText(NameCheck check) {
    switch (check) {
        case NameCheck::empty:
            return tq::uiText("群名称不能为空，请重新编辑");
        case NameCheck::tooLong:
            return tq::uiText("群名称字数超过30字，请重新编辑");
        case NameCheck::ok:
            break;
    }
    return {};
}

QString modifyFailureText(const std::string& reason) {
    return withReason("修改群设置失败，请稍后重试", "修改群设置失败，请稍后重试。原因:%@", reason);
}

QString dismissFailureText(const std::string& reason) {
    return withReason("解散群失败，请稍后重试", "解散群失败，请稍后重试。原因:%@", reason);
}

QString exitFailureText(const std::string& reason) {
    return withReason("退出群失败，请稍后重试", "退出群失败，请稍后重试。原因:%@", reason);
}

QString dismissQuestion(const QString& buttonTitle) {
    return tq::uiText("您确定%@该群？").replace(QStringLiteral("%@"), buttonTitle);
}

std::optional<std::int64_t> muteToSend(bool on, std::int32_t shown) {
    const std::int64_t value = on ? 1 : 0;
    // Both sides are reduced to 0 or 1, so a shown value of 2 counts as on and switching on sends
    // nothing.
    if (value == (shown != 0 ? 1 : 0)) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> contentHeight(double viewHeight) {
    const double height = viewHeight - kContentHeightOffset;
    // The bound is exclusive: a view of 640 gives 596, but 639 gives exactly 595 and therefore no
    // height.
    if (height > kContentHeightFloor) {
        return height;
    }
    return std::nullopt;
}

std::string groupCardExtra(const TqModelGroup& group) {
    nlohmann::ordered_json extra;
    extra["dialogId"] = group.dialogId.value_or(std::string());
    extra["qunId"] = group.groupId;
    extra["qunName"] = group.name.value_or(std::string());
    extra["recordDomain"] = group.recordDomain.value_or(std::string());
    // Absent optionals were written as empty strings, so the four keys are present in each card.
    // dump() throws when a string is not valid UTF-8.
    return extra.dump();
}

}  // namespace TqGroupManagerModel
