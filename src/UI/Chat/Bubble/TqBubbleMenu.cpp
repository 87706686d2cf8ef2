/*
 * Decides which menu items a right click offers, from the message's fields and the place of the
 * click, and gives the items their titles. The functions build plain values and touch no widget;
 * bubbleContextMenu turns the plan into a menu. bubbleMenuPlan first rules out the places without
 * a menu, then hands avatar and favourites clicks to the table's own menu, and otherwise collects
 * items in display order.
 */
#include "UI/Chat/Bubble/TqBubbleMenu.h"

#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "UI/Chat/Bubble/TqBubbleDelegate.h"
#include "UI/Rules/TqUIRules.h"

namespace {

using Message = TqModelUserMessage;

bool isArticleOrMail(std::int32_t contentType) {
    return contentType == Message::kContentRichMedia || contentType == Message::kContentMail;
}

bool hasText(const Message& message) { return !message.message.value_or("").empty(); }

bool canForward(const Message& message) {
    return TqUIRules::shouldShowMenuForwardWithCategory(message.category, message.contentType,
                                                        message.mimeType.value_or(""));
}

// Notices, activities, votes, surveys, reminders and location reports are
// the server's to withdraw.
bool categoryRevocable(std::int32_t category) {
    // A category not listed can be revoked, so a new kind of server notice has to be added here.
    switch (category) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 8:
        case 9:
            return false;
        default:
            return true;
    }
}

bool isAttachmentKind(std::int32_t contentType) {
    return contentType == Message::kContentFile || contentType == Message::kContentAnimatedFace;
}

}  // namespace

namespace tq {

// The early returns depend on their order. As an example, a received text in a one-to-one chat
// with sendingState 0 gives copy, reply, forward and favourite where the rules allow them, then
// delete and more.
TqBubbleMenuPlan bubbleMenuPlan(const Message& message, const TqBubbleMenuPlace& place) {
    using Item = TqBubbleMenuItem;
    using Kind = TqBubbleMenuPlan::Kind;
    TqBubbleMenuPlan plan;
    // Comes before the avatar test, so ticking rows gives no menu anywhere on the row.
    if (place.multiSelect) {
        return plan;
    }
    if (place.onAvatar) {
        plan.kind = Kind::kAvatar;
        return plan;
    }
    // A bit test: history is 2 and history search is 6 (4 + 2), so both match, while 1, 8 and 16
    // do not. In the two history tables a click beside the bubble therefore still gets a menu.
    const bool history = (place.source & kMessageSourceHistory) != 0;
    if ((!history && !place.insideBubble) || place.source == kMessageSourceChatRecord) {
        return plan;
    }
    // The kind is set even when no copy is added, as the table's menu is shown in either case.
    if (place.source == kMessageSourceFavorites) {
        plan.kind = Kind::kFavorites;
        if (hasText(message) && !isArticleOrMail(message.contentType)) {
            plan.items.push_back(Item::kCopy);
        }
        return plan;
    }
    if (place.groupSystemBubble) {
        return plan;
    }
    plan.kind = Kind::kItems;
    auto& items = plan.items;
    const std::string mime = message.mimeType.value_or("");
    const bool picture =
        isAttachmentKind(message.contentType) && CoreUtils::isImageWithMimeType(mime);
    // A picture message clicked away from its pictures falls through to the text copy, which needs
    // a non-empty text.
    if (picture && place.pictureIndex) {
        items.push_back(Item::kImageCopy);
        items.push_back(Item::kImageSave);
    } else if (!isArticleOrMail(message.contentType) && hasText(message)) {
        items.push_back(Item::kCopy);
    }
    // A failed message has state -2 and so misses the state 0 block below: it can be resent, but
    // not replied to, forwarded or revoked.
    if (message.direction == 1 && message.sendingState == -2) {
        items.push_back(Item::kResend);
    }
    if (message.sendingState == 0) {
        if (!isArticleOrMail(message.contentType)) {
            items.push_back(Item::kReply);
        }
        if (canForward(message)) {
            items.push_back(Item::kForward);
        }
        if (message.direction == 1 && categoryRevocable(message.category)) {
            items.push_back(Item::kRevoke);
        }
        // Asked just for group messages with state 0, since the cloud delete depends on the user's
        // role in the group.
        plan.askGroupManager = message.messageType == TqModelUserMessage::kMessageGroup;
    }
    // Attachments that are neither picture nor voice can be kept as documents, whatever their
    // sending state.
    if (isAttachmentKind(message.contentType) && !CoreUtils::isImageWithMimeType(mime) &&
        !CoreUtils::isVoiceWithMimeType(mime)) {
        items.push_back(Item::kAddMyDocument);
    }
    if (TqUIRules::shouldShowMenuFavoritesWithCategory(message.category, message.contentType,
                                                       mime)) {
        items.push_back(Item::kAddFavorite);
    }
    if (message.contentType != Message::kContentMail) {
        items.push_back(Item::kDelete);
        items.push_back(Item::kMore);
    }
    return plan;
}

// The group branch is tested first. For a received message whose dialog id starts with "Qun-", the
// chat (source 1) offers all three person items, while the history (source 2) leaves out the
// mention.
std::vector<TqAvatarMenuItem> avatarMenuItems(const Message& message, int source) {
    using Item = TqAvatarMenuItem;
    std::vector<Item> items;
    if (message.dialogId.value_or("").starts_with("Qun-") && message.direction == 2) {
        if (source == kMessageSourceChat) {
            items.push_back(Item::kAtPerson);
        }
        items.push_back(Item::kSendMessage);
        items.push_back(Item::kShowCard);
    } else if (source == kMessageSourceFavorites) {
        if (hasText(message) && !isArticleOrMail(message.contentType)) {
            items.push_back(Item::kCopyAll);
        }
        if (canForward(message)) {
            items.push_back(Item::kForward);
        }
        items.push_back(Item::kCancelFavorite);
    }
    return items;
}

// There is no default case, so the compiler can warn about an item without a title; a value
// outside the enum gives an empty string.
QString bubbleMenuTitle(TqBubbleMenuItem item) {
    using Item = TqBubbleMenuItem;
    switch (item) {
        case Item::kCopy:
        case Item::kImageCopy:
            return QStringLiteral("复制");
        case Item::kImageSave:
            return QStringLiteral("另存为...");
        case Item::kResend:
            return QStringLiteral("重发");
        case Item::kReply:
            return QStringLiteral("回复");
        case Item::kForward:
            return QStringLiteral("转发");
        case Item::kRevoke:
            return QStringLiteral("撤回");
        case Item::kCloudDelete:
            return QStringLiteral("云端删除");
        case Item::kAddMyDocument:
            return QStringLiteral("保存到我的文档");
        case Item::kAddFavorite:
            return QStringLiteral("收藏");
        case Item::kDelete:
            return QStringLiteral("删除");
        case Item::kMore:
            return QStringLiteral("更多");
    }
    return {};
}

QString avatarMenuTitle(TqAvatarMenuItem item) {
    using Item = TqAvatarMenuItem;
    switch (item) {
        case Item::kAtPerson:
            return QStringLiteral("@此人");
        case Item::kSendMessage:
            return QStringLiteral("发私信");
        case Item::kShowCard:
            return QStringLiteral("用户资料");
        // Same text as the bubble's kCopy. bubbleContextMenu recognises a leading copy action by
        // that text, so the two must change together.
        case Item::kCopyAll:
            return QStringLiteral("复制");
        case Item::kForward:
            return QStringLiteral("转发");
        case Item::kCancelFavorite:
            return QStringLiteral("取消收藏");
    }
    return {};
}

}  // namespace tq
