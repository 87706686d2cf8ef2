/*
 * Shows three kinds of messages: a person's card, a merged chat record and a centred notice that
 * may end in a link. Each has a static size function that measures the row from the model, a build
 * step that creates its child widgets once and fills them, and a placeContent that lays them out
 * again with the same gaps. Cards and records watch the background for clicks through an event
 * filter, the notice through its link; the resulting actions go out through
 * TqRecordBubbleServices. Answers that come later reach the bubble through guarded pointers.
 */
#include "UI/Chat/Bubble/TqRecordBubbles.h"

#include <nlohmann/json.hpp>

#include <QtCore/QStringList>
#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtWidgets/QAbstractScrollArea>

#include <algorithm>
#include <cmath>

#include "Controls/TqKit.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "TqProtocol/Util/QrLog.h"
#include "UI/Chat/Bubble/TqBubbleDelegate.h"
#include "UI/Chat/Bubble/TqRecordBubbleServices.h"
#include "UI/Chat/Bubble/TqTextBubble.h"
#include "UI/Chat/Bubble/TqUserMsgUIModel.h"
#include "UI/Conversation/TqConversationItemUIModel.h"
#include "UI/NSUIControl/TqBubbleBackgroudImageView.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace {

constexpr int kLinkFontSize = 12;
// The number of characters displayText appends for a link notice (发送验证 has four). The build step
// splits the text by this count, so the two must change together.
constexpr int kLinkLength = 4;

// The contents of cards and records come from peers: anything that does
// not parse to an object is empty, and a value of the wrong type too.
nlohmann::json objectOf(const std::optional<std::string>& text) {
    // With exceptions switched off, broken or empty text parses to a discarded value, which is not
    // an object and so falls into the empty case.
    auto json = nlohmann::json::parse(text.value_or(""), nullptr, false);
    return json.is_object() ? json : nlohmann::json::object();
}

// A number under the key reads as empty too: {"name": 5} gives "", not "5".
std::string textOf(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

QString recordText(const TqUserMsgUIModel& data) {
    return data.userMsg ? QString::fromStdString(data.userMsg->message.value_or("")) : QString();
}

// A true answer also proves that data and its message exist, and the callers dereference both on
// the strength of it.
bool isContentType(const TqUserMsgUIModel* data, std::int32_t contentType) {
    return data != nullptr && data->userMsg && data->userMsg->contentType == contentType;
}

QLabel* makeContentLabel(QWidget* parent, int fontSize, const QColor& color) {
    auto* label = new QLabel(parent);
    // Plain text, so that markup in a peer's name or message is shown as typed and not rendered.
    label->setTextFormat(Qt::PlainText);
    label->setFont(tq::kitFont(fontSize));
    // Lets clicks fall through to the background, where the bubble's event filter waits for them.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    tq::setTextColor(*label, color);
    return label;
}

QFrame* makeSeparator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setLineWidth(1);
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    tq::setTextColor(*line, TqBubbleView::separatorColor().darker(110));
    return line;
}

// The preview's lines one font height apart, as the row was measured; a
// label's own line spacing would push the fourth line out of the row.
class TqRecordPreviewLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // drawText takes the baseline, so each line is drawn its ascent below the line's top. The
    // lines must come in already broken and cut: this paints one per line feed and does not wrap.
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        const qreal step = TqUIUtils::fontHeightWithFont(font());
        const qreal ascent = QFontMetricsF(font()).ascent();
        qreal y = 0;
        for (const QString& line : text().split(QLatin1Char('\n'))) {
            painter.drawText(QPointF(0, y + ascent), line);
            y += step;
        }
    }
};

// A single line cut to the label's width; the whole text stays in the tool
// tip where the label has one.
void showCut(QLabel& label, const QString& text, Qt::TextElideMode mode, bool toolTip) {
    // The label itself holds only the cut text, so the whole one is kept in a property; without it
    // a label that grows wider could not get its lost characters back.
    label.setProperty("tqFullText", text);
    label.setText(QFontMetricsF(label.font()).elidedText(text, mode, label.width()));
    if (toolTip) {
        label.setToolTip(tq::plainToolTip(text));
    }
}

