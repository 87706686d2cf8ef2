/*
 * Turns contact invitations into row contents and an ordered list, and state codes into texts and
 * decisions. The functions don't call each other and keep no state, so they can be used in
 * whatever order; wording goes through tq::uiText.
 */
#include "UI/Contacts/TqNewContactRules.h"

#include <algorithm>

#include "Controls/TqKit.h"

namespace tq::contacts {

InvitationRowContent invitationRowContent(const TqModelContactInvitation& invitation) {
    InvitationRowContent row;
    // The row shows the other person: the invitee of an invitation the user sent, the inviter of
    // one received.
    const bool sent = invitation.isSent();
    row.name = (sent ? invitation.inviteeName : invitation.inviterName).value_or(std::string());
    row.photoResId = (sent ? invitation.inviteePhotoResId : invitation.inviterPhotoResId)
                         .value_or(std::string());
    const auto& said = sent ? invitation.conversationForInviter : invitation.conversationForInvitee;
    // back() and front() need at least one entry; a missing or empty list leaves the info line
    // empty.
    if (said && !said->empty()) {
        // For the entries "a", "b" a sent invitation shows "b", the last one, and a received one
        // shows "a".
        row.info = sent ? said->back() : said->front();
    }
    switch (invitation.status) {
        case TqModelContactInvitation::kStatusPending:
            // Accept button and status text exclude each other while pending, since only the
            // receiving side can accept.
            row.acceptShown = !sent;
            row.statusShown = sent;
            if (sent) {
                row.statusText = tq::uiText("等待验证");
            }
            break;
        case TqModelContactInvitation::kStatusAccepted:
            row.statusShown = true;
            row.statusText = tq::uiText("已添加");
            break;
        default:
            // Neither pending nor accepted: nothing to do and nothing to say.
            break;
    }
    return row;
}

std::vector<TqModelContactInvitation> invitationsInStoreOrder(
    std::vector<TqModelContactInvitation> invitations) {
    invitations.erase(std::remove_if(invitations.begin(), invitations.end(),
                                     [](const TqModelContactInvitation& invitation) {
                                         return invitation.status ==
                                                TqModelContactInvitation::kStatusHidden;
                                     }),
                      invitations.end());
    // Latest change first. The sort is stable, so times 5, 9, 5 give 9 and then the two 5s in the
    // order they came.
    std::stable_sort(invitations.begin(), invitations.end(),
                     [](const TqModelContactInvitation& a, const TqModelContactInvitation& b) {
                         return a.modifyTime > b.modifyTime;
                     });
    return invitations;
}

QString acceptFailureText(std::int32_t stateCode, const std::string& stateDesc) {
    // Tested before the reason, so this code gets its fixed text even when the server sent one.
    if (stateCode == kAcceptVoided) {
        return tq::uiText("联系人已经被所在组织删除");
    }
    if (stateDesc.empty()) {
        return tq::uiText("操作失败，请稍后重试");
    }
    return tq::uiText("操作失败，请稍后重试。原因:%@")
        .replace(QStringLiteral("%@"), QString::fromStdString(stateDesc));
}

QString cutText(const QString& text, int limit) {
    if (text.size() <= limit) {
        return text;
    }
    // Never half a character: a pair of surrogates stays whole or goes.
    const int end = limit > 0 && text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit;
    // Sizes count UTF-16 units. With limit 3, "ab" and an emoji make 4 units; the third is a high
    // surrogate, so the cut moves to 2 and leaves "ab".
    return text.left(end);
}

bool canSendInvitation(const QString& mobile, const QString& name) {
    return mobile.size() == kMobileLength && !name.isEmpty();
}

QString invitationToastText(std::int32_t stateCode, const std::string& stateDesc) {
    if (stateCode == 0) {
        return tq::uiText("联系人邀请已经发送，等待对方验证中，可在新联系人中查看");
    }
    // Here the server's reason replaces the general text, while acceptFailureText appends it.
    if (!stateDesc.empty()) {
        return QString::fromStdString(stateDesc);
    }
    return tq::uiText("联系人邀请发送失败");
}

// Codes outside these four, 1102 for example, give false.
bool invitationAnswerCloses(std::int32_t stateCode) {
    return stateCode == 0 || stateCode == 1101 || stateCode == 1103 || stateCode == 1104;
}

}  // namespace tq::contacts
