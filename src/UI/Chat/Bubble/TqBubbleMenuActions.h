#pragma once

#include <QtCore/QPoint>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UI/Chat/Bubble/TqBubbleMenu.h"

class LocalOrganization;
class QMenu;
class QWidget;
class TqBubbleView;
class TqModelUserMessage;

// What a bubble's context menu does outside the bubble: the business
// buses, the forward picker, confirmations, save dialogs and toasts.
// shared() is the business manager's unless a test installed a fake.
class TqBubbleMenuServices {
public:
    using Org = std::shared_ptr<LocalOrganization>;
    // A state code (0: success) and the server's description.
    using StateCallback = std::function<void(std::int32_t, std::optional<std::string>)>;

    virtual ~TqBubbleMenuServices() = default;

    // Whether the signed-in user owns or assists in the message's group;
    // answered on the main thread, not at all when the member is unknown.
    virtual void isGroupManager(const std::string& dialogId, const Org& org,
                                std::function<void(bool)> cb) = 0;
    // The picture, fetched anew; a null picture when it cannot be had.
    virtual void loadImage(const std::string& resId, const Org& org,
                           std::function<void(QImage)> cb) = 0;
    virtual void downloadResource(const std::string& resId, const std::string& path, const Org& org,
                                  StateCallback cb) = 0;
    // Read up to the dialog's newest message, here and at the server.
    virtual void markDialogBeenRead(const std::string& dialogId, const Org& org) = 0;
    virtual void removeMessage(const TqModelUserMessage& message, const Org& org) = 0;
    virtual void deleteQunMessages(std::vector<TqModelUserMessage> messages, const Org& org,
                                   StateCallback cb) = 0;
    virtual void createFavorite(std::int64_t serverId, const std::string& recordDomain,
                                const Org& org, StateCallback cb) = 0;
    virtual void createDocument(const Org& org, const std::string& resId, const std::string& name,
                                const std::string& mimeType, StateCallback cb) = 0;
    virtual void forwardMessage(const TqModelUserMessage& message, const Org& org,
                                QWidget* window) = 0;
    // "确定" and "取消" over `window`.
    virtual void confirm(const QString& message, const QString& info, QWidget* window,
                         std::function<void(bool)> answer) = 0;
    // A save dialog proposing `name`; the chosen path, empty when cancelled.
    virtual void chooseSavePath(const std::string& name, QWidget* window,
                                std::function<void(std::string)> chosen) = 0;
    virtual void toast(const QString& text, QWidget* over) = 0;

    static TqBubbleMenuServices& shared();
    static std::shared_ptr<TqBubbleMenuServices> install(std::shared_ptr<TqBubbleMenuServices> s);
};

namespace tq {

// The whole context menu of a right click at `p` (bubble coordinates) on
// the bubble; null for none. The caller owns it.
QMenu* bubbleContextMenu(TqBubbleView& bubble, QPoint p,
                         TqBubbleMenuServices& services = TqBubbleMenuServices::shared());

// Runs one item of the bubble's menu (`picture`: the picture's index in the
// message's attachment list for the picture items).
void runBubbleMenuItem(TqBubbleView& bubble, TqBubbleMenuItem item, std::optional<int> picture,
                       TqBubbleMenuServices& services = TqBubbleMenuServices::shared());

// Puts our picture item with `resId` on the clipboard at once, and the
// picture itself once loaded, unless the clipboard changed meanwhile.
void copyPictureToClipboard(const std::string& resId, const std::shared_ptr<LocalOrganization>& org,
                            TqBubbleMenuServices& services = TqBubbleMenuServices::shared());

// "<what>失败，请稍后重试", with "。原因:<desc>" when the server gave one.
QString failureText(const QString& what, const std::optional<std::string>& desc);

}  // namespace tq
