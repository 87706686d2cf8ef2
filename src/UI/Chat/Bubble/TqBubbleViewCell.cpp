// The instance side of the bubble base: the parts every message row has in
// common, built and laid out over tq::bubbleCellFrames, their clicks and
// the row's own drawing.

#include "UI/Chat/Bubble/TqBubbleView.h"

#include <QtGui/QEnterEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <cmath>

#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqKit.h"
#include "Controls/TqTextSize.h"
#include "Platform/TqExecutor.h"
#include "TqProtocol/Group/TqModelGroupMember.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/TqTimer.h"
#include "UI/Chat/Bubble/TqBubbleDelegate.h"
#include "UI/Chat/Bubble/TqBubbleServices.h"
#include "UI/Chat/Bubble/TqBubbleSmallViews.h"
#include "UI/Chat/Bubble/TqUserMsgUIModel.h"
#include "UI/Conversation/TqConversationItemUIModel.h"
#include "UI/NSUIControl/TqBubbleBackgroudImageView.h"
#include "UI/NSUIControl/TqBusyIndicator.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "UI/Platform/TqQtMainThread.h"

// --- The common parts of every row ------------------------------------------------

namespace {

// Time a single click on the avatar is held back before it is reported, so that a double click
// arriving first can still cancel it.
constexpr double kHeaderClickDelay = 0.1;
// Height of the time header at the top of a row. It has to stay equal to the 38 points a cached
// row height grows by when showTime is set, or the ticked fill in paintEvent starts at the wrong
// place.
constexpr int kTimeHeaderBlock = 38;
constexpr int kReadLabelFontSize = 11;

// The parent owns the label. It is made without a place: layoutCell gives it a geometry once the
// frames are known, so a label whose frame is absent stays at zero size.
QLabel* makeLabel(QWidget* parent, int fontSize, const QColor& color, Qt::Alignment alignment) {
    auto* label = new QLabel(parent);
    // Placed by layoutCell: no size of its own is measured when shown.
    label->resize(0, 0);
    // QLabel guesses the format by default; plain text keeps a title that contains markup from
    // being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(tq::kitFont(fontSize));
    tq::setTextColor(*label, color);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    // NoContextMenu hands the request on to the parent widget, so a right click on the label
    // reaches the cell's own contextMenuEvent.
    label->setContextMenuPolicy(Qt::NoContextMenu);
    return label;
}

// A button that looks like bare text or a bare icon. Border and padding are zero because the read
// label's frame is measured from its text alone, and NoFocus keeps a click from taking the
// keyboard focus.
QPushButton* makeFlatButton(QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QPushButton{border:none;padding:0;background:none;}"));
    return button;
}

// The picture and cap insets of a bubble background.
std::pair<QImage, QMargins> bubbleImage(TqBubbleImage image) {
    // QMargins runs left, top, right, bottom. The sent pictures keep 15 on the right and the
    // received and history ones 15 on the left, while the centred one is even with 10 on both
    // sides. kNone gives a null image and zero margins.
    switch (image) {
        case TqBubbleImage::kMe:
            return {tq::images::imgChatBubbleMe(), QMargins(10, 20, 15, 10)};
        case TqBubbleImage::kCardMe:
            return {tq::images::imgChatBubbleCardMe(), QMargins(10, 20, 15, 10)};
        case TqBubbleImage::kCenter:
            return {tq::images::imgChatBubbleCenter(), QMargins(10, 20, 10, 10)};
        case TqBubbleImage::kOther:
            return {tq::images::imgChatBubbleOther(), QMargins(15, 20, 10, 10)};
        case TqBubbleImage::kHistory:
            return {tq::images::imgChathistoryBubble(), QMargins(15, 20, 10, 10)};
        case TqBubbleImage::kNone:
            break;
    }
    return {};
}

}  // namespace

// Once the table's delegate has ended this answers false, so callers need no null check of their
// own.
bool TqBubbleView::isMultiSelectMode() const {
    const TqBubbleDelegate* table = delegate();
    return table != nullptr && table->isMultipeSelMode();
}