// For use after a label's width has changed. It leaves the tool tip alone, which already holds the
// whole text from the first showCut.
void recut(QLabel* label, Qt::TextElideMode mode) {
    if (label != nullptr) {
        showCut(*label, label->property("tqFullText").toString(), mode, false);
    }
}

}  // namespace

// --- Card ------------------------------------------------------------------------

TqCardBubble::TqCardBubble(QWidget* parent) : TqBubbleView(parent) {}

TqCardBubble::~TqCardBubble() = default;

// The department is the last part of a path with at least two parts: "Acme-Dev-QA" with "Lead"
// gives "QA Lead", and without a position "QA". An empty path gives the position alone. A path of
// one part, or one that ends in a dash, names no department, and then the line is empty even if
// there is a position.
std::string TqCardBubble::positionLine(const std::string& branchPath, const std::string& position) {
    if (branchPath.empty()) {
        return position;
    }
    const QStringList parts = QString::fromStdString(branchPath).split(QLatin1Char('-'));
    const std::string department = parts.size() >= 2 ? parts.last().toStdString() : std::string();
    if (department.empty()) {
        return {};
    }
    return position.empty() ? department : department + " " + position;
}

TqCardBubble::Card TqCardBubble::parseCard(const std::string& extraContent) {
    const auto json = objectOf(extraContent);
    return Card{textOf(json, "name"), textOf(json, "photoResId"),
                positionLine(textOf(json, "branchPath"), textOf(json, "position")),
                textOf(json, "orgName"), textOf(json, "userUniId")};
}

// The height is the same for every card, whatever it contains, as each text has one line beside
// the avatar. The gaps repeat those in placeContent, so a change to one must be made in the other.
void TqCardBubble::calcMsgCellHeight(TqUserMsgUIModel& /*data*/, TqBubbleDelegate* /*delegate*/,
                                     double /*maxWidth*/, double& width, double& height,
                                     const std::shared_ptr<LocalOrganization>& /*org*/) {
    width = std::max(width, kLeastWidth);
    // Gap, separator, gap, avatar, bottom margin.
    height += TqUIUtils::fontHeightWithFontSize(13) + 5 + 1 + 8 + kIconSize + 2;
}

void TqCardBubble::genBubbleCellViewWithConversation(const Conversation& conversation,
                                                     const Org& org) {
    TqBubbleView::genBubbleCellViewWithConversation(conversation, org);
    QWidget* background = bkImageView();
    if (background == nullptr) {
        return;
    }
    // The widgets and the event filter are set up on the first build only; later builds of the
    // same bubble just fill them again.
    if (!lblTitle_) {
        lblTitle_ = makeContentLabel(background, 13, {136, 136, 136});
        horzline_ = makeSeparator(background);
        btnCardIcon_ = new TqButtonResImage(background);
        btnCardIcon_->enableCornerRadius(2);
        btnCardIcon_->setMouseEventForward(true);
        btnCardIcon_->setFocusPolicy(Qt::NoFocus);
        btnCardIcon_->setImage(
            TqUIUtils::defaultImageByDialogType(TqModelConversation::kSinglePerson));
        lblCardName_ = makeContentLabel(background, 15, {17, 17, 17});
        lblCardPosition_ = makeContentLabel(background, 12, {136, 136, 136});
        lblCardPath_ = makeContentLabel(background, 12, {136, 136, 136});
        background->installEventFilter(this);
    }
    const auto data = uiModelMsg();
    // Cleared first, so a bubble that now shows some other content does not keep the last card's
    // click.
    clickable_ = false;
    if (isContentType(data.get(), TqModelUserMessage::kContentBizcard)) {
        lblTitle_->setText(tq::uiText("Bizcard"));
        if (const auto& content = data->userMsg->extraContent(); content && !content->empty()) {
            const Card card = parseCard(*content);
            showCut(*lblCardName_, QString::fromStdString(card.name), Qt::ElideRight, true);
            btnCardIcon_->setImageSource(TqRecordBubbleServices::shared().imageSource());
            btnCardIcon_->setResourceId(
                card.photoResId, "_96",
                TqUIUtils::defaultImageByDialogType(TqModelConversation::kSinglePerson), org);
            showCut(*lblCardPosition_, QString::fromStdString(card.positionLine), Qt::ElideRight,
                    true);
            showCut(*lblCardPath_, QString::fromStdString(card.orgName), Qt::ElideRight, true);
        }
        // While messages are being selected a click must not open the card.
        clickable_ = !isMultiSelectMode();
    }
    // Needed after the texts are set: showCut above worked with the widths the labels had at that
    // moment, and the layout cuts them again to their final ones.
    placeContent();
}

