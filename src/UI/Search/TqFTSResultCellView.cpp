/*
 * Draws one search hit as a row: avatar, name, a second line, and marks for people without an
 * account or from another organisation. loadViewData is the way in: it makes sure the child
 * widgets exist, turns both texts into text plus coloured runs, sets the marks and ends with
 * layoutRow. Runs are positions in the QString; they are fitted to the text and freed of control
 * characters before a TqFTSRunsLabel gets them, and the label cuts them again to what its width
 * can show. A row can be loaded repeatedly, so each load sets every part anew.
 */
#include "UI/Search/TqFTSResultCellView.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Searcher/FTSProtocol.h"
#include "Business/Searcher/TqFTSResultModel.h"
#include "Controls/TqKit.h"
#include "Controls/TqKitLabelView.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "UI/Contacts/TqPickerCellParts.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace {

// The person a hit was made from: whether they have an account, and their
// id (which carries their organisation's domain).
struct FtsCellPerson {
    bool registered = true;
    std::string userUniId;
};

// Tries the organisation member first, then the contact; a hit made from neither has no person. A
// missing id becomes an empty string, which loadViewData treats as "not from outside".
std::optional<FtsCellPerson> ftsCellPersonOf(const TqFTSResultModel& hit) {
    if (const auto* member = hit.origin<TqModelOrgMember>()) {
        return FtsCellPerson{member->cardRegistered() != 0,
                             member->cardUserUniId().value_or(std::string())};
    }
    if (const auto* contact = hit.origin<TqModelContact>()) {
        return FtsCellPerson{contact->registered != 0,
                             contact->contactUniId.value_or(std::string())};
    }
    return std::nullopt;
}

}  // namespace

// --- The coloured line ------------------------------------------------------------------

TqFTSRunsLabel::TqFTSRunsLabel(QWidget* parent) : QWidget(parent) {
    // Clicks pass through to the widget beneath, so the row gets them and not the label.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TqFTSRunsLabel::setColouredText(std::optional<TqFTSColouredText> text) {
    // Loading the same hit again causes no repaint.
    if (text == text_) {
        return;
    }
    text_ = std::move(text);
    update();
}

// Shortened afresh at each call, so the result follows the current width and font.
QString TqFTSRunsLabel::shownText() const {
    if (!text_) {
        return {};
    }
    return QFontMetrics(font()).elidedText(text_->text, Qt::ElideRight, width());
}

void TqFTSRunsLabel::paintEvent(QPaintEvent* /*event*/) {
    if (!text_ || text_->text.isEmpty()) {
        return;
    }
    const QString shown = shownText();
    // The runs colour what is left of the text before the ellipsis.
    const qsizetype kept =
        shown == text_->text ? shown.size() : std::max<qsizetype>(0, shown.size() - 1);
    QList<QTextLayout::FormatRange> formats;
    // Runs count on the full text and are cut to the kept part. Example: 8 characters shown as 4
    // and an ellipsis give kept = 4; a run at 2 of length 4 shrinks to min(4, 4 - 2) = 2, and one
    // at 5 is skipped.
    for (const TqTextRange& run : text_->runs) {
        const auto start = static_cast<qsizetype>(run.location);
        if (start >= kept || run.length == 0) {
            continue;
        }
        const qsizetype length =
            std::min<qsizetype>(static_cast<qsizetype>(run.length), kept - start);
        QTextLayout::FormatRange range;
        range.start = static_cast<int>(start);
        range.length = static_cast<int>(length);
        range.format.setForeground(TqFTSResultCellView::kRunColour);
        formats.push_back(range);
    }
    // A text layout is used because it can colour parts of one line; with wrapping off, the single
    // line created holds the whole text.
    QTextLayout layout(shown, font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setFormats(formats);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid()) {
        return;
    }
    QPainter painter(this);
    // The pen colours the text outside the runs; inside them the format's own foreground wins.
    painter.setPen(colour_);
    const qreal top = (height() - line.height()) / 2.0;
    layout.draw(&painter, QPointF(0, top));
}

// --- The hit row ------------------------------------------------------------------------

TqFTSResultCellView::TqFTSResultCellView(TqResImageSource* images, QWidget* parent)
    : TqTableCellView(parent), images_(images) {}

TqFTSResultCellView::~TqFTSResultCellView() = default;