// Gathers what tq::bubbleCellFrames needs from the row, the table and the stored conversation.
// With the row gone only the source, the cell width and the multi-select flag are filled in, and
// the rest keeps its defaults. Nothing is measured here except the name, so msgWidth and msgHeight
// must already hold the row's size.
TqBubbleCellInput TqBubbleView::cellInput() const {
    TqBubbleCellInput input;
    input.source = messageSource();
    input.cellWidth = width();
    input.multiSelect = isMultiSelectMode();
    const auto data = uiModelMsg();
    if (!data || !data->userMsg) {
        return input;
    }
    const auto& message = *data->userMsg;
    input.msgWidth = data->msgWidth;
    input.msgHeight = data->msgHeight;
    input.showTime = data->showTime;
    input.showBelowView = data->showBelowView;
    input.isSystem = message.isSystemMessage();
    input.direction = message.direction;
    input.showPhoto = isShowPhotoWithData(*data, conversation_);
    input.showName = isShowNameWithData(*data);
    input.cardContent = isArticleOrMail(message.contentType);
    input.centred =
        conversation_ != nullptr &&
        isCenterMessageShow(message.contentType, conversation_->conversationModel.dialogType);
    input.listBubbleClass = tq::isListBubbleClass(bubbleClass_);
    // The value -2 is also what makes the build create the resend button, so the two tests have to
    // change together.
    input.failed = message.sendingState == -2;
    // The same condition under which the build makes the source line; if they differed, the frames
    // would not match the parts that exist.
    input.sourceLine =
        input.source == kMessageSourceFavorites && !message.clientRecordId.value_or("").empty();
    if (lblName_) {
        // Room for the "@" the chat shows while the pointer is over it.
        input.nameWidth = std::ceil(lblName_->nameWidth(input.source == kMessageSourceChat)) + 2;
    }
    return input;
}

