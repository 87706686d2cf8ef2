#pragma once

#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Org/TqModelOrgCard.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "UI/Chat/Table/TqChatMessageView.h"

class QWidget;

// What the multi-select actions ask of the rest of the application: the
// forward-target picker, favourites, the local store, the confirmation and
// the normal toast. Every answer comes on the main thread.
class TqChatMultiSelectServices {
public:
    using Org = std::shared_ptr<LocalOrganization>;
    virtual ~TqChatMultiSelectServices() = default;

    // The picker for the messages one by one, and for one (combined) message.
    virtual void showWindowMultiForward(std::vector<TqModelUserMessage> messages,
                                        const Org& org) = 0;
    virtual void showWindowForwardMessage(TqModelUserMessage message, const Org& org) = 0;
    // `reason`: the server's description of a failure, when it gave one.
    virtual void createFavorite(
        std::uint64_t serverId, const std::string& recordDomain, const Org& org,
        std::function<void(bool ok, std::optional<std::string> reason)> cb) = 0;
    virtual void ownCard(const Org& org, std::function<void(std::optional<TqModelOrgCard>)> cb) = 0;
    // Asks before deleting; `cb` hears whether the user agreed.
    virtual void confirmDelete(std::function<void(bool agreed)> cb) = 0;
    // Local copies only; the bus announces the removal.
    virtual void removeMessage(const TqModelUserMessage& message, const Org& org) = 0;
    virtual void markDialogBeenRead(const std::string& dialogId, const Org& org) = 0;
    virtual void showToast(const QString& text) = 0;

    // The application's: the buses, the alert and the toast over `parent`.
    static std::shared_ptr<TqChatMultiSelectServices> standard(QWidget* parent);
};

// The multi-select side of a message table: the selection rectangle and the
// tool bar's actions on the ticked rows (1 forward one by one, 2 forward
// combined, 3 favourites, 4 delete, 5 quit). Works on the model's
// selection. Main thread only.
class TqChatMultiSelect {
public:
    enum Action : unsigned { kForward = 1, kForwardCombined, kFavorite, kDelete, kQuit };
    // A drag shorter than this selects nothing.
    static constexpr int kMinDragHeight = 100;
    static constexpr std::int32_t kContentMailNotice = 5;
    static constexpr std::int32_t kContentChatRecord = 36;
    static constexpr std::size_t kPreviewLines = 4;

    // `rowsTouched`: the first and last row a rectangle of the window's
    // content touches ({0, -1}: none). `content`: where the rectangle is
    // drawn (none in tests).
    TqChatMultiSelect(TqChatMessageView& model, TqChatMessageTableView* table,
                      std::shared_ptr<TqChatMultiSelectServices> services,
                      std::function<std::pair<int, int>(const QRect&)> rowsTouched,
                      QWidget* content = nullptr);
    ~TqChatMultiSelect();
    TqChatMultiSelect(const TqChatMultiSelect&) = delete;
    TqChatMultiSelect& operator=(const TqChatMultiSelect&) = delete;

    // Start (second point (0, 0)), move, or finish (show false).
    void showDrawRectView(QPoint first, QPoint second, bool show);
    QRect dragRect() const { return dragRect_; }
    QWidget* dragRectView() const { return dragRectView_.data(); }
    // Where the rectangle is drawn; its points are in its coordinates.
    QWidget* content() const { return content_.data(); }

    // The forward picker ends the mode through its event
    // (TqHideMultiSelectToolsEvent), which the model observes.
    void msgButtonClicked(unsigned action);

    // The combined record of the messages (oldest first) with their
    // senders' "name|photo" entries, the conversation and the user's name.
    static TqModelUserMessage combinedRecord(const std::vector<TqModelUserMessage>& messages,
                                             const std::map<std::string, std::string>& userInfos,
                                             const std::string& dialogId, std::int32_t dialogType,
                                             const std::string& conversationName,
                                             const std::string& ownName);

private:
    // The ticked rows' messages that `keep` accepts, oldest first; the toast
    // when some were left out.
    std::vector<TqModelUserMessage> collect(
        const std::function<bool(const TqModelUserMessage&)>& keep, const QString& toast) const;
    std::vector<TqModelUserMessage> forwardable() const;
    void forwardCombined();
    void addFavorites();
    void deleteSelected();

    TqChatMessageView& model_;
    TqChatMessageTableView* table_;
    std::shared_ptr<TqChatMultiSelectServices> services_;
    std::function<std::pair<int, int>(const QRect&)> rowsTouched_;
    QPointer<QWidget> content_;
    QPointer<QWidget> dragRectView_;
    QPoint firstDragPoint_;
    QRect dragRect_;
    std::shared_ptr<char> life_ = std::make_shared<char>();
};