void TqCardBubble::placeContent() {
    QWidget* background = bkImageView();
    if (!lblTitle_ || background == nullptr) {
        return;
    }
    const int left = contentLeftOffset();
    // A background narrower than its own margins gives zero, not a negative width.
    const int width = std::max(0, background->width() - left - contentRightOffset());
    // Font heights are fractional and geometry is whole, so heights are rounded up to keep the
    // bottom of the glyphs visible.
    const int titleHeight = static_cast<int>(std::ceil(TqUIUtils::fontHeightWithFontSize(13)));
    const int top = contentTopOffset();
    lblTitle_->setGeometry(left, top, width, titleHeight);
    const int lineTop = top + titleHeight + 5;
    horzline_->setGeometry(left, lineTop, width, 1);
    const int iconTop = lineTop + 1 + 8;
    btnCardIcon_->setGeometry(left, iconTop, kIconSize, kIconSize);
    const int textLeft = left + kIconSize + 12;
    const int textWidth = std::max(0, width - kIconSize - 12);
    const int nameHeight = static_cast<int>(std::ceil(TqUIUtils::fontHeightWithFontSize(15)));
    const int lineHeight = static_cast<int>(std::ceil(TqUIUtils::fontHeightWithFontSize(12)));
    // The three lines share the avatar's height: the name starts at its top, the position is
    // centred two points below its middle, and the organization ends one point above its bottom.
    lblCardName_->setGeometry(textLeft, iconTop, textWidth, nameHeight);
    lblCardPosition_->setGeometry(textLeft, iconTop + kIconSize / 2 + 2 - lineHeight / 2, textWidth,
                                  lineHeight);
    lblCardPath_->setGeometry(textLeft, iconTop + kIconSize - 1 - lineHeight, textWidth,
                              lineHeight);
    // Must follow the setGeometry calls, because the cut is made to the label's current width.
    recut(lblCardName_, Qt::ElideRight);
    recut(lblCardPosition_, Qt::ElideRight);
    recut(lblCardPath_, Qt::ElideRight);
}

// The base class sees an event only when the click handler has not taken it.
bool TqCardBubble::eventFilter(QObject* watched, QEvent* event) {
    return tq::filterBackgroundClick(watched, bkImageView(), event, clickable_,
                                     [this] { openBizcardClicked(); }) ||
           TqBubbleView::eventFilter(watched, event);
}

void TqCardBubble::openBizcardClicked() {
    // The message is read afresh at the click rather than kept from the build, so all conditions
    // are tested again here.
    const auto data = uiModelMsg();
    if (!isContentType(data.get(), TqModelUserMessage::kContentBizcard)) {
        return;
    }
    const auto& content = data->userMsg->extraContent();
    if (!content || content->empty() || bkImageView() == nullptr) {
        return;
    }
    const Card card = parseCard(*content);
    // The popup wants its rectangle in the window's coordinates. mapTo requires an ancestor of the
    // background, which is why the window is found from the bubble's own parents.
    QWidget* parent = parentWidget() != nullptr ? parentWidget()->window() : this->window();
    const QRect rect(bkImageView()->mapTo(parent, QPoint(0, 0)), bkImageView()->size());
    TqRecordBubbleServices::shared().showCardDetail(svrOrg(), parent, card.userUniId, card.name,
                                                    card.photoResId, rect);
}