// Every part follows one pattern: make it if missing, refresh it, show it, or drop it when the
// row's state no longer calls for it. That makes a second build on the same bubble possible.
// Signals are connected only where a part is created, apart from the avatar's, since connecting
// again on a rebuild would run a click twice.
void TqBubbleView::genBubbleCellViewWithConversation(const Conversation& conversation,
                                                     const Org& /*org*/) {
    // Stored before anything else, because the avatar, the read label and cellInput read the
    // conversation from the member and not from the parameter.
    conversation_ = conversation;
    const auto data = uiModelMsg();
    if (!data || !data->userMsg) {
        return;
    }
    const auto& message = *data->userMsg;
    const int source = messageSource();
    const bool chat = source == kMessageSourceChat;
    const bool multiSelect = isMultiSelectMode();

    // Time header and divider come before the system message branch since those rows show them
    // too.
    buildTime(*data);
    if (data->showBelowView) {
        if (!divider_) {
            divider_ = new TqBelowNewMsgView(this);
        }
        divider_->show();
    } else {
        tq::dropView(divider_);
    }
    if (message.isSystemMessage()) {
        // Server notices have nothing but the time header and the divider;
        // a cell built before for another state loses the rest.
        tq::dropView(checkImage_);
        tq::dropView(headerView_);
        tq::dropView(lblName_);
        tq::dropView(bkImageView_);
        tq::dropView(sendFailedBtn_);
        tq::dropView(readLabel_);
        tq::dropView(sourceLine_);
        // Used instead of a plain drop because the animation has to be stopped as well.
        stopLoadingIndicator();
        layoutCell();
        return;
    }

    if (multiSelect) {
        if (!checkImage_) {
            checkImage_ = new QLabel(this);
            checkImage_->setScaledContents(true);
        }
        // Must follow the creation above: without a check box updateCheckImage returns at once and
        // no picture would be set.
        updateCheckImage();
        checkImage_->show();
    } else {
        tq::dropView(checkImage_);
    }

    // In the chat pane the row itself decides; elsewhere each row has an avatar except in the
    // favourites.
    const bool avatar =
        chat ? isShowPhotoWithData(*data, conversation_) : source != kMessageSourceFavorites;
    if (avatar) {
        buildHeader(multiSelect);
    } else {
        tq::dropView(headerView_);
        // The click connection goes with the avatar, so the flag is cleared too and a later avatar
        // gets connected afresh.
        headerClicks_ = false;
    }

    const bool name = chat ? isShowNameWithData(*data) : true;
    if (name) {
        if (!lblName_) {
            lblName_ = new TqBubbleNameTextField(this);
            lblName_->resize(0, 0);  // placed by layoutCell
            lblName_->setAlignment(
                (message.direction == 1 && chat ? Qt::AlignRight : Qt::AlignLeft) |
                Qt::AlignVCenter);
            // Placeholder until updateMsgHeader brings the real name. handleNameClickGuesture
            // compares with this exact text to refuse a mention, so both must change together.
            lblName_->setName(QStringLiteral("..."));
            if (chat) {
                lblName_->setClickHandler([this] { handleNameClickGuesture(); });
            }
        }
        // Set at every build and not only at creation, because multi-select mode can change
        // between two builds of the same bubble.
        lblName_->setHoverMention(chat && !multiSelect);
        lblName_->show();
    } else {
        tq::dropView(lblName_);
    }

    buildBackground();

    if (message.sendingState == -2) {
        if (!sendFailedBtn_) {
            sendFailedBtn_ = makeFlatButton(this);
            sendFailedBtn_->setIcon(QIcon(QPixmap::fromImage(tq::images::imgMsgSendFailed())));
            sendFailedBtn_->setIconSize(QSize(16, 16));
            connect(sendFailedBtn_, &QPushButton::clicked, this,
                    [this] { onClickSendFailedButton(); });
        }
        sendFailedBtn_->show();
    } else {
        tq::dropView(sendFailedBtn_);
    }

    // The answer is not needed here: the layoutCell at the end places the label in any case.
    buildReadLabel();
    if (bubbleClass_ != TqBubbleClass::kDocument) {
        // A document shows its own progress.
        if (message.sendingState == 1) {
            // On a first build there is no background frame yet, so the indicator gets its place
            // only from the layoutCell below.
            startLoadingIndicator();
        } else {
            stopLoadingIndicator();
        }
    }

    // clientRecordId supplies the text of the source line; absent and empty are treated alike and
    // give no line.
    const std::string title = message.clientRecordId.value_or("");
    if (source == kMessageSourceFavorites && !title.empty()) {
        if (!sourceLine_) {
            sourceLine_ = makeLabel(this, 12, nameColor(), Qt::AlignRight);
        }
        const QString text = tq::uiText("来自：%1").arg(QString::fromStdString(title));
        // Cut with the label's own font to 170 pixels, so the text that is set already carries its
        // ellipsis and the label need not clip it.
        sourceLine_->setText(sourceLine_->fontMetrics().elidedText(text, Qt::ElideRight, 170));
        sourceLine_->show();
    } else {
        tq::dropView(sourceLine_);
    }
    if (source == kMessageSourceHistorySearch) {
        // The hover area is the whole cell, made anew at every build.
        setAttribute(Qt::WA_Hover, true);
        // The icon is not made here: enterEvent creates it at the next entry of the pointer.
        tq::dropView(locateIcon_);
    }
    // Comes last because the frames depend on parts made above, such as the width of the name. It
    // also calls placeContent, and a class runs this base build before filling in its own content,
    // so on a first build an override must cope with content that does not exist yet.
    layoutCell();
}

// The alignment is fixed when the label is made, centred in the chat pane and right-aligned
// elsewhere, while the text is written at every build.
void TqBubbleView::buildTime(const TqUserMsgUIModel& data) {
    if (!data.showTime) {
        tq::dropView(lblTime_);
        return;
    }
    if (!lblTime_) {
        const bool chat = messageSource() == kMessageSourceChat;
        lblTime_ = makeLabel(this, 12, timeColor(), chat ? Qt::AlignHCenter : Qt::AlignRight);
    }
    lblTime_->setText(timeText());
    lblTime_->show();
}

QString TqBubbleView::timeText() const {
    const auto data = uiModelMsg();
    if (!data || !data->userMsg) {
        return {};
    }
    const QString time = QString::fromStdString(
        CoreUtils::showTimeWithDate(static_cast<std::int64_t>(data->userMsg->sendTime)));
    // The favourites show when the message was collected, so the formatted time is wrapped in a
    // phrase there; elsewhere it stands alone.
    return messageSource() == kMessageSourceFavorites ? tq::uiText("收藏于%1").arg(time) : time;
}

