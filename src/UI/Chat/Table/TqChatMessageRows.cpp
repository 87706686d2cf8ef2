// The row side of the message table model: clicks, the avatar's menu and
// its commands, pictures, reply, revoke and mentions.

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QMenu>

#include "Business/Organization/LocalOrganization.h"
#include "Platform/TqClock.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"
#include "UI/Chat/Bubble/TqBubbleMenu.h"
#include "UI/Chat/Table/TqChatMessageView.h"
#include "UI/Chat/Table/TqReplyQuote.h"
#include "UI/NSUIControl/TqAlert.h"
#include "UI/Platform/TqAppShell.h"

namespace {

// The drag's mouse-up arrives as a click within this time.
constexpr auto kClickAfterDrag = std::chrono::microseconds(2000);

// Builds the request for a one-to-one chat with a message's sender. The sender's id doubles as the
// dialog id, and a missing sender gives an empty one. Name and photo are those the caller got from
// headerNameWithMsg.
TqOpenConversationEvent chatWithSender(const TqModelUserMessage& message, std::string name,
                                       std::string photoResId) {
    TqOpenConversationEvent request;
    request.dialogId = message.sender.value_or("");
    request.dialogType = TqModelConversation::kSinglePerson;
    request.name = std::move(name);
    request.photoResId = std::move(photoResId);
    request.isNeedScrollToVisible = true;
    return request;
}

}  // namespace

// Stamps the end of a drag; isClickable compares later clicks with it.
void TqChatMessageView::noteDragEnded() { dragEndTime_ = TqClock::shared().now(); }

bool TqChatMessageView::isClickable(int row) const {
    // The limit is exclusive: a click 1500 µs after the drag's end is refused, one at 2000 µs
    // passes. Until a first drag has ended there is no stamp and the time test is skipped.
    if (row < 0 || (dragEndTime_ && TqClock::shared().now() - *dragEndTime_ < kClickAfterDrag)) {
        return false;
    }
    if (row >= numberOfData() || tableView_ == nullptr) {
        return false;
    }
    // An index inside the data is not enough: the table must hold a view for the row at this
    // moment.
    const auto withViews = tableView_->rowsWithViews();
    return std::find(withViews.begin(), withViews.end(), row) != withViews.end();
}

// During multi-select a picture click opens nothing; changing the selection is left to clickRow.
void TqChatMessageView::clickPicture(int row, int index) {
    if (multipeSelMode_ || !isClickable(row)) {
        return;
    }
    imageClicked(dataArray_[static_cast<std::size_t>(row)], index);
}

// Has two meanings: in multi-select mode the click toggles the row's selection, otherwise it is
// handed to the delegate.
void TqChatMessageView::clickRow(int row) {
    if (!isClickable(row)) {
        return;
    }
    const Row& data = dataArray_[static_cast<std::size_t>(row)];
    if (multipeSelMode_) {
        // selectRow refuses these rows too, but testing here first keeps the limit toast from
        // appearing for a row that could not be selected anyway.
        if (!data->userMsg || data->userMsg->isSystemMessage()) {
            return;
        }
        // Deselecting is tried before the limit, so a full selection can still be reduced.
        // selectRow has no limit of its own, which is why the size is compared before it is
        // called.
        if (data->bIfSelect) {
            unselectRow(data);
        } else if (arraySelection_.size() >= kSelectionLimit) {
            tableView_->showToast(QStringLiteral("选择失败，一次最多勾选100条消息"));
            return;
        } else {
            selectRow(data);
        }
        tableView_->refreshRowView(row);
        return;
    }
    if (delegate_ != nullptr) {
        delegate_->clickRow(row, data);
    }
}

// Opens the viewer on the pictures of the whole table, not just the clicked message. They are
// gathered in row order, and resIndex, which counts within the clicked message, is turned into an
// index over the gathered list. Example: row 0 has 2 pictures, row 1 is text, row 2 is clicked at
// resIndex 1 and has 3. The index becomes 1 + 2 = 3 in a list of 5.
void TqChatMessageView::imageClicked(const TqBubbleDelegate::Row& data, qsizetype resIndex) {
    if (!data || !data->userMsg) {
        return;
    }
    const TqModelUserMessage& clicked = *data->userMsg;
    // A msgId of 0 means the message has no store id yet and cannot identify a row, so the server
    // id is used instead.
    const int at =
        clicked.msgId != 0 ? srcIndexByMsgId(clicked.msgId) : srcIndexByServerId(clicked.serverId);
    std::vector<TqModelAttachmentFile> pictures;
    // A negative index is raised to 0 before it becomes unsigned; otherwise it would turn into a
    // huge position.
    auto index = static_cast<std::size_t>(std::max<qsizetype>(resIndex, 0));
    const auto appendPictures = [&pictures](const TqModelUserMessage& message) {
        if (const auto list = message.attachmentFileList()) {
            pictures.insert(pictures.end(), list->begin(), list->end());
        }
    };
    const auto isPicture = [](const Row& row) {
        return row->userMsg && CoreUtils::isImageWithMimeType(row->userMsg->mimeType.value_or(""));
    };
    // Pictures of earlier rows go in front of the clicked ones, so the index grows by the number
    // of files really appended. A row may bring several files, or none when its list is missing.
    for (int i = 0; i < at; ++i) {
        const Row& row = dataArray_[static_cast<std::size_t>(i)];
        if (isPicture(row)) {
            const std::size_t before = pictures.size();
            appendPictures(*row->userMsg);
            index += pictures.size() - before;
        }
    }
    // The clicked message's files are added without the mime type test that the other rows must
    // pass.
    appendPictures(clicked);
    // If the clicked message is not in the table, at is -1: the loop above added nothing, the
    // clicked files lead the list and all rows are scanned from 0.
    for (int i = at < 0 ? 0 : at + 1; i < numberOfData(); ++i) {
        const Row& row = dataArray_[static_cast<std::size_t>(i)];
        if (isPicture(row)) {
            appendPictures(*row->userMsg);
        }
    }
    std::string title;
    // Messages of type 4 are titled with the sender's id, the others with the conversation's name.
    // The title stays empty if the conversation is gone.
    if (clicked.messageType == 4) {
        title = clicked.sender.value_or("");
    } else if (const auto item = conversation()) {
        title = item->conversationModel.name.value_or("");
    }
    services_->showImages(pictures, index, title, serverOrg());
}