// --- Chat record -----------------------------------------------------------------

TqMsgRecordBubble::TqMsgRecordBubble(QWidget* parent) : TqBubbleView(parent) {}

TqMsgRecordBubble::~TqMsgRecordBubble() = default;

// The id comes from the peer's JSON, and only a whole number that is not negative counts. The
// parser stores 12 as unsigned and -1 as signed, so 12 is taken and -1 refused; "12" in quotes and
// 12.5 are refused as well.
std::optional<std::uint64_t> TqMsgRecordBubble::combinedMessageId(
    const TqModelUserMessage& message) {
    const auto json = objectOf(message.extraProp);
    const auto found = json.find("combinedMessageId");
    if (found == json.end()) {
        return std::nullopt;
    }
    if (found->is_number_unsigned()) {
        return found->get<std::uint64_t>();
    }
    if (found->is_number_integer() && found->get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(found->get<std::int64_t>());
    }
    return std::nullopt;
}

QString TqMsgRecordBubble::subTitleFor(const std::string& name) {
    if (name.empty()) {
        return tq::uiText("消息记录");
    }
    return tq::uiText("%1的消息记录").arg(QString::fromStdString(name));
}

namespace {

qreal recordLineHeight(int size) { return TqUIUtils::fontHeightWithFont(tq::kitFont(size)); }

// Short text keeps its own height and long text stops at kPreviewLines lines, so the row does not
// grow with the length of the record.
qreal previewHeight(const QString& text) {
    const qreal height =
        TqUIUtils::textSizeWithFont(tq::kitFont(13), text, TqMsgRecordBubble::kContentWidth)
            .height();
    return std::min(height, TqMsgRecordBubble::kPreviewLines * recordLineHeight(13));
}

}  // namespace

QSizeF TqMsgRecordBubble::getMsgRecordContentSize(const TqUserMsgUIModel& data,
                                                  TqBubbleDelegate* /*delegate*/) {
    // Title, gap, separator, gap, subtitle, gap, preview: the same steps of 6, 1 and 6 that
    // placeContent takes from top to bottom.
    const qreal height = recordLineHeight(13) + 6 + 1 + 6 + recordLineHeight(14) + 6 +
                         previewHeight(recordText(data).trimmed());
    return {kContentWidth, height};
}

// Without a model nothing is measured, and the answer is false.
bool TqMsgRecordBubble::updateMsgRecordContentSize(const std::shared_ptr<TqUserMsgUIModel>& data,
                                                   TqBubbleDelegate* delegate) {
    return data &&
           updateStoredContentSize(data, delegate, getMsgRecordContentSize(*data, delegate));
}

void TqMsgRecordBubble::calcMsgCellHeight(TqUserMsgUIModel& data, TqBubbleDelegate* delegate,
                                          double /*maxWidth*/, double& width, double& height,
                                          const std::shared_ptr<LocalOrganization>& /*org*/) {
    // The measuring is handed over as a function, not as a finished size, so nothing is measured
    // by this call itself.
    addStoredContentSize(data, width, height,
                         [&] { return getMsgRecordContentSize(data, delegate); });
}

QString TqMsgRecordBubble::previewText(const QString& text, qreal width, int lines) {
    return tq::elidedLines(text, tq::kitFont(13), width, lines, QTextOption::WrapAnywhere);
}