// Switches the avatar between two states. Normally a click is handled by the bubble; in
// multi-select mode that connection is removed and mouse events are forwarded instead.
// headerClicks_ records whether the connection exists, so repeated builds neither double it nor
// remove it twice.
void TqBubbleView::buildHeader(bool multiSelect) {
    if (!headerView_) {
        headerView_ = new TqButtonResImage(this);
        headerView_->enableCornerRadius(2);
        headerView_->setImage(defaultMsgHeaderWithConversation(conversation_));
        // Lets eventFilter see double clicks on the avatar, which the clicked signal does not tell
        // apart.
        headerView_->installEventFilter(this);
        headerClicks_ = false;
    }
    if (multiSelect) {
        // A click on the avatar ticks the row.
        if (headerClicks_) {
            // The null slot removes every connection from this signal to the bubble. That covers
            // the lambda, because it was connected with the bubble as its context object.
            disconnect(headerView_, &TqButtonResImage::clicked, this, nullptr);
            headerClicks_ = false;
        }
        headerView_->setMouseEventForward(true);
    } else {
        headerView_->setMouseEventForward(false);
        if (!headerClicks_) {
            connect(headerView_, &TqButtonResImage::clicked, this, [this] { onButtonClicked(); });
            headerClicks_ = true;
        }
    }
    headerView_->show();
}

void TqBubbleView::buildBackground() {
    if (!bkImageView_) {
        bkImageView_ = new TqBubbleBackgroudImageView(this);
        // Puts the background below the parts made before it, such as the avatar and the name;
        // children created later are stacked above it anyway. Its picture is chosen in layoutCell,
        // since it depends on the computed frames.
        bkImageView_->lower();
    }
    bkImageView_->show();
}

// The one place where the parts are laid out: it takes fresh frames, moves each existing part that
// has one, then lets the class place its content. Parts may be null, as a resize can come before
// any build. A part without a frame keeps its old geometry.
void TqBubbleView::layoutCell() {
    // Recorded first, so that resizeEvent can tell a real size change from a repeat of this size.
    laidOutSize_ = size();
    frames_ = tq::bubbleCellFrames(cellInput());
    const auto place = [](QWidget* view, const std::optional<QRectF>& frame) {
        if (view && frame) {
            // toAlignedRect rounds outwards: a frame from x 10.4 with width 20.2 ends at 30.6 and
            // becomes 10 to 31, so no edge is cut off.
            view->setGeometry(frame->toAlignedRect());
        }
    };
    place(lblTime_, frames_.time);
    place(divider_, frames_.divider);
    place(checkImage_, frames_.checkBox);
    place(headerView_, frames_.avatar);
    place(lblName_, frames_.name);
    if (lblName_) {
        // Sets the same name again after the move, because the field shows it cut to its width and
        // that width may have changed.
        lblName_->setName(lblName_->name());
    }
    if (bkImageView_ && frames_.background) {
        bkImageView_->setGeometry(frames_.background->toAlignedRect());
        const auto [image, insets] = bubbleImage(frames_.image);
        // Skips the setter when picture and insets are unchanged. cacheKey compares the image's
        // identity and not its pixels, which keeps this cheap on every layout.
        if (bkImageView_->bubbleImage().cacheKey() != image.cacheKey() ||
            bkImageView_->capInsets() != insets) {
            bkImageView_->setBubbleImage(image, insets);
        }
    }
    place(sendFailedBtn_, frames_.failure);
    if (progressIndicator_ && frames_.background) {
        progressIndicator_->setGeometry(
            tq::bubbleSpinnerFrame(*frames_.background, frames_.direction).toAlignedRect());
    }
    if (readLabel_ && frames_.background) {
        // The label is sized from its current text: 30.4 by 13.2 becomes 33 by 14, both sides
        // rounded up and 2 added to the width. The text must therefore be set before the layout.
        const QSizeF size = tq::sizeWithFont(readLabel_->text(), readLabel_->font());
        readLabel_->setGeometry(
            tq::bubbleReadLabelFrame(*frames_.background,
                                     QSizeF(std::ceil(size.width()) + 2, std::ceil(size.height())))
                .toAlignedRect());
    }
    // Source line and locate icon are placed relative to the time header, so without a time frame
    // neither is moved.
    if (sourceLine_ && frames_.time) {
        sourceLine_->setGeometry(tq::bubbleSourceLineFrame(*frames_.time).toAlignedRect());
    }
    if (locateIcon_ && frames_.time) {
        locateIcon_->setGeometry(tq::bubbleLocateIconFrame(*frames_.time).toAlignedRect());
    }
    // Runs after frames_ and the background are up to date, so an override can rely on
    // cellFrames().
    placeContent();
    // The row's own drawing uses the frames too, so moving the child widgets alone would leave it
    // stale.
    update();
}

