/*
 * Measures and shows three kinds of message bubble: selectable text with links and highlights, a
 * fallback sentence for content that has to be read on the phone, and a centred notice. Each kind
 * has a static size function that works on the message model alone, and a build step that runs the
 * base build, then creates, reuses or drops a single label. For text, the two meet in the
 * TqHyperString kept in the model: sizing fills it, and building, placing and highlighting read
 * it. The other two kinds keep no layout, so they must measure and draw with the same font and
 * string. The registration at the end pairs both functions under one bubble class.
 */
#include "UI/Chat/Bubble/TqTextBubble.h"

#include <nlohmann/json.hpp>

#include <QtWidgets/QLabel>

#include <algorithm>
#include <cmath>

#include "Business/Organization/LocalOrganization.h"
#include "Business/UserMessage/TqUserMessageBus.h"
#include "Controls/TqKit.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "TqProtocol/Util/QrLog.h"
#include "UI/Chat/Bubble/TqBubbleDelegate.h"
#include "UI/Chat/Bubble/TqBubbleServices.h"
#include "UI/Chat/Bubble/TqBubbleSmallViews.h"
#include "UI/Chat/Bubble/TqUserMsgUIModel.h"
#include "UI/Chat/RichText/TqHyperString.h"
#include "UI/Chat/RichText/TqHyperTextView.h"
#include "UI/NSUIControl/TqBubbleBackgroudImageView.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace {

// One line of text is centred in the least bubble.
constexpr qreal kTextLeastBubble = 34;
// The top gap in a chat for text of more than one line; in any other message source the text
// starts at 0.
constexpr qreal kTextTop = 8;
// Both sizes are used for measuring as well as for the label's font. If one of the two uses
// changed alone, the text would no longer fit the room measured for it.
constexpr int kMessageFontSize = 14;
constexpr int kNoticeFontSize = 12;

// A model without a message and a message without text both give an empty string, which the
// callers take as nothing to measure or show.
QString messageText(const TqUserMsgUIModel& data) {
    return data.userMsg ? QString::fromStdString(data.userMsg->message.value_or("")) : QString();
}

// The title of a titled message's extra content; empty when it does not
// parse or has none.
std::string titleOf(const TqModelUserMessage& message) {
    // With exceptions turned off, malformed or empty input yields a discarded value. That is not
    // an object, so the check below covers it together with arrays and plain values.
    const auto json = nlohmann::json::parse(message.extraContent().value_or(""), nullptr, false);
    if (!json.is_object()) {
        return {};
    }
    const auto title = json.find("title");
    return title != json.end() && title->is_string() ? title->get<std::string>() : std::string();
}

}  // namespace

// --- Text ------------------------------------------------------------------------

TqTextBubble::TqTextBubble(QWidget* parent) : TqBubbleView(parent) {}

TqTextBubble::~TqTextBubble() = default;

// Adds the text to a size the caller has already started: the width only grows to the wider of the
// two, while the height is summed. Empty text leaves both as they came in. The layout object is
// created on the first call and refitted on later ones, so a new maxWidth replaces the size that
// updateTextFrame reads.
void TqTextBubble::calcMsgCellHeight(TqUserMsgUIModel& data, TqBubbleDelegate* delegate,
                                     double maxWidth, double& width, double& height,
                                     const std::shared_ptr<LocalOrganization>& /*org*/) {
    const QString text = messageText(data);
    if (text.isEmpty()) {
        return;
    }
    if (!data.dispHyperString) {
        data.dispHyperString = std::make_shared<TqHyperString>();
    }
    const QSizeF size = data.dispHyperString->fixSizeWithWidth(
        maxWidth, text, delegate != nullptr ? delegate->messageSourceType() : 0);
    width = std::max(width, size.width());
    height += size.height();
}

