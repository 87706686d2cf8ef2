#pragma once

#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <string>

#include "TqProtocol/Group/TqModelGroup.h"
#include "TqProtocol/Group/TqModelGroupMember.h"

// The rules of a group's settings panel, without widgets: which rows show
// for the user's role, the switches' values, what a flip sends, the name
// rule and every alert's text. `userId` is the user's own id in the
// group's organisation.
namespace TqGroupManagerModel {

// The group-wide switches; each is an integer field of the group, on
// exactly when non-zero.
enum class Switch { hidePhone, allowPosition, orgVisible, joinAuthority, managerAuthority };

inline constexpr int kMaxNameLength = 30;  // UTF-16 units
inline constexpr int kContentHeightOffset = 44;
inline constexpr int kContentHeightFloor = 595;

// What the panel shows once the own member is known.
struct Rows {
    bool owner = false;
    bool manager = false;
    // The name's edit button; the introduction window opens editable
    // exactly when it shows.
    bool editName = false;
    bool editInfo = false;
    // The mute, privacy, position, visibility, approval, card and
    // only-managers rows with their separator.
    bool managerRows = false;
    // Transfer and assistants with their separator.
    bool ownerRows = false;
    // The approval switch and the card row take clicks.
    bool approvalEnabled = false;
    bool hidePhoneOn = false;
    bool allowPositionOn = false;
    bool orgVisibleOn = false;
    bool joinAuthorityOn = false;
    bool managerAuthorityOn = false;
    bool msgMuteOn = false;
    QString dismissTitle;
};

Rows rows(const TqModelGroup& group, const TqModelGroupMember& own, const std::string& userId);

// "删除并解散" for the owner, "删除并退出" for everybody else.
QString dismissTitle(bool owner);
// The introduction's text: "暂无群简介" when empty.
QString introductionText(const TqModelGroup& group);

std::int32_t field(const TqModelGroup& group, Switch which);
// The changed copy a flip to `on` sends, or nothing when the group already
// holds that value. A copy carries the group's simple fields only.
std::optional<TqModelGroup> flip(const TqModelGroup& group, Switch which, bool on);
// The approval switch and the card row follow the visibility switch: the
// approval switch shows the group's value while visible, else off.
bool approvalEnabled(bool orgVisibleOn);
bool approvalShownOn(const TqModelGroup& group, bool orgVisibleOn);

enum class NameCheck { ok, empty, tooLong };
NameCheck checkName(const QString& name);
// The alert's title and text of a refused name.
QString nameAlertTitle();
QString nameAlertText(NameCheck check);

// The failure texts, with the server's reason when it gave one.
QString modifyFailureText(const std::string& reason);
QString dismissFailureText(const std::string& reason);
QString exitFailureText(const std::string& reason);
// "您确定%@该群？" with the button's title.
QString dismissQuestion(const QString& buttonTitle);

// The do-not-disturb value to send for the switch's new state, compared
// with what the switch showed; nothing when equal.
std::optional<std::int64_t> muteToSend(bool on, std::int32_t shown);

// The height the content takes for a view of `viewHeight`, when it takes
// one (above the floor).
std::optional<double> contentHeight(double viewHeight);

// The extra content of the group's card message: its dialog id, its id
// as a number, its name and record domain.
std::string groupCardExtra(const TqModelGroup& group);

}  // namespace TqGroupManagerModel