// Builds the child widgets once; their Qt parents own them. What depends on the hit starts hidden
// or empty until loadViewData fills it.
void TqFTSResultCellView::setUp() {
    avatar_ = new TqButtonResImage(this);
    avatar_->setObjectName(QStringLiteral("avatar"));
    if (images_ != nullptr) {
        avatar_->setImageSource(images_);
    }
    avatar_->setMouseEventForward(true);
    avatar_->enableCornerRadius(3);
    avatar_->resize(kAvatarSize, kAvatarSize);
    // A child of the avatar, so it moves with it and is drawn on top.
    lblRegistered_ = new TqKitLabelView(avatar_);
    lblRegistered_->setObjectName(QStringLiteral("lblRegistered"));
    lblRegistered_->setText(tq::uiText("未注册"));
    lblRegistered_->setDefaultRegisteredProperty(kAvatarSize);
    lblRegistered_->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblRegistered_->hide();
    nameLabel_ = new TqFTSRunsLabel(this);
    nameLabel_->setObjectName(QStringLiteral("nameLabel"));
    nameLabel_->setFont(tq::kitFont(14));
    nameLabel_->setTextColour(QColor(17, 17, 17));
    extraInfo_ = new TqFTSRunsLabel(this);
    extraInfo_->setObjectName(QStringLiteral("extraInfo"));
    extraInfo_->setFont(tq::kitFont(13));
    extraInfo_->setTextColour(QColor(136, 136, 136));
    outerFlagView_ = new TqPickerImageView(this);
    outerFlagView_->setObjectName(QStringLiteral("outerFlagView"));
    outerFlagView_->setImage(tq::images::imgOrgOuterContactFlag());
    outerFlagView_->hide();
}

std::optional<TqFTSColouredText> TqFTSResultCellView::getStringAttribute(
    const std::optional<std::string>& text, const QString& keyword,
    const std::optional<std::vector<TqTextRange>>& ranges) {
    // A null keyword and an empty one differ: null gives no text at all, empty gives the text,
    // coloured only where ranges were passed in.
    if (!text || keyword.isNull()) {
        return std::nullopt;
    }
    TqFTSColouredText coloured{QString::fromStdString(*text), {}};
    const auto length = static_cast<std::size_t>(coloured.text.size());
    if (ranges && !ranges->empty()) {
        // In a text of 10, a range at 8 of length 5 becomes length 2, and one at 10 is dropped.
        // Comparing with length - location avoids adding two outside values that could overflow.
        for (const TqTextRange& range : *ranges) {
            // A range from outside that reaches beyond the text is cut to it.
            if (range.location < length) {
                coloured.runs.push_back(
                    {range.location, std::min(range.length, length - range.location)});
            }
        }
    } else if (!keyword.isEmpty()) {
        // Only without given ranges is the keyword looked up, and then just its first occurrence
        // with matching case is coloured.
        const qsizetype at = coloured.text.indexOf(keyword);
        if (at >= 0) {
            coloured.runs.push_back(
                {static_cast<std::size_t>(at), static_cast<std::size_t>(keyword.size())});
        }
    }
    // Control characters go last, because the ranges count positions in the text that still
    // contains them.
    return withoutControls(std::move(coloured));
}

TqFTSColouredText TqFTSResultCellView::withoutControls(TqFTSColouredText coloured) {
    // The store's snippets mark the matched words with control characters
    // (inside the given ranges); no control character is shown, and the
    // runs keep covering what they covered.
    std::vector<std::size_t> removedBefore(static_cast<std::size_t>(coloured.text.size()) + 1, 0);
    QString shown;
    shown.reserve(coloured.text.size());
    std::size_t removed = 0;
    for (qsizetype i = 0; i < coloured.text.size(); ++i) {
        // Holds how many characters were dropped before position i, not counting i itself. Tabs
        // and line breaks fall under the test below as well.
        removedBefore[static_cast<std::size_t>(i)] = removed;
        const QChar c = coloured.text.at(i);
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            ++removed;
        } else {
            shown.append(c);
        }
    }
    // The extra entry serves a run that ends exactly at the end of the text.
    removedBefore.back() = removed;
    if (removed == 0) {
        return coloured;
    }
    std::vector<TqTextRange> runs;
    // Each run must already lie within the text, as its ends index removedBefore. Example: control
    // characters at 1 and 4 of 6, run at 1 of length 4. The start is 1 - 0 = 1, the end 5 - 2 = 3,
    // so the run becomes 1 with length 2 and covers the same two visible characters.
    for (const TqTextRange& run : coloured.runs) {
        const std::size_t start = run.location - removedBefore[run.location];
        const std::size_t end =
            run.location + run.length - removedBefore[run.location + run.length];
        // A run that covered nothing but control characters is left out.
        if (end > start) {
            runs.push_back({start, end - start});
        }
    }
    return {shown, std::move(runs)};
}