// Returns up to two (start, length) pairs counted in QString units: the first search hit, then the
// mention of the user's own name. The two are neither merged nor sorted, so they may overlap.
std::vector<std::pair<qsizetype, qsizetype>> TqTextBubble::highlightRanges(
    const TqModelUserMessage& message, int source, const std::string& myName) {
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
    const std::string text = message.message.value_or("");
    const qsizetype length = QString::fromStdString(text).size();
    if (!message.searchHighlight.empty()) {
        const TqTextRange& first = message.searchHighlight.front();
        const auto start = static_cast<qsizetype>(first.location);
        const auto count = static_cast<qsizetype>(first.length);
        // The location is checked first, so length - start cannot be negative when it is cast to
        // an unsigned type. With a text of 10, a hit at 8 of length 2 is kept as (8, 2), while one
        // of length 3 exceeds the 2 units left and becomes (0, 10).
        if (first.location > static_cast<std::size_t>(length) ||
            first.length > static_cast<std::size_t>(length - start)) {
            // A range past the end marks the whole text.
            ranges.emplace_back(0, length);
        } else {
            ranges.emplace_back(start, count);
        }
    }
    // An empty name has to be ruled out here, as the search would otherwise look for a bare "@"
    // and mark someone else's mention.
    if (source == kMessageSourceChat && message.messageType == 2 && message.direction == 2 &&
        !myName.empty()) {
        if (const auto mention = TqUserMessageBus::includeAtMeStrInText(text, "@" + myName);
            mention && mention->length > 0) {
            ranges.emplace_back(static_cast<qsizetype>(mention->location),
                                static_cast<qsizetype>(mention->length));
        }
    }
    return ranges;
}

void TqTextBubble::genBubbleCellViewWithConversation(const Conversation& conversation,
                                                     const Org& org) {
    TqBubbleView::genBubbleCellViewWithConversation(conversation, org);
    const auto data = uiModelMsg();
    // Views are reused for other messages, so a label left from an earlier build must go when the
    // present message has no text.
    if (!data || messageText(*data).isEmpty() || bkImageView() == nullptr) {
        tq::dropView(lblText_);
        return;
    }
    if (!data->dispHyperString) {
        // Built before its row was measured: measure it at this cell.
        double width = 0;
        // Both results are thrown away; the call is made for its side effect of filling
        // dispHyperString, without which updateTextFrame would return early and leave the label
        // unplaced.
        double height = 0;
        calcMsgCellHeight(*data, delegate(), maxContentWidth(this->width(), messageSource()), width,
                          height, org);
    }
    // The label and its link handler are set up once. What can differ between builds, such as
    // selectability, text and highlights, is set again below each time.
    if (!lblText_) {
        lblText_ = new TqHyperTextView(bkImageView());
        lblText_->setLinkHandler([this](const QUrl& url) { tq::openMessageLink(url, this); });
    }
    lblText_->setSelectable(!isMultiSelectMode());
    lblText_->show();
    reCreateString();
}

// The base goes first, then the text is attached again from the model's layout, which also renews
// its frame and highlights.
void TqTextBubble::reUpdateBubbleSize() {
    TqBubbleView::reUpdateBubbleSize();
    reCreateString();
}

void TqTextBubble::placeContent() { updateTextFrame(); }

void TqTextBubble::updateTextFrame() {
    const auto data = uiModelMsg();
    if (!lblText_ || !data || !data->dispHyperString) {
        return;
    }
    const QSizeF size = data->dispHyperString->curSize();
    qreal top = 0;
    if (messageSource() == kMessageSourceChat) {
        top =
            data->dispHyperString->isOneLine() ? (kTextLeastBubble - size.height()) / 2 : kTextTop;
    }
    lblText_->setGeometry(QRectF(QPointF(contentLeftOffset(), top), size).toAlignedRect());
}

// Puts the model's layout, the frame and the highlights on the label, in that order. Without an
// organization the name passed on is empty, so only a search hit can be marked.
void TqTextBubble::reCreateString() {
    const auto data = uiModelMsg();
    if (!lblText_ || !data || !data->userMsg) {
        return;
    }
    lblText_->setHyperString(data->dispHyperString);
    // The text view takes the layout's size; the frame keeps our place.
    updateTextFrame();
    const Org org = svrOrg();
    lblText_->setHighlights(
        highlightRanges(*data->userMsg, messageSource(), org ? org->userMyName() : std::string()),
        highlightColor());
}

