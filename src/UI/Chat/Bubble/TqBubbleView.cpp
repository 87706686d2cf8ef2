/*
 * Measures chat and list rows, picks the kind of bubble for a message, builds the bubble and runs
 * its context menu. The same classification serves measuring and building, so a row is sized for
 * the bubble it later gets. Heights are kept in the row's model, where 0 stands for not measured:
 * calcHeightWithTableView fills them in, the two calcHeightShow methods adjust them, and
 * updateStoredContentSize resets them. The paddings added while measuring and the offsets from
 * bubbleInsets describe the same layout and have to change together.
 */
#include "UI/Chat/Bubble/TqBubbleView.h"

#include <nlohmann/json.hpp>

#include <QtCore/QPointer>
#include <QtGui/QContextMenuEvent>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <cmath>

#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqTimer.h"
#include "UI/Chat/Bubble/TqBubbleDelegate.h"
#include "UI/Chat/Bubble/TqBubbleMenuActions.h"
#include "UI/Chat/Bubble/TqUserMsgUIModel.h"
#include "UI/Chat/RichText/TqHyperString.h"
#include "UI/Conversation/TqConversationItemUIModel.h"
#include "UI/Platform/TqNestedLoop.h"

namespace {

// Chat rows: the gap around a bubble, the time header, the divider, the
// sender's name line, and the least bubble (one line of text).
constexpr double kChatRowBase = 18;
// bubbleInsets repeats this height as the difference between its header offsets 47 and 9, and the
// next one as its literal 46.
constexpr double kTimeHeader = 38;
constexpr double kBelowView = 46;
constexpr double kNameLine = 19;
constexpr double kMinBubble = 34;
// List rows: the sender and time line above the content.
constexpr double kListRowBase = 44;

// Lets the measuring code work without a table; the source is then 0.
int sourceOf(const TqBubbleDelegate* delegate) {
    return delegate != nullptr ? delegate->messageSourceType() : 0;
}

// Direction 2 is a received message and 1 a sent one, as bubbleInsets reads it.
bool isFromSystem(const TqModelUserMessage& message) {
    return message.direction == 2 && message.sender == TqModelUserMessage::kSystemSender;
}

// The row's message as the error lines name it: ids and kinds, never the
// text.
std::string describeRow(const TqUserMsgUIModel& data) {
    if (!data.userMsg) {
        return "{}";
    }
    const auto& message = *data.userMsg;
    // The ordered kind of json keeps the fields as listed here, so log lines read alike.
    nlohmann::ordered_json json{{"msgId", message.msgId},
                                {"serverId", message.serverId},
                                {"dialogId", message.dialogId.value_or("")},
                                {"contentType", message.contentType},
                                {"direction", message.direction}};
    return json.dump();
}

}  // namespace

TqBubbleView::TqBubbleView(QWidget* parent) : TqTableCellView(parent) {}

TqBubbleView::~TqBubbleView() = default;

// Answers kNone for a row without a message, and the measuring code relies on this: once the class
// is not kNone, it uses userMsg unchecked.
TqBubbleClass TqBubbleView::bubbleClassWithData(const TqUserMsgUIModel& data) {
    if (!data.userMsg) {
        return TqBubbleClass::kNone;
    }
    const auto& message = *data.userMsg;
    switch (message.contentType) {
        case TqModelUserMessage::kContentText:
            // Tested before the sender, so a text of these categories is unsupported even when the
            // system sent it.
            if (message.category == 8 || message.category == 9) {
                return TqBubbleClass::kUnsupported;
            }
            return isFromSystem(message) ? TqBubbleClass::kGroupSystem : TqBubbleClass::kText;
        case TqModelUserMessage::kContentFile:
        case TqModelUserMessage::kContentAnimatedFace: {
            const std::string mimeType = message.mimeType.value_or("");
            // Files and animated faces are told apart by mime type alone: images first, then
            // voice, and whatever is left becomes a document.
            if (CoreUtils::isImageWithMimeType(mimeType)) {
                return TqBubbleClass::kPicture;
            }
            return CoreUtils::isVoiceWithMimeType(mimeType) ? TqBubbleClass::kAudio
                                                            : TqBubbleClass::kDocument;
        }
        case TqModelUserMessage::kContentRichMedia:
            return TqBubbleClass::kRichMedia;
        case TqModelUserMessage::kContentLink:
            return TqBubbleClass::kText;
        case TqModelUserMessage::kContentMail:
            return TqBubbleClass::kMail;
        case TqModelUserMessage::kContentSystemNotice:
            return TqBubbleClass::kNone;
        case TqModelUserMessage::kContentBizcard:
            return TqBubbleClass::kCard;
        case TqModelUserMessage::kContentSystemLinks:
            return TqBubbleClass::kLinkText;
        case TqModelUserMessage::kContentGroupSystem:
            return TqBubbleClass::kGroupSystem;
        case TqModelUserMessage::kContentMerged:
            return TqBubbleClass::kMsgRecord;
        default:
            // A content type not listed here still gets a row: as a group system line if the
            // system sent it, otherwise as an unsupported bubble.
            return isFromSystem(message) ? TqBubbleClass::kGroupSystem
                                         : TqBubbleClass::kUnsupported;
    }
}

