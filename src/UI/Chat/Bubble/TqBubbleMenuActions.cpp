/*
 * Builds the context menu of a bubble and carries out the chosen item. bubbleContextMenu collects
 * where the click landed, gets a plan from bubbleMenuPlan and adds actions that call
 * runBubbleMenuItem. That function passes reply, revoke and multi-select to the table's delegate
 * and most other work to the services, whose answers arrive in callbacks. The callbacks hold
 * widgets through QPointer because these may be gone by then, but hold the services by plain
 * reference or pointer, so the services must outlive menus and pending answers.
 */
#include "UI/Chat/Bubble/TqBubbleMenuActions.h"

#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QMenu>

#include "Business/Organization/LocalOrganization.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/TqSafePath.h"
#include "UI/Chat/Bubble/TqBubbleDelegate.h"
#include "UI/Chat/Bubble/TqBubbleView.h"
#include "UI/Chat/Bubble/TqPasteboardImage.h"
#include "UI/Chat/Bubble/TqUserMsgUIModel.h"

namespace {

// Toasts show over what holds the table's scroll view.
QWidget* toastHost(QWidget& bubble) {
    // Walks up to the nearest scroll area and returns its parent, or the scroll area itself if it
    // has none. A bubble outside any scroll area uses its window.
    for (QWidget* w = bubble.parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (qobject_cast<QAbstractScrollArea*>(w) != nullptr) {
            return w->parentWidget() != nullptr ? w->parentWidget() : w;
        }
    }
    return bubble.window();
}

// The name part of "name, size".
std::string namePart(const std::string& attachmentName) {
    const auto parts = CoreUtils::nameAndSizeFromAttachmentName(attachmentName);
    return parts.empty() ? std::string() : parts.front();
}

// The host is passed as a QPointer so that an answer arriving after the table is gone is dropped
// without a toast. Code 0 means success; any other code shows the failure text.
void answerAsToast(QPointer<QWidget> host, TqBubbleMenuServices* services, QString success,
                   QString failureWhat, std::int32_t code, const std::optional<std::string>& desc) {
    if (host.isNull()) {
        return;
    }
    services->toast(code == 0 ? success : tq::failureText(failureWhat, desc), host);
}

}  // namespace

