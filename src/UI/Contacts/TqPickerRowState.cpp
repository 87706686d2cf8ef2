/*
 * Maps a picker row's selection number to its next state, its check image and its background,
 * keeping no state itself.
 */
#include "UI/Contacts/TqPickerRowState.h"

#include "UI/Contacts/TqContactsStyle.h"
#include "UI/NSUIControl/TqImageCatalogue.h"

namespace tq::pickerRow {

std::int32_t stateAfterClick(std::int32_t state) {
    // Tested first, since a fixed row would otherwise fall through to the last line and become
    // unchosen.
    if (state == kFixed) {
        return kFixed;
    }
    return state == kUnchosen ? kChosen : kUnchosen;
}

bool takesUpdate(std::int32_t current, std::int32_t wanted) {
    return current != kFixed && current != wanted;
}

std::optional<std::string> checkImageName(std::int32_t state) {
    switch (state) {
        case kUnchosen:
            return "group_create_member_normal";
        case kChosen:
            return "group_create_member_selected";
        case kNoCheckBox:
            return "";
        case kFixed:
            return "group_create_member_allways";
        default:
            return std::nullopt;
    }
}

std::optional<QImage> checkImage(std::int32_t state) {
    const std::optional<std::string> name = checkImageName(state);
    if (!name) {
        return std::nullopt;
    }
    // An empty name gives a null picture without asking the catalogue, which keeps "clear the
    // image" apart from the "leave it" returned above.
    return name->empty() ? QImage() : tq::images::loadNamed(name->c_str());
}

bool usesPlainRowView(std::int32_t state) { return state == kFixed; }

QColor selectedBackgroundColor() { return tq::contacts::kRowSelection; }

}  // namespace tq::pickerRow
