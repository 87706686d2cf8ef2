/*
 * Shows a mail as a card with title, sender, text and a bottom strip holding the time and an
 * arrow, all parsed from the message's extraCache. A build takes one of three ways: it shows a
 * loading title and starts a load, empties the card when the cache does not parse, or fills the
 * views and lets clicks through. Each way calls placeContent(), which lays out whichever views
 * exist. The cell's size is measured from the same cache, so measuring and layout have to change
 * together.
 */
#include "UI/Chat/Bubble/TqMailBubble.h"

#include <QtGui/QFontMetricsF>

#include <algorithm>
#include <cmath>

#include "Controls/TqKit.h"
#include "Controls/TqKitView.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "UI/Chat/Bubble/TqArticleCards.h"
#include "UI/Chat/Bubble/TqBubbleDelegate.h"
#include "UI/Chat/Bubble/TqUserMsgUIModel.h"
#include "UI/NSUIControl/TqImages.h"

namespace {

// The time label ends 22 pixels (21.5 rounded up) before the strip's right edge and the arrow
// takes the last 12 (11.5 rounded), which leaves a gap of 10 between them.
constexpr double kMailArrowSize = 11.5;
constexpr double kMailTimeInset = 21.5;

// Rounds up so that a fractional height does not clip the text: 20.2 becomes 21.
int mailPoints(double value) { return static_cast<int>(std::ceil(value)); }

QString mailText(const std::optional<std::string>& text) {
    return QString::fromStdString(text.value_or(std::string()));
}

// Cuts at the label's present width, so the geometry must be set first. The label then holds only
// the cut text, which is why callers keep the full one.
void cutToLine(QLabel& label, const QString& text) {
    label.setText(QFontMetricsF(label.font()).elidedText(text, Qt::ElideRight, label.width()));
}

}  // namespace

TqMailBubble::TqMailBubble(QWidget* parent) : TqDescriptionBubble(parent) {}

TqMailBubble::~TqMailBubble() = default;

// A row without a message is measured like one with an empty cache.
QSizeF TqMailBubble::calcMailSizeByMsg(const TqUserMsgUIModel& data, TqBubbleDelegate* delegate) {
    return tq::mailContentSize(data.userMsg ? data.userMsg->extraCache : std::nullopt,
                               getContentWidth(data, delegate));
}

bool TqMailBubble::updateMailSize(const Row& data, TqBubbleDelegate* delegate) {
    return data && updateStoredContentSize(data, delegate, calcMailSizeByMsg(*data, delegate));
}

// maxWidth and org play no part: the width measured with comes from getContentWidth().
void TqMailBubble::calcMsgCellHeight(TqUserMsgUIModel& data, TqBubbleDelegate* delegate,
                                     double /*maxWidth*/, double& width, double& height,
                                     const std::shared_ptr<LocalOrganization>& /*org*/) {
    addStoredContentSize(data, width, height, [&] { return calcMailSizeByMsg(data, delegate); });
}

QString TqMailBubble::failureText() const { return tq::uiText("Bizmail加载失败"); }

bool TqMailBubble::updateContentSize(const Row& data) { return updateMailSize(data, delegate()); }

// Without a label only the full text is kept; placeContent() cuts from it again whenever the width
// may have changed.
void TqMailBubble::setTitleText(const QString& text) {
    fullTitle_ = text;
    if (lblTitle_) {
        cutToLine(*lblTitle_, fullTitle_);
    }
}

QLabel* TqMailBubble::ensureTitle() {
    if (!lblTitle_) {
        lblTitle_ = makeLabel(15, tq::cardDarkText(), Qt::AlignLeft | Qt::AlignVCenter);
    }
    return lblTitle_;
}