// --- Unsupported -----------------------------------------------------------------

TqUnsupportedBubble::TqUnsupportedBubble(QWidget* parent) : TqBubbleView(parent) {}

TqUnsupportedBubble::~TqUnsupportedBubble() = default;

// Builds the sentence from a label for the content type and a fixed ending. Sizing and building
// both call it with the model, so the measured string is the one shown.
QString TqUnsupportedBubble::unsupprotedString(const TqUserMsgUIModel& data) {
    QString label;
    if (data.userMsg) {
        const auto& message = *data.userMsg;
        switch (message.contentType) {
            // Text of any other category leaves the label empty and so gets the general wording
            // below.
            case TqModelUserMessage::kContentText:
                label = message.category == 9   ? tq::uiText("[位置上报]")
                        : message.category == 8 ? tq::uiText("[位置共享]")
                                                : QString();
                break;
            case TqModelUserMessage::kContentBizphone:
                label = tq::uiText("[Bizphone]");
                break;
            case TqModelUserMessage::kContentGroupCard:
                label = tq::uiText("[群名片]");
                break;
            case TqModelUserMessage::kContentBizcard:
                label = tq::uiText("[Bizcard]");
                break;
            case TqModelUserMessage::kContentNotice:
                label = tq::uiText("[通知]");
                break;
            case TqModelUserMessage::kContentTitled:
                // The title brings its own comma to join the ending. A missing, empty or
                // non-string title leaves the label empty, which again leads to the general
                // wording.
                if (const std::string title = titleOf(message); !title.empty()) {
                    label = QString::fromStdString(title) + tq::uiText("，");
                }
                break;
            case TqModelUserMessage::kContentBizchart:
                label = tq::uiText("[Bizchart报表]");
                break;
            case TqModelUserMessage::kContentVideoCall:
                label = tq::uiText("[视频通话]");
                break;
            case TqModelUserMessage::kContentRedPacket:
                label = tq::uiText("[Tuqora红包]");
                break;
            case TqModelUserMessage::kContentTransfer:
                label = tq::uiText("[转账]");
                break;
            case TqModelUserMessage::kContentVoiceCall:
                label = tq::uiText("[语音通话]");
                break;
            case TqModelUserMessage::kContentMeeting:
                label = tq::uiText("[开会]");
                break;
            default:
                break;
        }
    }
    if (label.isEmpty()) {
        label = tq::uiText("当前版本暂不支持此消息类型，");
    }
    // A transfer, for example, reads "[转账]请在手机上查看".
    return label + tq::uiText("请在手机上查看");
}

void TqUnsupportedBubble::calcMsgCellHeight(TqUserMsgUIModel& data, TqBubbleDelegate* /*delegate*/,
                                            double maxWidth, double& width, double& height,
                                            const std::shared_ptr<LocalOrganization>& /*org*/) {
    const QSizeF size = TqUIUtils::textSizeWithFont(tq::kitFont(kMessageFontSize),
                                                    unsupprotedString(data), maxWidth);
    width = std::max(width, size.width());
    height += size.height();
}

void TqUnsupportedBubble::genBubbleCellViewWithConversation(const Conversation& conversation,
                                                            const Org& org) {
    TqBubbleView::genBubbleCellViewWithConversation(conversation, org);
    const auto data = uiModelMsg();
    if (!data || bkImageView() == nullptr) {
        tq::dropView(lblText_);
        return;
    }
    if (!lblText_) {
        lblText_ = new TqTextFieldMessage(bkImageView());
        lblText_->setFont(tq::kitFont(kMessageFontSize));
        tq::setTextColor(*lblText_, TqTextBubble::textColor());
    }
    lblText_->setSelectable(!isMultiSelectMode());
    lblText_->setText(unsupprotedString(*data));
    lblText_->show();
    placeContent();
}

// Fills the background view less the four content offsets, so the label follows the background's
// size and not the measured text size.
void TqUnsupportedBubble::placeContent() {
    if (!lblText_ || bkImageView() == nullptr) {
        return;
    }
    lblText_->setGeometry(bkImageView()->rect().adjusted(
        contentLeftOffset(), contentTopOffset(), -contentRightOffset(), -contentBottomOffset()));
}

