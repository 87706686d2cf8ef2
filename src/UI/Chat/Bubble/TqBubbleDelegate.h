#pragma once

#include <QtCore/QtGlobal>

#include <memory>
#include <string>

class LocalOrganization;
class QMenu;
class TqConversationItemUIModel;
class TqUserMsgUIModel;

// Which table a bubble sits in; rows, bubbles, menus, clicks and drags
// differ by it.
enum TqMessageSource : int {
    kMessageSourceChat = 1,
    kMessageSourceHistory = 2,
    kMessageSourceHistorySearch = 6,
    kMessageSourceFavorites = 8,
    kMessageSourceChatRecord = 16,
};

// How a bubble talks to its message table. A bubble never acts on a
// business object for a user command: it asks its table through this
// interface, and the table acts. Every operation is the table's to answer;
// the bubble holds its delegate without owning it, through the delegate's
// lifetime: bubbles are deleted later than their table's model may end,
// and an answer they were waiting for (a resource record, a description, a
// transfer's end) can reach them after it.
class TqBubbleDelegate {
public:
    using Row = std::shared_ptr<TqUserMsgUIModel>;

    TqBubbleDelegate() = default;
    TqBubbleDelegate(const TqBubbleDelegate&) = delete;
    TqBubbleDelegate& operator=(const TqBubbleDelegate&) = delete;
    virtual ~TqBubbleDelegate() = default;

    // Expires when the delegate ends (or stops answering its bubbles).
    std::weak_ptr<const void> bubbleLifetime() const { return lifetime_; }

    // Opens the row's pictures in the image viewer at `resIndex`.
    virtual void imageClicked(const Row& data, qsizetype resIndex) = 0;
    // The row's content changed size: the bubble has set its msgHeight to
    // 0; the table measures the row again and rebuilds its cell.
    virtual void messageContentSizeChanged(const Row& data) = 0;
    virtual void replyMessage(const Row& data) = 0;
    virtual void revokeMessage(const Row& data) = 0;
    // Enters multi-select mode with the row ticked.
    virtual void multiSelectMessage(const Row& data) = 0;
    // The menu of a right click on the avatar (the whole menu in the
    // favourites); null for none. The caller owns it.
    virtual QMenu* menuForMessageHead(const Row& data) = 0;
    virtual void messageHeadClicked(const Row& data, bool doubleClicked) = 0;
    // Puts a mention of the row's sender into the input box.
    virtual void atMessageSender(const Row& data, const std::string& name) = 0;

    // A TqMessageSource.
    virtual int messageSourceType() const = 0;
    // The table's conversation; null where the table has none.
    virtual std::shared_ptr<TqConversationItemUIModel> conversation() const = 0;
    virtual std::shared_ptr<LocalOrganization> serverOrg() const = 0;
    virtual bool isMultipeSelMode() const = 0;

protected:
    // From here on no bubble reaches this delegate: the first step of a
    // derived class's destructor, before its own parts go.
    void endBubbles() { lifetime_.reset(); }

private:
    std::shared_ptr<const char> lifetime_ = std::make_shared<const char>(0);
};