// For a table 1000 wide the content may take 700 in the chat, 790 in the favourites and 560
// elsewhere. A missing width counts as 0.
double TqBubbleView::maxContentWidth(std::optional<double> tableWidth, int source) {
    const double width = tableWidth.value_or(0);
    switch (source) {
        case kMessageSourceChat:
            return 0.7 * width;
        case kMessageSourceFavorites:
            return width - 170 - 40;
        default:
            return 0.56 * width;
    }
}

double TqBubbleView::calcHeightWithTableView(std::optional<double> tableWidth,
                                             TqUserMsgUIModel& data, const Org& org,
                                             TqBubbleDelegate* delegate,
                                             const TqBubbleClasses& classes) {
    // A kept height is answered whatever width or source is asked for now, so whoever changes
    // something the height depends on must set msgHeight back to 0 first.
    if (data.msgHeight > 0) {
        return data.msgHeight;
    }
    const int source = sourceOf(delegate);
    const double maxWidth = maxContentWidth(tableWidth, source);
    double width = 0;
    double height = 0;
    switch (source) {
        case kMessageSourceChat:
            calcChatHeightWithTableView(data, org, delegate, maxWidth, width, height, classes);
            break;
        case kMessageSourceFavorites:
            calcFavoriteHeightWithTableView(data, org, delegate, maxWidth, width, height, classes);
            break;
        default:
            calcHistoryHeightWithTableView(data, org, delegate, maxWidth, width, height, classes);
            break;
    }
    // Rounded up to whole points, so a fractional size does not cut off the last part of the
    // content.
    data.msgWidth = std::ceil(width);
    data.msgHeight = std::ceil(height);
    return data.msgHeight;
}