void TqMsgRecordBubble::genBubbleCellViewWithConversation(const Conversation& conversation,
                                                          const Org& org) {
    TqBubbleView::genBubbleCellViewWithConversation(conversation, org);
    QWidget* background = bkImageView();
    if (background == nullptr) {
        return;
    }
    if (!lblTitle_) {
        lblTitle_ = makeContentLabel(background, 13, {136, 136, 136});
        horzline_ = makeSeparator(background);
        lblSubTitle_ = makeContentLabel(background, 14, {17, 17, 17});
        lblContent_ = new TqRecordPreviewLabel(background);
        lblContent_->setTextFormat(Qt::PlainText);
        lblContent_->setFont(tq::kitFont(13));
        lblContent_->setAttribute(Qt::WA_TransparentForMouseEvents);
        tq::setTextColor(*lblContent_, QColor(0, 0, 0, 122));
        lblContent_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        background->installEventFilter(this);
    }
    const auto data = uiModelMsg();
    previewHeight_ = data ? previewHeight(recordText(*data)) : 0;
    clickable_ = false;
    if (isContentType(data.get(), TqModelUserMessage::kContentMerged)) {
        const TqModelUserMessage& message = *data->userMsg;
        lblTitle_->setText(tq::uiText("消息记录"));
        // The general subtitle goes in first and stays whenever no name is found below or the
        // query fails.
        setSubTitle(subTitleFor({}));
        preview_ = recordText(*data);
        // Content that came with the message is preferred to a query. Once it is not empty the
        // service is not asked, even if it holds no title.
        if (const auto& content = message.extraContent(); content && !content->empty()) {
            const auto json = objectOf(content);
            const auto infos = json.find("userInfos");
            if (infos != json.end() && infos->is_object()) {
                if (const std::string name = textOf(*infos, "title"); !name.empty()) {
                    setSubTitle(subTitleFor(name));
                }
            }
        } else if (const auto id = combinedMessageId(message)) {
            askTitle(*id, org);
        }
        clickable_ = !isMultiSelectMode();
    }
    placeContent();
}

// Asks for the first page of the record only to learn its title; the messages on the page are not
// used. The answer can come after the bubble is gone, so the closure holds a guarded pointer.
void TqMsgRecordBubble::askTitle(std::uint64_t combinedId, const Org& org) {
    QPointer<TqMsgRecordBubble> weak(this);
    TqRecordBubbleServices::shared().queryCombinedMessage(
        combinedId, 1, kTitlePageSize, org, [weak](TqMessagePage page) {
            if (!weak || page.stateCode != 0) {
                return;
            }
            const auto title = page.userInfos.find("title");
            if (title != page.userInfos.end() && !title->second.empty()) {
                weak->setSubTitle(subTitleFor(title->second));
            }
        });
}

void TqMsgRecordBubble::setSubTitle(const QString& text) {
    // Kept whole beside the cut label: placeContent cuts it again for a new width, and
    // openChatRecordClicked passes it on as the window's title.
    subTitle_ = text;
    if (lblSubTitle_) {
        showCut(*lblSubTitle_, text, Qt::ElideMiddle, false);
    }
}

void TqMsgRecordBubble::placeContent() {
    QWidget* background = bkImageView();
    if (!lblTitle_ || background == nullptr) {
        return;
    }
    const int left = contentLeftOffset();
    const int width = std::max(0, background->width() - left - contentRightOffset());
    const int titleHeight = static_cast<int>(std::ceil(recordLineHeight(13)));
    const int subHeight = static_cast<int>(std::ceil(recordLineHeight(14)));
    int top = contentTopOffset();
    lblTitle_->setGeometry(left, top, width, titleHeight);
    top += titleHeight + 6;
    horzline_->setGeometry(left, top, width, 1);
    top += 1 + 6;
    lblSubTitle_->setGeometry(left, top, width, subHeight);
    // Cut only now that the label has its new width; the middle is dropped, so both the name's
    // start and the fixed ending stay readable.
    showCut(*lblSubTitle_, subTitle_, Qt::ElideMiddle, false);
    top += subHeight + 6;
    lblContent_->setGeometry(left, top, width, static_cast<int>(std::ceil(previewHeight_)));
    // Wrapped no wider than kContentWidth, the width previewHeight measured with; on a wider
    // background the text would otherwise break into fewer lines than the row has room for.
    lblContent_->setText(
        previewText(preview_, std::min<qreal>(width, kContentWidth), kPreviewLines));
}

