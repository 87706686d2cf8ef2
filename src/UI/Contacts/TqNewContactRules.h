#pragma once

#include <QtCore/QString>

#include <cstdint>
#include <string>
#include <vector>

#include "TqProtocol/Contact/TqModelContactInvitation.h"

// The rules of the invitations page and the add-contact window that need no
// widget.
namespace tq::contacts {

// What one invitation row shows. Every field is set for every invitation,
// so that a recycled row keeps nothing of the row it showed before.
struct InvitationRowContent {
    // The other party: the invitee of a sent invitation, the inviter of a
    // received one.
    std::string name;
    std::string photoResId;
    // The last message of a sent invitation, the first of a received one;
    // empty without any.
    std::string info;
    bool acceptShown = false;
    bool statusShown = false;
    // "等待验证", "已添加" or empty.
    QString statusText;
};
InvitationRowContent invitationRowContent(const TqModelContactInvitation& invitation);

// A list as the store gives it: hidden ones (status 1) left out, the
// newest change first (equal times keep their order).
std::vector<TqModelContactInvitation> invitationsInStoreOrder(
    std::vector<TqModelContactInvitation> invitations);

// The state of an accept that succeeded, and the one of an invitation its
// organisation voided.
inline constexpr std::int32_t kAcceptVoided = 1102;
// The information of a failed accept's sheet (titled "新联系人").
QString acceptFailureText(std::int32_t stateCode, const std::string& stateDesc);

// The add-contact window's fields, in UTF-16 units.
inline constexpr int kMobileLength = 11;
inline constexpr int kNameLength = 50;
inline constexpr int kMessageLength = 50;
// The text cut to its first `limit` units when longer (one fewer where the
// last would be half of a surrogate pair).
QString cutText(const QString& text, int limit);
// Send needs a full mobile number and a name.
bool canSendInvitation(const QString& mobile, const QString& name);
// The toast after an invitation's answer.
QString invitationToastText(std::int32_t stateCode, const std::string& stateDesc);
// Whether the window closes (0.3 s later) after that answer: sent, or the
// person is a contact already (1101, 1103) or invited already (1104).
bool invitationAnswerCloses(std::int32_t stateCode);

}  // namespace tq::contacts