void TqChatMessageView::replyMessage(const TqBubbleDelegate::Row& data) {
    if (!data || !data->userMsg) {
        return;
    }
    // The row is captured, not a copy of its message, so the quote is made from the message the
    // row holds when the name arrives. An empty name means unknown and places no quote.
    headerNameWithMsg(data, guarded([this, data](const std::string&, const std::string& name) {
                          if (!name.empty()) {
                              placeReplyQuote(tq::replyQuoteText(*data->userMsg, name));
                          }
                      }));
}

// Puts the quote into the input field if this table has one. Otherwise it asks for the
// conversation to be opened and sends the quote along in the request's message field.
void TqChatMessageView::placeReplyQuote(const std::string& quote) {
    if (delegate_ != nullptr && delegate_->hasInput()) {
        delegate_->setInputMessage(quote);
        return;
    }
    const auto item = conversation();
    if (!item) {
        return;
    }
    TqOpenConversationEvent request;
    request.dialogId = item->conversationModel.dialogId.value_or("");
    request.dialogType = item->conversationModel.dialogType;
    request.name = item->conversationModel.name;
    request.photoResId = item->conversationModel.photoResId;
    request.isNeedScrollToVisible = true;
    request.message = quote;
    services_->openChatWithInfo(request, serverOrg());
}

void TqChatMessageView::revokeMessage(const TqBubbleDelegate::Row& data) {
    if (!data || !data->userMsg) {
        return;
    }
    // Success needs nothing here: the row goes with the removal the
    // business core announces.
    services_->revokeMessage(
        *data->userMsg, serverOrg(),
        guarded([this](std::int32_t code, const std::optional<std::string>& desc) {
            // Just a failure that brings a description is shown. The table is tested when the
            // answer arrives, as it may have gone since the request.
            if (code != 0 && desc && !desc->empty() && tableView_ != nullptr) {
                tableView_->showToast(QString::fromStdString(*desc));
            }
        }));
}

// Returns null when there is nothing to offer, so callers must test the result. The menu is
// created without a parent, and whoever receives it has to delete it.
QMenu* TqChatMessageView::menuForMessageHead(const TqBubbleDelegate::Row& data) {
    if (!data || !data->userMsg) {
        return nullptr;
    }
    const auto items = tq::avatarMenuItems(*data->userMsg, msgSource_);
    if (items.empty()) {
        return nullptr;
    }
    auto* menu = new QMenu;
    if (msgSource_ != kMessageSourceFavorites) {
        menu->setTitle(QString::fromStdString(data->userMsg->dialogId.value_or("")));
    }
    for (const TqAvatarMenuItem item : items) {
        QAction* action = menu->addAction(tq::avatarMenuTitle(item));
        // With the menu as context object the connection ends when the menu is deleted. Each
        // action captures its own item and a shared hold on the row, which keeps the row alive
        // even if it leaves the table while the menu is open.
        QObject::connect(action, &QAction::triggered, menu, guarded([this, item, data](bool) {
                             // There is no default branch: a new TqAvatarMenuItem needs a case
                             // here, or choosing it does nothing.
                             switch (item) {
                                 case TqAvatarMenuItem::kAtPerson:
                                     onMenuItemAtPerson(data);
                                     break;
                                 case TqAvatarMenuItem::kSendMessage:
                                     onMenuItemSendMessage(data);
                                     break;
                                 case TqAvatarMenuItem::kShowCard:
                                     onMenuItemShowCard(data);
                                     break;
                                 case TqAvatarMenuItem::kCopyAll:
                                     onMenuItemCopyAll(data);
                                     break;
                                 case TqAvatarMenuItem::kForward:
                                     onMenuItemForward(data);
                                     break;
                                 case TqAvatarMenuItem::kCancelFavorite:
                                     onMenuItemCancelFavorite(data);
                                     break;
                             }
                         }));
    }
    return menu;
}