// A received one-line text with time header and name line comes to 18 + 38 + 19 + 34 = 109. The
// same row without header and name is 52.
void TqBubbleView::calcChatHeightWithTableView(TqUserMsgUIModel& data, const Org& org,
                                               TqBubbleDelegate* delegate, double maxWidth,
                                               double& width, double& height,
                                               const TqBubbleClasses& classes) {
    height = kChatRowBase;
    if (data.showTime) {
        height += kTimeHeader;
    }
    if (data.showBelowView) {
        height += kBelowView;
    }
    const TqBubbleClass bubbleClass = bubbleClassWithData(data);
    // The row keeps its base height and any headers, with width 0. Rows without a message leave
    // here too, which makes the dereference below valid.
    if (bubbleClass == TqBubbleClass::kNone) {
        return;
    }
    const auto& message = *data.userMsg;
    double bubble = 0;
    classes.calcMsgCellHeight(bubbleClass, data, delegate, maxWidth, width, bubble, org);
    // System messages have no background, name line or least height, so the measured content is
    // added as it is.
    if (message.isSystemMessage()) {
        height += bubble;
        return;
    }
    if (isArticleOrMail(message.contentType)) {
        // The sums of the left and right insets that bubbleInsets gives: 15 + 15 when centred, 15
        // + 21 for other articles and mails, and 10 + 16 for the remaining kinds.
        width += isCenterMessageShow(message, delegate) ? 30 : 36;
    } else {
        width += 26;
    }
    if (data.dispHyperString) {
        const double textHeight = data.dispHyperString->curSize().height();
        // One line, judged by the layout's lines rather than a height (a
        // line of the message font is about 20 high): the bubble is the
        // least bubble whatever the line.
        if (data.dispHyperString->isOneLine()) {
            // Swaps the line's own height for the least bubble and keeps whatever else was
            // measured: 20 of text within a measured 20 gives 34. Two lines measuring 40 take the
            // other branch and give 56.
            bubble = bubble - textHeight + kMinBubble;
        } else {
            bubble += 16;
        }
        // Text shown in another kind of bubble gets 10 more, so its single line comes to at least
        // 44.
        if (bubbleClass != TqBubbleClass::kText) {
            bubble += 10;
        }
    } else if (message.contentType == TqModelUserMessage::kContentRichMedia) {
        bubble += 12;
    } else if (message.contentType == TqModelUserMessage::kContentMail) {
        bubble += 14;
    } else {
        // The top and bottom content insets of 10 each.
        bubble += 20;
    }
    // Applied before the name line is added, so the name does not count towards the least height.
    bubble = std::max(bubble, kMinBubble);
    // Uses the same test as isShowNameWithData offers to others, so the space is reserved just
    // where that test says a name belongs.
    if (isShowNameWithData(data)) {
        height += kNameLine;
    }
    height += bubble;
}

// Besides measuring, this sets data.showTime: off for system messages, on for the others. As
// calcHeightWithTableView skips it when a height is kept, the flag changes only when a row is
// really measured.
void TqBubbleView::calcHistoryHeightWithTableView(TqUserMsgUIModel& data, const Org& org,
                                                  TqBubbleDelegate* delegate, double maxWidth,
                                                  double& width, double& height,
                                                  const TqBubbleClasses& classes) {
    height = kListRowBase;
    const TqBubbleClass bubbleClass = bubbleClassWithData(data);
    if (bubbleClass == TqBubbleClass::kNone) {
        return;
    }
    double bubble = 0;
    classes.calcMsgCellHeight(bubbleClass, data, delegate, maxWidth, width, bubble, org);
    if (data.userMsg->isSystemMessage()) {
        data.showTime = false;
        height += bubble;
        return;
    }
    // List rows always show the sender and the time.
    height += kNameLine;
    data.showTime = true;
    if (data.dispHyperString && bubbleClass != TqBubbleClass::kText) {
        bubble += 8;
    }
    // The additions match the list insets in bubbleInsets, 16 + 10 across and 10 + 10 down.
    // Content 60 high without display text gives 44 + 19 + 20 + 60 = 143.
    if (tq::isListBubbleClass(bubbleClass)) {
        width += 26;
        height += 20;
    }
    height += bubble;
}

void TqBubbleView::calcFavoriteHeightWithTableView(TqUserMsgUIModel& data, const Org& org,
                                                   TqBubbleDelegate* delegate, double maxWidth,
                                                   double& width, double& height,
                                                   const TqBubbleClasses& classes) {
    // The favourites differ from the history only in the maximum width.
    calcHistoryHeightWithTableView(data, org, delegate, maxWidth, width, height, classes);
}

// Call it once after showTime has been flipped: the flag already holds the new state and the
// height follows it. A row of 52 becomes 90 with the header and 52 again without; a second call
// for the same flip would shift the height twice.
void TqBubbleView::calcHeightShowTimeWithData(TqUserMsgUIModel& data) {
    // An unmeasured row must stay at 0. Adding 38 would look like a finished height and the row
    // would never be measured; left alone, the next measuring includes the header.
    if (data.msgHeight == 0) {
        TQLOG_ERROR("calcHeightShowTime:%s", describeRow(data).c_str());
        return;
    }
    data.msgHeight += data.showTime ? kTimeHeader : -kTimeHeader;
}

// Works like the time header's adjustment, with 46 for the divider: showBelowView is flipped
// first, then this is called once.
void TqBubbleView::calcHeightShowBelowViewWithData(TqUserMsgUIModel& data) {
    if (data.msgHeight == 0) {
        TQLOG_ERROR("calcHeightShowBelow:%s", describeRow(data).c_str());
        return;
    }
    data.msgHeight += data.showBelowView ? kBelowView : -kBelowView;
}