void TqMailBubble::genBubbleCellViewWithConversation(const Conversation& conversation,
                                                     const Org& org) {
    TqDescriptionBubble::genBubbleCellViewWithConversation(conversation, org);
    QWidget* background = bkImageView();
    if (background == nullptr) {
        return;
    }
    // The mark sits on the view itself, so a new background gets the filter while a marked one is
    // left alone. Installing the same filter again would move it ahead of the others.
    if (!background->property("tqMailClicks").toBool()) {
        background->setProperty("tqMailClicks", true);
        background->installEventFilter(this);
    }
    // Off until a loaded build reaches its end, so the early returns below leave a card that does
    // not react, even if the previous build's did.
    clickable_ = false;
    clearLoadState();
    const auto data = uiModelMsg();
    const std::optional<std::string> cache =
        data && data->userMsg ? data->userMsg->extraCache : std::nullopt;
    loaded_ = tq::isDescriptionLoaded(cache);
    // The strip is made anew by every loaded build; the loading state shows
    // nothing of an earlier one.
    tq::dropView(detailView_);
    if (!loaded_) {
        tq::dropView(lblSender_);
        tq::dropView(lblText_);
        fullTitle_ = loadingText();
        ensureTitle()->setText(fullTitle_);
        placeContent();
        // Comes last, so that whatever the load reports finds the loading state already in place.
        startLoad(conversation, org);
        return;
    }
    const auto mail = tq::parseMail(cache);
    if (!mail) {
        // An empty description measures 0 x 0: nothing of the card shows.
        tq::dropView(lblTitle_);
        tq::dropView(lblSender_);
        tq::dropView(lblText_);
        placeContent();
        return;
    }
    fullTitle_ = mailText(mail->title);
    // No text is set here: placeContent() writes fullTitle_ into the label, cut to its width.
    ensureTitle();
    fullSender_ = mailText(mail->mailFrom);
    if (!lblSender_) {
        lblSender_ = makeLabel(14, tq::cardDarkSolid(), Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (!lblText_) {
        lblText_ = makeLabel(13, tq::cardGreyText(), Qt::AlignLeft | Qt::AlignTop);
        lblText_->setWordWrap(true);
    }
    // Set uncut, because placeContent() reads it back from the label to measure the wrapped
    // height.
    lblText_->setText(mailText(mail->mainText));
    detailView_ = new QWidget(background);
    // Covers the strip's children too: a press on the time or the arrow goes through to the
    // background, where the event filter waits for it.
    detailView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* separator = new TqKitView(detailView_);
    // placeContent() finds the separator by this name, as no member points to it.
    separator->setObjectName(QStringLiteral("separator"));
    separator->setBackgroundColor(tq::cardStripLine());
    lblTime_ = new QLabel(detailView_);
    lblTime_->setTextFormat(Qt::PlainText);
    lblTime_->setFont(tq::kitFont(12));
    lblTime_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    tq::setTextColor(*lblTime_, tq::cardGreyText());
    lblTime_->setText(mailText(mail->time));
    arrow_ = new QLabel(detailView_);
    arrow_->setScaledContents(true);
    arrow_->setPixmap(QPixmap::fromImage(tq::images::imgOrgStructArrow()));
    // A child added to a parent that is already visible stays hidden until it is shown.
    detailView_->show();
    clickable_ = !isMultiSelectMode();
    placeContent();
}

void TqMailBubble::placeContent() {
    QWidget* background = bkImageView();
    if (background == nullptr) {
        return;
    }
    const TqCardMeasurer& measure = TqCardMeasurer::kit();
    const int left = contentLeftOffset();
    // Clamped because a background narrower than its two offsets would give a negative width.
    const int width = std::max(0, background->width() - left - contentRightOffset());
    const int titleHeight = mailPoints(measure.lineHeight(15));
    if (lblTitle_) {
        lblTitle_->setGeometry(left, contentTopOffset(), width, titleHeight);
        cutToLine(*lblTitle_, fullTitle_);
    }
    // Each label hangs below the one before, so the title must be placed before the sender, and
    // the sender before the text.
    if (lblSender_ && lblTitle_) {
        // QRect's bottom() is top + height - 1, hence the + 1 before the gap. A title at 10 with
        // height 21 has bottom() 30, so the sender starts at 34.
        lblSender_->setGeometry(left, lblTitle_->geometry().bottom() + 1 + 3, width,
                                mailPoints(measure.lineHeight(14)));
        cutToLine(*lblSender_, fullSender_);
    }
    if (lblText_ && lblSender_) {
        lblText_->setGeometry(left, lblSender_->geometry().bottom() + 1 + 6, width,
                              mailPoints(measure.textHeight(13, lblText_->text(), contentWidth())));
    }
    if (detailView_) {
        // The strip is fixed to the background's lower edge and not to the text. The time and
        // arrow labels are its children, so the check of detailView_ covers them as well.
        const int strip = static_cast<int>(tq::kCardStripHeight);
        detailView_->setGeometry(left, background->height() - strip, width, strip);
        if (auto* separator = detailView_->findChild<QWidget*>(QStringLiteral("separator"))) {
            separator->setGeometry(0, 0, width, 1);
        }
        const int timeHeight = mailPoints(measure.lineHeight(12));
        lblTime_->setGeometry(0, (strip - timeHeight) / 2,
                              std::max(0, width - static_cast<int>(std::ceil(kMailTimeInset))),
                              timeHeight);
        const int arrow = static_cast<int>(std::round(kMailArrowSize));
        // Flush with the strip's right edge and centred on the time label's middle.
        arrow_->setGeometry(width - arrow, lblTime_->geometry().center().y() - arrow / 2, arrow,
                            arrow);
    }
    placeReloadLabel();
}

// Parses the cache again at the click, so the link is that of the message the bubble holds now.
// Without a message or a readable mail nothing opens.
void TqMailBubble::urlClicked() {
    const auto data = uiModelMsg();
    if (!data || !data->userMsg) {
        return;
    }
    if (const auto mail = tq::parseMail(data->userMsg->extraCache)) {
        openDescriptionLink(mail->link);
    }
}

// A click handled here ends the event; the base class sees it only when filterBackgroundClick()
// answers false.
bool TqMailBubble::eventFilter(QObject* watched, QEvent* event) {
    return tq::filterBackgroundClick(watched, bkImageView(), event, clickable_,
                                     [this] { urlClicked(); }) ||
           TqDescriptionBubble::eventFilter(watched, event);
}

#include "moc_TqMailBubble.cpp"