bool TqMsgRecordBubble::eventFilter(QObject* watched, QEvent* event) {
    return tq::filterBackgroundClick(watched, bkImageView(), event, clickable_,
                                     [this] { openChatRecordClicked(); }) ||
           TqBubbleView::eventFilter(watched, event);
}

void TqMsgRecordBubble::openChatRecordClicked() {
    const auto data = uiModelMsg();
    // The type test comes first, since it also guards the access to the message after it.
    if (!isContentType(data.get(), TqModelUserMessage::kContentMerged) ||
        data->userMsg->extraProp.value_or("").empty()) {
        return;
    }
    const auto id = combinedMessageId(*data->userMsg);
    if (!id) {
        TQLOG_WARN("record bubble: a record without its id");
        return;
    }
    // A record opened from within a record is pushed onto that window's back stack; from anywhere
    // else a new stack begins.
    const bool bNew = messageSource() != kMessageSourceChatRecord;
    TqRecordBubbleServices::shared().openChatRecord(*id, subTitle_, bNew, svrOrg());
}

// --- Link notice -----------------------------------------------------------------

TqLinkTextBubble::TqLinkTextBubble(QWidget* parent) : TqBubbleView(parent) {}

TqLinkTextBubble::~TqLinkTextBubble() = default;

// Measuring and building both take a link notice's text from here, so the appended link words are
// counted in the row's size.
QString TqLinkTextBubble::displayText(const TqModelUserMessage& message) {
    QString text = QString::fromStdString(message.message.value_or(""));
    if (message.contentType == TqModelUserMessage::kContentSystemLinks) {
        text += tq::uiText("发送验证");
    }
    return text;
}

void TqLinkTextBubble::calcMsgCellHeight(TqUserMsgUIModel& data, TqBubbleDelegate* /*delegate*/,
                                         double maxWidth, double& width, double& height,
                                         const std::shared_ptr<LocalOrganization>& /*org*/) {
    // Without a message the row's width and height stay as the caller passed them.
    if (!data.userMsg) {
        return;
    }
    tq::addNoticeSize(displayText(*data.userMsg), maxWidth, width, height);
}

void TqLinkTextBubble::genBubbleCellViewWithConversation(const Conversation& conversation,
                                                         const Org& org) {
    TqBubbleView::genBubbleCellViewWithConversation(conversation, org);
    const auto data = uiModelMsg();
    // A bubble with nothing to say drops its text field; a later build with text makes a new one.
    if (!data || recordText(*data).isEmpty()) {
        tq::dropView(lblText_);
        return;
    }
    if (!lblText_) {
        lblText_ = new TqLinkTextField(this);
        lblText_->setFont(tq::kitFont(kLinkFontSize));
        tq::setTextColor(*lblText_, noticeColor());
    }
    const TqModelUserMessage& message = *data->userMsg;
    // The text as it was measured (addNoticeSize, plain): escaped, its line
    // breaks and blanks kept as they are.
    const QString open = QStringLiteral("<div align=\"center\" style=\"white-space:pre-wrap\">");
    if (message.contentType == TqModelUserMessage::kContentSystemLinks) {
        const QString text = displayText(message);
        // A text of 14 characters splits into 10 of notice and 4 of link. The split comes before
        // the escaping, because an escaped character such as &amp; would upset the count.
        const QString notice = text.left(text.size() - kLinkLength).toHtmlEscaped();
        const QString link = text.right(kLinkLength).toHtmlEscaped();
        // All values go into one arg call, which replaces the markers in a single pass; chained
        // calls would also replace a "%1" that happens to stand in the notice itself.
        lblText_->setHtml(
            open + QStringLiteral("<span style=\"color:%1\">%2</span>"
                                  "<a href=\"%3\" style=\"color:%4; text-decoration:none\">%5</a>"
                                  "</div>")
                       .arg(noticeColor().name(), notice, QLatin1String(kInviteAnchor),
                            linkColor().name(), link));
        lblText_->setHyperlinkDelegate(this);
    } else {
        // The field may be left over from a link notice, so its delegate is taken away again.
        lblText_->setHyperlinkDelegate(nullptr);
        lblText_->setHtml(open + recordText(*data).toHtmlEscaped() + QStringLiteral("</div>"));
    }
    lblText_->show();
    placeContent();
}