// Call it only after msgWidth and msgHeight hold the new size; nothing here measures the content.
void TqBubbleView::reUpdateBubbleSize() {
    // The bubble's height follows the row's: the frames are computed from
    // msgWidth and msgHeight.
    layoutCell();
}

void TqBubbleView::resizeEvent(QResizeEvent* event) {
    TqTableCellView::resizeEvent(event);
    // Before the first layout laidOutSize_ is the invalid size (-1, -1), so any real size leads to
    // a layout. A bubble built at 600 by 80 and then placed at 600 by 80 is left alone.
    if (size() != laidOutSize_) {
        layoutCell();
    }
}

// Photo and name are taken independently, and an empty value leaves what is shown untouched. An
// unchanged name causes no layout work.
void TqBubbleView::updateMsgHeader(const std::string& photoResId, const std::string& name,
                                   const Org& org, const Conversation& conversation) {
    if (headerView_ && !photoResId.empty()) {
        headerView_->setResourceId(photoResId, "_96",
                                   defaultMsgHeaderWithConversation(conversation), org);
    }
    const QString text = QString::fromStdString(name);
    if (!text.isEmpty() && lblName_ && lblName_->name() != text) {
        // The name's own frame follows the name (its width); when nothing
        // else moved, the other parts stay as they are.
        lblName_->takeName(text);
        // takeName has to come first, because cellInput asks the label for the width of its name.
        const TqBubbleCellFrames frames = tq::bubbleCellFrames(cellInput());
        TqBubbleCellFrames others = frames;
        // With the old name frame put in, any remaining difference means that another part moved,
        // and then the whole cell is laid out again.
        others.name = frames_.name;
        if (others != frames_ || laidOutSize_ != size()) {
            layoutCell();
            return;
        }
        frames_ = frames;
        if (frames_.name) {
            lblName_->setGeometry(frames_.name->toAlignedRect());
        }
        // After the geometry, as in layoutCell, so that the name is cut to the new width.
        lblName_->setName(text);
    }
}

// Only the text is replaced; the frame stays, as it does not depend on the text.
void TqBubbleView::updateMsgTime() {
    const auto data = uiModelMsg();
    if (lblTime_ && data && data->showTime) {
        lblTime_->setText(timeText());
    }
}

// Only sent messages in the chat pane, in a group or one-person conversation, can have a label. In
// a group with allCount 5 and readedCount 3 it gives the number 2 with the unread wording,
// clickable; with 5 read it gives the read wording, still clickable. In a one-person chat the
// label is never clickable.
std::optional<TqBubbleView::ReadState> TqBubbleView::readStateFor(const TqModelUserMessage& message,
                                                                  int source,
                                                                  std::int32_t dialogType) {
    if (source != kMessageSourceChat || message.direction != 1 || message.readStatus == 0 ||
        (dialogType != TqModelConversation::kGroup &&
         dialogType != TqModelConversation::kSinglePerson)) {
        return std::nullopt;
    }
    // Also catches the -1 that marks a message without read state.
    if (message.allCount <= 0) {
        return std::nullopt;
    }
    const bool group = dialogType == TqModelConversation::kGroup;
    const std::int32_t unread = message.allCount - message.readedCount;
    // A read count above allCount, say 4 of 3, gives -1 and counts as read by all instead of
    // showing a negative number.
    if (unread <= 0) {
        return ReadState{tq::uiText("已读"), nameColor(), group};
    }
    if (group) {
        return ReadState{QString::number(unread) + tq::uiText("人未读"), unreadMembersColor(),
                         true};
    }
    return ReadState{tq::uiText("未读"), nameColor(), false};
}

