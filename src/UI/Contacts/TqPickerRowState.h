#pragma once

#include <QtGui/QColor>
#include <QtGui/QImage>

#include <cstdint>
#include <optional>
#include <string>

// The selection state every row of the member picker carries (its
// selectType) and the rules the picker's lists share, without widgets:
//
// | state | meaning                       | check image                    | a click |
// |-------|-------------------------------|--------------------------------|---------|
// | 0     | not chosen                    | "group_create_member_normal"   | 1       |
// | 1     | chosen                        | "group_create_member_selected" | 0       |
// | 2     | shown without a check box     | none                           | 0       |
// | 3     | always chosen, fixed          | "group_create_member_allways"  | ignored |
//
// A fixed row never changes, neither by a click nor by the window's
// updates, and gets the plain row view (no selection background); every
// other row a TqTableRowView with the picker's selected background.
namespace tq::pickerRow {

inline constexpr std::int32_t kUnchosen = 0;
inline constexpr std::int32_t kChosen = 1;
inline constexpr std::int32_t kNoCheckBox = 2;
inline constexpr std::int32_t kFixed = 3;

// The state a click leaves: 1 from 0, 3 stays, 0 from any other.
std::int32_t stateAfterClick(std::int32_t state);

// Whether a window's update call takes a row from `current` to `wanted`:
// not for a fixed row, nor for one already there.
bool takesUpdate(std::int32_t current, std::int32_t wanted);

// The check image's name for a state: "" for 2 (the image is cleared), none
// for a value outside 0 to 3 (the image stays as it is).
std::optional<std::string> checkImageName(std::int32_t state);
// The same as a picture of the catalogue: none leaves the image, a null
// picture clears it.
std::optional<QImage> checkImage(std::int32_t state);

// The row view of a state: the plain one for a fixed row.
bool usesPlainRowView(std::int32_t state);
// The identifier under which the picker's own row views are recycled.
inline constexpr const char* kRowViewIdentifier = "TqGroupCreateRowView";
// The selected background of the rows that are not fixed: (46, 46, 48) at
// 10 %.
QColor selectedBackgroundColor();

}  // namespace tq::pickerRow
