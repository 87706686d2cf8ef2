#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QtCore/QRect>

#include "TqProtocol/Favorite/TqModelFavorite.h"
#include "TqProtocol/Group/TqModelGroupMember.h"
#include "TqProtocol/Org/TqModelOrgCard.h"
#include "TqProtocol/UserMessage/TqModelAttachmentFile.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"

class LocalOrganization;
class QWidget;
class TqModelConversation;
struct TqOpenConversationEvent;

// One answer of a page request: its state code and description (code 0:
// success) and what it brought.
template <class Item>
struct TqChatPage {
    std::int32_t stateCode = 0;
    std::optional<std::string> stateDesc;
    std::vector<Item> items;
    // Chat-record pages: the sender's "name|photo" by sender.
    std::map<std::string, std::string> userInfos;
};

using TqMessagePage = TqChatPage<TqModelUserMessage>;
using TqFavoritePage = TqChatPage<TqModelFavorite>;

// What a message table uses of the business layer, in one seam so that
// tests drive the table with fakes. Every answer runs on the main thread,
// exactly once.
class TqChatMessageServices {
public:
    using Org = std::shared_ptr<LocalOrganization>;
    template <class Page>
    using PageCallback = std::function<void(Page page)>;

    virtual ~TqChatMessageServices() = default;

    // Older messages than (sendTime, serverId), newest first; (0, 0): the
    // newest page.
    virtual void getHistoryMsgs(const std::string& dialogId, std::int64_t sendTime,
                                std::uint64_t serverId, std::int32_t count, const Org& org,
                                PageCallback<TqMessagePage> cb) = 0;
    // Newer stored messages than sendTime, oldest first.
    virtual void getNewMsgs(const std::string& dialogId, std::int64_t sendTime,
                            std::uint64_t serverId, std::int32_t count, const Org& org,
                            PageCallback<TqMessagePage> cb) = 0;
    // Favourites above (newer) or below (older) `favoriteId`, newest first.
    virtual void getNewFavorites(std::int64_t favoriteId, std::int32_t count, const Org& org,
                                 PageCallback<TqFavoritePage> cb) = 0;
    virtual void getHistoryFavorites(std::int64_t favoriteId, std::int32_t count, const Org& org,
                                     PageCallback<TqFavoritePage> cb) = 0;
    // One page of a combined chat record, oldest first.
    virtual void queryCombinedMessage(std::uint64_t combinedId, std::int32_t pageNo,
                                      std::int32_t pageSize, const Org& org,
                                      PageCallback<TqMessagePage> cb) = 0;

    // Reports the received messages read; nothing is answered.
    virtual void modifyMessageBeenReadList(std::vector<TqModelUserMessage> messages,
                                           const std::string& dialogId, const Org& org) = 0;
    // The read counts of own messages: on success the same messages with
    // allCount and readedCount filled; none on failure.
    virtual void queryMessageUnreadCount(
        std::vector<TqModelUserMessage> messages, const std::string& dialogId, const Org& org,
        std::function<void(std::optional<std::vector<TqModelUserMessage>>)> cb) = 0;
    // Sends; the outcome is announced by the bus ("NFCUpdateMessages").
    virtual void sendMessage(TqModelUserMessage& message,
                             const std::optional<TqModelConversation>& conversation,
                             const Org& org) = 0;

    virtual void getOrgCard(const std::string& userUniId, const Org& org,
                            std::function<void(std::optional<TqModelOrgCard>)> cb) = 0;
    virtual void groupMemberByUserUniId(
        const std::string& userUniId, const std::string& dialogId, const Org& org,
        std::function<void(std::optional<TqModelGroupMember>)> cb) = 0;

    // --- What the rows' clicks and menus use ---

    // A state code and its description (code 0: success).
    using StateCallback = std::function<void(std::int32_t stateCode, std::optional<std::string>)>;
    // The business core removes the message once the server agreed.
    virtual void revokeMessage(const TqModelUserMessage& message, const Org& org,
                               StateCallback cb) = 0;
    virtual void removeFavorite(std::int64_t favoriteId, const Org& org, StateCallback cb) = 0;
    // Brings the main window forward on the organisation with that chat.
    virtual void openChatWithInfo(const TqOpenConversationEvent& request, const Org& org) = 0;
    // The shared picture viewer over `pictures` from `index`.
    virtual void showImages(const std::vector<TqModelAttachmentFile>& pictures, std::size_t index,
                            const std::string& title, const Org& org) = 0;
    // The sender's card beside `anchor` (in `parent`'s coordinates).
    virtual void showCard(const std::string& userId, const std::string& name,
                          const std::string& photoResId, const QRect& anchor, QWidget* parent,
                          const Org& org) = 0;
    // The member picker in forward mode for the message.
    virtual void forwardMessage(const TqModelUserMessage& message, const Org& org,
                                QWidget* parent) = 0;

    // The business manager's objects.
    static std::shared_ptr<TqChatMessageServices> standard();

    // The picture viewer the standard services open (the application's,
    // which the tables' library cannot reach by itself); empty: none.
    using ImageViewer =
        std::function<void(const std::vector<TqModelAttachmentFile>& pictures, std::size_t index,
                           const std::string& title, const Org& org)>;
    static void setImageViewer(ImageViewer viewer);
};