// A new title can change the label's width, so the cell is laid out again. When the label was
// removed no layout is needed, as no other part is placed by it.
void TqBubbleView::updateMsgUnRead() {
    if (buildReadLabel()) {
        layoutCell();
    }
}

// Answers false without touching the label when the row is gone or no build has stored a
// conversation yet.
bool TqBubbleView::buildReadLabel() {
    const auto data = uiModelMsg();
    if (!data || !data->userMsg || !conversation_) {
        return false;
    }
    const auto& message = *data->userMsg;
    const std::int32_t dialogType = conversation_->conversationModel.dialogType;
    const auto state = readStateFor(message, messageSource(), dialogType);
    if (!state) {
        // Only a message that may carry a label loses it; the rest never
        // had one.
        tq::dropView(readLabel_);
        return false;
    }
    if (!readLabel_) {
        readLabel_ = makeFlatButton(this);
        readLabel_->setFont(tq::kitFont(kReadLabelFontSize));
        // Connected once, at creation. That is enough because in a group readStateFor answers
        // clickable for both the read and the unread title.
        if (dialogType == TqModelConversation::kGroup) {
            connect(readLabel_, &QPushButton::clicked, this, [this] { onClickUnreadButton(); });
            readLabel_->setCursor(Qt::PointingHandCursor);
        }
    }
    readLabel_->setText(state->title);
    // Replaces the whole style sheet from makeFlatButton, so the border, padding and background
    // rules must be repeated along with the colour.
    readLabel_->setStyleSheet(
        QStringLiteral("QPushButton{border:none;padding:0;background:none;color:%1;}")
            .arg(state->color.name()));
    readLabel_->show();
    return true;
}

void TqBubbleView::updateCheckImage() {
    const auto data = uiModelMsg();
    if (!isMultiSelectMode() || !checkImage_ || !data) {
        return;
    }
    checkImage_->setPixmap(QPixmap::fromImage(data->bIfSelect
                                                  ? tq::images::imgGroupCreateMemberSelected()
                                                  : tq::images::imgGroupCreateMemberNormal()));
    // paintEvent fills the row according to bIfSelect, so the cell is repainted together with the
    // box.
    update();
}

// Places the indicator itself when a background frame exists, so it can also be called between
// builds, without a layout.
void TqBubbleView::startLoadingIndicator() {
    if (!progressIndicator_) {
        progressIndicator_ = new TqBusyIndicator(this);
    }
    if (frames_.background) {
        progressIndicator_->setGeometry(
            tq::bubbleSpinnerFrame(*frames_.background, frames_.direction).toAlignedRect());
    }
    progressIndicator_->show();
    progressIndicator_->startAnimation();
}

void TqBubbleView::stopLoadingIndicator() {
    if (progressIndicator_) {
        progressIndicator_->stopAnimation();
    }
    tq::dropView(progressIndicator_);
}

// Only a received message in a conversation for which isGongHao holds gets the picture of its
// dialog type. Own messages, and a bubble whose row is gone, fall back to the one-person picture.
QImage TqBubbleView::defaultMsgHeaderWithConversation(const Conversation& conversation) const {
    const auto data = uiModelMsg();
    const bool received = data && data->userMsg && data->userMsg->direction == 2;
    if (received && conversation && conversation->conversationModel.isGongHao()) {
        return TqUIUtils::defaultImageByDialogType(conversation->conversationModel.dialogType);
    }
    return TqUIUtils::defaultImageByDialogType(TqModelConversation::kSinglePerson);
}

void TqBubbleView::onClickSendFailedButton() {
    const auto data = uiModelMsg();
    if (!data || !data->userMsg) {
        return;
    }
    // Taken from the table's current conversation, not from the one stored at the build; it stays
    // empty when the delegate has ended or has no conversation, and the resend is requested all
    // the same.
    std::optional<TqModelConversation> conversation;
    if (const TqBubbleDelegate* table = delegate()) {
        if (const auto item = table->conversation()) {
            conversation = item->conversationModel;
        }
    }
    TqBubbleServices::shared().resendMessage(*data->userMsg, conversation, svrOrg());
}

