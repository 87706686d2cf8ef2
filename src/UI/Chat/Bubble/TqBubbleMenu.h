#pragma once

#include <QtCore/QString>

#include <optional>
#include <vector>

class TqModelUserMessage;

// The items of a bubble's context menu, in the order they may appear.
enum class TqBubbleMenuItem {
    kCopy,
    kImageCopy,
    kImageSave,
    kResend,
    kReply,
    kForward,
    kRevoke,
    kCloudDelete,
    kAddMyDocument,
    kAddFavorite,
    kDelete,
    kMore,
};

// The items of the avatar's menu (in the favourites, the whole row's menu).
enum class TqAvatarMenuItem {
    kAtPerson,
    kSendMessage,
    kShowCard,
    kCopyAll,
    kForward,
    kCancelFavorite,
};

// Where a right click landed and what the table is.
struct TqBubbleMenuPlace {
    int source = 1;
    bool multiSelect = false;
    bool onAvatar = false;
    bool insideBubble = true;
    bool groupSystemBubble = false;
    // The picture of a picture message under the pointer (its index in the
    // attachment list).
    std::optional<int> pictureIndex;
};

// What a right click shows.
struct TqBubbleMenuPlan {
    enum class Kind {
        kNone,
        // The table's avatar menu for the row.
        kAvatar,
        // The table's avatar menu with `items` (a copy at most) on top, in
        // place of its own copy.
        kFavorites,
        kItems,
    };
    Kind kind = Kind::kNone;
    std::vector<TqBubbleMenuItem> items;
    // The user's member record in the message's group decides whether
    // "云端删除" is added later.
    bool askGroupManager = false;
};

namespace tq {

TqBubbleMenuPlan bubbleMenuPlan(const TqModelUserMessage& message, const TqBubbleMenuPlace& place);
std::vector<TqAvatarMenuItem> avatarMenuItems(const TqModelUserMessage& message, int source);

QString bubbleMenuTitle(TqBubbleMenuItem item);
QString avatarMenuTitle(TqAvatarMenuItem item);

}  // namespace tq