void TqChatMessageView::onMenuItemAtPerson(const Row& data) {
    // Without an input field the mention has nowhere to go, so the name is not even looked up. The
    // delegate is tested again in the answer, which can come later.
    if (delegate_ == nullptr || !delegate_->hasInput()) {
        return;
    }
    headerNameWithMsg(data, guarded([this](const std::string&, const std::string& name) {
                          if (!name.empty() && delegate_ != nullptr) {
                              // The trailing space separates the mention from what is typed next:
                              // the name Ann gives "@Ann ".
                              delegate_->appendInputMessageContent("@" + name + " ");
                          }
                      }));
}

// Opens a one-to-one chat with the sender, also when the message stands in a group. An unknown
// name opens nothing.
void TqChatMessageView::onMenuItemSendMessage(const Row& data) {
    headerNameWithMsg(data,
                      guarded([this, data](const std::string& photo, const std::string& name) {
                          if (!name.empty()) {
                              services_->openChatWithInfo(
                                  chatWithSender(*data->userMsg, name, photo), serverOrg());
                          }
                      }));
}

void TqChatMessageView::onMenuItemShowCard(const Row& data) { messageHeadClicked(data, false); }

void TqChatMessageView::onMenuItemForward(const Row& data) {
    // The message is dereferenced without a test here, as in the other menu commands that read it
    // directly: menuForMessageHead builds no menu for a row without one.
    services_->forwardMessage(*data->userMsg, serverOrg(),
                              delegate_ != nullptr ? delegate_->parentWindow() : nullptr);
}

void TqChatMessageView::onMenuItemCancelFavorite(const Row& data) {
    // On a favorite's row the msgId is the favorite id that the service expects.
    const auto favoriteId = static_cast<std::int64_t>(data->userMsg->msgId);
    // Runs in three steps: confirmation, removal by the service, then removal of the row. The
    // message is copied into the callbacks, so the row may change or vanish meanwhile.
    TqAlert::confirmInfoSheetModal(
        QStringLiteral("取消收藏"), QStringLiteral("确定将该条内容从收藏中取消？"),
        guarded([this, favoriteId, message = *data->userMsg](int response) {
            if (response != TqAlert::kFirstButton) {
                return;
            }
            services_->removeFavorite(
                favoriteId, serverOrg(),
                guarded([this, message](std::int32_t code, const std::optional<std::string>& desc) {
                    if (code == 0) {
                        // The row is searched again by message, so one that has already gone is
                        // skipped. dataRemoveMessages does not report an emptied list, hence the
                        // onloadFinished call after it.
                        dataRemoveMessages({message});
                        if (dataArray_.empty()) {
                            onloadFinished();
                        }
                        return;
                    }
                    QString text = QStringLiteral("操作失败，请稍后重试");
                    if (desc && !desc->empty()) {
                        text += QStringLiteral("。原因:") + QString::fromStdString(*desc);
                    }
                    TqAlert::alertInfoSheetModal(QStringLiteral("取消收藏"), text);
                }));
        }));
}

void TqChatMessageView::onMenuItemCopyAll(const Row& data) {
    QGuiApplication::clipboard()->setText(
        QString::fromStdString(data->userMsg->message.value_or("")));
}

void TqChatMessageView::messageHeadClicked(const TqBubbleDelegate::Row& data, bool doubleClicked) {
    if (!data || !data->userMsg) {
        return;
    }
    headerNameWithMsg(
        data,
        guarded([this, data, doubleClicked](const std::string& photo, const std::string& name) {
            if (name.empty()) {
                return;
            }
            // Rows may have moved or gone while the name was looked up, so the position is
            // determined now and not at the click.
            const int row = srcIndexByMsgId(data->userMsg->msgId);
            if (row < 0) {
                return;
            }
            // Opening the chat needs no view of the row, so it comes before the view tests. The
            // card does need one, because it is anchored to the avatar's rectangle.
            if (doubleClicked) {
                services_->openChatWithInfo(chatWithSender(*data->userMsg, name, photo),
                                            serverOrg());
                return;
            }
            if (tableView_ == nullptr) {
                return;
            }
            const auto withViews = tableView_->rowsWithViews();
            if (std::find(withViews.begin(), withViews.end(), row) == withViews.end()) {
                return;
            }
            services_->showCard(
                data->userMsg->sender.value_or(""), name, photo, tableView_->avatarRectOfRow(row),
                delegate_ != nullptr ? delegate_->parentWindow() : nullptr, serverOrg());
        }));
}

void TqChatMessageView::atMessageSender(const TqBubbleDelegate::Row&, const std::string& name) {
    if (name.empty() || delegate_ == nullptr || !delegate_->hasInput()) {
        return;
    }
    // A name that already starts with "@" is not given a second one: "Ann" and "@Ann" both end as
    // "@Ann ".
    delegate_->appendInputMessageContent(name.starts_with("@") ? name + " " : "@" + name + " ");
}