TqBubbleView* TqBubbleView::bubbleViewWithTableView(const Row& data,
                                                    const Conversation& conversation,
                                                    const Org& org, TqBubbleDelegate* delegate,
                                                    const TqBubbleClasses& classes,
                                                    QSize cellSize) {
    if (!data) {
        return nullptr;
    }
    const TqBubbleClass bubbleClass = bubbleClassWithData(*data);
    TqBubbleView* bubble = classes.makeBubble(bubbleClass);
    // The classes may have no bubble for a kind, so callers must be ready for null here as well as
    // for a missing row.
    if (bubble == nullptr) {
        return nullptr;
    }
    bubble->ensureSetUp();
    // An invalid size, such as a default QSize, leaves the widget's own size. A valid one is set
    // before the content is generated, so the content can be laid out for the final cell.
    if (cellSize.isValid()) {
        bubble->resize(cellSize);
    }
    bubble->bubbleClass_ = bubbleClass;
    bubble->setDelegate(delegate);
    bubble->setUiModelMsg(data);
    // Comes last because class, delegate and message have to be in place: svrOrg and
    // messageSource, for example, answer through the delegate.
    bubble->genBubbleCellViewWithConversation(conversation, org);
    return bubble;
}

bool TqBubbleView::isArticleOrMail(std::int32_t contentType) {
    return contentType == TqModelUserMessage::kContentRichMedia ||
           contentType == TqModelUserMessage::kContentMail;
}

// Mails are never centred, though isArticleOrMail groups them with articles; only rich media in
// the two public account dialog types is.
bool TqBubbleView::isCenterMessageShow(std::int32_t contentType, std::int32_t dialogType) {
    return contentType == TqModelUserMessage::kContentRichMedia &&
           (dialogType == TqModelConversation::kPublicAccount ||
            dialogType == TqModelConversation::kPublicAccountOther);
}

bool TqBubbleView::isCenterMessageShow(const TqModelUserMessage& message,
                                       const TqBubbleDelegate* delegate) {
    // Without a table or a conversation the dialog type is unknown, and the message counts as not
    // centred.
    if (delegate == nullptr) {
        return false;
    }
    const auto conversation = delegate->conversation();
    return conversation != nullptr &&
           isCenterMessageShow(message.contentType, conversation->conversationModel.dialogType);
}

bool TqBubbleView::isShowNameWithData(const TqUserMsgUIModel& data) {
    // Sent messages never show a name, whatever their message type.
    return data.userMsg && data.userMsg->messageType == 2 && data.userMsg->direction == 2;
}

bool TqBubbleView::isShowPhotoWithData(const TqUserMsgUIModel& data,
                                       const Conversation& conversation) {
    // The photo is the default: a missing message or an unknown conversation keeps it, and only
    // the cases named below take it away.
    if (!data.userMsg) {
        return true;
    }
    const std::int32_t contentType = data.userMsg->contentType;
    if (contentType == TqModelUserMessage::kContentMail ||
        contentType == TqModelUserMessage::kContentTitled) {
        return false;
    }
    return !(contentType == TqModelUserMessage::kContentRichMedia && conversation != nullptr &&
             conversation->conversationModel.isGongHao());
}

