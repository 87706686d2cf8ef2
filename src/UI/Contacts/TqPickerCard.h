#pragma once

#include <QtCore/QRect>
#include <QtCore/QString>

#include <cstdint>
#include <string>
#include <string_view>

class TqModelBaseCard;
class TqModelContact;
class TqModelConversation;
class TqModelGroupMember;

// What a row of the member picker shows of a person, whichever record the
// person comes in: an organisation member (any TqModelBaseCard), a personal
// contact, a group member. A value made when the row is filled.
struct TqPickerCard {
    std::string userUniId;
    std::string name;
    std::string photoResId;
    // The department path of the second line.
    std::string branchPath;
    // 0: the person has not registered the client.
    std::int32_t registered = 0;

    static TqPickerCard of(const TqModelBaseCard& card);
    static TqPickerCard of(const TqModelContact& contact);
    static TqPickerCard of(const TqModelGroupMember& member);
};

// The picker rows' rules about names and the outside-organisation flag.
namespace tq::pickerCard {

// The flag's side, in points.
inline constexpr int kFlagSize = 11;

// A person of another organisation: a user id that is not empty and whose
// domain part (after its last "@", empty without one) is not `orgDomain`.
bool isOutsideOrganisation(std::string_view userUniId, std::string_view orgDomain);
// A conversation shows the flag only as a single chat with someone outside.
bool showsFlag(const TqModelConversation& conversation, std::string_view orgDomain);

// The name as a row shows it: "..." for an empty one.
QString shownName(const std::string& name);

// How wide the name's text may count when the flag is placed after it: the
// name field's width less 23 points, so that the flag stays inside the
// field.
qreal flagTextWidthCap(qreal nameFieldWidth);
// The flag after a name whose text is `textWidth` wide (already capped):
// 11 by 11, 6 points after the text, its centre 1 point below the name
// field's centre (y down).
QRect outFlagRect(const QRect& nameField, qreal textWidth);

// A chosen row's name gets a tool tip when it has 16 characters or more
// and its natural width exceeds the row's width plus 70 points.
bool wantsNameToolTip(const QString& name, qreal naturalWidth, qreal cellWidth);

}  // namespace tq::pickerCard