// --- Group system ----------------------------------------------------------------

TqGroupSystemBubble::TqGroupSystemBubble(QWidget* parent) : TqBubbleView(parent) {}

TqGroupSystemBubble::~TqGroupSystemBubble() = default;

void TqGroupSystemBubble::calcMsgCellHeight(TqUserMsgUIModel& data, TqBubbleDelegate* /*delegate*/,
                                            double maxWidth, double& width, double& height,
                                            const std::shared_ptr<LocalOrganization>& /*org*/) {
    tq::addNoticeSize(messageText(data), maxWidth, width, height);
}

// The label is a child of the bubble itself, not of the background view, so unlike the other two
// kinds this one does not need a background to show its text.
void TqGroupSystemBubble::genBubbleCellViewWithConversation(const Conversation& conversation,
                                                            const Org& org) {
    TqBubbleView::genBubbleCellViewWithConversation(conversation, org);
    const auto data = uiModelMsg();
    if (!data || messageText(*data).isEmpty()) {
        tq::dropView(lblText_);
        return;
    }
    if (!lblText_) {
        lblText_ = new TqTextFieldMessage(this);
        lblText_->setFont(tq::kitFont(kNoticeFontSize));
        lblText_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        tq::setTextColor(*lblText_, noticeColor());
    }
    lblText_->setSelectable(!isMultiSelectMode());
    lblText_->setText(messageText(*data));
    lblText_->show();
    placeContent();
}

void TqGroupSystemBubble::placeContent() { tq::placeNotice(lblText_, *this); }

// Adds a margin of 4 to the width and 10 to the height. Starting from 0 and 0, a text of 100 by 15
// gives 104 by 25; a width already at 120 would stay 120.
void tq::addNoticeSize(const QString& text, double maxWidth, double& width, double& height) {
    const QSizeF size = TqUIUtils::textSizeWithFont(tq::kitFont(kNoticeFontSize), text, maxWidth);
    width = std::max(width, size.width() + 4);
    height += size.height() + 10;
}

void tq::placeNotice(QWidget* label, const TqBubbleView& bubble) {
    const auto data = bubble.uiModelMsg();
    if (label == nullptr || !data) {
        return;
    }
    // The width is rounded up so that a fraction cannot force an extra line break. In a bubble 400
    // wide, a msgWidth of 103.2 becomes 104 and the label starts at (400 - 104) / 2 = 148.
    const int width = static_cast<int>(std::ceil(data->msgWidth));
    const int top = bubble.headerTopOffset();
    // msgHeight is counted from the bubble's top, so the header's share is taken off: 45 with a
    // header of 20 leaves 25. A header taller than the message gives 0 instead of a negative
    // height.
    label->setGeometry((bubble.width() - width) / 2, top, width,
                       std::max(0, static_cast<int>(data->msgHeight) - top));
}

// --- Registration ----------------------------------------------------------------

void tq::registerTextBubbles(TqBubbleClasses& classes) {
    // Each class needs both entries, since the size function works without a view and the build
    // function makes one. The bubbles are created without a parent, so whoever calls a build
    // function has to take ownership.
    classes.setSizeFunction(TqBubbleClass::kText, &TqTextBubble::calcMsgCellHeight);
    classes.setBuildFunction(TqBubbleClass::kText, [] { return new TqTextBubble; });
    classes.setSizeFunction(TqBubbleClass::kUnsupported, &TqUnsupportedBubble::calcMsgCellHeight);
    classes.setBuildFunction(TqBubbleClass::kUnsupported, [] { return new TqUnsupportedBubble; });
    classes.setSizeFunction(TqBubbleClass::kGroupSystem, &TqGroupSystemBubble::calcMsgCellHeight);
    classes.setBuildFunction(TqBubbleClass::kGroupSystem, [] { return new TqGroupSystemBubble; });
}

// Gives an empty string while there is no label, as after a build with an empty message.
QString TqTextBubble::selectedText() const {
    return lblText_ ? lblText_->selectedText() : QString();
}

#include "moc_TqTextBubble.cpp"