void TqFTSResultCellView::loadViewData(const TqFTSResultModel& hit,
                                       const std::shared_ptr<LocalOrganization>& org,
                                       const QString& keyword) {
    // Must come first: the child pointers used below are set in setUp.
    ensureSetUp();
    avatar_->setResourceId(hit.photoResId.value_or(std::string()), "_96",
                           TqUIUtils::defaultImageByDialogType(hit.dialogType), org);
    nameLabel_->setColouredText(getStringAttribute(hit.title, keyword, hit.titleHighLightArray));
    extraInfo_->setColouredText(
        getStringAttribute(hit.extraInfo, keyword, hit.extrainfoHighLightArray));
    // Set for other kinds of hit too, as an empty text, so that a contact's tooltip does not stay
    // on a row loaded again.
    setToolTip(hit.resultType == FTSProtocol::kContacts
                   ? QString::fromStdString(hit.extraInfo.value_or(std::string()))
                   : QString());
    outer_ = false;
    if (const auto person = ftsCellPersonOf(hit)) {
        lblRegistered_->setVisible(!person->registered);
        // Without an id or an organisation there is nothing to compare, and the person is not
        // marked as from outside.
        if (!person->userUniId.empty() && org &&
            CoreUtils::recordDomainFromDialogId(person->userUniId) != org->domain()) {
            outer_ = true;
        }
    } else {
        lblRegistered_->hide();
    }
    // Comes after outer_ is decided, because layoutRow shows or hides the flag by it.
    layoutRow();
}

void TqFTSResultCellView::layoutRow() {
    const int w = width();
    const int h = height();
    avatar_->setGeometry(kAvatarLeft, (h - kAvatarSize) / 2, kAvatarSize, kAvatarSize);
    const int textLeft = kAvatarLeft + kAvatarSize + kTextGap;
    // Clamped to zero, as a very narrow row would give a negative width.
    const int textWidth = std::max(0, w - textLeft - kRightInset);
    nameLabel_->setGeometry(textLeft, kNameTop, textWidth, kNameHeight);
    extraInfo_->setGeometry(textLeft, kNameTop + kNameHeight, textWidth, kExtraHeight);
    if (!outer_) {
        outerFlagView_->hide();
        return;
    }
    // The flag sits right after the name, never beyond the room the row
    // leaves beside the avatar.
    const qreal room = std::max(0, w - kAvatarSize - 26 - 18);
    // Measures the name itself, not its label, which always takes the full text width.
    const qreal nameWidth =
        TqUIUtils::getTextFieldContentWidth(nameLabel_->text(), room, nameLabel_->font());
    // Rounded up so that the flag does not touch the name: a width of 40.2 counts as 41.
    const int flagLeft = textLeft + static_cast<int>(std::ceil(nameWidth)) + kFlagGap;
    outerFlagView_->setGeometry(flagLeft, kNameTop + (kNameHeight - kFlagSize) / 2, kFlagSize,
                                kFlagSize);
    outerFlagView_->show();
}

void TqFTSResultCellView::highLight() {
    if (!highlighted_) {
        highlighted_ = true;
        update();
    }
}

void TqFTSResultCellView::normal() {
    if (highlighted_) {
        highlighted_ = false;
        update();
    }
}

void TqFTSResultCellView::setBackgroundStyle(int /*style*/) {
    // The row's texts keep their colours in the selected row.
}

void TqFTSResultCellView::paintEvent(QPaintEvent* /*event*/) {
    // Paints only the highlight background; the child widgets draw the content themselves.
    if (highlighted_) {
        QPainter painter(this);
        painter.fillRect(rect(), kHighlight);
    }
}

void TqFTSResultCellView::resizeEvent(QResizeEvent* event) {
    TqTableCellView::resizeEvent(event);
    // A resize can arrive before the children exist, and layoutRow would then use unset pointers.
    if (isSetUp()) {
        layoutRow();
    }
}

#include "moc_TqFTSResultCellView.cpp"