void TqLinkTextBubble::reUpdateBubbleSize() {
    TqBubbleView::reUpdateBubbleSize();
    placeContent();
}

void TqLinkTextBubble::placeContent() { tq::placeNotice(lblText_, *this); }

// The address is ignored, as the one anchor this bubble writes is the invitation.
void TqLinkTextBubble::onUrlClick(const QString& /*url*/) { addContactClicked(); }

// Sends the invitation. The name and avatar come from the delegate's conversation, the user id
// from the message's dialogId; without a delegate or a conversation nothing is sent.
void TqLinkTextBubble::addContactClicked() {
    const auto data = uiModelMsg();
    if (!isContentType(data.get(), TqModelUserMessage::kContentSystemLinks) ||
        delegate() == nullptr) {
        return;
    }
    const auto conversation = delegate()->conversation();
    if (!conversation) {
        return;
    }
    const TqModelConversation& model = conversation->conversationModel;
    QPointer<TqLinkTextBubble> weak(this);
    TqRecordBubbleServices::shared().inviteContact(
        svrOrg(), model.name.value_or(""), model.photoResId.value_or(""),
        data->userMsg->dialogId.value_or(""),
        [weak](std::int32_t code, std::optional<std::string> desc) {
            if (weak) {
                weak->showResult(code, desc);
            }
        });
}

void TqLinkTextBubble::showResult(std::int32_t stateCode,
                                  const std::optional<std::string>& stateDesc) {
    // Success has its own text; on failure the description in the answer comes before the general
    // one, which stands in when it is missing or empty.
    QString text;
    if (stateCode == 0) {
        text = tq::uiText("联系人邀请已经发送，等待对方验证中，可在新联系人中查看");
    } else if (stateDesc && !stateDesc->empty()) {
        text = QString::fromStdString(*stateDesc);
    } else {
        text = tq::uiText("联系人邀请发送失败");
    }
    // Over the table: in the view that holds its scroll view.
    QWidget* host = parentWidget();
    // Climbs to the nearest scroll area and then one parent further, so the toast lies beside the
    // scrolled content and does not move with it. With no scroll area among the parents the
    // bubble's window is used.
    while (host != nullptr && qobject_cast<QAbstractScrollArea*>(host) == nullptr) {
        host = host->parentWidget();
    }
    if (host != nullptr && host->parentWidget() != nullptr) {
        host = host->parentWidget();
    }
    if (host == nullptr) {
        host = window();
    }
    TqToastGeneralView::showToast(TqToastGeneralView::kNormal, text, host, 0);
}

// --- Registration ----------------------------------------------------------------

void tq::registerRecordBubbles(TqBubbleClasses& classes) {
    // Registers a size function and a build function for each of the three classes. The size
    // functions are static, so rows can be measured before any of these bubbles exists.
    classes.setSizeFunction(TqBubbleClass::kCard, &TqCardBubble::calcMsgCellHeight);
    classes.setBuildFunction(TqBubbleClass::kCard, [] { return new TqCardBubble; });
    classes.setSizeFunction(TqBubbleClass::kMsgRecord, &TqMsgRecordBubble::calcMsgCellHeight);
    classes.setBuildFunction(TqBubbleClass::kMsgRecord, [] { return new TqMsgRecordBubble; });
    classes.setSizeFunction(TqBubbleClass::kLinkText, &TqLinkTextBubble::calcMsgCellHeight);
    classes.setBuildFunction(TqBubbleClass::kLinkText, [] { return new TqLinkTextBubble; });
}

#include "moc_TqRecordBubbles.cpp"