void TqBubbleView::onClickUnreadButton() {
    const auto data = uiModelMsg();
    if (!data || !data->userMsg) {
        return;
    }
    // Copied now, since the row may be dropped or hold another message by the time the answer
    // comes.
    const std::uint64_t msgId = data->userMsg->msgId;
    const Org org = svrOrg();
    TqBubbleServices::shared().queryMessageReadStatusDetail(
        *data->userMsg, org,
        tq::guarded(this, [this, msgId, org](std::optional<TqBubbleServices::Members> unread,
                                             std::optional<TqBubbleServices::Members> read,
                                             std::int32_t code, const std::string& /*desc*/) {
            // Only while the cell still shows the message asked about.
            const auto now = uiModelMsg();
            if (!now || !now->userMsg || now->userMsg->msgId != msgId) {
                return;
            }
            // Any other code leaves the label as it was and opens no detail.
            if (code != 0 && code != 11) {
                return;
            }
            // Code 11: the server keeps no read state; the bus has set the
            // message's allCount to -1, which removes the label.
            updateMsgUnRead();
            // Only a full answer opens the detail; a missing list is passed as an empty one.
            if (code == 0) {
                TqBubbleServices::shared().showReadDetail(
                    org, unread.value_or(TqBubbleServices::Members{}),
                    read.value_or(TqBubbleServices::Members{}));
            }
        }));
}

// A single click is not reported at once but starts a delay, since the first click of a double
// click arrives here as well. The timer is made once and started again by each click.
void TqBubbleView::onButtonClicked() {
    if (!headerClickTimer_) {
        headerClickTimer_ = std::make_unique<TqTimer>(
            kHeaderClickDelay, false,
            [self = QPointer<TqBubbleView>(this)] {
                // The callback holds a QPointer, so it does nothing if the bubble was destroyed
                // during the delay.
                if (self) {
                    self->onClickHeaderView();
                }
            },
            TqMainThread::executor());
    }
    headerClickTimer_->resetTimeout(kHeaderClickDelay);
}

// Runs when the delay has passed without a double click. The false passed on marks a single click,
// where onDoubleClickHeaderView passes true; other dialog types report nothing.
void TqBubbleView::onClickHeaderView() {
    const auto data = uiModelMsg();
    TqBubbleDelegate* table = delegate();
    if (!data || table == nullptr || !conversation_) {
        return;
    }
    const std::int32_t dialogType = conversation_->conversationModel.dialogType;
    if (dialogType == TqModelConversation::kGroup ||
        dialogType == TqModelConversation::kSinglePerson) {
        table->messageHeadClicked(data, false);
    }
}

void TqBubbleView::onDoubleClickHeaderView() {
    if (headerClickTimer_) {
        // Cancelled before any of the checks below, so a double click in a one-person chat drops
        // the pending single click even though it reports nothing itself.
        headerClickTimer_->invalidate();
    }
    const auto data = uiModelMsg();
    TqBubbleDelegate* table = delegate();
    if (!data || table == nullptr || !conversation_) {
        return;
    }
    if (conversation_->conversationModel.dialogType == TqModelConversation::kGroup) {
        table->messageHeadClicked(data, true);
    }
}

// Asks the table to mention the sender: a name Li is passed on as @Li. Nothing happens in
// multi-select mode or while the name is empty or still the placeholder.
void TqBubbleView::handleNameClickGuesture() {
    if (isMultiSelectMode() || !lblName_ || delegate() == nullptr) {
        return;
    }
    const auto data = uiModelMsg();
    if (!data || lblName_->name().isEmpty() || lblName_->name() == QLatin1String("...")) {
        return;
    }
    // The mention the hover shows, of the whole name: the field shows it cut
    // to its width.
    delegate()->atMessageSender(data, (QStringLiteral("@") + lblName_->name()).toStdString());
}

