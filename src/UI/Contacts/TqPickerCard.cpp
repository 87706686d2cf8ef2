/*
 * Reduces three kinds of person record to one plain value for a picker row, and holds the rules
 * for showing the name and the outside flag. The conversions turn absent strings into empty ones,
 * which the name and flag rules then handle as cases of their own.
 */
#include "UI/Contacts/TqPickerCard.h"

#include <cmath>

#include "TqDB/Conversation/TqModelConversation.h"
#include "TqProtocol/Contact/TqModelContact.h"
#include "TqProtocol/Group/TqModelGroupMember.h"
#include "TqProtocol/Org/TqModelBaseCard.h"
#include "TqProtocol/Util/CoreUtils.h"

TqPickerCard TqPickerCard::of(const TqModelBaseCard& card) {
    // The values fill the struct by position; its first four fields are all strings, so reordering
    // them would swap data without a compile error.
    return {card.cardUserUniId().value_or(""), card.cardName().value_or(""),
            card.cardPhotoResId().value_or(""), card.branchPath().value_or(""),
            card.cardRegistered()};
}

TqPickerCard TqPickerCard::of(const TqModelContact& contact) {
    return {contact.contactUniId.value_or(""), contact.name.value_or(""),
            contact.photoResId.value_or(""), contact.branchPath.value_or(""), contact.registered};
}

TqPickerCard TqPickerCard::of(const TqModelGroupMember& member) {
    return {member.userUniId.value_or(""), member.name.value_or(""), member.photoResId.value_or(""),
            member.branchPath.value_or(""), member.registered};
}

namespace tq::pickerCard {

bool isOutsideOrganisation(std::string_view userUniId, std::string_view orgDomain) {
    // The empty id is ruled out first, since its empty domain would differ from a real one and
    // flag an unknown person.
    return !userUniId.empty() && CoreUtils::recordDomainFromDialogId(userUniId) != orgDomain;
}

bool showsFlag(const TqModelConversation& conversation, std::string_view orgDomain) {
    return conversation.dialogType == TqModelConversation::kSinglePerson &&
           isOutsideOrganisation(conversation.dialogId.value_or(""), orgDomain);
}

QString shownName(const std::string& name) {
    return name.empty() ? QStringLiteral("...") : QString::fromStdString(name);
}

// The gap of 6 and the flag's 11 use 17 of the 23 points, leaving 6 free at the field's right.
qreal flagTextWidthCap(qreal nameFieldWidth) { return nameFieldWidth - 23; }

QRect outFlagRect(const QRect& nameField, qreal textWidth) {
    // A field at (60, 10), 150 by 20, with text 80 wide puts the centre at 21 and the flag at
    // (146, 16), as 15.5 rounds up.
    const qreal centreY = nameField.y() + nameField.height() / 2.0 + 1;
    const auto left = static_cast<int>(std::lround(nameField.x() + textWidth + 6));
    const auto top = static_cast<int>(std::lround(centreY - kFlagSize / 2.0));
    return {left, top, kFlagSize, kFlagSize};
}

bool wantsNameToolTip(const QString& name, qreal naturalWidth, qreal cellWidth) {
    // size() counts UTF-16 units, so an emoji may count as two.
    return name.size() >= 16 && naturalWidth > cellWidth + 70;
}

}  // namespace tq::pickerCard