TqBubbleInsets TqBubbleView::bubbleInsets(const TqUserMsgUIModel& data,
                                          const TqBubbleDelegate* delegate,
                                          TqBubbleClass bubbleClass) {
    TqBubbleInsets insets;
    if (sourceOf(delegate) != kMessageSourceChat) {
        // In the lists, kinds that are not list bubbles get no insets at all, in keeping with the
        // history height, which adds no padding for them.
        const int listInset = tq::isListBubbleClass(bubbleClass) ? 10 : 0;
        insets.contentLeftOffset = tq::isListBubbleClass(bubbleClass) ? 16 : 0;
        insets.contentRightOffset = listInset;
        insets.contentTopOffset = listInset;
        insets.contentBottomOffset = listInset;
        insets.headerTopOffset = 22;
        // List rows are laid out as received whichever way the message went.
        insets.bubbleDirection = 2;
        return insets;
    }
    const std::int32_t contentType = data.userMsg ? data.userMsg->contentType : 0;
    const std::int32_t direction = data.userMsg ? data.userMsg->direction : 0;
    const bool sent = direction == 1;
    // The wider inset lies on the side of the background's tail.
    if (isArticleOrMail(contentType)) {
        const bool centred = data.userMsg && isCenterMessageShow(*data.userMsg, delegate);
        // The condition covers both terms before the question mark. A received article gets 21
        // left and 15 right, a sent one 15 and 21, a centred one 15 on both sides.
        insets.contentLeftOffset = centred || sent ? 15 : 21;
        insets.contentRightOffset = centred || !sent ? 15 : 21;
    } else {
        insets.contentLeftOffset = sent ? 10 : 16;
        insets.contentRightOffset = sent ? 16 : 10;
    }
    insets.contentTopOffset = contentType == TqModelUserMessage::kContentRichMedia ? 12
                              : contentType == TqModelUserMessage::kContentMail    ? 14
                                                                                   : 10;
    insets.contentBottomOffset = 10;
    // With both headers the offset is 47 + 46 = 93, with neither it is 9. The steps of 38 and 46
    // equal the heights that measuring adds for them.
    insets.headerTopOffset = (data.showTime ? 47 : 9) + (data.showBelowView ? 46 : 0);
    insets.bubbleDirection = direction;
    return insets;
}

void TqBubbleView::setDelegate(TqBubbleDelegate* delegate) {
    // The table is held by plain pointer together with a weak token it hands out, which tells
    // whether the token is still held without keeping it alive. Both are set here so that they
    // refer to the same table.
    delegate_ = delegate;
    delegateLifetime_ =
        delegate != nullptr ? delegate->bubbleLifetime() : std::weak_ptr<const void>();
}

TqBubbleView::Org TqBubbleView::svrOrg() const {
    // Asked through delegate() and checked, as the bubble can be without a table.
    TqBubbleDelegate* table = delegate();
    return table != nullptr ? table->serverOrg() : nullptr;
}

int TqBubbleView::messageSource() const { return sourceOf(delegate()); }

void TqBubbleView::contextMenuEvent(QContextMenuEvent* event) {
    // Accepted even when no menu results, so the right click does not go on to the parent widgets.
    event->accept();
    // Guarded because the menu may be destroyed while it is open; the pointer is then null and the
    // delete below does nothing.
    const QPointer<QMenu> menu(tq::bubbleContextMenu(*this, event->pos()));
    if (!menu) {
        return;
    }
    {
        // Panes retired while the menu is open wait for it to close.
        const tq::NestedLoopScope nested;
        menu->exec(event->globalPos());
    }
    // This bubble may be gone by now (its row left the table meanwhile):
    // only the menu is touched.
    delete menu.data();
}

// Stacks a part under what was already measured: a 200 by 150 part added to 120 by 20 gives 200 by
// 170. `measure` runs only when no size is stored, and its result is kept for the next time.
void TqBubbleView::addStoredContentSize(TqUserMsgUIModel& data, double& width, double& height,
                                        const std::function<QSizeF()>& measure) {
    QSizeF size;
    if (const auto stored = data.displaySizeValue()) {
        size = *stored;
    } else {
        size = measure();
        data.setDisplaySize(size);
    }
    width = std::max(width, size.width());
    height += size.height();
}

bool TqBubbleView::updateStoredContentSize(const Row& data, TqBubbleDelegate* delegate,
                                           QSizeF size) {
    // Compared in the stored text form. An unchanged size ends here, which stops a bubble that
    // reports its size after each layout from making the table lay it out forever.
    if (!data || data->displaySize == tq::stringFromSize(size)) {
        return false;
    }
    data->setDisplaySize(size);
    // Must come before the table is told: if the table asks for the height in response, a kept
    // value would be answered with the old size still in it.
    data->msgHeight = 0;
    if (delegate != nullptr) {
        delegate->messageContentSizeChanged(data);
    }
    return true;
}

#include "moc_TqBubbleView.cpp"