bool TqBubbleView::eventFilter(QObject* watched, QEvent* event) {
    // Returning true keeps the double click from the avatar itself. In multi-select mode it goes
    // on to the normal handling, because clicks there tick the row.
    if (watched == headerView_ && event->type() == QEvent::MouseButtonDblClick &&
        !isMultiSelectMode()) {
        onDoubleClickHeaderView();
        return true;
    }
    return TqTableCellView::eventFilter(watched, event);
}

void TqBubbleView::enterEvent(QEnterEvent* event) {
    TqTableCellView::enterEvent(event);
    if (messageSource() != kMessageSourceHistorySearch) {
        return;
    }
    // Made on entry and dropped on leaving, so at rest the rows of a long result list carry no
    // icon widget.
    if (!locateIcon_) {
        locateIcon_ = new QLabel(this);
        locateIcon_->setScaledContents(true);
        locateIcon_->setPixmap(QPixmap::fromImage(tq::images::imgChathistorySearchLocate()));
        locateIcon_->setToolTip(tq::uiText("查看上下文"));
    }
    if (frames_.time) {
        locateIcon_->setGeometry(tq::bubbleLocateIconFrame(*frames_.time).toAlignedRect());
    }
    locateIcon_->show();
}

void TqBubbleView::leaveEvent(QEvent* event) {
    TqTableCellView::leaveEvent(event);
    if (messageSource() == kMessageSourceHistorySearch) {
        tq::dropView(locateIcon_);
    }
}

// Draws only what lies behind the parts, as child widgets are painted over their parent. Chat and
// favourites return early; the code after them serves the remaining tables.
void TqBubbleView::paintEvent(QPaintEvent* event) {
    TqTableCellView::paintEvent(event);
    const auto data = uiModelMsg();
    if (!data || !data->userMsg) {
        return;
    }
    QPainter painter(this);
    const int source = messageSource();
    const bool multiSelect = isMultiSelectMode();
    if (source == kMessageSourceChat) {
        // Outside multi-select mode a chat row has no drawing of its own.
        if (!multiSelect) {
            return;
        }
        if (data->bIfSelect) {
            // A ticked row's fill leaves its time header out.
            const int skip = data->showTime ? kTimeHeaderBlock : 0;
            // A ticked row 100 high with a time header is filled from 38 down, 62 points in all;
            // an unticked row below is filled over its full height.
            painter.fillRect(rect().adjusted(0, skip, 0, 0), tickedColor());
        } else {
            painter.fillRect(rect(), notTickedColor());
        }
        return;
    }
    if (source == kMessageSourceFavorites) {
        painter.fillRect(QRect(12, height() - 1, width() - 12, 1), separatorColor());
        return;
    }
    painter.fillRect(QRect(40, 0, width() - 80, 1), separatorColor());
    if (multiSelect && data->bIfSelect) {
        // Painted after the separator and opaque, so a ticked row shows no line at its top.
        painter.fillRect(rect(), tickedColor());
    }
    const std::int32_t contentType = data->userMsg->contentType;
    const bool boxed = isArticleOrMail(contentType) ||
                       contentType == TqModelUserMessage::kContentMerged ||
                       contentType == TqModelUserMessage::kContentBizcard;
    // Needs the background frame, so there is no highlight before the first layout. Coming last,
    // it also covers the ticked fill.
    if (boxed && !data->userMsg->searchHighlight.empty() && frames_.background) {
        // Around the bubble: 4 above and below it, moved 2 to the right.
        const QRectF& bubble = *frames_.background;
        // A bubble at (100, 50) of 200 by 80 gives a fill at (102, 46) of 202 by 88, which reaches
        // 4 points past the bubble's right edge.
        painter.fillRect(
            QRectF(bubble.x() + 2, bubble.y() - 4, bubble.width() + 2, bubble.height() + 8),
            highlightColor());
    }
}
// Computed anew on each call, also by every single offset getter, so it follows the row's current
// state; code that needs several values should call it once. Without a row the offsets are 0 and
// bubbleDirection is its default 2, the left side.
TqBubbleInsets TqBubbleView::insets() const {
    const auto data = uiModelMsg();
    return data ? bubbleInsets(*data, delegate(), bubbleClass_) : TqBubbleInsets{};
}