namespace tq {

// With what = "收藏" and desc = "x" this gives "收藏失败，请稍后重试。原因:x". A missing or empty desc leaves out
// the reason.
QString failureText(const QString& what, const std::optional<std::string>& desc) {
    QString text = what + QStringLiteral("失败，请稍后重试");
    if (desc && !desc->empty()) {
        text += QStringLiteral("。原因:") + QString::fromStdString(*desc);
    }
    return text;
}

// Works in two steps: data with just the resource id goes onto the clipboard at once, and is
// replaced by data with the pixels when the image has loaded. A paste in between finds the id.
void copyPictureToClipboard(const std::string& resId, const std::shared_ptr<LocalOrganization>& org,
                            TqBubbleMenuServices& services) {
    if (resId.empty()) {
        // Returns before the clear below, so the clipboard keeps its content when there is no
        // resource.
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    auto data = TqPasteboardImage{resId, {}}.mimeData();
    if (!data) {
        return;
    }
    // The data stays ours only while nobody, here or in another program,
    // put something else on the clipboard.
    const QPointer<QMimeData> placed = data.get();
    // The clipboard takes ownership here. When it deletes the data, the QPointer turns null, which
    // the callback relies on; that is why the pointer is taken before the release.
    clipboard->setMimeData(data.release());
    services.loadImage(resId, org, [resId, placed](QImage image) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        // Stops if loading failed or if the clipboard no longer holds the very object placed
        // above, so a slow load cannot overwrite something copied later.
        if (image.isNull() || placed.isNull() || clipboard->mimeData() != placed.data()) {
            return;
        }
        const auto held = TqPasteboardImage::fromMimeData(clipboard->mimeData());
        if (!held || held->resId != resId) {
            return;
        }
        auto picture = TqPasteboardImage{resId, image}.mimeData();
        if (!picture) {
            return;
        }
        // Adds the image in Qt's standard form as well, so programs that know nothing of the
        // resource id can paste it.
        picture->setImageData(image);
        clipboard->clear();
        clipboard->setMimeData(picture.release());
    });
}

// Runs when an action is triggered, which may be long after the menu was planned, so the row, its
// message and the delegate are checked again. `picture` is the index found at the click; the copy
// and save of a picture do nothing without a matching file.
void runBubbleMenuItem(TqBubbleView& bubble, TqBubbleMenuItem item, std::optional<int> picture,
                       TqBubbleMenuServices& services) {
    const auto row = bubble.uiModelMsg();
    TqBubbleDelegate* delegate = bubble.delegate();
    if (!row || !row->userMsg || delegate == nullptr) {
        return;
    }
    const TqModelUserMessage& message = *row->userMsg;
    const auto org = bubble.svrOrg();
    QWidget* window = bubble.window();
    // Found while the bubble exists; the callbacks below use this pointer and not the bubble,
    // which a rebuilt cell may have deleted.
    const QPointer<QWidget> host = toastHost(bubble);
    std::optional<TqModelAttachmentFile> file;
    if (picture) {
        // The negative test must come before the cast, because -1 would turn into a huge unsigned
        // number. With three files, indexes 0 to 2 are valid and 3 leaves `file` empty.
        if (const auto list = message.attachmentFileList();
            list && *picture >= 0 && static_cast<std::size_t>(*picture) < list->size()) {
            file = (*list)[static_cast<std::size_t>(*picture)];
        }
    }
    using Item = TqBubbleMenuItem;
    switch (item) {
        case Item::kCopy: {
            // A selection in the bubble wins over the whole message text.
            const QString selected = bubble.selectedText();
            QGuiApplication::clipboard()->setText(
                selected.isEmpty() ? QString::fromStdString(message.message.value_or(""))
                                   : selected);
            break;
        }
        case Item::kImageCopy:
            if (file) {
                copyPictureToClipboard(file->resourceId.value_or(""), org, services);
            }
            break;
        case Item::kImageSave: {
            if (!file) {
                break;
            }
            const std::string mime = file->mimeType.value_or("");
            // A picture without a name is named after its resource, never
            // just an extension.
            std::string name = namePart(file->fileName.value_or(""));
            name = CoreUtils::getFullNameWithMimeType(
                name.empty() ? file->resourceId.value_or("") : name, mime);
            // The name comes from the peer: never more than one path component.
            name = tq::sanitizedPathComponent(name);
            services.chooseSavePath(
                name, window,
                [&services, host, resId = file->resourceId.value_or(""), org](std::string path) {
                    // An empty path means that no target was chosen, so nothing is downloaded.
                    if (path.empty()) {
                        return;
                    }
                    services.downloadResource(
                        resId, path, org,
                        [&services, host](std::int32_t code,
                                          const std::optional<std::string>& desc) {
                            // Only a failed download is reported; a successful one ends without a
                            // toast.
                            if (code != 0 && !host.isNull()) {
                                services.toast(failureText(QStringLiteral("操作"), desc), host);
                            }
                        });
                });
            break;
        }
        case Item::kResend:
            // Takes the same path as a click on the failure mark, so both ways of resending behave
            // alike.
            bubble.onClickSendFailedButton();
            break;
        case Item::kReply:
            delegate->replyMessage(row);
            break;
        case Item::kRevoke:
            delegate->revokeMessage(row);
            break;
        case Item::kMore:
            delegate->multiSelectMessage(row);
            break;
        case Item::kForward:
            services.forwardMessage(message, org, window);
            break;
        case Item::kDelete:
        case Item::kCloudDelete: {
            const bool cloud = item == Item::kCloudDelete;
            // Both kinds of delete share this question and differ in its text and in what follows
            // a yes. The message is captured by value, since the row may be gone before the user
            // answers.
            services.confirm(
                QStringLiteral("删除消息"),
                cloud ? QStringLiteral(
                            "该操作将永久删除本条消息，所有成员无法再次查看。\n是否删除该条消息？")
                      : QStringLiteral(
                            "该操作只能删除本地消息，无法删除云端记录。\n是否删除该条消息？"),
                window, [&services, message, org, cloud, host](bool confirmed) {
                    if (!confirmed) {
                        return;
                    }
                    // Done for both kinds once confirmed, and before the message is removed.
                    services.markDialogBeenRead(message.dialogId.value_or(""), org);
                    // The local removal takes no callback, so it has no failure to report; the
                    // cloud delete below shows a toast when its code is not 0.
                    if (!cloud) {
                        services.removeMessage(message, org);
                        return;
                    }
                    services.deleteQunMessages(
                        {message}, org,
                        [&services, host](std::int32_t code,
                                          const std::optional<std::string>& desc) {
                            if (code != 0 && !host.isNull()) {
                                services.toast(failureText(QStringLiteral("操作"), desc), host);
                            }
                        });
                });
            break;
        }
        case Item::kAddFavorite:
            // Unlike the picture save, this reports success as well as failure.
            services.createFavorite(
                static_cast<std::int64_t>(message.serverId), message.recordDomain.value_or(""), org,
                [&services, host](std::int32_t code, const std::optional<std::string>& desc) {
                    answerAsToast(host, &services, QStringLiteral("已收藏"), QStringLiteral("收藏"),
                                  code, desc);
                });
            break;
        case Item::kAddMyDocument: {
            // Uses the message's own attachment fields, not the picture list, as this item is
            // offered for attachments that are neither picture nor voice. The stored name is cut
            // from its "name, size" form.
            services.createDocument(
                org, message.attachmentResId.value_or(""),
                namePart(message.attachmentName.value_or("")), message.mimeType.value_or(""),
                [&services, host](std::int32_t code, const std::optional<std::string>& desc) {
                    answerAsToast(host, &services, QStringLiteral("已保存到我的文档"),
                                  QStringLiteral("保存到我的文档"), code, desc);
                });
            break;
        }
    }
}

// Returns null when there is nothing to show; otherwise the caller owns the menu, which has no
// parent when it is created here. `p` is compared with the geometry of the avatar and the
// background, so it must be in their parent's coordinates.
QMenu* bubbleContextMenu(TqBubbleView& bubble, QPoint p, TqBubbleMenuServices& services) {
    const auto row = bubble.uiModelMsg();
    TqBubbleDelegate* delegate = bubble.delegate();
    if (!row || !row->userMsg || delegate == nullptr) {
        return nullptr;
    }
    TqBubbleMenuPlace place;
    place.source = delegate->messageSourceType();
    place.multiSelect = delegate->isMultipeSelMode();
    // A hidden avatar keeps its geometry, so visibility is tested too; otherwise a click on its
    // empty place would open the avatar menu.
    place.onAvatar = bubble.headerView() != nullptr && bubble.headerView()->isVisible() &&
                     bubble.headerView()->geometry().contains(p);
    place.insideBubble =
        bubble.bkImageView() != nullptr && bubble.bkImageView()->geometry().contains(p);
    place.groupSystemBubble = bubble.bubbleClass() == TqBubbleClass::kGroupSystem;
    place.pictureIndex = bubble.pictureIndexAt(p);
    const TqBubbleMenuPlan plan = tq::bubbleMenuPlan(*row->userMsg, place);

    using Kind = TqBubbleMenuPlan::Kind;
    QMenu* menu = nullptr;
    switch (plan.kind) {
        case Kind::kNone:
            return nullptr;
        case Kind::kAvatar:
            return delegate->menuForMessageHead(row);
        case Kind::kFavorites:
            menu = delegate->menuForMessageHead(row);
            if (menu == nullptr) {
                return nullptr;
            }
            // The table's own copy is dropped when it leads the menu, because the plan's copy goes
            // on top and can copy a selection in the bubble. Just the first action is compared, by
            // its title.
            if (!plan.items.empty() && !menu->actions().isEmpty() &&
                menu->actions().front()->text() == tq::bubbleMenuTitle(TqBubbleMenuItem::kCopy)) {
                QAction* old = menu->actions().front();
                menu->removeAction(old);
                delete old;
            }
            break;
        case Kind::kItems:
            menu = new QMenu;
            break;
    }
    // The menu can outlive the bubble, whose cell may be rebuilt while the menu is open; a
    // triggered action then does nothing.
    const QPointer<TqBubbleView> target = &bubble;
    // Holds copies and plain pointers and no reference to a local, since the group manager
    // callback below keeps a copy of it after this function has returned.
    const auto addItem = [target, picture = place.pictureIndex, services = &services](
                             QMenu* into, TqBubbleMenuItem item, QAction* before) {
        // The menu is the action's parent, so the action and its connection go when the menu is
        // deleted.
        auto* action = new QAction(tq::bubbleMenuTitle(item), into);
        into->insertAction(before, action);
        QObject::connect(action, &QAction::triggered, into, [target, item, picture, services] {
            if (!target.isNull()) {
                runBubbleMenuItem(*target, item, picture, *services);
            }
        });
    };
    // Taken once, before anything is added, so that several items inserted before it keep the
    // plan's order. A null `before` makes insertAction append, which is what a kItems menu needs.
    QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().front();
    for (const auto item : plan.items) {
        addItem(menu, item, plan.kind == Kind::kFavorites ? first : nullptr);
    }
    if (plan.askGroupManager) {
        // The answer may come after the menu closed: then it adds nothing.
        const QPointer<QMenu> open = menu;
        // A positive answer appends the cloud delete at the end of the menu, after the planned
        // items.
        services.isGroupManager(row->userMsg->dialogId.value_or(""), bubble.svrOrg(),
                                [open, addItem](bool manager) {
                                    if (manager && !open.isNull()) {
                                        addItem(open, TqBubbleMenuItem::kCloudDelete, nullptr);
                                    }
                                });
    }
    return menu;
}

}  // namespace tq
